#include "desktop/LogSinks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace qm {
namespace {

struct Rgb {
  int r, g, b;
};

struct NamedColour {
  const char* name;
  Rgb rgb;
};

// The colour names that rich-text mark-up knows.
constexpr NamedColour kNamedColours[] = {
    {"aqua", {0, 255, 255}},      {"black", {0, 0, 0}},         {"blue", {0, 0, 255}},
    {"brown", {165, 42, 42}},     {"cyan", {0, 255, 255}},      {"darkblue", {0, 0, 160}},
    {"fuchsia", {255, 0, 255}},   {"green", {0, 128, 0}},       {"grey", {128, 128, 128}},
    {"gray", {128, 128, 128}},    {"lightblue", {173, 216, 230}}, {"lime", {0, 255, 0}},
    {"magenta", {255, 0, 255}},   {"maroon", {128, 0, 0}},      {"navy", {0, 0, 128}},
    {"olive", {128, 128, 0}},     {"orange", {255, 165, 0}},    {"purple", {128, 0, 128}},
    {"red", {255, 0, 0}},         {"silver", {192, 192, 192}},  {"teal", {0, 128, 128}},
    {"white", {255, 255, 255}},   {"yellow", {255, 255, 0}},
};

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view unquoted(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// #rgb, #rgba, #rrggbb or #rrggbbaa (the terminal has no use for the alpha), or a name.
std::optional<Rgb> parseColour(std::string_view value) {
  const std::string v = lowered(unquoted(value));
  if (!v.empty() && v[0] == '#') {
    const std::size_t n = v.size() - 1;
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    for (std::size_t i = 1; i < v.size(); ++i) {
      if (hexDigit(v[i]) < 0) return std::nullopt;
    }
    auto channel = [&](int i) {
      if (n <= 4) return hexDigit(v[1 + i]) * 17;
      return hexDigit(v[1 + 2 * i]) * 16 + hexDigit(v[2 + 2 * i]);
    };
    return Rgb{channel(0), channel(1), channel(2)};
  }
  for (const auto& c : kNamedColours) {
    if (v == c.name) return c.rgb;
  }
  return std::nullopt;
}

class Renderer {
 public:
  explicit Renderer(bool ansi) : ansi_(ansi) {}

  std::string run(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
      if (line[i] == '<') {
        const auto close = line.find('>', i + 1);
        const auto nextOpen = line.find('<', i + 1);
        if (close != std::string_view::npos && (nextOpen == std::string_view::npos || close < nextOpen) &&
            tag(line.substr(i + 1, close - i - 1))) {
          i = close + 1;
          continue;
        }
      }
      text(line[i++]);
    }
    if (styled_) out_ += "\x1b[0m";
    return std::move(out_);
  }

 private:
  // Applies a tag when it is one of ours; false leaves it to be shown as text.
  bool tag(std::string_view body) {
    const std::string t = lowered(body);
    if (t == "b") return open(bold_, "\x1b[1m");
    if (t == "i") return open(italic_, "\x1b[3m");
    if (t == "u") return open(underline_, "\x1b[4m");
    if (t == "/b") return close(bold_);
    if (t == "/i") return close(italic_);
    if (t == "/u") return close(underline_);
    if (t.rfind("color=", 0) == 0 && t.size() > 6) {
      // An unknown colour still opens a level, so that its </color> closes it and not
      // the colour around it.
      colours_.push_back(parseColour(body.substr(6)));
      if (ansi_ && colours_.back()) emit(colourCode(*colours_.back()));
      return true;
    }
    if (t == "/color") {
      if (!colours_.empty()) {
        colours_.pop_back();
        restyle();
      }
      return true;
    }
    // A terminal has one text size: size tags are only taken out.
    if (t.rfind("size=", 0) == 0 && t.size() > 5) return true;
    if (t == "/size") return true;
    return false;
  }

  bool open(int& depth, const char* code) {
    ++depth;
    if (ansi_) emit(code);
    return true;
  }

  bool close(int& depth) {
    if (depth > 0) {
      --depth;
      restyle();
    }
    return true;
  }

  void text(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (ansi_ && ((u < 0x20 && c != '\t') || u == 0x7f)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
      out_ += escaped;
      return;
    }
    out_ += c;
  }

  static std::string colourCode(Rgb c) {
    return "\x1b[38;2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b) + "m";
  }

  void emit(const std::string& code) {
    out_ += code;
    styled_ = true;
  }

  // A terminal cannot end one style alone: reset, then apply what is still open.
  void restyle() {
    if (!ansi_ || !styled_) return;
    out_ += "\x1b[0m";
    styled_ = false;
    if (bold_ > 0) emit("\x1b[1m");
    if (italic_ > 0) emit("\x1b[3m");
    if (underline_ > 0) emit("\x1b[4m");
    for (auto it = colours_.rbegin(); it != colours_.rend(); ++it) {
      if (*it) {
        emit(colourCode(**it));
        break;
      }
    }
  }

  bool ansi_;
  std::string out_;
  bool styled_ = false;
  int bold_ = 0;
  int italic_ = 0;
  int underline_ = 0;
  std::vector<std::optional<Rgb>> colours_;
};

void writeFully(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing log
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string renderMarkup(std::string_view line, bool ansi) { return Renderer(ansi).run(line); }

bool wantsColour(int fd) {
  if (!::isatty(fd)) return false;
  // The common convention for turning colours off: NO_COLOR set to anything.
  if (const char* no = std::getenv("NO_COLOR"); no && no[0] != '\0') return false;
  const char* term = std::getenv("TERM");
  return term && term[0] != '\0' && std::strcmp(term, "dumb") != 0;
}

DebugLog::Sink fdLogSink(int fd, bool ansi) {
  return [fd, ansi](std::string_view line) {
    std::string out = renderMarkup(line, ansi);
    out += '\n';
    writeFully(fd, out);
  };
}

DebugLog::Sink stderrLogSink() { return fdLogSink(STDERR_FILENO, wantsColour(STDERR_FILENO)); }

struct FileLogSink::File {
  explicit File(int f) : fd(f) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { ::close(fd); }
  int fd;
};

std::string logTimeStamp(std::int64_t unixMilliseconds) {
  const std::time_t seconds = static_cast<std::time_t>(unixMilliseconds / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(unixMilliseconds % 1000));
  return text;
}

Result<FileLogSink> FileLogSink::open(const std::string& path, Stamps stamps) {
  // O_APPEND: each line lands at the end even when another process writes the same log.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Error{"Cannot open the log file " + path + ": " + std::strerror(errno)};
  return FileLogSink(std::make_shared<File>(fd), stamps);
}

void FileLogSink::operator()(std::string_view line) const {
  std::string out;
  if (stamps_ == Stamps::Utc) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    out = logTimeStamp(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  }
  out += line;
  out += '\n';
  // Not synced: a line written is in the kernel's hands and survives a crash of the
  // viewer, and syncing every line would stall the frame.
  writeFully(file_->fd, out);
}

}  // namespace qm
