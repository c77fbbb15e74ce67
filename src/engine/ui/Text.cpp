/*
 * Turns marked-up text into runs of uniform style. parseRichText walks the text from one '<' to
 * the next: plain pieces are appended under the current style, and applyTag either changes that
 * style or refuses the tag, which then stays as ordinary text. The Style lives for one call and
 * carries the nesting, so nothing is kept between calls. stripRichText joins the runs of the same
 * parser, so plain and styled text agree on what counts as a tag.
 */
#include "engine/ui/Text.h"

#include "engine/CharConv.h"

#include <array>
#include <cctype>
#include <optional>

namespace qm {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values other than EOF, and a plain char above 0x7f can
  // be negative.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::optional<Vec4> parseColor(std::string_view v) {
  // One matching pair of quotes is taken off; the size test keeps a lone quote from matching
  // itself.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
  if (!v.empty() && v.front() == '#') {
    const std::string_view hex = v.substr(1);
    std::array<int, 4> channel{0, 0, 0, 255};
    if (hex.size() == 3 || hex.size() == 4) {
      for (std::size_t i = 0; i < hex.size(); ++i) {
        auto d = hexDigit(hex[i]);
        if (!d) return std::nullopt;
        // Repeats the digit: 0x8 * 17 is 136, or 0x88, and 0xf gives the full 255.
        channel[i] = *d * 17;
      }
    } else if (hex.size() == 6 || hex.size() == 8) {
      for (std::size_t i = 0; i < hex.size(); i += 2) {
        auto hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
        if (!hi || !lo) return std::nullopt;
        channel[i / 2] = *hi * 16 + *lo;
      }
    } else {
      return std::nullopt;
    }
    return Vec4(channel[0], channel[1], channel[2], channel[3]) / 255.0f;
  }
  struct Named {
    const char* name;
    unsigned rgba;
  };
  static constexpr Named kNamed[] = {
      {"aqua", 0x00ffffff},   {"black", 0x000000ff},   {"blue", 0x0000ffff},     {"brown", 0xa52a2aff},
      {"cyan", 0x00ffffff},   {"darkblue", 0x0000a0ff}, {"fuchsia", 0xff00ffff}, {"green", 0x008000ff},
      {"grey", 0x808080ff},   {"gray", 0x808080ff},    {"lightblue", 0xadd8e6ff}, {"lime", 0x00ff00ff},
      {"magenta", 0xff00ffff}, {"maroon", 0x800000ff}, {"navy", 0x000080ff},     {"olive", 0x808000ff},
      {"orange", 0xffa500ff}, {"purple", 0x800080ff},  {"red", 0xff0000ff},      {"silver", 0xc0c0c0ff},
      {"teal", 0x008080ff},   {"white", 0xffffffff},   {"yellow", 0xffff00ff},
  };
  const std::string name = lower(v);
  for (const Named& n : kNamed)
    if (name == n.name)
      return Vec4((n.rgba >> 24) & 0xff, (n.rgba >> 16) & 0xff, (n.rgba >> 8) & 0xff, n.rgba & 0xff) / 255.0f;
  return std::nullopt;
}

std::optional<float> parseSize(std::string_view v) {
  float size = 0;
  auto [end, ec] = fromChars(v.data(), v.data() + v.size(), size);
  // The whole argument must be a number, so "12px" is refused, and !(size > 0) turns away NaN as
  // well as zero and negatives.
  if (ec != std::errc() || end != v.data() + v.size() || !(size > 0)) return std::nullopt;
  return size;
}

// Colours and sizes are stacks, since closing one brings back the one before; bold, italic and
// underline need only a depth. Each is tracked apart, so a bold tag may close while an italic one
// opened inside it stays open.
struct Style {
  std::vector<Vec4> colors;
  std::vector<float> sizes;
  int bold = 0;
  int italic = 0;
  int underline = 0;
};

// Applies the tag between '<' and '>' to style; false when it is not a tag we know, or
// closes nothing, and so is text.
bool applyTag(std::string_view tag, Style& style) {
  const bool closing = !tag.empty() && tag.front() == '/';
  if (closing) tag.remove_prefix(1);
  const std::size_t eq = tag.find('=');
  const std::string name = lower(tag.substr(0, eq));
  const std::string_view arg = eq == std::string_view::npos ? std::string_view() : tag.substr(eq + 1);
  if (closing) {
    if (eq != std::string_view::npos) return false;
    auto pop = [](auto& stack) {
      if (stack.empty()) return false;
      stack.pop_back();
      return true;
    };
    auto drop = [](int& depth) { return depth > 0 ? (--depth, true) : false; };
    if (name == "color") return pop(style.colors);
    if (name == "size") return pop(style.sizes);
    if (name == "b") return drop(style.bold);
    if (name == "i") return drop(style.italic);
    if (name == "u") return drop(style.underline);
    return false;
  }
  if (name == "b" && eq == std::string_view::npos) return ++style.bold, true;
  if (name == "i" && eq == std::string_view::npos) return ++style.italic, true;
  if (name == "u" && eq == std::string_view::npos) return ++style.underline, true;
  if (name == "color") {
    auto c = parseColor(arg);
    // Pushed only when it parses, so a refused tag leaves the style as it was.
    if (c) style.colors.push_back(*c);
    return c.has_value();
  }
  if (name == "size") {
    auto s = parseSize(arg);
    if (s) style.sizes.push_back(*s);
    return s.has_value();
  }
  return false;
}

}  // namespace

std::vector<TextRun> parseRichText(std::string_view text, Vec4 color, float size) {
  std::vector<TextRun> runs;
  Style style;
  auto current = [&] {
    TextRun r;
    r.color = style.colors.empty() ? color : style.colors.back();
    r.size = style.sizes.empty() ? size : style.sizes.back();
    r.bold = style.bold > 0;
    r.italic = style.italic > 0;
    r.underline = style.underline > 0;
    return r;
  };
  auto append = [&](std::string_view piece) {
    if (piece.empty()) return;
    TextRun r = current();
    // Joins a piece to the run before it when the style is the same, as after a refused tag or an
    // empty tagged span, which keeps neighbours different.
    if (!runs.empty()) {
      TextRun& last = runs.back();
      if (last.color == r.color && last.size == r.size && last.bold == r.bold && last.italic == r.italic &&
          last.underline == r.underline) {
        last.text += piece;
        return;
      }
    }
    r.text = std::string(piece);
    runs.push_back(std::move(r));
  };

  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('<', i);
    if (open == std::string_view::npos) {
      append(text.substr(i));
      break;
    }
    append(text.substr(i, open - i));
    const std::size_t close = text.find('>', open + 1);
    // A second '<' before the '>' means this one was text.
    const std::size_t nextOpen = text.find('<', open + 1);
    // The order matters: applyTag changes style, so it runs last, once a '>' is known to exist
    // with no '<' before it.
    if (close == std::string_view::npos || (nextOpen != std::string_view::npos && nextOpen < close) ||
        !applyTag(text.substr(open + 1, close - open - 1), style)) {
      append(text.substr(open, 1));
      // Only the '<' is taken as text and the search goes on right behind it, so a real tag
      // further on is still found.
      i = open + 1;
      continue;
    }
    i = close + 1;
  }
  return runs;
}

std::string stripRichText(std::string_view text) {
  std::string out;
  // Colour and size do not matter here, as only the text of the runs is used.
  for (const TextRun& r : parseRichText(text, Vec4(1), 0)) out += r.text;
  return out;
}

std::vector<TextRun> Text::runs() const {
  if (richText) return parseRichText(text, color, fontSize);
  // An empty text gives no runs, just as parseRichText does.
  if (text.empty()) return {};
  TextRun r;
  r.text = text;
  r.color = color;
  r.size = fontSize;
  return {r};
}

}  // namespace qm
