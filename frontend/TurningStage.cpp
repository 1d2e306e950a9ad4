/*
 * Rotates its object each frame by speed times frame time.
 */
#include "frontend/TurningStage.h"

HC_REGISTER_COMPONENT(TurningStage);

void TurningStage::onFrame() {
  transform().rotate(hc::Vector3::up(), degreesPerSecond * hc::Time::deltaTime(), hc::Space::World);
}
