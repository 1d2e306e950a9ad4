#include "ui/AudioPanel.h"

HC_REGISTER_COMPONENT(AudioPanel);

void AudioPanel::onFirstFrame() { m_GameAudioMixer = hc::AudioMixer::load("GameAudioMixer"); }

// Without the mixer (missing resource) the sliders have no effect.
void AudioPanel::Change_Music_AudioMixer_Volume() {
  if (m_GameAudioMixer && m_Music_Slider) m_GameAudioMixer->setFloat("MusicVolume", m_Music_Slider->value());
}

void AudioPanel::Change_Sound_AudioMixer_Volume() {
  if (m_GameAudioMixer && m_Sound_Slider) m_GameAudioMixer->setFloat("SoundVolume", m_Sound_Slider->value());
}
