#pragma once
// Finds the link of a rich-text widget under a screen position. Only what lays the text out
// knows where each character is drawn, so the text renderer provides this to the World
// (world.provide<TextLinkFinder>(...)).

#include "engine/Math.h"

#include <optional>
#include <string>

namespace qm {

class Text;

class TextLinkFinder {
 public:
  virtual ~TextLinkFinder() = default;
  // The id of the link whose characters lie under screenPoint; nothing between links.
  virtual std::optional<std::string> findIntersectingLink(const Text& text, Vec2 screenPoint) const = 0;
};

}  // namespace qm
