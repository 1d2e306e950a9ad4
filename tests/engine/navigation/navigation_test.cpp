// Navigation: meshes made from a scene's static geometry, agents moving over them, and the
// per-scene cache, on small worlds built in code.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/navigation/navigation_system.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/render.h"

using namespace hc;

namespace {

class NavigationTest : public ::testing::Test {
protected:
  // No project is loaded, so the world consists of what each test puts into it.
  NavigationTest() : engine(EngineSettings{.loadProject = false}) {}

  // A box whose top face is at y = 0, spanning [x0, x1] by [z0, z1].
  GameObject* floor(float x0, float x1, float z0, float z1) {
    GameObject* g = GameObject::create("Floor");
    // The box is 1 m high and centred at y = -0.5, which puts its top at 0. For example floor(-2,
    // 12, -2, 2) is centred at (5, -0.5, 0) with size (14, 1, 4).
    g->transform().setPosition({(x0 + x1) / 2, -0.5f, (z0 + z1) / 2});
    g->addComponent<BoxCollider>()->setSize({x1 - x0, 1, z1 - z0});
    return g;
  }
  // An L: a corridor along +X from x = -2 to 12, then one along +Z from z = -2 to 14.
  void lFloor() {
    // The two boxes overlap for x from 8 to 12 and z from -2 to 2, which joins the arms into one
    // walkable surface.
    floor(-2, 12, -2, 2);
    floor(8, 12, -2, 14);
  }
  // Call it after the floors are in: the tests expect the agent to be on the mesh as soon as this
  // returns.
  NavigationAgent* agent(const char* name, Vector3 at, float speed = 5) {
    GameObject* o = GameObject::create(name);
    // Set before the component is added, because the agent is placed on the mesh from where its
    // object stands.
    o->transform().setPosition(at);
    auto* a = o->addComponent<NavigationAgent>();
    a->setSpeed(speed);
    return a;
  }
  // Leaves out the height, since an agent on the mesh may stand slightly above or below the
  // floor's exact top.
  static float flatDistance(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
  // Frames have a fixed length, so 60 of them are one second of movement whatever the machine's
  // speed.
  void frames(int n) { engine.runFrames(n, 1.0 / 60.0); }

  Engine engine;
};

// ---------------------------------------------------------------- moving along a path

TEST_F(NavigationTest, AgentGoesAroundTheCornerOfAnLShapedMesh) {
  lFloor();
  NavigationAgent* a = agent("Walker", {0, 0, 0});
  ASSERT_TRUE(a->isOnNavMesh());
  // Straight across the gap it is 15.6 m. By the inner corner at (8, 2) it is at least 8.2 + 10.2
  // = 18.4 m, which leaves room for the margin of 2 checked below.
  const Vector3 goal{10, 0, 12};
  ASSERT_TRUE(a->setDestination(goal));
  frames(1);
  // The path bends round the inner corner: longer than the straight line across the gap.
  EXPECT_GT(a->remainingDistance(), flatDistance({0, 0, 0}, goal) + 2);

  // 600 frames are 10 s, while about 19 m at 5 m/s need some 4 s. The bound only keeps an agent
  // that never arrives from hanging the test; normally the loop ends when arrival clears the path.
  for (int i = 0; i < 600 && a->hasPath(); ++i) {
    frames(1);
    Vector3 p = a->transform().position();
    // Checked in every frame, because an agent that cut the corner could still end up at the right
    // place.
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
  // 5 s are ample: the way to the stopping point is 16 - 3 = 13 m, or 2.6 s at 5 m/s plus speeding
  // up and braking.
  frames(300);
  EXPECT_FALSE(a->hasPath());
  // The upper bound shows that it came as near as the stopping distance of 3, the lower one that
  // it did not walk on to the destination.
  float left = flatDistance(a->transform().position(), {8, 0, 0});
  EXPECT_GT(left, 1.5f);   // braking carries it a little past the stopping point
  EXPECT_LT(left, 3.1f);
}

TEST_F(NavigationTest, StoppedFlagAndZeroSpeedEachHoldTheAgent) {
  // Pairs a way of holding an agent with its undoing. The lambdas capture nothing, so they convert
  // to plain function pointers.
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
    // Held before the destination is given: the request must still be accepted and kept while the
    // agent stands.
    c.hold(*a);
    ASSERT_TRUE(a->setDestination({5, 0, 0}));
    frames(60);
    EXPECT_LT(flatDistance(a->transform().position(), start), 1e-3f);
    EXPECT_LT(a->velocity().length(), 1e-3f);
    EXPECT_TRUE(a->hasPath());   // held, not forgotten
    c.release(*a);
    frames(30);
    // Half a second at 4 or 5 m/s would be at most 2.5 m; asking for 0.5 leaves time to speed up.
    EXPECT_GT(a->transform().position().x, start.x + 0.5f);
    // The next case starts its agent on the same spot, and one left behind would be in its way.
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
  // Speed 0 and the stopped flag deal with further movement; this takes away the speed the agent
  // already has, which would otherwise have to be braked off.
  a->setVelocity({});
  // Taken before another frame runs, so any drift shows. At 3 m/s, 10 frames would carry the agent
  // 0.5 m.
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
    // 2 m/s from z = 0: the target is at z = 8 in frame 240 and at about 11.97 in the last one.
    target.z = std::min(12.0f, float(i) / 60.0f * 2.0f);
    // Setting a destination again must not cost the agent its speed, or it would never get going
    // under a request per frame.
    ASSERT_TRUE(a->setDestination(target));
    frames(1);
    // The first 4 s are for catching up: the agent starts 10 m away and is only 2 m/s faster.
    // After that the largest gap counts.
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
  // 7 s for 12 m at 3 m/s, which takes 4 s without a detour. Both walk along z = 0 towards each
  // other, so without avoidance the closest distance would fall to about 0.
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
  // 35 m beyond the floor's edge, too far to be snapped. The speed of 9 that the helper sets is
  // refused too, which is why the default is read back below.
  NavigationAgent* far = agent("Far", {40, 0, 40}, 9);
  EXPECT_FALSE(far->isOnNavMesh());
  far->setStopped(true);
  EXPECT_FALSE(far->setDestination({0, 0, 0}));
  far->setVelocity({1, 0, 0});
  frames(30);
  // Several refused calls and 30 frames give one line in the log, not one each.
  EXPECT_EQ(log.count("not on the navigation mesh"), 1);
  EXPECT_EQ(far->speed(), 3.5f);   // the default
  EXPECT_FALSE(far->isStopped());
  // An agent that is off the mesh leaves its object exactly where it was put.
  EXPECT_EQ(far->transform().position(), (Vector3{40, 0, 40}));
}

TEST_F(NavigationTest, DisablingLeavesTheCrowdAndEnablingRejoinsWhereTheObjectStands) {
  floor(-10, 10, -10, 10);
  NavigationAgent* a = agent("Walker", {-5, 0, 0});
  ASSERT_TRUE(a->setDestination({5, 0, 0}));
  frames(10);
  a->setEnabled(false);
  EXPECT_FALSE(a->isOnNavMesh());
  // While disabled, the agent does not write to the transform, so a position set from code stays
  // as it is.
  a->transform().setPosition({0, 0, 6});
  frames(30);
  EXPECT_EQ(a->transform().position(), (Vector3{0, 0, 6}));
  a->setEnabled(true);
  EXPECT_TRUE(a->isOnNavMesh());
  EXPECT_LT(flatDistance(a->transform().position(), {0, 0, 6}), 0.01f);
  // The destination from before was dropped on leaving the crowd: a caller has to set it again
  // after enabling.
  EXPECT_FALSE(a->hasPath());
}

TEST_F(NavigationTest, MovingTheObjectFromCodeMovesTheAgent) {
  floor(-10, 10, -10, 10);
  NavigationAgent* a = agent("Walker", {-5, 0, 0});
  ASSERT_TRUE(a->setDestination({-5, 0, 8}));
  frames(5);
  a->transform().setPosition({5, 0, 0});
  // One frame is enough to show who wins: the agent takes over the new position instead of putting
  // its object back near x = -5.
  frames(1);
  EXPECT_GT(a->transform().position().x, 4.5f);
  // The destination outlives the jump. From (5, 0, 0) it is 12.8 m away, about 2.6 s at 5 m/s out
  // of the 5 s given.
  frames(300);
  EXPECT_LT(flatDistance(a->transform().position(), {-5, 0, 8}), 0.3f);
}

// ---------------------------------------------------------------- what makes the mesh

TEST(NavigationGeometry, OnlyStaticAndMarkedGeometryMakesTheMesh) {
  // make adds the geometry to an object whose box top would lie at y = 0; walkable says whether a
  // mesh should come out of it.
  struct Case {
    const char* name;
    void (*make)(GameObject&);
    bool walkable;
  };
  const Case cases[] = {
      {"static box", [](GameObject& o) { o.addComponent<BoxCollider>()->setSize({10, 1, 10}); }, true},
      {"box on a body",
       [](GameObject& o) {
         o.addComponent<BoxCollider>()->setSize({10, 1, 10});
         // A body can move its collider, so the box is left out of the mesh unless
         // NavigationStatic is added, as in the next case.
         o.addComponent<PhysicsBody>();
       },
       false},
      {"box on a body, marked static",
       [](GameObject& o) {
         o.addComponent<BoxCollider>()->setSize({10, 1, 10});
         o.addComponent<PhysicsBody>();
         o.addComponent<NavigationStatic>();
       },
       true},
      {"trigger box",
       [](GameObject& o) {
         auto* b = o.addComponent<BoxCollider>();
         b->setSize({10, 1, 10});
         // A trigger does not hold anything up, so it is no ground to walk on.
         b->setTrigger(true);
       },
       false},
      {"plane mesh collider",
       [](GameObject& o) {
         // A plane has no thickness, so it goes to y = 0 itself instead of the -0.5 that suits a
         // box 1 m high.
         o.transform().setPosition({0, 0, 0});
         o.addComponent<MeshCollider>()->setPrimitive(MeshPrimitive::Plane);
       },
       true},
      {"render mesh, marked static",
       [](GameObject& o) {
         // Scaling the mesh's box gives the same 10 by 1 by 10 slab that the collider cases set as
         // a size.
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
         // Centre at -20 and radius 20 put the top at y = 0. It is nearly flat there: 1 m out, the
         // surface has dropped by only about 0.025 m.
         o.transform().setPosition({0, -20, 0});
         o.addComponent<SphereCollider>()->setRadius(20);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case, gone at the end of the round, so no geometry is carried into the
    // next one.
    Engine fresh(EngineSettings{.loadProject = false});
    GameObject* o = GameObject::create(c.name);
    // Comes before make, which lets a case move the object elsewhere.
    o->transform().setPosition({0, -0.5f, 0});
    c.make(*o);
    NavMeshHit hit;
    // Sampled 0.5 m above the surface with a reach of 1.5. Neither a frame nor a rebuild comes
    // first, so the mesh has to come about by itself.
    EXPECT_EQ(Navigation::samplePosition({0, 0.5f, 0}, hit, 1.5f), c.walkable);
    EXPECT_EQ(Navigation::hasMesh(), c.walkable);
  }
}

TEST_F(NavigationTest, SettingsShapeTheMeshAndASceneWithoutGeometryHasNone) {
  // Made while there is no geometry at all. It stays in the scene so that the last rebuild can
  // show it being placed.
  NavigationAgent* lonely = agent("Lonely", {0, 0, 0});
  EXPECT_FALSE(Navigation::hasMesh());
  EXPECT_FALSE(lonely->isOnNavMesh());

  // A 1 m high step: too high for the default climb, walkable with a generous one.
  floor(-6, 0, -3, 3);
  GameObject* step = floor(0, 6, -3, 3);
  step->transform().setPosition(step->transform().position() + Vector3{0, 1, 0});
  // The scene was already found to have no mesh, so the floors added since then need an explicit
  // rebuild.
  Navigation::rebuild();
  NavigationAgent* a = agent("Climber", {-4, 0, 0});
  // Accepted although the far side cannot be reached: true does not promise a full path. The agent
  // stays on the lower floor.
  EXPECT_TRUE(a->setDestination({4, 1, 0}));
  frames(300);
  EXPECT_LT(a->transform().position().x, 0);   // the step cannot be climbed

  // 1.2 is just above the step of 1 m. The setting is read when a mesh is built, hence the rebuild
  // after it.
  GameObject::create("Settings")->addComponent<NavigationSettings>()->agentMaxClimb = 1.2f;
  Navigation::rebuild();
  EXPECT_TRUE(lonely->isOnNavMesh());   // agents are placed again on the new mesh
  ASSERT_TRUE(a->setDestination({4, 1, 0}));
  frames(300);
  EXPECT_GT(a->transform().position().x, 3);
}

// ---------------------------------------------------------------- big and absurd worlds

// A city-sized world is built in tiles with fine cells, and paths cross many of them.
TEST_F(NavigationTest, ABigWorldIsBuiltInTilesAndPathsCrossThem) {
  floor(-300, 300, -300, 300);
  for (int i = 0; i < 4; ++i) {   // blocks on the way, so the path bends
    GameObject* b = GameObject::create("Block");
    // They stand at x = -150, -50, 50 and 150 and reach from z = -10 to 10, right across the
    // straight line from start to goal.
    b->transform().setPosition({-150.0f + 100.0f * float(i), 5, 0});
    b->addComponent<BoxCollider>()->setSize({20, 10, 20});
  }
  // Has to be in place before the agent below, which already needs the mesh.
  GameObject::create("Settings")->addComponent<NavigationSettings>()->cellSize = 0.5f;   // quick to build
  NavigationAgent* a = agent("Runner", {-280, 0, 0}, 12);
  a->acceleration = 40;
  ASSERT_TRUE(Navigation::hasMesh());
  auto* nav = Engine::system<NavigationSystem>();
  EXPECT_GT(nav->tileCount(), 16);
  ASSERT_TRUE(a->setDestination({280, 0, 0}));
  // 60 s of game time. The 560 m take about 47 s at 12 m/s, which leaves some 13 s for the detours
  // and for speeding up.
  frames(60 * 60);
  EXPECT_LT(flatDistance(a->transform().position(), {280, 0, 0}), 1.0f);
}

// Out-of-bounds colliders are refused with their object's name instead of crashing Recast or
// stalling for minutes; far apart but within the bounds is fine (empty tiles cost nothing).
TEST(NavigationBounds, AbsurdGeometryIsRefusedByNameFarApartIsBuilt) {
  struct Case {
    Vector3 position, size;
    // A piece of the expected error text; it is searched for, so the rest of the message may
    // change.
    const char* problem;   // nullptr: builds
  };
  // In the first case the two boxes span x from -1505 to 1505, or 3010 m, and stay under the 4096
  // m. The second is too far away, the third has a size near the largest float (about 3.4e38), and
  // the fourth is simply too wide.
  const Case cases[] = {
      {{1500, -0.5f, 0}, {10, 1, 10}, nullptr},
      {{1e7f, 0, 0}, {10, 1, 10}, "Far: its collider reaches"},
      {{0, 0, 0}, {3e38f, 1, 10}, "Far: its collider reaches"},
      {{0, -0.5f, 0}, {10000, 1, 10000}, "more than the 4096 m"},
  };
  for (const Case& c : cases) {
    Engine engine(EngineSettings{.loadProject = false});
    GameObject* near = GameObject::create("Near");
    near->transform().setPosition({-1500, -0.5f, 0});
    near->addComponent<BoxCollider>()->setSize({10, 1, 10});
    GameObject* far = GameObject::create("Far");
    far->transform().setPosition(c.position);
    far->addComponent<BoxCollider>()->setSize(c.size);
    LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    // Called on the system itself because the Status it returns carries the error text.
    const Status built = Engine::system<NavigationSystem>()->rebuild();
    // Much longer than a build should take: it is there to catch a stall, not to measure speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.position.x;
    if (!c.problem) {
      EXPECT_TRUE(built) << built.error;
      NavMeshHit hit;
      // Both ends must be walkable, so a build that kept only one of the two distant boxes would
      // fail here.
      EXPECT_TRUE(Navigation::samplePosition({1500, 0, 0}, hit, 1));
      EXPECT_TRUE(Navigation::samplePosition({-1500, 0, 0}, hit, 1));
    } else {
      EXPECT_FALSE(built);
      EXPECT_NE(built.error.find(c.problem), std::string::npos) << built.error;
      EXPECT_FALSE(Navigation::hasMesh());
    }
  }
}

// Degenerate input builds nothing, safely: a wall seen edge-on has no width at all, and odd
// cell sizes are held to a range.
TEST(NavigationBounds, DegenerateGeometryAndSettingsBuildSafely) {
  detail::NavGeometry wall;
  wall.triangle({0, 0, 0}, {0, 2, 0}, {0, 0, 2});
  detail::NavMeshData data;
  // Having nothing to build is a success with empty data, not an error, so callers have to check
  // empty() as well.
  EXPECT_TRUE(detail::buildNavMeshData(wall, {}, data));
  EXPECT_TRUE(data.empty());
  detail::NavGeometry ground;
  // Wound so that the normal points up: the edges (0, 0, 10) and (10, 0, 10) have the cross
  // product (0, 100, 0).
  ground.triangle({-5, 0, -5}, {-5, 0, 5}, {5, 0, 5});
  // Taken literally, the first would cut the 10 m ground into ten million cells along each side,
  // and the second would make one cell far larger than the ground.
  for (float cellSize : {1e-6f, 1e6f}) {
    detail::NavBuildSettings settings;
    settings.cellSize = cellSize;
    EXPECT_TRUE(detail::buildNavMeshData(ground, settings, data)) << cellSize;
  }
}

// ---------------------------------------------------------------- the cache

class NavigationCacheTest : public ::testing::Test {
protected:
  NavigationCacheTest() {
    // The process id and the test's name keep runs going on side by side out of each other's
    // files.
    dir = std::filesystem::temp_directory_path() / ("hc_nav_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "assets" / "scenes");
    // Remembered for the destructor. The variable then points into dir, so caches written by the
    // tests land there and not among the user's own.
    if (const char* old = std::getenv("XDG_CACHE_HOME")) oldCache = old;
    ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    writeScene(10);
  }
  ~NavigationCacheTest() override {
    // An empty oldCache stands for a variable that was not set, which the XDG rules treat the same
    // as an empty one.
    if (oldCache.empty()) ::unsetenv("XDG_CACHE_HOME");
    else ::setenv("XDG_CACHE_HOME", oldCache.c_str(), 1);
    std::filesystem::remove_all(dir);
  }

  void writeScene(float floorSize) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a load reads it. Another floor size means other geometry, which makes an existing
    // cache stale.
    std::ofstream(dir / "assets" / "scenes" / "Yard.json")
        << R"({"objects": [
             {"name": "Ground", "position": [0, -0.5, 0],
              "components": [{"type": "BoxCollider", "size": [)"
        << floorSize << R"(, 1, )" << floorSize << R"(]}]},
             {"name": "Walker", "position": [1, 0, 1], "components": [{"type": "NavigationAgent"}]}]})";
  }
  // Loads the scene in a fresh engine; true when the mesh had to be built, which happens on a
  // worker while the agent waits for it.
  bool load() {
    // With a new engine for each load, only files can carry a mesh over from one call to the next.
    Engine engine(EngineSettings{.assetsDir = (dir / "assets").string(), .loadProject = false,
                                 .generatedDir = (dir / "generated").string()});
    LogCapture log;
    EXPECT_TRUE(SceneManager::loadScene("Yard"));
    // A frame of no length: it lets the engine work without moving anything.
    engine.step(0);
    auto* nav = Engine::system<NavigationSystem>();
    auto* walker = GameObject::find("Walker");
    // Read before the build is finished below, since it is the answer this function returns.
    const bool built = nav->building();
    if (built) {
      EXPECT_FALSE(walker->getComponent<NavigationAgent>()->isOnNavMesh()) << "the frame did not wait for the build";
      // Waits for the worker and puts its mesh to use, so the agent must be placed by the check
      // that follows.
      nav->finishBackgroundBuild();
    }
    EXPECT_TRUE(walker && walker->getComponent<NavigationAgent>()->isOnNavMesh());
    EXPECT_EQ(built, log.contains("navigation mesh of Yard rebuilt in the background"));
    return built;
  }
  // The run-time caches of the scene (one per geometry; older ones are removed).
  std::vector<std::filesystem::path> userCaches() const {
    std::vector<std::filesystem::path> found;
    // With an error code a missing directory gives an empty range instead of an exception, so "no
    // cache yet" comes back as an empty list.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir / "cache" / "herocity" / "navigation", ec))
      found.push_back(e.path());
    return found;
  }

  std::filesystem::path dir;
  std::string oldCache;
};

TEST_F(NavigationCacheTest, UsedWhenFreshRebuiltWhenMissingStaleOrDamaged) {
  EXPECT_TRUE(load());    // missing
  ASSERT_EQ(userCaches().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir / "generated")) << "nothing is written into the build tree at run time";
  EXPECT_FALSE(load());   // fresh
  writeScene(12);
  EXPECT_TRUE(load());    // the geometry changed
  ASSERT_EQ(userCaches().size(), 1u) << "the stale cache is replaced, not kept beside";
  // Each rebuild in this test is followed by a load that must not build, which shows that the new
  // cache was written and can be read.
  EXPECT_FALSE(load());
  const auto cache = userCaches().front();
  // Half a file tests that its length is checked before its contents are used.
  std::filesystem::resize_file(cache, std::filesystem::file_size(cache) / 2);
  EXPECT_TRUE(load());    // cut short
  EXPECT_FALSE(load());
  {
    // Opening for both reading and writing keeps the contents, and the braces close the file
    // before the next load. The path is still right because the rebuild was for the same geometry.
    std::fstream f(cache, std::ios::in | std::ios::out | std::ios::binary);
    // Overwrites the last 8 bytes with 8 others, so the size stays the same and only a check of
    // the contents can notice.
    f.seekp(-8, std::ios::end);
    f.write("garbage!", 8);
  }
  EXPECT_TRUE(load());    // a damaged tile never reaches Detour
}

// A mesh baked at build time for this geometry is used as it is.
TEST_F(NavigationCacheTest, TheBakedCacheIsUsedWhenItMatches) {
  {
    // Plays the part of the build step. The braces end this engine before load() starts its own.
    Engine engine(EngineSettings{.assetsDir = (dir / "assets").string(), .loadProject = false,
                                 .generatedDir = (dir / "generated").string()});
    // Set before the scene loads: an automatic build would write a cache for the user, and the
    // check below that there is none would fail.
    Engine::system<NavigationSystem>()->setAutomaticBuilds(false);
    ASSERT_TRUE(SceneManager::loadScene("Yard"));
    engine.step(0);
    detail::NavGeometry geometry;
    detail::NavBuildSettings settings;
    detail::NavMeshData data;
    // Fills in the settings as well as the geometry. Both go into the hash, so both must be those
    // of the scene for the cache to match.
    ASSERT_TRUE(detail::collectSceneGeometry(geometry, settings));
    ASSERT_TRUE(detail::buildNavMeshData(geometry, settings, data));
    // The hash is stored with the mesh; a later load compares it with the scene's own to decide
    // whether the baked mesh fits.
    ASSERT_TRUE(detail::writeNavCache(detail::cachePathOf("Yard"), detail::geometryHash(geometry, settings), data));
  }
  EXPECT_FALSE(load());
  EXPECT_TRUE(userCaches().empty());
  // 14 m instead of 10 changes the hash, so the baked file no longer matches.
  writeScene(14);
  EXPECT_TRUE(load());    // the scene moved on since the bake: built and cached for the user
  EXPECT_EQ(userCaches().size(), 1u);
}

}  // namespace
