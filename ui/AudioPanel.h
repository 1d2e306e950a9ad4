// The settings dialog's two volume sliders, written unchanged into the game mixer's parameters.
#pragma once

#include <memory>

#include "platform/audio.h"
#include "platform/ui.h"

class AudioPanel : public hc::Script {
  HC_COMPONENT(AudioPanel, hc::Script)
public:
  std::shared_ptr<hc::AudioMixer> m_GameAudioMixer;   // "GameAudioMixer", loaded before the first frame
  hc::Ref<hc::Slider> m_Music_Slider;
  hc::Ref<hc::Slider> m_Sound_Slider;

  void onFirstFrame() override;

  void Change_Music_AudioMixer_Volume();
  void Change_Sound_AudioMixer_Volume();

  static void reflect(hc::Reflector<AudioPanel>& r) {
    r.HC_FIELD(m_Music_Slider).HC_FIELD(m_Sound_Slider)
        .HC_OP(Change_Music_AudioMixer_Volume).HC_OP(Change_Sound_AudioMixer_Volume);
  }
};
