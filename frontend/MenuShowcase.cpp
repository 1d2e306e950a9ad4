/*
 * Spawns a copy of the chosen hero's model on a stand when the panel opens and destroys it on
 * closing, with `shown_` linking the two.
 */
#include "frontend/MenuShowcase.h"

#include <algorithm>

#include "gameplay/Constants.h"

HC_REGISTER_COMPONENT(MenuShowcase);

void MenuShowcase::onActivated() {
  CharacterSelection* panel = heroes.get();
  hc::GameObject* on = stand.get();
  // An empty list must stop here, since std::clamp below needs an upper bound of at least 0.
  if (!panel || !on || panel->m_Player.empty() || shown_.get()) return;
  // An index out of range falls back to the nearest hero: of 3, index 5 becomes 2.
  const size_t chosen = size_t(std::clamp(Constants::m_CurrentPlayer, 0, int(panel->m_Player.size()) - 1));
  const hc::GameObject* model = panel->m_Player[chosen].model.get();
  if (!model) return;
  hc::GameObject* copy = hc::spawn(*model, &on->transform());
  // Placed on the stand as the original stands on its stage.
  copy->transform().setLocalPosition(model->transform().localPosition());
  copy->transform().setLocalRotation(model->transform().localRotation());
  copy->transform().setLocalScale(model->transform().localScale());
  copy->setActive(true);
  shown_ = copy;
}

void MenuShowcase::onDeactivated() {
  if (hc::GameObject* copy = shown_.get()) hc::destroy(copy);
  shown_.reset();
}
