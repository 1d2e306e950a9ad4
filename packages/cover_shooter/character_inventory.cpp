/*
 * Holds the character's weapons and the zero-based index of the one in hand; equip takes numbers
 * from 1.
 */
#include "platform/cover_shooter.h"

namespace hc {

HC_REGISTER_COMPONENT(CharacterInventory);

void CharacterInventory::onCreated() {
  if (weapons.empty()) weapons = {pistolSpec(), rifleSpec(), shotgunSpec()};
  // Ammo outside 0 to magazine, such as -1, becomes a full magazine.
  for (WeaponSpec& w : weapons)
    if (w.ammo < 0 || w.ammo > w.magazine) w.ammo = w.magazine;
  if (current < 0 || current >= weaponCount()) current = 0;
}

bool CharacterInventory::equip(int number) {
  if (number < 1 || number > weaponCount()) {
    logWarning(gameObject().path(), ": no weapon ", number, " (the inventory holds ", weaponCount(), ")");
    return false;
  }
  current = number - 1;
  return true;
}

void CharacterInventory::next() {
  if (weaponCount() > 0) current = (current + 1) % weaponCount();
}

void CharacterInventory::previous() {
  // Adding the count first keeps the index from going negative: with three weapons, 0 gives (0 +
  // 2) % 3 = 2.
  if (weaponCount() > 0) current = (current + weaponCount() - 1) % weaponCount();
}

}  // namespace hc
