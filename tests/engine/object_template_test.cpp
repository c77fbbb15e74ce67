// Copies of objects built from a recipe.
#include "engine/ObjectTemplate.h"
#include "engine/Probe.h"
#include "support/FrameDriver.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

TEST(Instantiate, buildsTheCopyByTheRecipeWithTheOriginalsNamePlacementAndActiveFlag) {
  Journal journal;  // outlives the world, whose probes write into it to the end
  FrameDriver driver;
  SceneObject& list = driver.world().createObject("List");
  SceneObject& original = list.createChild("Entry");
  int built = 0;
  buildFromRecipe(original, [&](SceneObject& o) {
    ++built;
    o.createChild("Title");
    o.addComponent<Probe>(journal, "probe " + std::to_string(built));
  });
  original.setTag("Entry");
  original.transform().setLocalPosition({1, 2, 3});
  original.transform().setLocalScale({2, 2, 2});
  original.setActive(false);
  journal.clear();

  SceneObject& copy = instantiate(original, &list);
  EXPECT_EQ(built, 2);
  EXPECT_EQ(&list.child(1), &copy);
  EXPECT_EQ(copy.name(), "Entry");
  EXPECT_EQ(copy.tag(), "Entry");
  EXPECT_EQ(copy.transform().localPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(copy.transform().localScale(), Vec3(2, 2, 2));
  EXPECT_FALSE(copy.activeSelf());
  ASSERT_EQ(copy.childCount(), 1u);
  EXPECT_EQ(copy.child(0).name(), "Title");
  EXPECT_TRUE(journal.empty());  // an inactive copy does not wake

  copy.setActive(true);
  EXPECT_EQ(journal, (Journal{"probe 2.awake", "probe 2.onEnable"}));
  // A copy of a copy works as well.
  SceneObject& again = instantiate(copy, nullptr);
  EXPECT_EQ(again.parent(), nullptr);
  EXPECT_EQ(built, 3);
}

// Counts its object's children when it wakes.
class ChildCounter : public Component {
 public:
  int childrenAtAwake = -1;

 protected:
  void awake() override { childrenAtAwake = static_cast<int>(object().childCount()); }
};

TEST(Instantiate, wakesAnActiveCopyOnlyOnceTheRecipeHasBuiltAllOfIt) {
  FrameDriver driver;
  SceneObject& original = driver.world().createObject("Entry");
  buildFromRecipe(original, [](SceneObject& o) {
    o.addComponent<ChildCounter>();
    o.createChild("Late");
  });
  EXPECT_EQ(original.getComponent<ChildCounter>()->childrenAtAwake, 0);  // built in place, awake at once
  SceneObject& copy = instantiate(original, nullptr);
  EXPECT_EQ(copy.getComponent<ChildCounter>()->childrenAtAwake, 1);
}

}  // namespace
}  // namespace qm::test
