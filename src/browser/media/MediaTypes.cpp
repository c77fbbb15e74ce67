#include "browser/media/MediaTypes.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>

namespace {

// A container's mark: magic at offset from the file's start.
struct Mark {
  std::size_t offset;
  std::string_view magic;
};

bool hasMark(std::string_view bytes, Mark mark) {
  return bytes.size() >= mark.offset && bytes.substr(mark.offset, mark.magic.size()) == mark.magic;
}

bool hasAnyMark(std::string_view bytes, std::initializer_list<Mark> marks) {
  return std::any_of(marks.begin(), marks.end(), [bytes](Mark mark) { return hasMark(bytes, mark); });
}

}  // namespace

namespace qm {

const char* mediaTypeOfPath(std::string_view path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "application/octet-stream";
  std::string extension(path.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr struct {
    const char* extension;
    const char* type;
  } kTypes[] = {
      {"png", "image/png"},   {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"}, {"webm", "video/webm"},
      {"mp4", "video/mp4"},   {"m4v", "video/mp4"},   {"mov", "video/quicktime"}, {"ogv", "video/ogg"},
      {"wav", "audio/wav"},   {"flac", "audio/flac"}, {"ogg", "audio/ogg"},  {"mp3", "audio/mpeg"},
  };
  for (const auto& t : kTypes)
    if (extension == t.extension) return t.type;
  return "application/octet-stream";
}

std::string whyNoClip(std::string_view b) {
  if (b.empty()) return "the clip is empty";
  if (hasMark(b, {0, "RIFF"}) && hasMark(b, {8, "WAVE"})) return {};
  if (hasAnyMark(b, {{0, "fLaC"}, {0, "OggS"}, {0, "ID3"}})) return {};
  // An MPEG audio frame starts with eleven set bits.
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xff && (static_cast<unsigned char>(b[1]) & 0xe0) == 0xe0)
    return {};
  return "the bytes are no WAV, FLAC, Ogg or MP3 clip";
}

std::string whyNoVideo(std::string_view b) {
  if (b.empty()) return "the file is empty";
  // A WebM file is Matroska's, which starts with its EBML header's number.
  if (hasAnyMark(b, {{0, "\x1a\x45\xdf\xa3"}, {0, "OggS"}})) return {};
  // An MP4 or QuickTime file is a row of boxes, each its size and then its type: ftyp first,
  // where older QuickTime files may start with their movie, their data or padding.
  if (hasAnyMark(b, {{4, "ftyp"}, {4, "moov"}, {4, "mdat"}, {4, "free"}, {4, "wide"}, {4, "skip"}})) return {};
  return "the bytes are no WebM, MP4, QuickTime or Ogg video";
}

}  // namespace qm
