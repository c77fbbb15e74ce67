#pragma once
// The AR scene's sheet and categories as a JSON object: how the browser page hands the
// viewer what its address names, and how the demo's server tells the page its sample sheet.
//
//   {"sheetKey": "…", "sheetName": "…", "sheetHost": "…",
//    "categories": [{"ID": 1, "Category": "…", "Description": "…", "ImageURL": "…",
//                    "DownloadButtonName": "…", "URLButtonName": "…", "URL": "…"}]}
//
// Every member may be left out (the setting keeps its default); members of other names are
// ignored.

#include "app/scenes/ArScene.h"
#include "engine/Result.h"

#include <string>
#include <string_view>

namespace qm {

std::string sceneSettingsJson(const ArSceneSettings& settings);
// The error says which member is not what it should be.
Result<ArSceneSettings> sceneSettingsFromJson(std::string_view text);

}  // namespace qm
