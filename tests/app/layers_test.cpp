// The folders of src/ stand in layers, and an include may only reach down: the engine knows
// nothing above it, the interfaces know only the engine, the tracker knows no platform service,
// the subsystems reach services only through the interfaces, and only src/app knows every
// piece. Each folder's CMake library links exactly what it may include, so a wrong include
// also breaks the build somewhere; this test names the file and line at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// The folder a path of src/ belongs to: its first part, or its first two under app/ and
// vision/ (whose subfolders are layers of their own).
std::string layerOf(const std::string& path) {
  const auto slash = path.find('/');
  if (slash == std::string::npos) return {};
  const std::string top = path.substr(0, slash);
  if (top == "app" || top == "vision") {
    const auto second = path.find('/', slash + 1);
    if (second != std::string::npos) return path.substr(0, second);
  }
  return top;
}

const std::set<std::string> kSubsystems{"catalogue", "cache", "tracking", "content", "categories", "capture", "shell"};

// What each folder may include besides itself.
std::map<std::string, std::set<std::string>> allowedLayers() {
  std::map<std::string, std::set<std::string>> allowed{
      {"engine", {}},
      {"platform", {"engine"}},
      {"vision", {"engine", "vision/detail"}},
      {"vision/detail", {"engine", "vision"}},
      {"vision/synthetic", {"engine", "platform", "vision"}},
      {"vision/rating", {"engine", "vision", "vision/synthetic"}},
      {"render", {"engine", "platform", "vision"}},
      {"services", {"engine", "platform", "vision"}},
      {"catalogue", {"engine", "platform"}},
      {"cache", {"engine", "platform", "catalogue"}},
      {"tracking", {"engine", "platform", "catalogue", "cache"}},
      {"content", {"engine", "platform", "catalogue", "cache", "tracking"}},
      {"categories", {"engine", "platform", "catalogue", "cache", "content"}},
      {"capture", {"engine", "platform"}},
      {"shell", {"engine", "platform"}},
      {"desktop", {"engine", "platform", "vision", "services"}},
      {"browser", {"engine", "platform", "vision", "services"}},
      {"app/demo", {"engine", "platform", "vision/synthetic", "desktop", "app/scenes"}},
      {"app/main", {"app/cli"}},
  };
  std::set<std::string> scenes{"engine", "platform"};
  scenes.insert(kSubsystems.begin(), kSubsystems.end());
  allowed["app/scenes"] = scenes;
  std::set<std::string> page = scenes;
  page.insert({"vision", "render", "services", "browser", "app/scenes"});
  allowed["app/web"] = page;
  std::set<std::string> cli = page;
  cli.erase("browser");
  cli.insert({"vision/synthetic", "vision/rating", "desktop", "app/demo"});
  allowed["app/cli"] = cli;
  return allowed;
}

struct Include {
  std::string file;  // relative to src/
  int line = 0;
  std::string target;
};

std::vector<Include> includesOfSrc(const fs::path& src) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::ifstream in(entry.path());
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
      ++line;
      std::smatch m;
      if (std::regex_search(text, m, kInclude) && fs::exists(src / m[1].str()))
        found.push_back({fs::relative(entry.path(), src).generic_string(), line, m[1].str()});
    }
  }
  return found;
}

// Each library of src/ (qm_library in a folder's CMakeLists.txt) and the targets it links.
struct Library {
  std::string folder;  // relative to src/
  std::vector<std::string> deps;
};

std::map<std::string, Library> librariesOfSrc(const fs::path& src) {
  static const std::regex kLibrary(R"(qm_library\(\s*(\w+)([^)]*)\))");
  std::map<std::string, Library> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (entry.path().filename() != "CMakeLists.txt") continue;
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string folder = fs::relative(entry.path().parent_path(), src).generic_string();
    for (auto m = std::sregex_iterator(text.begin(), text.end(), kLibrary); m != std::sregex_iterator(); ++m) {
      Library library{folder, {}};
      std::istringstream words((*m)[2].str());
      bool inDeps = false;
      for (std::string word; words >> word;) {
        if (word == "DEPS" || word == "PRIVATE_DEPS" || word == "FOLDERS") inDeps = word != "FOLDERS";
        else if (inDeps && word.rfind("qm_", 0) == 0) library.deps.push_back(word);
      }
      found[(*m)[1].str()] = library;
    }
  }
  return found;
}

TEST(Layers, everyLibraryOfSrcLinksOnlyTheLayersItMayUse) {
  const fs::path src = fs::path(QM_SOURCE_DIR) / "src";
  const auto allowed = allowedLayers();
  const auto libraries = librariesOfSrc(src);
  ASSERT_GT(libraries.size(), 15u) << "the libraries of " << src << " were not read";
  for (const auto& [name, library] : libraries) {
    const std::string from = layerOf(library.folder + "/");
    const auto rule = allowed.find(from);
    ASSERT_NE(rule, allowed.end()) << "src/" << from << " is a folder the layers do not know: add it";
    for (const std::string& dep : library.deps) {
      const auto target = libraries.find(dep);
      if (target == libraries.end()) continue;  // imported, not built from src/ (the browser's stb)
      const std::string to = layerOf(target->second.folder + "/");
      EXPECT_TRUE(to == from || rule->second.count(to))
          << name << " (src/" << library.folder << ") links " << dep << ", but " << from << " may not use " << to;
    }
  }
}

TEST(Layers, everyIncludeBetweenFoldersOfSrcReachesDown) {
  const fs::path src = fs::path(QM_SOURCE_DIR) / "src";
  const auto allowed = allowedLayers();
  const auto includes = includesOfSrc(src);
  ASSERT_GT(includes.size(), 500u) << "the sources of " << src << " were not read";
  for (const Include& i : includes) {
    const std::string from = layerOf(i.file), to = layerOf(i.target);
    if (from == to) continue;
    const auto rule = allowed.find(from);
    ASSERT_NE(rule, allowed.end()) << "src/" << from << " is a folder the layers do not know: add it";
    EXPECT_TRUE(rule->second.count(to)) << i.file << ":" << i.line << " includes " << i.target << ", but " << from
                                        << " may not use " << to;
  }
}

}  // namespace
}  // namespace qm::test
