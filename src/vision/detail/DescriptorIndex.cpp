/*
 * Finds, for each descriptor of a frame, the nearest registered one through several hash tables.
 * Adding and removing change just the flat lists of descriptors and entries and mark the tables
 * stale; the next prepare or match rebuilds them. An entry's id is its position in both lists, so
 * the lists must stay in step. A query collects ids from the buckets near its key, ranks them by
 * true Hamming distance and keeps the best if no different point comes close. Matching writes to
 * shared scratch buffers, so calls on one index must not overlap.
 */
#include "vision/detail/DescriptorIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cassert>
#include <cstring>
#include <numeric>
#include <random>

namespace qm::tracker {
namespace {

// How many times the average fill a bucket may reach before match skips it. Match never sets the
// limit below 8 entries, and that floor decides while there are several buckets per entry.
constexpr double kCrowdedBucket = 8.0;

int hamming(const std::array<std::uint64_t, 4>& a, const std::array<std::uint64_t, 4>& b) {
  return std::popcount(a[0] ^ b[0]) + std::popcount(a[1] ^ b[1]) + std::popcount(a[2] ^ b[2]) +
         std::popcount(a[3] ^ b[3]);
}

}  // namespace

// Starts each table with distinct random bits, which serve until an index of at least 256 entries
// has its bits chosen from the data. The key length set here is replaced at the first rebuild.
DescriptorIndex::DescriptorIndex(int tables, int maxKeyBits, std::uint32_t seed)
    : keyBits_(std::min(maxKeyBits, 16)), maxKeyBits_(maxKeyBits), seed_(seed) {
  assert(maxKeyBits >= 12 && maxKeyBits <= 24 && tables > 0);
  std::mt19937 rng(seed);
  tables_.resize(static_cast<std::size_t>(tables));
  std::array<std::uint16_t, 256> all{};
  std::iota(all.begin(), all.end(), std::uint16_t{0});
  for (Table& t : tables_) {
    std::shuffle(all.begin(), all.end(), rng);
    std::copy_n(all.begin(), maxKeyBits, t.bits.begin());
  }
}

// Bit i of the key is the descriptor bit named by bits[i]; descriptor bit 70, for instance, is bit
// 6 of word 1.
std::uint32_t DescriptorIndex::key(const Table& table, const Descriptor& d) const {
  std::uint32_t k = 0;
  for (int i = 0; i < keyBits_; ++i) {
    const unsigned b = table.bits[static_cast<std::size_t>(i)];
    k |= static_cast<std::uint32_t>((d[b >> 6] >> (b & 63)) & 1u) << i;
  }
  return k;
}

// The mask wraps whole turns: 360 degrees gives 256 and so 0, and -90 gives -64 and so 192.
std::uint8_t angleStep(float degrees) {
  return static_cast<std::uint8_t>(static_cast<int>(std::lround(degrees * (256.0 / 360.0))) & 0xff);
}

void DescriptorIndex::add(int target, const cv::Mat& descriptors, const std::vector<cv::Point2f>& points,
                          const std::vector<float>& angles) {
  CV_Assert(descriptors.type() == CV_8UC1 && descriptors.cols == 32 &&
            descriptors.rows == static_cast<int>(points.size()) && angles.size() == points.size());
  assert(target >= 0 && target <= 0xffff);
  for (int r = 0; r < descriptors.rows; ++r) {
    Descriptor d;
    std::memcpy(d.data(), descriptors.ptr(r), sizeof d);
    descriptors_.push_back(d);
    const std::size_t i = static_cast<std::size_t>(r);
    entries_.push_back({points[i].x, points[i].y, static_cast<std::uint16_t>(target), angleStep(angles[i])});
  }
  // The tables are laid out again once, before the next query, however many targets
  // arrive before it.
  dirty_ = true;
}

// Closes the gaps in place, keeping the order. Entries behind a removed one move to lower ids, so
// entry numbers from earlier matches no longer hold.
void DescriptorIndex::remove(int target) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].target == target) continue;
    entries_[kept] = entries_[i];
    descriptors_[kept] = descriptors_[i];
    ++kept;
  }
  if (kept == entries_.size()) return;
  entries_.resize(kept);
  descriptors_.resize(kept);
  dirty_ = true;
}

void DescriptorIndex::chooseBits() {
  // ORB's bits are far from independent on real pictures: keys of bits that move together
  // crowd most descriptors into a few buckets. Each table takes balanced bits that are
  // little correlated with those it already has, measured on a sample of the entries.
  constexpr std::size_t kWords = 64;
  // At most 4096 descriptors are sampled, spread evenly: 10000 entries give a stride of 2. The
  // list must not be empty, or the stride would divide by zero.
  const std::size_t n = std::min<std::size_t>(descriptors_.size(), kWords * 64);
  const std::size_t stride = descriptors_.size() / n;
  // The sample turned on its side: one row of bits per descriptor bit, so that counting how often
  // two bits are set together takes 64 popcounts.
  std::vector<std::array<std::uint64_t, kWords>> column(256);
  for (auto& c : column) c.fill(0);
  for (std::size_t i = 0; i < n; ++i) {
    const Descriptor& d = descriptors_[i * stride];
    for (unsigned b = 0; b < 256; ++b)
      if ((d[b >> 6] >> (b & 63)) & 1u) column[b][i >> 6] |= std::uint64_t{1} << (i & 63);
  }
  std::array<double, 256> share{};
  for (unsigned b = 0; b < 256; ++b) {
    int ones = 0;
    for (std::uint64_t w : column[b]) ones += std::popcount(w);
    share[b] = static_cast<double>(ones) / static_cast<double>(n);
  }
  auto correlation = [&](unsigned b, unsigned c) {
    int both = 0;
    for (std::size_t w = 0; w < kWords; ++w) both += std::popcount(column[b][w] & column[c][w]);
    const double cov = static_cast<double>(both) / static_cast<double>(n) - share[b] * share[c];
    // The small term keeps a bit that never changes from dividing by zero; such a bit gets
    // correlation 0 but the worst balance score below.
    return cov / std::sqrt(share[b] * (1 - share[b]) * share[c] * (1 - share[c]) + 1e-12);
  };
  std::mt19937 rng(seed_);
  std::array<std::uint16_t, 256> order{};
  std::iota(order.begin(), order.end(), std::uint16_t{0});
  for (Table& t : tables_) {
    std::array<char, 256> used{};
    for (int i = 0; i < keyBits_; ++i) {
      std::shuffle(order.begin(), order.end(), rng);
      int best = -1;
      double bestScore = 1e9;
      for (int tried = 0, at = 0; tried < 32 && at < 256; ++at) {
        const unsigned b = order[static_cast<std::size_t>(at)];
        if (used[b]) continue;
        ++tried;
        // A bit's score is the worse of its imbalance and its strongest correlation with the bits
        // already taken; lower is better. A share of 0.5 gives an imbalance of 0, a share of 0.9
        // gives 0.8.
        double score = std::abs(2.0 * share[b] - 1.0);
        for (int j = 0; j < i && score < bestScore; ++j)
          score = std::max(score, std::abs(correlation(b, t.bits[static_cast<std::size_t>(j)])));
        if (score < bestScore) {
          bestScore = score;
          best = static_cast<int>(b);
        }
      }
      used[static_cast<std::size_t>(best)] = 1;
      t.bits[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(best);
    }
  }
}

void DescriptorIndex::prepare() {
  if (dirty_) rebuild();
}

void DescriptorIndex::rebuild() {
  // Set before choosing bits or computing keys, since both read the key length.
  keyBits_ = keyBitsFor(descriptors_.size());
  const std::size_t buckets = std::size_t{1} << keyBits_;
  if (descriptors_.size() >= 256) chooseBits();
  std::vector<std::uint32_t> keys(descriptors_.size());
  for (Table& t : tables_) {
    t.start.assign(buckets + 1, 0);
    for (std::size_t i = 0; i < descriptors_.size(); ++i) {
      keys[i] = key(t, descriptors_[i]);
      // Counts go one place up, so the running sum turns them into bucket starts. Keys 2, 0, 2 in
      // four buckets count as 0,1,0,2,0 and sum to 0,1,1,3,3: bucket 2 holds ids[1] and ids[2].
      ++t.start[keys[i] + 1];
    }
    std::partial_sum(t.start.begin(), t.start.end(), t.start.begin());
    t.ids.resize(descriptors_.size());
    // A moving copy of the starts, so that start itself still marks the bucket borders afterwards.
    std::vector<std::uint32_t> fill(t.start.begin(), t.start.end() - 1);
    for (std::size_t i = 0; i < descriptors_.size(); ++i) t.ids[fill[keys[i]]++] = static_cast<std::uint32_t>(i);
  }
  seen_.assign(descriptors_.size(), 0);
  stamp_ = 0;
  dirty_ = false;
}

void DescriptorIndex::match(const cv::Mat& queries, const std::vector<char>& skipTarget, const MatchOptions& options,
                            std::vector<IndexMatch>& out) {
  out.clear();
  if (descriptors_.empty() || queries.empty()) return;
  CV_Assert(queries.type() == CV_8UC1 && queries.cols == 32);
  prepare();
  const float radius2 = options.samePointRadius * options.samePointRadius;
  // A bucket far fuller than its share holds corners too common to tell targets apart;
  // the other tables still find the distinctive ones.
  const std::uint32_t crowded = static_cast<std::uint32_t>(std::min(
      4e9, std::max(8.0, kCrowdedBucket * static_cast<double>(descriptors_.size()) / (std::size_t{1} << keyBits_))));
  struct Near {
    int distance;
    std::uint32_t id;
  };
  for (int q = 0; q < queries.rows; ++q) {
    Descriptor d;
    std::memcpy(d.data(), queries.ptr(q), sizeof d);
    // A new stamp per query makes all earlier marks stale without clearing seen_.
    if (++stamp_ == 0) {  // wrapped: old stamps would look fresh
      std::fill(seen_.begin(), seen_.end(), 0);
      stamp_ = 1;
    }
    std::array<Near, 4> nearest;
    // The filler distance lies far above the 256 a real pair can reach, so it marks an empty
    // place.
    nearest.fill({1 << 20, 0});
    // In stages, each prefetching what the next one reads: the buckets, their ranges and
    // the descriptors lie far apart in memory, and waiting on them one after another
    // would cost more than comparing them.
    probes_.clear();
    for (std::size_t ti = 0; ti < tables_.size(); ++ti) {
      const Table& t = tables_[ti];
      const std::uint32_t k = key(t, d);
      // Looks in the key's own bucket first, then in those one bit away: with 6 tables and 12-bit
      // keys, 78 buckets per query.
      for (int flip = -1; flip < keyBits_; ++flip) {
        const std::uint32_t b = flip < 0 ? k : (k ^ (1u << flip));
        __builtin_prefetch(&t.start[b]);
        probes_.push_back({static_cast<std::uint32_t>(ti), b});
      }
    }
    ranges_.clear();
    for (const auto& [ti, b] : probes_) {
      const Table& t = tables_[ti];
      const std::uint32_t from = t.start[b], to = t.start[b + 1];
      if (to == from || to - from > crowded) continue;
      __builtin_prefetch(&t.ids[from]);
      ranges_.push_back({ti, from, to});
    }
    candidates_.clear();
    for (const Range& r : ranges_) {
      const std::vector<std::uint32_t>& ids = tables_[r.table].ids;
      for (std::uint32_t j = r.from; j < r.to; ++j) {
        const std::uint32_t id = ids[j];
        __builtin_prefetch(&seen_[id]);
        __builtin_prefetch(&descriptors_[id]);
        candidates_.push_back(id);
      }
    }
    for (const std::uint32_t id : candidates_) {
      // The same entry can turn up in several tables; it is compared once.
      if (seen_[id] == stamp_) continue;
      seen_[id] = stamp_;
      // An empty list skips nothing; otherwise it must reach the highest target number in the
      // index.
      if (!skipTarget.empty() && skipTarget[entries_[id].target]) continue;
      const int dist = hamming(descriptors_[id], d);
      // nearest stays sorted from near to far, and on a tie the earlier candidate keeps its place.
      if (dist >= nearest.back().distance) continue;
      std::size_t at = nearest.size() - 1;
      while (at > 0 && nearest[at - 1].distance > dist) {
        nearest[at] = nearest[at - 1];
        --at;
      }
      nearest[at] = {dist, id};
    }
    const Near best = nearest[0];
    if (best.distance > options.maxDistance) continue;
    const IndexEntry& e = entries_[best.id];
    // If the runners-up are all the same point, or there are none, the rival stays at 256, the
    // greatest possible distance.
    int rival = 256;
    for (std::size_t i = 1; i < nearest.size() && nearest[i].distance < (1 << 20); ++i) {
      const IndexEntry& o = entries_[nearest[i].id];
      const float dx = o.x - e.x, dy = o.y - e.y;
      if (o.target != e.target || dx * dx + dy * dy > radius2) {
        rival = nearest[i].distance;
        break;
      }
    }
    // With a ratio of 0.8 and a rival at 60 the limit is 48: a best of 45 passes, one of 50 does
    // not.
    if (best.distance >= options.ratio * static_cast<float>(rival)) continue;
    out.push_back({q, static_cast<int>(best.id), best.distance});
  }
}

std::size_t DescriptorIndex::bytesPerEntry() const {
  // The extra slot beside the tables' ids is the entry's stamp in seen_.
  return sizeof(Descriptor) + sizeof(IndexEntry) + sizeof(std::uint32_t) * (tables_.size() + 1);
}

// 5000 entries need 13 bits, so keys get 15: 32768 buckets, about 6.5 per entry. Below 512 entries
// the floor of 12 bits holds.
int DescriptorIndex::keyBitsFor(std::size_t entries) const {
  // Four to eight buckets per entry: longer keys split the crowds that similar corners
  // form, at the price of a larger table of buckets.
  return std::clamp(static_cast<int>(std::bit_width(entries)) + 2, 12, maxKeyBits_);
}

std::size_t DescriptorIndex::fixedBytes() const {
  // Worked out from the current number of entries, so it already counts additions that await a
  // rebuild.
  return tables_.size() * ((std::size_t{1} << keyBitsFor(descriptors_.size())) + 1) * sizeof(std::uint32_t);
}

}  // namespace qm::tracker
