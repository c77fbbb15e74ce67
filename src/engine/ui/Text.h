#pragma once
// A label. Its text is kept exactly as written, mark-up included; a renderer asks for the
// runs, and anything that needs the words alone asks for the plain text.
//
// Mark-up: <b>…</b>, <i>…</i>, <size=N>…</size>, <color=#RRGGBB>…</color> (also #RGB,
// #RGBA, #RRGGBBAA and names such as red). Tags nest; a tag left open runs to the end. A
// tag that is not one of these, or a closing tag with nothing open, is ordinary text.

#include "engine/Component.h"
#include "engine/Math.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm {

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};

struct TextRun {
  std::string text;
  Vec4 color{1, 1, 1, 1};
  float size = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const TextRun&) const = default;
};

// The text with the mark-up taken out.
std::string stripRichText(std::string_view text);
// The text cut where its style changes; the colour and size outside any tag are given.
// Runs are never empty, and neighbours always differ in style.
std::vector<TextRun> parseRichText(std::string_view text, Vec4 color, float size);

class Text : public Component {
 public:
  std::string text;
  float fontSize = 14;
  Vec4 color{0.196f, 0.196f, 0.196f, 1};
  TextAnchor alignment = TextAnchor::UpperLeft;
  // When false the mark-up is shown as written.
  bool richText = true;

  std::string plainText() const { return richText ? stripRichText(text) : text; }
  std::vector<TextRun> runs() const;
};

}  // namespace qm
