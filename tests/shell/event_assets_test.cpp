/*
 * Checks how listeners join and leave a shared GameEvent, and who answers when it is raised. A
 * listener is on the event's list while it is enabled, and a raise runs from the last registered
 * to the first, even when answers hide, show or destroy listeners on the way. Two tables of cases
 * carry most of this: one changes a listener's state and looks at the list, the other raises the
 * event and compares both the answers and the list left behind. The last tests cover a string
 * variable read through a reader and an event that carries text.
 */
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "shell/GameEvent.h"
#include "shell/GameEventListener.h"
#include "engine/StringEvent.h"
#include "shell/StringVariable.h"
#include "shell/VariableReader.h"
#include "support/CaseName.h"
#include "support/FrameDriver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Objects built at run time are bound while hidden and then shown, as a scene builder binds
// its objects before they wake.
GameEventListener& makeListener(SceneObject& o, std::shared_ptr<GameEvent> event) {
  // On an active object addComponent would enable the listener at once, while Event is still null,
  // and it would have nothing to join. Showing the object again, after Event is set, is what
  // registers it.
  o.setActive(false);
  auto& l = o.addComponent<GameEventListener>();
  l.Event = std::move(event);
  o.setActive(true);
  return l;
}

// --- membership

struct MembershipCase {
  const char* name;
  // Runs once the listener is already on the list, so each case starts from the same joined state.
  std::function<void(World&, SceneObject& panel, SceneObject& self, GameEventListener&)> act;
  bool listed;
};

class ListenerMembership : public ::testing::TestWithParam<MembershipCase> {};

TEST_P(ListenerMembership, listenerIsListedExactlyWhileItsObjectIsEnabled) {
  FrameDriver d;
  World& w = d.world();
  // An empty scene for the case that unloads the listener's own.
  w.registerScene("Next", [](Scene&) {});
  auto event = std::make_shared<GameEvent>();
  SceneObject& panel = w.createObject("panel");
  SceneObject& self = panel.createChild("listener");
  GameEventListener& l = makeListener(self, event);
  d.runFrames(1);

  GetParam().act(w, panel, self, l);

  if (GetParam().listed) {
    // Matches a list of exactly one entry, so a listener registered twice fails as well. The
    // listener's address is taken only here, as in some of the other cases it has been destroyed
    // by now.
    EXPECT_THAT(event->eventListeners, ElementsAre(&l));
  } else {
    EXPECT_THAT(event->eventListeners, IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, ListenerMembership,
    ::testing::Values(
        MembershipCase{"shownListenerIsListed", [](auto&, auto&, auto&, auto&) {}, true},
        MembershipCase{"hiddenObjectIsTakenOffTheList", [](auto&, auto&, SceneObject& self, auto&) { self.setActive(false); }, false},
        MembershipCase{"hiddenParentTakesItOffTheList", [](auto&, SceneObject& panel, auto&, auto&) { panel.setActive(false); }, false},
        MembershipCase{"disabledListenerIsTakenOffTheList", [](auto&, auto&, auto&, GameEventListener& l) { l.setEnabled(false); }, false},
        MembershipCase{"shownAgainAndAgainIsListedOnce",
                       [](auto&, SceneObject& panel, SceneObject& self, auto&) {
                         // Each pass hides and shows the listener twice, through its parent and
                         // then directly. After two passes it has left and rejoined four times and
                         // must still be listed once.
                         for (int i = 0; i < 2; ++i) {
                           panel.setActive(false);
                           panel.setActive(true);
                           self.setActive(false);
                           self.setActive(true);
                         }
                       },
                       true},
        MembershipCase{"destroyedListenerIsTakenOffTheList", [](World& w, auto&, SceneObject& self, auto&) { w.destroy(self); }, false},
        MembershipCase{"listenerOfAnUnloadedSceneIsTakenOffTheList", [](World& w, auto&, auto&, auto&) { w.loadScene("Next"); }, false}),
    caseName);

// The listener has to remember which event it joined. If it left through the current Event, hiding
// it would go to second, and first would keep an entry for a listener that no longer belongs to
// it.
TEST(ListenerMembership, listenerHiddenOnceTheSceneChangedItsEventLeavesTheEventItJoined) {
  FrameDriver d;
  auto first = std::make_shared<GameEvent>();
  auto second = std::make_shared<GameEvent>();
  SceneObject& o = d.world().createObject("listener");
  GameEventListener& l = makeListener(o, first);
  l.Event = second;
  o.setActive(false);
  EXPECT_THAT(first->eventListeners, IsEmpty());
  o.setActive(true);
  EXPECT_THAT(first->eventListeners, IsEmpty());
  EXPECT_THAT(second->eventListeners, ElementsAre(&l));
}

// No hiding is needed in a builder, because the scene's objects wake after it returns and Event is
// set by then. The raise is answered without a single frame being run, so joining is part of
// loadScene.
TEST(ListenerMembership, listenerBuiltInASceneJoinsOnceTheSceneIsLoaded) {
  FrameDriver d;
  auto event = std::make_shared<GameEvent>();
  int answers = 0;
  d.world().registerScene("Menu", [&](Scene& s) {
    auto& l = s.createObject("listener").addComponent<GameEventListener>();
    l.Event = event;
    l.Response.addListener([&] { ++answers; });
  });
  d.world().loadScene("Menu");
  event->Raise();
  EXPECT_EQ(answers, 1);
}

// --- raising

// Listeners A, B and C on objects of their own, registered in that order; each notes its
// answer, then runs what the case gives it.
struct Raising {
  FrameDriver d;
  // Bound to d, which therefore has to be declared first.
  World& w = d.world();
  std::shared_ptr<GameEvent> event = std::make_shared<GameEvent>();
  std::vector<std::string> answered;
  std::vector<SceneObject*> objects;
  std::vector<GameEventListener*> listeners;
  // An int cannot become a std::function, so the braces give a size: three empty slots, for A, B
  // and C.
  std::vector<std::function<void()>> then{3};

  Raising() {
    for (std::string name : {"A", "B", "C", "D"}) {
      SceneObject& o = w.createObject(name);
      GameEventListener& l = makeListener(o, event);
      // Taken before the listener is added, so A gets 0, B 1, C 2 and D 3.
      const std::size_t i = listeners.size();
      // Keeps this, so a Raising must stay where it was built. The name is noted before the action
      // runs, which means a listener that hides or destroys itself still counts as having
      // answered.
      l.Response.addListener([this, name, i] {
        answered.push_back(name);
        // D's index 3 lies beyond the three slots, and calling an empty std::function would throw,
        // hence both checks.
        if (i < then.size() && then[i]) then[i]();
      });
      objects.push_back(&o);
      listeners.push_back(&l);
    }
    // D joined when it was made; hiding it takes it off again and leaves A, B and C on the list.
    objects[3]->setActive(false);  // D waits offstage
  }
  // Takes 'A' to 'D' only: 'C' - 'A' is 2, the third object.
  SceneObject& object(char name) { return *objects[name - 'A']; }
  GameEventListener* listener(char name) { return listeners[name - 'A']; }
  // Names in registration order, the reverse of the order in which they answer.
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    for (GameEventListener* l : event->eventListeners) out.push_back(l->object().name());
    return out;
  }
};

struct RaiseCase {
  const char* name;
  // Either changes the list before the raise or fills then with actions that run in the middle of
  // it.
  std::function<void(Raising&)> arrange;
  std::vector<std::string> answered;
  std::vector<std::string> listedAfter;
};

class Raise : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(Raise, listenersAnswerFromTheLastRegisteredToTheFirst) {
  Raising r;
  GetParam().arrange(r);
  r.event->Raise();
  EXPECT_THAT(r.answered, ElementsAreArray(GetParam().answered));
  EXPECT_THAT(r.listed(), ElementsAreArray(GetParam().listedAfter));
}

using Names = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Cases, Raise,
    ::testing::Values(
        RaiseCase{"everyListenerAnswersTheLastRegisteredFirst", [](Raising&) {}, {"C", "B", "A"}, {"A", "B", "C"}},
        RaiseCase{"eventWithNoListenersDoesNothing",
                  [](Raising& r) {
                    // The objects stay alive and only their listeners leave, so the event is
                    // raised with an empty list.
                    for (char n : {'A', 'B', 'C'}) r.object(n).setActive(false);
                  },
                  {}, {}},
        RaiseCase{"listenerRegisteredTwiceAnswersOnce",
                  [](Raising& r) { r.event->RegisterListener(r.listener('B')); }, {"C", "B", "A"}, {"A", "B", "C"}},
        RaiseCase{"unregisteringListenersNotListedChangesNothing",
                  [](Raising& r) {
                    // D has been off the list since the setup, and B has just left it by being
                    // hidden, so both calls name a listener that is not there.
                    r.event->UnregisterListener(r.listener('D'));
                    r.object('B').setActive(false);
                    r.event->UnregisterListener(r.listener('B'));
                  },
                  {"C", "A"}, {"A", "C"}},
        RaiseCase{"listenerShownLaterAnswersFirst",
                  [](Raising& r) {
                    // Rejoining puts A at the end: the list becomes B, C, A and the answers come
                    // as A, C, B.
                    r.object('A').setActive(false);
                    r.object('A').setActive(true);
                  },
                  {"A", "C", "B"}, {"B", "C", "A"}},
        RaiseCase{"listenerHidingItselfDoesNotStopThoseBeforeIt",
                  [](Raising& r) { r.then[1] = [&r] { r.object('B').setActive(false); }; }, {"C", "B", "A"}, {"A", "C"}},
        RaiseCase{"lastListenerHidingItselfDoesNotStopTheRest",
                  [](Raising& r) { r.then[2] = [&r] { r.object('C').setActive(false); }; }, {"C", "B", "A"}, {"A", "B"}},
        RaiseCase{"firstListenerHidingItselfLeavesTheOthersListed",
                  [](Raising& r) { r.then[0] = [&r] { r.object('A').setActive(false); }; }, {"C", "B", "A"}, {"B", "C"}},
        RaiseCase{"everyListenerHidingItselfStillEveryoneAnswers",
                  [](Raising& r) {
                    // i is captured by value, so each action hides its own listener. The list
                    // shrinks under the raise at every answer, from three to none, and all three
                    // still answer.
                    for (int i = 0; i < 3; ++i) r.then[i] = [&r, i] { r.objects[i]->setActive(false); };
                  },
                  {"C", "B", "A"}, {}},
        RaiseCase{"listenerDestroyingItsOwnObjectDoesNotStopThoseBeforeIt",
                  [](Raising& r) { r.then[1] = [&r] { r.w.destroy(r.object('B')); }; }, {"C", "B", "A"}, {"A", "C"}},
        RaiseCase{"listenerHidingItselfAndTheOneBeforeItLeavesOnlyTheFirstToAnswer",
                  [](Raising& r) {
                    // C answers from position 2 and leaves a list of one. Counting down, the next
                    // position is 1, now past the end, so the raise has to pass over it and go on
                    // to A at 0.
                    r.then[2] = [&r] {
                      r.object('B').setActive(false);
                      r.object('C').setActive(false);
                    };
                  },
                  {"C", "A"}, {"A"}},
        RaiseCase{"listenerHidingOneThatAlreadyAnsweredSkipsNoOne",
                  [](Raising& r) { r.then[1] = [&r] { r.object('C').setActive(false); }; }, {"C", "B", "A"}, {"A", "B"}},
        RaiseCase{"listenerShownDuringTheRaiseWaitsForTheNextOne",
                  [](Raising& r) { r.then[1] = [&r] { r.object('D').setActive(true); }; }, {"C", "B", "A"},
                  {"A", "B", "C", "D"}}),
    caseName);

// The same case with the raise made inside a frame, where changes to objects could be handled
// differently. Frame 1 gives C, B, A; B is hidden from then on, so frame 2 gives C, A.
TEST(Raise, listenerHidingItselfInsideAFrameDoesNotStopThoseBeforeIt) {
  Raising r;
  r.then[1] = [&r] { r.object('B').setActive(false); };
  r.w.frameStarted.addListener([&r] { r.event->Raise(); });
  r.d.runFrames(2);
  EXPECT_THAT(r.answered, ElementsAre("C", "B", "A", "C", "A"));
}

// --- variables and string events

TEST(StringVariable, readerGivesTheValueAsItIsNow) {
  FrameDriver d;
  StringVariable version;
  version.setValue("1.0");
  SceneObject& o = d.world().createObject("label");
  VariableReader& reader = o.addComponent<VariableReader>();
  // A reader with no variable set gives an empty text.
  EXPECT_EQ(reader.value(), "");
  // The reader is given the variable's address, and later changes show through it without binding
  // again.
  reader.variable = &version;
  EXPECT_EQ(reader.value(), "1.0");
  version.setValue("1.1");
  EXPECT_EQ(reader.value(), "1.1");
  // Written straight to the field, past setValue; Value() and the reader must both follow, so
  // neither may rely on a copy made by the setter.
  version.value = "2.0";
  EXPECT_EQ(version.Value(), "2.0");
  EXPECT_EQ(reader.value(), "2.0");
}

// Listeners are called in the order they were added, the opposite of GameEvent's raise.
TEST(StringEvent, raisingHandsEveryListenerTheText) {
  StringEvent markerFound;
  std::vector<std::string> heard;
  markerFound.addListener([&](std::string s) { heard.push_back("panel:" + s); });
  markerFound.addListener([&](std::string s) { heard.push_back("log:" + s); });
  markerFound.invoke("poster-7");
  EXPECT_THAT(heard, ElementsAre("panel:poster-7", "log:poster-7"));
}

}  // namespace
}  // namespace qm::test
