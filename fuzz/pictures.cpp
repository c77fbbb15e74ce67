// Picture decoding through our bounded decoder on any bytes: a picture it returns is whole
// and no larger than the side limit, and a refusal says why.

#include "FuzzCheck.h"
#include "desktop/media/OpenCvPictures.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static const qm::OpenCvPictures pictures;
  const auto picture = pictures.decode(bytes);
  if (!picture) {
    QM_FUZZ_CHECK(!picture.error().empty());
    return 0;
  }
  const qm::Picture& p = *picture;
  QM_FUZZ_CHECK(p.valid());
  QM_FUZZ_CHECK(p.width > 0 && p.width <= qm::kMaxPictureSide);
  QM_FUZZ_CHECK(p.height > 0 && p.height <= qm::kMaxPictureSide);
  QM_FUZZ_CHECK(p.channels == 3 || p.channels == 4);
  QM_FUZZ_CHECK(p.pixels.size() == static_cast<std::size_t>(p.width) * p.height * p.channels);
  const auto header = qm::readPictureHeader(bytes);
  QM_FUZZ_CHECK(header.ok());
  return 0;
}
