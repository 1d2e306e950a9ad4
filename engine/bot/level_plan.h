// What the bot does in a level, built from what the spawned level copy says: its story
// triggers (agent, second place) and its objectives (pickup triggers to walk into, targets to
// destroy). One plan per kind of level; a kind without a plan of its own gets the general one,
// which goes for whatever objective the level shows.
#pragma once

#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "platform/engine.h"

namespace hc::bot {

// The running level as the bot sees it, read afresh every frame.
struct LevelView {
  GameObject* root = nullptr;        // the level copy
  Component* handler = nullptr;      // its LevelHandler
  std::string kind;                  // its levelType, by name
  GameObject* agentTrigger = nullptr;
  GameObject* secondTrigger = nullptr;
  // Pickup triggers the hero has stood in that stayed: a lost child's spot keeps its trigger
  // once the child is carried, and heading for it again would keep the bot there for good.
  std::vector<const GameObject*> visited;
};

struct Goal {
  enum class Kind { None, Reach, Destroy };
  Kind kind = Kind::None;
  GameObject* target = nullptr;
  float reach = 1.0f;           // metres across the ground that count as there
  std::string what;             // for messages: "the agent trigger", "Barrel 2"
  std::string form;             // the form to take for it ("Fly Player"...); "" for any
};

// The form a goal asks for: the flying hero for a place well above the hero (a roof), the
// tornado for a crowd of targets; "" when the form in control will do.
std::string formFor(const Goal& goal, const LevelView& level, const Vector3& heroAt);

class LevelPlan {
public:
  virtual ~LevelPlan() = default;
  // The goal for now; the story triggers come first in every plan.
  Goal next(const LevelView& level, const Vector3& heroAt) const;

protected:
  // The level's own objectives, once the story triggers are behind.
  virtual Goal objective(const LevelView& level, const Vector3& heroAt) const = 0;
};

std::unique_ptr<LevelPlan> planFor(std::string_view levelKind);

// The nearest of the level's active objective triggers or targets, for plans and tests.
Goal nearestPickup(const LevelView& level, const Vector3& heroAt);
Goal nearestTarget(const LevelView& level, const Vector3& heroAt);

// The nearest enemy below `root` that has seen the hero and still stands (a gangster, a guard,
// an officer sent by the wanted level), within `within` metres across the ground: someone
// shooting at the hero. `skip` are enemies given up on. None when there is nobody.
Goal nearestAttacker(GameObject& root, const Vector3& heroAt, float within, const std::vector<const GameObject*>& skip = {});
// Whether a destroy goal's target is one the level counts (the plan deals with those anyway).
bool isObjectiveTarget(GameObject& target);

}  // namespace hc::bot
