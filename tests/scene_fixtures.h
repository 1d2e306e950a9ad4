// Fixtures shared by the tests that drive a scene through the virtual axes and buttons.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/input/input_system.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace hc::test {

// Axes and buttons the test sets itself, attached for the test's length. It must be made after
// the engine, whose start clears the input sources, and goes before it.
class ScriptedInput : public TestInputSource {
public:
  ScriptedInput() { InputSystem::addSource(this); }
  ~ScriptedInput() override {
    releaseAll();
    InputSystem::removeSource(this);
  }
  ScriptedInput(const ScriptedInput&) = delete;
  ScriptedInput& operator=(const ScriptedInput&) = delete;
};

// One of the game's own scenes with the project's assets, at the screen size the layouts
// were made for, stepped at 1/60 s.
class RealSceneTest : public ::testing::Test {
protected:
  static constexpr double kFrame = 1.0 / 60;

  void loadRealScene(const std::string& name) {
    const Status loaded = SceneManager::loadScene(name);
    ASSERT_TRUE(loaded) << loaded.error;
    engine->runFrames(2, kFrame);
  }

  std::unique_ptr<Engine> engine = startEngine();
  ScriptedInput input;   // after the engine

private:
  static std::unique_ptr<Engine> startEngine() {
    Screen::setSize(1280, 720);
    return std::make_unique<Engine>();
  }
};

}  // namespace hc::test
