// GameManager's form switch, weapon cycle and tornado power bar on a small scene: the four forms
// as plain objects, the canvases and buttons the switch shows and hides, the tornado bar.
#include <gtest/gtest.h>

#include <cmath>

#include "gameplay/Constants.h"
#include "gameplay/GameManager.h"
#include "heroes/shooter/CoverShooterCustomPlayerHandler.h"
#include "platform/cover_shooter.h"
#include "platform/engine.h"
#include "platform/minimap.h"
#include "platform/ui.h"
#include "ui/UIManager.h"

namespace {

// A frame is 0.02 seconds, so 50 frames make one second in the power bar sums below.
constexpr double kFrame = 1.0 / 50;   // one physics step a frame

// The hero sits under Rig, which is what the switch hides, and the bike likewise carries the
// controlled hero as a child. The hero starts away from the origin and turned by 90 degrees, so a
// position or heading that was not carried over shows up.
const char* kScene = R"({"objects": [
  {"name": "Rig", "children": [
    {"name": "Shooter Hero", "tag": "Player", "position": [10, 0, 20], "rotation": [0, 90, 0], "components": [
      {"type": "CharacterInput", "weaponKeys": false}, {"type": "CharacterInventory"},
      {"type": "CoverShooterCustomPlayerHandler"}]}]},
  {"name": "Fly Player", "tag": "Player", "active": false},
  {"name": "Tornado Player", "tag": "Player", "active": false},
  {"name": "Bike", "active": false, "children": [{"name": "Motorbike Hero", "tag": "PlayerBike"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Map", "components": [{"type": "RectTransform"}, {"type": "Minimap"}]},
    {"name": "Shooter Controls", "children": [
      {"name": "Weapon 1"}, {"name": "Weapon 2"}, {"name": "Weapon 3"}, {"name": "Off Wall", "active": false}]},
    {"name": "Fly Controls", "active": false, "children": [{"name": "Web"}, {"name": "Fire"}]},
    {"name": "Tornado Bar", "components": [{"type": "Image", "imageType": "Filled", "fillAmount": 0.5}]}]},
  {"name": "UI", "components": [{"type": "UIManager",
    "coverShooter_Canvas": "Canvas/Shooter Controls", "fly_TornadoCanvas": "Canvas/Fly Controls",
    "weaponChange_Btns": ["Canvas/Shooter Controls/Weapon 1", "Canvas/Shooter Controls/Weapon 2",
                          "Canvas/Shooter Controls/Weapon 3"],
    "flyShoot_Buttons": ["Canvas/Fly Controls/Web", "Canvas/Fly Controls/Fire"],
    "shooter_Convert_BTN_ShooterMode": "Canvas/Shooter Controls/Off Wall",
    "tornadoPowerImage": "Canvas/Tornado Bar"}]},
  {"name": "Manager", "components": [{"type": "GameManager", "miniMap": "Canvas/Map",
    "coverShooterPlayer": "Rig/Shooter Hero", "fly_Player": "Fly Player", "tornadoPlayer": "Tornado Player",
    "bikePlayer": "Bike", "how_Fast_Tornado_Power_Increase": 0.1, "how_Fast_Tornado_Power_Decrease": 0.25}]}
]})";

// Builds the scene anew for each test and offers short lookups by path. The lookups dereference
// what they find, so a path must exist in kScene.
class FormSwitchTest : public ::testing::Test {
protected:
  void SetUp() override {
    Constants::resetRunState();
    hc::Time::setTimeScale(1);
    const hc::Status loaded = hc::SceneManager::loadSceneFromText("GamePlay", kScene);
    ASSERT_TRUE(loaded) << loaded.error;
    // The loaded scene is switched in by a frame, so the manager and its handler can only be used
    // after these have run.
    engine.runFrames(2, kFrame);
    // Where the hero's own reset leaves it, from where it stands: every switch runs it once.
    hc::Transform& hero = object("Rig/Shooter Hero")->transform();
    const hc::Vector3 before = hero.position();
    // The hero's reset may move it, so the shift is measured here and the hero put back. Tests add
    // handlerShift to the positions they expect and need not know its size.
    gm().coverShooterCustomPlayerHandler->EnableCoverShooterPlayer();
    handlerShift = hero.position() - before;
    hero.setPosition(before);
  }
  static hc::GameObject* object(const char* path) { return hc::SceneManager::findPath(path); }
  static bool active(const char* path) { return object(path)->activeInHierarchy(); }
  static hc::Vector3 at(const char* path) { return object(path)->transform().position(); }
  GameManager& gm() { return *GameManager::instance; }
  hc::Image& bar() { return *object("Canvas/Tornado Bar")->getComponent<hc::Image>(); }
  hc::GameObject* mapTarget() { return gm().miniMap->target.get(); }
  // The form in control, as the game and its map see it.
  void expectInControl(const char* path) {
    // The manager's active player and the map's target must be the same object, or the map would
    // follow a form that is no longer in control.
    EXPECT_EQ(gm().activePlayer.get(), object(path)) << path;
    EXPECT_EQ(mapTarget(), object(path)) << path;
  }

  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  hc::Vector3 handlerShift;
};

void expectNear(hc::Vector3 found, hc::Vector3 want) {
  EXPECT_NEAR(found.x, want.x, 1e-4);
  EXPECT_NEAR(found.y, want.y, 1e-4);
  EXPECT_NEAR(found.z, want.z, 1e-4);
}

}  // namespace

// Runs one round trip for each form: the hero's place and heading pass to the form, the form is
// moved, and the hero comes back where the form was left. The rounds share one scene, so each
// starts from where the previous one ended.
TEST_F(FormSwitchTest, EachFormTakesTheHerosPlaceAndGivesItBack) {
  struct Case {
    const char* form;             // what shows
    // Differs from the form for the bike only, where the parent object is shown and its child is
    // the one in control.
    const char* inControl;        // activePlayer
    void (GameManager::*enter)();
    hc::Vector3 lift;             // above where the hero's reset left it
    // The two flags are separate because the tornado shows the fly canvas but keeps its shoot
    // buttons hidden.
    bool flyCanvas, shootButtons;
  };
  const Case cases[] = {
      {"Fly Player", "Fly Player", &GameManager::Change_To_Fly_Mode_From_Shooter_Player, {0, 2, 0}, true, true},
      {"Tornado Player", "Tornado Player", &GameManager::Change_To_Tornado_Mode_From_Shooter_Player, {}, true, false},
      {"Bike", "Bike/Motorbike Hero", &GameManager::Change_To_Bike_Mode_From_Shooter_Player, {}, false, false},
  };
  expectInControl("Rig/Shooter Hero");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    // Read afresh in each round. In the first it is (10, 0, 20), so the fly form is expected at
    // (10, 2, 20) plus the shift, and after the move below the hero returns at (40, 5, 8) plus the
    // shift.
    const hc::Vector3 p = at("Rig/Shooter Hero");
    const hc::Quaternion heading = object("Rig/Shooter Hero")->transform().rotation();
    (gm().*c.enter)();
    EXPECT_TRUE(active(c.form));
    EXPECT_FALSE(active("Rig"));
    EXPECT_FALSE(active("Canvas/Shooter Controls"));
    EXPECT_EQ(active("Canvas/Fly Controls"), c.flyCanvas);
    // The button's own flag is read, because under a hidden canvas it would count as inactive in
    // the hierarchy whatever the switch had done to it.
    EXPECT_EQ(object("Canvas/Fly Controls/Fire")->activeSelf(), c.shootButtons);
    expectInControl(c.inControl);
    expectNear(at(c.inControl), p + handlerShift + c.lift);
    // A quaternion and its negative describe the same rotation, so the sign of the dot product is
    // dropped.
    EXPECT_GT(std::abs(hc::Quaternion::dot(object(c.inControl)->transform().rotation(), heading)), 0.9999f);

    // Flown or driven somewhere else, then back to the hero there.
    const hc::Vector3 q = p + hc::Vector3{30, 5, -12};
    object(c.inControl)->transform().setPosition(q);
    gm().Change_To_CoverShooter_Mode();
    EXPECT_FALSE(active(c.form));
    EXPECT_TRUE(active("Rig"));
    EXPECT_TRUE(active("Canvas/Shooter Controls"));
    EXPECT_FALSE(active("Canvas/Fly Controls"));
    EXPECT_FALSE(object("Canvas/Fly Controls/Fire")->activeSelf()) << "shoot buttons hidden after a return";
    EXPECT_FALSE(gm().isInTornadoMode);
    expectInControl("Rig/Shooter Hero");
    expectNear(at("Rig/Shooter Hero"), q + handlerShift);
  }
}

// Follows the power bar through a refusal at zero, a drain down to nothing and the refill, using
// the scene's rates of 0.25 a second down and 0.1 a second up.
TEST_F(FormSwitchTest, TheTornadoNeedsPowerAndTurnsBackWhenItRunsOut) {
  // An empty bar refuses the tornado; any power lets it in.
  bar().setFillAmount(0);
  gm().Change_To_Tornado_Mode_From_Shooter_Player();
  EXPECT_FALSE(active("Tornado Player"));
  EXPECT_FALSE(gm().isInTornadoMode);
  expectInControl("Rig/Shooter Hero");

  // Half a bar at 0.25 a second: two seconds of tornado, then the hero stands where it was.
  bar().setFillAmount(0.5f);
  gm().Change_To_Tornado_Mode_From_Shooter_Player();
  ASSERT_TRUE(gm().isInTornadoMode);
  gm().Change_To_Tornado_Mode_From_Shooter_Player();   // a second press while in it changes nothing
  EXPECT_NEAR(bar().fillAmount(), 0.5f, 1e-6);
  // Moves the tornado away from where it began, so the check after the loop proves that the hero
  // returns to the tornado's last place and not to its own old one.
  object("Tornado Player")->transform().setPosition({-40, 1, 5});
  int frames = 0;
  // The drain should take 0.5 / 0.25 = 2 seconds, or 100 frames. The limit of 200 ends the loop if
  // the form never turns back.
  while (active("Tornado Player") && frames < 200) {
    engine.runFrames(1, kFrame);
    ++frames;
    if (frames == 50) {
      // After 50 frames one second has passed, which leaves 0.5 - 0.25 = 0.25.
      EXPECT_NEAR(bar().fillAmount(), 0.25f, 1e-4);
    }
  }
  // One frame of slack, since the bar may reach zero a frame early or late through rounding.
  EXPECT_NEAR(frames * kFrame, 2.0, kFrame + 1e-6) << "two seconds of tornado";
  EXPECT_FALSE(gm().isInTornadoMode);
  expectInControl("Rig/Shooter Hero");
  expectNear(at("Rig/Shooter Hero"), hc::Vector3{-40, 1, 5} + handlerShift);
  // The refill starts in the frame the tornado ran out, at 0.1 a second.
  EXPECT_NEAR(bar().fillAmount(), 0.1f * float(kFrame), 1e-4);
  engine.runFrames(10, kFrame);
  // Eleven frames of refill, the one in which the tornado ended and the ten just run: 0.1 * 11 *
  // 0.02 = 0.022.
  EXPECT_NEAR(bar().fillAmount(), 0.1f * 11 * float(kFrame), 1e-4);

  // Left by its return button the power stays where it was and refills from there; it never
  // passes a full bar.
  gm().Change_To_Tornado_Mode_From_Shooter_Player();
  engine.runFrames(5, kFrame);
  const float left = bar().fillAmount();
  gm().Change_To_CoverShooter_Mode();
  EXPECT_FLOAT_EQ(bar().fillAmount(), left);
  engine.runFrames(1, kFrame);
  EXPECT_NEAR(bar().fillAmount(), left + 0.1f * float(kFrame), 1e-5);
  // 600 frames are 12 seconds, enough for 1.2 bars at this rate, so the value must stop at 1.
  engine.runFrames(600, kFrame);
  EXPECT_FLOAT_EQ(bar().fillAmount(), 1);
}

TEST_F(FormSwitchTest, TheWeaponButtonCyclesThroughTheInventory) {
  auto* inventory = object("Rig/Shooter Hero")->getComponent<hc::CharacterInventory>();
  // The cycle and the three buttons below are written for exactly three weapons, so the test stops
  // here if the inventory holds another number.
  ASSERT_EQ(inventory->weaponCount(), 3);
  // Packs the three button states into decimal digits, first button leftmost: 100 means only the
  // first is shown, 10 only the second and 1 only the third.
  auto shown = [] {
    int n = 0;
    for (const char* b : {"Canvas/Shooter Controls/Weapon 1", "Canvas/Shooter Controls/Weapon 2",
                          "Canvas/Shooter Controls/Weapon 3"})
      n = n * 10 + (object(b)->activeSelf() ? 1 : 0);
    return n;
  };
  EXPECT_EQ(shown(), 100);
  // Weapon numbers start at 1 and wrap from 3 back to 1; the fourth press shows that the cycle
  // carries on after the wrap.
  const int cycle[] = {2, 3, 1, 2};
  const int buttons[] = {10, 1, 100, 10};
  for (int i = 0; i < 4; ++i) {
    gm().ChangeWeapon_CoverShooter_Player();
    EXPECT_EQ(gm().startingWeapon_CoverShooter, cycle[i]);
    // The manager keeps its own weapon number beside the inventory's, and the two must agree after
    // every press.
    EXPECT_EQ(inventory->currentNumber(), cycle[i]);
    EXPECT_EQ(shown(), buttons[i]);
  }
}
