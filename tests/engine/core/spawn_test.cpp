// Spawning copies of templates and scene objects.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"

namespace st {

// Holds one field of each kind a copy has to deal with: object references meant to point into and
// out of the copied tree, a component reference, a template and a plain value.
class SpawnProbe : public hc::Script {
  HC_COMPONENT(SpawnProbe, hc::Script)
public:
  hc::ObjectRef inside;
  hc::ObjectRef outside;
  hc::Ref<SpawnProbe> core;
  hc::Template again;
  int power = 0;
  // Shared by all probes, so it counts creation steps wherever they happen; SetUp sets it back to
  // zero.
  static inline int created = 0;
  void onCreated() override { ++created; }
  // The keys of the scene text in SetUp and the field name given to writeField are the names
  // listed here.
  static void reflect(hc::Reflector<SpawnProbe>& r) {
    r.HC_FIELD(inside).HC_FIELD(outside).HC_FIELD(core).HC_FIELD(again).HC_FIELD(power);
  }
};
HC_REGISTER_COMPONENT(SpawnProbe);

class SpawnTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed ASSERT in SetUp makes gtest skip the test body, so the tests need not check that
    // the scene is there. In "again", a plain string names a template while {"path": ...} points
    // at an object of the scene.
    ASSERT_TRUE(hc::SceneManager::loadSceneFromText("spawn", R"({"objects": [
      {"name": "Holder", "position": [10, 0, 0], "rotation": [0, 90, 0],
       "components": [{"type": "SpawnProbe", "again": "lt_spawn_shell"}]},
      {"name": "Target"},
      {"name": "Unit", "position": [1, 0, 0], "components": [{"type": "SpawnProbe", "inside": "Unit/Part",
        "outside": "Target", "again": {"path": "Unit"}}],
       "children": [{"name": "Part", "components": [{"type": "SpawnProbe", "inside": "Unit", "outside": "Target"}]}]}
    ]})"));
    engine.step(1.0 / 60);
    holder = hc::SceneManager::findPath("Holder")->getComponent<SpawnProbe>();
    // The scene's own probes on Holder, Unit and Part must not count: from here on the number
    // covers what a test brings about.
    SpawnProbe::created = 0;
  }
  hc::Engine engine{hc::EngineSettings{.assetsDir = HC_TEST_DATA "/assets"}};
  SpawnProbe* holder = nullptr;
};

TEST_F(SpawnTest, TemplateCopiesAreFreshRootsWithTheirOwnPlacement) {
  ASSERT_TRUE(holder->again);
  const hc::GameObject& shell = *holder->again.get();
  hc::GameObject* a = hc::spawn(holder->again);
  hc::GameObject* b = hc::spawn(holder->again);
  ASSERT_TRUE(a && b);
  // Two copies with two active probes each, on the root and on Core, give 4.
  EXPECT_EQ(SpawnProbe::created, 4);   // creation steps ran inside the calls; Spark is inactive
  for (hc::GameObject* copy : {a, b}) {
    EXPECT_EQ(copy->name(), "Shell(Clone)");
    EXPECT_EQ(copy->transform().parent(), nullptr);
    EXPECT_FALSE(copy->isTemplate());
    EXPECT_TRUE(copy->activeInHierarchy());
    // This is the template's own position. Holder, whose field was used to spawn, stands at (10,
    // 0, 0) and has no influence.
    EXPECT_EQ(copy->transform().position(), hc::Vector3(0, 2, 0));
    EXPECT_NEAR(copy->transform().eulerAngles().y, 90, 1e-3);
    ASSERT_EQ(copy->transform().childCount(), 2);
    hc::GameObject& core = copy->transform().child(0)->gameObject();
    EXPECT_EQ(core.name(), "Core");   // only the root is renamed
    EXPECT_FALSE(copy->transform().child(1)->gameObject().activeSelf());
    auto* p = copy->getComponent<SpawnProbe>();
    // References within the template must lead to the matching parts of the same copy, from the
    // root down to Core and from Core back up to the root. Left as they were, they would reach
    // into the hidden template.
    EXPECT_EQ(p->inside.get(), &core);
    EXPECT_EQ(p->core.get(), core.getComponent<SpawnProbe>());
    EXPECT_EQ(core.getComponent<SpawnProbe>()->inside.get(), copy);
    EXPECT_EQ(p->power, 3);
  }
  EXPECT_NE(a->getComponent<SpawnProbe>()->inside.get(), b->getComponent<SpawnProbe>()->inside.get());
  // The hidden template is untouched and stays out of the scene.
  EXPECT_EQ(shell.name(), "Shell");
  EXPECT_EQ(shell.getComponent<SpawnProbe>()->inside.get(), &shell.transform().child(0)->gameObject());
  auto roots = hc::SceneManager::rootObjects();
  EXPECT_EQ(std::count(roots.begin(), roots.end(), a), 1);
  EXPECT_EQ(std::count(roots.begin(), roots.end(), &shell), 0);
  // The scene has 4 objects (Holder, Target, Unit, Part) and each copy adds 3 (the root and its
  // two children), so 4 + 2 * 3 = 10. The template is not counted.
  EXPECT_EQ(engine.objectCount(), 4u + 6u);
}

TEST_F(SpawnTest, PlacementAndParentWhenGiven) {
  hc::Transform& parent = holder->transform();
  // Position and rotation are given in world space even with a parent. Holder is moved to x = 10
  // and turned by 90 degrees, so values taken as local would end up far from (1, 2, 3).
  hc::GameObject* placed = hc::spawn(holder->again, {1, 2, 3}, hc::Quaternion::euler(0, 45, 0), &parent);
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->transform().parent(), &parent);
  // Compared with a tolerance, because the world position goes through the parent's rotated frame
  // and picks up rounding.
  EXPECT_NEAR((placed->transform().position() - hc::Vector3(1, 2, 3)).length(), 0, 1e-4);
  EXPECT_NEAR(placed->transform().eulerAngles().y, 45, 1e-3);

  hc::GameObject* local = hc::spawn(holder->again, &parent);   // the template's own placement, under the parent
  EXPECT_EQ(local->transform().parent(), &parent);
  EXPECT_NEAR((local->transform().localPosition() - hc::Vector3(0, 2, 0)).length(), 0, 1e-5);

  hc::GameObject* unparented = hc::spawn(holder->again, {4, 0, 0}, hc::Quaternion::identity());
  EXPECT_EQ(unparented->transform().parent(), nullptr);
  EXPECT_EQ(unparented->transform().position(), hc::Vector3(4, 0, 0));
}

TEST_F(SpawnTest, InactiveTemplatesStayInactiveAndRunNothing) {
  hc::Template idle;
  // The value is JSON text, so the inner quotes belong to it: the field receives the string
  // lt_spawn_idle as it would from a scene file.
  ASSERT_TRUE(hc::writeField(*holder, "again", R"("lt_spawn_idle")"));
  idle = holder->again;
  hc::GameObject* copy = hc::spawn(idle);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name(), "Idle(Clone)");
  EXPECT_FALSE(copy->activeSelf());
  EXPECT_EQ(SpawnProbe::created, 0);
  // The creation step was put off, not dropped: it runs inside this first activation.
  copy->setActive(true);
  EXPECT_EQ(SpawnProbe::created, 1);
}

TEST_F(SpawnTest, SceneObjectCopiesKeepOutsideReferences) {
  hc::GameObject* unit = hc::SceneManager::findPath("Unit");
  hc::GameObject* target = hc::SceneManager::findPath("Target");
  auto* probe = unit->getComponent<SpawnProbe>();
  // Makes sure the path form led to the scene object itself, since the checks below are about
  // copying a live object and not a hidden template.
  ASSERT_EQ(probe->again.get(), unit);
  hc::GameObject* copy = hc::spawn(probe->again);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name(), "Unit(Clone)");
  EXPECT_EQ(copy->transform().position(), hc::Vector3(1, 0, 0));
  auto* cp = copy->getComponent<SpawnProbe>();
  hc::GameObject& part = copy->transform().child(0)->gameObject();
  EXPECT_EQ(cp->inside.get(), &part);
  EXPECT_EQ(part.getComponent<SpawnProbe>()->inside.get(), copy);
  // Target lies outside the copied tree, so the copy shares it with the original instead of
  // getting one of its own.
  EXPECT_EQ(cp->outside.get(), target);
  EXPECT_EQ(part.getComponent<SpawnProbe>()->outside.get(), target);
  EXPECT_EQ(cp->again.get(), copy);   // a template field naming the copied object itself points at the copy

  // The component form returns the same component of the copy.
  SpawnProbe* partProbe = unit->transform().child(0)->gameObject().getComponent<SpawnProbe>();
  // Part is now the root of what is copied. The same reference to Unit that was turned to the copy
  // above therefore stays on the original here.
  SpawnProbe* copied = hc::spawn(*partProbe, {0, 5, 0}, hc::Quaternion::identity());
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->gameObject().name(), "Part(Clone)");
  EXPECT_EQ(copied->inside.get(), unit);   // its parent was outside what was copied
}

TEST_F(SpawnTest, EmptyTemplatesAndDestroyedOriginalsGiveNothing) {
  hc::LogCapture log;
  EXPECT_EQ(hc::spawn(hc::Template{}), nullptr);
  EXPECT_TRUE(log.contains("spawn of an empty template"));
  hc::GameObject* target = hc::SceneManager::findPath("Target");
  hc::Template t{hc::ObjectRef(target)};
  // Takes effect at once, with no frame in between, so the template t still exists but its object
  // is gone when spawn is called.
  hc::destroyImmediate(target);
  EXPECT_EQ(hc::spawn(t), nullptr);
}

}  // namespace st
