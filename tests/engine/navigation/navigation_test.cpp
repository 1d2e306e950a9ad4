// Navigation: meshes made from a scene's static geometry, agents moving over them, and the
// per-scene cache, on small worlds built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/render.h"

using namespace hc;

namespace {

class NavigationTest : public ::testing::Test {
protected:
  NavigationTest() : engine(EngineSettings{.loadProject = false}) {}

  // A box whose top face is at y = 0, spanning [x0, x1] by [z0, z1].
  GameObject* floor(float x0, float x1, float z0, float z1) {
    GameObject* g = GameObject::create("Floor");
    g->transform().setPosition({(x0 + x1) / 2, -0.5f, (z0 + z1) / 2});
    g->addComponent<BoxCollider>()->size = {x1 - x0, 1, z1 - z0};
    return g;
  }
  // An L: a corridor along +X from x = -2 to 12, then one along +Z from z = -2 to 14.
  void lFloor() {
    floor(-2, 12, -2, 2);
    floor(8, 12, -2, 14);
  }
  NavigationAgent* agent(const char* name, Vector3 at, float speed = 5) {
    GameObject* o = GameObject::create(name);
    o->transform().setPosition(at);
    auto* a = o->addComponent<NavigationAgent>();
    a->setSpeed(speed);
    return a;
  }
  static float flatDistance(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
  void frames(int n) { engine.runFrames(n, 1.0 / 60.0); }

  Engine engine;
};

// ---------------------------------------------------------------- moving along a path

TEST_F(NavigationTest, AgentGoesAroundTheCornerOfAnLShapedMesh) {
  lFloor();
  NavigationAgent* a = agent("Walker", {0, 0, 0});
  ASSERT_TRUE(a->isOnNavMesh());
  const Vector3 goal{10, 0, 12};
  ASSERT_TRUE(a->setDestination(goal));
  frames(1);
  // The path bends round the inner corner: longer than the straight line across the gap.
  EXPECT_GT(a->remainingDistance(), flatDistance({0, 0, 0}, goal) + 2);

  for (int i = 0; i < 600 && a->hasPath(); ++i) {
    frames(1);
    Vector3 p = a->transform().position();
    bool inFirstArm = p.x > -2 && p.x < 12 && p.z > -2 && p.z < 2;
    bool inSecondArm = p.x > 8 && p.x < 12 && p.z > -2 && p.z < 14;
    ASSERT_TRUE(inFirstArm || inSecondArm) << "left the mesh at " << p.x << ", " << p.z;
  }
  EXPECT_FALSE(a->hasPath());
  EXPECT_LT(flatDistance(a->transform().position(), goal), 0.3f);
  EXPECT_NEAR(a->remainingDistance(), 0, 0.1f);
  // Turned along its last leg, which runs towards +Z.
  EXPECT_GT(a->transform().forward().z, 0.9f);
}

TEST_F(NavigationTest, StoppingDistanceEndsThePathShortOfTheDestination) {
  floor(-10, 10, -10, 10);
  NavigationAgent* a = agent("Walker", {-8, 0, 0});
  a->stoppingDistance = 3;
  ASSERT_TRUE(a->setDestination({8, 0, 0}));
  frames(300);
  EXPECT_FALSE(a->hasPath());
  float left = flatDistance(a->transform().position(), {8, 0, 0});
  EXPECT_GT(left, 1.5f);   // braking carries it a little past the stopping point
  EXPECT_LT(left, 3.1f);
}

TEST_F(NavigationTest, StoppedFlagAndZeroSpeedEachHoldTheAgent) {
  struct Case {
    const char* name;
    void (*hold)(NavigationAgent&);
    void (*release)(NavigationAgent&);
  };
  const Case cases[] = {
      {"stopped", [](NavigationAgent& a) { a.setStopped(true); }, [](NavigationAgent& a) { a.setStopped(false); }},
      {"speed 0", [](NavigationAgent& a) { a.setSpeed(0); }, [](NavigationAgent& a) { a.setSpeed(4); }},
  };
  floor(-10, 10, -10, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationAgent* a = agent(c.name, {-5, 0, 0});
    Vector3 start = a->transform().position();
    c.hold(*a);
    ASSERT_TRUE(a->setDestination({5, 0, 0}));
    frames(60);
    EXPECT_LT(flatDistance(a->transform().position(), start), 1e-3f);
    EXPECT_LT(a->velocity().length(), 1e-3f);
    EXPECT_TRUE(a->hasPath());   // held, not forgotten
    c.release(*a);
    frames(30);
    EXPECT_GT(a->transform().position().x, start.x + 0.5f);
    destroyImmediate(&a->gameObject());
  }
}

TEST_F(NavigationTest, SettingTheVelocityToZeroStopsAMovingAgentDead) {
  floor(-10, 10, -10, 10);
  NavigationAgent* a = agent("Walker", {-8, 0, 0});
  ASSERT_TRUE(a->setDestination({8, 0, 0}));
  frames(60);
  ASSERT_GT(a->velocity().length(), 3.0f);
  a->setSpeed(0);
  a->setStopped(true);
  a->setVelocity({});
  Vector3 at = a->transform().position();
  frames(10);
  EXPECT_LT(flatDistance(a->transform().position(), at), 1e-3f);
}

TEST_F(NavigationTest, ADestinationMovedEveryFrameIsFollowed) {
  lFloor();
  NavigationAgent* a = agent("Chaser", {0, 0, 0}, 4);
  // The target walks up the second arm at 2 m/s; the agent sets its destination every frame.
  Vector3 target{10, 0, 0};
  float worst = 0;
  for (int i = 0; i < 360; ++i) {
    target.z = std::min(12.0f, float(i) / 60.0f * 2.0f);
    ASSERT_TRUE(a->setDestination(target));
    frames(1);
    if (i > 240) worst = std::max(worst, flatDistance(a->transform().position(), target));
  }
  EXPECT_LT(worst, 1.0f);
}

TEST_F(NavigationTest, TwoAgentsPassingHeadOnAvoidEachOther) {
  floor(-10, 10, -10, 10);
  NavigationAgent* a = agent("A", {-6, 0, 0}, 3);
  NavigationAgent* b = agent("B", {6, 0, 0}, 3);
  ASSERT_TRUE(a->setDestination({6, 0, 0}));
  ASSERT_TRUE(b->setDestination({-6, 0, 0}));
  float closest = 1e9f;
  for (int i = 0; i < 420; ++i) {
    frames(1);
    closest = std::min(closest, flatDistance(a->transform().position(), b->transform().position()));
  }
  EXPECT_GT(closest, 0.8f);   // radii 0.5 each: they brushed at most
  EXPECT_LT(flatDistance(a->transform().position(), {6, 0, 0}), 0.5f);
  EXPECT_LT(flatDistance(b->transform().position(), {-6, 0, 0}), 0.5f);
}

// ---------------------------------------------------------------- placement

TEST_F(NavigationTest, AgentsAreSnappedOntoTheMeshOrReportBeingOff) {
  floor(-5, 5, -5, 5);
  NavigationAgent* near = agent("Near", {1, 0.8f, 1});
  EXPECT_TRUE(near->isOnNavMesh());
  EXPECT_LT(std::fabs(near->transform().position().y), 0.3f);   // brought down onto the floor

  LogCapture log;
  NavigationAgent* far = agent("Far", {40, 0, 40}, 9);
  EXPECT_FALSE(far->isOnNavMesh());
  far->setStopped(true);
  EXPECT_FALSE(far->setDestination({0, 0, 0}));
  far->setVelocity({1, 0, 0});
  frames(30);
  EXPECT_EQ(log.count("not on the navigation mesh"), 1);
  EXPECT_EQ(far->speed(), 3.5f);   // the default
  EXPECT_FALSE(far->isStopped());
  EXPECT_EQ(far->transform().position(), (Vector3{40, 0, 40}));
}

TEST_F(NavigationTest, DisablingLeavesTheCrowdAndEnablingRejoinsWhereTheObjectStands) {
  floor(-10, 10, -10, 10);
  NavigationAgent* a = agent("Walker", {-5, 0, 0});
  ASSERT_TRUE(a->setDestination({5, 0, 0}));
  frames(10);
  a->setEnabled(false);
  EXPECT_FALSE(a->isOnNavMesh());
  a->transform().setPosition({0, 0, 6});
  frames(30);
  EXPECT_EQ(a->transform().position(), (Vector3{0, 0, 6}));
  a->setEnabled(true);
  EXPECT_TRUE(a->isOnNavMesh());
  EXPECT_LT(flatDistance(a->transform().position(), {0, 0, 6}), 0.01f);
  EXPECT_FALSE(a->hasPath());
}

TEST_F(NavigationTest, MovingTheObjectFromCodeMovesTheAgent) {
  floor(-10, 10, -10, 10);
  NavigationAgent* a = agent("Walker", {-5, 0, 0});
  ASSERT_TRUE(a->setDestination({-5, 0, 8}));
  frames(5);
  a->transform().setPosition({5, 0, 0});
  frames(1);
  EXPECT_GT(a->transform().position().x, 4.5f);
  frames(300);
  EXPECT_LT(flatDistance(a->transform().position(), {-5, 0, 8}), 0.3f);
}

// ---------------------------------------------------------------- what makes the mesh

TEST(NavigationGeometry, OnlyStaticAndMarkedGeometryMakesTheMesh) {
  struct Case {
    const char* name;
    void (*make)(GameObject&);
    bool walkable;
  };
  const Case cases[] = {
      {"static box", [](GameObject& o) { o.addComponent<BoxCollider>()->size = {10, 1, 10}; }, true},
      {"box on a body",
       [](GameObject& o) {
         o.addComponent<BoxCollider>()->size = {10, 1, 10};
         o.addComponent<PhysicsBody>();
       },
       false},
      {"box on a body, marked static",
       [](GameObject& o) {
         o.addComponent<BoxCollider>()->size = {10, 1, 10};
         o.addComponent<PhysicsBody>();
         o.addComponent<NavigationStatic>();
       },
       true},
      {"trigger box",
       [](GameObject& o) {
         auto* b = o.addComponent<BoxCollider>();
         b->size = {10, 1, 10};
         b->isTrigger = true;
       },
       false},
      {"plane mesh collider",
       [](GameObject& o) {
         o.transform().setPosition({0, 0, 0});
         o.addComponent<MeshCollider>()->primitive = MeshPrimitive::Plane;
       },
       true},
      {"render mesh, marked static",
       [](GameObject& o) {
         o.transform().setLocalScale({10, 1, 10});
         o.addComponent<MeshFilter>()->shape = MeshShape::Box;
         o.addComponent<NavigationStatic>();
       },
       true},
      {"render mesh alone",
       [](GameObject& o) {
         o.transform().setLocalScale({10, 1, 10});
         o.addComponent<MeshFilter>()->shape = MeshShape::Box;
       },
       false},
      {"large sphere",
       [](GameObject& o) {
         o.transform().setPosition({0, -20, 0});
         o.addComponent<SphereCollider>()->radius = 20;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine fresh(EngineSettings{.loadProject = false});
    GameObject* o = GameObject::create(c.name);
    o->transform().setPosition({0, -0.5f, 0});
    c.make(*o);
    NavMeshHit hit;
    EXPECT_EQ(Navigation::samplePosition({0, 0.5f, 0}, hit, 1.5f), c.walkable);
    EXPECT_EQ(Navigation::hasMesh(), c.walkable);
  }
}

TEST_F(NavigationTest, SettingsShapeTheMeshAndASceneWithoutGeometryHasNone) {
  NavigationAgent* lonely = agent("Lonely", {0, 0, 0});
  EXPECT_FALSE(Navigation::hasMesh());
  EXPECT_FALSE(lonely->isOnNavMesh());

  // A 1 m high step: too high for the default climb, walkable with a generous one.
  floor(-6, 0, -3, 3);
  GameObject* step = floor(0, 6, -3, 3);
  step->transform().setPosition(step->transform().position() + Vector3{0, 1, 0});
  Navigation::rebuild();
  NavigationAgent* a = agent("Climber", {-4, 0, 0});
  EXPECT_TRUE(a->setDestination({4, 1, 0}));
  frames(300);
  EXPECT_LT(a->transform().position().x, 0);   // the step cannot be climbed

  GameObject::create("Settings")->addComponent<NavigationSettings>()->agentMaxClimb = 1.2f;
  Navigation::rebuild();
  EXPECT_TRUE(lonely->isOnNavMesh());   // agents are placed again on the new mesh
  ASSERT_TRUE(a->setDestination({4, 1, 0}));
  frames(300);
  EXPECT_GT(a->transform().position().x, 3);
}

// ---------------------------------------------------------------- the cache

class NavigationCacheTest : public ::testing::Test {
protected:
  NavigationCacheTest() {
    dir = std::filesystem::temp_directory_path() / ("hc_nav_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "assets" / "scenes");
    writeScene(10);
  }
  ~NavigationCacheTest() override { std::filesystem::remove_all(dir); }

  void writeScene(float floorSize) {
    std::ofstream(dir / "assets" / "scenes" / "Yard.json")
        << R"({"objects": [
             {"name": "Ground", "position": [0, -0.5, 0],
              "components": [{"type": "BoxCollider", "size": [)"
        << floorSize << R"(, 1, )" << floorSize << R"(]}]},
             {"name": "Walker", "position": [1, 0, 1], "components": [{"type": "NavigationAgent"}]}]})";
  }
  // Loads the scene in a fresh engine; true when the mesh had to be rebuilt.
  bool load() {
    Engine engine(EngineSettings{.assetsDir = (dir / "assets").string(), .loadProject = false,
                                 .generatedDir = (dir / "generated").string()});
    LogCapture log;
    EXPECT_TRUE(SceneManager::loadScene("Yard"));
    engine.step(0);
    auto* walker = GameObject::find("Walker");
    EXPECT_TRUE(walker && walker->getComponent<NavigationAgent>()->isOnNavMesh());
    return log.contains("navigation mesh of Yard rebuilt");
  }
  std::filesystem::path cache() const { return dir / "generated" / "navigation" / "Yard.navmesh"; }

  std::filesystem::path dir;
};

TEST_F(NavigationCacheTest, UsedWhenFreshRebuiltWhenMissingStaleOrDamaged) {
  EXPECT_TRUE(load());    // missing
  ASSERT_TRUE(std::filesystem::exists(cache()));
  EXPECT_FALSE(load());   // fresh
  writeScene(12);
  EXPECT_TRUE(load());    // the scene changed
  EXPECT_FALSE(load());
  std::filesystem::resize_file(cache(), std::filesystem::file_size(cache()) / 2);
  EXPECT_TRUE(load());    // cut short
  EXPECT_FALSE(load());
}

}  // namespace
