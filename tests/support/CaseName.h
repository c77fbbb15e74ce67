#pragma once
// Names each case of a parameterised suite after its row: every case struct's first field
// is its name.
//
//   INSTANTIATE_TEST_SUITE_P(Rows, Suite, ::testing::ValuesIn(kCases), caseName);

#include <string>

namespace qm::test {

inline constexpr auto caseName = [](const auto& info) { return std::string(info.param.name); };

}  // namespace qm::test
