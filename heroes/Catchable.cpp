/*
 * Registers the component, a marker with no behaviour of its own.
 */
#include "heroes/Catchable.h"

HC_REGISTER_COMPONENT(Catchable);
