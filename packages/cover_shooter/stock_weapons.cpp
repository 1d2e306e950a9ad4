// The stock weapons: a steady pistol, a fast rifle that climbs in spread, a wide shotgun.
#include "platform/cover_shooter.h"

namespace hc {

WeaponSpec pistolSpec() {
  return {.name = "Pistol", .fireRate = 4, .spread = 1.5f, .aimedSpread = 0.4f, .pellets = 1, .damage = 25,
          .range = 100, .magazine = 12, .reloadTime = 1.1f};
}

WeaponSpec rifleSpec() {
  return {.name = "Rifle", .fireRate = 10, .spread = 2.5f, .aimedSpread = 0.8f, .pellets = 1, .damage = 14,
          .range = 120, .magazine = 30, .reloadTime = 1.8f, .twoHanded = true};
}

WeaponSpec shotgunSpec() {
  return {.name = "Shotgun", .fireRate = 1.2f, .spread = 6, .aimedSpread = 4, .pellets = 8, .damage = 9,
          .range = 40, .magazine = 6, .reloadTime = 2.2f, .twoHanded = true};
}

}  // namespace hc
