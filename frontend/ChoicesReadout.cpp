#include "frontend/ChoicesReadout.h"

#include "gameplay/Constants.h"
#include "ui/AudioManager.h"

HC_REGISTER_COMPONENT(ChoicesReadout);

void ChoicesReadout::onFirstFrame() {
  hc::Time::setTimeScale(1);   // every scene start plays at normal speed
  if (hc::Text* t = text.get()) t->text = describeChoices();
}

std::string ChoicesReadout::describeChoices() {
  const bool mission = Constants::m_ChapterSelected == 1;
  std::string s = mission ? "Mode: Mission" : "Mode: Open World";
  // Open World starts from the gameplay scene's own first mission, not from the menus' level.
  s += mission ? "  Level: " + std::to_string(Constants::m_CurrentLevel + 1) : "  Level: -";
  s += "  Hero: " + std::to_string(Constants::m_CurrentPlayer + 1);
  s += "  Bike: " + std::to_string(Constants::m_CurrentBike + 1);
  return s;
}

void ChoicesReadout::Home() {
  PlayClick();
  hc::SceneManager::loadScene("MainMenu");
}
