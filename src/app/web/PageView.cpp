/*
 * Listens for finished frames, widens each RGB one to RGBA in a buffer kept between frames, and
 * hands that buffer to an embedded script which puts it on the canvas. The script reads the pixels
 * straight from the module's memory and is done before show() returns, so the buffer can be
 * refilled for the next frame. The listener holds this view's address, so the frame source must
 * outlive the view.
 */
#include "app/web/PageView.h"

#include "platform/ScreenFrames.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>


namespace {

// Module.canvas is the page's; its 2D context is kept on the module once made.
EM_JS(void, qm_page_show, (const std::uint8_t* rgba, int width, int height), {
  var canvas = Module.canvas;
  if (!canvas) return;
  if (canvas.width !== width || canvas.height !== height) {
    // Setting a canvas' size also clears it and resets its context state, so it is done on a real
    // change of size and the context is fetched again.
    canvas.width = width;
    canvas.height = height;
    Module.qmContext = null;
  }
  var context = Module.qmContext || (Module.qmContext = canvas.getContext("2d", {alpha: false}));
  var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
  context.putImageData(new ImageData(pixels, width, height), 0, 0);
});

}  // namespace

namespace qm {

PageView::PageView(ScreenFrames& frames) : frames_(frames) {
  hook_ = frames_.frameFinished.addListener([this](const PicturePtr& frame) {
    // The compositor's frames are RGB.
    if (frame && frame->valid() && frame->channels == 3) show(*frame);
  });
}

PageView::~PageView() { frames_.frameFinished.removeListener(hook_); }

void PageView::show(const Picture& frame) {
  const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
  rgba_.resize(count * 4);
  const std::uint8_t* in = frame.pixels.data();
  std::uint8_t* out = rgba_.data();
  for (std::size_t i = 0; i < count; ++i, in += 3, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = 255;
  }
  qm_page_show(rgba_.data(), frame.width, frame.height);
}

}  // namespace qm
