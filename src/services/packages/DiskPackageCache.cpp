#include "services/packages/DiskPackageCache.h"

#include "platform/Files.h"
#include "platform/Log.h"

#include <algorithm>
#include <charconv>
#include <chrono>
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
                                   PackageLimits limits, PackageReading reading)
    : files_(files), http_(http), pictures_(pictures), log_(log), limits_(limits), reading_(reading),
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
  Download d;
  d.transfer = t;
  if (std::optional<std::string> held = readEntry(url, version)) {
    startReading(d, std::move(held).value(), true);
  } else {
    startDownload(d);
  }
  downloads_.push_back(std::move(d));
  return PackageRequest(t);
}

void DiskPackageCache::startDownload(Download& d) {
  HttpOptions options;
  options.maxBytes = limits_.maxBytes;
  d.request = http_.get(d.transfer->url, options);
  d.fromDisk = false;
}

void DiskPackageCache::startReading(Download& d, std::string bytes, bool fromDisk) {
  d.fromDisk = fromDisk;
  d.transfer->progress = 0.99f;  // 1 means done, and the package is not read yet
  // An entry is kept only for a download that was read without fault.
  const std::string entry = fromDisk ? std::string() : entryPath(d.transfer->url, d.transfer->version);
  const std::string header = entryHeader(d.transfer->url, d.transfer->version);
  const auto launch = reading_ == PackageReading::OnAThread ? std::launch::async : std::launch::deferred;
  d.reading = std::async(launch, [bytes = std::move(bytes), entry, header, &files = files_,
                                  &pictures = pictures_, limits = limits_]() -> Read {
    Read read{loadGltfPackage(bytesOf(bytes), pictures, limits), Status::success()};
    if (read.package && !entry.empty()) read.kept = files.writeAll(entry, header + bytes);
    return read;
  });
}

bool DiskPackageCache::finishReading(Download& d) {
  PackageTransfer& t = *d.transfer;
  Read read = d.reading.get();
  if (!read.kept) log_.write("<color=red>Could not keep the package " + t.url + ": " + read.kept.error() + "</color>");
  if (t.cancelled) return true;
  if (read.package) {
    t.package = std::move(read.package).value();
    return true;
  }
  if (!d.fromDisk) {
    log_.write("<color=red>Package refused (" + t.url + "): " + read.package.error() + "</color>");
    return true;
  }
  // Only packages that were read without fault are kept, so this one was damaged on disk,
  // or the limits have changed since: it goes, and a fresh copy is fetched.
  log_.write("<color=red>The kept package of " + t.url + " cannot be used (" + read.package.error() +
             "); it is downloaded again</color>");
  files_.remove(entryPath(t.url, t.version));
  t.progress = 0;
  startDownload(d);
  return false;
}

void DiskPackageCache::poll() {
  bool readOne = false;  // on the frame: one package a poll
  for (Download& d : downloads_) {
    PackageTransfer& t = *d.transfer;
    if (d.reading.valid()) {
      // A fetch let go of while it is read ends when the reading does: the thread cannot be
      // stopped, and waiting for it here would hold the frame. On the frame it is read all
      // the same, so that a download that was whole is kept as it would be with a thread.
      const std::future_status status = d.reading.wait_for(std::chrono::seconds(0));
      if (status == std::future_status::timeout) continue;
      if (status == std::future_status::deferred) {
        if (readOne) continue;
        readOne = true;  // finishReading runs it
      }
      if (!finishReading(d)) continue;
    } else if (t.cancelled) {
      d.request.cancel();
      continue;
    } else if (!d.request.isDone()) {
      // 1 means done, and the package is not read yet.
      t.progress = std::min(d.request.progress(), 0.99f);
      continue;
    } else if (d.request.failed() && d.request.error().starts_with(kTooLarge)) {
      log_.write("<color=red>Package refused (" + t.url + "): the package is larger than " +
                 std::to_string(limits_.maxBytes) + " bytes</color>");
    } else if (d.request.failed()) {
      t.error = d.request.error();
    } else {
      startReading(d, d.request.text(), false);
      d.request.cancel();
      continue;
    }
    d.request.cancel();
    t.progress = 1;
    t.done = true;
  }
  std::erase_if(downloads_, [](const Download& d) {
    return !d.reading.valid() && (d.transfer->cancelled || d.transfer->done);
  });
}

}  // namespace qm
