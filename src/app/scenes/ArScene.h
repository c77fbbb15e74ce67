#pragma once
// The viewer's two scenes, built in code as a scene file would hold them: the loading
// scene (index 0), which loads the AR scene in the background and switches to it, and the
// AR scene with one of each main component, its settings bound and its events wired.

#include "categories/CategoryMetadata.h"

#include <string>
#include <vector>

namespace qm {

class Scene;
class World;

inline constexpr const char* kLoadingSceneName = "Loading";
inline constexpr const char* kArSceneName = "ARCloud";

struct ArSceneSettings {
  std::string sheetKey;
  std::string sheetName;
  std::string sheetHost;  // empty: the component's own default
  // A well-textured picture on the web made into an extra target once tracking starts;
  // empty for none.
  std::string sampleImageURL;
  // The categories the selection panel offers; none gives one that stands for the whole
  // marker table.
  std::vector<CategoryMetadata> categories;
  // The admin password setting: an Argon2id hash string; empty refuses every attempt.
  std::string adminPasswordHash;
  // The links of the menu's website and contact entries.
  std::string website = "https://example.org/quillmark";
  std::string contactMail = "mailto:hello@example.org";
};

// The category offered when the scene is given none.
CategoryMetadata wholeTableCategory();

// Builds the AR scene's objects and components into scene.
void buildArScene(Scene& scene, const ArSceneSettings& settings);
void buildLoadingScene(Scene& scene);

// Registers the loading scene (index 0) and the AR scene (index 1) with world.
void registerViewerScenes(World& world, const ArSceneSettings& settings);

}  // namespace qm
