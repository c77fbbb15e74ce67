// The browser viewer's program. The page passes the scene settings (SceneSettingsJson.h) as
// the one argument; main reads the data folder in from the browser's storage, makes the
// viewer and hands its frames to the browser's animation frames, then returns: the page
// lives on, and nothing here ever waits.
//
// The page calls the qm_* functions below with its input (PageInput.h says how).

#include "app/scenes/SceneSettingsJson.h"
#include "app/web/WebViewer.h"
#include "browser/store/PersistentFolder.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::unique_ptr<qm::WebViewer> viewer;
qm::WebViewerOptions options;

EM_JS(void, qm_page_stopped, (), {
  if (Module.qmStopped) Module.qmStopped();
});

void frame() {
  viewer->frame();
  if (viewer->quitRequested()) {
    emscripten_cancel_main_loop();
    viewer.reset();
    qm_page_stopped();
  }
}

void startViewer(qm::Status loaded) {
  if (!loaded) std::printf("<color=red>The data folder is kept for this visit only: %s</color>\n", loaded.error().c_str());
  auto made = qm::WebViewer::create(options);
  if (!made) {
    std::printf("<color=red>The viewer cannot start: %s</color>\n", made.error().c_str());
    qm_page_stopped();
    return;
  }
  viewer = std::move(made).value();
  viewer->start();
  // 0: at the browser's own pace, on its animation frames.
  emscripten_set_main_loop(frame, 0, false);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void qm_pointer_down(int id, int button, double x, double y) {
  if (viewer) viewer->input().pointerDown(id, button, {static_cast<float>(x), static_cast<float>(y)});
}
EMSCRIPTEN_KEEPALIVE void qm_pointer_move(int id, double x, double y) {
  if (viewer) viewer->input().pointerMove(id, {static_cast<float>(x), static_cast<float>(y)});
}
EMSCRIPTEN_KEEPALIVE void qm_pointer_up(int id, int button, double x, double y) {
  if (viewer) viewer->input().pointerUp(id, button, {static_cast<float>(x), static_cast<float>(y)});
}
EMSCRIPTEN_KEEPALIVE void qm_pointer_cancel(int id) {
  if (viewer) viewer->input().pointerCancel(id);
}
EMSCRIPTEN_KEEPALIVE void qm_wheel(double notches) {
  if (viewer) viewer->input().wheel(static_cast<float>(notches));
}
EMSCRIPTEN_KEEPALIVE void qm_key(int down, const char* name) {
  if (viewer) viewer->input().key(down != 0, name);
}
EMSCRIPTEN_KEEPALIVE void qm_type(const char* text) {
  if (viewer) viewer->input().type(text);
}
EMSCRIPTEN_KEEPALIVE int qm_wants_text() { return viewer && viewer->wantsText() ? 1 : 0; }
// out: x, y, width, height in pixels of the frame shown, from its top left.
EMSCRIPTEN_KEEPALIVE int qm_shown_rect(const char* name, float* out) {
  return viewer && viewer->shownRect(name, out) ? 1 : 0;
}

}  // extern "C"

int main(int argc, char** argv) {
  if (argc > 1) {
    auto scene = qm::sceneSettingsFromJson(argv[1]);
    if (!scene) {
      std::printf("<color=red>The viewer cannot start: %s</color>\n", scene.error().c_str());
      qm_page_stopped();
      return 1;
    }
    options.scene = std::move(scene).value();
  }
  qm::loadPersistentFolder(options.web.dataFolder, startViewer);
  return 0;
}
