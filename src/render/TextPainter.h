#pragma once
// Rich text on the frame: the runs of a Text laid out in its rectangle, wrapped at spaces
// and at line breaks, aligned, and blended in each run's colour. The build's glyphs
// (Glyphs.h) measure and draw the letters: any Unicode text the font covers is drawn; bold
// runs use the bold face, italic runs are slanted here. Internal to the compositor.

#include "engine/Math.h"
#include "engine/ui/Text.h"
#include "render/Glyphs.h"
#include "render/LineSink.h"

#include <opencv2/core.hpp>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm::render {

class TextPainter {
 public:
  // Fonts that cannot be loaded leave the painter without text, with a debug line; a
  // missing bold face falls back to the regular one.
  TextPainter(const std::string& regularFont, const std::string& boldFont, const LineSink& log);
  ~TextPainter();
  bool ready() const { return glyphs_ != nullptr; }

  // area: the text's rectangle in frame pixels (top-left, size); pixelsPerUnit turns run
  // sizes (canvas units) into pixels.
  void draw(cv::Mat& frame, const std::vector<TextRun>& runs, cv::Rect2f area, TextAnchor alignment,
            float pixelsPerUnit);
  // Forgets what was not drawn since the previous call, so the caches follow what is shown.
  void endFrame();

 private:
  struct Segment {
    std::string text;
    int pixelSize = 0;
    bool bold = false, italic = false, underline = false;
    Vec4 color;
    Vec2 at;  // left end of its baseline, relative to the area's top-left
  };
  struct Layout {
    std::vector<Segment> segments;
    bool used = true;
  };
  struct Mask {
    cv::Mat coverage;
    int left = 0, top = 0;  // where the baseline's left end lies in it
    bool used = true;
  };

  Layout layOut(const std::vector<TextRun>& runs, Vec2 size, TextAnchor alignment, float pixelsPerUnit);
  const Mask& maskOf(const Segment& s);
  float width(const std::string& text, int pixelSize, bool bold);
  float spaceWidth(int pixelSize, bool bold);

  std::unique_ptr<Glyphs> glyphs_;
  std::unordered_map<std::string, Layout> layouts_;
  std::unordered_map<std::string, Mask> masks_;
};

}  // namespace qm::render
