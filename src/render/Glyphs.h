#pragma once
// The letters the text painter lays out and draws: how wide a string is and where its
// letters cover a mask, at a pixel size, in the regular or the bold face. Each build draws
// them with what it has: FreeType on the desktop, the browser's canvas text in a page.
// Both use DejaVu Sans, so that a text measures alike in both.

#include "render/LineSink.h"

#include <opencv2/core.hpp>

#include <memory>
#include <string>

namespace qm::render {

class Glyphs {
 public:
  virtual ~Glyphs() = default;
  // The advance of text at pixelSize pixels to the em, in pixels.
  virtual float width(const std::string& text, int pixelSize, bool bold) = 0;
  // Draws text's coverage (0 none, 255 full) into coverage, a zeroed CV_8UC1 mask, with the
  // left end of its baseline at baseline.
  virtual void draw(cv::Mat& coverage, const std::string& text, cv::Point baseline, int pixelSize, bool bold) = 0;
};

// The build's glyphs in the regular and bold faces of those font files. Null, with a debug
// line, when the regular face cannot be had; a missing bold face falls back to the regular.
std::unique_ptr<Glyphs> openGlyphs(const std::string& regularFont, const std::string& boldFont, const LineSink& log);

}  // namespace qm::render
