/*
 * Registers the component; its one action, the timed removal, is in the header.
 */
#include "heroes/Lifetime.h"

HC_REGISTER_COMPONENT(Lifetime);
