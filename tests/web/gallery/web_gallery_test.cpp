/*
 * Drives WebGallery and WebShare inside a real page whose download link, share sheet and file
 * chooser are replaced by JavaScript functions that record what they are given or play a chosen
 * answer. A test installs the replacement first, then acts through GalleryPage, polls until the
 * callback has come where one is due, and reads the records back from window through count, length
 * and text calls. The replacements sit on shared browser objects and outlive a test, so a test
 * that reads their records installs them again at its start, which also empties the lists.
 */
#include "platform/Log.h"
#include "browser/PageText.h"
#include "browser/gallery/WebGallery.h"
#include "browser/pictures/StbPictures.h"
#include "support/CaseName.h"
#include "support/LogCapture.h"
#include "web/media/ServedFiles.h"
#include "web/support/WebTest.h"

#include <emscripten/emscripten.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Downloads as the page offers them, recorded instead of saved: "name type size" each.
EM_JS(void, record_downloads, (), {
  window.downloads = [];
  var blobs = {};
  var make = URL.createObjectURL;
  URL.createObjectURL = function(blob) {
    // The built-in has to run with URL as its this. On a second call of record_downloads make is
    // the wrapper from before, which passes the blob on and returns the same url.
    var url = make.call(URL, blob);
    // A click sees just the link's address, so this map is the way back from the address to the
    // blob's type and size.
    blobs[url] = blob;
    return url;
  };
  HTMLAnchorElement.prototype.click = function() {
    var blob = blobs[this.href];
    // A saved PNG of 1234 bytes becomes "QuillmarkAR.png image/png 1234"; an address not handed
    // out since the last record_downloads gives "no blob".
    window.downloads.push(this.download + " " + (blob ? blob.type + " " + blob.size : "no blob"));
  };
});
EM_JS(int, download_count, (), { return window.downloads.length; });
// Counts UTF-8 bytes without the ending zero, while the size given to stringToUTF8 includes it: a
// buffer for the whole text needs one byte more than this.
EM_JS(int, download_length, (int i), { return lengthBytesUTF8(window.downloads[i]); });
EM_JS(void, download_text, (int i, char* out, int size), { stringToUTF8(window.downloads[i], out, size); });

// The browser's share sheet, played: 0 absent, 1 shares, 2 is closed by the user. What it
// was given is kept as "name type size | title | text".
EM_JS(void, play_share_sheet, (int how), {
  window.shared = [];
  if (how === 0) {
    delete navigator.share;
    navigator.canShare = undefined;
    // An own property of undefined hides the share function a browser may have on the prototype.
    // It stays configurable so that a later case can define it again.
    Object.defineProperty(navigator, "share", {value: undefined, configurable: true});
    return;
  }
  Object.defineProperty(navigator, "canShare", {configurable: true, value: function(data) { return !!data.files; }});
  Object.defineProperty(navigator, "share", {configurable: true, value: function(data) {
    var f = data.files[0];
    window.shared.push(f.name + " " + f.type + " " + f.size + " | " + data.title + " | " + data.text);
    // AbortError is what a browser rejects with when the user closes the sheet. Either promise
    // settles after the call has returned.
    return how === 1 ? Promise.resolve() : Promise.reject(new DOMException("closed", "AbortError"));
  }});
});
EM_JS(int, shared_count, (), { return window.shared.length; });
EM_JS(int, shared_length, (int i), { return lengthBytesUTF8(window.shared[i]); });
EM_JS(void, shared_text, (int i, char* out, int size), { stringToUTF8(window.shared[i], out, size); });

// The file chooser, played: choosing a file named name of size bytes, or cancelling (size < 0).
EM_JS(void, play_file_chooser, (const char* name, const char* data, int size), {
  var chosen = UTF8ToString(name);
  var bytes = size < 0 ? null : HEAPU8.slice(data, data + size);
  HTMLInputElement.prototype.click = function() {
    // Kept for the timer's callback, which has a this of its own. The name and bytes were copied
    // when the chooser was set up, so the C++ buffers need not live until the click.
    var input = this;
    // The answer comes 10 ms later, as a real chooser's would come after click() has returned;
    // pick() checks that nothing is answered within the call.
    setTimeout(function() {
      // Reached for a negative size alone: an empty file gives a zero-length array, which counts
      // as true and is still a choice.
      if (!bytes) { input.dispatchEvent(new Event("cancel")); return; }
      // An input's files take a FileList, which a script cannot construct directly; a DataTransfer
      // supplies one.
      var files = new DataTransfer();
      files.items.add(new File([bytes], chosen, {type: "image/png"}));
      input.files = files.files;
      input.dispatchEvent(new Event("change"));
    }, 10);
  };
});

// Measures item i, then lets textFromPage fetch it through a writer bound to the same i. The index
// must be below the list's count, which is why the callers assert the count first.
template <typename Length, typename Text>
std::string pageText(int i, Length length, Text text) {
  return qm::textFromPage(length(i), [&](char* out, int size) { text(i, out, size); });
}

}  // namespace

namespace qm::test::web {
namespace {

using ::testing::ElementsAre;

// The order of the members matters: capture, gallery and share are built from the ones above them
// and are destroyed before them.
struct GalleryPage {
  DebugLog log;
  LogCapture capture{log};
  ServedFiles files;
  StbPictures pictures;
  WebGallery gallery{log, files.files(), pictures};
  WebShare share{log, files.files()};

  // Returns the path even when the write failed; the failure is then reported by EXPECT, as ASSERT
  // cannot be used in a function that returns a value.
  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = files.folder() + "/" + name;
    EXPECT_TRUE(files.files().writeAll(path, bytes).ok());
    return path;
  }
  // Polls both services between checks, so that the same wait serves picks and shares.
  bool until(const std::function<bool()>& done) {
    return waitUntil(done, 10, [this] {
      gallery.poll();
      share.poll();
    });
  }
};

TEST(WebGallery, offersASaveAsADownloadOfTheFileUnderTheNameAskedFor) {
  record_downloads();
  GalleryPage page;
  const std::string capture = page.file("screenshot-1.png", std::string(1234, 'p'));
  const Result<std::string> image = page.gallery.saveImage(capture, "QuillmarkAR", "QuillmarkAR.png");
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(*image, "QuillmarkAR.png");
  const Result<std::string> video = page.gallery.saveVideo(page.file("rec.mp4", "mp4"), "QuillmarkAR", "QuillmarkARVideo.mp4");
  ASSERT_TRUE(video.ok()) << video.error();
  // Read without a poll: both downloads must have been offered by the time the save calls
  // returned. The count also guards the two indexes below.
  ASSERT_EQ(download_count(), 2);
  EXPECT_EQ(pageText(0, download_length, download_text), "QuillmarkAR.png image/png 1234");
  EXPECT_EQ(pageText(1, download_length, download_text), "QuillmarkARVideo.mp4 video/mp4 3");
  EXPECT_EQ(page.gallery.permission(), GalleryPermission::Granted);
}

TEST(WebGallery, offersNothingForAFileThatIsNotThere) {
  record_downloads();
  GalleryPage page;
  const Result<std::string> saved = page.gallery.saveImage(page.files.folder() + "/gone.png", "QuillmarkAR", "QuillmarkAR.png");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Cannot read " + page.files.folder() + "/gone.png");
  EXPECT_EQ(download_count(), 0);
}

std::optional<std::string> pick(GalleryPage& page, const char* name, const std::string& bytes) {
  // The outer optional tells whether the callback ran, the inner one whether a file was chosen.
  std::optional<std::optional<std::string>> picked;
  play_file_chooser(name, bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ(page.gallery.pickImage("Select a PNG image", "image/png", [&](std::optional<std::string> p) { picked = p; }),
            GalleryPermission::Granted);
  EXPECT_FALSE(picked) << "answered within the call";
  EXPECT_TRUE(page.until([&] { return picked.has_value(); }));
  // A callback that never came and a cancelled chooser both end up as an empty result here; the
  // expectation above tells them apart.
  return picked.value_or(std::nullopt);
}

TEST(WebGallery, keepsAPickedPictureForTheVisitOutsideTheDataFolderAndLoadsItScaledDown) {
  GalleryPage page;
  // A real picture, 40 by 20: the chooser hands over its bytes.
  Picture wide{40, 20, 3, std::vector<std::uint8_t>(40 * 20 * 3, 90)};
  const Result<std::string> png = page.pictures.encodePng(wide);
  ASSERT_TRUE(png.ok());
  // Taken as it is, this name would climb out of the picked folder; with its slash replaced it
  // becomes ".._mine.png".
  const std::optional<std::string> picked = pick(page, "../mine.png", *png);
  ASSERT_TRUE(picked);
  // Not where the browser's storage would keep it and read it back on every visit.
  EXPECT_EQ(*picked, std::string(WebGallery::kPickedFolder) + "/.._mine.png") << "a name that stays in its folder";
  // A search from the end limited to position 0 can match at the very start or not at all, so
  // anything but 0 means the path has no such prefix.
  EXPECT_NE(picked->rfind(dataFolder() + "/", 0), 0u) << "the picked folder lies in the data folder the browser keeps";
  EXPECT_EQ(page.files.files().readAll(*picked), *png);
  // A limit of 10 shrinks 40 by 20 to a quarter, 10 by 5, keeping the proportions.
  const Result<Picture> loaded = page.gallery.loadImage(*picked, 10);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded->width, 10);
  EXPECT_EQ(loaded->height, 5);

  // The next pick takes the place of this one's copy.
  const std::optional<std::string> next = pick(page, "other.png", *png);
  ASSERT_TRUE(next);
  EXPECT_TRUE(page.files.files().isFile(*next));
  // The second pick has another name, so the first copy cannot have gone by being overwritten; it
  // has to be deleted.
  EXPECT_FALSE(page.files.files().exists(*picked)) << "the copy of the pick before is kept";
}

TEST(WebGallery, answersNothingWhenTheChooserIsCancelled) {
  GalleryPage page;
  play_file_chooser("", nullptr, -1);
  std::optional<std::optional<std::string>> picked;
  // An empty p still fills the outer optional, with an empty inner one, so the wait below ends on
  // a cancel too.
  page.gallery.pickImage("Select a PNG image", "image/png", [&](std::optional<std::string> p) { picked = p; });
  ASSERT_TRUE(page.until([&] { return picked.has_value(); }));
  EXPECT_FALSE(picked->has_value());
  EXPECT_FALSE(page.gallery.picking());
}

struct ShareCase {
  const char* name;
  int sheet;  // as play_share_sheet takes it
  // Whether the answer is ok, which is also the case when the file was offered as a download
  // instead of shared.
  bool shared;
  // The whole text of the answer: its value when ok, its error otherwise.
  std::string result;
  int downloads;
};

class WebShareSheets : public ::testing::TestWithParam<ShareCase> {};

TEST_P(WebShareSheets, answerOnTheFrameLoopWithWhatBecameOfTheFile) {
  const ShareCase& c = GetParam();
  record_downloads();
  play_share_sheet(c.sheet);
  GalleryPage page;
  std::optional<Result<std::string>> answer;
  page.share.shareFile(page.file("QuillmarkAR.png", "12345"), "Quillmark", "Look", [&](Result<std::string> r) { answer = r; });
  EXPECT_FALSE(answer) << "answered within the call";
  ASSERT_TRUE(page.until([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->ok(), c.shared);
  EXPECT_EQ(answer->ok() ? answer->value() : answer->error(), c.result);
  EXPECT_EQ(download_count(), c.downloads);
  if (c.sheet != 0) {
    ASSERT_EQ(shared_count(), 1);
    EXPECT_EQ(pageText(0, shared_length, shared_text), "QuillmarkAR.png image/png 5 | Quillmark | Look");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, WebShareSheets,
    ::testing::Values(ShareCase{"shares", 1, true, "shared QuillmarkAR.png through the browser's share sheet", 0},
                      ShareCase{"closedByTheUser", 2, false, "the share sheet was closed without sharing QuillmarkAR.png", 0},
                      ShareCase{"noneInThisBrowser", 0, true,
                                "offered QuillmarkAR.png as a download (this browser shares no files)", 1}),
    caseName);

TEST(WebShare, saysThereIsNoFileToShareOnTheFrameLoop) {
  GalleryPage page;
  std::optional<Result<std::string>> answer;
  page.share.shareFile(page.files.folder() + "/gone.png", "", "", [&](Result<std::string> r) { answer = r; });
  EXPECT_FALSE(answer);
  // One poll without waiting is enough: the answer is ready when shareFile returns but is held
  // back for the frame loop.
  page.share.poll();
  ASSERT_TRUE(answer);
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error(), "There is no file to share at " + page.files.folder() + "/gone.png");
}

}  // namespace
}  // namespace qm::test::web
