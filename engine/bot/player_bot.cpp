#include "engine/bot/player_bot.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

#include "engine/bot/form_driver.h"
#include "engine/bot/level_plan.h"
#include "engine/bot/scene_view.h"
#include "platform/ui.h"

namespace hc::bot {
namespace {

constexpr double kMenuSeconds = 120;    // game time to get from the splash to a level
constexpr double kLevelSeconds = 600;   // a level longer than this is not being finished
constexpr int kFramesBetweenTaps = 6;   // a finger needs a moment between two taps

std::string seconds(double s) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f s", s);
  return b;
}

// The menu buttons on the way from the splash to a level, most urgent first. The consent
// box is a toggle, so it is tapped once per visit of its scene.
struct MenuStep {
  const char* path;
  bool once = false;
};

// One run of the bot: the menus, then the levels one after another.
class Session {
public:
  Session(ScenarioRunner& runner, const BotTask& task, std::ostream& out, const std::function<bool()>& stop,
          const std::function<bool(const std::string&)>& logged, std::ostream* trace)
      : runner_(runner), task_(task), out_(out), stop_(stop), logged_(logged), trace_(trace) {}

  BotResult run() {
    const double start = Time::time();
    while (result_.problem.empty() && !finished_) {
      if (stop_ && stop_()) {
        result_.problem = "stopped by a signal";
        break;
      }
      step();
      if (!result_.problem.empty() || finished_) break;
      runner_.frames(1);
    }
    release();
    result_.ok = result_.problem.empty();
    result_.gameSeconds = Time::time() - start;
    return result_;
  }

private:
  // ---- one frame's decisions

  void step() {
    const std::string& scene = SceneManager::activeSceneName();
    if (scene != sceneName_) {
      sceneName_ = scene;
      sceneStart_ = Time::time();
      tappedOnce_.clear();
      gameManager_.reset();
      uiManager_.reset();
      release();
    }
    if (tapCooldown_ > 0) --tapCooldown_;
    if (scene == "GamePlay") playStep();
    else menuStep();
  }

  void menuStep() {
    if (Time::time() - sceneStart_ > kMenuSeconds) {
      result_.problem = "stuck in the " + sceneName_ + " scene for " + seconds(kMenuSeconds) + " (no button to go on)";
      return;
    }
    if (tapCooldown_ > 0) return;
    const bool mission = task_.mode == BotTask::Mode::Mission;
    const std::string levelButton = "Menu Canvas/Mission Selection/Levels/Level " + std::to_string(task_.firstMission);
    // The first level is always open: with its button offered and this one not, this one is locked.
    if (mission && Ui::checkInteractable("Menu Canvas/Mission Selection/Levels/Level 1") && !Ui::checkInteractable(levelButton)) {
      result_.problem = "mission " + std::to_string(task_.firstMission) + " is not unlocked in this data directory";
      return;
    }
    const std::vector<MenuStep> steps{
        {"Overlay Canvas/Fake Loading/Continue"},
        {"Splash Canvas/Consent Popup/I Accept", true},
        {"Splash Canvas/Consent Popup/OK"},
        {levelButton.c_str()},
        {mission ? "Menu Canvas/Mode Selection/Mission" : "Menu Canvas/Mode Selection/Open World"},
        {"Menu Canvas/Bike Selection/Next"},
        {"Menu Canvas/Hero Selection/Next"},
        {"Menu Canvas/Main Menu/Play"},
    };
    for (const MenuStep& s : steps) {
      if (s.once && tappedOnce_.count(s.path)) continue;
      if (!Ui::checkInteractable(s.path)) continue;
      tap(s.path);
      if (s.once) tappedOnce_.insert(s.path);
      return;
    }
  }

  void playStep() {
    if (!findManagers()) return;
    Component& gm = *gameManager_.get();
    Component& ui = *uiManager_.get();
    if (levelStart_ < 0 && !(gameManager_ == wonManager_)) startLevel(gm);
    if (levelStart_ < 0) {   // the won level's scene, until the next one is loaded
      if (GameObject* panel = openPanel(ui); panel && tapCooldown_ == 0) tapIn(*panel);
      else goOnFromLevelComplete(ui);
      return;
    }

    for (const char* dialog : {"levelFailDialogue", "levelFailDialogue_MissionMode"})
      if (active(objectField(ui, dialog))) {
        result_.problem = levelName() + " failed after " + seconds(Time::time() - levelStart_) +
                          " of game time: the hero's health ran out";
        return;
      }
    if (Time::time() - levelStart_ > kLevelSeconds) {
      result_.problem = levelName() + " not completed after " + seconds(kLevelSeconds) + " of game time; " + lastGoal_;
      return;
    }
    checkWon();
    if (finished_ || !result_.problem.empty()) return;

    if (watchVideo()) return;
    // Panels first: the controls are hidden while one is open.
    if (GameObject* panel = openPanel(ui)) {
      release();
      if (tapCooldown_ == 0 && tapIn(*panel) && continuing_) levelStart_ = Time::time();
      return;
    }
    if (goOnFromLevelComplete(ui)) {
      release();
      return;
    }
    const bool controlsShown = active(objectField(ui, "coverShooter_Canvas")) ||
                               active(objectField(ui, "fly_TornadoCanvas")) || active(objectField(ui, "bikeCanvas"));
    if (!controlsShown) {
      release();
      return;
    }
    if (takeHealth(ui)) return;
    drive(gm);
  }

  // The Mission level-complete dialog: Next loads the following level. True while it is open.
  bool goOnFromLevelComplete(Component& ui) {
    GameObject* dialog = objectField(ui, "levelCompleteDialogue");
    if (!active(dialog)) return false;
    if (tapCooldown_ == 0)
      if (GameObject* next = activeButtonIn(*dialog, {"Next"})) tap(next->path());
    return true;
  }

  // A rewarded video playing over everything: the bot waits it out and taps its Close once
  // offered (never the picture itself, which is the advert's link). True while one plays.
  bool watchVideo() {
    GameObject* overlay = SceneManager::findPath("RewardedVideoOverlay");
    if (!active(overlay)) return false;
    release();
    if (GameObject* close = SceneManager::findPath("RewardedVideoOverlay/Close"); active(close) && tapCooldown_ == 0)
      tap(close->path());
    return true;
  }

  // Keeping the hero alive: the health offer on the heads-up display (shown when the health
  // runs low) is taken whenever it is there; the popup's Watch does the same.
  bool takeHealth(Component& ui) {
    GameObject* offer = objectField(ui, "health_Rewarded_Video");
    if (!active(offer) || tapCooldown_ > 0 || Time::time() - lastHealthTap_ < 3.0) return false;
    lastHealthTap_ = Time::time();
    return tap(offer->path());
  }

  // The panels the story opens and waits on, with the button that answers each.
  GameObject* openPanel(Component& ui) {
    for (const char* field : {"m_FakeLoading_For_Ad", "healthRewardedVideo_Dialogue", "incomingMission_Panel",
                              "startingObjective_Panel", "agentObjective_Panel", "finalObjective_Panel",
                              "continue_Button"}) {
      GameObject* panel = objectField(ui, field);
      if (!active(panel)) continue;
      continuing_ = std::string_view(field) == "continue_Button";
      return panel;
    }
    return nullptr;
  }

  void drive(Component& gm) {
    // Finding the form walks the whole city: the one found stays in control until it is switched off.
    GameObject* form = formHeld_.get();
    if (!active(form) || !(form->compareTag("Player") || form->compareTag("PlayerBike"))) {
      form = formInControl();
      formHeld_ = form ? form->ref() : ObjectRef();
    }
    if (!form) {
      release();
      return;
    }
    if (form->name() != formName_) {
      if (driver_) driver_->release(runner_.input());
      formName_ = form->name();
      driver_ = driverFor(formName_);
    }
    if (!driver_) {
      result_.problem = levelName() + ": the bot has no driver for the form \"" + formName_ + "\"";
      return;
    }
    LevelView level = levelView(gm);
    if (!level.root) return;
    if (level.root != visitedIn_) {
      visited_.clear();
      givenUp_.clear();
      visitedIn_ = level.root;
    }
    level.visited = visited_;
    if (!plan_ || level.kind != planKind_) {
      plan_ = planFor(level.kind);
      planKind_ = level.kind;
    }
    const Vector3 at = form->transform().position();
    Goal goal = plan_->next(level, at);
    if (formName_ == "Shooter Hero" && !climbing(*form)) defendAgainstAttackers(goal, at);
    if (goal.kind == Goal::Kind::None || !goal.target) {
      driver_->release(runner_.input());
      lastGoal_ = "nothing left to go for";
      return;
    }
    // A level that gives the hero the bike (picking up a friend) is played on it; in the next
    // one a player gets off it, as the hero on foot or in flight lands where the bike circles.
    std::string wanted = goal.form;
    if (wanted.empty() && formName_ == "Motorbike Hero" && level.kind != "PickUpFriend") wanted = "Shooter Hero";
    // Of the forms only the hero on foot has a gun the bot aims, and only the tornado destroys
    // what it touches: from the bike or the flying hero a target means back to the hero.
    if (goal.kind == Goal::Kind::Destroy && wanted.empty() && formName_ != "Shooter Hero" && formName_ != "Tornado Player")
      wanted = "Shooter Hero";
    const Vector3 to = goal.target->transform().position();
    const float left = std::hypot(to.x - at.x, to.z - at.z);
    // The tornado lasts only while its power bar does: it is taken close to the crowd with the
    // bar well filled; until then the hero goes on as it is (on foot, with the gun).
    const bool tornadoNotYet = wanted == "Tornado Player" &&
                               (left > kTornadoWithin || imageFill(*uiManager_.get(), "tornadoPowerImage") < kTornadoPowerNeeded);
    if (!wanted.empty() && wanted != formName_ && !tornadoNotYet && switchForm(wanted)) return;
    lastGoal_ = "heading for " + goal.what + ", " + std::to_string(int(std::lround(left))) + " m away";
    traceChange(goal.what, at);
    if (goal.kind == Goal::Kind::Reach) {
      noteArrival(goal, left, to.y - at.y);
      driver_->moveTo(*form, to, goal.reach, runner_.frameSeconds(), runner_.input());
    } else if (left > goal.reach) {
      driver_->moveTo(*form, to, goal.reach, runner_.frameSeconds(), runner_.input());
    } else if (!driver_->shootAt(*form, *goal.target, runner_.frameSeconds(), runner_.input())) {
      // A form without a gun (the tornado, which catches what it touches) goes into it.
      driver_->moveTo(*form, to, 0.5f, runner_.frameSeconds(), runner_.input());
    }
  }

  // A hero on a wall is left to climb: letting go to shoot would drop it, and shots do it no
  // harm up there.
  static bool climbing(GameObject& hero) {
    Component* abilities = hero.getComponent("CoverShooterCustomPlayerHandler");
    return abilities && numberField(*abilities, "isWallClimb").value_or(0) != 0;
  }

  // Whoever shoots at the hero on foot is dealt with first, as a player turns on them: the level's
  // guards and lookouts, an officer the wanted level sent. The targets a destroy goal already
  // goes for are left to the plan. One the gun does not bring down within a while (out of
  // sight, up on a roof) is given up on for the rest of the level.
  void defendAgainstAttackers(Goal& goal, const Vector3& at) {
    if (Time::time() - lastAttackerScan_ >= kAttackerScanSeconds) {
      lastAttackerScan_ = Time::time();
      std::vector<const GameObject*> skip;
      for (const ObjectRef& r : givenUp_)
        if (GameObject* o = r.get()) skip.push_back(o);
      Goal nearest;
      float nearestLeft = 1e9f;
      for (GameObject* root : SceneManager::rootObjects()) {
        if (!active(root)) continue;
        Goal g = nearestAttacker(*root, at, kDefendWithin, skip);
        if (!g.target) continue;
        const Vector3 p = g.target->transform().position();
        const float d = std::hypot(p.x - at.x, p.z - at.z);
        if (d < nearestLeft) nearestLeft = d, nearest = g;
      }
      if (!(nearest.target == attacker_.get())) attackerSince_ = Time::time();
      attacker_ = nearest.target;
      attackerWhat_ = nearest.what;
    }
    GameObject* enemy = attacker_.get();
    if (!active(enemy)) return;
    if (goal.kind == Goal::Kind::Destroy && isObjectiveTarget(*enemy)) return;
    if (Time::time() - attackerSince_ > kGiveUpOnAttackerSeconds) {
      givenUp_.push_back(attacker_);
      attacker_.reset();
      return;
    }
    goal = {Goal::Kind::Destroy, enemy, 12.0f, attackerWhat_, ""};
  }

  // Taps the form button that leads towards `wanted`: from the hero on foot straight to it,
  // from another form back to the hero first. False when no such button is offered now (the
  // level hid it, the tornado has no power): the bot then goes on in the form it is in.
  bool switchForm(const std::string& wanted) {
    if (Time::time() - lastSwitchTry_ < 2.0) return tapCooldown_ > 0;
    lastSwitchTry_ = Time::time();
    Component& ui = *uiManager_.get();
    GameObject* button = nullptr;
    if (formName_ == "Shooter Hero") {
      const char* name = wanted == "Fly Player" ? "Fly" : wanted == "Tornado Player" ? "Tornado" : wanted == "Motorbike Hero" ? "Bike" : "";
      if (GameObject* canvas = objectField(ui, "coverShooter_Canvas")) button = namedButtonIn(*canvas, name);
    } else {
      for (const char* canvas : {"fly_TornadoCanvas", "bikeCanvas"})
        if (GameObject* c = objectField(ui, canvas); !button && active(c)) button = namedButtonIn(*c, "Hero");
    }
    if (!button || tapCooldown_ > 0) return false;
    release();
    return tap(button->path());
  }

  // How full a bar of the heads-up display is (0..1), as the player sees it; 0 when not shown.
  static double imageFill(Component& ui, std::string_view field) {
    GameObject* bar = objectField(ui, field);
    Component* image = bar ? bar->getComponent("Image") : nullptr;
    return image ? numberField(*image, "fillAmount").value_or(0) : 0;
  }

  static GameObject* namedButtonIn(GameObject& root, std::string_view name) {
    for (GameObject* b : activeWith(root, "Button"))
      if (b->name() == name) return b;
    return nullptr;
  }

  // ---- levels

  bool findManagers() {
    if (!gameManager_.get()) gameManager_ = Ref<Component>(findComponent("GameManager"));
    if (!uiManager_.get()) uiManager_ = Ref<Component>(findComponent("UIManager"));
    if (!gameManager_.get() || !uiManager_.get()) {
      if (Time::time() - sceneStart_ > 5) result_.problem = "the GamePlay scene has no GameManager or UIManager";
      return false;
    }
    return true;
  }

  void startLevel(Component& gm) {
    levelStart_ = Time::time();
    if (task_.mode == BotTask::Mode::Mission) {
      const auto list = stringListField(gm, "levelHandlers_For_Mission");
      if (list && task_.missions > int(list->size())) {
        result_.problem = "mission " + std::to_string(task_.missions) + ": the game has " +
                          std::to_string(list->size()) + " Mission levels";
        return;
      }
      levelNumber_ = task_.firstMission + result_.levelsCompleted;
    } else {
      if (const auto list = stringListField(gm, "levelHandlers_For_OpenWorld")) openWorldLevels_ = int(list->size());
      levelNumber_ = int(numberField(gm, "startingLevel_Index").value_or(0)) + 1;
    }
  }

  // A pickup trigger still standing a while after the hero reached it has done what it does.
  void noteArrival(const Goal& goal, float left, float below) {
    // Right over it (a flying form coming down) is not there yet.
    const bool there = left <= goal.reach && std::fabs(below) < 2.0f;
    if (goal.target != arrivedAt_ || !there) {
      arrivedAt_ = there ? goal.target : nullptr;
      arrivedTime_ = Time::time();
      return;
    }
    if (Time::time() - arrivedTime_ > kStayedSeconds) {
      visited_.push_back(goal.target);
      arrivedAt_ = nullptr;
    }
  }

  LevelView levelView(Component& gm) {
    LevelView v;
    v.root = objectField(gm, "activeLevelHandler");
    if (!v.root || v.root->destroyed()) return {};
    v.handler = v.root->getComponent("LevelHandler");
    if (!v.handler) return {};
    v.kind = stringField(*v.handler, "levelType");
    v.agentTrigger = objectField(*v.handler, "agentTrigger_Object");
    v.secondTrigger = objectField(*v.handler, "secondTrigger_Object");
    return v;
  }

  // "mission 3 (SaveMayor)": the kind is that of the level copy in play.
  std::string levelName() {
    std::string kind;
    if (Component* gm = gameManager_.get()) kind = levelView(*gm).kind;
    return std::string(task_.mode == BotTask::Mode::Mission ? "mission " : "open world ") + std::to_string(levelNumber_) +
           (kind.empty() ? "" : " (" + kind + ")");
  }

  void checkWon() {
    const std::string won = task_.mode == BotTask::Mode::Mission
                                ? "Mission_Mode_LvL_" + std::to_string(levelNumber_) + "_Won"
                                : "OpenWorld_LvL_" + std::to_string(levelNumber_) + "_Won";
    if (wrapping_) {
      // After the last Open World level the first one comes again, with its incoming call.
      if (active(objectField(*uiManager_.get(), "incomingMission_Panel"))) {
        if (numberField(*gameManager_.get(), "startingLevel_Index").value_or(-1) != 0) {
          result_.problem = "after the last Open World level the first did not follow";
          return;
        }
        out_ << "open world: wrapped to level 1, its incoming call came after " << seconds(Time::time() - levelStart_)
             << " of game time" << std::endl;
        finished_ = true;
      }
      return;
    }
    // Each level's number is won once in a run: Mission levels go 1 to N, and an Open World
    // run ends at the wrap to the first.
    if (!logged_ || !logged_(won)) return;

    ++result_.levelsCompleted;
    out_ << levelName() << ": completed in " << seconds(Time::time() - levelStart_) << " of game time" << std::endl;
    release();
    plan_.reset();
    if (task_.mode == BotTask::Mode::Mission) {
      if (levelNumber_ >= task_.missions) finished_ = true;
      else {
        // The next level is a new load of the scene, through the dialog's Next.
        levelStart_ = -1;
        wonManager_ = gameManager_;
      }
      return;
    }
    if (task_.openWorldLevels > 0 && result_.levelsCompleted >= task_.openWorldLevels) {
      finished_ = true;   // the first levels of the visit only
      return;
    }
    if (result_.levelsCompleted >= openWorldLevels_) {
      wrapping_ = true;
      levelStart_ = Time::time();
      return;
    }
    // The next Open World level's clock starts again when the player continues.
    levelStart_ = Time::time();
    levelNumber_ = levelNumber_ % std::max(openWorldLevels_, 1) + 1;
  }

  // One line when the goal, the form or the driver's way of moving changes.
  void traceChange(const std::string& goal, const Vector3& at) {
    if (!trace_) return;
    std::string now = formName_ + ": " + goal;
    if (const std::string_view state = driver_->state(); !state.empty()) now += " [" + std::string(state) + "]";
    if (now == traced_) return;
    traced_ = now;
    char where[96];
    std::snprintf(where, sizeof where, "bot %.1f s at (%.1f, %.1f, %.1f) ", Time::time(), double(at.x), double(at.y),
                  double(at.z));
    *trace_ << where << levelName() << ", " << now << std::endl;
  }

  // ---- the finger

  bool tap(const std::string& path) {
    if (Status st = Ui::click(path); !st) return false;   // covered or gone: tried again later
    tapCooldown_ = kFramesBetweenTaps;
    return true;
  }

  bool tapIn(GameObject& panel) {
    if (panel.getComponent("Button")) return tap(panel.path());
    GameObject* button = activeButtonIn(panel, {"Watch", "Answer", "Continue", "OK", "Close", "No Thanks"});
    return button && tap(button->path());
  }

  void release() {
    if (driver_) driver_->release(runner_.input());
    runner_.input().setAxis("Horizontal", 0);
    runner_.input().setAxis("Vertical", 0);
  }

  ScenarioRunner& runner_;
  const BotTask& task_;
  std::ostream& out_;
  const std::function<bool()>& stop_;
  const std::function<bool(const std::string&)>& logged_;
  std::ostream* trace_;
  std::string traced_;
  BotResult result_;
  bool finished_ = false;

  std::string sceneName_;
  double sceneStart_ = 0;
  std::set<std::string> tappedOnce_;
  int tapCooldown_ = 0;

  Ref<Component> gameManager_, uiManager_;
  ObjectRef formHeld_;
  double levelStart_ = -1;
  int levelNumber_ = 0;
  Ref<Component> wonManager_;   // the GameManager of the scene whose level was just won
  int openWorldLevels_ = 0;
  bool wrapping_ = false;
  bool continuing_ = false;   // the open panel is the Continue after an Open World level

  double lastSwitchTry_ = -10;
  double lastHealthTap_ = -10;
  std::string formName_;
  std::unique_ptr<FormDriver> driver_;
  std::unique_ptr<LevelPlan> plan_;
  static constexpr double kStayedSeconds = 1.5;
  static constexpr double kAttackerScanSeconds = 0.5;
  static constexpr float kDefendWithin = 16;              // metres: a gangster fires from 10
  static constexpr double kGiveUpOnAttackerSeconds = 20;
  double lastAttackerScan_ = -10, attackerSince_ = 0;
  ObjectRef attacker_;
  std::string attackerWhat_;
  std::vector<ObjectRef> givenUp_;   // cleared with the level
  static constexpr float kTornadoWithin = 20;          // metres from the crowd
  static constexpr double kTornadoPowerNeeded = 0.6;   // of the bar: about five seconds of tornado
  std::vector<const GameObject*> visited_;   // compared, never followed: cleared with the level
  const GameObject* visitedIn_ = nullptr;
  const GameObject* arrivedAt_ = nullptr;
  double arrivedTime_ = 0;
  std::string planKind_;
  std::string lastGoal_ = "no goal yet";
};

}  // namespace

bool parseBotTask(const std::string& mode, const std::string& count, BotTask& task, std::string& problem) {
  auto number = [](std::string_view text, int& into) {
    int n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || n < 1) return false;
    into = n;
    return true;
  };
  auto levelCount = [&](int& into) {
    if (number(count, into)) return true;
    problem = "--bot " + mode + " needs a level number from 1, not \"" + count + "\"";
    return false;
  };
  if (mode == "openworld") {
    task.mode = BotTask::Mode::OpenWorld;
    return count.empty() || levelCount(task.openWorldLevels);
  }
  if (mode == "mission") {
    task.mode = BotTask::Mode::Mission;
    task.firstMission = 1;
    // "A-B": a later stretch of the list, for a data directory that has A unlocked already.
    if (const size_t dash = count.find('-'); dash != std::string::npos && dash > 0) {
      const std::string_view all(count);
      if (!number(all.substr(0, dash), task.firstMission) || !number(all.substr(dash + 1), task.missions) ||
          task.missions < task.firstMission) {
        problem = "--bot mission needs N or A-B with 1 <= A <= B, not \"" + count + "\"";
        return false;
      }
      return true;
    }
    return levelCount(task.missions);
  }
  problem = "--bot takes \"mission N\" or \"openworld\", not \"" + mode + "\"";
  return false;
}

PlayerBot::PlayerBot(ScenarioRunner& runner, BotTask task, std::ostream& out)
    : runner_(runner), task_(task), out_(out) {}

BotResult PlayerBot::run() {
  Session session(runner_, task_, out_, stop_, logged_, trace_);
  return session.run();
}

}  // namespace hc::bot
