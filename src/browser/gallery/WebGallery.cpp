/*
 * Moves file bytes between the viewer's file system and the page, through small JavaScript
 * functions that keep their progress in Module.qmPick and Module.qmShares. The browser answers
 * choosers and share sheets asynchronously, so the C++ side stores the caller's handler, reads a
 * state number in poll() and calls the handler from there. Once a pick or share has finished, its
 * sizes are read first and its contents taken last, because taking them clears the page's entry.
 * Saving has no such second half: it hands the bytes over and returns at once.
 */
#include "browser/gallery/WebGallery.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Pictures.h"
#include "browser/PageNotes.h"
#include "browser/PageText.h"
#include "browser/media/MediaTypes.h"

#include <emscripten/emscripten.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace {

// HEAPU8.slice copies the bytes out of the WebAssembly heap, so the caller may free or reuse its
// buffer as soon as this returns. The object URL has to outlive the click, since the browser may
// fetch it later; it is released after 60000 ms, which lets the Blob go.
EM_JS(void, qm_gallery_download, (const unsigned char* bytes, int size, const char* name, const char* type), {
  var url = URL.createObjectURL(new Blob([HEAPU8.slice(bytes, bytes + size)], {type: UTF8ToString(type)}));
  var link = document.createElement("a");
  link.href = url;
  link.download = UTF8ToString(name);
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
});

// Module.qmPick: the chooser's state (1 open, 2 a file read, 3 cancelled) and the file's
// name and bytes.
EM_JS(void, qm_gallery_pick, (const char* title, const char* accept), {
  var pick = Module.qmPick = {state: 1, name: "", bytes: null};
  var input = document.createElement("input");
  input.type = "file";
  input.accept = UTF8ToString(accept);
  input.title = UTF8ToString(title);
  input.style.display = "none";
  document.body.appendChild(input);
  var finish = function(state) {
    // Only the first outcome counts: once the state has left 1, a later event changes neither it
    // nor the input element.
    if (pick.state !== 1) return;
    pick.state = state;
    input.remove();
  };
  input.addEventListener("cancel", function() { finish(3); });
  input.addEventListener("change", function() {
    var file = input.files && input.files[0];
    if (!file) { finish(3); return; }
    // Reading is asynchronous and the state stays 1 meanwhile, so poll() keeps waiting. The name
    // and the bytes are set before finish(2), which means that state 2 guarantees both are there.
    file.arrayBuffer().then(function(buffer) {
      pick.name = file.name;
      pick.bytes = new Uint8Array(buffer);
      finish(2);
    }, function(e) {
      (Module.qmNotes = Module.qmNotes || []).push("The chosen file cannot be read: " + e.name + ": " + e.message);
      // A file that cannot be read ends like a cancelled chooser, so the handler gets no path.
      finish(3);
    });
  });
  input.click();
});

// 0 means that no pick is held, either because none was started or because the last was taken or
// forgotten.
EM_JS(int, qm_gallery_pick_state, (), { return Module.qmPick ? Module.qmPick.state : 0; });
// This and the two functions below need a pick in state 2: before that bytes is null, and after
// the take qmPick itself is.
EM_JS(int, qm_gallery_pick_size, (), { return Module.qmPick.bytes.length; });
EM_JS(int, qm_gallery_pick_name_length, (), { return lengthBytesUTF8(Module.qmPick.name); });
// bytes must have room for the size reported above. nameSize counts the terminating zero, and
// stringToUTF8 cuts a longer name to fit.
EM_JS(void, qm_gallery_pick_take, (unsigned char* bytes, char* name, int nameSize), {
  var pick = Module.qmPick;
  HEAPU8.set(pick.bytes, bytes);
  stringToUTF8(pick.name, name, nameSize);
  Module.qmPick = null;
});
// An open chooser's callbacks hold their own pick object, so an answer that comes after this
// changes the forgotten one and not a newer pick.
EM_JS(void, qm_gallery_pick_forget, (), { Module.qmPick = null; });

// Module.qmShares[number]: 0 while the share sheet is open, 1 done, 2 failed, with a text.
EM_JS(int, qm_share_start, (const unsigned char* bytes, int size, const char* name, const char* type,
                            const char* subject, const char* text), {
  var shares = Module.qmShares = Module.qmShares || {};
  var number = Module.qmShareNumbers = (Module.qmShareNumbers || 0) + 1;
  var entry = shares[number] = {state: 0, text: ""};
  var fileName = UTF8ToString(name), fileType = UTF8ToString(type);
  var file = new File([HEAPU8.slice(bytes, bytes + size)], fileName, {type: fileType});
  var offer = {files: [file], title: UTF8ToString(subject), text: UTF8ToString(text)};
  if (navigator.share && navigator.canShare && navigator.canShare({files: [file]})) {
    // The promise settles after this function has returned; until then the entry stays at state 0
    // and poll() passes over it.
    navigator.share(offer).then(function() {
      entry.state = 1;
      entry.text = "shared " + fileName + " through the browser's share sheet";
    }, function(e) {
      entry.state = 2;
      // AbortError is what the browser reports when the user dismisses the sheet. It still counts
      // as state 2, with a text of its own.
      entry.text = e.name === "AbortError" ? "the share sheet was closed without sharing " + fileName
                                           : "the browser could not share " + fileName + ": " + e.name + ": " + e.message;
    });
    // Numbers start at 1, which leaves 0 free for a share that never reached the page.
    return number;
  }
  var url = URL.createObjectURL(file);
  var link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
  entry.state = 1;
  entry.text = "offered " + fileName + " as a download (this browser shares no files)";
  return number;
});

// The number must belong to an entry not yet taken. qm_share_take deletes it, so the state and the
// text length have to be read before that call.
EM_JS(int, qm_share_state, (int number), { return Module.qmShares[number].state; });
EM_JS(int, qm_share_text_length, (int number), { return lengthBytesUTF8(Module.qmShares[number].text); });
EM_JS(void, qm_share_take, (int number, char* out, int size), {
  stringToUTF8(Module.qmShares[number].text, out, size);
  delete Module.qmShares[number];
});

}  // namespace

namespace qm {
namespace {

// "a/b/c.png" gives "c.png"; a path without a slash is returned whole.
std::string baseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// No larger than maxSize on either side, keeping its proportions.
Picture fittedWithin(Picture picture, int maxSize) {
  // A maxSize of zero or less means no limit, and a picture that already fits is returned as it
  // is, not enlarged.
  if (maxSize <= 0 || (picture.width <= maxSize && picture.height <= maxSize)) return picture;
  // The smaller ratio wins so that both sides fit: 4096x3072 with maxSize 1024 gives min(0.25,
  // 0.333) = 0.25, hence 1024x768.
  const double scale = std::min(double(maxSize) / picture.width, double(maxSize) / picture.height);
  Picture scaled;
  // Truncation could bring a thin picture's side to 0: 5000x2 at maxSize 1000 has a height of 0.4,
  // which is kept at 1.
  scaled.width = std::max(1, static_cast<int>(picture.width * scale));
  scaled.height = std::max(1, static_cast<int>(picture.height * scale));
  scaled.channels = picture.channels;
  scaled.pixels.resize(static_cast<std::size_t>(scaled.width) * scaled.height * scaled.channels);
  const cv::Mat from(picture.height, picture.width, CV_8UC(picture.channels), picture.pixels.data());
  // Both Mats only wrap the pixel buffers. As this one already has the size and type that resize
  // wants, the result is written straight into scaled.pixels instead of a new allocation.
  cv::Mat to(scaled.height, scaled.width, CV_8UC(scaled.channels), scaled.pixels.data());
  cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
  return scaled;
}

// A name that stays one entry inside the folder of picked files.
std::string safeName(std::string name) {
  // Separators and control characters become underscores, so "a/b.png" turns into "a_b.png".
  for (char& c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  // Names that would mean the folder itself, its parent or the temporaries folder get a prefix:
  // ".." becomes "picked..", and an empty name "picked".
  if (name.empty() || name == "." || name == ".." || name == kTemporariesFolder) name = "picked" + name;
  return name.substr(0, 200);
}

}  // namespace


void offerDownload(const std::string& bytes, const std::string& fileName, const char* type) {
  qm_gallery_download(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                      fileName.c_str(), type);
}

WebGallery::WebGallery(DebugLog& log, Files& files, const Pictures& pictures)
    : log_(log), files_(files), pictures_(pictures) {}

// A pick still waiting is dropped without its handler being called.
WebGallery::~WebGallery() { qm_gallery_pick_forget(); }

Result<std::string> WebGallery::saveImage(const std::string& file, const std::string&, const std::string& fileName) {
  return offer(file, fileName);
}

Result<std::string> WebGallery::saveVideo(const std::string& file, const std::string&, const std::string& fileName) {
  return offer(file, fileName);
}

Result<std::string> WebGallery::offer(const std::string& file, const std::string& fileName) {
  // The name is also the path handed back to the caller, so it has to be a single entry without a
  // slash.
  if (fileName.empty() || fileName.find('/') != std::string::npos) return Error{"Cannot use the file name '" + fileName + "'"};
  const std::optional<std::string> bytes = files_.isFile(file) ? files_.readAll(file) : std::nullopt;
  if (!bytes) return Error{"Cannot read " + file};
  // The type follows the name the download gets, not the source file's. The browser reports
  // nothing back, so success means offered, not stored.
  offerDownload(*bytes, fileName, mediaTypeOfPath(fileName));
  return fileName;
}

GalleryPermission WebGallery::pickImage(const std::string& title, const std::string& mimeType,
                                        std::function<void(std::optional<std::string>)> done) {
  // One chooser at a time: a second pick takes the place of the first, which is cancelled.
  if (done_) {
    auto before = std::move(done_);
    // A moved-from std::function is left in an unspecified state, so it is cleared explicitly
    // before the old handler runs.
    done_ = nullptr;
    before(std::nullopt);
  }
  done_ = std::move(done);
  qm_gallery_pick(title.c_str(), mimeType.c_str());
  return GalleryPermission::Granted;
}

void WebGallery::poll() {
  movePageNotesToLog(log_);
  if (!done_) return;
  const int state = qm_gallery_pick_state();
  if (state == 1) return;
  std::optional<std::string> path;
  if (state == 2) {
    // The buffer is sized before the take, which fills it and the name in one call and then clears
    // the page's pick.
    std::string bytes(static_cast<std::size_t>(qm_gallery_pick_size()), '\0');
    const std::string name = textFromPage(qm_gallery_pick_name_length(), [&](char* out, int size) {
      qm_gallery_pick_take(reinterpret_cast<unsigned char*>(bytes.data()), out, size);
    });
    // The copy is read once, by whoever asked for the pick, and only in this visit. In the
    // data folder every save would put it in the browser's storage, and every later visit
    // would read it back into memory, pick after pick: it stays outside, and the last pick
    // takes the place of the one before.
    const std::string target = std::string(kPickedFolder) + "/" + safeName(name);
    Status made = files_.createFolder(kPickedFolder);
    if (made) made = files_.writeAll(target, bytes);
    if (made) {
      // The previous copy goes only after the new one is written, so a failed write leaves it in
      // place. When both have the same name, the write has already replaced it and removing it
      // would delete the new pick.
      if (!lastPicked_.empty() && lastPicked_ != target) files_.remove(lastPicked_);
      lastPicked_ = target;
      path = target;
    } else {
      log_.write("The chosen picture cannot be kept for the viewer: " + made.error());
    }
  } else {
    qm_gallery_pick_forget();
  }
  // The handler is moved out and done_ cleared before the call, so that it can start another pick
  // from inside without that one being wiped afterwards.
  auto done = std::move(done_);
  done_ = nullptr;
  done(path);
}

Result<Picture> WebGallery::loadImage(const std::string& path, int maxSize) const {
  const std::optional<std::string> bytes = files_.isFile(path) ? files_.readAll(path) : std::nullopt;
  if (!bytes) return Error{"Cannot read " + path};
  auto decoded = pictures_.decode(*bytes);
  if (!decoded) return Error{decoded.error()};
  // The picture is decoded at full size first; maxSize limits what is returned, not the memory
  // used on the way.
  return fittedWithin(std::move(decoded).value(), maxSize);
}

WebShare::WebShare(DebugLog& log, const Files& files) : log_(log), files_(files) {}

WebShare::~WebShare() = default;

void WebShare::shareFile(const std::string& file, const std::string& subject, const std::string& text,
                         std::function<void(Result<std::string>)> done) {
  const std::optional<std::string> bytes = files_.isFile(file) ? files_.readAll(file) : std::nullopt;
  if (!bytes) {
    // Answered on the frame loop all the same, as a share that started would be.
    shares_.push_back({0, "There is no file to share at " + file, std::move(done)});
    return;
  }
  const std::string name = baseName(file);
  const int number = qm_share_start(reinterpret_cast<const unsigned char*>(bytes->data()),
                                    static_cast<int>(bytes->size()), name.c_str(), mediaTypeOfPath(name),
                                    subject.c_str(), text.c_str());
  // The page has made its own copy of the bytes, so only the number and the handler need to be
  // kept until the answer.
  shares_.push_back({number, {}, std::move(done)});
}

void WebShare::poll() {
  movePageNotesToLog(log_);
  std::vector<Pending> finished;
  for (auto it = shares_.begin(); it != shares_.end();) {
    // Number 0 is tested first because the page has no entry for it to look up.
    if (it->number == 0 || qm_share_state(it->number) != 0) {
      // Finished shares leave the list before any handler runs, so a handler may call shareFile,
      // which appends to shares_, without upsetting this loop.
      finished.push_back(std::move(*it));
      it = shares_.erase(it);
    } else {
      ++it;
    }
  }
  for (Pending& share : finished) {
    Result<std::string> result = Error{share.failure};
    if (share.number != 0) {
      // Read before the take below, which deletes the entry.
      const bool shared = qm_share_state(share.number) == 1;
      std::string text = textFromPage(qm_share_text_length(share.number),
                                      [&](char* out, int size) { qm_share_take(share.number, out, size); });
      result = shared ? Result<std::string>(std::move(text)) : Result<std::string>(Error{std::move(text)});
    }
    if (share.done) share.done(std::move(result));
  }
}

}  // namespace qm
