// The scene's music and short sounds: menu or gameplay music picked by the active scene's name,
// clicks, level sounds, coin, pain cries and cutscene tracks.
#pragma once

#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"

class AudioManager : public hc::Script {
  HC_COMPONENT(AudioManager, hc::Script)
public:
  // The scene's manager; a second one in the same scene removes itself. Not cleared when the
  // scene goes: the handle reads empty and the next scene's manager takes over.
  static hc::Ref<AudioManager> instance;

  hc::Ref<hc::AudioSource> m_Music_AudioSource;    // music, and the level-complete/fail one-shots
  hc::Ref<hc::AudioSource> m_Button_AudioSource;   // clicks, coin, pain cries
  hc::Asset<hc::AudioClip> m_MainMenu_Music_AuioClip;
  hc::Asset<hc::AudioClip> m_GamePlay_Music_AuioClip_1;
  hc::Asset<hc::AudioClip> m_GamePlay_Music_AuioClip_2;
  hc::Asset<hc::AudioClip> m_LevelComplete_AuioClip;
  hc::Asset<hc::AudioClip> m_LevelFail_AuioClip;
  hc::Asset<hc::AudioClip> m_Coin_Pickup_AudioClip;
  std::vector<hc::Asset<hc::AudioClip>> m_Buttons_Sound_AudioClip;
  std::vector<hc::Asset<hc::AudioClip>> m_Male_Pain_Sound_AudioClip;
  std::vector<hc::Asset<hc::AudioClip>> m_CutScene_Sound_AudioClip;
  hc::Asset<hc::AudioClip> m_Female_Pain_AudioClip;
  int random = 0;   // gameplay track choice (0 or 1), drawn when the music starts

  void onCreated() override;
  void onFirstFrame() override;

  void Play_Music_Audio();
  void PlayGamePlay_Audio(int r);
  void Play_Button_Audio();
  void Play_LevelComplete_Audio();
  void Play_LevelFail_Audio();
  void Play_Coin_Audio();
  void Play_Male_Pain_Audio();
  void Play_Female_Pain_Audio();
  void Play_Cutscene_Audio();

  static void reflect(hc::Reflector<AudioManager>& r) {
    r.HC_FIELD(m_Music_AudioSource).HC_FIELD(m_Button_AudioSource).HC_FIELD(m_MainMenu_Music_AuioClip)
        .HC_FIELD(m_GamePlay_Music_AuioClip_1).HC_FIELD(m_GamePlay_Music_AuioClip_2)
        .HC_FIELD(m_LevelComplete_AuioClip).HC_FIELD(m_LevelFail_AuioClip).HC_FIELD(m_Coin_Pickup_AudioClip)
        .HC_FIELD(m_Buttons_Sound_AudioClip).HC_FIELD(m_Male_Pain_Sound_AudioClip)
        .HC_FIELD(m_CutScene_Sound_AudioClip).HC_FIELD(m_Female_Pain_AudioClip).HC_FIELD(random)
        .HC_OP(Play_Music_Audio).HC_OP(PlayGamePlay_Audio).HC_OP(Play_Button_Audio)
        .HC_OP(Play_LevelComplete_Audio).HC_OP(Play_LevelFail_Audio).HC_OP(Play_Coin_Audio)
        .HC_OP(Play_Male_Pain_Audio).HC_OP(Play_Female_Pain_Audio).HC_OP(Play_Cutscene_Audio);
  }

private:
  bool duplicate_ = false;   // removing itself: its object goes at the end of the frame
};

// The click every control handler plays; skipped when the scene has no audio manager.
void PlayClick();
