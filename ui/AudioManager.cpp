/*
 * Chooses clips and plays them on two sources, one for music and one for short sounds. The first
 * manager created takes `instance`, and its first frame starts the music: Play_Music_Audio draws a
 * track number and hands over to PlayGamePlay_Audio, which starts the music source whichever scene
 * is active. Short sounds go through oneShot, which skips an unset source or a null clip, so pick
 * can answer an empty list with null.
 */
#include "ui/AudioManager.h"

#include "platform/log.h"
#include "platform/math.h"

HC_REGISTER_COMPONENT(AudioManager);

hc::Ref<AudioManager> AudioManager::instance;

namespace {

// One clip of the list, uniformly at random; an empty list plays nothing (and says so once per
// call site) rather than indexing past the end.
const hc::Asset<hc::AudioClip>* pick(const std::vector<hc::Asset<hc::AudioClip>>& clips, const char* list) {
  if (clips.empty()) {
    hc::logWarning("AudioManager: ", list, " holds no clip");
    return nullptr;
  }
  // The upper bound is exclusive: three clips give an index of 0, 1 or 2.
  return &clips[size_t(hc::Random::range(0, int(clips.size())))];
}

void oneShot(const hc::Ref<hc::AudioSource>& source, const hc::Asset<hc::AudioClip>* clip) {
  if (hc::AudioSource* s = source.get(); s && clip) s->playOneShot(*clip);
}

}  // namespace

void PlayClick() {
  if (AudioManager* audio = AudioManager::instance.get()) audio->Play_Button_Audio();
}

void AudioManager::onCreated() {
  if (AudioManager* other = instance.get(); other && other != this) {
    duplicate_ = true;
    hc::destroy(&gameObject());
    return;
  }
  instance = this;
}

void AudioManager::onFirstFrame() {
  // Destruction is deferred, so a duplicate may still get here; the flag keeps it from starting a
  // second music track.
  if (!duplicate_) Play_Music_Audio();
}

void AudioManager::Play_Music_Audio() {
  if (hc::SceneManager::activeSceneName() == "MainMenu")
    if (hc::AudioSource* music = m_Music_AudioSource.get()) music->clip = m_MainMenu_Music_AuioClip;
  random = hc::Random::range(0, 2);
  // Also the path for the menu: PlayGamePlay_Audio leaves the clip alone outside "GamePlay" and
  // just starts it.
  PlayGamePlay_Audio(random);
}

void AudioManager::PlayGamePlay_Audio(int r) {
  hc::AudioSource* music = m_Music_AudioSource.get();
  if (!music) return;
  if (hc::SceneManager::activeSceneName() == "GamePlay")
    music->clip = r == 1 ? m_GamePlay_Music_AuioClip_2 : m_GamePlay_Music_AuioClip_1;
  music->play();
  music->loop = true;
}

void AudioManager::Play_Button_Audio() { oneShot(m_Button_AudioSource, pick(m_Buttons_Sound_AudioClip, "m_Buttons_Sound_AudioClip")); }
void AudioManager::Play_LevelComplete_Audio() { oneShot(m_Music_AudioSource, &m_LevelComplete_AuioClip); }
void AudioManager::Play_LevelFail_Audio() { oneShot(m_Music_AudioSource, &m_LevelFail_AuioClip); }
void AudioManager::Play_Coin_Audio() { oneShot(m_Button_AudioSource, &m_Coin_Pickup_AudioClip); }
void AudioManager::Play_Male_Pain_Audio() {
  oneShot(m_Button_AudioSource, pick(m_Male_Pain_Sound_AudioClip, "m_Male_Pain_Sound_AudioClip"));
}
void AudioManager::Play_Female_Pain_Audio() { oneShot(m_Button_AudioSource, &m_Female_Pain_AudioClip); }

void AudioManager::Play_Cutscene_Audio() {
  const hc::Asset<hc::AudioClip>* track = pick(m_CutScene_Sound_AudioClip, "m_CutScene_Sound_AudioClip");
  hc::AudioSource* music = m_Music_AudioSource.get();
  // Checked before the clip changes, so an empty list leaves the current music playing.
  if (!track || !music) return;
  music->clip = *track;   // looping stays as PlayGamePlay_Audio left it
  music->play();
}
