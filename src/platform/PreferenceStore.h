#pragma once
// The persistent key-to-integer store. set is visible to get at once; save makes every
// value set so far durable, all or nothing.

#include <string>

#include "engine/Result.h"

namespace qm {

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;
  virtual bool has(const std::string& key) const = 0;
  // 0 when the key is absent.
  virtual int get(const std::string& key) const = 0;
  virtual void set(const std::string& key, int value) = 0;
  virtual void remove(const std::string& key) = 0;
  virtual Status save() = 0;
  // The name of the store's file in the data folder, if it keeps one there, so that no
  // downloaded file can take that name.
  virtual std::string fileName() const { return {}; }
};

}  // namespace qm
