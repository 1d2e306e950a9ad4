/*
 * Loads small scenes from text and checks the sound side of the game: which clip AudioManager
 * plays in which scene, on which source, and how the settings sliders reach the mixer. The manager
 * cases read their results from AudioLog, which records each play with its kind, clip and source,
 * and from the music source itself. The last case needs no manager: it moves two sliders and reads
 * the mixer parameters.
 */
#include "ui/AudioManager.h"
#include "ui/AudioPanel.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/audio.h"

namespace {

// A manager with its two sources, as both scenes hold it.
std::string managerScene(const std::string& extraRoots = "") {
  // Both sources have playOnAwake off, so a play on them comes from the manager and not from the
  // scene starting. The extra roots are pasted straight after the Audio object, so a non-empty
  // string must begin with a comma.
  return R"({"objects": [
    {"name": "Audio", "components": [{"type": "AudioManager",
      "m_Music_AudioSource": "Audio/Music", "m_Button_AudioSource": "Audio/Buttons",
      "m_MainMenu_Music_AuioClip": "music_menu", "m_GamePlay_Music_AuioClip_1": "music_gameplay_1",
      "m_GamePlay_Music_AuioClip_2": "music_gameplay_2", "m_LevelComplete_AuioClip": "level_complete",
      "m_LevelFail_AuioClip": "level_fail", "m_Coin_Pickup_AudioClip": "coin",
      "m_Buttons_Sound_AudioClip": ["click_1", "click_2"], "m_Male_Pain_Sound_AudioClip": ["male_pain_1"],
      "m_CutScene_Sound_AudioClip": ["cutscene_1", "cutscene_2"], "m_Female_Pain_AudioClip": "female_pain"}],
     "children": [
       {"name": "Music", "components": [{"type": "AudioSource", "playOnAwake": false}]},
       {"name": "Buttons", "components": [{"type": "AudioSource", "playOnAwake": false}]}]})" +
         extraRoots + "]}";
}

class AudioManagerTest : public ::testing::Test {
protected:
  void load(const std::string& sceneName, const std::string& extraRoots = "") {
    // A fatal assertion leaves only this helper, so callers that must not go on after a failed
    // load wrap the call in ASSERT_NO_FATAL_FAILURE. The two frames let the manager start before a
    // case looks at it.
    ASSERT_TRUE(hc::SceneManager::loadSceneFromText(sceneName, managerScene(extraRoots)));
    engine.runFrames(2);
  }
  hc::AudioSource* music() { return hc::SceneManager::findPath("Audio/Music")->getComponent<hc::AudioSource>(); }
  std::string lastPlayed(const std::string& kind) {
    // Searches from the newest event back, so older plays of the same kind do not hide the latest;
    // an empty string means there was none.
    for (auto it = hc::AudioLog::events().rbegin(); it != hc::AudioLog::events().rend(); ++it)
      if (it->kind == kind) return it->clip;
    return "";
  }
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
};

// The scene text is the same as for gameplay; only the scene name differs, and it decides the
// track.
TEST_F(AudioManagerTest, TheMenuPlaysItsTrackOnALoop) {
  ASSERT_NO_FATAL_FAILURE(load("MainMenu"));
  EXPECT_EQ(lastPlayed("play"), "music_menu");
  EXPECT_TRUE(music()->isPlaying());
  EXPECT_TRUE(music()->loop);
}

TEST_F(AudioManagerTest, GameplayResumesTheSameTrackAfterACutscene) {
  ASSERT_NO_FATAL_FAILURE(load("GamePlay"));
  AudioManager* audio = AudioManager::instance.get();
  ASSERT_NE(audio, nullptr);
  ASSERT_TRUE(audio->random == 0 || audio->random == 1);
  // The manager picks its track by chance, so the expected name follows its choice: 0 stands for
  // the first clip and 1 for the second.
  const std::string track = audio->random == 1 ? "music_gameplay_2" : "music_gameplay_1";
  EXPECT_EQ(lastPlayed("play"), track);

  audio->Play_Cutscene_Audio();
  // rfind with position 0 matches only at the start, so this accepts either cutscene clip.
  EXPECT_EQ(lastPlayed("play").rfind("cutscene_", 0), 0u);
  EXPECT_TRUE(music()->loop);
  // Passing the stored choice again brings back the same track instead of drawing a new one.
  audio->PlayGamePlay_Audio(audio->random);
  EXPECT_EQ(lastPlayed("play"), track);
  EXPECT_LT(music()->time(), 0.05f) << "from its beginning";
}

TEST_F(AudioManagerTest, ShortSoundsGoOverTheMusicOnTheirSources) {
  ASSERT_NO_FATAL_FAILURE(load("GamePlay"));
  AudioManager* audio = AudioManager::instance.get();
  audio->Play_Button_Audio();
  // Taken as a copy, so the sounds logged afterwards cannot change what is checked here.
  const hc::AudioEvent click = hc::AudioLog::events().back();
  EXPECT_EQ(click.kind, "oneShot");
  EXPECT_TRUE(click.clip == "click_1" || click.clip == "click_2") << click.clip;
  EXPECT_EQ(click.source, "Audio/Buttons");
  audio->Play_LevelComplete_Audio();
  EXPECT_EQ(hc::AudioLog::events().back().clip, "level_complete");
  // Clicks have their own source, while the level sound shares the music's source; as a one-shot
  // it does not replace the track playing there.
  EXPECT_EQ(hc::AudioLog::events().back().source, "Audio/Music");
  EXPECT_TRUE(music()->isPlaying()) << "the music keeps playing under the one-shot";
  audio->Play_Male_Pain_Audio();
  EXPECT_EQ(hc::AudioLog::events().back().clip, "male_pain_1");
}

TEST_F(AudioManagerTest, ASecondManagerRemovesItselfAndPlaysNothing) {
  // The second manager has its own source and another clip, so a single play by it would show up
  // in the log under Second/Music.
  load("MainMenu", R"(, {"name": "Second", "components": [{"type": "AudioManager",
      "m_Music_AudioSource": "Second/Music", "m_MainMenu_Music_AuioClip": "music_gameplay_2"}],
     "children": [{"name": "Music", "components": [{"type": "AudioSource", "playOnAwake": false}]}]})");
  // The two frames run by load are enough for the duplicate's whole object to be gone, while the
  // first manager stays the instance.
  EXPECT_EQ(hc::SceneManager::findPath("Second"), nullptr);
  ASSERT_NE(AudioManager::instance.get(), nullptr);
  EXPECT_EQ(AudioManager::instance->gameObject().name(), "Audio");
  for (const hc::AudioEvent& e : hc::AudioLog::events()) EXPECT_NE(e.source, "Second/Music");
}

TEST_F(AudioManagerTest, AnEmptyClipListPlaysNothing) {
  ASSERT_NO_FATAL_FAILURE(load("GamePlay"));
  AudioManager::instance->m_Buttons_Sound_AudioClip.clear();
  // Drops the music started by the scene, so that an event found below could only come from the
  // click.
  hc::AudioLog::clear();
  PlayClick();
  EXPECT_TRUE(hc::AudioLog::events().empty());
}

TEST(AudioPanelTest, SlidersWriteTheMixerParametersUnchanged) {
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  ASSERT_TRUE(hc::SceneManager::loadSceneFromText("Settings", R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Panel", "components": [{"type": "AudioPanel", "m_Music_Slider": "Canvas/Music", "m_Sound_Slider": "Canvas/Sound"}]},
      {"name": "Music", "components": [{"type": "Slider", "minValue": -80, "maxValue": 0, "value": 0,
        "onValueChanged": [{"target": "Canvas/Panel", "op": "Change_Music_AudioMixer_Volume"}]}]},
      {"name": "Sound", "components": [{"type": "Slider", "minValue": -80, "maxValue": 0, "value": 0,
        "onValueChanged": [{"target": "Canvas/Panel", "op": "Change_Sound_AudioMixer_Volume"}]}]}]}]})"));
  engine.runFrames(2);
  auto mixer = hc::AudioMixer::load("GameAudioMixer");
  ASSERT_TRUE(mixer);
  // Setting the value raises onValueChanged, which calls the panel's operation by name. The slider
  // range of -80 to 0 is already the mixer's scale, so -20 must arrive as -20 with no conversion.
  hc::SceneManager::findPath("Canvas/Music")->getComponent<hc::Slider>()->setValue(-20);
  hc::SceneManager::findPath("Canvas/Sound")->getComponent<hc::Slider>()->setValue(-35.5f);
  float music = 0, sound = 0;
  ASSERT_TRUE(mixer->getFloat("MusicVolume", music));
  ASSERT_TRUE(mixer->getFloat("SoundVolume", sound));
  EXPECT_FLOAT_EQ(music, -20);
  EXPECT_FLOAT_EQ(sound, -35.5f);
  // Returns both parameters to 0, the sliders' starting value, as the mixer loaded here is the one
  // the panel writes to.
  mixer->setFloat("MusicVolume", 0);
  mixer->setFloat("SoundVolume", 0);
}

}  // namespace
