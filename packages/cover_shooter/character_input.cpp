/*
 * Turns device input into the intent that other character components read. Held controls are
 * overwritten on each reading, crouch toggles, and one-shot presses such as jump stay latched
 * until a consumer clears them or they expire. With readDevices off, onFrame leaves the intent
 * alone, so code can fill it instead.
 */
#include "platform/cover_shooter.h"

#include "platform/input.h"

namespace hc {

HC_REGISTER_COMPONENT(CharacterInput);

void CharacterInput::onFirstFrame() { inventory_ = getComponent<CharacterInventory>(); }

bool CharacterInput::equipWeapon(int n) {
  if (!inventory_) inventory_ = getComponent<CharacterInventory>();
  CharacterInventory* inv = inventory_.get();
  if (!inv) {
    logWarning(gameObject().path(), ": equip weapon ", n, ": no CharacterInventory on the character");
    return false;
  }
  return inv->equip(n);
}

void CharacterInput::onFrame() {
  if (!readDevices) return;
  CharacterIntent& in = intent_;
  in.move = {Input::getAxis("Horizontal"), Input::getAxis("Vertical")};
  if (in.move.length() > 1) in.move = in.move.normalized();
  // Mouse and finger motion are already per frame; a stick's deflection is a rate.
  const float stick = analogLookScale * Time::unscaledDeltaTime() * 60;
  // At 60 frames per second stick equals analogLookScale, at 30 it is twice that, so the turn rate
  // stays the same.
  in.look = {Input::getAxis("Mouse X") + Input::getAxis("Analog X") * stick,
             Input::getAxis("Mouse Y") + Input::getAxis("Analog Y") * stick};
  in.run = Input::getButton("Run");
  in.sprint = Input::getButton("Sprint");
  in.aim = Input::getAxis("Aim") > 0.5f;
  in.fire = Input::getButton("Fire");
  if (Input::getButtonDown("Crouch")) in.crouch = !in.crouch;

  // Old presses go before new ones are latched; the time stamp is shared, so a fresh press also
  // prolongs flags still waiting.
  if (Time::time() - latchedAt_ > 0.25) in.jump = in.reload = in.cover = in.swapShoulder = false;
  auto latch = [&](bool& flag, std::string_view button) {
    if (!Input::getButtonDown(button)) return;
    flag = true;
    latchedAt_ = Time::time();
  };
  latch(in.jump, "Jump");
  latch(in.reload, "Reload");
  latch(in.cover, "Cover");
  latch(in.swapShoulder, "Aim Shoulder");

  if (!weaponKeys) return;
  if (Input::getButtonDown("Next Weapon")) {
    if (CharacterInventory* inv = inventory_.get()) inv->next();
  }
  for (int n = 1; n <= 9; ++n)
    if (Input::getKeyDown(Key(int(Key::Alpha1) + n - 1)) && inventory_ && n <= inventory_->weaponCount())
      equipWeapon(n);
}

void CharacterInput::onDeactivated() {
  // Crouch is a toggle, so it outlives the reset; held buttons must not stay down.
  const bool crouch = intent_.crouch;
  intent_ = {};
  intent_.crouch = crouch;
}

}  // namespace hc
