#pragma once
// The demo's sample content, made the same way at every run: marker posters, the marker
// table that names them, and the media each row shows (a transparent picture, a gallery
// of three, a video with an audio track, an alpha video, a model package).

#include "app/scenes/DemoKind.h"
#include "engine/Picture.h"
#include "engine/Result.h"

#include <map>
#include <string>
#include <vector>

namespace qm {

struct DemoFile {
  std::string body;
  std::string contentType;
};

// What a marker shows, for the demo's script and its summary.
const char* demoKindName(DemoKind kind);

struct DemoMarker {
  std::string name;  // the row's ImageTargetName
  DemoKind kind;
  Picture poster;    // the printed marker, as the camera sees it
  std::string posterPath;
};

struct DemoSite {
  std::string sheetKey = "quillmark-demo";
  std::string sheetName = "Markers";
  std::vector<DemoMarker> markers;
  // Served paths (the sheet's included) and their bodies.
  std::map<std::string, DemoFile> files;
  std::string sheetPath() const;  // where the sheet service answers for the table
  std::string link;               // the model row's web link
};

// Builds the site for a server at baseUrl (no trailing "/"). workFolder holds the
// temporary files that video encoding needs; nothing is left in it.
Result<DemoSite> makeDemoSite(const std::string& baseUrl, const std::string& workFolder);

// Pieces, for the tests.
std::string makeDemoWav(double seconds, int sampleRate = 22050);
// A textured cube of side `side` standing on the origin, as a binary glTF package whose
// one node is called nodeName.
std::string makeDemoCubeGlb(const std::string& nodeName, float side);

}  // namespace qm
