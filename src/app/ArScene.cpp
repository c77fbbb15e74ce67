/*
 * Builds the viewer's two scenes in code, as trees of objects with components on them.
 * registerViewerScenes hands the world one builder for each scene, and a builder runs when it is
 * given a scene to fill. In the main scene nearly all behaviour sits in components on one object,
 * "AR"; the builder joins them to the interface by plain pointers in one direction and button
 * callbacks in the other. A component is therefore added before the button whose callback uses it,
 * and its panel pointers are set once those panels exist.
 */
#include "app/ArScene.h"

#include "app/SceneUi.h"
#include "cache/DownloadContent.h"
#include "cache/InternetConnection.h"
#include "cache/manageLoaders.h"
#include "catalogue/GetSpreadsheetData.h"
#include "content/ClickObjectToOpenURL.h"
#include "content/PopupControl.h"
#include "content/manageWebsite.h"
#include "content/parseData.h"
#include "engine/Camera.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "tracking/GenerateTrackers.h"
#include "tracking/ManagePermissions.h"
#include "tracking/WebImageTracker.h"

namespace qm {

namespace {

using ui::at;
using ui::centred;
using ui::fill;

// Canvas units across a marker for each kind of content plane: with these, a plane of
// scale 1 is as wide as its marker and a position of 1 moves it by one marker width.
constexpr float kImageUnitsPerWidth = 200;
// Ten times as fine as the picture canvas: an offset of 200 units is a whole marker width there,
// but a tenth of one here.
constexpr float kVideoUnitsPerWidth = 2000;

// A progress bar with its percentage text, in a panel.
struct ProgressPanel {
  // These point into the scene's tree and own nothing; progressPanel fills all three before it
  // returns.
  SceneObject* panel = nullptr;
  Slider* slider = nullptr;
  Text* text = nullptr;
};

// The panel's name also picks the names of its children: "CachePanel" gets the Cache names and any
// other name gets the Content ones. A third kind of panel would need its own case to have names of
// its own.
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
  // Starts hidden; whoever is given the returned object has to activate it.
  SceneObject& p = ui::panel(canvas, name, centred({620, 260}), ui::kPanelColour, false);
  ui::label(p, "Heading", heading, at({0.5f, 1}, {580, 50}, {0, -14}), 32, TextAnchor::MiddleCenter, ui::kAccentColour);
  ui::label(p, "Body", body, centred({580, 90}, {0, 10}), 24);
  // The child's name "Button" matters: buildArScene looks it up by that name to add the listener
  // that closes the panel.
  ui::button(p, "Button", caption, at({0.5f, 0}, {260, 56}, {0, 18}), std::move(action));
  return p;
}

}  // namespace

// Fills an empty scene from the settings. The callbacks made here hold references to components
// and panels and run long after this function has returned, so those objects must keep their
// addresses for as long as the buttons can be pressed. No callback holds a reference to the
// settings.
void buildArScene(Scene& scene, const ArSceneSettings& settings) {
  World& world = scene.world();

  SceneObject& cameraObject = scene.createObject("Main Camera");
  cameraObject.setTag("MainCamera");
  cameraObject.addComponent<Camera>().fieldOfView = settings.fieldOfView;
  scene.createObject("EventSystem").addComponent<EventSystem>();

  // Content: one root that the dispatcher hangs under the found target, with the planes
  // and the model anchor inside it.
  SceneObject& content = scene.createObject("ARContent");
  // The plane sits inside a canvas, and the canvas inside this outer object. Turning the outer
  // object turns both together and leaves the plane's own offset, in canvas units, as it was.
  SceneObject& imageTurn = content.createChild("ImageLookAtRotation");
  SceneObject& imageCanvas = ui::markerCanvas(imageTurn, "ImageCanvas", kImageUnitsPerWidth);
  // The plane is as wide as the canvas measure of one marker, 200 of 200 units, which is what
  // makes scale 1 mean one marker width.
  SceneObject& imagePlane = ui::element(imageCanvas, "NormalImagePlane", centred({kImageUnitsPerWidth, kImageUnitsPerWidth}));
  imagePlane.addComponent<Image>();
  imagePlane.setActive(false);
  SceneObject& videoTurn = content.createChild("VideoLookAtRotation");
  SceneObject& videoCanvas = ui::markerCanvas(videoTurn, "VideoCanvas", kVideoUnitsPerWidth);
  SceneObject& videoPlane = ui::element(videoCanvas, "VideoPlane", centred({kVideoUnitsPerWidth, kVideoUnitsPerWidth}));
  videoPlane.addComponent<Image>();
  SceneObject& modelAnchor = content.createChild("CloudImageTarget");
  (void)imagePlane;
  (void)videoPlane;
  (void)modelAnchor;

  // The interface, over the camera view.
  SceneObject& canvas = ui::screenCanvas(scene, "Canvas", 0);
  SceneObject& scanFrame = ui::element(canvas, "ARScanFrame", fill());
  {
    const Vec4 edge{1, 1, 1, 0.85f};
    // Each bar is centred on its edge of the square, 210 from the middle, so it reaches 3 units to
    // either side of that edge. The hint is centred 244 below the middle, clear of the bottom bar.
    const float side = 420, thick = 6;
    ui::panel(scanFrame, "Top", centred({side, thick}, {0, side / 2}), edge);
    ui::panel(scanFrame, "Bottom", centred({side, thick}, {0, -side / 2}), edge);
    ui::panel(scanFrame, "Left", centred({thick, side}, {-side / 2, 0}), edge);
    ui::panel(scanFrame, "Right", centred({thick, side}, {side / 2, 0}), edge);
    ui::label(scanFrame, "Hint", "Point the camera at a marker", at({0.5f, 0.5f}, {700, 40}, {0, -side / 2 - 34}), 26);
  }

  // The two offsets are 110 apart and a panel is 96 high, so both can be on show at once with a
  // gap of 14 between them.
  ProgressPanel cache = progressPanel(canvas, "CachePanel", "Preparing markers", {0, 40}, false);
  ProgressPanel download = progressPanel(canvas, "ContentPanel", "Loading content", {0, 150}, false);

  SceneObject& arObject = scene.createObject("AR");
  auto& loaders = arObject.addComponent<manageLoaders>();
  // Made before the link button, whose callback keeps a reference to it. More components are added
  // to the same object afterwards, so adding one must not move those already there.
  auto& website = arObject.addComponent<manageWebsite>();
  Button& link = ui::button(canvas, "LinkButton", "Open link", at({1, 0}, {220, 64}, {-24, 24}),
                            [&website] { website.OpenLink(); });
  // The button starts hidden. The loaders get its whole object below, not just the Button
  // component, so that they can switch it on and off.
  link.object().setActive(false);
  loaders.CachePanel = cache.panel;
  loaders.CacheSlider = cache.slider;
  loaders.CachePercentageText = cache.text;
  loaders.ContentPanel = download.panel;
  loaders.ContentSlider = download.slider;
  loaders.ContentPercentageText = download.text;
  loaders.LinkButton = &link.object();

  auto& loader = arObject.addComponent<GetSpreadsheetData>();
  loader.Marker_SpreadsheetKey = settings.sheetKey;
  loader.Marker_SheetName = settings.sheetName;
  // An empty host leaves the component's own default in place instead of overwriting it with
  // nothing.
  if (!settings.sheetHost.empty()) loader.SheetServiceHost = settings.sheetHost;
  auto& connection = arObject.addComponent<InternetConnection>();
  arObject.addComponent<CheckInternetConnection>();
  arObject.addComponent<DownloadContent>();
  arObject.addComponent<GenerateTrackers>();
  auto& permissions = arObject.addComponent<ManagePermissions>();
  auto& dispatch = arObject.addComponent<parseData>();
  // The dispatcher gets the content root rather than the single planes, so it can move or hide
  // everything under a target as one.
  dispatch.ARContent = &content;
  dispatch.ARScanFrame = &scanFrame;
  arObject.addComponent<ClickObjectToOpenURL>();
  // Without a sample address the scene has no WebImageTracker at all, so code that looks for one
  // has to cope with its absence.
  if (!settings.sampleImageURL.empty())
    arObject.addComponent<WebImageTracker>().SampleImageURL = settings.sampleImageURL;

  // Component and panel refer to each other: the panel's button calls the component, and the
  // component holds the panel to show it. The component has to come first, as the callback
  // captures it by reference.
  connection.NoInternetConnection = &messagePanel(canvas, "NoInternetConnection", "No internet connection",
                                                  "Connect to the internet to get the markers.", "Check again",
                                                  [&connection] { connection.CheckInternet(); });
  connection.RepeatDownload = &messagePanel(canvas, "RepeatDownload", "Download failed",
                                            "The content could not be downloaded.", "Try again",
                                            [&connection] { connection.CheckInternetForRepeatButton(); });
  // This button goes straight to the table loader, unlike the two above, which ask the connection
  // component to check again.
  connection.WorkWithoutInternet = &messagePanel(canvas, "WorkWithoutInternet", "Offline",
                                                 "Use the markers downloaded before.", "Work offline",
                                                 [&loader] { loader.CompareVersions(); });
  // Each message panel closes itself when its button is pressed, as well.
  for (SceneObject* p : {connection.NoInternetConnection, connection.RepeatDownload, connection.WorkWithoutInternet})
    p->findChild("Button")->getComponent<Button>()->onClick.addListener([p] { p->setActive(false); });

  // The pop-up over everything else of the content.
  auto& popup = arObject.addComponent<PopupControl>();
  SceneObject& popupWindow = ui::panel(canvas, "PopupWindow", centred({620, 280}), ui::kPanelColour, false);
  // Heading and body start empty; PopupControl holds pointers to both labels, and to the window,
  // to fill and show them.
  popup.headingText = &ui::label(popupWindow, "Heading", "", at({0.5f, 1}, {580, 50}, {0, -14}), 32,
                                 TextAnchor::MiddleCenter, ui::kAccentColour);
  popup.bodyText = &ui::label(popupWindow, "Body", "", centred({580, 110}, {0, 6}), 24);
  ui::button(popupWindow, "Close", "Close", at({0.5f, 0}, {220, 56}, {0, 18}),
             [&popupWindow] { popupWindow.setActive(false); });
  popup.PopupWindow = &popupWindow;

  // Start-up: the welcome panel, and the camera request where the camera is not allowed.
  SceneObject& mainPanel = ui::panel(canvas, "MainPanel", fill(), {0.05f, 0.06f, 0.09f, 0.78f});
  ui::label(mainPanel, "Title", "Quillmark", centred({900, 90}, {0, 120}), 64, TextAnchor::MiddleCenter, ui::kAccentColour);
  ui::label(mainPanel, "Subtitle", "Point your camera at a printed marker to bring it to life.", centred({1000, 50}, {0, 40}),
            28);
  // The callback does not hide the welcome panel itself. ManagePermissions is given that panel
  // below and decides what becomes of it.
  ui::button(mainPanel, "StartButton", "Start", centred({280, 72}, {0, -80}),
             [&permissions] { permissions.CheckPermissions(); });
  // Left out of the closing loop above on purpose of its wiring: pressing "Allow" only calls the
  // component, which holds this panel and can keep it up until the request is settled.
  SceneObject& permissionsPanel = messagePanel(canvas, "PermissionsPanel", "Camera",
                                               "Quillmark needs the camera to find markers.", "Allow",
                                               [&permissions] { permissions.AllowCameraPermissions(); });
  // Set after the callbacks that lead to their use, which is in time because a button can be
  // pressed only once the scene is built.
  permissions.MainPanel = &mainPanel;
  permissions.PermissionsPanel = &permissionsPanel;
  (void)world;
}

// Needs no settings and adds no behaviour of its own: it lays out a still picture with a bar for
// other code to move.
void buildLoadingScene(Scene& scene) {
  SceneObject& canvas = ui::screenCanvas(scene, "Canvas", 0);
  ui::panel(canvas, "Background", fill(), {0.05f, 0.06f, 0.09f, 1});
  ui::label(canvas, "Title", "Quillmark", centred({900, 90}, {0, 80}), 64, TextAnchor::MiddleCenter, ui::kAccentColour);
  ui::panel(canvas, "ProgressBack", centred({600, 24}, {0, -40}), {1, 1, 1, 0.2f});
  // Lies exactly over "ProgressBack", with the same size and offset, so that the filled part
  // covers the pale bar as it grows.
  SceneObject& fillObject = ui::panel(canvas, "Progress", centred({600, 24}, {0, -40}), ui::kAccentColour);
  // At 0 nothing of the accent bar shows, only the pale one behind it.
  fillObject.getComponent<Image>()->setFillAmount(0);
}

void registerViewerScenes(World& world, const ArSceneSettings& settings) {
  world.registerScene(kLoadingSceneName, [](Scene& scene) { buildLoadingScene(scene); });
  // The settings are captured by value because the builder may run after the caller's own object
  // is gone.
  world.registerScene(kArSceneName, [settings](Scene& scene) { buildArScene(scene, settings); });
}

}  // namespace qm
