// The browser's glyphs: the canvas' own text drawing (measureText, fillText, getImageData),
// synchronous, in the "Quillmark Sans" faces that the page loads from the site's DejaVu Sans
// files before the viewer starts. The font paths name those files; the page has read them.
#include "render/Glyphs.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

namespace {

// One canvas of the module's own for all text, kept on the module; its font is set per call.
EM_JS(int, qm_glyphs_prepare, (), {
  if (!Module.qmGlyphs) {
    var canvas = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(1, 1) : document.createElement("canvas");
    Module.qmGlyphs = {canvas: canvas, context: canvas.getContext("2d", {willReadFrequently: true})};
    Module.qmGlyphs.font = function(size, bold) {
      return (bold ? "bold " : "") + size + "px 'Quillmark Sans', 'DejaVu Sans', sans-serif";
    };
  }
  // document.fonts.check() holds for a family it does not know: look for the face itself.
  var loaded = 0;
  if (document.fonts) document.fonts.forEach(function(face) {
    var family = face.family;
    if ((family === "Quillmark Sans" || family === "\"Quillmark Sans\"") && face.status === "loaded") loaded = 1;
  });
  return loaded;
});

EM_JS(double, qm_glyphs_width, (const char* text, int size, int bold), {
  var g = Module.qmGlyphs;
  g.context.font = g.font(size, bold);
  return g.context.measureText(UTF8ToString(text)).width;
});

// Coverage of text into out (width x height bytes, rows top first), its baseline's left end
// at x, y.
EM_JS(void, qm_glyphs_draw, (const char* text, int size, int bold, int x, int y, unsigned char* out, int width,
                             int height), {
  var g = Module.qmGlyphs;
  if (g.canvas.width < width) g.canvas.width = width;
  if (g.canvas.height < height) g.canvas.height = height;
  var c = g.context;
  c.clearRect(0, 0, width, height);
  c.font = g.font(size, bold);
  c.textBaseline = "alphabetic";
  c.textAlign = "left";
  c.fillStyle = "#fff";
  c.fillText(UTF8ToString(text), x, y);
  var pixels = c.getImageData(0, 0, width, height).data;
  for (var i = 0, n = width * height; i < n; ++i) HEAPU8[out + i] = pixels[i * 4 + 3];
});

}  // namespace

namespace qm::render {
namespace {

class CanvasGlyphs final : public Glyphs {
 public:
  float width(const std::string& text, int pixelSize, bool bold) override {
    if (text.empty()) return 0;
    return static_cast<float>(qm_glyphs_width(text.c_str(), pixelSize, bold ? 1 : 0));
  }

  void draw(cv::Mat& coverage, const std::string& text, cv::Point baseline, int pixelSize, bool bold) override {
    CV_Assert(coverage.type() == CV_8UC1 && coverage.isContinuous());
    qm_glyphs_draw(text.c_str(), pixelSize, bold ? 1 : 0, baseline.x, baseline.y, coverage.data, coverage.cols,
                   coverage.rows);
  }
};

}  // namespace

std::unique_ptr<Glyphs> openGlyphs(const std::string& regularFont, const std::string&, const LineSink& log) {
  // Without the page's faces the browser's own sans-serif still draws every text.
  if (!qm_glyphs_prepare()) log("<color=red>The interface font is missing: " + regularFont + "</color>");
  return std::make_unique<CanvasGlyphs>();
}

}  // namespace qm::render
