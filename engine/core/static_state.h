// Going back to how the process started: every reset registered with HC_REGISTER_STATIC_RESET.
#pragma once

namespace hc {

// Runs every registered reset, in registration order: the services, the game's static values
// and the devices' state are as in a fresh process (tests call it before each case). The
// preference store is left as it is: which store is open is the caller's choice.
void resetStaticState();

}  // namespace hc
