#pragma once
// quillmark run: the viewer on a real marker table, looking through a webcam, a video
// file or a folder of stills, in a window or headless into a video file.

#include <string>

namespace CLI {
class App;
}

namespace qm {

struct RunOptions {
  std::string sheetKey;
  std::string sheetName = "Sheet1";
  std::string sheetHost;  // empty: the spreadsheet service
  std::string camera = "0";  // a webcam index, a video file or a folder of stills
  std::string dataDir;       // empty: $XDG_DATA_HOME/quillmark
  std::string platform;      // empty: this desktop
  bool headless = false;
  std::string out;            // headless: the MP4 of the composed frames
  int frames = 0;             // 0: until the camera ends or the window closes
  int width = 1280, height = 720;
  std::string adminPasswordHash;  // the admin menu's password setting
  std::string logFile;
  std::string sampleImageURL;  // a web picture made into an extra target; empty for none
  std::string website = "https://example.org/quillmark";
  std::string contactMail = "mailto:hello@example.org";
};

void addRunCommand(CLI::App& app, RunOptions& options);
int runViewer(const RunOptions& options);

}  // namespace qm
