#pragma once
// quillmark run: the viewer on a real marker table, looking through a webcam, a video
// file or a folder of stills, in a window or headless into a video file.

#include "desktop/media/MediaThreads.h"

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
  std::string logFile;  // the full debug log
  bool verbose = false;  // the full debug log on the terminal too, and OpenCV's warnings
  // A headless run starts as a returning user who pressed Start; this shows it as a first
  // launch instead, tutorial and Start panel included.
  bool intro = false;
  double fps = 30;  // the rate of stills and of the output of a webcam; a video file keeps its own
  std::string sampleImageURL;  // a web picture made into an extra target; empty for none
  std::string website = "https://example.org/quillmark";
  std::string contactMail = "mailto:hello@example.org";
  MediaThreads threads;  // the camera's, the players' and the encoder's share of the thread budget
};

// Exit codes of runViewer.
inline constexpr int kRunOk = 0;
inline constexpr int kRunFailed = 1;   // the camera, the output or the window could not be used
inline constexpr int kRunNoTable = 3;  // headless: no marker table was fetched or stored

void addRunCommand(CLI::App& app, RunOptions& options);
int runViewer(const RunOptions& options);

}  // namespace qm
