/*
 * Gives a test a folder of its own and fills it with files from the test server. A fetch runs in
 * the page while waitUntil lets the browser work; its bytes are then copied from the page into the
 * files service. Module has one slot for the current fetch, so fetches are made one after another,
 * and a failed one fails the asking test and gives an empty path.
 */
#include "web/media/ServedFiles.h"

#include "web/support/WebTest.h"

#include <emscripten/emscripten.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Module.qmTestFetch: 0 while the fetch runs, then its byte count, or -1 when it failed.
EM_JS(void, test_fetch_start, (const char* url), {
  var fetched = Module.qmTestFetch = {size: 0, bytes: null, done: false};
  fetch(UTF8ToString(url)).then(function(answer) {
    // A browser's fetch rejects only when no answer comes at all, so a status such as 404 has to
    // be turned into a failure by hand.
    if (!answer.ok) throw new Error("status " + answer.status);
    return answer.arrayBuffer();
  }).then(function(buffer) {
    // Fills the object made by its own start, so a fetch that arrives after its wait has ended
    // cannot write into the slot of a later one.
    fetched.bytes = new Uint8Array(buffer);
    fetched.size = buffer.byteLength;
    fetched.done = true;
  }, function() {
    fetched.size = -1;
    fetched.done = true;
  });
});
EM_JS(int, test_fetch_done, (), { return Module.qmTestFetch.done ? 1 : 0; });
EM_JS(int, test_fetch_size, (), { return Module.qmTestFetch.size; });
EM_JS(void, test_fetch_take, (char* out), { HEAPU8.set(Module.qmTestFetch.bytes, out); });

}  // namespace

namespace qm::test::web {

namespace fs = std::filesystem;

namespace {

// Counts up so that two ServedFiles on one page never share a folder: the first gets "/served-1",
// the next "/served-2".
std::string freshFolder() {
  static int made = 0;
  return dataFolder() + "/served-" + std::to_string(++made);
}

}  // namespace

ServedFiles::ServedFiles() : files_(freshFolder()) {
  if (Status made = files_.createFolder(folder()); !made) ADD_FAILURE() << made.error();
}

ServedFiles::~ServedFiles() {
  // With an error code remove_all reports a failed removal instead of throwing, which a destructor
  // must not do.
  std::error_code ec;
  fs::remove_all(folder(), ec);
}

std::string ServedFiles::fetch(const std::string& route) {
  // Drops one leading slash, so "/media/tone.wav" is added to the server's address as
  // "media/tone.wav". The route must not be empty, since front() reads its first character.
  test_fetch_start((serverUrl() + route.substr(route.front() == '/' ? 1 : 0)).c_str());
  if (!waitUntil([] { return test_fetch_done() != 0; }, 20)) {
    ADD_FAILURE() << route << " did not arrive within 20 s";
    return {};
  }
  const int size = test_fetch_size();
  if (size < 0) {
    ADD_FAILURE() << route << " could not be fetched";
    return {};
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0) test_fetch_take(bytes.data());
  // Without a slash rfind gives npos, and adding 1 wraps it to 0, so the whole route becomes the
  // name.
  const std::string path = folder() + "/" + route.substr(route.rfind('/') + 1);
  if (Status written = files_.writeAll(path, bytes); !written) {
    ADD_FAILURE() << written.error();
    return {};
  }
  return path;
}

}  // namespace qm::test::web
