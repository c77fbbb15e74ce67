/*
 * Saves pictures and clips into an album folder, lets the user choose an image in a separate
 * program, loads images scaled to a limit, and shares a file by opening a folder that holds it.
 * Saving and loading finish within the call. Choosing and sharing start a child process and queue
 * an entry with its callback; the poll() of the same class later takes out the ended entries and
 * answers them, so it has to be called regularly. A failed start takes the same way, with no child
 * in its entry.
 */
#include "desktop/gallery/DesktopGallery.h"

#include "platform/Log.h"
#include "platform/Pictures.h"
#include "desktop/device/ChildProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace qm {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string homeFolder() { return env("HOME"); }

// The value of XDG_PICTURES_DIR in a user-dirs.dirs file: a shell-style line
// XDG_PICTURES_DIR="$HOME/Pictures", the path either absolute or starting with $HOME/.
std::string picturesFolderFromUserDirs(const std::string& file) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::string key = "XDG_PICTURES_DIR=";
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() >= 2 && value.front() == '"') {
      const auto close = value.find('"', 1);
      if (close == std::string::npos) continue;
      value = value.substr(1, close - 1);
    }
    if (value.rfind("$HOME", 0) == 0) value = homeFolder() + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return {};
}

// A name that stays one entry inside its folder.
std::string whyNotAName(const std::string& name) {
  if (name.empty()) return "an empty name";
  if (name == "." || name == "..") return "'" + name + "' is not a name";
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return "'" + name + "' is not one name";
  // File names are commonly limited to 255 bytes; 240 leaves room for the longest number saveCopy
  // adds, " (9999)", which is 7 characters.
  if (name.size() > 240) return "a name longer than a file name may be";
  return {};
}

// "QuillmarkAR.png" → "QuillmarkAR (n).png"; a name without an extension takes the number
// at its end. A leading dot does not start an extension.
std::string numbered(const std::string& name, int n) {
  if (n == 0) return name;
  const auto dot = name.rfind('.');
  const std::string number = " (" + std::to_string(n) + ")";
  // "a.b.png" with 2 becomes "a.b (2).png", and ".png" becomes ".png (2)".
  if (dot == std::string::npos || dot == 0) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

std::string errnoText(int e) { return std::strerror(e); }

// On false, errno still holds the failing call's reason, which saveCopy puts into its message.
bool copyBytes(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take fewer bytes than it is offered, so the rest is offered again: of 10 bytes
    // perhaps 6 and then 4.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

// The file chooser's filter for a MIME type.
std::string fileFilter(const std::string& mimeType) {
  if (mimeType == "image/png") return "PNG images | *.png *.PNG";
  if (mimeType == "image/jpeg") return "JPEG images | *.jpg *.jpeg *.JPG *.JPEG";
  if (mimeType == "image/*") return "Images | *.png *.PNG *.jpg *.jpeg *.JPG *.JPEG";
  return {};
}

// Takes out of waiting, in their order, those whose child process has ended or never
// started. They leave the list before any of them is answered, so that an answer may start
// another.
template <typename Waiting>
std::vector<std::unique_ptr<Waiting>> takeEnded(std::vector<std::unique_ptr<Waiting>>& waiting,
                                                std::unique_ptr<ChildProcess> Waiting::*child) {
  std::vector<std::unique_ptr<Waiting>> ended;
  for (auto it = waiting.begin(); it != waiting.end();) {
    // An entry without a child counts as ended, which is how a failed start still gets its answer.
    if (!((**it).*child) || ((**it).*child)->poll()) {
      ended.push_back(std::move(*it));
      it = waiting.erase(it);
    } else {
      ++it;
    }
  }
  return ended;
}

}  // namespace

struct DesktopGallery::Pick {
  std::unique_ptr<ChildProcess> chooser;  // null when it could not be started
  std::function<void(std::optional<std::string>)> done;
};

DesktopGallery::DesktopGallery(DebugLog& log, const Pictures& pictures, Settings settings)
    : log_(log),
      pictures_(pictures),
      picturesFolder_(settings.picturesFolder.empty() ? picturesFolderFromEnvironment() : settings.picturesFolder),
      picker_(std::move(settings.picker)) {}

// Defined here because Pick must be complete for its unique_ptr to delete it. A chooser still open
// is asked to end by ChildProcess's destructor, and its done is not called.
DesktopGallery::~DesktopGallery() = default;

// The environment comes first, then user-dirs.dirs, then the Pictures folder in HOME. A relative
// path in either of the first two is passed over.
std::string DesktopGallery::picturesFolderFromEnvironment() {
  if (std::string v = env("XDG_PICTURES_DIR"); !v.empty() && v.front() == '/') return v;
  std::string config = env("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') config = homeFolder() + "/.config";
  if (std::string v = picturesFolderFromUserDirs(config + "/user-dirs.dirs"); !v.empty()) return v;
  return homeFolder() + "/Pictures";
}

Result<std::string> DesktopGallery::saveImage(const std::string& file, const std::string& album,
                                              const std::string& fileName) {
  return saveCopy(file, album, fileName);
}

Result<std::string> DesktopGallery::saveVideo(const std::string& file, const std::string& album,
                                              const std::string& fileName) {
  return saveCopy(file, album, fileName);
}

// Copies into a hidden temporary file and gives it its final name last, so that name appears with
// the whole contents. The result is the path it got, which may carry a number.
Result<std::string> DesktopGallery::saveCopy(const std::string& file, const std::string& album,
                                             const std::string& fileName) {
  if (permission_ != GalleryPermission::Granted)
    return Error{std::string("the gallery permission is ") + galleryPermissionName(permission_)};
  if (std::string why = whyNotAName(album); !why.empty()) return Error{"Cannot use the album name: " + why};
  if (std::string why = whyNotAName(fileName); !why.empty()) return Error{"Cannot use the file name: " + why};

  const int source = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return Error{"Cannot read " + file + ": " + errnoText(errno)};
  // Asked of the open descriptor, so the check and the copy concern the same file. A directory can
  // be opened for reading and is refused here.
  struct stat info{};
  if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(source);
    return Error{"Cannot save " + file + ": not a file"};
  }

  const std::string folder = picturesFolder_ + "/" + album;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    ::close(source);
    return Error{"Cannot make the album folder " + folder + ": " + ec.message()};
  }

  // The temporary file lies in the album itself because link() cannot cross file systems. With the
  // cut to 200 characters its name is at most 1 + 200 + 11 = 212 long; mkostemp replaces the X's
  // in place.
  std::string temporary = folder + "/." + fileName.substr(0, 200) + ".tmp-XXXXXX";
  const int target = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (target < 0) {
    const int e = errno;
    ::close(source);
    return Error{"Cannot write into the album " + folder + ": " + errnoText(e)};
  }
  // mkostemp makes the file accessible to its owner alone, so the mode is widened to let others
  // read it. fsync comes before the final name is given, so the data has been flushed by then.
  const bool copied = copyBytes(source, target) && ::fchmod(target, 0644) == 0 && ::fsync(target) == 0;
  // Kept now, since the close calls below may change errno.
  const int e = errno;
  ::close(source);
  // close stands first in the condition so that it runs after a failed copy too.
  if (::close(target) != 0 || !copied) {
    ::unlink(temporary.c_str());
    return Error{"Cannot copy " + file + " into " + folder + ": " + errnoText(e)};
  }

  // link() refuses a name that exists, so a picture already in the album is never
  // replaced, even by a save running at the same moment in another program.
  for (int n = 0; n < 10000; ++n) {
    const std::string candidate = folder + "/" + numbered(fileName, n);
    // link() adds a second name to the same file, so removing the temporary name leaves the
    // picture under the final one. With a.png and a (1).png present, n reaches 2 and gives a
    // (2).png.
    if (::link(temporary.c_str(), candidate.c_str()) == 0) {
      ::unlink(temporary.c_str());
      return candidate;
    }
    if (errno != EEXIST) {
      const int le = errno;
      ::unlink(temporary.c_str());
      return Error{"Cannot name the copy " + candidate + ": " + errnoText(le)};
    }
  }
  ::unlink(temporary.c_str());
  return Error{"Every numbered name for " + fileName + " in " + folder + " is taken"};
}

// done is called by a later poll(), not from here. Without the permission no chooser starts, and
// done then gets no path.
GalleryPermission DesktopGallery::pickImage(const std::string& title, const std::string& mimeType,
                                            std::function<void(std::optional<std::string>)> done) {
  std::vector<std::string> argv{picker_, "--file-selection", "--title=" + title};
  if (const std::string filter = fileFilter(mimeType); !filter.empty()) argv.push_back("--file-filter=" + filter);
  auto pick = std::make_unique<Pick>();
  pick->done = std::move(done);
  if (permission_ == GalleryPermission::Granted) {
    auto chooser = ChildProcess::start(argv, true);
    if (chooser) {
      pick->chooser = std::move(chooser).value();
    } else {
      log_.write("Cannot open the file chooser: " + chooser.error());
    }
  }
  // Even a chooser that never opened answers on the frame loop, as one that did would.
  picks_.push_back(std::move(pick));
  return permission_;
}

void DesktopGallery::poll() {
  for (auto& pick : takeEnded(picks_, &Pick::chooser)) {
    std::optional<std::string> path;
    // path stays empty after a cancel, a failure or a missing permission. A failed start was
    // already logged in pickImage.
    if (pick->chooser) {
      const ChildProcess& c = *pick->chooser;
      std::string out = c.output();
      while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
      // zenity ends with status 1 when the user cancels.
      if (c.exitStatus() == 0 && !out.empty()) {
        path = out;
      } else if (c.exitStatus() != 1) {
        log_.write("The file chooser ended without a choice (" + c.howItEnded() + ")");
      }
    }
    if (pick->done) pick->done(path);
  }
}

Result<Picture> DesktopGallery::loadImage(const std::string& path, int maxSize) const {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"Cannot read " + path};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  auto decoded = pictures_.decode(bytes.str());
  if (!decoded) return Error{decoded.error()};
  Picture picture = std::move(decoded).value();
  if (maxSize <= 0 || (picture.width <= maxSize && picture.height <= maxSize)) return picture;

  // The smaller factor fits both sides: 4000 x 3000 with maxSize 1000 gives 0.25 and 0.33, so the
  // result is 1000 x 750. A very thin picture could round down to 0, hence the floor of 1.
  const double scale = std::min(double(maxSize) / picture.width, double(maxSize) / picture.height);
  const int w = std::max(1, static_cast<int>(picture.width * scale));
  const int h = std::max(1, static_cast<int>(picture.height * scale));
  // The Mat takes rows before columns and uses the pixels in place, without a copy, so picture
  // must outlive it.
  cv::Mat from(picture.height, picture.width, CV_8UC(picture.channels), picture.pixels.data());
  Picture scaled;
  scaled.width = w;
  scaled.height = h;
  scaled.channels = picture.channels;
  scaled.pixels.resize(static_cast<std::size_t>(w) * h * picture.channels);
  cv::Mat to(h, w, CV_8UC(picture.channels), scaled.pixels.data());
  // The target already has the right size and type, so resize writes straight into scaled.pixels
  // instead of allocating. INTER_AREA averages the pixels it merges, which suits shrinking.
  cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
  return scaled;
}

struct DesktopShare::Pending {
  std::unique_ptr<ChildProcess> launcher;  // null when the share failed at once
  std::string failure;
  std::string folder;
  std::function<void(Result<std::string>)> done;
};

// Empties the share folder of what earlier runs left there, so it must hold nothing else and must
// not serve two instances at once. A folder that does not exist yet gives an empty loop.
DesktopShare::DesktopShare(std::string shareFolder, std::string launcher)
    : shareFolder_(std::move(shareFolder)), launcher_(std::move(launcher)) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(shareFolder_, ec)) fs::remove_all(e.path(), ec);
}

// Makes a fresh folder for each share, so the desktop shows that file alone and two files of the
// same name do not collide.
Result<std::string> DesktopShare::folderHolding(const std::string& file) const {
  std::error_code ec;
  fs::create_directories(shareFolder_, ec);
  if (ec) return Error{"Cannot make the share folder " + shareFolder_ + ": " + ec.message()};
  const fs::path source = fs::absolute(file, ec);
  std::string folder = shareFolder_ + "/" + source.stem().string().substr(0, 100) + "-XXXXXX";
  if (!::mkdtemp(folder.data())) return Error{"Cannot make a folder in " + shareFolder_ + ": " + errnoText(errno)};
  // A hard link needs no copying but cannot cross file systems; when it fails, the file is copied.
  const fs::path shown = fs::path(folder) / source.filename();
  // A copy is written under a hidden name and renamed, so the folder never shows half a file.
  if (::link(source.c_str(), shown.c_str()) != 0) {
    const fs::path partial = fs::path(folder) / ("." + source.filename().string() + ".tmp");
    fs::copy_file(source, partial, ec);
    if (!ec) fs::rename(partial, shown, ec);
    if (ec) {
      fs::remove_all(folder, ec);
      return Error{"Cannot put " + file + " into " + folder + ": " + ec.message()};
    }
  }
  return folder;
}

// Waits for the launchers one after another, however long they take; without this, ChildProcess's
// destructor would send SIGTERM to those still running. Their done is not called.
DesktopShare::~DesktopShare() {
  // The file manager may still be starting; leave it to finish rather than cut it short.
  for (auto& s : shares_)
    if (s->launcher) s->launcher->wait();
}

// Like pickImage, it leaves the answer to poll(): a failure is stored in the entry rather than
// reported at once.
void DesktopShare::shareFile(const std::string& file, const std::string&, const std::string&,
                             std::function<void(Result<std::string>)> done) {
  auto share = std::make_unique<Pending>();
  share->done = std::move(done);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    share->failure = "There is no file to share at " + file;
  } else if (Result<std::string> folder = folderHolding(file); !folder) {
    share->failure = folder.error();
  } else {
    share->folder = std::move(folder).value();
    auto launcher = ChildProcess::start({launcher_, share->folder}, false);
    if (launcher) {
      share->launcher = std::move(launcher).value();
    } else {
      share->failure = "Cannot hand " + file + " to the desktop: " + launcher.error();
    }
  }
  shares_.push_back(std::move(share));
}

void DesktopShare::poll() {
  for (auto& s : takeEnded(shares_, &Pending::launcher)) {
    Result<std::string> result = Error{s->failure};
    if (s->launcher) {
      if (s->launcher->exitStatus() == 0) {
        result = std::string("opened " + s->folder + " on the desktop");
      } else {
        result = Error{"'" + launcher_ + "' could not open " + s->folder + " (" + s->launcher->howItEnded() + ")"};
      }
    }
    if (s->done) s->done(std::move(result));
  }
}

}  // namespace qm
