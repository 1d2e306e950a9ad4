// Every level of both of GamePlay's lists, spawned into the real city: one of each kind per mode,
// its texts and story objects in place, exactly as many objective reporters as its kind counts, and every place
// the hero must reach either on the navigation mesh (joined to the plaza) or on a climbable roof.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/prefs/prefs_store.h"
#include "gameplay/Constants.h"
#include "gameplay/CutsceneCamera.h"
#include "gameplay/GameManager.h"
#include "gameplay/LevelHandler.h"
#include "gameplay/LevelsTriggerHandler.h"
#include "gameplay/ObjectiveReport.h"
#include "gameplay/ObjectiveTriggerCheck.h"
#include "platform/engine.h"
#include "platform/navigation.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "world/EffectedByTornado.h"
#include "world/MyDamageManager.h"

using namespace hc;

namespace {

const Vector3 kPlaza{-30, 0.2f, -30};   // where the shooter hero starts a visit

// A roof the shooter can climb to (or the flying forms reach): a climbable wall's top just below.
bool onClimbableRoof(const Vector3& p) {
  RaycastHit hit;
  if (!Physics::raycast(p + Vector3{0, 1.5f, 0}, {0, -1, 0}, hit, 3.5f, Physics::defaultRaycastLayers(),
                        QueryTriggers::Ignore))
    return false;
  Collider* c = hit.collider.get();
  return c && c->gameObject().compareTag("WallClimb");
}

// On the mesh near the point, and a walk from the plaza gets there.
bool walkableFromPlaza(const Vector3& p, std::vector<Vector3>& corners) {
  NavMeshHit near;
  if (!Navigation::samplePosition(p, near, 1.5f)) return false;
  if (!Navigation::calculatePath(kPlaza, near.position, corners) || corners.empty()) return false;
  return (corners.back() - near.position).length() < 2.0f;
}

struct Reporters {
  int count = 0;
  std::vector<std::pair<std::string, Vector3>> places;   // what the hero must reach in person
};

Reporters reportersOf(GameObject& level) {
  Reporters r;
  for (ObjectiveTriggerCheck* t : level.getComponentsInChildren<ObjectiveTriggerCheck>(true)) {
    const Objective o = t->objective;
    if (o == Objective::PickUpMedicine || o == Objective::DropFriend || o == Objective::RescueChild) ++r.count;
    r.places.push_back({t->gameObject().name(), t->transform().position()});
  }
  for (ObjectiveReport* rep : level.getComponentsInChildren<ObjectiveReport>(true)) {
    (void)rep;
    ++r.count;
  }
  for (MyDamageManager* d : level.getComponentsInChildren<MyDamageManager>(true))
    if (d->isObjective_Count) {
      ++r.count;
      r.places.push_back({d->gameObject().name(), d->transform().position()});
    }
  for (EffectedByTornado* e : level.getComponentsInChildren<EffectedByTornado>(true))
    if (e->_isObjective) ++r.count;
  return r;
}

class LevelsTest : public ::testing::Test {
protected:
  void SetUp() override {
    PrefsStore::useMemory();
    Constants::resetRunState();
    engine = std::make_unique<Engine>();
    const Status loaded = SceneManager::loadScene("GamePlay");
    ASSERT_TRUE(loaded) << loaded.error;
    engine->runFrames(2);
    ASSERT_TRUE(Navigation::hasMesh());
  }
  std::unique_ptr<Engine> engine;

  void checkList(const std::vector<Template>& list, const std::string& mode) {
    ASSERT_EQ(list.size(), 12u) << mode;
    std::set<LevelType> kinds;
    std::set<std::string> names;
    std::vector<Vector3> corners;
    for (size_t i = 0; i < list.size(); ++i) {
      GameObject* copy = spawn(list[i]);
      ASSERT_NE(copy, nullptr) << mode << " " << i;
      const std::string at = mode + " level " + std::to_string(i + 1) + " (" + copy->name() + ")";
      EXPECT_FALSE(copy->activeSelf()) << at << ": spawned active, before the flow starts it";
      names.insert(copy->name());
      LevelHandler* l = copy->getComponent<LevelHandler>();
      ASSERT_NE(l, nullptr) << at;
      kinds.insert(l->levelType);

      for (const std::string* text : {&l->starting_Objective_Description, &l->waiting_Description,
                                      &l->agent_Objective_Description, &l->cutscene_Description,
                                      &l->waiting_Description_Cutscene, &l->final_Objective_Description,
                                      &l->waiting_Description_Final})
        EXPECT_FALSE(text->empty()) << at << ": a text is empty";

      GameObject* agentTrigger = l->agentTrigger_Object.get();
      GameObject* second = l->secondTrigger_Object.get();
      ASSERT_TRUE(agentTrigger && second) << at;
      EXPECT_TRUE(agentTrigger->compareTag("Agent Trigger")) << at;
      EXPECT_TRUE(second->compareTag("Second Trigger")) << at;
      EXPECT_NE(agentTrigger->getComponent<LevelsTriggerHandler>(), nullptr) << at;
      EXPECT_NE(second->getComponent<LevelsTriggerHandler>(), nullptr) << at;
      ASSERT_TRUE(l->camera_Facing_Agent.get()) << at;
      EXPECT_NE(l->camera_Facing_Agent.get()->getComponent<Camera>(), nullptr) << at;
      GameObject* agent = copy->transform().find("Agent") ? &copy->transform().find("Agent")->gameObject() : nullptr;
      ASSERT_NE(agent, nullptr) << at;
      EXPECT_LT((agent->transform().position() - agentTrigger->transform().position()).length(), 6) << at;

      for (auto [cut, time] : {std::pair{l->first_CutScene.get(), l->first_CutSceneTime},
                               std::pair{l->second_CutScene.get(), l->second_CutSceneTime}}) {
        ASSERT_NE(cut, nullptr) << at;
        CutsceneCamera* c = cut->getComponentInChildren<CutsceneCamera>(true);
        ASSERT_NE(c, nullptr) << at;
        EXPECT_GT(time, 0) << at;
        EXPECT_FLOAT_EQ(c->duration, time) << at << ": the camera's move and the cutscene differ in length";
        EXPECT_TRUE(c->lookAt.get()) << at;
      }
      ASSERT_TRUE(l->items_To_Enable_Disable_After_2nd_CutScene.get()) << at;

      const Reporters r = reportersOf(*copy);
      // Fewer never completes; more completes before the objectives are done, and each spare
      // report starts the completion again.
      EXPECT_EQ(r.count, ReportsNeeded(l->levelType)) << at << ": objective reporters";

      // The bike flies wherever it must; everyone else walks the mesh or climbs.
      const bool byBike = l->levelType == LevelType::PickUpFriend;
      std::vector<std::pair<std::string, Vector3>> places = {{"Agent Trigger", agentTrigger->transform().position()},
                                                             {"Second Trigger", second->transform().position()}};
      if (!byBike) places.insert(places.end(), r.places.begin(), r.places.end());
      for (const auto& [name, p] : places)
        EXPECT_TRUE(walkableFromPlaza(p, corners) || onClimbableRoof(p))
            << at << ": " << name << " at " << p.x << " " << p.y << " " << p.z
            << " is neither reachable over the mesh nor on a climbable roof";
      EXPECT_TRUE(walkableFromPlaza(agentTrigger->transform().position(), corners)) << at << ": agent off the mesh";
      destroyImmediate(copy);
    }
    EXPECT_EQ(kinds.size(), 12u) << mode << ": each kind of level once";
    EXPECT_EQ(names.size(), 12u) << mode;
  }
};

TEST_F(LevelsTest, BothListsHoldTwelveDistinctCompleteLevels) {
  GameManager* gm = GameManager::instance.get();
  ASSERT_NE(gm, nullptr);
  checkList(gm->levelHandlers_For_OpenWorld, "Open World");
  checkList(gm->levelHandlers_For_Mission, "Mission");
}

}  // namespace
