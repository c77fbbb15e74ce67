#pragma once
// Reads the scene's screen interface as the compositor would draw it, from the widgets'
// colours and places, and says which texts a person could not read: a text that something
// drawn over it cuts through, a text that shows through a panel laid over it, and a text
// under 4.5:1 contrast with what lies behind it. The camera view behind the interface is
// taken at its worst, black and white, so a text straight over it fails.
//
// A text under an opaque panel is hidden, and one under a plain black shade is dimmed on
// purpose (behind an open menu); neither is counted.

#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Contrast.h"
#include "engine/ui/DrawOrder.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace qm::test {

namespace readability {

inline bool isAncestor(const SceneObject& a, const SceneObject& of) {
  for (const SceneObject* p = of.parent(); p; p = p->parent())
    if (p == &a) return true;
  return false;
}

// Where a text's letters are likely to be: its rectangle narrowed to an estimate of the
// text's extent (about half an em per letter, wrapped lines), placed by its alignment.
inline Rect letterBox(const Text& t, const Rect& r, float scale) {
  const std::string plain = t.plainText();
  const float em = t.fontSize * scale;
  const float oneLine = 0.5f * em * static_cast<float>(plain.size());
  const float lines = std::max(1.0f, std::ceil(oneLine / std::max(r.size.x, 1.0f)));
  const Vec2 size{std::min(oneLine, r.size.x), std::min(lines * 1.2f * em, r.size.y)};
  const int a = static_cast<int>(t.alignment);
  const float fx = (a % 3) * 0.5f, fy = 1 - (a / 3) * 0.5f;
  return Rect{r.min + (r.size - size) * Vec2(fx, fy), size};
}

struct Drawn {
  const SceneObject* object;
  DrawKey key;
  const Image* image = nullptr;
  const Text* text = nullptr;
  Rect area;
};

}  // namespace readability

// One line per unreadable text: what it says, where, and why.
inline std::vector<std::string> unreadableTexts(World& world, Vec2 screen) {
  using namespace readability;
  std::vector<Drawn> drawn;
  for (const Image* i : world.findAll<Image>())
    if (i->color.a > 0 && drawnOnScreen(i->object()))
      drawn.push_back({&i->object(), drawKeyOf(i->object()), i, nullptr, i->drawRect()});
  for (const Text* t : world.findAll<Text>()) {
    const RectTransform* rt = t->object().getComponent<RectTransform>();
    if (!rt || t->plainText().empty() || !drawnOnScreen(t->object())) continue;
    drawn.push_back({&t->object(), drawKeyOf(t->object()), nullptr, t, letterBox(*t, rt->rect(), rt->canvasScale())});
  }
  std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) { return a.key < b.key; });

  std::vector<std::string> faults;
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    if (!drawn[k].text) continue;
    const Text& text = *drawn[k].text;
    std::string fault;
    for (float fy : {1 / 6.0f, 0.5f, 5 / 6.0f}) {
      for (float fx : {1 / 6.0f, 0.5f, 5 / 6.0f}) {
        const Vec2 p = drawn[k].area.min + drawn[k].area.size * Vec2(fx, fy);
        if (p.x < 0 || p.y < 0 || p.x >= screen.x || p.y >= screen.y || !fault.empty()) continue;
        bool hidden = false, dimmed = false;
        for (std::size_t j = k + 1; j < drawn.size() && !hidden && fault.empty(); ++j) {
          const Drawn& d = drawn[j];
          if (!d.area.contains(p) || isAncestor(*drawn[k].object, *d.object)) continue;
          if (d.text) {
            fault = "cut through by the text \"" + d.text->plainText() + "\"";
          } else if (d.image->color.a >= 1) {
            hidden = true;
          } else if (d.image->color.r == 0 && d.image->color.g == 0 && d.image->color.b == 0) {
            dimmed = true;
          } else {
            fault = "shows through " + d.object->name();
          }
        }
        if (hidden || dimmed || !fault.empty()) continue;
        for (Vec3 camera : {Vec3(0), Vec3(1)}) {
          Vec3 back = camera;
          for (std::size_t j = 0; j < k; ++j)
            if (drawn[j].image && drawn[j].area.contains(p))
              back = glm::mix(back, Vec3(drawn[j].image->color), drawn[j].image->color.a);
          for (const TextRun& run : text.runs()) {
            const float ratio = contrastRatio(glm::mix(back, Vec3(run.color), run.color.a), back);
            if (ratio < 4.5f && fault.empty()) {
              std::ostringstream why;
              why.precision(2);
              why << "contrast " << ratio << ":1 over a " << (camera.r > 0 ? "bright" : "dark") << " camera view";
              fault = why.str();
            }
          }
        }
      }
    }
    if (!fault.empty()) faults.push_back("\"" + text.plainText() + "\" (" + text.object().name() + "): " + fault);
  }
  return faults;
}

}  // namespace qm::test
