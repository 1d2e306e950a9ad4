// Taking cover: what counts as cover, where the character ends up, and how it faces.
#include <cmath>

#include "tests/packages/character_fixture.h"

using namespace hc;
using namespace hc::testing;

namespace {

using CoverTest = CharacterWorld;

TEST_F(CoverTest, SnapsBehindLowObstaclesOnlyAndFacesOverThem) {
  struct Case {
    const char* what;
    Vector3 size;
    float yaw;
    bool cover;
  };
  for (Case c : {Case{"a low wall", {4, 1.1f, 0.5f}, 0, true}, Case{"a car turned a little", {4.2f, 1.4f, 1.8f}, 20, true},
                 Case{"a tall wall", {4, 3, 0.5f}, 0, false}, Case{"a kerb", {4, 0.3f, 0.5f}, 0, false}}) {
    Engine fresh(EngineSettings{.loadProject = false});
    camera = GameObject::create("View");
    ground();
    // The obstacle's near face one metre ahead of the character, across its way.
    const Quaternion turn = Quaternion::euler(0, c.yaw, 0);
    box("Obstacle", turn * Vector3(0, 0, c.size.z * 0.5f) + Vector3(0, 0, 1.0f), c.size, {0, c.yaw, 0});
    Character hero = character("Hero", {0, 0, 0});
    auto* cover = hero.object->addComponent<CharacterCover>();
    seconds(0.2f);
    hero.intent().cover = true;
    seconds(0.1f);
    ASSERT_EQ(cover->inCover(), c.cover) << c.what;
    if (!c.cover) continue;
    const Vector3 face = turn * Vector3::back();   // the side facing the character
    EXPECT_NEAR(Vector3::dot(cover->coverNormal(), face), 1, 1e-3f) << c.what;
    seconds(0.5f);
    EXPECT_GT(Vector3::dot(hero.object->transform().forward(), -face), 0.99f) << c.what;   // looking over it
    // Kept standOff from the surface along its normal.
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast(hero.feet() + Vector3(0, 0.5f, 0), -face, hit, 2));
    EXPECT_NEAR(hit.distance, cover->standOff, 0.05f) << c.what;
  }
}

TEST_F(CoverTest, NothingWithinReachIsNoCover) {
  ground();
  box("Far Wall", {0, 0, 4}, {4, 1.1f, 0.5f});
  Character hero = character("Hero", {0, 0, 0});
  auto* cover = hero.object->addComponent<CharacterCover>();
  seconds(0.1f);
  EXPECT_FALSE(cover->enterCover());
  EXPECT_FALSE(hero.motor->locomotion().inCover);
}

}  // namespace
