#pragma once
// Escaping text for use as a URI.

#include <string>
#include <string_view>

namespace qm {

// Percent-escapes (upper-case hex) every byte that may not stand in a URI: a space becomes
// "%20", and so do other characters outside the unreserved and reserved sets, non-ASCII
// bytes and a "%" that does not begin an escape. The reserved characters (":/?#[]@!$&'()*+,;=")
// and escapes already there are kept, so escaping an escaped URI changes nothing.
std::string escapeUriString(std::string_view text);

}  // namespace qm
