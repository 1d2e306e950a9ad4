/*
 * Applies the turn once per frame, without scaling it by time.
 */
#include "world/WheelRotation.h"

HC_REGISTER_COMPONENT(WheelRotation);

void WheelRotation::onFrame() { transform().rotate(roatation, hc::Space::Self); }
