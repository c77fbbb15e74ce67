/*
 * Builds each picture from one random generator seeded by the caller, in layers: broad colour
 * first, smaller detail over it. The helpers draw from that same generator in turn, so adding,
 * removing or reordering a draw changes what comes after it. Markers and backgrounds mix the seed
 * with different constants, which gives them separate sequences for the same seed.
 */
#include "vision/synthetic/SyntheticPictures.h"

#include "vision/OpenCvPicture.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace qm {
namespace {

cv::Scalar randomColour(cv::RNG& rng) {
  // Luminance spread over the whole range, so shapes stand apart in grey as well.
  return cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
}

// Stretches a small random grid over the picture: few cells make broad patches, many make fine
// ones. The rows follow the picture's shape, so 4 cells over 640 by 480 give a grid of 4 by 3.
cv::Mat smoothNoise(cv::RNG& rng, cv::Size size, int cells, int channels) {
  cv::Mat coarse(std::max(2, size.height * cells / std::max(size.width, 1)), cells, CV_8UC(channels));
  rng.fill(coarse, cv::RNG::UNIFORM, 0, 256);
  cv::Mat out;
  cv::resize(coarse, out, size, 0, 0, cv::INTER_CUBIC);
  return out;
}

// The centre lies inside the picture but the shape may reach past its edge, where OpenCV clips it.
// Of the kinds that can be outlines, about three in four come out filled.
void drawShape(cv::Mat& img, cv::RNG& rng, double minSize, double maxSize) {
  const cv::Point c(rng.uniform(0, img.cols), rng.uniform(0, img.rows));
  const int s = std::max(2, static_cast<int>(rng.uniform(minSize, maxSize)));
  const cv::Scalar colour = randomColour(rng);
  const bool filled = rng.uniform(0, 4) != 0;
  const int thickness = filled ? cv::FILLED : std::max(1, s / 8);
  switch (rng.uniform(0, 5)) {
    case 0: cv::circle(img, c, s / 2, colour, thickness, cv::LINE_AA); break;
    case 1: {
      const cv::RotatedRect r(c, cv::Size2f(static_cast<float>(s), static_cast<float>(s) * rng.uniform(0.3f, 1.0f)),
                              rng.uniform(0.0f, 180.0f));
      cv::Point2f p[4];
      r.points(p);
      std::vector<cv::Point> poly(p, p + 4);
      if (filled)
        cv::fillConvexPoly(img, poly, colour, cv::LINE_AA);
      else
        cv::polylines(img, poly, true, colour, thickness, cv::LINE_AA);
      break;
    }
    case 2: {
      std::vector<cv::Point> tri;
      for (int i = 0; i < 3; ++i) tri.emplace_back(c.x + rng.uniform(-s, s), c.y + rng.uniform(-s, s));
      cv::fillConvexPoly(img, tri, colour, cv::LINE_AA);
      break;
    }
    case 3:
      cv::ellipse(img, c, cv::Size(s / 2, std::max(1, s / 4)), rng.uniform(0.0, 180.0), 0, rng.uniform(90, 360), colour,
                  thickness, cv::LINE_AA);
      break;
    default:
      cv::line(img, c, cv::Point(c.x + rng.uniform(-s, s), c.y + rng.uniform(-s, s)), colour,
               std::max(1, s / 10), cv::LINE_AA);
      break;
  }
}

}  // namespace

Picture makeMarkerPicture(std::uint64_t seed, int width, int height) {
  cv::RNG rng(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull);
  cv::Mat img(height, width, CV_8UC3);
  img.setTo(randomColour(rng));
  cv::Mat tint = smoothNoise(rng, img.size(), 4, 3);
  cv::addWeighted(img, 0.6, tint, 0.4, 0, img);
  const double side = std::min(width, height);
  // Large shapes come first, since each later one covers what is under it. For a shorter side of
  // 480 the three passes use about 96 to 240, 24 to 96 and 5 to 24 pixels.
  for (int i = 0; i < 8; ++i) drawShape(img, rng, side * 0.2, side * 0.5);
  for (int i = 0; i < 60; ++i) drawShape(img, rng, side * 0.05, side * 0.2);
  for (int i = 0; i < 160; ++i) drawShape(img, rng, side * 0.01, side * 0.05);
  static const int fonts[] = {cv::FONT_HERSHEY_SIMPLEX, cv::FONT_HERSHEY_DUPLEX, cv::FONT_HERSHEY_TRIPLEX,
                              cv::FONT_HERSHEY_COMPLEX};
  for (int i = 0; i < 10; ++i) {
    std::string word;
    for (int n = rng.uniform(3, 9); n > 0; --n) word += static_cast<char>('A' + rng.uniform(0, 26));
    const double scale = side / 640.0 * rng.uniform(0.6, 2.5);
    // The point is the left end of the baseline, so starting a tenth of the height down leaves the
    // letters some room above.
    cv::putText(img, word, cv::Point(rng.uniform(0, width * 3 / 4), rng.uniform(height / 10, height)),
                fonts[rng.uniform(0, 4)], scale, randomColour(rng), std::max(1, static_cast<int>(scale * 2)),
                cv::LINE_AA);
  }
  return cvpic::fromRgb(img);
}

Picture makeBackgroundPicture(std::uint64_t seed, int width, int height) {
  cv::RNG rng(seed * 0xD1B54A32D192ED03ull + 0x5151ull);
  cv::Mat img = smoothNoise(rng, cv::Size(width, height), 5, 3);
  cv::Mat detail = smoothNoise(rng, img.size(), 40, 3);
  cv::addWeighted(img, 0.75, detail, 0.25, 0, img);
  // Grain along one direction, as of a wooden desk.
  cv::Mat grain(height, width, CV_8UC3);
  // One row stretched to the full height gives each column a single colour: streaks about three
  // pixels wide, running down the picture.
  cv::Mat streaks(1, std::max(2, width / 3), CV_8UC3);
  rng.fill(streaks, cv::RNG::UNIFORM, 0, 256);
  cv::resize(streaks, grain, grain.size(), 0, 0, cv::INTER_LINEAR);
  cv::addWeighted(img, 0.85, grain, 0.15, 0, img);
  // Black where there is no blob, so the blend below also dims the rest of the picture to 70
  // percent.
  cv::Mat blobs = cv::Mat::zeros(img.size(), img.type());
  const int side = std::min(width, height);
  for (int i = 0; i < 12; ++i)
    cv::circle(blobs, cv::Point(rng.uniform(0, width), rng.uniform(0, height)),
               rng.uniform(side / 20, side / 5), randomColour(rng), cv::FILLED);
  cv::GaussianBlur(blobs, blobs, cv::Size(0, 0), side / 40.0);
  cv::addWeighted(img, 0.7, blobs, 0.3, 0, img);
  // Clutter: papers, pens and crumbs that have corners of their own.
  for (int i = 0; i < 25; ++i) drawShape(img, rng, side * 0.01, side * 0.12);
  cv::GaussianBlur(img, img, cv::Size(0, 0), 0.7);
  return cvpic::fromRgb(img);
}

}  // namespace qm
