#pragma once
// The media type a browser is told for a file of the data folder, from its name's
// extension: what a Blob of its bytes is labelled, for the elements that play it and for
// the downloads and shares that offer it. "application/octet-stream" for what it does not
// know; the browser then looks at the bytes.

#include <string_view>

namespace qm {

const char* mediaTypeOfPath(std::string_view path);

}  // namespace qm
