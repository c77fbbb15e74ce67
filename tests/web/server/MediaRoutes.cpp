/*
 * Encodes the clips and tones once, when the routes are added, and hands the server finished bytes
 * with their content types.
 */
#include "web/server/MediaRoutes.h"

#include "support/LoopbackServer.h"

#include <string>

namespace qm::test::web {

void addMediaRoutes(LoopbackServer& server) {
  server.setFile("/media/colours.webm", clipBytes(kColoursClip, ".webm"), "video/webm");
  server.setFile("/media/alpha.webm", clipBytes(kAlphaClip, ".webm"), "video/webm");
  server.setFile("/media/tone.wav", encodeTone(kTone), "audio/wav");
  // A copy with only the format changed, so both tones share rate and length.
  Tone ogg = kTone;
  ogg.format = SoundFormat::OggVorbis;
  server.setFile("/media/tone.ogg", encodeTone(ogg), "audio/ogg");
  server.setFile("/media/noise.bin", std::string(4096, '\x5a'), "application/octet-stream");
}

}  // namespace qm::test::web
