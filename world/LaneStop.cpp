/*
 * Registers the lane marker component, which adds no behaviour here.
 */
#include "world/LaneStop.h"

HC_REGISTER_COMPONENT(LaneStop);
