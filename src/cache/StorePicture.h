#pragma once
// Stores a downloaded picture in the cache as a fresh encoding, never as the bytes that
// came: PNG for a cache name that holds ".png" or ".PNG", JPEG for ".jpg" or ".JPG".

#include "cache/CacheNaming.h"
#include "engine/Picture.h"
#include "engine/Result.h"

#include <string>

namespace qm {

class Files;
class Pictures;

inline constexpr int kCachedJpegQuality = 75;

// Encodes picture as format and writes it to path in one piece. NotStored writes nothing
// and fails with the reason.
Status storePicture(const Pictures& pictures, Files& files, const Picture& picture, const std::string& path,
                    StoredFormat format);

}  // namespace qm
