/*
 * Turns the sheet settings and categories into JSON text and back. Reading goes member by member
 * through one helper, which keeps the default where a member is absent or null and returns a
 * message where its type is wrong. The first such message stops the reading and becomes the error,
 * so a caller gets either complete settings or none. Writing covers just these members, so the
 * sample image, password hash and links do not survive a round trip.
 */
#include "app/scenes/SceneSettingsJson.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <type_traits>

namespace qm {
namespace {

using nlohmann::json;

// Reads member name of object into out when it is there; the error names it otherwise.
template <typename T>
std::optional<std::string> take(const json& object, const char* name, T& out, const std::string& where) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::nullopt;
  // A T other than int is checked as a text. For an int, 3 fits but 3.0 is refused, since the
  // parser keeps it as a floating-point number.
  const bool fits = std::is_same_v<T, int> ? it->is_number_integer() : it->is_string();
  if (!fits) return where + name + " must be " + (std::is_same_v<T, int> ? "a whole number" : "a text");
  out = it->get<T>();
  return std::nullopt;
}

}  // namespace

std::string sceneSettingsJson(const ArSceneSettings& settings) {
  json categories = json::array();
  for (const CategoryMetadata& c : settings.categories)
    categories.push_back({{"ID", c.ID},
                          {"Category", c.Category},
                          {"Description", c.Description},
                          {"ImageURL", c.ImageURL},
                          {"DownloadButtonName", c.DownloadButtonName},
                          {"URLButtonName", c.URLButtonName},
                          {"URL", c.URL}});
  return json{{"sheetKey", settings.sheetKey},
              {"sheetName", settings.sheetName},
              {"sheetHost", settings.sheetHost},
              {"categories", categories}}
      .dump();
}

Result<ArSceneSettings> sceneSettingsFromJson(std::string_view text) {
  // The false turns parse exceptions off, so malformed text arrives as a discarded value and is
  // caught below.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return Error{"the viewer settings are not a JSON object"};
  ArSceneSettings s;
  std::optional<std::string> wrong;
  if (!wrong) wrong = take(root, "sheetKey", s.sheetKey, "");
  if (!wrong) wrong = take(root, "sheetName", s.sheetName, "");
  if (!wrong) wrong = take(root, "sheetHost", s.sheetHost, "");
  if (auto list = root.find("categories"); !wrong && list != root.end() && !list->is_null()) {
    if (!list->is_array()) return Error{"the viewer settings' categories must be a list"};
    for (std::size_t i = 0; i < list->size() && !wrong; ++i) {
      const json& entry = (*list)[i];
      // Counted from 1 for the reader: a text as the first entry's ID ends in "category 1's ID
      // must be a whole number".
      const std::string label = "category " + std::to_string(i + 1);
      if (!entry.is_object()) return Error{"the viewer settings' " + label + " is not an object"};
      const std::string where = label + "'s ";
      CategoryMetadata c;
      for (auto [name, field] : {std::pair{"Category", &c.Category}, {"Description", &c.Description},
                                 {"ImageURL", &c.ImageURL}, {"DownloadButtonName", &c.DownloadButtonName},
                                 {"URLButtonName", &c.URLButtonName}, {"URL", &c.URL}})
        if (!wrong) wrong = take(entry, name, *field, where);
      if (!wrong) wrong = take(entry, "ID", c.ID, where);
      // A half-read category may be added here, but it never reaches the caller, because the check
      // after the loop returns the error instead.
      s.categories.push_back(std::move(c));
    }
  }
  if (wrong) return Error{"the viewer settings are not valid: " + *wrong};
  return s;
}

}  // namespace qm
