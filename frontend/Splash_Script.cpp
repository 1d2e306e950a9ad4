#include "frontend/Splash_Script.h"

HC_REGISTER_COMPONENT(Splash_Script);

void Splash_Script::LoadNextScene() { startSequence(LoadMainMenu()); }

hc::Sequence Splash_Script::LoadMainMenu() {
  if (hc::GameObject* indicator = loading.get()) indicator->setActive(true);
  co_await hc::WaitRealtime(4.0f);   // real time: the splash does not depend on the time scale
  hc::SceneManager::loadScene("MainMenu");
}
