#include "ui/UITextTypeWriter.h"

#include <gtest/gtest.h>

#include "platform/audio.h"

namespace {

constexpr double kFrame = 1.0 / 100;   // 10 ms frames: timings are checked to a frame

class TypewriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Built inactive so the story is in place before the first activation.
    object = hc::GameObject::create("Line");
    object->setActive(false);
    text = object->addComponent<hc::Text>();
    sound = object->addComponent<hc::AudioSource>();
    sound->playOnAwake = false;
    sound->clip.name = "typing";
    writer = object->addComponent<UITextTypeWriter>();
    writer->typerAudioSource = sound;
  }
  void run(double seconds) { engine.advance(seconds, kFrame); }
  int typingStarts() const {
    int n = 0;
    for (const hc::AudioEvent& e : hc::AudioLog::events()) n += e.kind == "play" && e.clip == "typing";
    return n;
  }

  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  hc::GameObject* object = nullptr;
  hc::Text* text = nullptr;
  hc::AudioSource* sound = nullptr;
  UITextTypeWriter* writer = nullptr;
};

TEST_F(TypewriterTest, TypesOneCharacterEveryFiftyMillisecondsAfterHalfASecond) {
  text->text = "Hero";
  object->setActive(true);
  EXPECT_EQ(text->text, "");
  EXPECT_EQ(writer->story, "Hero");
  run(0.48);
  EXPECT_EQ(text->text, "");
  EXPECT_EQ(typingStarts(), 0);
  run(0.04);   // 0.52 s
  EXPECT_EQ(text->text, "H");
  EXPECT_EQ(typingStarts(), 1);
  // Each wait resumes in the first frame at or after its time, so a run may end up to one
  // frame per wait late, never early.
  run(0.16);   // 0.68 s, before 0.5 + 0.05 x 4
  EXPECT_NE(text->text, "Hero");
  EXPECT_TRUE(sound->enabled());
  run(0.02 + 5 * kFrame);
  EXPECT_EQ(text->text, "Hero");
  EXPECT_FALSE(sound->enabled()) << "the sound source is disabled once the last character is typed";
  EXPECT_EQ(writer->runningSequences(), 0);
}

TEST_F(TypewriterTest, StandsStillWhileTheGameIsPaused) {
  text->text = "abc";
  object->setActive(true);
  hc::Time::setTimeScale(0);
  run(2.0);
  EXPECT_EQ(text->text, "");
  hc::Time::setTimeScale(1);
  run(0.7);
  EXPECT_EQ(text->text, "abc");
}

TEST_F(TypewriterTest, AReactivationTypesWhatWasShownAndStaysSilent) {
  text->text = "abcdef";
  object->setActive(true);
  run(0.62);   // "ab" or "abc" typed
  const std::string shown = text->text;
  ASSERT_FALSE(shown.empty());
  ASSERT_LT(shown.size(), 6u);
  object->setActive(false);
  run(1.0);
  EXPECT_EQ(text->text, shown) << "a deactivated object types nothing more";

  object->setActive(true);
  EXPECT_EQ(writer->story, shown);
  run(0.5 + 0.05 * double(shown.size()) + 0.05);
  EXPECT_EQ(text->text, shown);

  EXPECT_FALSE(sound->enabled()) << "this run reached its end";

  // The next run finds its sound source disabled and plays no typing sound.
  hc::AudioLog::clear();
  object->setActive(false);
  object->setActive(true);
  run(1.0);
  EXPECT_EQ(typingStarts(), 0);
  EXPECT_EQ(text->text, shown);
}

TEST_F(TypewriterTest, AnEmptyTextOnlyStartsAndDisablesTheSound) {
  object->setActive(true);
  run(0.52);
  EXPECT_EQ(typingStarts(), 1);
  EXPECT_FALSE(sound->enabled());
  EXPECT_EQ(text->text, "");
}

TEST_F(TypewriterTest, CharactersOutsideAsciiAreNeverSplit) {
  text->text = "é✓";
  object->setActive(true);
  run(0.52);
  EXPECT_EQ(text->text, "é");
  run(0.05);
  EXPECT_EQ(text->text, "é✓");
}

TEST_F(TypewriterTest, WithoutATextNothingRuns) {
  auto* bare = hc::GameObject::create("Bare");
  auto* w = bare->addComponent<UITextTypeWriter>();
  run(1.0);
  EXPECT_EQ(w->runningSequences(), 0);
}

}  // namespace
