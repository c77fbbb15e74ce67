#pragma once
// The part of the AR scene that every marker content downloads through, over the real
// desktop services and a loopback server: on the canvas the content bar (its slider and
// percentage), the link button, the retry panel and the pop-up; on one object the progress
// indicators, the connection check, the dispatcher and the pop-up's control.
//
// A content's scene derives from it, adds its own component and objects, and runs the
// first frame itself, so that every component wakes with its settings bound.

#include "cache/InternetConnection.h"
#include "cache/manageLoaders.h"
#include "content/PopupControl.h"
#include "content/parseData.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "support/FrameDriver.h"
#include "support/LoopbackServer.h"
#include "support/TestPlatform.h"

#include <functional>
#include <string>

namespace qm::test {

struct ContentScene {
  TestPlatform platform;  // outlives the world
  LoopbackServer server;
  FrameDriver driver{0.02};
  World& world = driver.world();

  SceneObject* ui = nullptr;  // the screen's canvas
  SceneObject* contentPanel = nullptr;
  Slider* contentSlider = nullptr;
  Text* contentText = nullptr;
  SceneObject* linkButton = nullptr;
  SceneObject* repeatDownload = nullptr;
  SceneObject* popupWindow = nullptr;
  Text* heading = nullptr;
  Text* body = nullptr;
  SceneObject* ar = nullptr;
  manageLoaders* loaders = nullptr;
  parseData* dispatch = nullptr;

  ContentScene() {
    platform.attach(world);
    ui = &world.createObject("Canvas");
    contentPanel = &ui->createChild("ContentPanel");
    contentSlider = &contentPanel->createChild("ContentSlider").addComponent<Slider>();
    contentText = &contentPanel->createChild("ContentPercentageText").addComponent<Text>();
    contentPanel->setActive(false);
    linkButton = &ui->createChild("LinkButton");
    repeatDownload = &ui->createChild("RepeatDownload");
    repeatDownload->setActive(false);
    popupWindow = &ui->createChild("PopupWindow");
    heading = &popupWindow->createChild("Heading").addComponent<Text>();
    body = &popupWindow->createChild("Body").addComponent<Text>();
    popupWindow->setActive(false);

    ar = &world.createObject("AR");
    loaders = &ar->addComponent<manageLoaders>();
    loaders->ContentPanel = contentPanel;
    loaders->ContentSlider = contentSlider;
    loaders->ContentPercentageText = contentText;
    loaders->LinkButton = linkButton;
    ar->addComponent<InternetConnection>().RepeatDownload = repeatDownload;
    dispatch = &ar->addComponent<parseData>();
    PopupControl& popup = ar->addComponent<PopupControl>();
    popup.PopupWindow = popupWindow;
    popup.headingText = heading;
    popup.bodyText = body;
  }

  // Frames on the manual clock until done holds, at most maxFrames.
  bool runUntil(const std::function<bool()>& done, int maxFrames = 3000) {
    return driver.runUntil(done, maxFrames, 0.001);
  }
  // The path of a file in the cache, the data folder.
  std::string cached(const std::string& name) const { return platform.dataFolder + "/" + name; }
  const LogCapture& log() const { return platform.capture; }
};

}  // namespace qm::test
