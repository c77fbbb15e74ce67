/*
 * Joins host, key and sheet name into the CSV export address, escaping the last two so that a '&'
 * or space in them cannot split the query.
 */
#include "catalogue/SheetAddress.h"

namespace qm {

std::string escapeUrlComponent(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high half comes first: byte 0xE9 gives "%E9". Being unsigned, c yields indexes from 0
      // to 15.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string sheetAddress(const std::string& host, const std::string& key, const std::string& sheetName) {
  return host + "/spreadsheets/d/" + escapeUrlComponent(key) + "/gviz/tq?tqx=out:csv&sheet=" +
         escapeUrlComponent(sheetName);
}

}  // namespace qm
