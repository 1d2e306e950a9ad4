#include "world/OnEnableDisable.h"

#include "gameplay/GameManager.h"

HC_REGISTER_COMPONENT(OnEnableDisable);

namespace {
void setHeroActive(bool active) {
  GameManager* gm = GameManager::instance.get();
  if (!gm) return;
  if (hc::GameObject* hero = gm->activePlayer.get()) hero->setActive(active);
}
}  // namespace

void OnEnableDisable::onActivated() {
  onEnable_Event.invoke();
  setHeroActive(false);
}

// No count of the others: the last one deactivated shows the hero, as does the first.
void OnEnableDisable::onDeactivated() {
  onDisable_Event.invoke();
  setHeroActive(true);
}
