#include "platform/desktop/DiskPackageCache.h"

#include "platform/Files.h"
#include "platform/Log.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

namespace qm {
namespace {

// The HTTP client's error for a body past the request's maxBytes.
constexpr std::string_view kTooLarge = "Response too large";

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// An entry starts with the URL it was fetched from and its version, so that two URLs
// whose names coincide never take each other's package:
// "<length of url>\n<url>\n<version>\n" and then the package bytes.
std::string entryHeader(const std::string& url, int version) {
  return std::to_string(url.size()) + "\n" + url + "\n" + std::to_string(version) + "\n";
}

std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

DiskPackageCache::DiskPackageCache(Files& files, HttpClient& http, const Pictures& pictures, DebugLog& log,
                                   PackageLimits limits)
    : files_(files), http_(http), pictures_(pictures), log_(log), limits_(limits),
      folder_(files.dataFolder() + "/" + kFolderName) {
  if (Status made = files_.createFolder(folder_); !made)
    log_.write("<color=red>The package folder " + folder_ + " cannot be made: " + made.error() +
               "; packages are downloaded every time</color>");
}

std::string DiskPackageCache::entryPath(const std::string& url, int version) const {
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(fnv1a(url)));
  return folder_ + "/" + name + "-" + std::to_string(version) + ".package";
}

std::optional<std::string> DiskPackageCache::readEntry(const std::string& url, int version) const {
  const std::string path = entryPath(url, version);
  if (!files_.exists(path)) return std::nullopt;
  std::optional<std::string> entry = files_.readAll(path);
  const std::string header = entryHeader(url, version);
  if (!entry || entry->compare(0, header.size(), header) != 0) return std::nullopt;
  return entry->substr(header.size());
}

bool DiskPackageCache::isCached(const std::string& url, int version) const {
  return readEntry(url, version).has_value();
}

PackageRequest DiskPackageCache::fetch(const std::string& url, int version) {
  auto t = std::make_shared<PackageTransfer>();
  t->url = url;
  t->version = version;
  if (std::optional<std::string> held = readEntry(url, version)) {
    auto package = loadGltfPackage(bytesOf(*held), pictures_, limits_);
    if (package) {
      t->package = std::move(package).value();
      t->progress = 1;
      t->done = true;
      return PackageRequest(t);
    }
    // Only packages that were read without fault are kept, so this one was damaged on
    // disk, or the limits have changed since: it goes, and a fresh copy is fetched.
    log_.write("<color=red>The kept package of " + url + " cannot be used (" + package.error() +
               "); it is downloaded again</color>");
    files_.remove(entryPath(url, version));
  }
  HttpOptions options;
  options.maxBytes = limits_.maxBytes;
  downloads_.push_back({t, http_.get(url, options)});
  return PackageRequest(t);
}

void DiskPackageCache::finish(PackageTransfer& t, const std::string& bytes) {
  auto package = loadGltfPackage(bytesOf(bytes), pictures_, limits_);
  if (!package) {
    log_.write("<color=red>Package refused (" + t.url + "): " + package.error() + "</color>");
    return;
  }
  t.package = std::move(package).value();
  if (Status kept = files_.writeAll(entryPath(t.url, t.version), entryHeader(t.url, t.version) + bytes); !kept)
    log_.write("<color=red>Could not keep the package " + t.url + ": " + kept.error() + "</color>");
}

void DiskPackageCache::poll() {
  for (Download& d : downloads_) {
    PackageTransfer& t = *d.transfer;
    if (t.cancelled) {
      d.request.cancel();
      continue;
    }
    if (!d.request.isDone()) {
      // 1 means done, and the package is not read yet.
      t.progress = std::min(d.request.progress(), 0.99f);
      continue;
    }
    if (d.request.failed() && d.request.error().starts_with(kTooLarge)) {
      log_.write("<color=red>Package refused (" + t.url + "): the package is larger than " +
                 std::to_string(limits_.maxBytes) + " bytes</color>");
    } else if (d.request.failed()) {
      t.error = d.request.error();
    } else {
      finish(t, d.request.text());
    }
    d.request.cancel();
    t.progress = 1;
    t.done = true;
  }
  std::erase_if(downloads_, [](const Download& d) { return d.transfer->cancelled || d.transfer->done; });
}

}  // namespace qm
