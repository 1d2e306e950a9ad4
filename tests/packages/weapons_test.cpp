// The gun, the inventory and the health they act on.
#include <cmath>
#include <vector>

#include "tests/packages/character_fixture.h"

using namespace hc;
using namespace hc::testing;

namespace {

// A target: a box with health, in front of the shooter.
struct Target {
  GameObject* object;
  CharacterHealth* health;
};

class WeaponsTest : public CharacterWorld {
protected:
  Target target(Vector3 at, float maxHealth = 1000) {
    GameObject* o = box("Target", at, {1, 2, 1});
    auto* h = o->addComponent<CharacterHealth>();
    h->maxHealth = h->health = maxHealth;
    return {o, h};
  }
  // A shooter whose aim source looks down +Z at chest height, just in front of it.
  Character shooter() {
    Character c = character("Shooter", {0, 0, 0});
    GameObject* eye = GameObject::create("Eye");
    eye->transform().setPosition({0, 1.4f, 0.5f});
    c.gun->aimSource = eye->ref();
    return c;
  }
};

TEST_F(WeaponsTest, HoldsItsFireRateWhateverTheFrameTime) {
  // Each weapon fires at once, then every 1 / rate seconds the trigger stays held, at any frame
  // time (the cases keep clear of a shot falling exactly on the last frame).
  struct Case {
    int weapon;
    float frame;
  };
  for (Case c : std::vector<Case>{{1, 1.0f / 30}, {1, 1.0f / 144}, {2, 1.0f / 60}, {2, 0.07f}, {2, 1.0f / 144}, {3, 1.0f / 20}}) {
    Engine fresh(EngineSettings{.loadProject = false});
    camera = GameObject::create("View");
    ground();
    Character hero = shooter();
    hero.inventory->weapons[size_t(c.weapon - 1)].magazine = 1000;
    hero.inventory->weapons[size_t(c.weapon - 1)].ammo = 1000;
    ASSERT_TRUE(hero.input->equipWeapon(c.weapon));
    const float rate = hero.inventory->currentWeapon()->fireRate;
    fresh.step(c.frame);
    hero.gun->setTrigger(true);
    const int frames = int(std::round(1.95f / c.frame));
    for (int i = 0; i < frames; ++i) fresh.step(c.frame);
    const float held = float(frames - 1) * c.frame;   // from the first frame's shot to the last frame
    EXPECT_EQ(hero.gun->shotsFired(), int(std::floor(held * rate)) + 1) << "weapon " << c.weapon << " at " << c.frame << " s";
  }
}

TEST_F(WeaponsTest, BulletsStayInsideTheSpreadCone) {
  ground();
  Character hero = shooter();
  hero.input->equipWeapon(3);   // the shotgun: 8 pellets a shot, the widest cone
  const WeaponSpec& w = *hero.inventory->currentWeapon();
  std::vector<Vector3> directions;
  GameObject* eye = hero.gun->aimSource.get();
  hero.gun->addShotListener(*hero.health, [&](const ShotInfo& s) { directions.push_back(s.direction); });
  engine.step(1.0 / 60);
  hero.gun->setTrigger(true);
  seconds(4);
  ASSERT_GE(directions.size(), size_t(w.pellets * 4));
  float widest = 0;
  for (Vector3 d : directions) widest = std::max(widest, Vector3::angle(eye->transform().forward(), d));
  EXPECT_LE(widest, w.spread + 1e-3f);
  EXPECT_GT(widest, w.spread * 0.6f);   // and it does spread
}

TEST_F(WeaponsTest, TheHookSeesTheBulletsOwnRayAfterItsHit) {
  ground();
  Target t = target({0, 0, 10});
  Character hero = shooter();
  hero.input->equipWeapon(1);
  std::vector<ShotInfo> seen;
  std::vector<float> healthSeen;
  hero.gun->addShotListener(*hero.health, [&](const ShotInfo& s) {
    seen.push_back(s);
    healthSeen.push_back(t.health->health);
    RaycastHit mine;   // the game's own ray along the same line finds the same point
    ASSERT_TRUE(Physics::raycast(s.origin, s.direction, mine, 100));
    EXPECT_LT(Vector3::distance(mine.point, s.hit.point), 1e-3f);
  });
  engine.step(1.0 / 60);
  hero.gun->setTrigger(true);
  seconds(0.6f);
  ASSERT_FALSE(seen.empty());
  const ShotInfo& s = seen.front();
  EXPECT_EQ(s.origin, hero.gun->aimSource->transform().position());
  EXPECT_EQ(s.hit.collider.get(), t.object->getComponent<BoxCollider>());
  EXPECT_FLOAT_EQ(healthSeen.front(), 1000 - hero.inventory->currentWeapon()->damage);   // damage came first
  EXPECT_EQ(seen.back().direction, hero.gun->lastShot().direction);
}

TEST_F(WeaponsTest, AListenerGoesWithItsOwner) {
  ground();
  Character hero = shooter();
  GameObject* other = GameObject::create("Listener");
  auto* owner = other->addComponent<CharacterHealth>();
  int calls = 0;
  hero.gun->addShotListener(*owner, [&](const ShotInfo&) { ++calls; });
  engine.step(1.0 / 60);
  hero.gun->setTrigger(true);
  seconds(0.1f);
  const int before = calls;
  EXPECT_GT(before, 0);
  destroyImmediate(other);
  seconds(1);
  EXPECT_EQ(calls, before);
}

TEST_F(WeaponsTest, DamageReachesHealthUntilDeathAndNeverTheShooter) {
  ground();
  Target t = target({0, 0, 6}, 60);
  int damaged = 0, died = 0;
  t.health->damaged.addListener([&] { ++damaged; });
  t.health->died.addListener([&] { ++died; });
  Character hero = shooter();
  hero.gun->aimSource = {};   // from the muzzle (chest height) along the body: through its own capsule first
  hero.input->equipWeapon(1);
  engine.step(1.0 / 60);
  hero.gun->setTrigger(true);
  seconds(2);
  EXPECT_TRUE(t.health->isDead());
  EXPECT_EQ(t.health->health, 0);
  EXPECT_EQ(damaged, 3);   // 25 + 25 + 25 >= 60; hits on the dead do not count
  EXPECT_EQ(died, 1);
  EXPECT_EQ(hero.health->health, hero.health->maxHealth);
}

TEST_F(WeaponsTest, AnEmptyMagazineReloadsThenFiresAgain) {
  ground();
  Character hero = shooter();
  hero.input->equipWeapon(1);
  WeaponSpec& pistol = *hero.inventory->currentWeapon();
  pistol.ammo = 2;
  engine.step(1.0 / 60);
  hero.gun->setTrigger(true);
  seconds(0.6f);
  EXPECT_EQ(hero.gun->shotsFired(), 2);
  EXPECT_TRUE(hero.gun->isReloading());
  seconds(pistol.reloadTime + 0.1f);
  EXPECT_FALSE(hero.gun->isReloading());
  EXPECT_GT(hero.gun->shotsFired(), 2);
}

TEST_F(WeaponsTest, InventoryEquipsByNumberFromOneAndCyclesInBounds) {
  Character hero = character("Hero", {0, 0, 0});
  CharacterInventory& inv = *hero.inventory;
  ASSERT_EQ(inv.weaponCount(), 3);
  EXPECT_EQ(inv.currentWeapon()->name, "Pistol");
  EXPECT_TRUE(hero.input->equipWeapon(3));
  EXPECT_EQ(inv.currentWeapon()->name, "Shotgun");
  EXPECT_EQ(inv.currentNumber(), 3);
  for (int bad : {0, 4, -1}) {
    EXPECT_FALSE(hero.input->equipWeapon(bad));
    EXPECT_EQ(inv.currentNumber(), 3);
  }
  std::vector<int> cycle;
  for (int i = 0; i < 4; ++i) {
    inv.next();
    cycle.push_back(inv.currentNumber());
  }
  EXPECT_EQ(cycle, (std::vector<int>{1, 2, 3, 1}));
  inv.previous();
  EXPECT_EQ(inv.currentNumber(), 3);
  inv.weapons.clear();
  inv.next();   // nothing to cycle: no crash, nothing equipped
  EXPECT_EQ(inv.currentWeapon(), nullptr);
  EXPECT_FALSE(inv.equip(1));
}

}  // namespace
