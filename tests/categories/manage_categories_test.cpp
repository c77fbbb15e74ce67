// The category panels over a launch: the three states of a category across launches, the
// record of downloaded categories, the generated entries and their pictures.
#include "categories/Cat.h"
#include "categories/DemoCategories.h"
#include "categories/ManageCategories.h"
#include "content/LinkOpeners.h"
#include "engine/ObjectTemplate.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "support/launch/LaunchScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// The single row is of type image and has no URL, so a launch that reads this sheet ends with one
// marker, the count OfflineStart expects.
const std::string kSheet =
    "Number,ImageTargetName,ImageTargetURL,ContentType,ImageURL,Version\n"
    "1,A,,image,,1\n";

// The category panels and ManageCategories, added to a launch as the AR scene adds them.
struct CategoryPanels {
  ManageCategories* categories = nullptr;
  SceneObject* selection = nullptr;
  SceneObject* list = nullptr;
  SceneObject* entryTemplate = nullptr;
  SceneObject* details = nullptr;
  SceneObject* download = nullptr;
  SceneObject* loader = nullptr;
  SceneObject* startPanel = nullptr;
  SceneObject* ferrowin = nullptr;
  Image* detailImage = nullptr;
  Text* title = nullptr;
  Text* description = nullptr;
  Text* downloadLabel = nullptr;
  Text* urlLabel = nullptr;
  OpenWebsite* website = nullptr;
  RectTransform* content = nullptr;

  // Binds the settings of ManageCategories after adding it, so the caller runs frames only once
  // this has returned, as launch does. The pointers lead into the given world and must not be used
  // after it is gone.
  explicit CategoryPanels(World& world, std::vector<CategoryMetadata> metadata = {}) {
    SceneObject& canvas = world.createObject("CategoryCanvas");
    selection = &canvas.createChild("CategorySelectionPanel");
    list = &selection->createChild("List");
    entryTemplate = &list->createChild("CategoryTemplate");
    buildFromRecipe(*entryTemplate, [](SceneObject& o) {
      o.addComponent<RectTransform>().sizeDelta = {300, 80};
      o.addComponent<Button>();
      o.addComponent<Cat>();
      // The order of the two children matters: the tests read an entry's title as child(0) and its
      // picture as child(1).
      o.createChild("Title").addComponent<Text>();
      o.createChild("Picture").addComponent<Image>();
    });
    details = &canvas.createChild("CategoryDetails");
    detailImage = &details->createChild("Image").addComponent<Image>();
    title = &details->createChild("Title").addComponent<Text>();
    description = &details->createChild("Description").addComponent<Text>();
    content = &details->createChild("Content").addComponent<RectTransform>();
    download = &details->createChild("DownloadPanel");
    downloadLabel = &download->createChild("Label").addComponent<Text>();
    loader = &details->createChild("LoaderPercentageSlider");
    startPanel = &details->createChild("StartPanel");
    SceneObject& link = details->createChild("Link");
    link.addComponent<Button>();
    website = &link.addComponent<OpenWebsite>();
    urlLabel = &link.createChild("Label").addComponent<Text>();
    ferrowin = &canvas.createChild("FerrowinPanel");

    categories = &world.createObject("Categories").addComponent<ManageCategories>();
    ManageCategories& m = *categories;
    m.CategoryTemplate = entryTemplate;
    m.CategorySelectionPanel = selection;
    m.CategoryDetails = details;
    m.CategoryDetailImage = detailImage;
    m.CategoryDetailTitle = title;
    m.CategoryDetailDescription = description;
    m.DownloadPanel = download;
    m.LoaderPercentageSlider = loader;
    m.StartPanel = startPanel;
    m.OpenWebsite = website;
    m.DownloadNameButton = downloadLabel;
    m.URLNameButton = urlLabel;
    m.Content = content;
    m.FerrowinPanel = ferrowin;
    m.m_CategoryMetadata = std::move(metadata);
  }

  // Which of the three state panels show: download, progress, start.
  std::vector<bool> statePanels() const { return {download->activeSelf(), loader->activeSelf(), startPanel->activeSelf()}; }
  // Builds the texts from the id so that a test can tell which category filled the panel: open(7)
  // gives "Title 7" and "About 7". The picture is null, so the picture is tested by clicking an
  // entry instead.
  void open(int id) {
    categories->OpenCategoryDetails(id, "Title " + std::to_string(id), "About " + std::to_string(id), nullptr,
                                    "Get it", "Website", "https://example.org/" + std::to_string(id));
  }
  // The template stays in the list beside its copies and has to be skipped. The rest keep their
  // child order, which lets a test compare entries()[i] with demo[i].
  std::vector<SceneObject*> entries() const {
    std::vector<SceneObject*> out;
    for (std::size_t i = 0; i < list->childCount(); ++i)
      if (&list->child(i) != entryTemplate) out.push_back(&list->child(i));
    return out;
  }
};

// In the order of statePanels. One flag is set in each, so a comparison also proves that the other
// two panels are hidden.
const std::vector<bool> kDownload{true, false, false}, kPreparing{false, true, false}, kReady{false, false, true};

// The platform and the server outlast every launch of a test and so carry over the data folder,
// the captured log and the request counts. Being declared first, they are also destroyed after the
// scene that uses them.
struct Categories : ::testing::Test {
  TestPlatform platform;
  LoopbackServer server;
  std::unique_ptr<LaunchScene> scene;
  std::unique_ptr<CategoryPanels> panels;

  // A new launch over the same data folder and preference file.
  LaunchScene& launch(std::vector<CategoryMetadata> metadata = {}) {
    // The old panels point into the old world, so they go before it, and the world goes before its
    // preferences are reopened.
    panels.reset();
    scene.reset();
    platform.reopenPreferences();
    scene = std::make_unique<LaunchScene>(platform, server);
    scene->serveSheet(kSheet);
    panels = std::make_unique<CategoryPanels>(scene->world, std::move(metadata));
    // The result is not checked, because an offline launch with nothing generated gets no marker
    // and simply uses up the 300 frames. Tests that depend on markers check them themselves.
    scene->runUntil([&] { return !scene->loader->markers.empty(); }, 300);
    scene->driver.runFrames(3);
    return *scene;
  }
  // Counts over all launches of the test, so compare with an earlier count. Searching backwards
  // from position 0 can match only at the start of a line; the same text further in does not
  // count.
  int linesStartingWith(const std::string& start) const {
    const auto& lines = platform.capture.lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
  }
};

TEST_F(Categories, startHidesTheTemplateAndTheDetailsAndBackReturnsToTheSelection) {
  launch();
  EXPECT_FALSE(panels->entryTemplate->activeSelf());
  EXPECT_FALSE(panels->details->activeSelf());
  // CategoryPanels leaves these two fields unset, so the equalities show that ManageCategories
  // found the loader and the preloader of the launch itself.
  EXPECT_EQ(panels->categories->GetSpreadsheetData, scene->loader);
  EXPECT_EQ(panels->categories->DownloadContent, scene->preloader);
  panels->open(3);
  EXPECT_TRUE(panels->details->activeSelf());
  EXPECT_FALSE(panels->selection->activeSelf());
  panels->categories->BackFromCategoryDetails();
  EXPECT_FALSE(panels->details->activeSelf());
  EXPECT_TRUE(panels->selection->activeSelf());
}

TEST_F(Categories, openingFillsTheDetailPanelAndPutsItsContentBackAtTheTop) {
  launch();
  // Stands for a panel left scrolled by an earlier category; without a reset the next one would
  // open at 250.
  panels->content->anchoredPosition = {0, 250};
  panels->open(7);
  EXPECT_EQ(panels->categories->SelectedCategoryID, 7);
  EXPECT_EQ(panels->title->text, "Title 7");
  EXPECT_EQ(panels->description->text, "About 7");
  EXPECT_EQ(panels->downloadLabel->text, "Get it");
  EXPECT_EQ(panels->urlLabel->text, "Website");
  EXPECT_EQ(panels->website->URL, "https://example.org/7");
  EXPECT_EQ(panels->content->anchoredPosition, Vec2(0, 0));
}

TEST_F(Categories, aCategoryGoesFromDownloadToReadyAndAfterARelaunchThroughPreparingToReady) {
  launch();
  panels->open(3);
  EXPECT_EQ(panels->statePanels(), kDownload);
  // The second number is the category, the first goes with the panel shown: 3 with download here,
  // 1 with start and 2 with progress below.
  EXPECT_TRUE(platform.capture.contains("3 : 3"));
  // Takes no id: it marks the category that open left in SelectedCategoryID, here 3.
  panels->categories->SetCategoryIDtoList();
  panels->open(3);
  EXPECT_EQ(panels->statePanels(), kReady);
  EXPECT_TRUE(platform.capture.contains("1 : 3"));
  panels->open(4);  // another category keeps its own state
  EXPECT_EQ(panels->statePanels(), kDownload);

  launch();
  // The list is held in memory and starts empty, while the mark in the preferences survives the
  // relaunch. A category that is marked but not listed is shown as preparing.
  EXPECT_TRUE(panels->categories->categories.empty());
  const int comparesBefore = linesStartingWith("Version: ");
  panels->open(3);
  EXPECT_EQ(panels->statePanels(), kPreparing);
  EXPECT_TRUE(platform.capture.contains("2 : 3"));
  EXPECT_EQ(linesStartingWith("Version: "), comparesBefore + 1);  // CompareVersions, once
  EXPECT_EQ(panels->categories->categories, std::vector<int>{3});
  // The opening before this one put 3 in the list, so this one goes straight to the start panel
  // and compares no versions.
  panels->open(3);
  EXPECT_EQ(panels->statePanels(), kReady);
  EXPECT_EQ(linesStartingWith("Version: "), comparesBefore + 1);
}

// Counts what reaches the store underneath.
class CountingStore final : public PreferenceStore {
 public:
  // Keeps a reference, so the real store must live as long as calls are made through this one.
  explicit CountingStore(PreferenceStore& real) : real_(real) {}
  bool has(const std::string& key) const override { return real_.has(key); }
  int get(const std::string& key) const override { return real_.get(key); }
  void set(const std::string& key, int value) override {
    ++sets;
    real_.set(key, value);
  }
  void remove(const std::string& key) override { real_.remove(key); }
  Status save() override {
    ++saves;
    return real_.save();
  }
  int sets = 0;
  int saves = 0;

 private:
  PreferenceStore& real_;
};

TEST(SetCategoryIDtoList, marksACategoryOnceAndSavesTheStoreAtOnce) {
  TestPlatform platform;
  CountingStore store(*platform.preferences);
  // Gives the world the counting store in place of platform.preferences, beside the platform's own
  // services. The store and the bundle are declared before the driver and so outlive its world.
  Platform bundle{platform.log, *platform.http, store, *platform.files, platform.pictures, *platform.device};
  FrameDriver driver;
  driver.world().provide(bundle);
  CategoryPanels panels(driver.world());
  driver.runFrames(1);
  panels.categories->SelectedCategoryID = 5;
  panels.categories->SetCategoryIDtoList();
  // The repeat must be without effect: one 5 in the list, one write and one save.
  panels.categories->SetCategoryIDtoList();
  EXPECT_EQ(panels.categories->categories, std::vector<int>{5});
  EXPECT_EQ(store.sets, 1);
  EXPECT_EQ(store.saves, 1);
  platform.reopenPreferences();  // saved, so it outlasts the launch
  // The key is the id in decimal and the value 1 is the mark.
  EXPECT_EQ(platform.preferences->get("5"), 1);
}

struct OfflineCase {
  const char* name;
  // Both the step to take and the result to expect: true also means that the offline launch offers
  // the work without internet and has its marker.
  bool generatedBefore;
};

class OfflineStart : public Categories, public ::testing::WithParamInterface<OfflineCase> {};

TEST_P(OfflineStart, offersWorkWithoutInternetOnlyOnceTheCategoriesWereGenerated) {
  launch();
  if (GetParam().generatedBefore) {
    // This launch has no category metadata, so no entry can come of it; the call alone is enough
    // for the next launch to count as generated before.
    panels->categories->GenerateCategories();
    EXPECT_TRUE(platform.capture.contains("Start Generating Categories"));
    EXPECT_FALSE(panels->ferrowin->activeSelf());
  }
  platform.device->online = false;
  launch();
  EXPECT_EQ(scene->workWithoutInternet->activeSelf(), GetParam().generatedBefore);
  EXPECT_EQ(scene->loader->markers.size(), GetParam().generatedBefore ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Launches, OfflineStart,
                         ::testing::Values(OfflineCase{"afterGenerating", true}, OfflineCase{"neverGenerated", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Entries : Categories {
  // The base class is constructed first, so the server can already give its address here.
  std::vector<DemoCategory> demo = demoCategories(server.url("/categories"), platform.pictures);
  // Also puts the pictures on the server, so call it before anything requests them.
  std::vector<CategoryMetadata> metadata() {
    std::vector<CategoryMetadata> out;
    for (const DemoCategory& d : demo) {
      server.setFile("/categories/" + d.pictureName, d.png, "image/png");
      out.push_back(d.metadata);
    }
    return out;
  }
  // Waits for the second entry's picture; the size is tested first so that e[1] exists. A wait
  // that runs out is not reported here but shows in the caller's own checks.
  void generate() {
    panels->categories->GenerateCategories();
    scene->runUntil([&] {
      auto e = panels->entries();
      return e.size() == 2 && e[1]->getComponent<Cat>()->Image != nullptr;
    }, 500);
  }
};

TEST_F(Entries, generatingMakesOneEntryPerCategoryWithItsTitlePictureAndDetails) {
  launch(metadata());
  ASSERT_EQ(demo.size(), 2u);
  generate();
  const auto entries = panels->entries();
  ASSERT_EQ(entries.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const CategoryMetadata& m = demo[i].metadata;
    EXPECT_EQ(entries[i]->name(), std::to_string(m.ID));
    EXPECT_TRUE(entries[i]->activeSelf());
    EXPECT_EQ(entries[i]->child(0).getComponent<Text>()->text, m.Category);
    const Cat* cat = entries[i]->getComponent<Cat>();
    EXPECT_EQ(cat->URL, m.URL);
    ASSERT_NE(cat->Image, nullptr);
    EXPECT_EQ(cat->Image->width, 320);
    EXPECT_TRUE(fs::exists(platform.dataFolder + "/" + demo[i].pictureName));
  }
  EXPECT_TRUE(platform.capture.contains("Cat: 0"));
  EXPECT_TRUE(platform.capture.contains("DOWNLOADED CATEGORY IMAGE: " + demo[1].metadata.ImageURL +
                                        " Image name: " + demo[1].pictureName));
  // The entries do not sit on one another.
  EXPECT_NE(entries[0]->getComponent<RectTransform>()->anchoredPosition,
            entries[1]->getComponent<RectTransform>()->anchoredPosition);

  ASSERT_TRUE(entries[1]->getComponent<Button>()->click());
  EXPECT_EQ(panels->categories->SelectedCategoryID, demo[1].metadata.ID);
  EXPECT_EQ(panels->title->text, demo[1].metadata.Category);
  // The panel shows the very picture object the entry holds, not a second load of it.
  EXPECT_EQ(panels->detailImage->picture, entries[1]->getComponent<Cat>()->Image);
  EXPECT_EQ(panels->statePanels(), kDownload);

  panels->categories->GenerateCategories();  // again: no second set of entries
  // Leaves time for entries that a repeated generation might add late.
  scene->driver.runFor(0.5);
  EXPECT_EQ(panels->entries().size(), 2u);
}

TEST_F(Entries, aLaterLaunchTakesTheCategoryPicturesFromTheCache) {
  launch(metadata());
  generate();
  // Taken after the first launch has cached the picture; the second launch must leave the number
  // as it is.
  const int requests = server.requestCount("/categories/category-1.png");
  launch(metadata());
  generate();
  EXPECT_EQ(server.requestCount("/categories/category-1.png"), requests);
  EXPECT_TRUE(platform.capture.contains("LOADED IMAGE FROM CACHE: " + demo[0].metadata.ImageURL +
                                        " Image name: " + demo[0].pictureName));
  EXPECT_NE(panels->entries()[0]->getComponent<Cat>()->Image, nullptr);
}

TEST_F(Entries, aFolderWhereAPictureWouldBeCachedIsNoCachedPicture) {
  const std::vector<CategoryMetadata> m = metadata();
  // A bare test for existence would accept this folder as the cached file. It is made before the
  // launch so that the picture is looked up with the folder in place.
  fs::create_directories(platform.dataFolder + "/" + demo[0].pictureName);
  launch(m);
  generate();
  EXPECT_FALSE(platform.capture.contains("LOADED IMAGE FROM CACHE: " + demo[0].metadata.ImageURL +
                                         " Image name: " + demo[0].pictureName));
  EXPECT_EQ(server.requestCount("/categories/" + demo[0].pictureName), 1);
  EXPECT_NE(panels->entries()[0]->getComponent<Cat>()->Image, nullptr);
}

TEST_F(Entries, aPictureThatCannotBeDownloadedLeavesTheWidgetShownAndEmptyAndCachesNothing) {
  std::vector<CategoryMetadata> m = metadata();
  m[0].ImageURL = server.url("/categories/missing.png");
  server.answerStatus("/categories/missing.png", 404);
  m[1].ImageURL = server.url("/categories/picture.gif");
  // The content is a good PNG, so the picture can be shown and only the extension in its name
  // keeps it out of the cache.
  server.setFile("/categories/picture.gif", demo[1].png, "image/png");
  launch(m);
  panels->categories->GenerateCategories();
  // The checks on the first entry run without further frames, so they rely on its failed request
  // having been logged by the time the second picture arrives.
  scene->runUntil([&] { return platform.capture.mentions("DOWNLOADED CATEGORY IMAGE: " + m[1].ImageURL); }, 500);
  const auto entries = panels->entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(platform.capture.mentions("NO SUCH URL: " + m[0].ImageURL + " Image name: missing.png. Or wrong internet connection: "));
  EXPECT_EQ(entries[0]->child(1).getComponent<Image>()->picture, nullptr);
  EXPECT_TRUE(entries[0]->child(1).activeSelf());
  EXPECT_FALSE(fs::exists(platform.dataFolder + "/missing.png"));
  // An unsupported name is shown but not cached.
  EXPECT_NE(entries[1]->child(1).getComponent<Image>()->picture, nullptr);
  EXPECT_TRUE(platform.capture.contains("Image extension is not supported"));
  EXPECT_FALSE(fs::exists(platform.dataFolder + "/picture.gif"));
}

}  // namespace
}  // namespace qm::test
