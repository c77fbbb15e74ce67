/*
 * Keeps a registration count per slot, the id being the slot's index; a count of zero marks a free
 * slot, whose leftover key find skips. claim does not look for duplicates, so find must come
 * first, with share taking a hit and claim a miss.
 */
#include "vision/detail/TargetRegistry.h"

#include <cassert>

namespace qm::tracker {

PictureKey pictureKeyOf(const cv::Mat& gray) {
  assert(gray.type() == CV_8UC1);
  // FNV-1a over the rows: a picture that differs in one pixel is another picture.
  std::uint64_t h = 0xcbf29ce484222325ull;
  // Goes through ptr row by row because the rows of a Mat may have gaps between them.
  for (int r = 0; r < gray.rows; ++r) {
    const std::uint8_t* p = gray.ptr<std::uint8_t>(r);
    for (int c = 0; c < gray.cols; ++c) {
      h ^= p[c];
      h *= 0x100000001b3ull;
    }
  }
  return {gray.cols, gray.rows, h};
}

std::optional<int> TargetRegistry::find(const PictureKey& key) const {
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].registrations > 0 && slots_[i].key == key) return static_cast<int>(i);
  return std::nullopt;
}

void TargetRegistry::share(int id) {
  assert(registered(id));
  ++slots_[static_cast<std::size_t>(id)].registrations;
}

int TargetRegistry::claim(const PictureKey& key) {
  std::size_t id = 0;
  while (id < slots_.size() && slots_[id].registrations > 0) ++id;
  if (id == slots_.size()) slots_.emplace_back();
  slots_[id] = {key, 1};
  ++count_;
  return static_cast<int>(id);
}

bool TargetRegistry::release(int id) {
  if (!registered(id)) return false;
  Slot& s = slots_[static_cast<std::size_t>(id)];
  // The slot stays in the vector when its count reaches zero, so the other ids and idLimit keep
  // their values.
  if (--s.registrations > 0) return false;
  --count_;
  return true;
}

bool TargetRegistry::registered(int id) const { return registrations(id) > 0; }

int TargetRegistry::registrations(int id) const {
  return id >= 0 && id < idLimit() ? slots_[static_cast<std::size_t>(id)].registrations : 0;
}

}  // namespace qm::tracker
