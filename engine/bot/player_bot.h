// A player bot: plays the game from the first scene through the real controls only. It taps
// the menus' and the panels' buttons (through hit testing, like a finger), moves the form in
// control on the virtual axes and buttons, and fires at targets; it never moves anything or
// calls the game by itself. What it does in a level comes from the spawned level copy
// (level_plan.h) and how it moves from the form in control (form_driver.h).
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "engine/scenario/scenario_runner.h"

namespace hc::bot {

struct BotTask {
  enum class Mode { Mission, OpenWorld };
  Mode mode = Mode::Mission;
  int firstMission = 1;   // Mission: levels from this one (it must be unlocked already)
  int missions = 1;       // ... to this one, in order (each unlocks the next)
  int openWorldLevels = 0;   // Open World: the first this many of the visit; 0: all, then the wrap
};

// "mission N" (1 to N), "mission A-B" (A to B) / "openworld [N]"; false with a problem for
// anything else.
bool parseBotTask(const std::string& mode, const std::string& count, BotTask& task, std::string& problem);

struct BotResult {
  bool ok = false;
  std::string problem;     // why not, when !ok
  int levelsCompleted = 0;
  double gameSeconds = 0;  // of the whole run
};

class PlayerBot {
public:
  // `out` gets one line per level as it is completed.
  PlayerBot(ScenarioRunner& runner, BotTask task, std::ostream& out);
  BotResult run();
  // Whether an analytics event of that name was logged in this run: a level is won when its
  // "..._Won" event is (the app wires this to the analytics record).
  void setEventCheck(std::function<bool(const std::string&)> logged) { logged_ = std::move(logged); }
  // Asked before every frame: a signal ends the run as a failure.
  void setStopCheck(std::function<bool()> check) { stop_ = std::move(check); }

private:
  ScenarioRunner& runner_;
  BotTask task_;
  std::ostream& out_;
  std::function<bool()> stop_;
  std::function<bool(const std::string&)> logged_;
};

}  // namespace hc::bot
