// Reading a large marker table, beside the least any reader must do with the same text:
// find its line breaks.
#include "catalogue/MarkerTable.h"
#include "catalogue/TableSplitter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace qm;

// Wraps a cell in quotes and doubles those inside, so that a reader can tell them from the closing
// one: a "b" becomes "a ""b""".
std::string quoted(const std::string& cell) {
  std::string q = "\"";
  for (char c : cell) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// A sheet as editors fill one: every column, most rows a picture or a video or a model,
// many cells empty, and now and then a name or link that needs quotes.
std::string generateTable(int rows, bool quoteEverything) {
  // The fixed seed gives the same table on every run. The draws do not depend on quoteEverything,
  // so the plain and the quoted table hold the same cells and differ only in their quotes.
  std::mt19937 random(7);
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  auto number = [&](const char* const* choices, int n) { return std::string(choices[random() % n]); };
  const char* scales[] = {"1", "0.5", "1.25", "2", "0.75"};
  const char* offsets[] = {"0", "0.1", "-0.25", "0.05", "-1.5"};
  const char* angles[] = {"0", "90", "180", "-90", "45.5"};
  const char* times[] = {"08:00", "12:30", "18:00", "23:59", "00:00"};
  const char* flags[] = {"TRUE", "FALSE", "FALSE"};

  std::string text;
  // The header and the rows below walk the same list of fields, which keeps every cell under its
  // own column name.
  const auto fields = SpreadsheetContentMetadata::fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string name(fields[i].name);
    text += quoteEverything ? quoted(name) : name;
    text += i + 1 < fields.size() ? "," : "\n";
  }
  for (int r = 0; r < rows; ++r) {
    const std::string id = std::to_string(r);
    const int type = static_cast<int>(random() % 4);  // 0 picture, 1 video, 2 alpha video, 3 model
    std::vector<std::string> cells;
    // The order of the tests matters: exact names come before the prefixes that would also match
    // them, ImageURL before ImageURL with a number, AssetBundleURL before AssetBundle. The tests
    // by kind come last and take only columns no name has claimed. Several chance calls are
    // reached only for some row types, so changing a branch or a column shifts the later draws and
    // alters the rest of the table.
    for (const auto& f : fields) {
      const std::string_view n = f.name;
      std::string cell;
      if (n == "Number") cell = std::to_string(r + 1);
      else if (n == "ImageTargetName") cell = chance(10) ? "Marker " + id + ", \"north\" wall" : "Marker " + id;
      else if (n == "ImageTargetURL") cell = "https://cdn.example.org/markers/set-" + std::to_string(r % 40) + "/marker-" + id + ".png";
      else if (n == "ContentType") cell = type == 1 ? "video" : type == 2 ? "videoalpha" : type == 3 ? "object" : "";
      else if (n == "ImageURL") cell = type == 0 ? "https://cdn.example.org/pictures/picture-" + id + ".jpg" : "";
      else if (n.starts_with("ImageURL")) cell = type == 0 && chance(20) ? "https://cdn.example.org/gallery/" + id + "-" + std::string(n.substr(8)) + ".jpg" : "";
      else if (n == "ImageMaterial") cell = type == 0 && chance(50) ? "ImageTransparent" : "";
      else if (n == "AudioURL") cell = chance(15) ? "https://cdn.example.org/audio/track-" + id + ".mp3" : "";
      else if (n == "VideoMaterial") cell = type == 2 ? "VideoAlpha" : "";
      else if (n.starts_with("VideoURL")) cell = (type == 1 || type == 2) && (n == "VideoURL1" || chance(10)) ? "https://media.example.org/video/clip-" + id + "-" + std::string(n.substr(8)) + ".mp4" : "";
      else if (n.starts_with("Video") && (n.ends_with("StartTime") || n.ends_with("EndTime"))) cell = (type == 1 || type == 2) && chance(15) ? number(times, 5) : "";
      else if (n.starts_with("AssetBundleURL")) cell = type == 3 && (n == "AssetBundleURL1" || chance(10)) ? "https://assets.example.org/bundles/linux/model-" + id + "-" + std::string(n.substr(14)) : "";
      else if (n.starts_with("AssetBundle")) cell = type == 3 && chance(15) ? number(times, 5) : "";
      else if (n.starts_with("Link")) cell = n == "Link1" || chance(5) ? "https://example.org/more?marker=" + id + "&lang=en" : "";
      else if (n == "Version") cell = std::to_string(1 + r % 5);
      else if (f.kind() == FieldKind::Flag) cell = number(flags, 3);
      else if (f.kind() == FieldKind::Float) {
        if (n.ends_with("Scale") || n == "AudioVolume") cell = number(scales, 5);
        else if (n.find("Orientation") != std::string_view::npos) cell = number(angles, 5);
        else cell = number(offsets, 5);
      }
      // In the plain table only a comma or a quote forces quoting, as in the names with a "north"
      // wall. No cell holds a line break, so line breaks and rows stay one to one.
      cells.push_back(quoteEverything || cell.find_first_of(",\"") != std::string::npos ? quoted(cell) : cell);
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
      text += cells[i];
      // Rows end in a carriage return and line feed while the header ends in a line feed alone, so
      // the text holds both endings.
      text += i + 1 < cells.size() ? "," : "\r\n";
    }
  }
  return text;
}

// The first call builds both tables, whichever is asked for. The benchmarks call this before their
// timing loops, so generation is not measured, and the references stay good until the program
// ends.
const std::string& table(bool quoteEverything) {
  static const std::string plain = generateTable(10000, false);
  static const std::string quotedTable = generateTable(10000, true);
  return quoteEverything ? quotedTable : plain;
}

void BM_LineBreakScan(benchmark::State& state) {
  const std::string& text = table(state.range(0));
  for (auto _ : state) {
    std::size_t lines = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    // After the last line break p equals end, the length is zero and memchr returns null, which
    // ends the loop. For 10000 rows and the header it counts 10001.
    while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      ++lines;
      p = static_cast<const char*>(found) + 1;
    }
    // Without a use of the result the compiler could drop the whole scan.
    benchmark::DoNotOptimize(lines);
  }
  // All three benchmarks report bytes over the same text, so their rates compare directly.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_SplitRows(benchmark::State& state) {
  const std::string& text = table(state.range(0));
  for (auto _ : state) {
    // nextRow runs a splitter to its end, so each pass needs a new one. Adding up the cells gives
    // the pass a result to keep.
    TableSplitter splitter(text);
    std::size_t count = 0;
    while (splitter.nextRow()) count += splitter.cells().size();
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The result is destroyed at the end of each pass, so the time covers freeing the records as well
// as reading them.
void BM_ReadMarkerTable(benchmark::State& state) {
  const std::string& text = table(state.range(0));
  std::size_t records = 0;
  for (auto _ : state) {
    auto read = ReadMarkerTable(text);
    // A table that fails to read ends the benchmark with the reader's own message instead of a
    // time.
    if (!read) {
      state.SkipWithError(read.error().c_str());
      break;
    }
    records = read->size();
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["records"] = static_cast<double>(records);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

// Argument 0: cells quoted only where they must be; 1: every cell quoted, as the sheet exports.
BENCHMARK(BM_LineBreakScan)->ArgName("quoted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitRows)->ArgName("quoted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// The same two arguments as the scan above, so each reading time has its floor on the same text.
BENCHMARK(BM_ReadMarkerTable)->ArgName("quoted")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
