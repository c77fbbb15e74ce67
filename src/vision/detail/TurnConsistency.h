#pragma once
// Early rejection of a detection candidate, before any homography is fitted. A target seen
// in the frame is turned by one angle as a whole, so the corners matched on it differ from
// their registered ones by about that angle (perspective bends it by a few tens of degrees
// at steep tilts); chance matches on a textured background differ by any angle. Keeping
// the matches in the most crowded window of turns leaves a real target most of its matches
// and a chance candidate few, so most of those are dropped without RANSAC, and what goes
// to RANSAC holds far fewer outliers. Internal to the tracker.

#include <cstdint>
#include <vector>

namespace qm::tracker {

// turns[i]: how far match i is turned, in 256ths of a turn (frame orientation minus
// registered orientation, modulo a turn). Returns the indices of the matches whose turn
// lies in the window of windowSteps (of 256) that holds the most of them.
std::vector<int> agreeingTurns(const std::vector<std::uint8_t>& turns, int windowSteps);

}  // namespace qm::tracker
