// The desktop's glyphs read their faces from files; the page's come loaded with the page.
#include "render/Glyphs.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::render {
namespace {

TEST(FreeTypeGlyphs, aFontFileThatIsNotThereLeavesNoGlyphsAndSaysWhich) {
  DebugLog log;
  std::vector<std::string> lines;
  log.addSink([&lines](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(openGlyphs("/no/such/font.ttf", "", log.writer()), nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines.front().find("The interface font is missing: /no/such/font.ttf"), std::string::npos);
}

}  // namespace
}  // namespace qm::render
