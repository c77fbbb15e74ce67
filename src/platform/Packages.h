#pragma once
// Downloadable 3D asset packages and their cache on disk, keyed by URL and version.

#include "engine/Result.h"

#include <memory>
#include <string>

namespace qm {

class SceneObject;

// A loaded package: objects in it can be copied into the scene.
class AssetPackage {
 public:
  virtual ~AssetPackage() = default;
  // Copies the object of that name (the main object for an empty name) under parent.
  virtual Result<SceneObject*> instantiate(const std::string& objectName, SceneObject& parent) = 0;
};

class PackageCache {
 public:
  virtual ~PackageCache() = default;
  // Whether the package of url at version is on disk already (no request needed).
  virtual bool isCached(const std::string& url, int version) const = 0;
  virtual Result<std::shared_ptr<AssetPackage>> loadCached(const std::string& url, int version) = 0;
  // Stores a complete package file under url and version.
  virtual Status store(const std::string& url, int version, const std::string& file) = 0;
};

}  // namespace qm
