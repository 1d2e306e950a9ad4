// What the bot goes for in a level, read from a small level made of the game's own components.
#include <gtest/gtest.h>

#include "engine/bot/level_plan.h"
#include "engine/bot/scene_view.h"
#include "platform/engine.h"
#include "platform/reflect.h"

using namespace hc;

namespace {

constexpr const char* kLevel = R"({"objects": [
  {"name": "Level", "components": [{"type": "LevelHandler", "levelType": "BankLoot",
     "agentTrigger_Object": "Level/Agent Trigger", "secondTrigger_Object": "Level/Second Trigger"}],
   "children": [
     {"name": "Agent Trigger", "position": [5, 0, 0]},
     {"name": "Second Trigger", "active": false, "position": [0, 0, 5]},
     {"name": "Roof", "position": [1, 12, 1], "components": [{"type": "ObjectiveTriggerCheck", "objective": "PickUpMedicine"}]},
     {"name": "Street", "position": [2, 0, 0], "components": [{"type": "ObjectiveTriggerCheck", "objective": "PickUpMedicine"}]},
     {"name": "Counted", "position": [1, 0, 0], "components": [{"type": "MyDamageManager", "isObjective_Count": true, "once": true}]},
     {"name": "Bystander", "position": [0, 0, 1], "components": [{"type": "MyDamageManager"}]},
     {"name": "Lone", "position": [6, 0, 0], "components": [{"type": "MyDamageManager", "isObjective_Count": true}]},
     {"name": "Crowd 1", "position": [20, 0, 20], "components": [{"type": "MyDamageManager", "isObjective_Count": true}]},
     {"name": "Crowd 2", "position": [22, 0, 20], "components": [{"type": "MyDamageManager", "isObjective_Count": true}]},
     {"name": "Crowd 3", "position": [20, 0, 23], "components": [{"type": "MyDamageManager", "isObjective_Count": true}]}
   ]}]})";

class LevelPlanTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(SceneManager::loadSceneFromText("Plan", kLevel));
    engine.runFrames(2);
    view.root = SceneManager::findPath("Level");
    view.handler = view.root->getComponent("LevelHandler");
    view.kind = bot::stringField(*view.handler, "levelType");
    view.agentTrigger = bot::objectField(*view.handler, "agentTrigger_Object");
    view.secondTrigger = bot::objectField(*view.handler, "secondTrigger_Object");
  }
  GameObject& at(const char* path) { return *SceneManager::findPath(std::string("Level/") + path); }
  bot::Goal next(const bot::LevelPlan& plan) { return plan.next(view, Vector3{0, 0, 0}); }

  Engine engine;
  bot::LevelView view;
};

// The story triggers come first; then a destroy level's nearest live objective target (not a
// counted one, not a bystander), the tornado for a crowd, and the triggers once the targets
// are gone, the flying hero for the one on a roof.
TEST_F(LevelPlanTest, StoryTriggersThenTheLevelsOwnObjectivesEachInTheFormThatFits) {
  EXPECT_EQ(view.kind, "BankLoot");
  const auto plan = bot::planFor(view.kind);
  struct Step {
    const char* deactivate;   // before the step
    bot::Goal::Kind kind;
    const char* target;
    const char* form;
  } steps[] = {
      {nullptr, bot::Goal::Kind::Reach, "Agent Trigger", ""},
      {"Agent Trigger", bot::Goal::Kind::Reach, "Second Trigger", ""},   // shown by the story meanwhile
      {"Second Trigger", bot::Goal::Kind::Destroy, "Lone", ""},
      {"Lone", bot::Goal::Kind::Destroy, "Crowd 1", "Tornado Player"},
      {"Crowd 1", bot::Goal::Kind::Destroy, "Crowd 2", ""},   // two left are no crowd
      {"Crowd 2", bot::Goal::Kind::Destroy, "Crowd 3", ""},
      {"Crowd 3", bot::Goal::Kind::Reach, "Roof", "Fly Player"},
      {"Roof", bot::Goal::Kind::Reach, "Street", ""},
      {"Street", bot::Goal::Kind::None, nullptr, ""},
  };
  for (const Step& s : steps) {
    if (s.deactivate) at(s.deactivate).setActive(false);
    if (s.deactivate && std::string(s.deactivate) == "Agent Trigger") at("Second Trigger").setActive(true);
    SCOPED_TRACE(s.deactivate ? s.deactivate : "start");
    const bot::Goal g = next(*plan);
    EXPECT_EQ(g.kind, s.kind);
    EXPECT_EQ(g.target, s.target ? &at(s.target) : nullptr);
    EXPECT_EQ(g.form, s.form);
  }
}

// A pickup level walks into its triggers before it goes for targets.
TEST_F(LevelPlanTest, APickupLevelGoesForItsTriggersFirst) {
  at("Agent Trigger").setActive(false);
  const bot::Goal g = next(*bot::planFor("CleanTrash"));
  EXPECT_EQ(g.kind, bot::Goal::Kind::Reach);
  EXPECT_EQ(g.target, &at("Roof"));
  // A trigger the hero stood in that stays (a lost child's spot once the child is carried) is
  // passed over for the next one.
  view.visited.push_back(&at("Roof"));
  EXPECT_EQ(next(*bot::planFor("CleanTrash")).target, &at("Street"));
  view.visited.clear();
  // A target whose health is gone is no goal any more.
  ASSERT_TRUE(writeField(*at("Lone").getComponent("MyDamageManager"), "currentHealth", "0"));
  at("Roof").setActive(false);
  at("Street").setActive(false);
  EXPECT_EQ(next(*bot::planFor("CleanTrash")).target, &at("Crowd 1"));
}

// Self-defence picks the nearest enemy that has seen the hero and still stands, within range:
// not one that has not noticed the hero (its damage receiver is still off, shots would do
// nothing), not a dead one, not one far off, not one given up on.
TEST(AttackerTest, TheNearestEnemyThatSawTheHeroAndStillStands) {
  Engine engine;
  ASSERT_TRUE(SceneManager::loadSceneFromText("Attackers", R"({"objects": [{"name": "Street", "children": [
     {"name": "Unaware", "position": [2, 0, 0], "components": [{"type": "MyDamageManager"}, {"type": "GangsterAI"}]},
     {"name": "Dead", "position": [3, 0, 0], "components": [{"type": "MyDamageManager"}, {"type": "GangsterAI"}]},
     {"name": "Shooting", "position": [0, 0, 6], "components": [{"type": "MyDamageManager"}, {"type": "GangsterAI"}]},
     {"name": "Behind", "position": [0, 0, -9], "components": [{"type": "MyDamageManager"}, {"type": "GangsterAI"}]},
     {"name": "Far", "position": [40, 0, 0], "components": [{"type": "MyDamageManager"}, {"type": "GangsterAI"}]}
   ]}]})"));
  engine.runFrames(2);
  GameObject& street = *SceneManager::findPath("Street");
  auto enemy = [](const char* name) { return SceneManager::findPath(std::string("Street/") + name); };
  for (const char* name : {"Dead", "Shooting", "Behind", "Far"}) {
    ASSERT_TRUE(writeField(*enemy(name)->getComponent("GangsterAI"), "isPlayerDetected", "true"));
    ASSERT_TRUE(writeField(*enemy(name)->getComponent("MyDamageManager"), "enabled", "true"));
  }
  ASSERT_TRUE(writeField(*enemy("Dead")->getComponent("MyDamageManager"), "currentHealth", "0"));

  const Vector3 hero{0, 0, 0};
  bot::Goal g = bot::nearestAttacker(street, hero, 16);
  EXPECT_EQ(g.kind, bot::Goal::Kind::Destroy);
  EXPECT_EQ(g.target, enemy("Shooting"));
  EXPECT_EQ(bot::nearestAttacker(street, hero, 16, {enemy("Shooting")}).target, enemy("Behind"));
  EXPECT_EQ(bot::nearestAttacker(street, hero, 16, {enemy("Shooting"), enemy("Behind")}).target, nullptr);
  EXPECT_EQ(bot::nearestAttacker(street, hero, 5).target, nullptr);
}

}  // namespace
