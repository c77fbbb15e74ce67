/*
 * Sorts a video link by searching its lower-case text, then builds the cache file name and
 * download address from the link as given, so an ID keeps its letter case. The tests run in order
 * and the first match returns, so a link that would pass both is a video-sharing one.
 */
#include "content/VideoSource.h"

#include <algorithm>
#include <cctype>

namespace qm {
namespace {

std::string lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Every occurrence, in the exact letter case.
std::string replacedAll(std::string s, const std::string& from, const std::string& to) {
  // An empty search text is found at every position, so the loop below would never end.
  if (from.empty()) return s;
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

}  // namespace

VideoSource videoSourceOf(const std::string& videoURL, const VideoShareHosts& hosts) {
  const std::string lower = lowered(videoURL);
  VideoSource source;
  if (lower.find("youtu") != std::string::npos) {
    std::string id = videoURL;
    for (const std::string& prefix :
         {"https://" + hosts.VideoShareHost + "/watch?v=", "https://" + hosts.VideoShareShortHost + "/",
          "http://" + hosts.VideoShareHost + "/watch?v=", "http://" + hosts.VideoShareShortHost + "/"})
      id = replacedAll(id, prefix, "");
    source.kind = VideoLinkKind::VideoSharing;
    source.fileName = id + ".mp4";
    return source;
  }
  // An empty host would be found in every link, so it is ruled out before the search.
  if (!hosts.FileShareHost.empty() && lower.find(lowered(hosts.FileShareHost)) != std::string::npos) {
    const std::string prefix = "https://" + hosts.FileShareHost + "/open?id=";
    source.kind = VideoLinkKind::FileSharing;
    source.fileName = replacedAll(videoURL, prefix, "") + ".mp4";
    // The download stays on https, as the link the editor gave.
    source.fetchURL = replacedAll(videoURL, prefix, "https://" + hosts.FileShareHost + "/uc?id=");
    return source;
  }
  // "host/a/clip.mp4" gives "clip.mp4"; a link ending in "/" gives an empty name.
  const auto slash = videoURL.rfind('/');
  source.fileName = slash == std::string::npos ? videoURL : videoURL.substr(slash + 1);
  source.fetchURL = videoURL;
  return source;
}

}  // namespace qm
