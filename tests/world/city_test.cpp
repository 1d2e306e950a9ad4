// The generated city: the generator's output, and the real GamePlay scene built from it,
// stepped headless (climbable faces, walkers on the navigation mesh, cars in their lanes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "heroes/Catchable.h"
#include "heroes/WallAngle.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "tools/city/city_generator.h"
#include "world/CityWalker.h"
#include "world/SidewalkLoop.h"
#include "world/SleepingProp.h"
#include "world/TrafficCar.h"
#include "world/TrafficLight.h"
#include "world/Waypoint.h"

namespace {

constexpr double kFrame = 1.0 / 60;

std::string description() {
  std::ifstream in(hc::Assets::shippedRoot() + "/city/city.json");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void forEachObject(hc::GameObject& o, const std::function<void(hc::GameObject&)>& f) {
  f(o);
  for (hc::Transform* c : o.transform().children()) forEachObject(c->gameObject(), f);
}

// ---------------------------------------------------------------- the generator

TEST(CityGenerator, SameDescriptionAndSeedGiveTheSameCity) {
  std::string a, b, c, error;
  hc::citygen::Summary sa, sb, sc;
  ASSERT_TRUE(hc::citygen::generate(description(), a, sa, error)) << error;
  ASSERT_TRUE(hc::citygen::generate(description(), b, sb, error)) << error;
  EXPECT_EQ(a, b);
  ASSERT_TRUE(hc::citygen::generate(description(), c, sc, error, 12345)) << error;
  EXPECT_NE(a, c);   // another seed, another city
  // What the city must offer, whatever the seed.
  for (const auto& s : {sa, sc}) {
    EXPECT_GE(s.buildings, 150);
    EXPECT_EQ(s.climbableFaces % 4, 0);
    EXPECT_GE(s.civilians, 60);
    EXPECT_GE(s.cars, 15);
  }
}

TEST(CityGenerator, BadDescriptionsAreRefusedWithThePlace) {
  struct Case {
    const char* text;
    const char* where;
  } cases[] = {
      {"[1, 2]", "not a JSON object"},
      {R"({"grid": {"pitch": "wide"}})", "grid.pitch"},
      {R"({"grid": {"blocks": [0, 7]}})", "grid.blocks"},
      {R"({"street": {"roadWidth": 90}})", "street"},
      {R"({"districts": [{"kind": "suburb", "blocks": [0, 0, 1, 1]}]})", "districts[0].kind"},
      {R"({"districts": [{"kind": "downtown", "blocks": [0, 0, 1, 1], "heights": [50, 10]}]})", "districts[0].heights"},
      {R"({"places": [{"kind": "plaza", "block": [9, 0]}]})", "places[0].block"},
      {R"({"places": [{"kind": "zoo", "block": [1, 1]}]})", "places[0].kind"},
      {R"({"life": {"civilians": -1}})", "life"},
  };
  for (const Case& c : cases) {
    std::string out, error;
    hc::citygen::Summary s;
    EXPECT_FALSE(hc::citygen::generate(c.text, out, s, error)) << c.text;
    EXPECT_NE(error.find(c.where), std::string::npos) << c.text << " -> " << error;
  }
}

// ---------------------------------------------------------------- the real scene

class City : public ::testing::Test {
protected:
  void SetUp() override {
    engine = std::make_unique<hc::Engine>();
    hc::Screen::setSize(1280, 720);
    const hc::Status loaded = hc::SceneManager::loadScene("GamePlay");
    ASSERT_TRUE(loaded) << loaded.error;
    engine->runFrames(2, kFrame);
    city = hc::SceneManager::findPath("City");
    ASSERT_NE(city, nullptr);
  }
  void TearDown() override { engine.reset(); }
  hc::GameObject* find(const std::string& path) { return hc::SceneManager::findPath(path); }
  // Puts the main camera above a point, so the life nearby runs at full detail.
  void watch(hc::Vector3 p) {
    if (hc::Camera* cam = hc::Camera::main()) cam->transform().setPosition(p + hc::Vector3{0, 20, -20});
  }
  std::unique_ptr<hc::Engine> engine;
  hc::GameObject* city = nullptr;
};

TEST_F(City, EveryClimbableWallHasAHeadingForEachFace) {
  int walls = 0;
  forEachObject(*city, [&](hc::GameObject& o) {
    if (o.tag() != "WallClimb") return;
    ++walls;
    ASSERT_NE(o.getComponent<Catchable>(), nullptr) << o.path();
    ASSERT_NE(o.getComponent<hc::BoxCollider>(), nullptr) << o.path();
    const hc::Vector3 centre = o.transform().position();
    for (const char* side : {"East", "West", "North", "South"}) {
      hc::GameObject* face = find(o.path() + " Face " + side);
      ASSERT_NE(face, nullptr) << o.path() << " " << side;
      EXPECT_EQ(face->tag(), "WallAngle");
      const auto* angle = face->getComponent<WallAngle>();
      ASSERT_NE(angle, nullptr) << face->path();
      const auto* trigger = face->getComponent<hc::BoxCollider>();
      ASSERT_TRUE(trigger && trigger->isTrigger()) << face->path();
      // The heading faces the wall: from the face towards the body's middle.
      hc::Vector3 in = centre - face->transform().position();
      in.y = 0;
      const hc::Vector3 heading = hc::Quaternion::euler(0, angle->yRotation, 0) * hc::Vector3::forward();
      EXPECT_GT(hc::Vector3::dot(heading, in.normalized()), 0.99f) << face->path();
    }
  });
  EXPECT_GE(walls, 150);
}

TEST_F(City, RopeTargetsOnBuildingsAndLampPosts) {
  int buildings = 0, lamps = 0;
  forEachObject(*city, [&](hc::GameObject& o) {
    if (!o.getComponent<Catchable>()) return;
    if (o.tag() == "WallClimb") ++buildings;
    if (o.name() == "Pole" && o.transform().parent() && o.transform().parent()->gameObject().name().starts_with("Lamp")) ++lamps;
  });
  EXPECT_GE(buildings, 150);
  EXPECT_GE(lamps, 100);
}

TEST_F(City, EverySidewalkWaypointLiesOnTheNavigationMesh) {
  ASSERT_TRUE(hc::Navigation::hasMesh());
  hc::GameObject* walkways = find("City/Walkways");
  ASSERT_NE(walkways, nullptr);
  int points = 0;
  forEachObject(*walkways, [&](hc::GameObject& o) {
    if (!o.getComponent<Waypoint>()) return;
    ++points;
    hc::NavMeshHit hit;
    const hc::Vector3 p = o.transform().position();
    if (!hc::Navigation::samplePosition(p, hit, 0.75f)) {
      // Say where the mesh is instead, to tell a hole round a pole from a missing sidewalk.
      hc::NavMeshHit nearest;
      const bool any = hc::Navigation::samplePosition(p, nearest, 5.0f);
      ADD_FAILURE() << o.path() << " at (" << p.x << ", " << p.y << ", " << p.z << ") is off the mesh; nearest: "
                    << (any ? std::to_string(nearest.position.x) + ", " + std::to_string(nearest.position.z) : "none within 5 m");
      return;
    }
    EXPECT_LT(std::fabs(hit.position.y - p.y), 0.3f) << o.path();
  });
  EXPECT_GT(points, 49 * 8);
}

TEST_F(City, ACivilianWalksToAFarWaypointOverTheMesh) {
  hc::GameObject* civilian = find("City/Life/Civilian 1");
  ASSERT_NE(civilian, nullptr);
  auto* walker = civilian->getComponent<CityWalker>();
  ASSERT_NE(walker, nullptr);
  // Across the street and round the corner: the far side of the next block east.
  const std::string from = walker->route->name();
  int i = 0, j = 0;
  ASSERT_EQ(std::sscanf(from.c_str(), "Sidewalk %d %d", &i, &j), 2);
  const int far = i + 1 < 7 ? i + 1 : i - 1;
  hc::GameObject* route = find("City/Walkways/Sidewalk " + std::to_string(far) + " " + std::to_string(j));
  ASSERT_NE(route, nullptr);
  walker->walkSpeed = 4;        // taken up when it joins the crowd, near the camera
  walker->nearDistance = 10000;
  walker->crossChance = 0;
  const int target = 8;   // the middle of the loop's far side
  walker->walkRoute(route, target);
  const hc::Vector3 goal = route->transform().child(target)->position();
  const float start = (goal - civilian->transform().position()).length();
  ASSERT_GT(start, 40);
  bool arrived = false;
  bool onMesh = true;
  for (int f = 0; f < 60 * 90 && !arrived; ++f) {
    engine->step(kFrame);
    onMesh = onMesh && civilian->getComponent<hc::NavigationAgent>()->isOnNavMesh();
    arrived = walker->targetIndex() != target;   // reached, so it walks on to the next one
  }
  EXPECT_TRUE(arrived) << "still " << (goal - civilian->transform().position()).length() << " m away";
  EXPECT_TRUE(onMesh);
}

TEST_F(City, AtACornerAWalkerMayCrossToTheNextBlock) {
  hc::GameObject* civilian = find("City/Life/Civilian 1");
  ASSERT_NE(civilian, nullptr);
  auto* walker = civilian->getComponent<CityWalker>();
  walker->crossChance = 1;
  walker->walkSpeed = 4;        // taken up when it joins the crowd, near the camera
  walker->nearDistance = 10000;
  hc::GameObject* home = walker->route.get();
  const auto* loop = home->getComponent<SidewalkLoop>();
  ASSERT_NE(loop, nullptr);
  ASSERT_FALSE(loop->across.empty());
  // Which neighbouring loop it tries is random: a fixed seed keeps the run from depending on
  // what earlier tests in the same process drew.
  hc::Random::seed(3);
  walker->walkRoute(home, 4);   // a corner
  hc::GameObject* crossedTo = nullptr;
  for (int f = 0; f < 60 * 60 && !crossedTo; ++f) {
    engine->step(kFrame);
    if (walker->route.get() != home) crossedTo = walker->route.get();
  }
  ASSERT_NE(crossedTo, nullptr);
  EXPECT_NE(std::find_if(loop->across.begin(), loop->across.end(), [&](const hc::ObjectRef& r) { return r.get() == crossedTo; }),
            loop->across.end());
  // It heads for the other loop's corner across the street, gets there, and walks on round its
  // new block rather than straight back.
  const hc::Vector3 goal = walker->targetPosition();
  EXPECT_LT((goal - civilian->transform().position()).length(), 25.0f);
  EXPECT_EQ(walker->targetIndex() % loop->cornerEvery, 0);
  const int target = walker->targetIndex();
  bool arrived = false;
  for (int f = 0; f < 60 * 30 && !arrived; ++f) {
    engine->step(kFrame);
    arrived = walker->targetIndex() != target;
  }
  EXPECT_TRUE(arrived);
  EXPECT_EQ(walker->route.get(), crossedTo);
}

TEST_F(City, CarsKeepToTheirLanesAndWaitAtRedLights) {
  std::vector<TrafficCar*> cars;
  forEachObject(*find("City/Life"), [&](hc::GameObject& o) {
    if (auto* c = o.getComponent<TrafficCar>()) cars.push_back(c);
  });
  ASSERT_GE(cars.size(), 15u);
  watch(cars[0]->transform().position());   // one near, stepped every frame; the rest far
  std::vector<float> travelled(cars.size());
  std::vector<hc::Vector3> last;
  for (TrafficCar* c : cars) last.push_back(c->transform().position());
  float worst = 0;
  int stops = 0;
  std::vector<bool> waiting(cars.size());
  for (int f = 0; f < 60 * 60; ++f) {
    engine->step(kFrame);
    for (size_t k = 0; k < cars.size(); ++k) {
      worst = std::max(worst, cars[k]->distanceFromLane());
      const hc::Vector3 p = cars[k]->transform().position();
      travelled[k] += (p - last[k]).length();
      last[k] = p;
      const bool still = f > 120 && cars[k]->speed() < 0.05f;
      if (still && !waiting[k]) ++stops;
      waiting[k] = still;
    }
  }
  EXPECT_LT(worst, 0.2f);
  for (size_t k = 0; k < cars.size(); ++k) EXPECT_GT(travelled[k], 200) << cars[k]->gameObject().path();   // not stuck
  EXPECT_GT(stops, 3);   // a minute of traffic meets red lights
}

TEST_F(City, PropsSleepUntilTouched) {
  std::vector<hc::PhysicsBody*> props;
  forEachObject(*find("City/Blocks"), [&](hc::GameObject& o) {
    if (o.getComponent<SleepingProp>())
      if (auto* b = o.getComponent<hc::PhysicsBody>()) props.push_back(b);
  });
  ASSERT_GE(props.size(), 300u);
  engine->runFrames(30, kFrame);
  int asleep = 0;
  for (hc::PhysicsBody* b : props) asleep += b->isSleeping() ? 1 : 0;
  EXPECT_EQ(asleep, int(props.size()));
  // A kick wakes one and moves it; its neighbours sleep on.
  hc::PhysicsBody* bin = props.front();
  const hc::Vector3 before = bin->transform().position();
  bin->addForce({0, 200, 400}, hc::ForceMode::Impulse);
  engine->runFrames(20, kFrame);
  EXPECT_GT((bin->transform().position() - before).length(), 1.0f);
  EXPECT_TRUE(props.back()->isSleeping());
}

TEST(TrafficLightClock, CrossingStreetsNeverBothGo) {
  for (double t = 0; t < TrafficLight::kCycle * 2; t += 0.25) {
    const auto x = TrafficLight::signalFor(0, t), z = TrafficLight::signalFor(1, t);
    EXPECT_TRUE(x == TrafficLight::Signal::Red || z == TrafficLight::Signal::Red) << t;
  }
  EXPECT_EQ(TrafficLight::signalFor(0, 1), TrafficLight::Signal::Green);
  EXPECT_EQ(TrafficLight::signalFor(1, 1), TrafficLight::Signal::Red);
}

TEST_F(City, FarLifeIsCheap) {
  // From the middle of the city most walkers are far away: off the crowd, drawn only nearby.
  int near = 0, walkers = 0;
  forEachObject(*find("City/Life"), [&](hc::GameObject& o) {
    if (auto* w = o.getComponent<CityWalker>()) {
      ++walkers;
      near += w->isNear() ? 1 : 0;
    }
  });
  EXPECT_GE(walkers, 60);
  EXPECT_LT(near, walkers / 2);
}

}  // namespace
