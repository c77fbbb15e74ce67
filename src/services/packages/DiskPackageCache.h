#pragma once
// The package cache on disk: packages fetched by URL and version are kept in a folder of
// the data folder, one file per URL and version, and a package held there is loaded from
// it without a request, in this run and in later ones.
//
// An entry is written only once its package has been downloaded whole and read without
// fault, through a temporary file renamed into place. A package that cannot be used (see
// GltfPackage.h) ends its fetch without a package and without an error, with a debug line
// saying why, and is not kept; a failed download ends it with the error.
//
// Reading a package (parsing, checking, building its meshes and decoding its textures) and
// writing its entry take far longer than a frame for a large one, so they run on a thread of
// their own; the fetch ends on the first poll after. That thread shares nothing but the
// bytes, the limits, the picture decoder and the file layer, all of which it only reads or
// which take calls from any thread. A platform without threads has them done on the frame
// instead (PackageReading::OnTheFrame): the same work, results and debug lines, one package
// in each poll, so that a frame carries the reading of one package at most.

#include "services/packages/GltfPackage.h"
#include "platform/HttpClient.h"
#include "platform/Packages.h"

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

class DebugLog;
class Files;
class Pictures;

// Where the packages are read and their entries written.
enum class PackageReading {
  OnAThread,   // one thread for each package
  OnTheFrame,  // in poll, one package each time
};

class DiskPackageCache final : public PackageCache {
 public:
  static constexpr const char* kFolderName = "packages";

  // Keeps its entries in files.dataFolder()/packages.
  DiskPackageCache(Files& files, HttpClient& http, const Pictures& pictures, DebugLog& log, PackageLimits limits = {},
                   PackageReading reading = PackageReading::OnAThread);

  bool isReady() const override { return true; }
  bool isCached(const std::string& url, int version) const override;
  PackageRequest fetch(const std::string& url, int version) override;
  std::string folderName() const override { return kFolderName; }

  // Advances the downloads; once a frame, after the HTTP client's poll. Reading on the
  // frame, it reads one package that is waiting for it.
  void poll();

  const std::string& folder() const { return folder_; }
  // The file that holds the package of url at version.
  std::string entryPath(const std::string& url, int version) const;

 private:
  struct Read {
    Result<std::shared_ptr<GltfPackage>> package;
    Status kept;  // the writing of its entry, for a downloaded package that was read
  };
  // Run by a thread of its own, or deferred until poll asks for it.
  using Reading = std::future<Read>;

  // One fetch under way: a download, then the reading of its bytes; or only the reading
  // of an entry held on disk.
  struct Download {
    std::shared_ptr<PackageTransfer> transfer;
    HttpRequest request;
    Reading reading;  // valid while it is read
    bool fromDisk = false;
  };

  // The package bytes of a held entry, when it is the entry of url at version.
  std::optional<std::string> readEntry(const std::string& url, int version) const;
  void startDownload(Download& d);
  void startReading(Download& d, std::string bytes, bool fromDisk);
  // Hands the package read to its fetch; true when the fetch is over.
  bool finishReading(Download& d);

  Files& files_;
  HttpClient& http_;
  const Pictures& pictures_;
  DebugLog& log_;
  PackageLimits limits_;
  PackageReading reading_;
  std::string folder_;
  std::vector<Download> downloads_;
};

}  // namespace qm
