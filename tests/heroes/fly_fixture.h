// A small world for the flying hero's behaviours: a ground slab, the hero's capsule with its
// manager and the orbit camera, and scripted input.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/scene_fixtures.h"
#include "heroes/fly/BasicBehaviour_Fly.h"
#include "heroes/fly/ThirdPersonOrbitCamBasic.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/render.h"

// Base for tests that first call load and then drive the hero through input, frames and seconds.
// The accessors look their object up anew on every call and dereference the result unchecked, so
// they are valid only after a successful load and for components the scene really has.
class FlyFixture : public ::testing::Test {
protected:
  // `heroComponents`: extra component entries after the manager; `extraObjects`: more roots.
  void load(const std::string& heroComponents, const std::string& extraObjects = "", const std::string& heroAt = "[0, 0, 0]",
            const std::string& body = R"({"type": "PhysicsBody", "mass": 70, "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true})") {
    // The slab is 1 m thick around y = -0.5, so its top is at 0; the capsule is 1.8 m high around
    // 0.9, so the hero's position is at its feet. body replaces the whole PhysicsBody entry, which
    // is how a test gets a kinematic hero or one with drag.
    const std::string text = R"({"objects": [
      {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
      {"name": "Hero", "tag": "Player", "position": )" + heroAt + R"(, "components": [
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
        )" + body + R"(,
        {"type": "AnimationController", "controller": "FlyHero"},
        {"type": "BasicBehaviour_Fly", "playerCamera": "Cam"})" +
                             (heroComponents.empty() ? "" : ", " + heroComponents) + R"(]},
      {"name": "Cam", "components": [{"type": "Camera", "fieldOfView": 60},
        {"type": "ThirdPersonOrbitCamBasic", "player": "Hero"}]})" +
                             (extraObjects.empty() ? "" : ", " + extraObjects) + "]}";
    const hc::Status loaded = hc::SceneManager::loadSceneFromText("FlyTest", text);
    ASSERT_TRUE(loaded) << loaded.error;
    // Two frames pass before a test sees anything, so behaviours have already acted: a hero loaded
    // with FlyBehaviour 10 m up is flying when load returns.
    engine.runFrames(2);
  }

  hc::GameObject& hero() const { return *hc::SceneManager::findPath("Hero"); }
  BasicBehaviour_Fly& manager() const { return *hero().getComponent<BasicBehaviour_Fly>(); }
  hc::PhysicsBody& body() const { return *hero().getComponent<hc::PhysicsBody>(); }
  hc::AnimationController& anim() const { return *hero().getComponent<hc::AnimationController>(); }
  hc::CapsuleCollider& capsule() const { return *hero().getComponent<hc::CapsuleCollider>(); }
  ThirdPersonOrbitCamBasic& cam() const {
    return *hc::SceneManager::findPath("Cam")->getComponent<ThirdPersonOrbitCamBasic>();
  }
  hc::Camera& camera() const { return *hc::SceneManager::findPath("Cam")->getComponent<hc::Camera>(); }
  template <class T> T& get() const { return *hero().getComponent<T>(); }

  void frames(int n) { engine.runFrames(n); }
  void seconds(double s) { engine.advance(s); }

  // Members are destroyed in reverse order, so the scripted input goes before the engine does.
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  hc::test::ScriptedInput input;   // after the engine
};
