// The model package reader on any bytes: it reads and checks a package or refuses it
// with a reason, never reading outside the bytes or beyond its limits.

#include "FuzzCheck.h"
#include "platform/desktop/GltfPackage.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qm::Status checked = qm::checkPackageBytes(std::span<const std::uint8_t>(data, size));
  if (!checked) QM_FUZZ_CHECK(!checked.error().empty());
  return 0;
}
