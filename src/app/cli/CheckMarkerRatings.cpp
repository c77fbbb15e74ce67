/*
 * Rates the marker pictures of a table as tracker targets and reports which of them the tracker
 * may mix up. rateTableMarkers goes through the records one download at a time, rates each new
 * picture over a shared set of background photographs, and keeps the decoded pictures. Once all
 * are in, it compares them pairwise. The text and JSON printers then only read the finished
 * ratings, and both look at a marker's error before its scores.
 */
#include "app/cli/CheckMarkerRatings.h"

#include "vision/rating/MarkerRating.h"
#include "desktop/media/OpenCvPictures.h"
#include "desktop/net/CurlHttpClient.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

namespace qm {

namespace {

// A decoded picture kept for the pairwise comparison, under the first row that uses its URL. All
// of them stay in memory until the comparison is done.
struct Downloaded {
  int row;
  Picture picture;
};

// A file that cannot be opened gives an empty string and no error, so callers learn of it only
// through the result of decoding.
std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Real scenes a poster hangs in front of: a building's front, a street of houses, a
// cluttered desk. They come with opencv-doc (install.sh installs it); the rating benchmark
// measures the rating over other photographs than these.
const char* const kBackgroundFolder = "/usr/share/doc/opencv-doc/examples/data/";
// Each name is appended straight to the folder, which therefore has to end in a slash.
const char* const kBackgroundFiles[] = {"building.jpg", "leuvenA.jpg", "stuff.jpg"};

// A photograph that is missing or does not decode is skipped without a word. The warning comes
// only when none is left, so ratings made with one or two of them carry no notice.
std::vector<Picture> ratingBackgrounds(const OpenCvPictures& pictures) {
  std::vector<Picture> out;
  for (const char* name : kBackgroundFiles)
    if (Result<Picture> p = pictures.decode(readWhole(std::string(kBackgroundFolder) + name)); p)
      out.push_back(std::move(p).value());
  if (out.empty())
    std::cerr << "quillmark check: no background photographs in " << kBackgroundFolder
              << " (install opencv-doc): the markers are rated over a generated texture, which finds them more often "
                 "than a real wall would\n";
  return out;
}

}  // namespace

MarkerRatings rateTableMarkers(const std::vector<SpreadsheetContentMetadata>& records,
                               const HttpClientSettings& settings) {
  MarkerRatings out;
  namespace fs = std::filesystem;
  // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and pattern holds the
  // folder's real name afterwards. If it fails, the caller gets empty ratings and the run goes on.
  std::string pattern = (fs::temp_directory_path() / "quillmark-markers-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::cerr << "quillmark check: cannot make a temporary folder for the marker pictures\n";
    return out;
  }
  const fs::path folder = pattern;
  OpenCvPictures pictures;
  CurlHttpClient http(pictures, settings);
  std::vector<Downloaded> downloaded;
  const std::vector<Picture> backgrounds = ratingBackgrounds(pictures);
  // One download a URL: rows that share a picture share its rating.
  std::map<std::string, std::size_t> rated;
  // Counted beforehand for the "1 of 8" in the progress lines. Rows that repeat a URL count too,
  // as they also get a line.
  int count = 0;
  for (const SpreadsheetContentMetadata& r : records)
    if (!r.ImageTargetURL.empty()) ++count;
  int done = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const SpreadsheetContentMetadata& r = records[i];
    if (r.ImageTargetURL.empty()) continue;
    ++done;
    RatedMarker m;
    m.row = static_cast<int>(i) + 2;
    m.name = r.ImageTargetName;
    m.url = r.ImageTargetURL;
    std::fprintf(stderr, "Rating marker %d of %d: row %d %s\n", done, count, m.row, m.url.c_str());
    // A repeated URL takes over the earlier result, a failure included, so a broken address is
    // tried once. Only row and name are its own. Skipping the rest also keeps the picture out of
    // the comparison, where it would be reported as confusable with itself.
    if (const auto seen = rated.find(m.url); seen != rated.end()) {
      RatedMarker copy = out.markers[seen->second];
      copy.row = m.row;
      copy.name = m.name;
      out.markers.push_back(std::move(copy));
      continue;
    }
    const fs::path file = folder / ("marker-" + std::to_string(m.row));
    HttpRequest request = http.getFile(m.url, file.string());
    // No frame loop here: poll until the client's own timeouts end the request.
    while (!request.isDone()) {
      http.poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (request.failed()) {
      // The error is worded to follow "the marker picture" in printRatings, so it has to begin
      // with a verb.
      m.error = "could not be downloaded: " + request.error();
    } else if (Result<Picture> picture = pictures.decode(readWhole(file)); !picture) {
      m.error = "is no picture the viewer can read: " + picture.error();
    } else {
      const MarkerRating rating = rateMarker(*picture, backgrounds);
      m.score = rating.score;
      m.lowers = rating.lowers;
      m.smallestWidthCm = rating.smallestWidthCm;
      m.features = rating.features;
      // The picture is moved away here, so the rating has to be made before.
      downloaded.push_back({m.row, std::move(picture).value()});
    }
    // Taken before the push, size() is the index the new entry is about to get. An index stays
    // good when the vector grows, where a pointer would not.
    rated[m.url] = out.markers.size();
    out.markers.push_back(std::move(m));
  }
  // Starting b after a compares each pair once and no picture with itself: 4 pictures make 6
  // comparisons. The work grows with the square of the number of distinct pictures.
  for (std::size_t a = 0; a < downloaded.size(); ++a)
    for (std::size_t b = a + 1; b < downloaded.size(); ++b) {
      const double share = sharedFeatureShare(downloaded[a].picture, downloaded[b].picture);
      if (share >= kConfusableShare) out.confusable.push_back({downloaded[a].row, downloaded[b].row, share});
    }
  // With an error code, a folder that cannot be removed does not throw, and the ratings are still
  // returned.
  std::error_code ec;
  fs::remove_all(folder, ec);
  return out;
}

void printRatings(const MarkerRatings& ratings) {
  std::cout << "marker ratings (0 to 100; " << kGoodMarkerScore << " and above is good):\n";
  for (const RatedMarker& m : ratings.markers) {
    std::cout << "  row " << m.row;
    if (!m.name.empty()) std::cout << " (" << m.name << ")";
    if (!m.error.empty()) {
      std::cout << ": the marker picture " << m.error << "\n";
      continue;
    }
    std::cout << ": " << m.score << (m.score >= kGoodMarkerScore ? " good" : " poor");
    if (!m.lowers.empty()) {
      std::cout << "; lowered by ";
      for (std::size_t i = 0; i < m.lowers.size(); ++i) std::cout << (i ? ", " : "") << m.lowers[i];
    }
    // A width of 0 means there is none to state, so the phrase is left out.
    if (m.smallestWidthCm > 0) {
      char width[32];
      std::snprintf(width, sizeof width, "%.1f", m.smallestWidthCm);
      std::cout << "; found from 1 m when printed at least " << width << " cm wide";
    }
    std::cout << "\n";
  }
  // Adding 0.5 before the cast rounds to the nearest whole percent: a share of 0.256 becomes 26.1
  // and prints as 26%.
  for (const ConfusablePair& p : ratings.confusable)
    std::cout << "  rows " << p.rowA << " and " << p.rowB << " may be taken for one another by the tracker ("
              << static_cast<int>(p.share * 100 + 0.5) << "% of their corners alike)\n";
}

nlohmann::json ratingsJson(const MarkerRatings& ratings) {
  nlohmann::json markers = nlohmann::json::array();
  for (const RatedMarker& m : ratings.markers) {
    nlohmann::json j{{"row", m.row}, {"ImageTargetName", m.name}, {"url", m.url}};
    // A failed marker has an "error" key and no score keys at all, so that its default score of 0
    // is not taken for a rating.
    if (!m.error.empty()) {
      j["error"] = m.error;
    } else {
      j.update({{"score", m.score}, {"good", m.score >= kGoodMarkerScore}, {"lowers", m.lowers},
                {"smallestWidthCm", m.smallestWidthCm}, {"features", m.features}});
    }
    markers.push_back(std::move(j));
  }
  nlohmann::json pairs = nlohmann::json::array();
  for (const ConfusablePair& p : ratings.confusable) pairs.push_back({{"rows", {p.rowA, p.rowB}}, {"share", p.share}});
  // goodScore goes out with the results so that a reader can place the scores without knowing the
  // threshold.
  return {{"goodScore", kGoodMarkerScore}, {"markers", markers}, {"confusable", pairs}};
}

}  // namespace qm
