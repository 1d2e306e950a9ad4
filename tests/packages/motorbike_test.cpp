// The flying motorbike on real physics: its limits, walls, hovering and pose.
#include <cmath>

#include "platform/motorbike.h"
#include "tests/packages/character_fixture.h"

using namespace hc;
using namespace hc::testing;

namespace {

class BikeTest : public CharacterWorld {
protected:
  // The model is a child of the body, so it can lean and bob while the body's own rotation stays
  // frozen. The wheel hangs under the model and follows it.
  MotorbikeController* bike(Vector3 at) {
    GameObject* o = GameObject::create("Bike");
    o->transform().setPosition(at);
    o->addComponent<BoxCollider>()->setSize({0.7f, 1, 1.9f});
    auto* body = o->addComponent<PhysicsBody>();
    body->setMass(200);
    body->setFreezeRotation(true);
    GameObject* model = GameObject::create("Model", &o->transform());
    GameObject* wheel = GameObject::create("Wheel", &model->transform());
    auto* c = o->addComponent<MotorbikeController>();
    c->readDevices = false;
    c->model = model->ref();
    c->wheels = {wheel->ref()};
    return c;
  }
};

TEST_F(BikeTest, KeepsToItsSpeedAndClimbLimits) {
  ground();
  MotorbikeController* b = bike({0, 5, 0});
  b->throttle = 1;
  b->climb = 1;
  // Six seconds must be enough to reach both limits, because the checks below ask for the exact
  // values, not for something close.
  seconds(6);
  EXPECT_FLOAT_EQ(b->forwardSpeed(), b->maxSpeed);
  EXPECT_FLOAT_EQ(b->verticalSpeed(), b->climbSpeed);
  const float climbed = b->transform().position().y;
  b->throttle = -1;
  b->climb = -1;
  seconds(6);
  EXPECT_FLOAT_EQ(b->forwardSpeed(), -b->maxReverseSpeed);
  EXPECT_LT(b->transform().position().y, climbed);
  // Set while the bike is flying, so the limit has to work on a bike already under way; half a
  // metre of overshoot is allowed.
  b->maxAltitude = 20;
  b->climb = 1;
  seconds(10);
  EXPECT_LT(b->transform().position().y, 20.5f);
}

TEST_F(BikeTest, StopsAtAThinWallAtTopSpeed) {
  ground();
  box("Wall", {0, 0, 60}, {30, 20, 0.2f});   // faces z = 59.9
  MotorbikeController* b = bike({0, 4, 0});
  b->throttle = 1;
  seconds(6);
  EXPECT_LT(b->transform().position().z, 59.9f - b->collisionRadius + 0.1f);
  // Without this lower bound a bike that never got to the wall would pass as well.
  EXPECT_GT(b->transform().position().z, 55);
  EXPECT_TRUE(b->blocked());
  // The throttle is still 1 here, so the wall has to take the speed away and not merely hold the
  // position.
  EXPECT_LT(std::fabs(b->forwardSpeed()), 1);
}

TEST_F(BikeTest, HoversInPlaceWhenIdleAndKeepsOffTheGround) {
  ground();
  MotorbikeController* b = bike({0, 0.3f, 0});   // below its hover height
  seconds(2);
  const Vector3 settled = b->transform().position();
  EXPECT_GE(settled.y, b->hoverHeight - 0.05f);
  EXPECT_TRUE(b->hovering());
  seconds(3);
  EXPECT_LT(Vector3::distance(b->transform().position(), settled), 0.05f);
  // The model bobs while the body holds still.
  const float y0 = b->model->transform().localPosition().y;
  seconds(0.5f);
  EXPECT_NE(b->model->transform().localPosition().y, y0);
}

TEST_F(BikeTest, LeansIntoTurnsAndSpinsItsWheels) {
  ground();
  MotorbikeController* b = bike({0, 4, 0});
  b->throttle = 1;
  seconds(2);
  b->steering = 1;
  seconds(1);
  EXPECT_GT(b->bank(), b->maxBank * 0.4f);
  EXPECT_GT(b->heading(), 30);   // turning right
  const Vector3 up = b->model->transform().up();
  // The right-hand direction of a heading h is (cos h, 0, -sin h), and this is its dot product
  // with the model's up. At heading 0 it is up.x, at 90 it is -up.z; over 0.2 means a lean of more
  // than about 11.5 degrees.
  EXPECT_GT(up.x * std::cos(b->heading() * kPi / 180) - up.z * std::sin(b->heading() * kPi / 180), 0.2f);   // top to the right
  const float a = b->wheelAngle();
  seconds(0.1f);
  EXPECT_NE(b->wheelAngle(), a);
}

}  // namespace
