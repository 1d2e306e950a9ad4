// Audio: the generated sounds, sources and one-shots, the mixer, the null output's record,
// broken files and the device fallback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/log.h"

namespace {

using namespace hc;
namespace fs = std::filesystem;

// Gives each test its own engine, created without loading the project, plus helpers to make
// sources and to read back what the null output recorded. Tests that compare the whole record rely
// on it being empty when they start.
class AudioTest : public ::testing::Test {
protected:
  AudioSource* source(const char* name, const char* clip = "") {
    GameObject* o = GameObject::create(name);
    auto* s = o->addComponent<AudioSource>();
    // Turned off so that the record holds just the plays a test asks for.
    s->playOnAwake = false;
    s->clip.name = clip;
    return s;
  }
  // Reduces each event to "kind clip", so one vector comparison checks the order, the number and
  // the clips together. Times, volumes and source names are checked on the events themselves.
  std::vector<std::string> kinds() const {
    std::vector<std::string> k;
    for (const AudioEvent& e : AudioLog::events()) k.push_back(e.kind + " " + e.clip);
    return k;
  }

  Engine engine{EngineSettings{.loadProject = false}};
};

TEST_F(AudioTest, GeneratedSoundsExistAndLoad) {
  struct Sound {
    const char* name;
    float minSeconds, maxSeconds;
  };
  // Bounds are in seconds and inclusive. They are loose on purpose, so a regenerated sound may
  // change a little in length without failing here.
  const Sound sounds[] = {
      {"click_1", 0.03f, 0.2f}, {"click_2", 0.03f, 0.2f}, {"click_3", 0.03f, 0.2f},
      {"coin", 0.1f, 1}, {"level_complete", 0.5f, 3}, {"level_fail", 0.5f, 3},
      {"male_pain_1", 0.2f, 1.5f}, {"male_pain_2", 0.2f, 1.5f}, {"female_pain", 0.2f, 1.5f},
      {"cutscene_1", 3, 10}, {"cutscene_2", 3, 10},
      {"music_gameplay_1", 3, 10}, {"music_gameplay_2", 3, 10}, {"music_menu", 3, 10},
      {"siren", 0.5f, 4}, {"gunfire", 0.05f, 1}, {"beam_shot", 0.1f, 1}, {"missile", 0.3f, 3}, {"typing", 0.5f, 3},
      {"explosion", 1, 3}, {"wind", 1.5f, 4}, {"tornado_wind", 2, 5},
  };
  // Spans the whole loop, so a log line from loading any of these clips fails the test.
  LogCapture log;
  for (const Sound& s : sounds) {
    std::shared_ptr<AudioClip> clip = AudioClip::load(s.name);
    ASSERT_TRUE(clip) << s.name;
    // A non-null clip is not enough: a missing file also gives a clip object, but a silent one of
    // length 0.
    EXPECT_FALSE(clip->silent()) << s.name;
    EXPECT_EQ(clip->name(), s.name);
    EXPECT_EQ(clip->frequency(), 22050) << s.name;
    EXPECT_EQ(clip->channels(), 1) << s.name;
    EXPECT_GE(clip->length(), s.minSeconds) << s.name;
    EXPECT_LE(clip->length(), s.maxSeconds) << s.name;
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(AudioTest, OneShotPlaysOverTheMusicOnTheSameSource) {
  AudioSource* music = source("Music", "music_gameplay_1");
  music->play();
  music->loop = true;   // set after play(), as the game does: it still loops
  engine.advance(1.0);
  music->playOneShot(Asset<AudioClip>{"level_complete"});
  EXPECT_TRUE(music->isPlaying());
  // The one-shot must not move the music's own position, which is still where one second of
  // playing left it.
  EXPECT_NEAR(music->time(), 1.0, 0.05);

  float length = AudioClip::load("music_gameplay_1")->length();
  // The position goes from 1.0 to 1.0 + length, which wraps back to about 1.0. Wrapping adds no
  // event, so the record below still has a single play.
  engine.advance(length);   // past the end of the track: it wrapped round
  EXPECT_TRUE(music->isPlaying());
  EXPECT_NEAR(music->time(), 1.0, 0.1);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"play music_gameplay_1", "oneShot level_complete"}));
  EXPECT_TRUE(AudioLog::played("level_complete"));
  EXPECT_TRUE(AudioLog::played("level_complete.wav"));
  EXPECT_FALSE(AudioLog::played("level_fail"));

  // play() again restarts the clip; a non-looping one ends by itself.
  music->loop = false;
  music->play();
  EXPECT_LT(music->time(), 0.01);
  // Starting from 0 with looping off, length + 0.1 seconds carries the clip just past its end.
  engine.advance(length + 0.1);
  EXPECT_FALSE(music->isPlaying());
}

TEST_F(AudioTest, MixerParameterAttenuatesItsGroup) {
  std::shared_ptr<AudioMixer> mixer = AudioMixer::load("GameAudioMixer");
  ASSERT_TRUE(mixer);
  EXPECT_EQ(AudioMixer::load("GameAudioMixer"), mixer);   // one shared mixer
  AudioSource* music = source("Music", "music_menu");
  AudioSource* button = source("Buttons");
  // The sources find the mixer by name and get the same shared object as the test, so setFloat on
  // it changes their volume.
  for (AudioSource* s : {music, button}) s->mixer.name = "GameAudioMixer";
  music->outputGroup = "Music";
  button->outputGroup = "Sound";
  music->volume = 0.5f;

  ASSERT_TRUE(mixer->setFloat("MusicVolume", -20));
  float db = 0;
  ASSERT_TRUE(mixer->getFloat("MusicVolume", db));
  EXPECT_EQ(db, -20);
  // -20 dB is a factor of 10^(-20/20) = 0.1, and 0.1 times the source's own volume of 0.5 gives
  // 0.05. The button is in another group and keeps 1.0.
  EXPECT_NEAR(music->effectiveVolume(), 0.05f, 1e-5);
  EXPECT_NEAR(button->effectiveVolume(), 1.0f, 1e-5);
  music->play();
  // The recorded volume is the effective one, after the mixer, not the 0.5 set on the source.
  EXPECT_NEAR(AudioLog::events().back().volume, 0.05f, 1e-5);

  // The chain: Master attenuates both; the bottom of the range is silence; names are exact.
  EXPECT_NEAR(mixer->attenuation(mixer->groupIndex("Sound")), 1.0f, 1e-6);
  ASSERT_TRUE(mixer->setFloat("SoundVolume", -80));
  // Compared exactly: the decibel formula alone would give 0.0001 at -80, so the bottom of the
  // range has to be treated as true silence.
  EXPECT_EQ(button->effectiveVolume(), 0);
  EXPECT_FALSE(mixer->setFloat("musicvolume", 0));
  EXPECT_FALSE(mixer->getFloat("Nope", db));
  // An out-of-range value is accepted but clamped, so the call succeeds and 20 is read back
  // instead of 500.
  ASSERT_TRUE(mixer->setFloat("MusicVolume", 500));
  ASSERT_TRUE(mixer->getFloat("MusicVolume", db));
  EXPECT_EQ(db, 20);
  music->mute = true;
  EXPECT_EQ(music->effectiveVolume(), 0);
}

TEST_F(AudioTest, NullOutputRecordsPlaysPausesAndStops) {
  AudioSource* music = source("Music", "music_menu");
  music->loop = true;
  engine.advance(0.5);
  music->play();
  engine.advance(0.5);
  music->pause();
  float held = music->time();
  // The engine clock runs on while the source is paused, so the unpause is recorded at 0.5 + 0.5 +
  // 1.0 = 2.0 although the clip's position stays put.
  engine.advance(1.0);
  EXPECT_FALSE(music->isPlaying());
  EXPECT_EQ(music->time(), held);
  music->unpause();
  music->stop();
  music->stop();   // nothing left to stop: not recorded

  const auto& e = AudioLog::events();
  ASSERT_EQ(kinds(), (std::vector<std::string>{"play music_menu", "pause music_menu", "unpause music_menu",
                                               "stop music_menu"}));
  EXPECT_EQ(e[0].source, "Music");
  EXPECT_NEAR(e[0].time, 0.5, 0.02);
  EXPECT_NEAR(e[1].time, 1.0, 0.02);
  EXPECT_NEAR(e[2].time, 2.0, 0.02);
  EXPECT_EQ(e[0].volume, 1);

  // playOnAwake plays at every activation; deactivating stops; a disabled source stays quiet.
  AudioLog::clear();
  GameObject* o = GameObject::create("Typer");
  // Deactivated before the source is added, so playback can begin only at setActive(true), when
  // the clip name is already set.
  o->setActive(false);
  auto* typer = o->addComponent<AudioSource>();
  typer->clip.name = "typing";
  o->setActive(true);
  EXPECT_TRUE(typer->isPlaying());
  typer->setEnabled(false);
  LogCapture log;
  // Playing a disabled source logs one line and records no event, so the list below ends with the
  // stop that disabling caused.
  typer->play();
  EXPECT_EQ(log.count("cannot play"), 1);
  EXPECT_EQ(kinds(), (std::vector<std::string>{"play typing", "stop typing"}));
}

TEST_F(AudioTest, MissingOrCorruptClipIsSilentWithOneLogLine) {
  fs::path dir = fs::temp_directory_path() / "hc_audio_test";
  // Clears whatever an interrupted earlier run may have left under this fixed name.
  fs::remove_all(dir);
  fs::create_directories(dir / "sounds");
  fs::create_directories(dir / "audio");
  auto write = [&](const std::string& file, const std::string& bytes) {
    std::ofstream(dir / file, std::ios::binary) << bytes;
  };
  write("sounds/garbage.wav", "this is not a sound file at all");
  write("sounds/empty.wav", "");
  // The explicit length of 12 keeps the zero bytes, which would otherwise end the string after
  // five characters. The result is a RIFF header whose size, 4, covers only "WAVE", with no format
  // or data chunk.
  write("sounds/no_data.wav", std::string("RIFF\x04\0\0\0WAVE", 12));
  write("audio/Broken.json", R"({"groups": [{"name": "Music", "parent": "Nowhere"}]})");
  Assets::setRoot(dir.string());

  // "not_there" is never written, so a missing file is held to the same rule as the broken ones.
  for (const char* name : {"garbage", "empty", "no_data", "not_there"}) {
    LogCapture log;
    AudioSource* s = source(name, name);
    s->play();
    s->playOneShot(Asset<AudioClip>{name});
    engine.step(0.02);
    // The third use of the name after play and playOneShot, yet only one line may be logged: the
    // failure is remembered, not repeated.
    std::shared_ptr<AudioClip> clip = AudioClip::load(name);
    ASSERT_TRUE(clip) << name;
    EXPECT_TRUE(clip->silent()) << name;
    EXPECT_EQ(clip->length(), 0) << name;
    EXPECT_EQ(log.lines().size(), 1u) << name;
    EXPECT_EQ(log.count(std::string("audio clip \"") + name + "\""), 1) << name;
  }

  LogCapture log;
  EXPECT_FALSE(AudioMixer::load("Broken"));
  EXPECT_TRUE(log.contains("unknown parent \"Nowhere\""));
  EXPECT_FALSE(AudioMixer::load("Missing"));
  EXPECT_TRUE(log.contains("audio mixer \"Missing\""));
  fs::remove_all(dir);
}

TEST_F(AudioTest, OggClipIsFoundWhenThereIsNoWav) {
  fs::path dir = fs::temp_directory_path() / "hc_audio_ogg_test";
  fs::remove_all(dir);
  fs::create_directories(dir / "sounds");
  // Two pages: the Vorbis identification header (mono, 22050 Hz), then the last page with a
  // granule position of 44100 samples: 2 seconds.
  auto page = [](uint8_t type, uint64_t granule, const std::string& packet) {
    std::string p = "OggS";
    p += char(0);
    p += char(type);
    // The granule position is written low byte first: 44100 is 0xAC44, so the bytes are 44 AC
    // followed by six zeros.
    for (int i = 0; i < 8; ++i) p += char(granule >> (8 * i) & 0xff);
    p += std::string(12, '\0');   // serial, sequence, checksum (not checked)
    // One segment with one length byte is enough only for packets under 255 bytes; the header
    // packet here has 30.
    p += char(packet.empty() ? 0 : 1);
    if (!packet.empty()) p += char(packet.size());
    return p + packet;
  };
  // Lengths are given explicitly because the pieces contain zero bytes. The rate is little-endian
  // too: 22 56 is 0x5622, or 22050.
  std::string id = std::string("\x01vorbis", 7) + std::string(4, '\0') + char(1) + std::string("\x22\x56\0\0", 4) +
                   std::string(12, '\0') + char(0xb8) + char(1);
  // Page type 2 marks the beginning of the stream and 4 its end. Neither page carries audio, so
  // the length can come only from the last granule position over the rate: 44100 / 22050 = 2
  // seconds.
  std::ofstream(dir / "sounds/theme.ogg", std::ios::binary) << page(2, 0, id) << page(4, 44100, "");
  Assets::setRoot(dir.string());
  std::shared_ptr<AudioClip> clip = AudioClip::load("theme");
  ASSERT_TRUE(clip);
  EXPECT_FALSE(clip->silent());
  EXPECT_EQ(clip->frequency(), 22050);
  EXPECT_FLOAT_EQ(clip->length(), 2.0f);
  fs::remove_all(dir);
}

TEST_F(AudioTest, DeviceFallsBackToTheNullOutput) {
  // SDL reads this variable when audio is initialised, so it must be set before openDevice.
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  {
    LogCapture log;
    EXPECT_FALSE(Audio::openDevice());
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("no sound device"));
  }
  EXPECT_STREQ(Audio::outputName(), "null");

  // A device that plays into nothing still goes through SDL_mixer.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(Audio::openDevice());
  EXPECT_STREQ(Audio::outputName(), "SDL_mixer");
  AudioSource* s = source("Music", "music_menu");
  s->play();
  s->playOneShot(Asset<AudioClip>{"click_1"}, 0.5f);
  engine.advance(0.2);
  s->pause();
  s->unpause();
  s->stop();
  EXPECT_TRUE(AudioLog::events().empty());   // the device keeps no record
  Audio::closeDevice();
  EXPECT_STREQ(Audio::outputName(), "null");
  // The environment belongs to the whole process, so the variable is removed to keep it from
  // reaching later tests.
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
