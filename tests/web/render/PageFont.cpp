// The faces the viewer's page loads before the viewer starts ("Quillmark Sans", from the
// site's DejaVu Sans files), loaded here the same way for the glyph contract in a browser,
// from the machine's own copy of DejaVu Sans.
#include "web/support/WebTest.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <gtest/gtest.h>

namespace {

EM_JS(void, qm_test_load_page_font, (), {
  Module.qmTestFont = "loading";
  var faces = [new FontFace("Quillmark Sans", "local('DejaVu Sans')", {weight: "normal"}),
               new FontFace("Quillmark Sans", "local('DejaVu Sans Bold')", {weight: "bold"})];
  Promise.all(faces.map(function(f) { return f.load(); })).then(function(loaded) {
    loaded.forEach(function(f) { document.fonts.add(f); });
    Module.qmTestFont = "loaded";
  }, function(e) { Module.qmTestFont = "failed: " + e; });
});

EM_JS(int, qm_test_page_font_state, (), {
  return Module.qmTestFont === "loaded" ? 1 : Module.qmTestFont === "loading" ? 0 : -1;
});

class PageFont : public ::testing::Environment {
 public:
  void SetUp() override {
    qm_test_load_page_font();
    ASSERT_TRUE(qm::test::web::waitUntil([] { return qm_test_page_font_state() != 0; }, 10));
    ASSERT_EQ(qm_test_page_font_state(), 1) << "the machine's DejaVu Sans (fonts-dejavu-core) cannot be loaded";
  }
};

const auto* const kPageFont = ::testing::AddGlobalTestEnvironment(new PageFont);

}  // namespace
