// The early rejection of detection candidates: of one target's matches, those that agree on
// how far it is turned in the frame are kept, wherever round the circle that is.
#include "vision/detail/TurnConsistency.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qm::test {
namespace {

struct TurnCase {
  const char* name;
  std::vector<std::uint8_t> turns;  // in 256ths of a turn
  int window;
  std::vector<int> kept;
};

class TurnConsistency : public ::testing::TestWithParam<TurnCase> {};

TEST_P(TurnConsistency, keepsTheMatchesInTheMostCrowdedWindowOfTurns) {
  const TurnCase& c = GetParam();
  EXPECT_THAT(tracker::agreeingTurns(c.turns, c.window), ::testing::ElementsAreArray(c.kept));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TurnConsistency,
    ::testing::Values(
        TurnCase{"agreeingMatchesAmongChanceOnes", {10, 200, 12, 90, 14, 11, 150}, 8, {0, 2, 4, 5}},
        // A target turned by about a full turn: its matches straddle 0.
        TurnCase{"aClusterAcrossTheWrap", {250, 3, 120, 254, 1, 60, 252}, 12, {0, 1, 3, 4, 6}},
        TurnCase{"theWindowReachesNoFurtherThanItsWidth", {0, 7, 8, 16}, 8, {0, 1}},
        TurnCase{"allAgreeing", {40, 41, 42}, 4, {0, 1, 2}},
        TurnCase{"noMatches", {}, 8, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
