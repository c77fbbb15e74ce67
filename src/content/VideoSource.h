#pragma once
// The three kinds of video link, and the cache file name and download address of each.
//
//   https://<video share>/watch?v=ID     ID.mp4, never downloaded
//   https://<file share>/open?id=ID      ID.mp4, downloaded from https://<file share>/uc?id=ID
//   any other link                       its last "/"-segment, downloaded as it is
//
// A link is of the video-sharing kind when its lower-case text holds "youtu" anywhere.

#include <string>

namespace qm {

enum class VideoLinkKind { VideoSharing, FileSharing, Direct };

struct VideoShareHosts {
  std::string VideoShareHost;       // its watch pages
  std::string VideoShareShortHost;  // its short links
  std::string FileShareHost;        // empty: no link is of the file-sharing kind
};

struct VideoSource {
  VideoLinkKind kind = VideoLinkKind::Direct;
  std::string fileName;  // the cache file name
  std::string fetchURL;  // what is downloaded; empty for a video-sharing link
};

VideoSource videoSourceOf(const std::string& videoURL, const VideoShareHosts& hosts);

}  // namespace qm
