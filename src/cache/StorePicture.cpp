/*
 * Encodes a picture as PNG or JPEG and hands the bytes to the file layer; an unsupported format or
 * a failed encoding returns an error before path is touched.
 */
#include "cache/StorePicture.h"

#include "platform/Files.h"
#include "platform/Pictures.h"

namespace qm {

Status storePicture(const Pictures& pictures, Files& files, const Picture& picture, const std::string& path,
                    StoredFormat format) {
  if (format == StoredFormat::NotStored) return Error{"Image extension is not supported"};
  Result<std::string> encoded =
      format == StoredFormat::Png ? pictures.encodePng(picture) : pictures.encodeJpeg(picture, kCachedJpegQuality);
  if (!encoded) return Error{encoded.error()};
  return files.writeAll(path, *encoded);
}

}  // namespace qm
