#include "app/scenes/ArScene.h"

#include "app/scenes/SceneUi.h"
#include "cache/DownloadContent.h"
#include "cache/InternetConnection.h"
#include "cache/manageLoaders.h"
#include "capture/CameraARRecorder.h"
#include "platform/VideoEncoder.h"
#include "capture/GalleryManager.h"
#include "capture/RecordButtonCustomized.h"
#include "capture/ScreenshotsForStores.h"
#include "capture/SnapshotShare.h"
#include "capture/SocialSharing.h"
#include "catalogue/GetSpreadsheetData.h"
#include "categories/Cat.h"
#include "categories/ManageCategories.h"
#include "content/LinkOpeners.h"
#include "engine/ObjectTemplate.h"
#include "content/ClickObjectToOpenURL.h"
#include "content/ManageMultipleImages.h"
#include "content/PopupControl.h"
#include "content/VideoFrameDisplay.h"
#include "content/manageImage.h"
#include "content/manageModel.h"
#include "content/manageMusic.h"
#include "content/manageVideo.h"
#include "content/manageWebsite.h"
#include "content/ContentFade.h"
#include "content/parseData.h"
#include "engine/Camera.h"
#include "engine/Picture.h"
#include "engine/PictureDrawing.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "capture/getGalleryImage.h"
#include "capture/getPredefinedImage.h"
#include "capture/getScreenshotImage.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "shell/CheckDeviceOrientation.h"
#include "shell/CheckPassword.h"
#include "shell/DeviceInfoSenderAnal.h"
#include "shell/EscapeKey.h"
#include "shell/ExitApp.h"
#include "shell/Loading.h"
#include "shell/ManageTaps.h"
#include "shell/ManageTutorial.h"
#include "shell/MenuColumn.h"
#include "shell/MenuNavigation.h"
#include "shell/OnEnableDisable.h"
#include "shell/OrientationWatch.h"
#include "shell/PageDots.h"
#include "shell/ReadableBacking.h"
#include "shell/SceneLoading.h"
#include "shell/ScreenSleep.h"
#include "shell/ScreenOrientationLock.h"
#include "shell/SetText.h"
#include "shell/SnapScrolling.h"
#include "shell/TabletCanvasScaler.h"
#include "shell/Swiping.h"
#include "shell/UnloadUnusedAssets.h"
#include "shell/ZZZSetAudioSessionCategory.h"
#include "shell/forceIntoRenderTexture.h"
#include "platform/MediaPlayers.h"
#include "platform/Platform.h"
#include "tracking/GenerateTrackers.h"
#include "tracking/ManagePermissions.h"
#include "tracking/WebImageTracker.h"

namespace qm {

namespace {

using ui::at;
using ui::centred;
using ui::fill;
using ui::Place;

// Canvas units across a marker for each kind of content plane: with these, a plane of
// scale 1 is as wide as its marker and a position of 1 moves it by one marker width.
constexpr float kImageUnitsPerWidth = 200;
constexpr float kVideoUnitsPerWidth = 2000;

// A progress bar with its percentage text, in a panel.
struct ProgressPanel {
  SceneObject* panel = nullptr;
  Slider* slider = nullptr;
  Text* text = nullptr;
};

ProgressPanel progressPanel(SceneObject& canvas, const std::string& name, const std::string& title, Vec2 offset,
                            bool shown) {
  ProgressPanel p;
  p.panel = &ui::panel(canvas, name, at({0.5f, 0}, {560, 96}, offset), ui::kPanelColour, shown);
  ui::label(*p.panel, "Title", title, at({0.5f, 1}, {540, 36}, {0, -6}), 22);
  p.slider = &ui::bar(*p.panel, name == "CachePanel" ? "CacheSlider" : "ContentSlider", at({0.5f, 0}, {500, 18}, {0, 16}));
  p.text = &ui::label(*p.panel, name == "CachePanel" ? "CachePercentageText" : "ContentPercentageText", "0%",
                      at({0.5f, 0.5f}, {200, 30}, {0, -4}), 22, TextAnchor::MiddleCenter, ui::kAccentColour);
  return p;
}

// A message panel in the middle of the screen with one action button.
SceneObject& messagePanel(SceneObject& canvas, const std::string& name, const std::string& heading,
                          const std::string& body, const std::string& caption, std::function<void()> action) {
  SceneObject& p = ui::panel(canvas, name, centred({620, 260}), ui::kPanelColour, false);
  ui::label(p, "Heading", heading, at({0.5f, 1}, {580, 50}, {0, -14}), 32, TextAnchor::MiddleCenter, ui::kAccentColour);
  ui::label(p, "Body", body, centred({580, 90}, {0, 10}), 24);
  ui::button(p, "Button", caption, at({0.5f, 0}, {260, 56}, {0, 18}), std::move(action));
  return p;
}

// What a picture that could not be downloaded is replaced by: a grey card with a crossed
// frame.
PicturePtr noImagePicture() {
  Picture p = filledPicture(400, 300, {90, 90, 90});
  const Rgb line{200, 200, 200};
  const Vec2 near{12, 12}, far{p.width - 13.0f, p.height - 13.0f};
  strokeRect(p, near, far, 8, line);
  strokeLine(p, near, far, 8, line);
  strokeLine(p, {far.x, near.y}, {near.x, far.y}, 8, line);
  return std::make_shared<const Picture>(std::move(p));
}

// The category entries of the selection panel: a row with the picture on the left and the
// title beside it; the whole row opens the category.
void buildCategoryEntry(SceneObject& entry) {
  RectTransform& rt = entry.addComponent<RectTransform>();
  rt.anchorMin = rt.anchorMax = rt.pivot = {0.5f, 1};
  rt.anchoredPosition = {0, -70};
  rt.sizeDelta = {340, 96};
  Image& back = entry.addComponent<Image>();
  back.color = {1, 1, 1, 0.12f};
  back.material = ImageMaterial::Transparent;
  entry.addComponent<Button>();
  entry.addComponent<Cat>();
  ui::label(entry, "Title", "", at({1, 0.5f}, {224, 80}, {-8, 0}), 26, TextAnchor::MiddleLeft);
  ui::element(entry, "Picture", at({0, 0.5f}, {96, 72}, {10, 0})).addComponent<Image>().preserveAspect = true;
}

// Adds a component whose settings must be in place before it wakes: the object sleeps
// while they are bound.
template <typename T, typename Bind>
T& addBound(SceneObject& o, Bind bind) {
  const bool active = o.activeSelf();
  o.setActive(false);
  T& c = o.addComponent<T>();
  bind(c);
  o.setActive(active);
  return c;
}

// A plain picture with a big number, for the built-in pictures of the upload panel.
PicturePtr numberedPicture(int n) {
  Picture p = filledPicture(160, 120, {static_cast<std::uint8_t>(60 + 50 * n), 140, static_cast<std::uint8_t>(220 - 50 * n)});
  strokeDigits(p, std::to_string(n), {58, 84}, 46, 7, {255, 255, 255});
  return std::make_shared<const Picture>(std::move(p));
}

// Runs its action when it goes: for listeners the scene puts on services that outlive it.
class ScopedListener : public Component {
 public:
  explicit ScopedListener(std::function<void()> remove) : remove_(std::move(remove)) {}
  ~ScopedListener() override {
    if (remove_) remove_();
  }

 private:
  std::function<void()> remove_;
};

// The picture of the category that stands for the whole table: a card of four small
// markers, drawn here as no table names a picture for it.
PicturePtr allMarkersPicture() {
  Picture p = filledPicture(320, 240, {30, 40, 48});
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 2; ++col) {
      const int x = 40 + col * 130, y = 20 + row * 110;
      fillRect(p, x, y, x + 110, y + 90, {245, 245, 245});
      fillRect(p, x + 14, y + 12, x + 96, y + 78, {30, 30, 30});
      const int markX = x + 24 + 40 * col, markY = y + 20 + 26 * row;
      fillRect(p, markX, markY, markX + 22, markY + 22, {72, 196, 255});
    }
  return std::make_shared<const Picture>(std::move(p));
}

}  // namespace

CategoryMetadata wholeTableCategory() {
  CategoryMetadata c;
  c.Picture = allMarkersPicture();
  c.ID = 1;
  c.Category = "All markers";
  c.Description = "Every marker of this table.";
  c.DownloadButtonName = "Download";
  c.URLButtonName = "Website";
  return c;
}

namespace {

// What every panel group builds on: the scene's camera, the object that carries the scene's
// controllers, and the screen's canvas.
struct SceneRoots {
  World& world;
  SceneObject& cameraObject;
  SceneObject& arObject;
  SceneObject& canvas;
};

struct ContentPlanes {
  SceneObject& content;
  SceneObject& imageTurn;
  SceneObject& imagePlane;
  SceneObject& videoTurn;
  SceneObject& videoPlane;
  SceneObject& modelAnchor;
};

// Content: one root that the dispatcher hangs under the found target, with the planes
// and the model anchor inside it.
ContentPlanes buildContentPlanes(Scene& scene) {
  SceneObject& content = scene.createObject("ARContent");
  SceneObject& imageTurn = content.createChild("ImageLookAtRotation");
  SceneObject& imageCanvas = ui::markerCanvas(imageTurn, "ImageCanvas", kImageUnitsPerWidth);
  SceneObject& imagePlane = ui::element(imageCanvas, "NormalImagePlane", centred({kImageUnitsPerWidth, kImageUnitsPerWidth}));
  imagePlane.addComponent<Image>();
  imagePlane.setActive(false);
  SceneObject& videoTurn = content.createChild("VideoLookAtRotation");
  SceneObject& videoCanvas = ui::markerCanvas(videoTurn, "VideoCanvas", kVideoUnitsPerWidth);
  SceneObject& videoPlane = ui::element(videoCanvas, "VideoPlane", centred({kVideoUnitsPerWidth, kVideoUnitsPerWidth}));
  videoPlane.addComponent<Image>();
  videoPlane.addComponent<VideoFrameDisplay>();
  SceneObject& modelAnchor = content.createChild("CloudImageTarget");
  return {content, imageTurn, imagePlane, videoTurn, videoPlane, modelAnchor};
}

// The frame that asks for a marker, with its hint.
SceneObject& buildScanFrame(SceneObject& canvas) {
  SceneObject& scanFrame = ui::element(canvas, "ARScanFrame", fill());
  {
    const Vec4 edge{1, 1, 1, 0.85f};
    const float side = 420, thick = 6;
    ui::panel(scanFrame, "Top", centred({side, thick}, {0, side / 2}), edge);
    ui::panel(scanFrame, "Bottom", centred({side, thick}, {0, -side / 2}), edge);
    ui::panel(scanFrame, "Left", centred({thick, side}, {-side / 2, 0}), edge);
    ui::panel(scanFrame, "Right", centred({thick, side}, {side / 2, 0}), edge);
    // Above the frame, clear of the bars that rise from the screen's foot, on a backing
    // that keeps it readable over any camera view.
    SceneObject& hint = ui::panel(scanFrame, "HintBacking", centred({480, 48}, {0, side / 2 + 40}), ui::kPanelColour);
    ui::label(hint, "Hint", "Point the camera at a marker", fill(), 26);
  }
  return scanFrame;
}

struct MenuButtons {
  Button& menuButton;
  Button& helpButton;
};

// The buttons that open the menus, under everything the menus and panels put over them.
// The menus bind them.
MenuButtons buildMenuButtons(SceneObject& canvas) {
  Button& menuButton = ui::button(canvas, "MenuButton", "Menu", at({0, 1}, {120, 56}, {20, -90}), nullptr);
  Button& helpButton = ui::button(canvas, "HelpButton", "?", at({1, 1}, {56, 56}, {-20, -20}), nullptr);
  return {menuButton, helpButton};
}

// The progress of the markers' preparation and of a marker's content, and the button that
// opens a marker's link.
void buildLoaders(const SceneRoots& roots) {
  SceneObject& canvas = roots.canvas;
  SceneObject& arObject = roots.arObject;
  ProgressPanel cache = progressPanel(canvas, "CachePanel", "Preparing markers", {0, 40}, false);
  ProgressPanel download = progressPanel(canvas, "ContentPanel", "Loading content", {0, 150}, false);

  auto& loaders = arObject.addComponent<manageLoaders>();
  auto& website = arObject.addComponent<manageWebsite>();
  Button& link = ui::button(canvas, "LinkButton", "Open link", at({1, 0}, {220, 64}, {-24, 24}),
                            [&website] { website.OpenLink(); });
  link.object().setActive(false);
  loaders.CachePanel = cache.panel;
  loaders.CacheSlider = cache.slider;
  loaders.CachePercentageText = cache.text;
  loaders.ContentPanel = download.panel;
  loaders.ContentSlider = download.slider;
  loaders.ContentPercentageText = download.text;
  loaders.LinkButton = &link.object();
}

struct MarkerServices {
  GetSpreadsheetData& loader;
  InternetConnection& connection;
  ManagePermissions& permissions;
  parseData& dispatch;
};

// The marker table, the connection, the content download, the targets made of the table
// and the dispatcher that shows a found marker's content.
MarkerServices buildMarkerServices(const SceneRoots& roots, const ArSceneSettings& settings,
                                   const ContentPlanes& planes, SceneObject& scanFrame) {
  SceneObject& arObject = roots.arObject;
  SceneObject& content = planes.content;
  auto& loader = arObject.addComponent<GetSpreadsheetData>();
  loader.Marker_SpreadsheetKey = settings.sheetKey;
  loader.Marker_SheetName = settings.sheetName;
  if (!settings.sheetHost.empty()) loader.SheetServiceHost = settings.sheetHost;
  auto& connection = arObject.addComponent<InternetConnection>();
  arObject.addComponent<CheckInternetConnection>();
  arObject.addComponent<DownloadContent>();
  arObject.addComponent<GenerateTrackers>();
  auto& permissions = arObject.addComponent<ManagePermissions>();
  auto& dispatch = arObject.addComponent<parseData>();
  dispatch.ARContent = &content;
  dispatch.ARScanFrame = &scanFrame;
  // Found, the content fades in over its marker; lost, it fades out while still on it.
  arObject.addComponent<ContentFade>().ARContent = &content;
  arObject.addComponent<ClickObjectToOpenURL>();
  return {loader, connection, permissions, dispatch};
}

// A marker's pictures on their plane, with the buttons that step through several.
void buildImageContent(const SceneRoots& roots, const ContentPlanes& planes) {
  SceneObject& arObject = roots.arObject;
  SceneObject& canvas = roots.canvas;
  SceneObject& cameraObject = roots.cameraObject;
  SceneObject& imagePlane = planes.imagePlane;
  SceneObject& imageTurn = planes.imageTurn;
  auto& image = arObject.addComponent<manageImage>();
  image.NormalImagePlane = &imagePlane;
  image.LookAtRotationObject = &imageTurn.transform();
  image.LookAtTarget = &cameraObject.transform();
  image.noImage = noImagePicture();
  auto& gallery = arObject.addComponent<ManageMultipleImages>();
  SceneObject& galleryPanel = ui::panel(canvas, "NextPreviousButtonPanel", at({0.5f, 0}, {380, 76}, {0, 24}),
                                        ui::kPanelColour, false);
  ui::button(galleryPanel, "PreviousButton", "<", at({0, 0.5f}, {80, 60}, {8, 0}), [&gallery] { gallery.PreviousImage(); });
  ui::button(galleryPanel, "NextButton", ">", at({1, 0.5f}, {80, 60}, {-8, 0}), [&gallery] { gallery.NextImage(); });
  gallery.NextPreviousButtonPanel = &galleryPanel;
  gallery.ImageNumber = &ui::label(galleryPanel, "ImageNumber", "1 / 1", centred({180, 60}), 30);
}

// A marker's video on its plane, and its music track, which keeps time with the video.
void buildVideoAndMusic(const SceneRoots& roots, const ContentPlanes& planes, parseData& dispatch) {
  World& world = roots.world;
  SceneObject& arObject = roots.arObject;
  SceneObject& cameraObject = roots.cameraObject;
  SceneObject& videoPlane = planes.videoPlane;
  SceneObject& videoTurn = planes.videoTurn;
  auto& video = arObject.addComponent<manageVideo>();
  video.NormalVideoPlane = &videoPlane;
  video.LookAtRotationObject = &videoTurn.transform();
  video.LookAtTarget = &cameraObject.transform();
  auto& music = arObject.addComponent<manageMusic>();
  video.VideoPlaying.addListener([&music] { music.PlauAudioAfterVideoStartedPlaying(); });
  // A marker's track starts again with the first frame of its video and with every loop
  // of it, so the two run together. The listeners go with the scene.
  if (Platform* platform = world.findService<Platform>(); platform && platform->videoPlayer) {
    VideoPlayer* player = platform->videoPlayer;
    const ListenerId first = player->firstFrameReady.addListener([&music] { music.PlauAudioAfterVideoStartedPlaying(); });
    const ListenerId loop = player->looped.addListener([&music] { music.PlauAudioAfterVideoStartedPlaying(); });
    arObject.addComponent<ScopedListener>([player, first, loop] {
      player->firstFrameReady.removeListener(first);
      player->looped.removeListener(loop);
    });
  }
  // A track without a video has nothing else to start it: it plays once loaded. Loading
  // ends with the marker, so a lost marker's track is never heard.
  music.TrackLoaded.addListener([&music, &dispatch] {
    if (dispatch.dataList.video.url.empty()) music.PlauAudioAfterVideoStartedPlaying();
  });
}

// A marker's model on its anchor, and the extra target made of the sample picture.
void buildModelContent(const SceneRoots& roots, const ContentPlanes& planes, const ArSceneSettings& settings) {
  SceneObject& arObject = roots.arObject;
  SceneObject& cameraObject = roots.cameraObject;
  SceneObject& modelAnchor = planes.modelAnchor;
  auto& model = arObject.addComponent<manageModel>();
  model.CloudImageTarget = &modelAnchor;
  model.ARCamera = &cameraObject.transform();
  if (!settings.sampleImageURL.empty())
    arObject.addComponent<WebImageTracker>().SampleImageURL = settings.sampleImageURL;
}

// What the connection shows when it is missing, or when a download failed.
void buildConnectionPanels(SceneObject& canvas, const MarkerServices& services) {
  InternetConnection& connection = services.connection;
  GetSpreadsheetData& loader = services.loader;
  connection.NoInternetConnection = &messagePanel(canvas, "NoInternetConnection", "No internet connection",
                                                  "Connect to the internet to get the markers.", "Check again",
                                                  [&connection] { connection.CheckInternet(); });
  connection.RepeatDownload = &messagePanel(canvas, "RepeatDownload", "Download failed",
                                            "The content could not be downloaded.", "Try again",
                                            [&connection] { connection.CheckInternetForRepeatButton(); });
  connection.WorkWithoutInternet = &messagePanel(canvas, "WorkWithoutInternet", "Offline",
                                                 "Use the markers downloaded before.", "Work offline",
                                                 [&loader] { loader.CompareVersions(); });
  // The connection panels close themselves when their button is pressed, as well. The
  // retry panel does not: offline its control keeps it up, and online the control hides it
  // before it downloads again.
  for (SceneObject* p : {connection.NoInternetConnection, connection.WorkWithoutInternet})
    p->findChild("Button")->getComponent<Button>()->onClick.addListener([p] { p->setActive(false); });
}

struct Popup {
  PopupControl& popup;
  SceneObject& popupWindow;
};

// The pop-up over everything else of the content.
Popup buildPopup(const SceneRoots& roots) {
  SceneObject& canvas = roots.canvas;
  SceneObject& arObject = roots.arObject;
  auto& popup = arObject.addComponent<PopupControl>();
  SceneObject& popupWindow = ui::panel(canvas, "PopupWindow", centred({620, 280}), ui::kPanelColour, false);
  popup.headingText = &ui::label(popupWindow, "Heading", "", at({0.5f, 1}, {580, 50}, {0, -14}), 32,
                                 TextAnchor::MiddleCenter, ui::kAccentColour);
  popup.bodyText = &ui::label(popupWindow, "Body", "", centred({580, 110}, {0, 6}), 24);
  ui::button(popupWindow, "ClosePopup", "Close", at({0.5f, 0}, {220, 56}, {0, 18}),
             [&popupWindow] { popupWindow.setActive(false); });
  popup.PopupWindow = &popupWindow;
  return {popup, popupWindow};
}

struct CategoryList {
  ManageCategories& categories;
  Button& dim;
  SceneObject& selection;
};

// Categories: a list on the left that a button opens, and a detail panel for one.
CategoryList buildCategoryList(const SceneRoots& roots, const ArSceneSettings& settings) {
  SceneObject& canvas = roots.canvas;
  SceneObject& arObject = roots.arObject;
  auto& categories = arObject.addComponent<ManageCategories>();
  categories.m_CategoryMetadata =
      settings.categories.empty() ? std::vector<CategoryMetadata>{wholeTableCategory()} : settings.categories;
  // While the list is open the view behind it dims, and a tap there closes the list.
  Button& dim = ui::button(canvas, "CategoriesBackdrop", "", fill(), nullptr, {0, 0, 0, 0.35f});
  dim.object().setActive(false);
  SceneObject& selection = ui::panel(canvas, "CategorySelectionPanel", at({0, 0.5f}, {380, 600}, {20, 0}),
                                     ui::kPanelColour, false);
  dim.onClick.addListener([&selection] { selection.setActive(false); });
  addBound<OnEnableDisable>(selection, [&dim](OnEnableDisable& c) { c.SemiTransparentPanel = &dim.object(); });
  ui::label(selection, "Heading", "Categories", at({0.5f, 1}, {340, 50}, {0, -8}), 30, TextAnchor::MiddleCenter,
            ui::kAccentColour);
  ui::button(selection, "CloseCategories", "x", at({1, 1}, {44, 44}, {-8, -8}), [&selection] { selection.setActive(false); });
  SceneObject& entry = selection.createChild("CategoryTemplate");
  buildFromRecipe(entry, buildCategoryEntry);
  categories.CategoryTemplate = &entry;
  categories.CategorySelectionPanel = &selection;
  ui::button(canvas, "CategoriesButton", "Categories", at({0, 1}, {200, 56}, {20, -20}),
             [&selection] { selection.setActive(!selection.activeSelf()); });
  return {categories, dim, selection};
}

struct CategoryDetails {
  SceneObject& detailsShade;
  SceneObject& details;
};

// The details dim the view behind them as the list does, so that what stands out
// around the panel (the scan hint above it) reads as background.
CategoryDetails buildCategoryDetails(const SceneRoots& roots, const CategoryList& list) {
  SceneObject& canvas = roots.canvas;
  SceneObject& arObject = roots.arObject;
  ManageCategories& categories = list.categories;
  SceneObject& selection = list.selection;
  SceneObject& detailsShade = ui::panel(canvas, "CategoryDetailsBackdrop", fill(), {0, 0, 0, 0.35f}, false);
  SceneObject& details = ui::panel(canvas, "CategoryDetails", centred({780, 470}), ui::kPanelColour, false);
  addBound<OnEnableDisable>(details, [&detailsShade](OnEnableDisable& c) { c.SemiTransparentPanel = &detailsShade; });
  SceneObject& detailContent = ui::element(details, "Content", fill());
  categories.Content = detailContent.getComponent<RectTransform>();
  Image& detailImage = ui::element(detailContent, "Picture", at({0, 1}, {320, 240}, {24, -24})).addComponent<Image>();
  detailImage.preserveAspect = true;
  categories.CategoryDetailImage = &detailImage;
  categories.CategoryDetailTitle = &ui::label(detailContent, "Title", "", at({1, 1}, {400, 56}, {-20, -24}), 34,
                                              TextAnchor::MiddleLeft, ui::kAccentColour);
  categories.CategoryDetailDescription =
      &ui::label(detailContent, "Description", "", at({1, 1}, {400, 180}, {-20, -90}), 24, TextAnchor::UpperLeft);
  Button& websiteButton = ui::button(detailContent, "URLButton", "Website", at({0, 0}, {240, 56}, {24, 24}), nullptr);
  categories.OpenWebsite = &websiteButton.object().addComponent<OpenWebsite>();
  categories.URLNameButton = websiteButton.object().findChild("Label")->getComponent<Text>();
  ui::button(detailContent, "BackToCategories", "Back", at({0, 0}, {120, 56}, {280, 24}),
             [&categories] { categories.BackFromCategoryDetails(); });
  SceneObject& downloadPanel = ui::element(detailContent, "DownloadPanel", at({1, 0}, {320, 80}, {-20, 14}));
  auto* preloader = arObject.getComponent<DownloadContent>();
  Button& downloadButton = ui::button(downloadPanel, "DownloadButton", "Download", centred({260, 56}),
                                [&categories, preloader] {
                                  categories.SetCategoryIDtoList();
                                  preloader->Preload();
                                });
  categories.DownloadNameButton = downloadButton.object().findChild("Label")->getComponent<Text>();
  SceneObject& preparing = ui::element(detailContent, "LoaderPercentageSlider", at({1, 0}, {320, 80}, {-20, 14}));
  ui::label(preparing, "Label", "Preparing the markers...", at({0.5f, 1}, {320, 36}), 22);
  ui::bar(preparing, "Bar", at({0.5f, 0}, {280, 16}, {0, 14}));
  SceneObject& startPanel = ui::element(detailContent, "StartPanel", at({1, 0}, {320, 80}, {-20, 14}));
  ui::button(startPanel, "StartWithCategory", "Start", centred({260, 56}), [&details, &selection] {
    details.setActive(false);
    selection.setActive(false);
  });
  categories.CategoryDetails = &details;
  categories.DownloadPanel = &downloadPanel;
  categories.LoaderPercentageSlider = &preparing;
  categories.StartPanel = &startPanel;
  return {detailsShade, details};
}

// Start-up: the welcome panel, and the camera request where the camera is not allowed.
SceneObject& buildWelcomePanel(SceneObject& canvas, ManagePermissions& permissions, ManageCategories& categories) {
  SceneObject& mainPanel = ui::panel(canvas, "MainPanel", fill(), {0.05f, 0.06f, 0.09f, 1});
  ui::label(mainPanel, "Title", "Quillmark", centred({900, 90}, {0, 120}), 64, TextAnchor::MiddleCenter, ui::kAccentColour);
  ui::label(mainPanel, "Subtitle", "Point your camera at a printed marker to bring it to life.", centred({1000, 50}, {0, 40}),
            28);
  ui::button(mainPanel, "StartButton", "Start", centred({280, 72}, {0, -80}), [&permissions, &categories] {
    categories.GenerateCategories();
    permissions.CheckPermissions();
  });
  categories.FerrowinPanel = &mainPanel;
  return mainPanel;
}

// Capture: a snapshot, a screen recording with its countdown, and sharing what was made.
RecordButtonCustomized& buildCapture(const SceneRoots& roots, PopupControl& popup) {
  World& world = roots.world;
  SceneObject& arObject = roots.arObject;
  SceneObject& canvas = roots.canvas;
  auto& galleryManager = arObject.addComponent<GalleryManager>();
  auto& sharing = arObject.addComponent<SocialSharing>();
  auto& share = arObject.addComponent<ShareButton>();
  share.SocialSharing = &sharing;
  sharing.ShareFailed.addListener(
      [&popup](const std::string&) { popup.PopupTurnOn(SocialSharing::kFailedHeading, SocialSharing::kFailedBody); });
  Button& shareButton = ui::button(canvas, "ShareButton", "Share", at({1, 0.5f}, {150, 56}, {-20, -120}),
                                   [&share] { share.Share(); });
  shareButton.object().setActive(false);
  share.button = &shareButton.object();
  auto& snapshot = arObject.addComponent<SnapshotShare>();
  snapshot.GalleryManager = &galleryManager;
  snapshot.objectsFromHide = {&canvas};
  snapshot.onScreenshotTaked.addListener([&share](const std::string& path) { share.ShowButton(path); });
  ui::button(canvas, "SnapshotButton", "Photo", at({1, 0.5f}, {150, 56}, {-20, 80}), [&snapshot] { snapshot.Snapshot(); });
  auto& recorder = arObject.addComponent<CameraARRecorder>();
  // The record button's face and caption tell its state; the time left empties, and the
  // countdown fills, along a strip at its foot, clear of the caption.
  Button& recordButton = ui::button(canvas, "RecordButton", "Record", at({1, 0.5f}, {150, 56}, {-20, 10}), nullptr);
  SceneObject& recordObject = recordButton.object();
  // Where nothing encodes frames (a browser page), a Record button could only run its timer
  // over nothing: it is not offered.
  const Platform* platform = world.findService<Platform>();
  if (!platform || !CameraARRecorder::canRecord(*platform)) recordObject.setActive(false);
  const Place strip{{0, 0}, {1, 0}, {0, 0}, {0, 6}, {0.5f, 0}};
  auto& record = ui::panel(recordObject, "TimeLeft", strip, {1, 1, 1, 0.35f}).addComponent<RecordButtonCustomized>();
  record.countdown = ui::panel(recordObject, "Countdown", strip, ui::kAccentColour).getComponent<Image>();
  record.face = recordObject.getComponent<Image>();
  record.label = recordObject.findChild("Label")->getComponent<Text>();
  record.idleColour = ui::kButtonColour;
  recordButton.onClick.addListener([&record] { record.StartStopVideoRecording(); });
  record.StartRec.addListener([&recorder] { recorder.StartRecording(); });
  record.StopRec.addListener([&recorder] { recorder.StopRecording(); });
  recorder.onVideoRecorded.addListener([&galleryManager, &share](const std::string& path) {
    galleryManager.SaveVideoToGallery(path);
    share.ShowButton(path);
  });
  arObject.addComponent<ScreenshotsForStores>().HideUIPanels = {&canvas};
  return record;
}

// What the menu's entries and the quit question call on.
struct SceneControls {
  UnloadUnusedAssets& unload;
  SceneLoader& sceneLoader;
  LoadScene& reload;
  ExitApp& exitApp;
};

// Device settings.
SceneControls buildDeviceSettings(const SceneRoots& roots) {
  SceneObject& arObject = roots.arObject;
  SceneObject& canvas = roots.canvas;
  SceneObject& cameraObject = roots.cameraObject;
  arObject.addComponent<ScreenOrientationLandscapeLeft>();
  canvas.addComponent<TabletCanvasScaler>();
  cameraObject.addComponent<forceIntoRenderTexture>();
  addBound<ScreenAliveSettings>(arObject, [](ScreenAliveSettings& c) { c.SleepSettings = SleepTimeOutSetting::NeverSleep; });
  arObject.addComponent<DontSleep>();
  arObject.addComponent<ZZZSetAudioSessionCategory>();
  arObject.addComponent<DeviceInfoSenderAnal>();
  auto& unload = arObject.addComponent<UnloadUnusedAssets>();
  auto& sceneLoader = arObject.addComponent<SceneLoader>();
  auto& reload = arObject.addComponent<LoadScene>();
  reload.scene = kArSceneName;
  auto& exitApp = arObject.addComponent<ExitApp>();
  // The watch goes with the scene's canvas: a new scene brings its own.
  addBound<OrientationWatch>(canvas, [](OrientationWatch& w) { w.destroyable = true; });
  return {unload, sceneLoader, reload, exitApp};
}

// The admin entries of the left menu, hidden until asked for.
struct AdminEntries {
  SceneObject* adminEntry;
  SceneObject* uploadEntry;
};

// The left menu: the categories, the links, the scene's controls and the admin entries.
AdminEntries buildLeftMenu(SceneObject& container, MenuNavigation& menus, float shift, Vec4 menuColour,
                           const ArSceneSettings& settings, SceneObject& selection, const SceneControls& controls) {
  UnloadUnusedAssets& unload = controls.unload;
  LoadScene& reload = controls.reload;
  SceneLoader& sceneLoader = controls.sceneLoader;
  ExitApp& exitApp = controls.exitApp;
  SceneObject& left = ui::panel(container, "LeftMenu", Place{{0, 0}, {0, 1}, {-shift, 0}, {420, 0}, {0, 0.5f}},
                                menuColour);
  Button& menuTitle = ui::button(left, "MenuTitle", "Quillmark", at({0.5f, 1}, {380, 70}, {0, -20}), nullptr,
                                 {0, 0, 0, 0});
  menuTitle.object().findChild("Label")->getComponent<Text>()->color = ui::kAccentColour;
  // The entries stand in a column that closes up over hidden ones and makes room for the
  // admin entries when they appear.
  auto& column = left.addComponent<MenuColumn>();
  column.top = 96;
  column.foot = 86;  // the link text's
  const auto menuEntry = [&](SceneObject& menu, const char* name, const char* caption, std::function<void()> action) {
    Button& b = ui::button(menu, name, caption, at({0.5f, 1}, {360, 52}), std::move(action));
    column.Entries.push_back(&b.object());
    return &b.object();
  };
  SceneObject* categoriesEntry = menuEntry(left, "CategoriesEntry", "Categories", [&selection, &menus] {
    menus.MenuPanelBack();
    selection.setActive(true);
  });
  (void)categoriesEntry;
  SceneObject* websiteEntry = menuEntry(left, "WebsiteEntry", "Website", nullptr);
  auto& site = websiteEntry->addComponent<WebSite>();
  site.Web = settings.website;
  websiteEntry->getComponent<Button>()->onClick.addListener([&site] { site.OnClick(); });
  SceneObject* mailEntry = menuEntry(left, "ContactEntry", "Contact us", nullptr);
  auto& mail = mailEntry->addComponent<MailTo>();
  mail.Mail = settings.contactMail;
  mailEntry->getComponent<Button>()->onClick.addListener([&mail] { mail.OnClick(); });
  menuEntry(left, "FreeMemoryEntry", "Free memory", [&unload] { unload.UnloadClick(); });
  menuEntry(left, "ReloadEntry", "Reload the markers", [&reload] { reload.Load(); });
  menuEntry(left, "RestartEntry", "Restart", [&sceneLoader] { sceneLoader.OnClick(); });
  menuEntry(left, "QuitEntry", "Quit", [&exitApp] { exitApp.Quit(); });
  SceneObject* adminEntry = menuEntry(left, "AdminLoginEntry", "Admin login", nullptr);
  SceneObject* uploadEntry = menuEntry(left, "UploadEntry", "Upload a marker", nullptr);
  adminEntry->setActive(false);
  uploadEntry->setActive(false);
  Text& linkText = ui::label(left, "LinkText", "", at({0.5f, 0}, {380, 60}, {0, 20}), 20);
  addBound<SetText>(linkText.object(), [&linkText](SetText& c) { c.Link = &linkText; });
  // Five quick taps on the menu's title reveal the admin entries.
  auto& taps = menuTitle.object().addComponent<ManageTaps>();
  taps.MenuOptions = {adminEntry};
  menuTitle.onClick.addListener([&taps] { taps.TriggerTap(); });
  return {adminEntry, uploadEntry};
}

// The right menu: how the viewer works, page by page, following swipes.
void buildRightMenu(SceneObject& container, float shift, Vec4 menuColour) {
  SceneObject& right = ui::panel(container, "RightMenu", Place{{1, 0}, {1, 1}, {shift, 0}, {420, 0}, {1, 0.5f}},
                                 menuColour);
  ui::label(right, "Heading", "How it works", at({0.5f, 1}, {380, 60}, {0, -20}), 32, TextAnchor::MiddleCenter,
            ui::kAccentColour);
  const char* pages[] = {"1. Print a marker, or open one on another screen.",
                         "2. Point the camera at it and hold still for a moment.",
                         "3. Tap the content to open its link; swipe for more."};
  // Swipes turn the pages only where the pages are, and only past a tap's slip.
  SceneObject& instructionArea = ui::element(right, "InstructionPages", centred({400, 320}));
  std::vector<SceneObject*> instructions;
  for (int i = 0; i < 3; ++i) {
    Text& t = ui::label(instructionArea, "Page" + std::to_string(i + 1), pages[i], centred({360, 300}), 28);
    t.object().setActive(i == 0);
    instructions.push_back(&t.object());
  }
  addBound<Swiping>(instructionArea, [&instructions](Swiping& c) {
    c.Instructions = instructions;
    c.minimumTravel = 40;
  });
}

struct Menus {
  MenuNavigation& menus;
  Button& backdrop;
  SceneObject& container;
  AdminEntries admin;
};

// Menus that slide in from either side over a backdrop that closes them.
Menus buildMenus(const SceneRoots& roots, const ArSceneSettings& settings, const MenuButtons& buttons,
                 SceneObject& selection, const SceneControls& controls) {
  SceneObject& arObject = roots.arObject;
  SceneObject& canvas = roots.canvas;
  auto& menus = arObject.addComponent<MenuNavigation>();
  Button& backdrop = ui::button(canvas, "ClosePanel", "", fill(), [&menus] { menus.MenuPanelBack(); },
                                {0, 0, 0, 0.45f});
  backdrop.object().setActive(false);
  menus.ClosePanel = &backdrop.object();
  SceneObject& container = ui::element(canvas, "MenuContainer", fill());
  menus.menuContainer = container.getComponent<RectTransform>();
  const float shift = static_cast<float>(menus.MoveSize);
  const Vec4 menuColour{0.06f, 0.07f, 0.1f, 1};
  const AdminEntries admin = buildLeftMenu(container, menus, shift, menuColour, settings, selection, controls);
  buildRightMenu(container, shift, menuColour);

  Button& menuButton = buttons.menuButton;
  Button& helpButton = buttons.helpButton;
  menuButton.onClick.addListener([&menus] { menus.MenuButton(); });
  helpButton.onClick.addListener([&menus] { menus.MenuButtonFromRight(); });
  // The Menu button stays in both orientations: the left menu holds the only way to the
  // website, contact, reload, restart, quit and admin entries. The orientation check is
  // kept for its log of each turn, with no button to hide.
  addBound<CheckDeviceOrientation>(arObject, [&backdrop](CheckDeviceOrientation& c) { c.CloseButton = &backdrop; });
  return {menus, backdrop, container, admin};
}

// The admin password panel, and what a correct password opens: the upload panel.
SceneObject& buildAdminLogin(const SceneRoots& roots, const ArSceneSettings& settings, const Menus& menuParts) {
  SceneObject& canvas = roots.canvas;
  SceneObject& arObject = roots.arObject;
  MenuNavigation& menus = menuParts.menus;
  SceneObject* adminEntry = menuParts.admin.adminEntry;
  SceneObject* uploadEntry = menuParts.admin.uploadEntry;
  SceneObject& passwordPanel = ui::panel(canvas, "PasswordPanel", centred({560, 300}), ui::kPanelColour, false);
  ui::label(passwordPanel, "Heading", "Admin login", at({0.5f, 1}, {520, 50}, {0, -14}), 30, TextAnchor::MiddleCenter,
            ui::kAccentColour);
  SceneObject& field = ui::panel(passwordPanel, "InputPassword", centred({420, 56}, {0, 30}), {1, 1, 1, 1});
  InputField& input = field.addComponent<InputField>();
  input.contentType = ContentType::Password;
  // The result of each attempt keeps its colour mark-up; its backing turns dark or light so
  // that the colour reads.
  SceneObject& messageBacking = ui::panel(passwordPanel, "MessageBacking", centred({420, 40}, {0, -30}), {0, 0, 0, 0});
  Text& message = ui::label(messageBacking, "InformationalMessage", "", fill(), 22);
  addBound<ReadableBacking>(messageBacking, [&message](ReadableBacking& c) { c.text = &message; });
  auto& check = arObject.addComponent<CheckPassword>();
  check.password = settings.adminPasswordHash;
  check.PasswordPanel = &passwordPanel;
  check.InputPassword = &input;
  check.InformationalMessage = &message;
  check.AdminLoginMenuOption = adminEntry;
  check.UploadMenuOption = uploadEntry;
  ui::button(passwordPanel, "Confirm", "Log in", at({0.5f, 0}, {200, 56}, {-110, 18}), [&check] { check.Password(); });
  ui::button(passwordPanel, "Cancel", "Cancel", at({0.5f, 0}, {200, 56}, {110, 18}),
             [&passwordPanel] { passwordPanel.setActive(false); });
  adminEntry->getComponent<Button>()->onClick.addListener([&passwordPanel, &menus] {
    menus.MenuPanelBack();
    passwordPanel.setActive(true);
  });
  return passwordPanel;
}

struct UploadPanels {
  SceneObject& cameraPanel;
  SceneObject& uploadPanel;
};

// Upload: take a picture of the camera view, or pick one, to send as a new marker.
UploadPanels buildUpload(const SceneRoots& roots, const Menus& menuParts) {
  SceneObject& canvas = roots.canvas;
  SceneObject& arObject = roots.arObject;
  MenuNavigation& menus = menuParts.menus;
  SceneObject* uploadEntry = menuParts.admin.uploadEntry;
  SceneObject& cameraPanel = ui::panel(canvas, "CameraPanel", at({0.5f, 0}, {520, 90}, {0, 20}), ui::kPanelColour, false);
  SceneObject& uploadPanel = ui::panel(canvas, "UploadUpdatePanel", centred({760, 500}), ui::kPanelColour, false);
  ui::label(uploadPanel, "Heading", "Upload a marker", at({0.5f, 1}, {700, 50}, {0, -12}), 30, TextAnchor::MiddleCenter,
            ui::kAccentColour);
  SceneObject& preview = ui::element(uploadPanel, "SelectedImage", at({0, 1}, {400, 300}, {24, -76}));
  Image& previewImage = preview.addComponent<Image>();
  previewImage.preserveAspect = true;
  // Over the empty preview, which is drawn white.
  ui::label(preview, "Placeholder", "No picture yet", fill(), 24, TextAnchor::MiddleCenter, {0.1f, 0.1f, 0.12f, 1});
  SceneObject& scanLine = ui::panel(uploadPanel, "scanLine", at({0, 1}, {400, 4}, {24, -380}), ui::kAccentColour, false);
  auto& screenshotImage = arObject.addComponent<getScreenshotImage>();
  screenshotImage.SelectedImage = &previewImage;
  screenshotImage.AllPanel = &canvas;
  screenshotImage.UploadUpdatePanel = &uploadPanel;
  screenshotImage.CameraPanel = &cameraPanel;
  screenshotImage.scanLine = &scanLine;
  ui::button(cameraPanel, "Capture", "Take the picture", centred({300, 60}),
             [&screenshotImage] { screenshotImage.Snapshot(); });
  auto& galleryImage = arObject.addComponent<getGalleryImage>();
  galleryImage.SelectedImage = &previewImage;
  ui::button(uploadPanel, "PickButton", "From the gallery", at({1, 1}, {280, 56}, {-24, -80}),
             [&galleryImage] { galleryImage.getImage(); });
  ui::button(uploadPanel, "RetakeButton", "Retake", at({1, 1}, {280, 56}, {-24, -150}), [&uploadPanel, &cameraPanel] {
    uploadPanel.setActive(false);
    cameraPanel.setActive(true);
  });
  ui::button(uploadPanel, "CloseUpload", "Close", at({1, 1}, {280, 56}, {-24, -220}),
             [&uploadPanel] { uploadPanel.setActive(false); });
  SceneObject& builtIn = ui::element(uploadPanel, "BuiltInPictures", at({1, 0}, {280, 110}, {-24, 20}));
  SceneObject& holder = ui::element(builtIn, "PictureHolder", at({0, 0.5f}, {84, 64}, {0, 0}));
  Image& templateImage = ui::element(holder, "Picture", fill()).addComponent<Image>();
  addBound<getPredefinedImage>(builtIn, [&templateImage](getPredefinedImage& c) {
    c.ImageTemplate = &templateImage;
    for (int n = 1; n <= 3; ++n) c.Images.push_back({"built-in " + std::to_string(n), numberedPicture(n)});
  });
  uploadEntry->getComponent<Button>()->onClick.addListener([&cameraPanel, &menus] {
    menus.MenuPanelBack();
    cameraPanel.setActive(true);
  });
  return {cameraPanel, uploadPanel};
}

struct Tutorial {
  SceneObject& tutorial;
  ManageTutorial& tutorialManager;
};

// The first-run tutorial, over everything, until skipped.
Tutorial buildTutorial(const SceneRoots& roots) {
  SceneObject& canvas = roots.canvas;
  SceneObject& arObject = roots.arObject;
  SceneObject& tutorial = ui::panel(canvas, "TutorialPanel", fill(), {0.04f, 0.05f, 0.08f, 1}, false);
  ui::label(tutorial, "Heading", "Welcome to Quillmark", centred({1000, 80}, {0, 160}), 48, TextAnchor::MiddleCenter,
            ui::kAccentColour);
  // Three pages that follow the finger and settle on the nearest one. Pages further off
  // lie beyond the screen's edge, as the view does not clip them.
  SceneObject& pagesView = ui::element(tutorial, "TutorialPages", centred({900, 170}, {0, 20}));
  Image& pagesArea = pagesView.addComponent<Image>();
  pagesArea.color = {1, 1, 1, 0.04f};
  pagesArea.material = ImageMaterial::Transparent;
  ScrollRect& pagesScroll = pagesView.addComponent<ScrollRect>();
  pagesScroll.vertical = false;
  constexpr float kPageGap = 400;
  SceneObject& pagesContent = ui::element(pagesView, "Pages", Place{{0, 0.5f}, {0, 0.5f}, {0, 0}, {900 * 3 + 2 * kPageGap, 170}, {0, 0.5f}});
  pagesScroll.content = pagesContent.getComponent<RectTransform>();
  const char* tutorialPages[] = {"Open the menu at the top left for categories, the website and more.",
                                 "Point the camera at a marker; its content appears on it.",
                                 "Take a photo or record a video with the buttons on the right."};
  for (int i = 0; i < 3; ++i)
    ui::label(pagesContent, "TutorialPage" + std::to_string(i + 1), tutorialPages[i],
              Place{{0, 0.5f}, {0, 0.5f}, {0, 0}, {900, 170}, {0, 0.5f}}, 30);
  auto& snap = addBound<SnapScrolling>(pagesContent, [&pagesScroll](SnapScrolling& c) {
    c.scrollRect = &pagesScroll;
    c.panOffset = static_cast<int>(kPageGap);
    c.snapSpeed = 10;
    c.onePagePerDrag = true;
  });
  // Dots under the pages: which page this is, and that there are more.
  SceneObject& dotRow = ui::element(tutorial, "PageDots", centred({120, 16}, {0, -74}));
  auto& dots = dotRow.addComponent<PageDots>();
  dots.pages = &snap;
  dots.currentColour = ui::kAccentColour;
  for (int i = 0; i < 3; ++i)
    dots.dots.push_back(ui::panel(dotRow, "PageDot" + std::to_string(i + 1), centred({14, 14}, {(i - 1) * 30.0f, 0}),
                                  dots.otherColour)
                            .getComponent<Image>());
  pagesScroll.onBeginDrag.addListener([&snap] { snap.Scrolling(true); });
  pagesScroll.onEndDrag.addListener([&snap] { snap.Scrolling(false); });
  ui::button(tutorial, "SkipButton", "Got it", centred({240, 64}, {0, -120}), nullptr);
  auto& tutorialManager = addBound<ManageTutorial>(arObject, [&tutorial](ManageTutorial& c) { c.TutorialPanel = &tutorial; });
  tutorial.findChild("SkipButton")->getComponent<Button>()->onClick.addListener([&tutorialManager] { tutorialManager.Skip(); });
  return {tutorial, tutorialManager};
}

// The camera request, put where the camera is not allowed after the welcome panel's Start.
SceneObject& buildPermissionsPanel(SceneObject& canvas, ManagePermissions& permissions, SceneObject& mainPanel) {
  SceneObject& permissionsPanel = messagePanel(canvas, "PermissionsPanel", "Camera",
                                               "Quillmark needs the camera to find markers.", "Allow",
                                               [&permissions] { permissions.AllowCameraPermissions(); });
  permissions.MainPanel = &mainPanel;
  permissions.PermissionsPanel = &permissionsPanel;
  return permissionsPanel;
}

// Quitting: a recording that is on is finished and kept first, whichever way the user
// quits (the menu, Esc, the window's close button).
SceneObject& buildQuitConfirmation(SceneObject& canvas, ExitApp& exitApp, RecordButtonCustomized& record) {
  exitApp.Quitting.addListener([&record] {
    if (record.RecordingStatus) record.StartStopVideoRecording();
  });
  SceneObject& quitPanel = messagePanel(canvas, "QuitConfirmation", "Quit Quillmark?",
                                        "A recording that is on is kept.", "Quit", [&exitApp] { exitApp.Quit(); });
  quitPanel.findChild("Button")->getComponent<RectTransform>()->anchoredPosition = {-140, 18};
  ui::button(quitPanel, "StayButton", "Stay", at({0.5f, 0}, {260, 56}, {140, 18}),
             [&quitPanel] { quitPanel.setActive(false); });
  return quitPanel;
}

}  // namespace

void buildArScene(Scene& scene, const ArSceneSettings& settings) {
  World& world = scene.world();

  SceneObject& cameraObject = scene.createObject("Main Camera");
  cameraObject.setTag("MainCamera");
  cameraObject.addComponent<Camera>();
  scene.createObject("EventSystem").addComponent<EventSystem>();
  const ContentPlanes planes = buildContentPlanes(scene);

  // The interface, over the camera view, and the object that carries the scene's
  // controllers.
  SceneObject& canvas = ui::screenCanvas(scene, "Canvas", 0);
  const SceneRoots roots{world, cameraObject, scene.createObject("AR"), canvas};
  SceneObject& scanFrame = buildScanFrame(canvas);
  const MenuButtons menuButtons = buildMenuButtons(canvas);
  buildLoaders(roots);
  const MarkerServices services = buildMarkerServices(roots, settings, planes, scanFrame);
  buildImageContent(roots, planes);
  buildVideoAndMusic(roots, planes, services.dispatch);
  buildModelContent(roots, planes, settings);
  buildConnectionPanels(canvas, services);
  const Popup popup = buildPopup(roots);
  const CategoryList categoryList = buildCategoryList(roots, settings);
  const CategoryDetails categoryDetails = buildCategoryDetails(roots, categoryList);
  SceneObject& mainPanel = buildWelcomePanel(canvas, services.permissions, categoryList.categories);
  RecordButtonCustomized& record = buildCapture(roots, popup.popup);
  const SceneControls controls = buildDeviceSettings(roots);
  const Menus menus = buildMenus(roots, settings, menuButtons, categoryList.selection, controls);
  SceneObject& passwordPanel = buildAdminLogin(roots, settings, menus);
  const UploadPanels upload = buildUpload(roots, menus);
  const Tutorial tutorial = buildTutorial(roots);
  SceneObject& permissionsPanel = buildPermissionsPanel(canvas, services.permissions, mainPanel);
  SceneObject& quitPanel = buildQuitConfirmation(canvas, controls.exitApp, record);

  // The screen's stacking, bottom to top: the view's own controls (all built straight onto
  // the canvas above), the panels they open, the sliding menus, the panels that cover the
  // whole screen, and the questions put to the user. Each layer covers those below it and
  // takes the taps that land on it.
  const auto layer = [&canvas](const char* name, std::initializer_list<SceneObject*> stack) {
    SceneObject& l = ui::element(canvas, name, fill());
    for (SceneObject* o : stack) o->setParent(&l, false);
  };
  const InternetConnection& connection = services.connection;
  // The connection panels wait under the welcome screens: the user meets them once past
  // Start.
  layer("PanelLayer", {&categoryList.dim.object(), &categoryList.selection, &categoryDetails.detailsShade,
                       &categoryDetails.details, &upload.uploadPanel, &passwordPanel, connection.NoInternetConnection,
                       connection.RepeatDownload, connection.WorkWithoutInternet});
  layer("MenuLayer", {&menus.backdrop.object(), &menus.container});
  layer("ScreenLayer", {&mainPanel, &tutorial.tutorial});
  layer("DialogLayer", {&permissionsPanel, &quitPanel, &popup.popupWindow});

  // Esc steps back through what is open, topmost first.
  MenuNavigation& menuNavigation = menus.menus;
  ManageTutorial& tutorialManager = tutorial.tutorialManager;
  addBound<EscapeKey>(roots.arObject, [&](EscapeKey& c) {
    c.Panels = {{&quitPanel, nullptr},
                {&popup.popupWindow, nullptr},
                {&passwordPanel, nullptr},
                {&upload.uploadPanel, nullptr},
                {&upload.cameraPanel, nullptr},
                {&menus.backdrop.object(), [&menuNavigation] { menuNavigation.MenuPanelBack(); }},
                {&categoryDetails.details, nullptr},
                {&categoryList.selection, nullptr},
                {&tutorial.tutorial, [&tutorialManager] { tutorialManager.Skip(); }}};
    c.QuitConfirmation = &quitPanel;
  });
}

void buildLoadingScene(Scene& scene) {
  SceneObject& canvas = ui::screenCanvas(scene, "Canvas", 0);
  ui::panel(canvas, "Background", fill(), {0.05f, 0.06f, 0.09f, 1});
  ui::label(canvas, "Title", "Quillmark", centred({900, 90}, {0, 80}), 64, TextAnchor::MiddleCenter, ui::kAccentColour);
  ui::panel(canvas, "ProgressBack", centred({600, 24}, {0, -40}), {1, 1, 1, 0.2f});
  SceneObject& fillObject = ui::panel(canvas, "Progress", centred({600, 24}, {0, -40}), ui::kAccentColour);
  fillObject.getComponent<Image>()->setFillAmount(0);
  auto& loading = scene.createObject("Loading").addComponent<Ferrowin::Loading>();
  loading.nextScene = kArSceneName;
  loading._loadingImage = fillObject.getComponent<Image>();
}

void registerViewerScenes(World& world, const ArSceneSettings& settings) {
  world.registerScene(kLoadingSceneName, [](Scene& scene) { buildLoadingScene(scene); });
  world.registerScene(kArSceneName, [settings](Scene& scene) { buildArScene(scene, settings); });
}

}  // namespace qm
