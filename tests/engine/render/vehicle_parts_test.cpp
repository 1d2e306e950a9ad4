// Turning wheels and flashing light bars.
#include <gtest/gtest.h>

#include "platform/render.h"

using namespace hc;

namespace {

TEST(VehicleParts, AWheelTurnsByTheDistanceItsVehicleRollsForward) {
  Engine engine{EngineSettings{.loadProject = false}};
  GameObject* car = GameObject::create("Car");
  GameObject* wheel = GameObject::create("Wheel", &car->transform());
  auto* spin = wheel->addComponent<WheelSpin>();
  spin->radius = 0.5f;
  engine.runFrames(1, 0.1);
  EXPECT_LT(Quaternion::angle(wheel->transform().localRotation(), Quaternion::identity()), 0.01f);
  // pi/4 m forward on a 0.5 m wheel: a quarter turn about the axle, top going forward.
  car->transform().setPosition({0, 0, 3.14159265f / 4});
  engine.runFrames(1, 0.1);
  EXPECT_NEAR(Quaternion::angle(wheel->transform().localRotation(), Quaternion::euler(90, 0, 0)), 0, 0.05f);
  car->transform().setPosition({0.5f, 0, 3.14159265f / 4});   // sideways: no turn
  engine.runFrames(1, 0.1);
  EXPECT_NEAR(Quaternion::angle(wheel->transform().localRotation(), Quaternion::euler(90, 0, 0)), 0, 0.05f);
  spin->idleSpeed = 90;   // a showroom stand turns it on its own
  engine.runFrames(1, 0.25);
  EXPECT_NEAR(Quaternion::angle(wheel->transform().localRotation(), Quaternion::euler(112.5f, 0, 0)), 0, 0.05f);
}

TEST(VehicleParts, ALightBarFlashesItsTwoSlotsInTurnOnItsOwnMaterials) {
  Engine engine{EngineSettings{.loadProject = false}};
  GameObject* bar = GameObject::create("Light Bar");
  bar->addComponent<MeshFilter>();
  auto* r = bar->addComponent<MeshRenderer>();
  auto shared = Material::plain(Color::white());
  for (int slot = 0; slot < 3; ++slot) r->setSharedMaterial(slot, shared);
  auto* lights = bar->addComponent<FlashingLights>();
  lights->first = 1;
  lights->second = 2;
  int redFrames = 0, blueFrames = 0, both = 0;
  for (int frame = 0; frame < 60; ++frame) {
    engine.runFrames(1, 1.0 / 30);
    bool red = r->sharedMaterial(1)->color == lights->firstColor, blue = r->sharedMaterial(2)->color == lights->secondColor;
    redFrames += red;
    blueFrames += blue;
    both += red && blue;
  }
  EXPECT_GT(redFrames, 5);
  EXPECT_GT(blueFrames, 5);
  EXPECT_EQ(both, 0);
  EXPECT_EQ(shared->color, Color::white());   // the shared material is not touched
}

}  // namespace
