// The scenario runner: each command family passes when the game agrees and fails with what it found.
#include <gtest/gtest.h>

#include "engine/scenario/scenario_runner.h"
#include "platform/input.h"
#include "platform/app.h"
#include "platform/prefs.h"
#include "platform/statics.h"
#include "engine/prefs/prefs_store.h"

using namespace hc;

namespace {

// The component the scripts act on. Its starting values (coins 5, label idle) are the baseline
// that the expected numbers in the scripts are counted from, so changing a default here changes
// the results below.
class Panel : public Script {
  HC_COMPONENT(Panel, Script)
public:
  int coins = 5;
  float speed = 1.5f;
  std::string label = "idle";
  bool jumped = false;
  // Nothing is clamped, so a negative argument lowers coins; the long script uses this to go from
  // 21 back to 15.
  void Add_Coins(int n) { coins += n; }
  // child(0) is Popup in kScene, so Popup has to stay the first child there.
  void Open() { gameObject().transform().child(0)->gameObject().setActive(true); }
  void Save_Coins() { Prefs::setInt("TotalCoins", coins); }
  void Pause() { Time::setTimeScale(0); }
  // A coroutine: the call comes back at the wait, and Open() runs after a second of game time.
  // This gives the script a stretch in which Popup can still be seen inactive.
  Sequence Open_Later() {
    co_await Wait(1.0f);
    Open();
  }
  // Input is read once a frame, so a scripted press shows in the fields only after a frame has
  // run. The long script reads jumped straight after `key J`, so that command has to run a frame
  // itself, while `button Jump down` is followed by `frames 1`.
  void onFrame() override {
    if (Input::getKeyDown(Key::J)) jumped = true;
    if (Input::getButton("Jump")) label = "jumping";
  }
  // Scripts reach members by the names given here. A name that is not listed, such as
  // Panel.nothing or Panel.Fly, ends in the "has no field" and "has no operation" failures tested
  // below.
  static void reflect(Reflector<Panel>& r) {
    r.HC_FIELD(coins).HC_FIELD(speed).HC_FIELD(label).HC_FIELD(jumped);
    r.HC_OP(Add_Coins).HC_OP(Open).HC_OP(Save_Coins).HC_OP(Pause).HC_OP(Open_Later);
  }
};
HC_REGISTER_COMPONENT(Panel);

// Two children share the name Twin on purpose, which makes Canvas/Twin an ambiguous path. Canvas
// is only a name here; the object has no Canvas component.
const char* kScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Panel"}], "children": [
    {"name": "Popup", "active": false},
    {"name": "Twin"}, {"name": "Twin"}
  ]}
]})";

class ScenarioTest : public ::testing::Test {
protected:
  // Preferences are switched to memory before the scene loads, and one frame runs so that a script
  // starts on a scene already in motion. EXPECT is used because a fatal gtest assertion returns
  // from its function, which a constructor does not allow.
  ScenarioTest() : engine(EngineSettings{.loadProject = false}), runner(engine) {
    PrefsStore::useMemory();
    EXPECT_TRUE(SceneManager::loadSceneFromText("Menu", kScene));
    engine.step(1.0 / 60);
  }
  // t.txt is only the name that message() puts before the line number; the script itself is the
  // argument.
  ScenarioResult run(const std::string& text) { return runner.runText(text, "t.txt"); }
  // Declared before runner, which is built from it: members are made in this order and destroyed
  // in reverse.
  Engine engine;
  ScenarioRunner runner;
};

}  // namespace

TEST_F(ScenarioTest, PassingScriptOfEveryFamily) {
  // One run in which later lines build on earlier ones. Open_Later needs 1 s, so Popup is still
  // inactive after `wait 0.5` and opens well within the 2 s limit of wait-until. Coins go 5 + 10 =
  // 15, then + 3 x 2 = 21, then - 2 x 3 = 15, which is the number Save_Coins stores. Pause comes
  // last, so the waits run at the normal time scale.
  ScenarioResult r = run(R"(# comments and blank lines are skipped

expect scene Menu
expect active Canvas
expect inactive Canvas/Popup
call Canvas Panel.Open_Later
wait 0.5
expect inactive Canvas/Popup
wait-until Canvas/Popup active 2
call Canvas Panel.Add_Coins 10
expect field Canvas Panel.coins 15
repeat 3 call Canvas Panel.Add_Coins 2
expect field Canvas Panel.coins 21
repeat 2 call Canvas Panel.Add_Coins -3
set Canvas Panel.label "a long label"
expect field Canvas Panel.label "a long label"
set Canvas Panel.speed 2.25
expect field Canvas Panel.speed 2.25
call Canvas Panel.Save_Coins
frames 1
expect pref TotalCoins 15
expect no-pref LevelOnce
key J
expect field Canvas Panel.jumped true
button Jump down
frames 1
expect field Canvas Panel.label jumping
call Canvas Panel.Pause
expect time-scale 0
)");
  EXPECT_TRUE(r.ok) << r.message();
}

TEST_F(ScenarioTest, FailuresNameTheLineTheCommandAndWhatWasFound) {
  // line counts from 1 within the script, and found needs to be only a part of the reported text.
  struct Case {
    const char* script;
    int line;
    const char* found;
  };
  // The cases run one after another on the same scene, and several count on coins still being 5
  // and Popup still being inactive, so no case may change either. In the last one 5 is not 6 on
  // the first of three passes, hence "time 1".
  const Case cases[] = {
      {"expect scene Menu\nexpect scene GamePlay", 2, "scene Menu"},
      {"expect active Canvas/Popup", 1, "inactive"},
      {"expect inactive Canvas", 1, "active"},
      {"expect active Canvas/Nothing", 1, "no object at Canvas/Nothing"},
      {"wait-until Canvas/Popup active 0.1", 1, "still inactive after 0.1 s"},
      {"wait-until scene GamePlay 0.1", 1, "scene Menu after 0.1 s"},
      {"expect field Canvas Panel.coins 6", 1, "5"},
      {"expect field Canvas Panel.nothing 1", 1, "Panel has no field \"nothing\""},
      {"expect field Canvas Missing.coins 1", 1, "no component type Missing"},
      {"expect pref TotalCoins 1", 1, "no entry TotalCoins"},
      {"call Canvas Panel.Add_Coins", 1, "Add_Coins needs an argument"},
      {"call Canvas Panel.Add_Coins many", 1, "expected a whole number, found many"},
      {"call Canvas Panel.Fly", 1, "Panel has no operation Fly"},
      {"set Canvas Panel.coins \"x\"", 1, "expected a whole number"},
      {"expect time-scale 0.5", 1, "time scale 1"},
      {"key NoSuchKey", 1, "unknown key NoSuchKey"},
      {"button Jump sideways", 1, "usage: button NAME down|up"},
      {"frames 1\n  teleport Canvas", 2, "unknown command teleport"},
      {"expect text Canvas/Popup \"x", 1, "unclosed quote"},
      {"frames -2", 1, "usage: frames N (a whole number"},
      // Out of range: never a silent pass after no frames at all.
      {"frames 99999999999", 1, "usage: frames N (a whole number from 0 to 1000000)"},
      {"frames 1e308", 1, "usage: frames N"},
      {"wait 1e308", 1, "usage: wait SECONDS (from 0 to"},
      {"wait -0.5", 1, "usage: wait SECONDS"},
      {"wait-until Canvas/Popup active 1e300", 1, "bad timeout 1e300"},
      {"repeat 0 frames 1", 1, "usage: repeat N COMMAND"},
      {"repeat 2.5 frames 1", 1, "usage: repeat N COMMAND"},
      {"repeat 3", 1, "usage: repeat N COMMAND"},
      {"repeat 2 teleport Canvas", 1, "unknown command teleport"},
      {"frames 1\nrepeat 3 expect field Canvas Panel.coins 6", 2, "time 1: 5"},
  };
  for (const Case& c : cases) {
    ScenarioResult r = run(c.script);
    EXPECT_FALSE(r.ok) << c.script;
    EXPECT_EQ(r.line, c.line) << c.script;
    EXPECT_NE(r.found.find(c.found), std::string::npos) << c.script << " -> " << r.found;
  }
  // The quoted line loses its indentation but keeps its trailing comment, while the reason names
  // just the command word.
  ScenarioResult r = run("frames 1\n  teleport Canvas  # where to?");
  EXPECT_EQ(r.message(), "t.txt:2: teleport Canvas  # where to?: unknown command teleport");
}

// A stop request (SIGTERM in the game) ends a long wait at the next frame and fails the line.
TEST_F(ScenarioTest, AStopRequestEndsTheRunAtTheNextFrame) {
  int asked = 0;
  // The first three answers are no and the fourth is yes: one is used up by `frames 1` and two by
  // the wait, so the request arrives before a fourth frame.
  runner.setStopCheck([&] { return ++asked > 3; });
  // The fixture has already stepped a frame, so the test compares a difference and not the count
  // itself.
  const uint64_t before = Time::frameCount();
  ScenarioResult r = run("frames 1\nwait 3600\nexpect scene Menu");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.line, 2);
  EXPECT_EQ(r.found, "stopped by a signal before the end of the scenario");
  EXPECT_EQ(Time::frameCount() - before, 3u);
}

TEST_F(ScenarioTest, SharedPathsTakeTheFirstAndSaySoOnce) {
  // The capture has to exist before the run. Both lines look up the same path, and a count of 1
  // shows that the second lookup stays quiet.
  LogCapture log;
  EXPECT_TRUE(run("expect active Canvas/Twin\nexpect active Canvas/Twin").ok);
  EXPECT_EQ(log.count("share the path Canvas/Twin"), 1);
}

TEST_F(ScenarioTest, LaterLayersAddCommands) {
  // The key has two words, so the handler gets only what follows them: for `expect coins 5`, a
  // holds "5". An empty return is a pass, and any other text becomes found.
  ScenarioRunner::addCommand("expect coins", [](ScenarioRunner& r, const std::vector<std::string>& a) {
    std::string problem;
    GameObject* o = r.findObject("Canvas", problem);
    int coins = o->getComponent<Panel>()->coins;
    // && binds before ?:, so a wrong number of arguments also returns the real count as the
    // failure text.
    return a.size() == 1 && std::to_string(coins) == a[0] ? std::string() : std::to_string(coins);
  });
  // Built after the command was added, unlike the fixture's runner.
  ScenarioRunner fresh(engine);
  EXPECT_TRUE(fresh.runText("expect coins 5").ok);
  EXPECT_EQ(fresh.runText("expect coins 7").found, "5");
}

namespace {
// Locked sits 200 units above Play, and at 80 high the two do not overlap. Blocker shares Play's
// centre, is larger and comes later in the list, so it covers Play once it is activated.
const char* kMenu = R"({"objects": [
  {"name": "Counter", "components": [{"type": "Panel"}, {"type": "AudioSource"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Play", "components": [
      {"type": "RectTransform", "sizeDelta": [200, 80]}, {"type": "Image"},
      {"type": "Button", "onClick": [{"target": "Counter", "op": "Add_Coins", "arg": 1}]}],
     "children": [{"name": "Label", "components": [{"type": "Text", "text": "Play"}]}]},
    {"name": "Locked", "components": [
      {"type": "RectTransform", "anchoredPosition": [0, 200], "sizeDelta": [200, 80]}, {"type": "Image"},
      {"type": "Button", "interactable": false}]},
    {"name": "Blocker", "active": false, "components": [
      {"type": "RectTransform", "sizeDelta": [400, 400]}, {"type": "Image"}]}
  ]}]})";
}  // namespace

TEST_F(ScenarioTest, WidgetsAndSoundThroughTheirCommands) {
  ASSERT_TRUE(SceneManager::loadSceneFromText("Widgets", kMenu));
  engine.step(1.0 / 60);
  // The click adds one coin and the press with its release adds another: 5 + 2 = 7.
  ScenarioResult ok = run(R"(click Canvas/Play
press Canvas/Play
release Canvas/Play
expect field Counter Panel.coins 7
expect text Canvas/Play/Label "Play"
expect interactable Canvas/Play
)");
  EXPECT_TRUE(ok.ok) << ok.message();
  struct Case {
    const char* script;
    const char* found;
  };
  // In the two-line case the set has to pass, or found would hold its message and not the missing
  // path. The `expect played` case has to run before coin is played below.
  const Case cases[] = {
      {"click Canvas/Locked", "not interactable"},
      {"expect interactable Canvas/Locked", "not interactable"},
      {"call Canvas/Blocker Panel.Open", "has no Panel"},
      {"set Canvas/Blocker Transform.enabled true\nclick Canvas/Nowhere", "no object at Canvas/Nowhere"},
      {"expect text Canvas/Play/Label \"Stop\"", "\"Play\""},
      {"expect played coin", "nothing played"},
  };
  for (const Case& c : cases) {
    ScenarioResult r = run(c.script);
    EXPECT_FALSE(r.ok) << c.script;
    EXPECT_NE(r.found.find(c.found), std::string::npos) << c.script << " -> " << r.found;
  }
  ScenarioResult heard = run("set Counter AudioSource.clip coin\ncall Counter AudioSource.play\nexpect played coin\nexpect played click_1");
  EXPECT_EQ(heard.line, 4) << heard.message();
  EXPECT_EQ(heard.found, "played only coin");
  // findPath reaches the object although it is inactive.
  SceneManager::findPath("Canvas/Blocker")->setActive(true);
  ScenarioResult covered = run("click Canvas/Play");
  EXPECT_NE(covered.found.find("covered by Canvas/Blocker"), std::string::npos) << covered.found;
}

// State around the scene: preference entries, activation, the time scale, statics, addresses
// and the quit request, each passing when the game agrees and failing with what it found.
namespace {
struct Progress {
  static int level;
  static std::string hero;
};
int Progress::level = 2;
std::string Progress::hero = "Night Current";
}  // namespace
// Only the statics listed here can be named in a script; Progress.nothing gives the "no static
// field" failure.
HC_STATIC_FIELDS(Progress, level, hero)

TEST_F(ScenarioTest, StateCommandsSetUpAndCheckWhatLivesAroundTheScene) {
  // Recording is on before the address is opened, and the list is emptied first so that "opened
  // only" names this single address.
  App::setRecordAddresses(true);
  App::clearRecordedAddresses();
  App::openAddress("https://games.example/more");
  // Popup is itself active when Canvas is switched off, yet counts as inactive, so the check
  // follows the parents too. The script leaves Popup active, which the first failing case below
  // relies on.
  ScenarioResult r = run(R"(set pref TotalCoins 120
expect pref TotalCoins 120
delete pref TotalCoins
expect no-pref TotalCoins
activate Canvas/Popup
expect active Canvas/Popup
deactivate Canvas
expect inactive Canvas/Popup
activate Canvas
expect absent Canvas/Nowhere
set time-scale 0
expect time-scale 0
set time-scale 1
expect static Progress.level 2
expect static Progress.hero "Night Current"
expect opened https://games.example/more
)");
  EXPECT_TRUE(r.ok) << r.message();

  struct Case {
    const char* script;
    int line;
    const char* found;
  };
  const Case cases[] = {
      {"expect absent Canvas/Popup", 1, "present (active)"},
      {"expect static Progress.level 3", 1, "2"},
      {"expect static Progress.nothing 1", 1, "no static field Progress.nothing"},
      {"expect opened https://elsewhere.example", 1, "opened only https://games.example/more"},
      {"expect quit", 1, "the game did not ask to quit"},
      {"set pref Coins many", 1, "usage: set pref KEY VALUE"},
      {"set time-scale -1", 1, "usage: set time-scale VALUE"},
      {"activate Canvas/Nowhere", 1, "no object at Canvas/Nowhere"},
  };
  for (const Case& c : cases) {
    ScenarioResult failed = run(c.script);
    EXPECT_FALSE(failed.ok) << c.script;
    EXPECT_EQ(failed.line, c.line) << c.script;
    EXPECT_NE(failed.found.find(c.found), std::string::npos) << c.script << " -> " << failed.found;
  }
  // The record belongs to App and not to the fixture, so it is emptied and switched off by hand
  // for later tests.
  App::clearRecordedAddresses();
  App::setRecordAddresses(false);
}

// The game ends at a quit request: only `expect quit` goes on past it.
TEST_F(ScenarioTest, AQuitRequestStopsTheScriptUnlessExpected) {
  App::quit();
  // The request stands before the run begins, so the script ends at its first line.
  ScenarioResult stopped = run("frames 1\nexpect scene Menu");
  EXPECT_FALSE(stopped.ok);
  EXPECT_EQ(stopped.line, 1);
  EXPECT_NE(stopped.found.find("the game asked to quit"), std::string::npos) << stopped.found;
  // The stopped run left the request standing, which is why this one still finds it. `expect quit`
  // then clears it, and the frames after it run normally.
  ScenarioResult checked = run("expect quit\nframes 1\nexpect scene Menu");
  EXPECT_TRUE(checked.ok) << checked.message();
  EXPECT_FALSE(App::quitRequested());
}
