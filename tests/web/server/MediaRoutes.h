#pragma once
// The media routes of qm_web_test_server, for the browser's players: small clips written
// by the test support's writers when the server starts, in the kinds a browser plays.
//
//   /media/colours.webm   kColoursClip in WebM (VP8): one flat colour a frame
//   /media/alpha.webm     kAlphaClip: the same colours beside an alpha half, opaque above
//   /media/tone.wav       kTone as WAV
//   /media/tone.ogg       kTone as Ogg Vorbis
//   /media/noise.bin      bytes that are no clip of any kind

#include "support/SoundFiles.h"
#include "support/VideoClips.h"

namespace qm::test {
class LoopbackServer;
}

namespace qm::test::web {

inline constexpr ClipSpec kColoursClip{.width = 64, .height = 48, .frames = 20, .fps = 10};
inline constexpr ClipSpec kAlphaClip{.width = 64, .height = 48, .frames = 20, .fps = 10, .alphaPacked = true};
inline constexpr Tone kTone{.format = SoundFormat::Wav, .sampleRate = 8000, .seconds = 1};

// Adds them; native only.
void addMediaRoutes(LoopbackServer& server);

}  // namespace qm::test::web
