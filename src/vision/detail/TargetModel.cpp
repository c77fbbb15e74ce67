/*
 * Turns a grey picture into a trackable target: a pyramid of levels with anchor patches for
 * alignment, and a set of ORB features for recognition. buildTargetModel shrinks the picture if
 * needed, then collects anchors and features level by level. When the flat picture has enough
 * features, addTiltedView adds more from simulated slanted views, mapped back to the same target
 * pixels. The checks for texture and spread come last and look only at the flat picture's share.
 * The model goes back to the caller as the result, the features through the reference passed in.
 */
#include "vision/detail/TargetModel.h"

#include "vision/detail/Appearance.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace qm::tracker {
namespace {

std::vector<Anchor> findAnchors(const cv::Mat& level, const cv::Size& targetSize, int maxAnchors) {
  // Shi-Tomasi corners: the patches that a translation-only alignment pins down in both
  // directions.
  const int margin = kStoredSide / 2 + 1;
  if (level.cols <= 2 * margin + 4 || level.rows <= 2 * margin + 4) return {};
  cv::Mat mask = cv::Mat::zeros(level.size(), CV_8U);
  // Corners are allowed only where a whole stored patch fits around them, so the copy below never
  // reads outside the level.
  mask(cv::Rect(margin, margin, level.cols - 2 * margin, level.rows - 2 * margin)).setTo(255);
  // One anchor per 600 pixels: a 320x240 level asks for 128, if maxAnchors allows. maxAnchors must
  // be at least 12, since std::clamp needs ordered bounds.
  const int wanted = std::clamp(static_cast<int>(level.total() / 600), 12, maxAnchors);
  const double spacing = std::max(4.0, 0.6 * std::sqrt(static_cast<double>(level.total()) / wanted));
  std::vector<cv::Point2f> corners;
  cv::goodFeaturesToTrack(level, corners, wanted, 0.02, spacing, mask, 5);
  const double sx = static_cast<double>(level.cols) / targetSize.width;
  const double sy = static_cast<double>(level.rows) / targetSize.height;
  std::vector<Anchor> anchors;
  anchors.reserve(corners.size());
  for (const cv::Point2f& c : corners) {
    Anchor a;
    // Whole pixels let the patch be copied without interpolation. a.level is set to the same
    // rounded place, so patch and position agree exactly.
    const int x = static_cast<int>(std::lround(c.x));
    const int y = static_cast<int>(std::lround(c.y));
    a.level = cv::Point2f(static_cast<float>(x), static_cast<float>(y));
    // Pixel centres are at integers, so the half is added before scaling and taken off after. At
    // sx = 0.5, x = 10 becomes 10.5 / 0.5 - 0.5 = 20.5.
    a.target = cv::Point2f(static_cast<float>((x + 0.5) / sx - 0.5), static_cast<float>((y + 0.5) / sy - 0.5));
    const int h = kStoredSide / 2;
    for (int r = 0; r < kStoredSide; ++r)
      std::copy_n(level.ptr<std::uint8_t>(y - h + r) + (x - h), kStoredSide, a.patch.begin() + r * kStoredSide);
    anchors.push_back(a);
  }
  return anchors;
}

// The picture as seen tilted by the given angle about an axis at direction degrees: turned
// so that the axis runs down, then squeezed across. Descriptors found on it are mapped
// back to target pixels.
void addTiltedView(const cv::Mat& base, double tiltDegrees, double direction, const RegistrationOptions& options,
                   FeatureExtractor& extractor, FeatureSet& features) {
  // A tilt of 60 degrees squeezes the width to half.
  const double squeeze = std::cos(tiltDegrees * CV_PI / 180.0);
  const cv::Point2f centre(0.5f * (base.cols - 1), 0.5f * (base.rows - 1));
  cv::Mat turn = cv::getRotationMatrix2D(centre, direction, 1.0);
  const cv::Rect2f box = cv::RotatedRect(centre, base.size(), static_cast<float>(direction)).boundingRect2f();
  // Moves the centre of the turned picture to the centre of its bounding box, so that no corner is
  // cut off. The box has the same size whichever way the angle is counted.
  turn.at<double>(0, 2) += 0.5 * box.width - centre.x;
  turn.at<double>(1, 2) += 0.5 * box.height - centre.y;
  const cv::Size turnedSize(static_cast<int>(std::ceil(box.width)), static_cast<int>(std::ceil(box.height)));
  cv::Mat turned, mask;
  cv::warpAffine(base, turned, turn, turnedSize, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
  // A white picture sent through the same turn marks which pixels come from the target and which
  // are black filling.
  cv::warpAffine(cv::Mat(base.size(), CV_8U, cv::Scalar(255)), mask, turn, turnedSize, cv::INTER_NEAREST,
                 cv::BORDER_CONSTANT);
  // Corners on the picture's own outline are not the picture's: its surroundings differ
  // in every frame.
  cv::erode(mask, mask, cv::Mat(), cv::Point(-1, -1), 6);
  const cv::Size viewSize(std::max(1, static_cast<int>(std::lround(turnedSize.width * squeeze))), turnedSize.height);
  cv::Mat view, viewMask;
  cv::resize(turned, view, viewSize, 0, 0, cv::INTER_AREA);
  cv::resize(mask, viewMask, viewSize, 0, 0, cv::INTER_NEAREST);
  cv::Mat back;
  // Leads from the turned picture to base pixels. The squeeze is not part of it and has to be
  // undone first.
  cv::invertAffineTransform(turn, back);
  const cv::Matx23d toBase(back);
  const double sx = static_cast<double>(viewSize.width) / turnedSize.width;

  FeatureOptions perLevel;
  perLevel.levels = 1;
  cv::Mat level = view, levelMask = viewMask;
  // The loop has no count of its own: it ends when a level gets too small or has room for fewer
  // than 8 features, so levelFactor must be above 1.
  for (int l = 0;; ++l) {
    const double f = std::pow(options.levelFactor, -static_cast<double>(l));
    const cv::Size size(static_cast<int>(std::lround(view.cols * f)), static_cast<int>(std::lround(view.rows * f)));
    if (std::min(size.width, size.height) < options.minLevelSide) break;
    if (l > 0) {
      cv::resize(view, level, size, 0, 0, cv::INTER_AREA);
      cv::resize(viewMask, levelMask, size, 0, 0, cv::INTER_NEAREST);
    }
    // Counts only unmasked pixels, as the black filling around a turned picture can take up much
    // of the view.
    perLevel.maxFeatures = std::min(options.maxFeaturesPerLevel,
                                    static_cast<int>(cv::countNonZero(levelMask) / options.tiltedPixelsPerFeature));
    if (perLevel.maxFeatures < 8) break;
    FeatureSet found;
    extractor.extract(level, levelMask, perLevel, found);
    const double lx = static_cast<double>(size.width) / view.cols, ly = static_cast<double>(size.height) / view.rows;
    for (std::size_t i = 0; i < found.size(); ++i) {
      const cv::Point2f& p = found.points[i];
      // From level to view to turned picture; the inner halves cancel. With lx and sx both 0.5,
      // p.x = 10 gives 21 in the view's edge-based coordinates and 41.5 in the turned picture. The
      // height was not squeezed, so ty needs no such second step.
      const double tx = ((p.x + 0.5) / lx - 0.5 + 0.5) / sx - 0.5;
      const double ty = (p.y + 0.5) / ly - 0.5;
      features.points.emplace_back(static_cast<float>(toBase(0, 0) * tx + toBase(0, 1) * ty + toBase(0, 2)),
                                   static_cast<float>(toBase(1, 0) * tx + toBase(1, 1) * ty + toBase(1, 2)));
      // -1 marks a feature that belongs to none of the model's levels.
      features.levels.push_back(-1);
      // The corner's orientation as the flat picture has it: undo the squeeze, then the turn.
      const double a = found.angles[i] * CV_PI / 180.0;
      // This is a direction, not a point, so only the linear part of toBase applies and its
      // translation is left out.
      const double dx = std::cos(a) / sx, dy = std::sin(a);
      const double bx = toBase(0, 0) * dx + toBase(0, 1) * dy, by = toBase(1, 0) * dx + toBase(1, 1) * dy;
      // atan2 gives -180 to 180, while angles are kept from 0 up to 360: -90 becomes 270.
      double degrees = std::atan2(by, bx) * 180.0 / CV_PI;
      if (degrees < 0) degrees += 360.0;
      features.angles.push_back(static_cast<float>(degrees));
    }
    if (!found.descriptors.empty()) features.descriptors.push_back(found.descriptors);
  }
}

}  // namespace

// The outer edges of the border pixels, not their centres. A picture 640 wide runs from -0.5 to
// 639.5, so its edge measures the full 640 that levelFor divides by.
std::array<cv::Point2f, 4> TargetModel::corners() const {
  const float w = static_cast<float>(size.width) - 0.5f;
  const float h = static_cast<float>(size.height) - 0.5f;
  return {cv::Point2f(-0.5f, -0.5f), cv::Point2f(w, -0.5f), cv::Point2f(w, h), cv::Point2f(-0.5f, h)};
}

// An estimate of memory held. It counts reserved capacity rather than used size, and the caller
// supplies the cost of a descriptor, since those are not stored in the model.
std::size_t TargetModel::bytes(std::size_t bytesPerIndexEntry) const {
  std::size_t b = sizeof(*this) + name.capacity() + descriptorCount * bytesPerIndexEntry +
                  thumbnail.total() * thumbnail.elemSize();
  for (const TargetLevel& l : levels) b += sizeof(l) + l.anchors.capacity() * sizeof(Anchor);
  return b;
}

// On success features holds the points and descriptors that go with the model; earlier contents
// are dropped. On refusal it is left empty. The extractor is only borrowed, but its internal state
// changes.
Result<TargetModel> buildTargetModel(const cv::Mat& gray, float printedWidth, std::string name,
                                     const RegistrationOptions& options, FeatureExtractor& extractor,
                                     FeatureSet& features) {
  CV_Assert(gray.type() == CV_8UC1);
  TargetModel model;
  model.name = std::move(name);
  model.printedWidth = printedWidth;
  // Uses the picture as given, because rounding in the reduced size could change the aspect ratio
  // slightly.
  model.printedHeight = printedWidth * static_cast<float>(gray.rows) / static_cast<float>(gray.cols);
  model.pictureSize = gray.size();

  cv::Mat base = gray;
  const int longSide = std::max(gray.cols, gray.rows);
  // With maxSide 800, a 1600x900 picture is reduced to 800x450. Everything after this, including
  // target pixels, refers to base.
  if (longSide > options.maxSide) {
    const double f = static_cast<double>(options.maxSide) / longSide;
    cv::resize(gray, base, cv::Size(std::max(1, static_cast<int>(std::lround(gray.cols * f))),
                                    std::max(1, static_cast<int>(std::lround(gray.rows * f)))),
               0, 0, cv::INTER_AREA);
  }
  model.size = base.size();
  model.thumbnail = thumbnailOf(base);

  FeatureOptions perLevel;
  perLevel.levels = 1;
  features.clear();
  cv::Mat level;
  for (int l = 0;; ++l) {
    const double f = std::pow(options.levelFactor, -static_cast<double>(l));
    const cv::Size size(static_cast<int>(std::lround(base.cols * f)), static_cast<int>(std::lround(base.rows * f)));
    if (std::min(size.width, size.height) < options.minLevelSide) break;
    if (l == 0)
      level = base;
    else
      cv::resize(base, level, size, 0, 0, cv::INTER_AREA);

    TargetLevel tl;
    tl.size = size;
    tl.sx = static_cast<double>(size.width) / base.cols;
    tl.sy = static_cast<double>(size.height) / base.rows;
    tl.anchors = findAnchors(level, base.size(), options.maxAnchorsPerLevel);
    model.levels.push_back(std::move(tl));

    perLevel.maxFeatures = std::min(options.maxFeaturesPerLevel,
                                    static_cast<int>(static_cast<double>(size.area()) / options.pixelsPerFeature));
    FeatureSet found;
    extractor.extract(level, cv::Mat(), perLevel, found);
    // Valid only until the next push_back into model.levels, which may move the elements.
    const TargetLevel& added = model.levels.back();
    for (std::size_t i = 0; i < found.size(); ++i) {
      const cv::Point2f& p = found.points[i];
      features.points.emplace_back(static_cast<float>((p.x + 0.5) / added.sx - 0.5),
                                   static_cast<float>((p.y + 0.5) / added.sy - 0.5));
      features.levels.push_back(l);
      features.angles.push_back(found.angles[i]);
    }
    if (!found.descriptors.empty()) features.descriptors.push_back(found.descriptors);
  }
  // Taken before the tilted views are added, so that they cannot make a poor picture pass. Entries
  // before this index are the flat picture's.
  const int frontal = static_cast<int>(features.size());
  // The costly views are skipped for a picture that will be refused anyway. Directions cover half
  // a turn, as an axis turned by 180 degrees is the same axis: four give 0, 45, 90 and 135
  // degrees.
  if (options.simulatedTilt > 0 && frontal >= options.minFeatures)
    for (int d = 0; d < options.simulatedTiltDirections; ++d)
      addTiltedView(base, options.simulatedTilt, 180.0 * d / options.simulatedTiltDirections, options, extractor,
                    features);
  model.descriptorCount = static_cast<int>(features.size());

  auto refuse = [&](const std::string& why) -> Result<TargetModel> {
    features.clear();
    return Error{"image target '" + model.name + "' cannot be tracked: " + why};
  };
  if (model.levels.empty()) return refuse("the picture is too small");
  if (frontal < options.minFeatures)
    return refuse("the picture has too little texture (" + std::to_string(frontal) +
                  " distinctive points, at least " + std::to_string(options.minFeatures) + " needed)");
  // Texture bunched in one spot gives a pose that wobbles everywhere else.
  const cv::Rect spread = cv::boundingRect(std::vector<cv::Point2f>(features.points.begin(), features.points.begin() + frontal));
  // Both extents must reach 40 percent: a 640x480 base needs features spanning at least 256 by 192
  // pixels.
  if (spread.width < 0.4 * base.cols || spread.height < 0.4 * base.rows)
    return refuse("its texture covers too little of the picture");
  // Alignment works on one level at a time, so the best level counts, not the sum over all.
  int bestAnchors = 0;
  for (const TargetLevel& l : model.levels) bestAnchors = std::max(bestAnchors, static_cast<int>(l.anchors.size()));
  if (bestAnchors < options.minAnchors)
    return refuse("the picture has too little texture (" + std::to_string(bestAnchors) +
                  " corners to follow, at least " + std::to_string(options.minAnchors) + " needed)");
  return model;
}

}  // namespace qm::tracker
