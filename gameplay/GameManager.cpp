/*
 * Runs a play session: it spawns the level for the chosen mode, leads the player through panels,
 * cutscenes and completion, and swaps the hero between shooter, flying, tornado and bike forms.
 * onFirstFrame starts an opening sequence, which turns on the countdown that onFrame runs down to
 * the incoming-mission panel. The panel steps lead to WaitForCutScene, and reports counted in
 * incrementalObjective start a completion sequence. Open World then spawns the next level, and
 * Start_Incoming_Calls restarts the countdown; Mission may raise the stored unlock count. The
 * steps share activeLevelHandler and activePlayer, and either may be empty.
 */
#include "gameplay/GameManager.h"

#include <algorithm>

#include "gameplay/Constants.h"
#include "heroes/Bike_Flying_Shooting.h"
#include "heroes/CustomPlayerHealth.h"
#include "heroes/shooter/CoverShooterCustomPlayerHandler.h"
#include "platform/animation.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "platform/weapon_system.h"
#include "services/AdsManager.h"
#include "services/CustomAnalytics.h"
#include "ui/AudioManager.h"
#include "ui/UIManager.h"

HC_REGISTER_COMPONENT(GameManager);

hc::Ref<GameManager> GameManager::instance;

namespace {

constexpr int kCoinsPerLevel = 1000;
constexpr int kInnocentKillsPerStar = 2;
constexpr float kHealthReward = 375;
constexpr float kFlyLift = 2;   // the flying hero appears this far above the shooter hero
constexpr int kDoubleCoinsReward = 2000;

UIManager* ui() { return UIManager::instance.get(); }

void showCoinBalance(int coins) {
  if (UIManager* u = ui()) SetText(u->playerCoinText, std::to_string(coins));
}

void playCutsceneSound() {
  if (AudioManager* audio = AudioManager::instance.get()) audio->Play_Cutscene_Audio();
}

void resumeGameplayMusic() {
  if (AudioManager* audio = AudioManager::instance.get()) audio->PlayGamePlay_Audio(audio->random);
}

// Bounds-checked list access: a bad index is logged under the name `what` and gives null, so
// callers skip the step. The pointer leads into the list itself and must not be kept after the
// list changes.
template <class T> const T* entryAt(const std::vector<T>& list, int index, const char* what) {
  if (index >= 0 && index < int(list.size())) return &list[size_t(index)];
  hc::logWarning("GameManager: ", what, " has no entry ", index);
  return nullptr;
}

hc::GameObject* parentObject(const hc::ObjectRef& object) {
  hc::GameObject* o = object.get();
  hc::Transform* parent = o ? o->transform().parent() : nullptr;
  return parent ? &parent->gameObject() : nullptr;
}

// The bike form is a root object whose first child is treated as the body: poses are read from and
// written to that child, while visibility is set on the root.
hc::GameObject* firstChild(const hc::ObjectRef& object) {
  hc::GameObject* o = object.get();
  return o && o->transform().childCount() > 0 ? &o->transform().child(0)->gameObject() : nullptr;
}

void setActive(hc::GameObject* object, bool active) {
  if (object) object->setActive(active);
}

// Gives `to` the world pose of `from` (raised by `lift`), at rest: a body hidden while it moved
// would otherwise come back with its old speed.
void copyPose(const hc::GameObject* from, hc::GameObject* to, hc::Vector3 lift = {}) {
  if (!from || !to) return;
  to->transform().setPositionAndRotation(from->transform().position() + lift, from->transform().rotation());
  if (auto* body = to->getComponent<hc::PhysicsBody>()) {
    body->setVelocity({});
    body->setAngularVelocity({});
  }
}

void showAll(const std::vector<hc::ObjectRef>& objects, bool active) {
  for (const hc::ObjectRef& o : objects) SetObjectActive(o, active);
}

}  // namespace

// The cast drops the fraction, so 4.9 reads as 4 and the last second reads as 0.
std::string IncomingMissionText(float secondsLeft) {
  return "Incoming Mission " + std::to_string(int(secondsLeft));
}

void GameManager::onCreated() { instance = this; }

// ---------------------------------------------------------------- level start

void GameManager::onFirstFrame() {
  if (hc::GameObject* shooter = coverShooterPlayer.get()) {
    thirdPersonInput_CoverShooter = shooter->getComponent<hc::CharacterInput>();
    characterInventory_CoverShooter = shooter->getComponent<hc::CharacterInventory>();
    characterMotor = shooter->getComponent<hc::CharacterMotor>();
    coverShooterCustomPlayerHandler = shooter->getComponent<CoverShooterCustomPlayerHandler>();
  }
  if (hc::CharacterInput* input = thirdPersonInput_CoverShooter.get()) input->equipWeapon(startingWeapon_CoverShooter);
  if (UIManager* u = ui()) {
    for (const hc::ObjectRef& button : u->weaponChange_Btns) SetObjectActive(button, false);
    // Weapon numbers start at 1 and buttons at 0: weapon 1 lights button 0, and weapon 0 is logged
    // as out of range with no button lit.
    if (const hc::ObjectRef* current = entryAt(u->weaponChange_Btns, startingWeapon_CoverShooter - 1, "weaponChange_Btns"))
      SetObjectActive(*current, true);
  }
  activePlayer = coverShooterPlayer;

  if (Constants::m_ChapterSelected == 0) {
    if (const hc::Template* level = entryAt(levelHandlers_For_OpenWorld, startingLevel_Index, "levelHandlers_For_OpenWorld"))
      spawnLevel(*level);
    CustomAnalytics::logDesignEvent("OpenWorld_LvL_" + std::to_string(startingLevel_Index + 1) + "_Started");
  } else if (Constants::m_ChapterSelected == 1) {
    if (const hc::Template* level = entryAt(levelHandlers_For_Mission, Constants::m_CurrentLevel, "levelHandlers_For_Mission"))
      spawnLevel(*level);
    CustomAnalytics::logDesignEvent("Mission_Mode_LvL_" + std::to_string(Constants::m_CurrentLevel + 1) + "_Started");
  }
  if (LevelHandler* level = activeLevelHandler.get()) level->gameObject().setActive(true);

  if (hc::Minimap* map = miniMap.get()) map->setTarget(activePlayer.get());
  tempTime = incomingCallTime;
  SetMaterials_Of_Players();
  startSequence(At_Start_Of_Game());
}

// An empty template or one without a LevelHandler is logged and leaves activeLevelHandler empty,
// which the flow steps test before they act.
void GameManager::spawnLevel(const hc::Template& level) {
  hc::GameObject* copy = hc::spawn(level);
  if (!copy) {
    hc::logError("GameManager: a level template is empty");
    activeLevelHandler = {};
    return;
  }
  activeLevelHandler = copy->getComponent<LevelHandler>();
  if (!activeLevelHandler) hc::logError("GameManager: level template ", copy->name(), " has no LevelHandler");
}

void GameManager::SetMaterials_Of_Players() {
  if (const auto* hero = entryAt(selectedHeroMaterial, Constants::m_CurrentPlayer, "selectedHeroMaterial"))
    for (const auto& body : heros_Body_MeshRenderer)
      if (hc::SkinnedMeshRenderer* r = body.get()) r->setMaterial(*hero);
  if (const auto* bike = entryAt(selectedBike_Body_Materials, Constants::m_CurrentBike, "selectedBike_Body_Materials"))
    if (hc::MeshRenderer* r = bike_Body_MeshRenderers.get()) r->setMaterial(*bike);
  if (const auto* wheel = entryAt(selectedBike_Wheels_Materials, Constants::m_CurrentBike, "selectedBike_Wheels_Materials"))
    for (const auto& wheels : bike_Wheels_MeshRenderers)
      if (hc::MeshRenderer* r = wheels.get()) {
        // Slot 2 is the rim; a renderer with fewer slots is outside what the scene promises.
        if (r->materialCount() >= 2) r->setSharedMaterial(2, *wheel);
        else hc::logWarning("GameManager: wheel renderer ", r->gameObject().path(), " has no slot 2");
      }
}

// The opening countdown waits until the objective panel has been up for five seconds, because
// onFrame leaves tempTime alone while startInComingCalls is false.
hc::Sequence GameManager::At_Start_Of_Game() {
  if (UIManager* u = ui()) SetObjectActive(u->begining_Objective_Panel_At_Game_Start, true);
  co_await hc::Wait(5.0f);
  if (UIManager* u = ui()) SetObjectActive(u->begining_Objective_Panel_At_Game_Start, false);
  startInComingCalls = true;
}

void GameManager::onFrame() {
  hc::Input::setCursorLocked(false);
  hc::Input::setCursorVisible(true);

  // Developer keys, each tested on its own so that several may fire in one frame.
  if (hc::Input::getKeyDown(hc::Key::Alpha1)) Open_Starting_Objective_Panel_After_IncomingMission_Panel();
  if (hc::Input::getKeyDown(hc::Key::Alpha2)) Disable_Starting_Objective_Panel_And_GamePlay_Objective_ShortDescription();
  if (hc::Input::getKeyDown(hc::Key::Alpha3)) Continue_Button_Agent_Objective_Panle();
  if (hc::Input::getKeyDown(hc::Key::Alpha4)) Final_Objective_Description_After_Second_Cutscene();

  if (startInComingCalls) {
    tempTime -= hc::Time::deltaTime();
    UIManager* u = ui();
    if (u) SetText(u->waiting_Description_Text_Top_Corner, IncomingMissionText(tempTime));
    if (tempTime < 0) {
      // Cleared so that the expiry runs once per countdown and not in each following frame;
      // Start_Incoming_Calls sets it again for the next level.
      startInComingCalls = false;
      if (u) {
        SetObjectActive(u->incomingMission_Panel, true);
        SetText(u->waiting_Description_Text_Top_Corner, "");
      }
      Enable_Disable_Player_Controls(false);
    }
  }

  TornadoPower_Check();
}

// The canvas is chosen by the active object's name, so renaming a hero object breaks the match and
// nothing is shown or hidden. The flying and tornado forms share one canvas.
void GameManager::Enable_Disable_Player_Controls(bool value) {
  UIManager* u = ui();
  const hc::GameObject* player = activePlayer.get();
  if (!u || !player) return;
  const std::string& name = player->name();
  if (name == "Fly Player" || name == "Tornado Player") SetObjectActive(u->fly_TornadoCanvas, value);
  else if (name == "Shooter Hero") SetObjectActive(u->coverShooter_Canvas, value);
  else if (name == "Motorbike Hero") SetObjectActive(u->bikeCanvas, value);
}

// Reports count from 0 again for the next level. tempTime is not set here:
// Start_Next_Mission_Open_World has already refilled it from incomingCallTime.
void GameManager::Start_Incoming_Calls() {
  incrementalObjective = 0;
  startInComingCalls = true;
  if (UIManager* u = ui()) SetObjectActive(u->continue_Button, false);
}

// ---------------------------------------------------------------- mission flow

void GameManager::animateHint() {
  UIManager* u = ui();
  hc::Text* hint = u ? u->waiting_Description_Text_Top_Corner.get() : nullptr;
  if (!hint) return;
  if (auto* animator = hint->getComponent<hc::AnimationController>()) {
    animator->setEnabled(true);
    animator->play(0);
  }
}

// Controls are left as they are in this step: the end of the countdown hid them, and the next step
// shows them when the objective panel closes.
void GameManager::Open_Starting_Objective_Panel_After_IncomingMission_Panel() {
  UIManager* u = ui();
  LevelHandler* level = activeLevelHandler.get();
  if (!u || !level) return;
  SetObjectActive(u->incomingMission_Panel, false);
  SetText(u->startingObjective_Text, level->starting_Objective_Description);
  SetObjectActive(u->startingObjective_Panel, true);
}

void GameManager::Disable_Starting_Objective_Panel_And_GamePlay_Objective_ShortDescription() {
  UIManager* u = ui();
  LevelHandler* level = activeLevelHandler.get();
  if (!u || !level) return;
  SetObjectActive(u->startingObjective_Panel, false);
  SetText(u->waiting_Description_Text_Top_Corner, level->waiting_Description);
  animateHint();
  PlayClick();
  SetObjectActive(level->agentTrigger_Object, true);
  Enable_Disable_Player_Controls(true);
}

void GameManager::Continue_Button_Agent_Objective_Panle() {
  UIManager* u = ui();
  LevelHandler* level = activeLevelHandler.get();
  if (!u || !level) return;
  SetObjectActive(level->objects_ToEnable_After_Talking_With_Agent, true);
  SetObjectActive(level->agentTrigger_Object, false);
  SetObjectActive(u->agentObjective_Panel, false);
  // Without a first cutscene the wait is 0, and WaitForCutScene goes on to its second half with no
  // panel or sound; with one, first_CutSceneTime sets how long it stays up.
  startSequence(WaitForCutScene(level->first_CutScene ? level->first_CutSceneTime : 0));
}

// The first half shows the cutscene and its text; the second half hides them and gives control
// back. Both halves test first_CutScene, so what one opens the other closes.
hc::Sequence GameManager::WaitForCutScene(float time) {
  // The level copy may go (an Open World completion) while this waits: read it again after.
  hc::Ref<LevelHandler> levelRef = activeLevelHandler;
  if (LevelHandler* level = levelRef.get()) {
    SetObjectActive(level->secondTrigger_Object, true);
    if (level->first_CutScene) {
      SetObjectActive(level->first_CutScene, true);
      if (UIManager* u = ui()) {
        SetText(u->cutsceneObjective_Text, level->cutscene_Description);
        SetObjectActive(u->cutsceneObjective_Panel, true);
      }
      playCutsceneSound();
    }
  }
  co_await hc::Wait(time);
  LevelHandler* level = levelRef.get();
  UIManager* u = ui();
  if (!level || !u) co_return;
  if (level->first_CutScene) {
    SetObjectActive(level->first_CutScene, false);
    SetObjectActive(level->items_To_Enable_Disable_After_First_CutScene, false);
    SetObjectActive(u->cutsceneObjective_Panel, false);
    resumeGameplayMusic();
  }
  if (level->levelType == LevelType::PickUpFriend) {
    // The bike switch must come before controls are enabled: it makes the bike body the active
    // player, and Enable_Disable_Player_Controls picks the canvas by that player's name.
    Change_To_Bike_Mode_From_Shooter_Player();
    SetObjectActive(u->bikeConvert_Buttons, false);
  }
  Enable_Disable_Player_Controls(true);
  SetObjectActive(u->waiting_Description_Top_Corner_Panel, true);
  SetText(u->waiting_Description_Text_Top_Corner, level->waiting_Description_Cutscene);
  animateHint();
  PlayClick();
  if (level->items_To_Enable_Disable_After_2nd_CutScene) {
    SetObjectActive(level->items_To_Enable_Disable_After_2nd_CutScene, false);
    resumeGameplayMusic();
  }
}

void GameManager::Final_Objective_Description_After_Second_Cutscene() {
  UIManager* u = ui();
  LevelHandler* level = activeLevelHandler.get();
  if (!u || !level) return;
  SetObjectActive(u->finalObjective_Panel, false);
  SetObjectActive(u->waiting_Description_Top_Corner_Panel, true);
  SetText(u->waiting_Description_Text_Top_Corner, level->waiting_Description_Final);
  animateHint();
  PlayClick();
  Enable_Disable_Player_Controls(true);
}

void GameManager::Check_If_Current_Level_Complete() {
  incrementalObjective += 1;
  LevelHandler* level = activeLevelHandler.get();
  if (!level) return;
  const int needed = ReportsNeeded(level->levelType);
  // A level type that needs 0 reports is never completed here. For a type needing 3, the first two
  // reports return and the third goes on.
  if (needed == 0 || incrementalObjective < needed) return;

  if (level->levelType == LevelType::PickUpFriend) {
    if (UIManager* u = ui()) SetObjectActive(u->bikeConvert_Buttons, true);
    if (hc::GameObject* body = firstChild(bikePlayer))
      if (auto* weapons = body->getComponent<Bike_Flying_Shooting>()) SetObjectActive(weapons->friendPickup, false);
  } else if (level->levelType == LevelType::RescueChild) {
    for (const hc::ObjectRef& child : childPickups) SetObjectActive(child, false);
  }

  if (Constants::m_ChapterSelected == 0) startSequence(Start_Next_Mission_Open_World());
  else if (Constants::m_ChapterSelected == 1) startSequence(Mission_Complete_Logic());
}

hc::Sequence GameManager::Start_Next_Mission_Open_World() {
  CustomAnalytics::logDesignEvent("OpenWorld_LvL_" + std::to_string(startingLevel_Index + 1) + "_Won");
  const int coins = Constants::TotalCoins() + kCoinsPerLevel;
  Constants::TotalCoins(coins);
  showCoinBalance(coins);
  // The coins are stored before the first wait, so they count even if the scene closes during the
  // panels.
  co_await hc::Wait(2.0f);

  // The old copy is given up before the next is spawned, and the reference is cleared so that an
  // empty level list does not leave it on the finished level.
  if (LevelHandler* done = activeLevelHandler.get()) hc::destroy(&done->gameObject());
  activeLevelHandler = {};
  if (!levelHandlers_For_OpenWorld.empty()) {
    // Levels repeat in a circle: with 3 of them, index 2 is followed by 0. The remainder relies on
    // the check above that the list is not empty.
    startingLevel_Index = (startingLevel_Index + 1) % int(levelHandlers_For_OpenWorld.size());
    spawnLevel(levelHandlers_For_OpenWorld[size_t(startingLevel_Index)]);
    if (LevelHandler* next = activeLevelHandler.get()) next->gameObject().setActive(true);
  }
  tempTime = incomingCallTime;
  co_await hc::Wait(2.0f);

  if (UIManager* u = ui()) SetObjectActive(u->missionCompleted_Panel, true);
  if (AudioManager* audio = AudioManager::instance.get()) audio->Play_LevelComplete_Audio();
  co_await hc::Wait(5.0f);
  if (UIManager* u = ui()) SetObjectActive(u->missionCompleted_Panel, false);
  startSequence(Ad_After_Level_Complete());
}

hc::Sequence GameManager::Ad_After_Level_Complete() {
  UIManager* u = ui();
  if (!u) co_return;
  // Held as a reference across the waits, so each step can tell whether the UI has gone and stop.
  // The five waits add up to 4.5 seconds before continue_Button shows; Start_Incoming_Calls hides
  // that button again.
  hc::Ref<UIManager> registry = u;
  SetObjectActive(u->ad_Showing_After_Complete, true);
  SetText(u->ad_Incoming_Text, "Ad Coming In: 3  Seconds");
  co_await hc::Wait(1.0f);
  if (!registry) co_return;
  SetText(registry->ad_Incoming_Text, "Ad Coming In: 3  Seconds");
  co_await hc::Wait(1.0f);
  if (!registry) co_return;
  SetText(registry->ad_Incoming_Text, "Ad Coming In: 2  Seconds");
  co_await hc::Wait(1.0f);
  if (!registry) co_return;
  SetText(registry->ad_Incoming_Text, "Ad Coming In: 1  Seconds");
  co_await hc::Wait(0.5f);
  if (!registry) co_return;
  SetObjectActive(registry->ad_Showing_After_Complete, false);
  co_await hc::Wait(1.0f);
  if (!registry) co_return;
  SetObjectActive(registry->continue_Button, true);
}

hc::Sequence GameManager::Mission_Complete_Logic() {
  const int coins = Constants::TotalCoins() + kCoinsPerLevel;
  Constants::TotalCoins(coins);
  showCoinBalance(coins);
  co_await hc::Wait(2.0f);
  if (UIManager* u = ui()) SetObjectActive(u->missionCompleted_Panel, true);
  if (AudioManager* audio = AudioManager::instance.get()) audio->Play_LevelComplete_Audio();
  co_await hc::Wait(2.0f);
  if (UIManager* u = ui()) SetObjectActive(u->missionCompleted_Panel, false);

  const std::string key = Constants::m_LastLevelUnlocked + std::to_string(Constants::m_ChapterSelected);
  const int unlocked = hc::Prefs::getInt(key);
  // Only winning the last level of the count opens another: with a count of 3, index 2 makes it 4,
  // while replaying index 0 changes nothing. Winning a level beyond the count, opened by a video,
  // does not move it either.
  if (Constants::m_CurrentLevel + 1 == unlocked) hc::Prefs::setInt(key, unlocked + 1);

  if (hc::GameObject* player = activePlayer.get())
    if (auto* overlay = player->getComponent<hc::TargetIndicatorOverlay>()) overlay->setEnabled(false);
  if (UIManager* u = ui()) u->LevelComplete_MissionMode();
}

// ---------------------------------------------------------------- hero form switching

void GameManager::enableShooterHero() {
  if (CoverShooterCustomPlayerHandler* handler = coverShooterCustomPlayerHandler.get()) handler->EnableCoverShooterPlayer();
}

void GameManager::pointMinimapAt(hc::GameObject* object) {
  if (hc::Minimap* map = miniMap.get()) map->setTarget(object);
}

// The bar's fill amount is where the power is stored, so whatever writes the bar changes the
// power. With no bar it reads 0, which keeps the tornado form out of reach.
float GameManager::tornadoPower() const {
  const UIManager* u = UIManager::instance.get();
  const hc::Image* bar = u ? u->tornadoPowerImage.get() : nullptr;
  return bar ? bar->fillAmount() : 0.0f;
}

void GameManager::setTornadoPower(float power) {
  UIManager* u = ui();
  if (hc::Image* bar = u ? u->tornadoPowerImage.get() : nullptr) bar->setFillAmount(power);
}

// The form switches share one order: hide the old form, copy its pose, then show the new one, so
// the new form appears already in place.
void GameManager::Change_To_Fly_Mode_From_Shooter_Player() {
  enableShooterHero();
  setActive(parentObject(coverShooterPlayer), false);
  hc::GameObject* fly = fly_Player.get();
  copyPose(coverShooterPlayer.get(), fly, {0, kFlyLift, 0});
  setActive(fly, true);
  if (UIManager* u = ui()) {
    showAll(u->flyShoot_Buttons, true);
    SetObjectActive(u->fly_TornadoCanvas, true);
    SetObjectActive(u->coverShooter_Canvas, false);
  }
  activePlayer = fly_Player;
  pointMinimapAt(fly);
}

void GameManager::Change_To_Tornado_Mode_From_Shooter_Player() {
  // An empty bar blocks the change. So does being in the mode already, since a second pass would
  // move the tornado back to where the hidden shooter was left.
  if (!(tornadoPower() > 0) || isInTornadoMode) return;
  enableShooterHero();
  setActive(parentObject(coverShooterPlayer), false);
  hc::GameObject* tornado = tornadoPlayer.get();
  copyPose(coverShooterPlayer.get(), tornado);
  setActive(tornado, true);
  if (UIManager* u = ui()) {
    SetObjectActive(u->fly_TornadoCanvas, true);
    SetObjectActive(u->coverShooter_Canvas, false);
  }
  activePlayer = tornadoPlayer;
  pointMinimapAt(tornado);
  isInTornadoMode = true;
}

void GameManager::Change_To_Bike_Mode_From_Shooter_Player() {
  enableShooterHero();
  setActive(parentObject(coverShooterPlayer), false);
  hc::GameObject* body = firstChild(bikePlayer);
  copyPose(coverShooterPlayer.get(), body);
  setActive(bikePlayer.get(), true);
  if (UIManager* u = ui()) SetObjectActive(u->coverShooter_Canvas, false);
  // The body, not the root, becomes the active player, so that the name check and the minimap work
  // on the object whose pose is copied.
  activePlayer = body ? body->ref() : hc::ObjectRef();
  pointMinimapAt(body);
}

// Returns from whichever form is active. The three tests are separate, so if several forms were
// visible all would be hidden, and the last one in the order tornado, flying, bike would set the
// shooter's pose. With none active the shooter stays where it is.
void GameManager::Change_To_CoverShooter_Mode() {
  hc::GameObject* shooter = coverShooterPlayer.get();
  if (hc::GameObject* tornado = tornadoPlayer.get(); tornado && tornado->activeInHierarchy()) {
    isInTornadoMode = false;
    tornado->setActive(false);
    copyPose(tornado, shooter);
  }
  if (hc::GameObject* fly = fly_Player.get(); fly && fly->activeInHierarchy()) {
    fly->setActive(false);
    copyPose(fly, shooter);
  }
  if (hc::GameObject* bike = bikePlayer.get(); bike && bike->activeInHierarchy()) {
    bike->setActive(false);
    copyPose(firstChild(bikePlayer), shooter);
  }
  CoverShooterCustomPlayerHandler* handler = coverShooterCustomPlayerHandler.get();
  activePlayer = handler ? handler->gameObject().ref() : coverShooterPlayer;
  pointMinimapAt(activePlayer.get());
  enableShooterHero();
  setActive(parentObject(coverShooterPlayer), true);
  if (UIManager* u = ui()) {
    showAll(u->flyShoot_Buttons, false);
    SetObjectActive(u->fly_TornadoCanvas, false);
    SetObjectActive(u->coverShooter_Canvas, true);
    SetObjectActive(u->shooter_Convert_BTN_ShooterMode, false);
  }
}

void GameManager::ChangeWeapon_CoverShooter_Player() {
  UIManager* u = ui();
  if (u) {
    if (const hc::ObjectRef* old = entryAt(u->weaponChange_Btns, startingWeapon_CoverShooter - 1, "weaponChange_Btns"))
      SetObjectActive(*old, false);
  }
  const hc::CharacterInventory* inventory = characterInventory_CoverShooter.get();
  const int count = inventory ? inventory->weaponCount() : 0;
  // Weapons cycle from 1 to the count: with 3 weapons, 1 goes to 2, 2 to 3, and 3 gives (3 + 1) %
  // 4 = 0, which is turned into 1. Adding 1 to the count also avoids a remainder by zero when
  // there is no inventory.
  int next = (startingWeapon_CoverShooter + 1) % (count + 1);
  if (next == 0) next = 1;
  startingWeapon_CoverShooter = next;
  if (u) {
    if (const hc::ObjectRef* now = entryAt(u->weaponChange_Btns, next - 1, "weaponChange_Btns")) SetObjectActive(*now, true);
  }
  if (hc::CharacterInput* input = thirdPersonInput_CoverShooter.get()) input->equipWeapon(next);
}

void GameManager::TornadoPower_Check() {
  const float dt = hc::Time::deltaTime();
  if (isInTornadoMode) {
    float power = tornadoPower();
    if (power > 0) {
      // Drains by rate times frame time: at a rate of 0.1 a full bar lasts 10 seconds. The lower
      // bound holds the value at exactly 0, which ends the mode.
      power = std::max(0.0f, power - how_Fast_Tornado_Power_Decrease * dt);
      setTornadoPower(power);
      if (power <= 0) {
        // Change_To_CoverShooter_Mode clears this flag only if the tornado object is active.
        // Clearing it here too lets the power refill even when that object is unset.
        isInTornadoMode = false;
        Change_To_CoverShooter_Mode();
      }
    }
    if (isInTornadoMode) return;
  }
  // Reached outside tornado mode and also in the frame the mode ends, so refilling starts at once;
  // it stops at 1.
  const float power = tornadoPower();
  if (power < 1) setTornadoPower(std::min(1.0f, power + how_Fast_Tornado_Power_Increase * dt));
}

// ---------------------------------------------------------------- wanted level and rewards

void GameManager::Raise_Wanted_Level() {
  // Odd kill counts return, while 2 and 4 light a star and send a car. A count of 0 would pass
  // too, so the kill must be added before the call.
  if (totalInnocentKills % kInnocentKillsPerStar != 0) return;
  if (UIManager* u = ui()) {
    if (const hc::ObjectRef* star = entryAt(u->wantedStarImages, wantedLevelStar_Count, "wantedStarImages"))
      SetObjectActive(*star, true);
    // The index stops at the last star: with 5 stars it stays at 4, and later calls light that one
    // again while still sending cars.
    if (wantedLevelStar_Count + 1 < int(u->wantedStarImages.size())) wantedLevelStar_Count += 1;
  }
  hc::GameObject* car = hc::spawn(policeCar);
  if (!car) return;
  // The chaser sends the car after whoever it names in `target`: the form in control now.
  for (hc::Component* c : car->getComponentsInChildren<hc::Component>(true)) {
    // The field is found by name, and its kind is checked before the cast, because writing an
    // object reference over a `target` of another type would corrupt the component.
    const hc::FieldDesc* target = c->componentType().findField("target");
    if (target && target->type->kind == hc::TypeKind::Object)
      *static_cast<hc::ObjectRef*>(target->address(c)) = activePlayer;
  }
}

void GameManager::RewardedVideo_Health() {
  RequestRewardedVideo([this] { Increase_Health(); });
}

void GameManager::Increase_Health() {
  UIManager* u = ui();
  if (u) SetObjectActive(u->health_Rewarded_Video, false);
  CustomPlayerHealth::currentHealth += kHealthReward;   // no upper bound, as the reward promises
  CustomPlayerHealth::RefreshHealthBar();
  // Time is restarted only if the dialog was open; a reward taken elsewhere leaves the time scale
  // alone. The test must come before the dialog is hidden.
  if (u && IsActiveInHierarchy(u->healthRewardedVideo_Dialogue)) {
    SetObjectActive(u->healthRewardedVideo_Dialogue, false);
    hc::Time::setTimeScale(1);
  }
}

void GameManager::RewardedVideo_DoubleCoins() {
  RequestRewardedVideo([this] { Double_Coins(); });
}

// Adds a flat 2000 whatever the level paid, so 1500 becomes 3500; the text shows the reward, not
// the new balance.
void GameManager::Double_Coins() {
  Constants::TotalCoins(Constants::TotalCoins() + kDoubleCoinsReward);
  if (UIManager* u = ui()) SetText(u->playerCoinText_LevelComplete, "COINS:" + std::to_string(kDoubleCoinsReward));
}
