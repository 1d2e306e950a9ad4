/*
 * Registers the component, which holds a heading and no behaviour.
 */
#include "heroes/WallAngle.h"

HC_REGISTER_COMPONENT(WallAngle);
