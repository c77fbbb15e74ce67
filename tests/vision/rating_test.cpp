// The marker rating: the tracker searches for the picture over real background
// photographs, and the score and the words say what it found.
#include "vision/rating/MarkerRating.h"
#include "vision/OpenCvPicture.h"
#include "vision/synthetic/SyntheticPictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <functional>
#include <set>
#include <string>

namespace qm::test {
namespace {

const std::vector<Picture>& backgrounds() {
  static const std::vector<Picture> all = [] {
    std::vector<Picture> out;
    for (const char* name : {"building.jpg", "leuvenA.jpg", "stuff.jpg"}) {
      const cv::Mat bgr = cv::imread(std::string("/usr/share/doc/opencv-doc/examples/data/") + name);
      if (!bgr.empty()) out.push_back(cvpic::rgbFromBgr(bgr));
    }
    return out;
  }();
  return all;
}

Picture flatDisc() {
  cv::Mat m(240, 320, CV_8UC3, cv::Scalar(200, 200, 200));
  cv::circle(m, {160, 120}, 60, cv::Scalar(40, 200, 200), cv::FILLED);
  return cvpic::fromRgb(m);
}

// One textured tile over and over: every corner has its twins elsewhere in the picture.
Picture tiled() {
  const Picture source = makeMarkerPicture(3);
  const cv::Mat tile = cvpic::viewOf(source)(cv::Rect(0, 0, 120, 90)).clone();
  cv::Mat m;
  cv::repeat(tile, 4, 4, m);
  return cvpic::fromRgb(m);
}

struct RatingCase {
  const char* name;
  std::function<Picture()> picture;
  bool good;
  const char* lowered;  // a phrase among the lowers, or empty
};

class MarkerRatingOverRealBackgrounds : public ::testing::TestWithParam<RatingCase> {};

TEST_P(MarkerRatingOverRealBackgrounds, scoresTheShareOfViewsFoundAndSaysWhatLimitsIt) {
  ASSERT_EQ(backgrounds().size(), 3u) << "the background photographs are missing: install opencv-doc (install.sh)";
  const RatingCase& c = GetParam();
  const MarkerRating r = rateMarker(c.picture(), backgrounds(), true);
  std::string lowers;
  for (const std::string& l : r.lowers) lowers += l + "; ";
  EXPECT_EQ(r.score >= kGoodMarkerScore, c.good) << r.score << ": " << lowers;
  if (*c.lowered) EXPECT_THAT(lowers, ::testing::HasSubstr(c.lowered));
  if (r.refusal.empty()) {
    // The views decide the score; what the corners say moves it by a tenth at most.
    EXPECT_GE(r.score, static_cast<int>(90 * r.found) - 1);
    EXPECT_LE(r.score, static_cast<int>(90 * r.found) + 11);
  }
  if (c.good) {
    EXPECT_GE(r.found, 0.5);
    // Found from 1 m at some size a poster can have.
    EXPECT_GT(r.smallestWidthCm, 3.0);
    EXPECT_LT(r.smallestWidthCm, 60.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, MarkerRatingOverRealBackgrounds,
    ::testing::Values(RatingCase{"textured", [] { return makeMarkerPicture(5); }, true, ""},
                      RatingCase{"flatDisc", flatDisc, false, "few corners"},
                      RatingCase{"tiled", tiled, false, "repeated pattern"},
                      RatingCase{"wideBanner", [] { return makeMarkerPicture(9, 1280, 256); }, false,
                                 "a wide banner's shape (5.0 to 1)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkerRatingViews, coverEveryWidthAndTiltOverEveryBackground) {
  const std::vector<MarkerView> views = ratingViews();
  ASSERT_EQ(views.size(), 16u);
  std::set<std::pair<float, float>> cells;
  std::set<int> backgroundsUsed;
  for (const MarkerView& v : views) {
    cells.insert({v.widthShare, v.tiltDegrees});
    backgroundsUsed.insert(v.background % 3);
  }
  EXPECT_EQ(cells.size(), 16u);
  EXPECT_EQ(backgroundsUsed.size(), 3u);
  // A marker a tenth of the view wide from 1 m is about 12.7 cm wide on a 65-degree lens.
  EXPECT_NEAR(DetectionTrials::widthAtOneMetreCm(0.1f), 12.74, 0.05);
}

}  // namespace
}  // namespace qm::test
