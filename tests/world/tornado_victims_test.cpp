// Tornado victims on a small gameplay scene: every wait and restore of a caught or shot thing,
// the coins and innocent kills counted once, and the tornado's own steering and magnet.
#include <gtest/gtest.h>

#include <string>

#include "engine/input/input_system.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "tests/gameplay/gameflow_fixture.h"
#include "world/EffectedByTornado.h"
#include "world/MyDamageManager.h"
#include "world/PoliceCarChaser.h"
#include "world/TornadoBehaviour.h"

namespace {

// A street object with a box renderer and its flying copy (renderer, body, collider) holding
// inactive broken pieces with a body of their own.
std::string victim(const std::string& name, const std::string& flags, const std::string& streetComponents = "") {
  // The flags are extra EffectedByTornado fields without a leading comma, which is added only when
  // there are some; streetComponents must bring its own leading comma. The copy and its pieces
  // have unlike offsets and rotations, so a restore that mixes them up or resets them to zero is
  // noticed.
  const std::string copy = name + "/Copy";
  return R"({"name": ")" + name + R"(", "position": [10, 0, 5], "components": [
      {"type": "MeshFilter", "shape": "Box"}, {"type": "MeshRenderer"})" + streetComponents + R"(],
    "children": [{"name": "Copy", "position": [0, 1, 0], "rotation": [0, 30, 0], "components": [
      {"type": "MeshFilter", "shape": "Box"}, {"type": "MeshRenderer"}, {"type": "BoxCollider"},
      {"type": "PhysicsBody", "isKinematic": true},
      {"type": "EffectedByTornado", "parentMeshRenderers": [")" + name + R"("], "thisMeshRenderers": [")" + copy + R"("],
       "destroyedMesh": ")" + copy + R"(/Pieces")" + (flags.empty() ? "" : ", " + flags) + R"(}],
      "children": [{"name": "Pieces", "active": false, "position": [0, 0.5, 0], "rotation": [0, 0, 20],
        "components": [{"type": "PhysicsBody"}, {"type": "BoxCollider", "size": [0.4, 0.4, 0.4]}]}]}]})";
}

// The tornado stands at the origin and the victims' copies at (10, 1, 5), about 11.2 away and
// outside the outer radius of 8. Nothing is caught by physics alone, so a test decides each
// contact through touch().
const char* kTornado = R"({"name": "Tornado", "components": [{"type": "PhysicsBody", "useGravity": false},
    {"type": "TornadoBehaviour", "actualPlayer": "Tornado/Carrier", "tornadoOuter_Collider": "Tornado/Outer",
     "tornadoInner_Collider": "Tornado/Inner", "cameraTransform": "Tornado Camera", "moveSpeed": 500}],
  "children": [{"name": "Carrier", "position": [0, 3, 0]},
    {"name": "Outer", "tag": "TornadoOuter", "components": [{"type": "SphereCollider", "isTrigger": true, "radius": 8}]},
    {"name": "Inner", "tag": "TornadoInner", "components": [{"type": "SphereCollider", "isTrigger": true, "radius": 2}]}]},
  {"name": "Tornado Camera", "position": [0, 5, -10]})";

const char* kAudio = R"({"name": "Audio", "components": [{"type": "AudioManager", "m_Music_AudioSource": "Audio/Music",
    "m_Button_AudioSource": "Audio/Buttons", "m_GamePlay_Music_AuioClip_1": "music_gameplay_1",
    "m_GamePlay_Music_AuioClip_2": "music_gameplay_2", "m_Buttons_Sound_AudioClip": ["click_1"],
    "m_Male_Pain_Sound_AudioClip": ["male_pain_1", "male_pain_2"], "m_CutScene_Sound_AudioClip": ["cutscene_1"],
    "m_Female_Pain_AudioClip": "female_pain"}],
  "children": [{"name": "Music", "components": [{"type": "AudioSource"}]}, {"name": "Buttons", "components": [{"type": "AudioSource"}]}]})";

// Each test loads victims into the gameplay scene, reports contacts by hand with touch() and lets
// the waits run with seconds(). Results are read from the renderers, parents and bodies of the
// victim, from the coins and kill count, and from the tornado's list, which listed() can read only
// while a tornado instance exists.
class TornadoVictimsTest : public GameflowTest {
protected:
  // The gameplay scene of the gameflow tests with the tornado, an audio manager and the victims.
  void loadWith(const std::string& objects, bool withTornado = true) {
    std::string scene = gameplayScene(levelTemplate("A", R"("levelType": "PickUpMedicine")"), templatePath("A"), templatePath("A"));
    // Inserted behind the first '[', ahead of the scene's own objects, which is why every piece
    // including the last is followed by a comma.
    scene.insert(scene.find('[') + 1, std::string(kAudio) + ", " + (withTornado ? std::string(kTornado) + ", " : "") + objects + ", ");
    load(scene);
    // Cleared after loading, so that sounds started by the scene itself cannot satisfy a later
    // check.
    hc::AudioLog::clear();
  }
  static hc::GameObject& obj(const std::string& path) {
    hc::GameObject* o = hc::SceneManager::findPath(path);
    EXPECT_NE(o, nullptr) << path;
    return *o;
  }
  static EffectedByTornado& copy(const std::string& name) { return *obj(name + "/Copy").getComponent<EffectedByTornado>(); }
  static bool shown(const std::string& path) { return obj(path).getComponent<hc::MeshRenderer>()->enabled(); }
  // Something tagged touching the copy's collider, as the physics step reports it.
  static void touch(const std::string& name, const char* tag) { touch(copy(name), tag); }
  // Takes the component rather than a name because a caught copy is moved under the carrier, where
  // the path "Crate/Copy" no longer finds it. Tests that touch or check a victim after the inner
  // volume therefore fetch the reference first.
  static void touch(EffectedByTornado& victim, const char* tag) {
    hc::GameObject* other = hc::GameObject::create(std::string("Toucher ") + tag);
    other->setTag(tag);
    auto* collider = other->addComponent<hc::SphereCollider>();
    collider->setTrigger(true);
    victim.onTriggerEnter(*collider);
    hc::destroyImmediate(other);
  }
  // Roots are searched first, since broken pieces are detached from the copy. The first root
  // called Pieces wins whatever name was passed, so this can tell victims apart only while no
  // other victim's pieces lie loose.
  static hc::GameObject* pieces(const std::string& name) {
    // Detached pieces live at the scene root; in place they are under the copy.
    for (hc::GameObject* root : hc::SceneManager::rootObjects())
      if (root->name() == "Pieces") return root;
    return &obj(name + "/Copy/Pieces");
  }
  static int listed() { return int(TornadoBehaviour::instance->effectedByTornado.size()); }
  void seconds(double s) { engine.advance(s, 1.0 / 30); }
};

TEST_F(TornadoVictimsTest, ACivilianShotOnTheStreetPaysCountsAndComesBackAfterItsWaits) {
  loadWith(victim("Walker", R"("_isCivilian": true, "civilianType": "Female")"));
  const int coins = Constants::TotalCoins();
  touch("Walker", "Bullet");
  EXPECT_EQ(Constants::TotalCoins(), coins + 50);
  EXPECT_EQ(text("Canvas/Coins"), std::to_string(coins + 50));
  EXPECT_TRUE(hc::AudioLog::played("female_pain"));
  EXPECT_EQ(gm().totalInnocentKills, 1);
  EXPECT_FALSE(active("Canvas/Star 1")) << "the first kill raises nothing";
  hc::GameObject* broken = pieces("Walker");
  EXPECT_TRUE(broken->activeInHierarchy());
  EXPECT_EQ(broken->transform().parent(), nullptr) << "the pieces fall free";
  // Restoring starts at once: the copy is back in place, hidden and kinematic, collider off.
  EffectedByTornado& c = copy("Walker");
  EXPECT_EQ(c.transform().parent(), &obj("Walker").transform());
  EXPECT_NEAR(hc::Vector3::distance(c.transform().localPosition(), {0, 1, 0}), 0, 1e-4);
  EXPECT_NEAR(c.transform().localEulerAngles().y, 30, 0.01);
  EXPECT_FALSE(shown("Walker/Copy"));
  EXPECT_TRUE(c.rB->isKinematic());
  EXPECT_FALSE(c.getComponent<hc::Collider>()->enabled());

  // Counted from the shot, the checks fall at 24.8 and 25.2 s around the 25 s wait, then at 27.3
  // s, just after the pieces return at 27 s. The gaps are wider than one frame of 1/30 s, so frame
  // rounding cannot decide the result.
  seconds(24.8);
  EXPECT_FALSE(shown("Walker")) << "a civilian stays away 25 s";
  seconds(0.4);
  EXPECT_TRUE(shown("Walker"));
  EXPECT_FALSE(broken->activeSelf());
  EXPECT_TRUE(c.getComponent<hc::Collider>()->enabled());
  EXPECT_EQ(broken->transform().parent(), nullptr) << "pieces come back 2 s later";
  seconds(2.1);
  EXPECT_EQ(broken->transform().parent(), &c.transform());
  EXPECT_NEAR(hc::Vector3::distance(broken->transform().localPosition(), {0, 0.5f, 0}), 0, 1e-4);
  EXPECT_NEAR(broken->transform().localEulerAngles().z, 20, 0.01);
  EXPECT_EQ(gm().totalInnocentKills, 1) << "counted once";
  EXPECT_EQ(Constants::TotalCoins(), coins + 50) << "paid once";
}

TEST_F(TornadoVictimsTest, ALooseThingCaughtByTheInnerVolumeIsCarriedDestroyedAndRestored) {
  loadWith(victim("Crate", ""));
  const int coins = Constants::TotalCoins();
  EffectedByTornado& c = copy("Crate");
  // The outer volume only loosens the victim: the street object is hidden, the copy shown, and its
  // body freed from kinematic mode but without gravity, so it does not drop. The second touch must
  // not add another list entry.
  touch(c, "TornadoOuter");
  touch(c, "TornadoOuter");
  EXPECT_EQ(listed(), 1) << "listed once";
  EXPECT_FALSE(shown("Crate"));
  EXPECT_TRUE(c.getComponent<hc::MeshRenderer>()->enabled());
  EXPECT_FALSE(c.rB->isKinematic());
  EXPECT_FALSE(c.rB->useGravity());
  touch(c, "TornadoInner");
  EXPECT_EQ(listed(), 1);
  EXPECT_EQ(c.transform().parent(), &obj("Tornado/Carrier").transform()) << "carried";
  EXPECT_FALSE(c.getComponent<hc::Collider>()->enabled());

  // Destruction is due 2.5 s after the inner touch, checked at 2.4 and 2.6 s. The return is due 6
  // s after that, at 8.5 s, checked at 8.4 and 8.7 s; this victim is no civilian and does not wait
  // 25 s.
  seconds(2.4);
  EXPECT_EQ(Constants::TotalCoins(), coins) << "destroyed 2.5 s after the inner volume";
  seconds(0.2);
  EXPECT_EQ(Constants::TotalCoins(), coins + 50);
  EXPECT_EQ(gm().totalInnocentKills, 1);
  EXPECT_EQ(listed(), 0) << "released from the tornado";
  EXPECT_TRUE(pieces("Crate")->activeInHierarchy());
  EXPECT_EQ(c.transform().parent(), &obj("Crate").transform());
  EXPECT_FALSE(shown("Crate"));
  seconds(5.8);
  EXPECT_FALSE(shown("Crate"));
  seconds(0.3);
  EXPECT_TRUE(shown("Crate")) << "restored 6 s after its destruction";
}

TEST_F(TornadoVictimsTest, ObjectivesReportOnceAndNeverComeBack) {
  loadWith(victim("Bomb", R"("_isObjective": true)"));
  const int before = gm().incrementalObjective;
  EffectedByTornado& c = copy("Bomb");
  touch(c, "WebShoot");
  EXPECT_EQ(gm().incrementalObjective, before + 1);
  EXPECT_EQ(gm().totalInnocentKills, 0) << "no innocent kill";
  EXPECT_EQ(c.transform().parent(), nullptr) << "not put back";
  // Longer than the 25 s a civilian stays away, the longest restore wait tested here, so a restore
  // that was merely delayed would show up.
  seconds(30);
  EXPECT_FALSE(shown("Bomb"));
  EXPECT_TRUE(pieces("Bomb")->activeInHierarchy());
}

TEST_F(TornadoVictimsTest, EveryOtherInnocentKillRaisesTheWantedLevel) {
  loadWith(victim("A", "") + ", " + victim("B", ""));
  touch("A", "PlayerBike");
  EXPECT_FALSE(active("Canvas/Star 1"));
  // The star depends on the running total over all victims, not on either one: the first kill
  // leaves it off and the second switches it on.
  touch("B", "Bullet");
  EXPECT_EQ(gm().totalInnocentKills, 2);
  EXPECT_TRUE(active("Canvas/Star 1"));
}

TEST_F(TornadoVictimsTest, ACaughtGangsterGetsLethalDamageOnlyOnceItHasSeenTheHero) {
  const std::string damage = R"(, {"type": "MyDamageManager", "startingHealth": 100, "damageTaken": 10})";
  loadWith(victim("Thug", R"("_isEnemy": true)", damage) + ", " + victim("Sleeper", R"("_isEnemy": true)", damage));
  auto* thug = obj("Thug").getComponent<MyDamageManager>();
  auto* sleeper = obj("Sleeper").getComponent<MyDamageManager>();
  EXPECT_EQ(copy("Thug").enemyParent.get(), &obj("Thug"));
  // The two gangsters are set up alike and this call is the only difference between them, so it
  // alone explains why one loses all its health and the other keeps 100.
  thug->setEnabled(true);   // as GangsterAI does on detection
  const int coins = Constants::TotalCoins();
  touch("Thug", "Bullet");
  EXPECT_EQ(Constants::TotalCoins(), coins) << "shots reach a gangster through its damage receiver only";
  EffectedByTornado& thugCopy = copy("Thug");
  touch(thugCopy, "TornadoInner");
  touch("Sleeper", "TornadoInner");
  seconds(2.6);
  EXPECT_LE(thug->currentHealth, 0);
  EXPECT_FLOAT_EQ(sleeper->currentHealth, 100) << "a gangster that has not seen the hero ignores it";
  EXPECT_EQ(gm().totalInnocentKills, 0);
  EXPECT_EQ(listed(), 0);
  seconds(30);
  EXPECT_FALSE(shown("Thug")) << "never restored here";
  EXPECT_NE(thugCopy.transform().parent(), &obj("Thug").transform());
}

TEST_F(TornadoVictimsTest, ACaughtPoliceCarStopsChasingAndVanishes) {
  loadWith(victim("Cruiser", R"("_isPoliceCar": true)", R"(, {"type": "PoliceCarChaser"})"));
  EffectedByTornado& c = copy("Cruiser");
  // The chaser is switched off by the outer volume already, while the car vanishes only 2.5 s
  // after the inner one.
  touch(c, "TornadoOuter");
  EXPECT_FALSE(obj("Cruiser").getComponent<PoliceCarChaser>()->enabled()) << "stops at once";
  touch(c, "TornadoInner");
  seconds(2.6);
  EXPECT_FALSE(shown("Cruiser"));
  EXPECT_FALSE(c.getComponent<hc::MeshRenderer>()->enabled());
  EXPECT_EQ(gm().totalInnocentKills, 0);
  seconds(30);
  EXPECT_FALSE(shown("Cruiser"));
}

TEST_F(TornadoVictimsTest, WithoutATornadoVolumesOnlySwapTheLooks) {
  // The instance is static and could still be set from an earlier test, so it is cleared before a
  // scene without a tornado is loaded. The 3 s wait below exceeds the 2.5 s after which a carried
  // victim is destroyed.
  TornadoBehaviour::instance = nullptr;
  loadWith(victim("Crate", ""), false);
  ASSERT_FALSE(TornadoBehaviour::instance);
  touch("Crate", "TornadoInner");
  EXPECT_TRUE(shown("Crate/Copy")) << "still in place: not carried";
  EXPECT_EQ(copy("Crate").transform().parent(), &obj("Crate").transform()) << "not carried";
  seconds(3);
  EXPECT_EQ(gm().totalInnocentKills, 0) << "nothing destroyed";
}

TEST_F(TornadoVictimsTest, TheSpaceKeyBreaksEveryVictimButGangsters) {
  loadWith(victim("A", "") + ", " + victim("B", "") + ", " + victim("Thug", R"("_isEnemy": true)"));
  hc::TestInputSource keys;
  hc::InputSystem::addSource(&keys);
  keys.tapKey(hc::Key::Space);
  engine.runFrames(2);
  // The input system was given a pointer to a local object, so the source has to be removed before
  // the test returns.
  hc::InputSystem::removeSource(&keys);
  EXPECT_EQ(gm().totalInnocentKills, 2);
}

// ---------------------------------------------------------------- the tornado itself

TEST_F(TornadoVictimsTest, TheTornadoMovesAlongTheCameraAndComesToRestWithoutInput) {
  loadWith(victim("Crate", ""));
  TornadoBehaviour& t = *TornadoBehaviour::instance;
  hc::Transform& cam = obj("Tornado Camera").transform();
  hc::TestInputSource stick;
  hc::InputSystem::addSource(&stick);
  struct Case { float h, v, pitch; hc::Vector3 expected; };
  // The speed is moveSpeed times the 0.02 s physics step, 500 * 0.02 = 10. Pushing both axes must
  // not be faster, so each component is 10 / sqrt(2), about 7.07.
  const float speed = 500 * 0.02f;
  const float r = speed / std::sqrt(2.0f);
  // With the camera pitched down 30 degrees the tornado follows its view: -10 * 0.5 = -5 on y and
  // 10 * 0.866 = 8.66 on z. The case without input comes last, after a moving one, so it shows
  // that existing velocity is dropped and drag goes back to 1.
  for (const Case& c : {Case{0, 1, 0, {0, 0, speed}}, Case{1, 1, 0, {r, 0, r}},
                        Case{0, 1, 30, {0, -speed * 0.5f, speed * std::sqrt(3.0f) / 2}}, Case{0, 0, 0, {}}}) {
    SCOPED_TRACE(testing::Message() << c.h << " " << c.v << " pitch " << c.pitch);
    cam.setEulerAngles({c.pitch, 0, 0});
    stick.setAxis("Horizontal", c.h);
    stick.setAxis("Vertical", c.v);
    engine.runFrames(1);
    EXPECT_NEAR(hc::Vector3::distance(t.rB->velocity(), c.expected), 0, 0.05f);
    EXPECT_FLOAT_EQ(t.rB->drag(), c.h == 0 && c.v == 0 ? 1.0f : 0.0f);
  }
  hc::InputSystem::removeSource(&stick);
}

TEST_F(TornadoVictimsTest, TheMagnetDrawsCaughtThingsAtOneMetrePerSecondAndStopsOnThePoint) {
  loadWith(victim("Crate", ""));
  TornadoBehaviour& t = *TornadoBehaviour::instance;
  hc::GameObject* near = hc::GameObject::create("Near");
  hc::GameObject* far = hc::GameObject::create("Far");
  // Near is 0.5 below the point (0, 4, 0) and reaches it after half of the one second stepped, so
  // the rest shows that it stops there instead of overshooting. Far is level with the point and 10
  // away, so it moves on z alone, from 10 to 9.
  near->transform().setPosition({0, 3.5f, 0});
  far->transform().setPosition({0, 4, 10});
  t.effectedByTornado = {&near->transform(), &far->transform()};
  hc::GameObject* gone = hc::GameObject::create("Gone");
  t.effectedByTornado.emplace_back(&gone->transform());
  hc::destroyImmediate(gone);   // a destroyed entry is skipped
  engine.step(1.0 / 3);
  engine.step(1.0 / 3);
  engine.step(1.0 / 3);
  EXPECT_NEAR(hc::Vector3::distance(near->transform().position(), {0, 4, 0}), 0, 1e-4) << "exactly on the point";
  EXPECT_NEAR(far->transform().position().z, 9, 1e-3);
}

}  // namespace
