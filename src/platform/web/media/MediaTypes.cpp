/*
 * Finds a file's media type by looking up the lower-cased text after its last dot in a small
 * table.
 */
#include "platform/web/media/MediaTypes.h"

#include <cctype>
#include <string>

namespace qm {

const char* mediaTypeOfPath(std::string_view path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // A dot before the last slash belongs to a folder, as in "v1.2/clip". The npos test keeps names
  // without a slash from failing the comparison.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "application/octet-stream";
  std::string extension(path.substr(dot + 1));
  // tolower is undefined for negative values, hence the unsigned char.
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

}  // namespace qm
