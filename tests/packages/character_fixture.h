// A small world for the character framework: flat ground, a camera looking down +Z, and armed
// characters built the way the scenes build them.
#pragma once

#include <gtest/gtest.h>

#include "platform/cover_shooter.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace hc::testing {

struct Character {
  GameObject* object;
  CharacterInput* input;
  CharacterMotor* motor;
  CharacterInventory* inventory;
  Gun* gun;
  CharacterHealth* health;
  PhysicsBody* body;
  CharacterIntent& intent() { return input->intent(); }
  Vector3 feet() const { return object->transform().position(); }
};

class CharacterWorld : public ::testing::Test {
protected:
  CharacterWorld() : engine(EngineSettings{.loadProject = false}) {
    camera = GameObject::create("View");
    camera->addComponent<Camera>();
    camera->transform().setPosition({0, 2, -4});
  }

  // A box collider of this size whose lowest face centre is `base`.
  GameObject* box(const char* name, Vector3 base, Vector3 size, Vector3 euler = {}) {
    GameObject* o = GameObject::create(name);
    o->transform().setPosition(base + Vector3(0, size.y * 0.5f, 0));
    o->transform().setEulerAngles(euler);
    o->addComponent<BoxCollider>()->setSize(size);
    return o;
  }
  GameObject* ground() { return box("Ground", {0, -1, 0}, {200, 1, 200}); }

  Character character(const char* name, Vector3 feet) {
    GameObject* o = GameObject::create(name);
    o->transform().setPosition(feet);
    auto* capsule = o->addComponent<CapsuleCollider>();
    capsule->setRadius(0.3f);
    capsule->setHeight(1.45f);
    capsule->setCenter({0, 1.075f, 0});   // bottom 0.35 above the feet: steps pass under it
    auto* body = o->addComponent<PhysicsBody>();
    body->setMass(70);
    body->setFreezeRotation(true);
    Character c{o, o->addComponent<CharacterInput>(), o->addComponent<CharacterMotor>(),
                o->addComponent<CharacterInventory>(), o->addComponent<Gun>(), o->addComponent<CharacterHealth>(), body};
    c.input->readDevices = false;
    c.motor->camera = camera->ref();
    return c;
  }

  void seconds(float s, float frame = 1.0f / 60.0f) {
    for (float t = 0; t < s - 1e-4f; t += frame) engine.step(frame);
  }

  Engine engine;
  GameObject* camera = nullptr;
};

}  // namespace hc::testing
