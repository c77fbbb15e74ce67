#pragma once
// Which tracker ids are registered, and of which picture: one picture registered twice
// (the same file, or the same pixels by another road) shares one id, since two index
// entries of one picture are each other's nearest rival and neither would ever be found.
// An id stays registered until each of its registrations has been withdrawn; then it is
// free, and the next new picture takes it, so ids do not grow across reloads. Internal to
// the tracker.

#include <opencv2/core.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace qm::tracker {

// The identity of a grey picture: its size and every pixel.
struct PictureKey {
  int width = 0, height = 0;
  std::uint64_t hash = 0;
  bool operator==(const PictureKey&) const = default;
};
PictureKey pictureKeyOf(const cv::Mat& gray);

class TargetRegistry {
 public:
  // The registered id made of that picture, if there is one.
  std::optional<int> find(const PictureKey& key) const;
  // One more registration of a registered id.
  void share(int id);
  // A new id for a new picture: the lowest free one, or the next after the last.
  int claim(const PictureKey& key);
  // Withdraws one registration; true when it was the last, and the id is free again.
  bool release(int id);

  bool registered(int id) const;
  int registrations(int id) const;
  int count() const { return count_; }
  // One past the highest id ever given out: the size of per-id tables.
  int idLimit() const { return static_cast<int>(slots_.size()); }

 private:
  struct Slot {
    PictureKey key;
    int registrations = 0;
  };
  std::vector<Slot> slots_;
  int count_ = 0;
};

}  // namespace qm::tracker
