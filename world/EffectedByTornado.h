// The flying copy of a city thing (civilian, gangster, police car, loose prop), a child of the
// object standing in the street. The tornado's volumes swap the street object for the copy and
// pull, carry and destroy it; shots destroy it in place; coins are paid and innocent kills
// counted; after a delay the thing is restored where it stood.
#pragma once

#include <vector>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

class EffectedByTornado : public hc::Script {
  HC_COMPONENT(EffectedByTornado, hc::Script)
public:
  enum class CivilinaType : int32_t { Male = 0, Female = 1, Other = 2 };

  CivilinaType civilianType = CivilinaType::Other;
  hc::ObjectRef enemyParent;
  hc::Ref<hc::Transform> Target;
  float RotationSpeed = 0.5f;
  std::vector<hc::Ref<hc::MeshRenderer>> parentMeshRenderers;
  std::vector<hc::Ref<hc::MeshRenderer>> thisMeshRenderers;
  std::vector<hc::Ref<hc::SkinnedMeshRenderer>> parentSkinnedMeshRenderer;
  std::vector<hc::Ref<hc::SkinnedMeshRenderer>> thisSkinnedMeshRenderer;
  hc::ObjectRef destroyedMesh;
  hc::Ref<hc::PhysicsBody> rB;
  hc::Ref<hc::Transform> parent;
  hc::Quaternion _lookRotation;
  hc::Vector3 _direction;
  hc::Vector3 thisStartingPosition;
  hc::Quaternion thisStartingRotation;
  hc::Vector3 destroyedMesh_StartingPosition;
  hc::Quaternion destroyedMesh_StartingRotation;
  bool _isCivilian = false;
  bool _isEnemy = false;
  bool _isPoliceCar = false;
  bool _isObjective = false;
  hc::EventList onDestroy_Event;

  static constexpr int kCoinReward = 50;
  static constexpr float kCarriedDestructionDelay = 2.5f;
  static constexpr float kRestoreDelay = 6;
  static constexpr float kCivilianRestoreDelay = 25;
  static constexpr float kPiecesReattachDelay = 2;
  static constexpr float kLethalDamage = 1000;

  void onActivated() override;
  void onFirstFrame() override;
  void onFrame() override;
  void onTriggerEnter(hc::Collider& other) override;
  void onCollisionEnter(const hc::Collision& hit) override;

  void Rotate();
  void Destroyed_By_Bullet();
  hc::Sequence DestroyAfterTime();
  hc::Sequence ResetAllThings(bool destroyedByBullet);

  static void reflect(hc::Reflector<EffectedByTornado>& r);

private:
  void contact(const hc::GameObject& other);
  void showStreetObject(bool shown);
  void showCopy(bool shown);
  void setCollider(bool on);
  void listInTornado();
  void removeFromTornado();
  void painSound() const;
  void payCoins() const;
  void dropBrokenPieces();
};

HC_ENUM_NAMES(EffectedByTornado::CivilinaType, Male, Female, Other)
