#pragma once
// A dispatcher in a small AR scene of its own, over the real desktop services: the scan
// frame, the content root with recording content components, the link button of the
// progress indicators, the marker's link and the pointer. The variant clock and draw are
// the test's.

#include "RecordingContent.h"
#include "Rows.h"
#include "cache/manageLoaders.h"
#include "catalogue/Metadata.h"
#include "content/manageWebsite.h"
#include "content/parseData.h"
#include "engine/Pointer.h"
#include "support/FrameDriver.h"
#include "support/TestPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {

inline MetadataFields row(std::string type, Mode mode, const std::vector<VariantCells>& variants = {},
                          const std::vector<Cell>& more = {}) {
  return rowOf<MetadataFields>(std::move(type), mode, variants, more);
}

struct DispatchScene {
  TestPlatform platform;  // outlives the world
  Pointer pointer;        // likewise
  FrameDriver driver{0.02};
  World& world = driver.world();
  Calls calls;
  LocalTime now{10, 5};
  int draw = 0;

  SceneObject* scanFrame = nullptr;
  SceneObject* linkButton = nullptr;
  SceneObject* content = nullptr;
  manageLoaders* loaders = nullptr;
  manageWebsite* website = nullptr;
  parseData* dispatch = nullptr;
  std::unique_ptr<RecordingComponents> parts;

  DispatchScene() {
    platform.attach(world);
    pointer.attach(world);
    SceneObject& ui = world.createObject("Canvas");
    scanFrame = &ui.createChild("ARScanFrame");
    scanFrame->setActive(false);
    linkButton = &ui.createChild("LinkButton");
    SceneObject& ar = world.createObject("AR");
    loaders = &ar.addComponent<manageLoaders>();
    loaders->LinkButton = linkButton;
    website = &ar.addComponent<manageWebsite>();
    dispatch = &ar.addComponent<parseData>([this] { return now; }, [this](int n) { return draw % n; });
    content = &world.createObject("ARContent");
    dispatch->ARContent = content;
    dispatch->ARScanFrame = scanFrame;
    parts = std::make_unique<RecordingComponents>(*content, calls);
    driver.runFrames(1);
  }

  // A target as the tracker generator makes one: its own object carrying its row.
  Metadata& target(const std::string& name, const MetadataFields& fields) {
    Metadata& m = world.createObject("ImageTarget-" + name).addComponent<Metadata>();
    static_cast<MetadataFields&>(m) = fields;
    return m;
  }
  Metadata& found(const std::string& name, const MetadataFields& fields) {
    Metadata& m = target(name, fields);
    dispatch->parseSpreadsheetMetadata(m);
    return m;
  }

  const LogCapture& log() const { return platform.capture; }
  long linesMentioning(const std::string& part) const {
    return std::count_if(log().lines().begin(), log().lines().end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
};

}  // namespace qm::test
