/*
 * Encodes frames whose colour carries their number, and reads that number back from a decoded
 * picture. The bytes of a clip come from writing it to a temporary folder and loading the file
 * whole.
 */
#include "support/VideoClips.h"

#include "support/TempFolder.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qm::test {

void writeClip(const std::filesystem::path& path, const ClipSpec& spec) {
  const int fileWidth = spec.alphaPacked ? spec.width * 2 : spec.width;
  const int codec = path.extension() == ".webm" ? cv::VideoWriter::fourcc('V', 'P', '8', '0')
                                               : cv::VideoWriter::fourcc('m', 'p', '4', 'v');
  cv::VideoWriter writer(path.string(), cv::CAP_FFMPEG, codec, spec.fps, cv::Size(fileWidth, spec.height));
  if (!writer.isOpened()) throw std::runtime_error("cannot write the clip " + path.string());
  cv::Mat frame(spec.height, fileWidth, CV_8UC3);
  for (int i = 0; i < spec.frames; ++i) {
    // OpenCV orders channels blue, green, red, so red comes last; frame 3 gets red 50.
    frame.setTo(cv::Scalar(kClipBlue, kClipGreen, redOfFrame(i)));
    if (spec.disc) {
      const cv::Point centre{spec.width / 2, spec.height / 2};
      const int radius = spec.height / 4;
      cv::circle(frame, centre, radius, cv::Scalar(255, 255, 255), cv::FILLED, cv::LINE_AA);
      if (spec.alphaPacked) {
        frame(cv::Rect(spec.width, 0, spec.width, spec.height)).setTo(cv::Scalar(0, 0, 0));
        // The same disc one picture width to the right, so colour and alpha line up.
        cv::circle(frame, centre + cv::Point{spec.width, 0}, radius, cv::Scalar(255, 255, 255), cv::FILLED, cv::LINE_AA);
      }
    } else if (spec.alphaPacked) {
      frame(cv::Rect(spec.width, 0, spec.width, spec.height / 2)).setTo(cv::Scalar(255, 255, 255));
      // The lower part takes the remainder, so an odd height leaves no row unpainted: 5 rows split
      // into 2 and 3.
      frame(cv::Rect(spec.width, spec.height / 2, spec.width, spec.height - spec.height / 2)).setTo(cv::Scalar(0, 0, 0));
    }
    writer.write(frame);
  }
}

std::string clipBytes(const ClipSpec& spec, const std::string& extension) {
  TempFolder folder;
  const auto path = folder / ("clip" + extension);
  writeClip(path, spec);
  // The writer was released when writeClip returned, so the file is complete here.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

int frameNumberOf(const Picture& picture) {
  const int x = picture.width / 4, y = picture.height / 4;
  const int red = picture.pixels[(static_cast<std::size_t>(y) * picture.width + x) * picture.channels];
  // Rounding absorbs codec drift: red 53 gives 3.3 and so 3. Reds repeat every 22 frames, so frame
  // 25 also reads as 3.
  return static_cast<int>(std::lround((red - 20) / 10.0));
}

}  // namespace qm::test
