// The desktop's glyphs: FreeType, through OpenCV's freetype module.
#include "render/Glyphs.h"

#include <opencv2/freetype.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>

namespace qm::render {
namespace {

// Each failure is logged and returned as an empty pointer. The error_code overload keeps a
// filesystem error from throwing, and a cv::Exception from a bad font stops here.
cv::Ptr<cv::freetype::FreeType2> loadFace(const std::string& path, const LineSink& log) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    log("<color=red>The interface font is missing: " + path + "</color>");
    return {};
  }
  try {
    auto face = cv::freetype::createFreeType2();
    face->loadFontData(path, 0);
    return face;
  } catch (const cv::Exception& e) {
    log("<color=red>The interface font cannot be loaded: " + path + ": " + e.what() + "</color>");
    return {};
  }
}

class FreeTypeGlyphs final : public Glyphs {
 public:
  FreeTypeGlyphs(cv::Ptr<cv::freetype::FreeType2> regular, cv::Ptr<cv::freetype::FreeType2> bold)
      : regular_(std::move(regular)), bold_(std::move(bold)) {}

  // The thickness of -1 matches draw, so the width measured is that of the filled glyphs.
  float width(const std::string& text, int pixelSize, bool bold) override {
    if (text.empty()) return 0;
    int baseline = 0;
    return static_cast<float>(face(bold).getTextSize(text, pixelSize, -1, &baseline).width);
  }

  void draw(cv::Mat& coverage, const std::string& text, cv::Point baseline, int pixelSize, bool bold) override {
    // OpenCV's FreeType draws into colour pictures only.
    cv::Mat canvas(coverage.size(), CV_8UC3, cv::Scalar::all(0));
    // White on black gives all three channels the same value, so any one of them is the coverage,
    // 0 to 255; it replaces what coverage held.
    face(bold).putText(canvas, text, baseline, pixelSize, cv::Scalar::all(255), -1, cv::LINE_AA, true);
    cv::extractChannel(canvas, coverage, 0);
  }

 private:
  // regular_ is not checked before it is dereferenced, so openGlyphs must never pass it empty.
  cv::freetype::FreeType2& face(bool bold) { return bold && bold_ ? *bold_ : *regular_; }

  cv::Ptr<cv::freetype::FreeType2> regular_, bold_;
};

}  // namespace

// Only the regular font is required. An empty boldFont skips loadFace and logs nothing; a bold
// font that fails to load is logged, and the regular face stands in.
std::unique_ptr<Glyphs> openGlyphs(const std::string& regularFont, const std::string& boldFont, const LineSink& log) {
  auto regular = loadFace(regularFont, log);
  if (!regular) return nullptr;
  auto bold = boldFont.empty() ? cv::Ptr<cv::freetype::FreeType2>() : loadFace(boldFont, log);
  return std::make_unique<FreeTypeGlyphs>(std::move(regular), std::move(bold));
}

}  // namespace qm::render
