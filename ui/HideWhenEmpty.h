// Hides a text's backdrop while the text is empty, so that a hint panel left open between two
// hints does not show an empty bar.
#pragma once

#include "platform/ui.h"

class HideWhenEmpty : public hc::Script {
  HC_COMPONENT(HideWhenEmpty, hc::Script)
public:
  hc::Ref<hc::Text> text;           // the text that decides
  std::vector<hc::ObjectRef> parts;  // what shows only with a text (backdrop, accents)

  void onLateFrame() override;

  static void reflect(hc::Reflector<HideWhenEmpty>& r) { r.HC_FIELD(text).HC_FIELD(parts); }
};
