// One context per engine: a second engine made and dropped inside a first leaves the first with
// all of its systems (physics, rendering, widgets) and its files.
#include <gtest/gtest.h>

#include "engine/physics/system.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"

using namespace hc;

namespace {

const char* kOuterScene = R"({"objects": [
  {"name": "Ball", "position": [0, 10, 0], "components": [{"type": "PhysicsBody"}, {"type": "SphereCollider"}]},
  {"name": "Eye", "components": [{"type": "Camera"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Play", "components": [{"type": "RectTransform", "sizeDelta": [200, 100]}, {"type": "Image"}, {"type": "Button"}]}]}
]})";

}  // namespace

TEST(EngineContext, AnInnerEngineLeavesTheOuterOneItsSystemsAndFiles) {
  Engine outer(EngineSettings{.loadProject = false, .generatedDir = "/outer/generated"});
  ASSERT_TRUE(SceneManager::loadSceneFromText("Outer", kOuterScene));
  outer.runFrames(2);
  int clicks = 0;
  SceneManager::findPath("Canvas/Play")->getComponent<Button>()->onClick.addListener([&] { ++clicks; });
  const float heightBefore = GameObject::find("Ball")->transform().position().y;
  Camera* eye = GameObject::find("Eye")->getComponent<Camera>();
  ASSERT_EQ(Camera::current(), eye);

  {
    Engine inner(EngineSettings{.loadProject = false});
    EXPECT_NE(Engine::system<PhysicsSystem>(), nullptr);
    EXPECT_EQ(Camera::current(), nullptr);   // the inner engine's own, empty systems
    EXPECT_EQ(Assets::generatedRoot(), Assets::shippedGeneratedRoot());
    GameObject::create("Inner")->addComponent<Camera>();
    inner.runFrames(3);
  }

  EXPECT_EQ(Assets::generatedRoot(), "/outer/generated");
  EXPECT_EQ(Camera::current(), eye);
  GameObject* late = GameObject::create("Late");   // joins the outer world after the inner one went
  late->transform().setPosition({5, 10, 0});
  late->addComponent<PhysicsBody>();
  late->addComponent<SphereCollider>();
  outer.runFrames(30);
  EXPECT_LT(GameObject::find("Ball")->transform().position().y, heightBefore - 1);   // still falls
  EXPECT_LT(late->transform().position().y, 9);
  EXPECT_TRUE(Ui::click("Canvas/Play")) << Ui::click("Canvas/Play").error;
  EXPECT_GE(clicks, 1);
}
