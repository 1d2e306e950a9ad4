// What a shot of the player's (the shooter's gun, the flying hero's beam) does to the city thing
// it strikes: a tornado victim is destroyed first, then a damageable thing takes its damage, and
// a road block loses a module.
#pragma once

#include "platform/engine.h"

// `struck` is the object of the collider the shot's ray hit. A street thing (a walker, a crate)
// carries its receivers on its flying copy, a trigger child the ray passes through, so a thing
// with no receiver of its own is reached through its children.
void strikeCityThing(hc::GameObject& struck);
