#pragma once
// One index over the ORB descriptors of every registered target: locality-sensitive
// hashing with bit-sampling keys (of decorrelated bits) and one-bit multi-probe. A frame's descriptor is
// compared only with the few entries that share a bucket with it, so the cost of a query
// grows far slower than the number of targets. Internal to the tracker.

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <vector>

namespace qm::tracker {

struct IndexEntry {
  float x = 0, y = 0;  // where the descriptor lies on its target, in the target's pixels
  std::uint16_t target = 0;
  std::uint8_t angle = 0;  // the corner's orientation on its target, in 256ths of a turn
};

// An orientation in degrees as IndexEntry keeps it.
std::uint8_t angleStep(float degrees);

struct IndexMatch {
  int query = 0;
  int entry = 0;
  int distance = 0;
};

struct MatchOptions {
  int maxDistance = 64;  // Hamming, of 256 bits
  // The nearest must be clearly nearer than the nearest other point: the same point of
  // the same target seen at another scale does not count as a rival.
  float ratio = 0.8f;
  float samePointRadius = 6.0f;  // target pixels
};

class DescriptorIndex {
 public:
  // Keys grow with the number of entries, up to maxKeyBits.
  explicit DescriptorIndex(int tables = 6, int maxKeyBits = 20, std::uint32_t seed = 0x9e3779b9u);

  // descriptors: CV_8U rows of 32 bytes, one per point (target pixels) and orientation
  // (degrees).
  void add(int target, const cv::Mat& descriptors, const std::vector<cv::Point2f>& points,
           const std::vector<float>& angles);
  // Takes every entry of the target out; the tables are laid out again before the next query.
  void remove(int target);

  // Lays out the tables now if entries were added since; match does it otherwise.
  void prepare();

  // For every query row, its nearest entry when that one is near and distinct enough.
  // Entries of targets marked in skipTarget are ignored. out is cleared first.
  void match(const cv::Mat& queries, const std::vector<char>& skipTarget, const MatchOptions& options,
             std::vector<IndexMatch>& out);

  const IndexEntry& entry(int i) const { return entries_[static_cast<std::size_t>(i)]; }
  std::size_t size() const { return entries_.size(); }
  // What one entry costs: its descriptor, its place on the target and its slot in every table.
  std::size_t bytesPerEntry() const;
  // The buckets themselves, shared by all targets.
  std::size_t fixedBytes() const;

 private:
  using Descriptor = std::array<std::uint64_t, 4>;
  struct Table {
    std::array<std::uint16_t, 32> bits{};  // which descriptor bits form the key
    std::vector<std::uint32_t> start;      // bucket b holds ids[start[b] .. start[b + 1])
    std::vector<std::uint32_t> ids;
  };

  std::uint32_t key(const Table& table, const Descriptor& d) const;
  void rebuild();
  int keyBitsFor(std::size_t entries) const;
  void chooseBits();

  int keyBits_;
  int maxKeyBits_;
  std::uint32_t seed_;
  std::vector<Table> tables_;
  std::vector<Descriptor> descriptors_;
  std::vector<IndexEntry> entries_;
  bool dirty_ = false;
  std::vector<std::uint32_t> seen_;  // per entry, the query that last looked at it
  std::uint32_t stamp_ = 0;
  struct Range {
    std::uint32_t table, from, to;
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> probes_;
  std::vector<Range> ranges_;
  std::vector<std::uint32_t> candidates_;
};

}  // namespace qm::tracker
