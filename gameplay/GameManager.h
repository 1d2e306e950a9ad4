// The "GamePlay" scene's controller: starts the level of the chosen mode, dresses and arms the
// hero, runs the opening panel and the incoming-call countdown, moves the level through its
// story (incoming call, objective panels, agent talk, cutscenes, objective reports) to the
// completion sequence of its mode, and keeps the wanted level and the gameplay rewards.
#pragma once

#include <string>
#include <vector>

#include "gameplay/LevelHandler.h"
#include "heroes/shooter/CoverShooterCustomPlayerHandler.h"
#include "platform/cover_shooter.h"
#include "platform/engine.h"
#include "platform/minimap.h"
#include "platform/render.h"

class GameManager : public hc::Script {
  HC_COMPONENT(GameManager, hc::Script)
public:
  static hc::Ref<GameManager> instance;   // the one created last; never cleared

  hc::Ref<hc::Minimap> miniMap;
  hc::ObjectRef coverShooterPlayer;                 // "Shooter Hero"; its parent is its rig
  int startingWeapon_CoverShooter = 1;              // numbered from 1
  hc::ObjectRef fly_Player;                         // "Fly Player"
  hc::ObjectRef tornadoPlayer;                      // "Tornado Player"
  hc::ObjectRef bikePlayer;                         // first child: "Motorbike Hero"
  hc::ObjectRef activePlayer;                       // the form in control
  std::vector<hc::Ref<hc::SkinnedMeshRenderer>> heros_Body_MeshRenderer;
  std::vector<hc::Asset<hc::Material>> selectedHeroMaterial;
  hc::Ref<hc::MeshRenderer> bike_Body_MeshRenderers;
  std::vector<hc::Ref<hc::MeshRenderer>> bike_Wheels_MeshRenderers;
  std::vector<hc::Asset<hc::Material>> selectedBike_Body_Materials;
  std::vector<hc::Asset<hc::Material>> selectedBike_Wheels_Materials;
  hc::Ref<hc::ParticleSystem> bloodParticle;
  hc::Ref<hc::CharacterInput> thirdPersonInput_CoverShooter;
  hc::Ref<hc::CharacterInventory> characterInventory_CoverShooter;
  hc::Ref<CoverShooterCustomPlayerHandler> coverShooterCustomPlayerHandler;
  hc::Ref<hc::CharacterMotor> characterMotor;
  hc::Template policeCar;
  int totalInnocentKills = 0;
  int wantedLevelStar_Count = 0;
  std::vector<hc::Template> levelHandlers_For_OpenWorld;   // roots carry a LevelHandler
  std::vector<hc::Template> levelHandlers_For_Mission;
  hc::Ref<LevelHandler> activeLevelHandler;                // the spawned copy being played
  int incrementalObjective = 0;
  float incomingCallTime = 10;                             // seconds
  bool startInComingCalls = false;
  float how_Fast_Tornado_Power_Increase = 0;               // bar fractions per second
  float how_Fast_Tornado_Power_Decrease = 0;
  bool isInTornadoMode = false;
  std::vector<hc::ObjectRef> childPickups;
  int startingLevel_Index = 0;
  float ad_Coming_Time_After_Complete = 3;                  // read by nothing
  float tempTime = 0;                                      // seconds left of the countdown
  float tempAdTime = 0;                                    // read by nothing

  void onCreated() override;
  void onFirstFrame() override;
  void onFrame() override;

  // Level start and main loop.
  void SetMaterials_Of_Players();
  hc::Sequence At_Start_Of_Game();
  void Enable_Disable_Player_Controls(bool value);
  void Start_Incoming_Calls();

  // Mission flow.
  void Open_Starting_Objective_Panel_After_IncomingMission_Panel();
  void Disable_Starting_Objective_Panel_And_GamePlay_Objective_ShortDescription();
  void Continue_Button_Agent_Objective_Panle();
  hc::Sequence WaitForCutScene(float time);
  void Final_Objective_Description_After_Second_Cutscene();
  void Check_If_Current_Level_Complete();
  hc::Sequence Start_Next_Mission_Open_World();
  hc::Sequence Mission_Complete_Logic();
  hc::Sequence Ad_After_Level_Complete();

  // Hero form switching, the weapon cycle and the tornado power bar (the bar's fill is the power).
  void Change_To_Fly_Mode_From_Shooter_Player();
  void Change_To_Tornado_Mode_From_Shooter_Player();
  void Change_To_Bike_Mode_From_Shooter_Player();
  void Change_To_CoverShooter_Mode();
  void ChangeWeapon_CoverShooter_Player();
  void TornadoPower_Check();

  // Wanted level and rewards.
  void Raise_Wanted_Level();
  void RewardedVideo_Health();
  void Increase_Health();
  void RewardedVideo_DoubleCoins();
  void Double_Coins();

  static void reflect(hc::Reflector<GameManager>& r) {
    r.HC_FIELD(miniMap).HC_FIELD(coverShooterPlayer).HC_FIELD(startingWeapon_CoverShooter).HC_FIELD(fly_Player)
        .HC_FIELD(tornadoPlayer).HC_FIELD(bikePlayer).HC_FIELD(activePlayer).HC_FIELD(heros_Body_MeshRenderer)
        .HC_FIELD(selectedHeroMaterial).HC_FIELD(bike_Body_MeshRenderers).HC_FIELD(bike_Wheels_MeshRenderers)
        .HC_FIELD(selectedBike_Body_Materials).HC_FIELD(selectedBike_Wheels_Materials).HC_FIELD(bloodParticle)
        .HC_FIELD(thirdPersonInput_CoverShooter).HC_FIELD(characterInventory_CoverShooter)
        .HC_FIELD(coverShooterCustomPlayerHandler).HC_FIELD(characterMotor).HC_FIELD(policeCar).HC_FIELD(totalInnocentKills)
        .HC_FIELD(wantedLevelStar_Count).HC_FIELD(levelHandlers_For_OpenWorld)
        .HC_FIELD(levelHandlers_For_Mission).HC_FIELD(activeLevelHandler).HC_FIELD(incrementalObjective)
        .HC_FIELD(incomingCallTime).HC_FIELD(startInComingCalls).HC_FIELD(how_Fast_Tornado_Power_Increase)
        .HC_FIELD(how_Fast_Tornado_Power_Decrease).HC_FIELD(isInTornadoMode).HC_FIELD(childPickups)
        .HC_FIELD(startingLevel_Index).HC_FIELD(ad_Coming_Time_After_Complete).HC_FIELD(tempTime)
        .HC_FIELD(tempAdTime)
        .HC_OP(SetMaterials_Of_Players).HC_OP(At_Start_Of_Game).HC_OP(Enable_Disable_Player_Controls)
        .HC_OP(Start_Incoming_Calls).HC_OP(Open_Starting_Objective_Panel_After_IncomingMission_Panel)
        .HC_OP(Disable_Starting_Objective_Panel_And_GamePlay_Objective_ShortDescription)
        .HC_OP(Continue_Button_Agent_Objective_Panle).HC_OP(WaitForCutScene)
        .HC_OP(Final_Objective_Description_After_Second_Cutscene).HC_OP(Check_If_Current_Level_Complete)
        .HC_OP(Start_Next_Mission_Open_World).HC_OP(Mission_Complete_Logic).HC_OP(Ad_After_Level_Complete)
        .HC_OP(Change_To_Fly_Mode_From_Shooter_Player).HC_OP(Change_To_Tornado_Mode_From_Shooter_Player)
        .HC_OP(Change_To_Bike_Mode_From_Shooter_Player).HC_OP(Change_To_CoverShooter_Mode)
        .HC_OP(ChangeWeapon_CoverShooter_Player).HC_OP(TornadoPower_Check).HC_OP(Raise_Wanted_Level)
        .HC_OP(RewardedVideo_Health).HC_OP(Increase_Health).HC_OP(RewardedVideo_DoubleCoins)
        .HC_OP(Double_Coins);
  }

private:
  void spawnLevel(const hc::Template& level);
  void animateHint();
  void enableShooterHero();
  void pointMinimapAt(hc::GameObject* object);
  float tornadoPower() const;
  void setTornadoPower(float power);
};

// "Incoming Mission " and the whole seconds left, truncated toward zero.
std::string IncomingMissionText(float secondsLeft);
