#pragma once
// Where the compositor's debug lines go (a font it cannot load, say): the app passes the
// debug log's writer, a test its own list. The compositor knows no log of its own.

#include <functional>
#include <string_view>

namespace qm::render {

using LineSink = std::function<void(std::string_view line)>;

}  // namespace qm::render
