/*
 * Counts the turns in 256 bins, finds the fullest circular window in one pass, then collects the
 * indices inside it in input order.
 */
#include "vision/detail/TurnConsistency.h"

#include <array>
#include <cassert>

namespace qm::tracker {

std::vector<int> agreeingTurns(const std::vector<std::uint8_t>& turns, int windowSteps) {
  assert(windowSteps > 0 && windowSteps <= 256);
  std::array<int, 256> count{};
  for (const std::uint8_t t : turns) ++count[t];
  // The window's count slides round the circle one step at a time.
  int inWindow = 0;
  for (int s = 0; s < windowSteps; ++s) inWindow += count[static_cast<std::size_t>(s)];
  int best = inWindow, bestStart = 0;
  for (int start = 1; start < 256; ++start) {
    // With windowSteps 20, start 250 adds bin 269 & 0xff = 13 and drops bin 249.
    inWindow += count[static_cast<std::size_t>((start + windowSteps - 1) & 0xff)] -
                count[static_cast<std::size_t>(start - 1)];
    if (inWindow > best) {
      best = inWindow;
      bestStart = start;
    }
  }
  std::vector<int> kept;
  kept.reserve(static_cast<std::size_t>(best));
  // The mask wraps the difference: from bestStart 250, turn 5 gives -245 & 0xff = 11 steps in.
  for (std::size_t i = 0; i < turns.size(); ++i)
    if (((turns[i] - bestStart) & 0xff) < windowSteps) kept.push_back(static_cast<int>(i));
  return kept;
}

}  // namespace qm::tracker
