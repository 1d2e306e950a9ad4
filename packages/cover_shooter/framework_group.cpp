#include "platform/cover_shooter.h"

namespace hc {

int setCharacterFrameworkEnabled(GameObject& character, bool enabled) {
  int touched = 0;
  auto set = [&](Component* c) {
    if (!c) return;
    c->setEnabled(enabled);
    ++touched;
  };
  for (Component* c : character.components()) {
    if (dynamic_cast<CharacterInput*>(c) || dynamic_cast<CharacterMotor*>(c) || dynamic_cast<CharacterInventory*>(c) ||
        dynamic_cast<Gun*>(c) || dynamic_cast<CharacterHealth*>(c) || dynamic_cast<CharacterCover*>(c))
      set(c);
  }
  // The camera that follows this character lives on an object of its own.
  for (GameObject* root : SceneManager::rootObjects())
    for (ThirdPersonCamera* cam : root->getComponentsInChildren<ThirdPersonCamera>(true))
      if (cam->target.get() == &character) set(cam);
  return touched;
}

}  // namespace hc
