#pragma once
// What kind of media a file is. By its name's extension, the media type a browser is told
// for a file of the data folder: what a Blob of its bytes is labelled, for the elements
// that play it and for the downloads and shares that offer it ("application/octet-stream"
// for what it does not know; the browser then looks at the bytes). By its first bytes,
// whether a player should take it at all.

#include <string>
#include <string_view>

namespace qm {

const char* mediaTypeOfPath(std::string_view path);

// Why bytes are no WAV, FLAC, Ogg or MP3 clip by their first bytes, or empty when they may be one.
std::string whyNoClip(std::string_view bytes);
// Why bytes are no WebM (Matroska), MP4, QuickTime or Ogg video by their first bytes, or
// empty when they may be one. A browser takes any bytes and fails only once it reads them,
// after the viewer has been told the file opened.
std::string whyNoVideo(std::string_view bytes);

}  // namespace qm
