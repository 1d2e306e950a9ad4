// The real GamePlay scene dressed for the tornado and the fights: every civilian, gangster,
// police car and officer and every loose prop stands in the street with its flying copy and
// broken pieces, pays with the coin sound, the path riders' "Waypoints" is there, and the
// bike chosen in the menu is painted by its index, the fourth one included.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "gameplay/Constants.h"
#include "gameplay/GameManager.h"
#include "heroes/Catchable.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "world/CityWalker.h"
#include "world/EffectedByTornado.h"
#include "world/GangsterAI.h"
#include "world/PoliceCarChaser.h"
#include "world/SleepingProp.h"

namespace {

constexpr double kFrame = 1.0 / 60;

class CityDressing : public ::testing::Test {
protected:
  void load() {
    engine = std::make_unique<hc::Engine>();
    const hc::Status loaded = hc::SceneManager::loadScene("GamePlay");
    ASSERT_TRUE(loaded) << loaded.error;
    engine->runFrames(2, kFrame);
  }
  void TearDown() override { engine.reset(); }

  template <class T> static std::vector<T*> everywhere() {
    std::vector<T*> all;
    for (hc::GameObject* root : hc::SceneManager::rootObjects())
      for (T* c : root->getComponentsInChildren<T>(true)) all.push_back(c);
    return all;
  }
  static bool within(const hc::Component* c, const hc::GameObject& top) {
    for (const hc::Transform* t = &c->gameObject().transform(); t; t = t->parent())
      if (t == &top.transform()) return true;
    return false;
  }

  enum class Kind { Civilian, Enemy, PoliceCar, Prop };
  // The layout a thing in the street must have; an empty string when it does, else what is wrong.
  static std::string layoutOf(const hc::GameObject& street, Kind kind) {
    const std::string at = street.path() + ": ";
    const hc::Transform* flying = nullptr;
    for (const hc::Transform* c : street.transform().children())
      if (c->gameObject().name() == "Flying") flying = c;
    if (!flying) return at + "no flying copy";
    const hc::GameObject& copy = flying->gameObject();
    const auto* victim = copy.getComponent<EffectedByTornado>();
    if (!victim) return at + "the copy has no EffectedByTornado";
    if (victim->_isCivilian != (kind == Kind::Civilian) || victim->_isEnemy != (kind == Kind::Enemy) ||
        victim->_isPoliceCar != (kind == Kind::PoliceCar))
      return at + "wrong type flags";
    const auto* body = copy.getComponent<hc::PhysicsBody>();
    if (!body || !body->isKinematic()) return at + "the copy is not a kinematic body";
    const auto* collider = copy.getComponent<hc::Collider>();
    if (!collider || !collider->isTrigger()) return at + "the copy has no trigger collider";
    // The street object's looks and the copy's own, each on its side.
    size_t streetLooks = 0, copyLooks = 0;
    for (const auto& r : victim->parentMeshRenderers) streetLooks += r && !within(r.get(), copy);
    for (const auto& r : victim->parentSkinnedMeshRenderer) streetLooks += r && !within(r.get(), copy);
    for (const auto& r : victim->thisMeshRenderers) copyLooks += r && within(r.get(), copy);
    for (const auto& r : victim->thisSkinnedMeshRenderer) copyLooks += r && within(r.get(), copy);
    if (streetLooks == 0 || copyLooks == 0) return at + "street or copy renderers missing";
    const hc::GameObject* pieces = victim->destroyedMesh.get();
    if (!pieces || pieces->transform().parent() != flying || pieces->activeSelf()) return at + "pieces not an inactive child of the copy";
    if (!pieces->getComponent<hc::PhysicsBody>() || pieces->getComponentsInChildren<hc::MeshRenderer>(true).size() < 3)
      return at + "pieces without a body or with fewer than 3 parts";
    const auto& calls = victim->onDestroy_Event.entries;
    if (std::none_of(calls.begin(), calls.end(), [](const auto& e) { return e.operation == "Play_Coin_Audio"; }))
      return at + "its destruction plays no coin sound";
    return "";
  }
  std::unique_ptr<hc::Engine> engine;
};

TEST_F(CityDressing, EveryVictimOfTheCityHasItsStreetObjectFlyingCopyAndPieces) {
  load();
  int civilians = 0, gangsters = 0, props = 0;
  for (CityWalker* walker : everywhere<CityWalker>()) {
    EXPECT_EQ(layoutOf(walker->gameObject(), Kind::Civilian), "");
    ++civilians;
  }
  for (GangsterAI* gangster : everywhere<GangsterAI>()) {
    EXPECT_EQ(layoutOf(gangster->gameObject(), Kind::Enemy), "");
    ++gangsters;
  }
  for (SleepingProp* prop : everywhere<SleepingProp>()) {
    if (prop->getComponent<Catchable>()) continue;   // parked cars: rope targets, not loose props
    EXPECT_EQ(layoutOf(prop->gameObject(), Kind::Prop), "");
    ++props;
  }
  EXPECT_GT(civilians, 100);
  EXPECT_EQ(gangsters, 8);
  EXPECT_GT(props, 400);

  // The police car the wanted level sends, and the officer it drops on arrival.
  hc::GameObject* car = hc::spawn(GameManager::instance->policeCar);
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(layoutOf(*car, Kind::PoliceCar), "");
  hc::GameObject* officer = hc::spawn(car->getComponent<PoliceCarChaser>()->police_Shooter);
  ASSERT_NE(officer, nullptr);
  EXPECT_EQ(layoutOf(*officer, Kind::Enemy), "");

  // The path riders' route, found by name as they find it.
  hc::GameObject* waypoints = hc::GameObject::find("Waypoints");
  ASSERT_NE(waypoints, nullptr);
  EXPECT_GT(waypoints->transform().childCount(), 2);
}

TEST_F(CityDressing, AShotPropPaysWithTheCoinSoundOfTheScene) {
  load();
  SleepingProp* crate = nullptr;
  for (SleepingProp* p : everywhere<SleepingProp>())
    if (!crate && p->gameObject().name().rfind("Prop", 0) == 0 && !p->getComponent<Catchable>()) crate = p;
  ASSERT_NE(crate, nullptr);
  hc::AudioLog::clear();
  crate->gameObject().transform().find("Flying")->gameObject().getComponent<EffectedByTornado>()->Destroyed_By_Bullet();
  EXPECT_TRUE(hc::AudioLog::played("coin"));
}

// The bike panel offers four bikes; GamePlay paints its bike by the chosen index.
TEST_F(CityDressing, TheFourthBikeIsPaintedByItsIndex) {
  Constants::m_CurrentBike = 3;
  load();
  const GameManager& gm = *GameManager::instance;
  ASSERT_EQ(gm.selectedBike_Body_Materials.size(), 4u);
  ASSERT_EQ(gm.selectedBike_Wheels_Materials.size(), 4u);
  const hc::MeshRenderer* body = gm.bike_Body_MeshRenderers.get();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->sharedMaterial(0)->name, "BikeVolt");
  for (const auto& wheel : gm.bike_Wheels_MeshRenderers) EXPECT_EQ(wheel->sharedMaterial(2)->name, "WheelVolt");
}

}  // namespace
