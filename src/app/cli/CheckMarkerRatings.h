#pragma once
// quillmark check --fetch-markers: every marker picture of a table downloaded, as the
// viewer would download it, and rated as a tracker target.

#include "catalogue/SpreadsheetContentMetadata.h"
#include "desktop/net/CurlHttpClient.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace qm {

struct RatedMarker {
  int row = 0;  // as the editor counts it
  std::string name, url;
  std::string error;  // why it could not be downloaded or decoded; then nothing else is set
  int score = 0;
  std::vector<std::string> lowers;
  double smallestWidthCm = 0;
  int features = 0;
};

struct ConfusablePair {
  int rowA = 0, rowB = 0;
  double share = 0;  // of corners the two share
};

struct MarkerRatings {
  std::vector<RatedMarker> markers;
  std::vector<ConfusablePair> confusable;
};

// Downloads the marker picture of every row that has one into a temporary folder (removed
// again), with the desktop HTTP client and its limits, and rates each. Progress goes to
// stderr, one line a marker.
MarkerRatings rateTableMarkers(const std::vector<SpreadsheetContentMetadata>& records,
                               const HttpClientSettings& http);

void printRatings(const MarkerRatings& ratings);
nlohmann::json ratingsJson(const MarkerRatings& ratings);

}  // namespace qm
