// Types a text widget's text back one character at a time each time it becomes active, after
// half a second, optionally with a typing sound.
#pragma once

#include <string>

#include "platform/audio.h"
#include "platform/ui.h"

class UITextTypeWriter : public hc::Script {
  HC_COMPONENT(UITextTypeWriter, hc::Script)
public:
  hc::Ref<hc::Text> txt;                      // the text on this object, looked up at each activation
  std::string story;                          // what is being typed, taken from the text at activation
  hc::Ref<hc::AudioSource> typerAudioSource;  // optional typing sound

  void onActivated() override;

  hc::Sequence PlayText();

  static void reflect(hc::Reflector<UITextTypeWriter>& r) {
    r.HC_FIELD(txt).HC_FIELD(story).HC_FIELD(typerAudioSource).HC_OP(PlayText);
  }
};
