// What the text painter asks of the build's glyphs, run against FreeType on the desktop and
// against the browser's canvas text in the browser tests, with DejaVu Sans in both.
#include "render/Glyphs.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace qm::render {
namespace {

const std::string kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class GlyphsContract : public ::testing::Test {
 protected:
  void SetUp() override {
    log.addSink([this](std::string_view line) { lines.emplace_back(line); });
    glyphs = openGlyphs(kRegular, kBold, log.writer());
    ASSERT_NE(glyphs, nullptr);
  }

  DebugLog log;
  std::vector<std::string> lines;
  std::unique_ptr<Glyphs> glyphs;
};

TEST_F(GlyphsContract, aWordMeasuresAsDejaVuSansDoesInBothBuilds) {
  // DejaVu Sans' advances for "Quillmark" add up to 4.83 em; each build may round them to
  // whole pixels, but both must lay out a text alike.
  constexpr float kEm = 4.83f;
  EXPECT_NEAR(glyphs->width("Quillmark", 20, false), kEm * 20, kEm * 20 * 0.05);
  EXPECT_NEAR(glyphs->width("Quillmark", 40, false), 2 * glyphs->width("Quillmark", 20, false), kEm * 40 * 0.03);
  EXPECT_GT(glyphs->width("Quillmark", 20, true), glyphs->width("Quillmark", 20, false) * 1.05);
  EXPECT_EQ(glyphs->width("", 20, false), 0);
  EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST_F(GlyphsContract, lettersCoverTheMaskFromTheBaselineUpWithinTheirWidth) {
  const int size = 32;
  const cv::Point baseline(6, 40);
  cv::Mat coverage(52, 120, CV_8UC1, cv::Scalar::all(0));
  glyphs->draw(coverage, "HHH", baseline, size, false);
  const float width = glyphs->width("HHH", size, false);

  double full = 0;
  cv::minMaxLoc(coverage, nullptr, &full);
  EXPECT_GE(full, 250) << "the stems of an H are covered fully";
  int left = coverage.cols, right = -1, top = coverage.rows, bottom = -1;
  for (int y = 0; y < coverage.rows; ++y)
    for (int x = 0; x < coverage.cols; ++x)
      if (coverage.at<std::uint8_t>(y, x) > 64) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_NEAR(left, baseline.x + 0.1 * size, 0.1 * size);
  EXPECT_LE(right, baseline.x + width + 1);
  EXPECT_GE(right, baseline.x + width - 0.25 * size);
  // An H stands on the baseline and is as tall as DejaVu's capitals, 0.73 em.
  EXPECT_NEAR(bottom, baseline.y - 1, 1);
  EXPECT_NEAR(top, baseline.y - 0.73 * size, 2);
}

}  // namespace
}  // namespace qm::render
