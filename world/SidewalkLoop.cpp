/*
 * Registers the component with the engine; the class itself only holds data.
 */
#include "world/SidewalkLoop.h"

HC_REGISTER_COMPONENT(SidewalkLoop);
