// The third-person camera against walls, the minimap's projection and picture, and the
// target overlay, on small worlds built in code.
#include <cmath>

#include "platform/minimap.h"
#include "platform/weapon_system.h"
#include "tests/packages/character_fixture.h"

using namespace hc;
using namespace hc::testing;

namespace {

class CameraHudTest : public CharacterWorld {
protected:
  ThirdPersonCamera* followCamera(Character& c) {
    auto* cam = camera->addComponent<ThirdPersonCamera>();
    cam->target = c.object->ref();
    cam->yaw = 0;
    cam->pitch = 0;
    cam->smoothTime = 0.01f;
    return cam;
  }
};

TEST_F(CameraHudTest, AWallBehindPullsTheCameraInAndItEasesBackOut) {
  ground();
  Character hero = character("Hero", {0, 0, 0});
  ThirdPersonCamera* cam = followCamera(hero);
  seconds(0.5f);
  EXPECT_NEAR(cam->currentDistance(), cam->distance, 1e-3f);
  EXPECT_NEAR(camera->transform().position().z, -cam->distance, 0.05f);
  EXPECT_NEAR(camera->transform().position().x, cam->shoulder, 0.05f);

  GameObject* wall = box("Wall", {0, 0, -2}, {10, 5, 0.4f});   // its near face at z = -1.8
  engine.step(1.0 / 60);
  EXPECT_GT(camera->transform().position().z, -1.8f + cam->collisionRadius - 0.01f);   // pulled in at once
  EXPECT_LT(cam->currentDistance(), 2);

  destroyImmediate(wall);
  engine.step(1.0 / 60);
  EXPECT_LT(cam->currentDistance(), 2.5f);   // no jump back out
  seconds(1.5f);
  EXPECT_NEAR(cam->currentDistance(), cam->distance, 1e-3f);
}

TEST_F(CameraHudTest, ItsPositionAndForwardAreTheAimRayAndTheShoulderSwaps) {
  ground();
  Character hero = character("Hero", {0, 0, 0});
  ThirdPersonCamera* cam = followCamera(hero);
  hero.gun->aimSource = camera->ref();
  seconds(0.3f);
  hero.intent().look = {30, 0};   // 30 units at 3 degrees each: a quarter turn to the right
  engine.step(1.0 / 60);
  hero.intent().look = {};
  seconds(0.3f);
  EXPECT_NEAR(camera->transform().forward().x, 1, 1e-3f);
  int shots = 0;
  hero.gun->addShotListener(*hero.health, [&](const ShotInfo& s) {
    ++shots;
    EXPECT_EQ(s.origin, camera->transform().position());
    EXPECT_LT(Vector3::angle(s.direction, camera->transform().forward()), hero.inventory->currentWeapon()->spread + 1e-3f);
  });
  hero.gun->setTrigger(true);
  engine.step(1.0 / 60);
  hero.gun->setTrigger(false);
  EXPECT_EQ(shots, 1);
  const float before = camera->transform().position().z;   // right of the hero, looking +X: at -Z
  hero.intent().swapShoulder = true;
  seconds(0.5f);
  EXPECT_FALSE(hero.intent().swapShoulder);
  EXPECT_EQ(cam->shoulderSide(), -1);
  EXPECT_NEAR(camera->transform().position().z, -before, 0.05f);
}

TEST_F(CameraHudTest, MinimapProjectsWorldPointsAroundItsTurningTarget) {
  GameObject* hero = GameObject::create("Hero");
  hero->transform().setPosition({10, 0, 10});
  hero->transform().setEulerAngles({0, 90, 0});   // facing east (+X)
  GameObject* ui = GameObject::create("Map");
  auto* map = ui->addComponent<Minimap>();
  map->target = hero->ref();
  map->viewRadius = 70;
  struct Case {
    Vector3 world;
    Vector2 turned, northUp;
  };
  for (Case c : {Case{{10, 5, 45}, {-0.5f, 0}, {0, 0.5f}},      // north: to the left when facing east
                 Case{{45, 0, 10}, {0, 0.5f}, {0.5f, 0}},       // east: straight ahead
                 Case{{10, 0, -60}, {1, 0}, {0, -1}},           // south, on the rim
                 Case{{10, 0, 10}, {0, 0}, {0, 0}}}) {
    map->rotateWithTarget = true;
    Vector2 p = map->project(c.world);
    EXPECT_NEAR(p.x, c.turned.x, 1e-4f);
    EXPECT_NEAR(p.y, c.turned.y, 1e-4f);
    map->rotateWithTarget = false;
    p = map->project(c.world);
    EXPECT_NEAR(p.x, c.northUp.x, 1e-4f);
    EXPECT_NEAR(p.y, c.northUp.y, 1e-4f);
  }
}

TEST_F(CameraHudTest, MinimapDrawsMarkersOnItsRoundView) {
  box("Block", {0, 0, 30}, {10, 12, 10})->addComponent<MeshFilter>()->shape = MeshShape::Building;
  GameObject::find("Block")->addComponent<MeshRenderer>()->color = Color(0.8f, 0.8f, 0.8f, 1);
  GameObject* hero = GameObject::create("Hero");
  GameObject* enemy = GameObject::create("Enemy");
  enemy->transform().setPosition({0, 0, 20});
  enemy->addComponent<MapMarker>()->kind = MapMarkerKind::Enemy;
  GameObject* ui = GameObject::create("Map");
  auto* map = ui->addComponent<Minimap>();
  map->target = hero->ref();
  map->viewRadius = 50;
  map->resolution = 100;
  engine.step(1.0 / 60);
  engine.step(1.0 / 60);
  const Texture* view = map->view();
  ASSERT_NE(view, nullptr);
  auto pixel = [&](int x, int y) { return &view->pixels[(size_t(y) * size_t(view->width) + size_t(x)) * 4]; };
  EXPECT_EQ(pixel(0, 0)[3], 0);                      // outside the circle: see-through
  const uint8_t* arrow = pixel(50, 47);              // the player's arrow, white
  EXPECT_GT(arrow[0], 200);
  EXPECT_GT(arrow[2], 200);
  const uint8_t* mark = pixel(50, 30);               // 20 m ahead of 50: 0.4 of the radius up
  EXPECT_GT(mark[0], 200);
  EXPECT_LT(mark[1], 100);
  const uint8_t* block = pixel(50, 20);              // the building at 30 m, painted in the top view
  const uint8_t* grass = pixel(20, 50);
  EXPECT_GT(block[0], grass[0] + 40);
  enemy->setActive(false);                           // a marker gone is off the map at once
  engine.step(1.0 / 60);
  EXPECT_LT(pixel(50, 30)[0], 200);
}

TEST_F(CameraHudTest, OverlayMarksEnemiesInViewAndPointsToTheRestUntilDisabled) {
  ground();
  Character hero = character("Hero", {0, 0, 0});
  ThirdPersonCamera* cam = followCamera(hero);
  auto* overlay = hero.object->addComponent<TargetIndicatorOverlay>();
  overlay->camera = camera->ref();
  auto enemy = [&](const char* name, Vector3 at) {
    GameObject* o = box(name, at, {0.6f, 1.8f, 0.6f});
    o->addComponent<MapMarker>()->kind = MapMarkerKind::Enemy;
    o->addComponent<CharacterHealth>();
    return o;
  };
  enemy("Ahead", {cam->shoulder, 0, 15});   // on the line of the camera's centre
  enemy("Behind", {0, 0, -15});
  enemy("Far", {0, 0, 200});   // out of marking range
  GameObject* goal = GameObject::create("Goal");
  goal->transform().setPosition({40, 0, 0});
  goal->addComponent<MapMarker>()->kind = MapMarkerKind::Objective;
  seconds(0.2f);
  (void)cam;
  EXPECT_EQ(overlay->shown().enemyMarkers, 1);
  EXPECT_EQ(overlay->shown().edgeArrows, 2);          // the enemy behind and the objective to the right
  EXPECT_FALSE(overlay->shown().objectiveOnScreen);
  EXPECT_NEAR(overlay->shown().objectiveDistance, 40, 1e-3f);
  EXPECT_TRUE(overlay->shown().crosshairOnEnemy);    // the view's centre ray meets "Ahead"
  EXPECT_GT(Gui::drawnThisFrame(), 0);
  overlay->setEnabled(false);
  engine.step(1.0 / 60);
  EXPECT_EQ(overlay->shown().enemyMarkers, 0);
  EXPECT_EQ(Gui::drawnThisFrame(), 0);
}

TEST_F(CameraHudTest, TheCrosshairLooksPastTheShooterItself) {
  ground();
  Character hero = character("Hero", {0, 0, 0});
  ThirdPersonCamera* cam = followCamera(hero);
  cam->shoulder = cam->aimShoulder = 0;   // straight behind: the view's centre passes through the hero
  auto* overlay = hero.object->addComponent<TargetIndicatorOverlay>();
  overlay->camera = camera->ref();
  GameObject* enemy = box("Enemy", {0, 0, 12}, {0.6f, 1.8f, 0.6f});
  enemy->addComponent<MapMarker>()->kind = MapMarkerKind::Enemy;
  seconds(0.2f);
  EXPECT_TRUE(overlay->shown().crosshairOnEnemy);
}

}  // namespace
