/*
 * Each late frame, matches this object's own image and the listed parts to the text; an unset text
 * counts as empty.
 */
#include "ui/HideWhenEmpty.h"

HC_REGISTER_COMPONENT(HideWhenEmpty);

void HideWhenEmpty::onLateFrame() {
  const hc::Text* t = text.get();
  const bool shown = t && !t->text.empty();
  if (auto* backdrop = getComponent<hc::Image>()) backdrop->setEnabled(shown);
  for (const hc::ObjectRef& part : parts)
    if (hc::GameObject* o = part.get(); o && o->activeSelf() != shown) o->setActive(shown);
}
