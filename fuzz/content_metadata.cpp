// The content description JSON on any text: it reads or fails with a reason, and what it
// reads holds only finite numbers.

#include "FuzzCheck.h"
#include "content/ContentMetadata.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  // Malformed text is an expected outcome here: it counts as kept behaviour as long as the error
  // says something.
  const auto read = qm::readContentMetadata(json);
  if (!read) {
    QM_FUZZ_CHECK(!read.error().empty());
    return 0;
  }
  // A second parser has to accept whatever the reader accepted, so the reader cannot be laxer than
  // JSON itself.
  QM_FUZZ_CHECK(nlohmann::json::accept(json));
  const qm::ContentMetadata& d = *read;
  // The check is on the stored floats, not on the text: 1e39 is a finite double but becomes
  // infinity as a float, whose largest value is about 3.4e38.
  for (float f : {d.image.scale, d.image.orientation, d.image.position.x, d.image.position.y, d.image.position.z,
                  d.audio.volume, d.video.scale, d.video.orientation, d.video.position.x, d.video.position.y,
                  d.video.position.z, d.asset.transform.position.x, d.asset.transform.position.y,
                  d.asset.transform.position.z, d.asset.transform.rotation.x, d.asset.transform.rotation.y,
                  d.asset.transform.rotation.z, d.asset.transform.scale.x, d.asset.transform.scale.y,
                  d.asset.transform.scale.z, d.asset.orientation})
    QM_FUZZ_CHECK(std::isfinite(f));
  return 0;
}
