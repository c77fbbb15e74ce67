#pragma once
// Where the editors' sheet is fetched from, as CSV.

#include <string>

namespace qm {

// host + "/spreadsheets/d/" + key + "/gviz/tq?tqx=out:csv&sheet=" + name, with the key
// and the name escaped as a URL needs them (a space becomes %20).
std::string sheetAddress(const std::string& host, const std::string& key, const std::string& sheetName);

// Percent-escapes every byte but the unreserved ones (letters, digits, - . _ ~).
std::string escapeUrlComponent(const std::string& text);

}  // namespace qm
