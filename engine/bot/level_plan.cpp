#include "engine/bot/level_plan.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/bot/scene_view.h"
#include "engine/scenario/steering.h"

namespace hc::bot {
namespace {

// A damageable marked as an objective that is alive and not counted yet.
bool isLiveTarget(GameObject& t) {
  Component* d = t.getComponent("MyDamageManager");
  return d && numberField(*d, "isObjective_Count").value_or(0) != 0 && numberField(*d, "once").value_or(0) == 0 &&
         numberField(*d, "currentHealth").value_or(1) > 0;
}

template <class Keep>
GameObject* nearest(const std::vector<GameObject*>& objects, const Vector3& at, Keep keep) {
  GameObject* best = nullptr;
  float bestDistance = 0;
  for (GameObject* o : objects) {
    if (!keep(*o)) continue;
    const float d = flatDistance(o->transform().position(), at);
    if (!best || d < bestDistance) {
      best = o;
      bestDistance = d;
    }
  }
  return best;
}

// Walk into the objective triggers (medicine, trash, the mayor, the children...), then go for
// any target the level still shows.
class PickupPlan final : public LevelPlan {
  Goal objective(const LevelView& level, const Vector3& heroAt) const override {
    Goal g = nearestPickup(level, heroAt);
    return g.kind != Goal::Kind::None ? g : nearestTarget(level, heroAt);
  }
};

// Destroy the marked targets (gangster cars, dealers, looters...), then walk into any trigger.
class DestroyPlan final : public LevelPlan {
  Goal objective(const LevelView& level, const Vector3& heroAt) const override {
    Goal g = nearestTarget(level, heroAt);
    return g.kind != Goal::Kind::None ? g : nearestPickup(level, heroAt);
  }
};

}  // namespace

Goal LevelPlan::next(const LevelView& level, const Vector3& heroAt) const {
  Goal g;
  if (active(level.agentTrigger)) g = {Goal::Kind::Reach, level.agentTrigger, 1.0f, "the agent trigger", ""};
  else if (active(level.secondTrigger)) g = {Goal::Kind::Reach, level.secondTrigger, 1.0f, "the second trigger", ""};
  else g = objective(level, heroAt);
  if (g.target) g.form = formFor(g, level, heroAt);
  return g;
}

std::string formFor(const Goal& goal, const LevelView& level, const Vector3& heroAt) {
  // The level itself puts the hero on the bike to pick up a friend: it stays on it.
  if (!goal.target || level.kind == "PickUpFriend") return "";
  const Vector3 to = goal.target->transform().position();
  if (goal.kind == Goal::Kind::Reach && to.y - heroAt.y > 3.0f) return "Fly Player";
  if (goal.kind == Goal::Kind::Destroy && level.root) {
    // Three or more live targets close together (a ring round a deal): a crowd for the tornado.
    int near = 0;
    for (GameObject* o : activeWith(*level.root, "MyDamageManager")) {
      if (!isLiveTarget(*o)) continue;
      const Vector3 p = o->transform().position();
      if (std::hypot(p.x - to.x, p.z - to.z) < 10.0f) ++near;
    }
    if (near >= 3) return "Tornado Player";
  }
  return "";
}

Goal nearestPickup(const LevelView& level, const Vector3& heroAt) {
  if (!level.root) return {};
  GameObject* o = nearest(activeWith(*level.root, "ObjectiveTriggerCheck"), heroAt, [&](GameObject& t) {
    return std::find(level.visited.begin(), level.visited.end(), &t) == level.visited.end();
  });
  if (!o) return {};
  return {Goal::Kind::Reach, o, 0.8f, o->name(), ""};
}

Goal nearestTarget(const LevelView& level, const Vector3& heroAt) {
  if (!level.root) return {};
  GameObject* o = nearest(activeWith(*level.root, "MyDamageManager"), heroAt, isLiveTarget);
  if (!o) return {};
  return {Goal::Kind::Destroy, o, 12.0f, o->name(), ""};
}

Goal nearestAttacker(GameObject& root, const Vector3& heroAt, float within, const std::vector<const GameObject*>& skip) {
  GameObject* o = nearest(activeWith(root, "GangsterAI"), heroAt, [&](GameObject& e) {
    Component* ai = e.getComponent("GangsterAI");
    Component* d = e.getComponent("MyDamageManager");
    // The damage receiver is switched on when the enemy sees the hero: before that it is no
    // threat and shots would do nothing.
    return ai && d && numberField(*ai, "isPlayerDetected").value_or(0) != 0 && fieldText(*d, "enabled") == "true" &&
           numberField(*d, "currentHealth").value_or(0) > 0 && flatDistance(e.transform().position(), heroAt) <= within &&
           std::find(skip.begin(), skip.end(), &e) == skip.end();
  });
  if (!o) return {};
  return {Goal::Kind::Destroy, o, 12.0f, o->name() + " (shooting at the hero)", ""};
}

bool isObjectiveTarget(GameObject& target) { return isLiveTarget(target); }

std::unique_ptr<LevelPlan> planFor(std::string_view kind) {
  static constexpr std::array<std::string_view, 5> kDestroyKinds{
      "DestroyGangsterCar", "BustDrugDeal", "MoneyDeal", "BankLoot", "GangsterWreckingCity"};
  for (std::string_view k : kDestroyKinds)
    if (k == kind) return std::make_unique<DestroyPlan>();
  return std::make_unique<PickupPlan>();
}

}  // namespace hc::bot
