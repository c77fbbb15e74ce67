#pragma once
// Downloadable 3D asset packages and their cache on disk, keyed by URL and version.
//
//   PackageRequest request = cache.fetch(url, 1);  // from disk when held, else downloaded
//   while (request.progress() < 1) co_await waitSeconds(0.1);
//   co_await request;
//   if (request.failed()) log.write(request.error());
//   SceneObject* copy = request.package()->instantiate("chair", world);
//
// Copies keep the meshes, materials and textures they show when the package is released.

#include "engine/Routine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace qm {

class SceneObject;
class World;

// A loaded package: objects in it can be copied into the scene.
class AssetPackage {
 public:
  virtual ~AssetPackage() = default;
  // Whether it holds an object of that name (the main object for an empty name).
  virtual bool contains(const std::string& objectName) const = 0;
  // Copies that object, with everything below it, as a root object of world's active
  // scene; nullptr when there is none.
  virtual SceneObject* instantiate(const std::string& objectName, World& world) const = 0;
};

// What the cache fills in as a fetch goes; read through PackageRequest.
struct PackageTransfer {
  std::string url;
  int version = 0;
  bool done = false;
  float progress = 0;  // 0..1; 1 when done
  std::string error;   // empty on success
  std::shared_ptr<AssetPackage> package;  // on success
  bool cancelled = false;  // set when the owner let go; the cache drops it
};

// One fetch, owned by whoever asked; dropping it lets go of a download under way.
class PackageRequest {
 public:
  PackageRequest() = default;
  explicit PackageRequest(std::shared_ptr<PackageTransfer> t) : t_(std::move(t)) {}
  PackageRequest(PackageRequest&&) noexcept = default;
  PackageRequest& operator=(PackageRequest&& o) noexcept {
    if (this != &o) {
      release();
      t_ = std::move(o.t_);
    }
    return *this;
  }
  ~PackageRequest() { release(); }

  bool valid() const { return static_cast<bool>(t_); }
  bool isDone() const { return !t_ || t_->done; }
  float progress() const { return t_ ? t_->progress : 0.0f; }
  bool failed() const { return isDone() && !error().empty(); }
  const std::string& error() const {
    static const std::string kNoRequest = "no request";
    return t_ ? t_->error : kNoRequest;
  }
  // The package, once done without error.
  std::shared_ptr<AssetPackage> package() const { return t_ && t_->done ? t_->package : nullptr; }

  // Lets go of the fetch (and of the package it holds).
  void release() {
    if (t_ && !t_->done) t_->cancelled = true;
    t_.reset();
  }

  WaitUntilAwaiter operator co_await() const {
    auto t = t_;
    return waitUntil([t] { return !t || t->done; });
  }

 private:
  std::shared_ptr<PackageTransfer> t_;
};

class PackageCache {
 public:
  virtual ~PackageCache() = default;
  // Whether fetches can be served yet.
  virtual bool isReady() const = 0;
  // Whether the package of url at version is held already (no request needed).
  virtual bool isCached(const std::string& url, int version) const = 0;
  // The package of url at version: taken from the cache when held, otherwise downloaded
  // and kept. A package that cannot be used fails the request with the reason.
  virtual PackageRequest fetch(const std::string& url, int version) = 0;
  // The name of the cache's own folder in the data folder; empty when it keeps none there.
  virtual std::string folderName() const { return {}; }
};

}  // namespace qm
