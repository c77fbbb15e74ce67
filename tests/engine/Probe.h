#pragma once
// A component that records every lifecycle call into a shared journal, so that tests can
// assert the engine's order.

#include "engine/Component.h"
#include "engine/SceneObject.h"

#include <functional>
#include <string>
#include <vector>

namespace qm::test {

using Journal = std::vector<std::string>;

class Probe : public Component {
 public:
  Probe(Journal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}

  std::function<void(Probe&)> onStart;
  std::function<void(Probe&)> onUpdate;
  int updates = 0;
  int fixedUpdates = 0;

 protected:
  void awake() override { note("awake"); }
  void onEnable() override { note("onEnable"); }
  void start() override {
    note("start");
    if (onStart) onStart(*this);
  }
  void update() override {
    ++updates;
    if (onUpdate) onUpdate(*this);
  }
  void fixedUpdate() override { ++fixedUpdates; }
  void onDisable() override { note("onDisable"); }
  void onDestroy() override { note("onDestroy"); }

 private:
  void note(const char* what) { journal_.push_back(name_ + "." + what); }
  Journal& journal_;
  std::string name_;
};

}  // namespace qm::test
