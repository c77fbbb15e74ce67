#pragma once
// The kinds of content the demo's markers show, one marker each; the scene queries tell
// whether one is on show, and the demo's summary names them.

namespace qm {

enum class DemoKind { Picture, Gallery, Video, AlphaVideo, Model };

}  // namespace qm
