#include "web/media/ServedFiles.h"

#include "web/support/WebTest.h"

#include <emscripten/emscripten.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Module.qmTestFetch: 0 while the fetch runs, then its byte count, or -1 when it failed.
EM_JS(void, test_fetch_start, (const char* url), {
  var fetched = Module.qmTestFetch = {size: 0, bytes: null, done: false};
  fetch(UTF8ToString(url)).then(function(answer) {
    if (!answer.ok) throw new Error("status " + answer.status);
    return answer.arrayBuffer();
  }).then(function(buffer) {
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

ServedFiles::ServedFiles() {
  static int made = 0;
  folder_ = dataFolder() + "/served-" + std::to_string(++made);
  fs::create_directories(folder_);
}

ServedFiles::~ServedFiles() {
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

std::string ServedFiles::fetch(const std::string& route) {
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
  const std::string path = folder_ + "/" + route.substr(route.rfind('/') + 1);
  if (Status written = writeAll(path, bytes); !written) {
    ADD_FAILURE() << written.error();
    return {};
  }
  return path;
}

bool ServedFiles::exists(const std::string& path) const { return fs::exists(path); }

bool ServedFiles::isFile(const std::string& path) const { return fs::is_regular_file(path); }

std::optional<std::string> ServedFiles::readAll(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

Status ServedFiles::writeAll(const std::string& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out.flush()) return Error{"cannot write " + path};
  return Status::success();
}

bool ServedFiles::remove(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  return !fs::exists(path);
}

Status ServedFiles::createFolder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return Error{"cannot make " + path + ": " + ec.message()};
  return Status::success();
}

}  // namespace qm::test::web
