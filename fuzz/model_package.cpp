// The model package reader on any bytes: it reads and checks a package or refuses it
// with a reason, never reading outside the bytes or beyond its limits.

#include "FuzzCheck.h"
#include "services/packages/GltfPackage.h"
#include "desktop/media/OpenCvPictures.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qm::OpenCvPictures pictures;
  const qm::Status checked = qm::checkPackageBytes(std::span<const std::uint8_t>(data, size), pictures);
  if (!checked) QM_FUZZ_CHECK(!checked.error().empty());
  return 0;
}
