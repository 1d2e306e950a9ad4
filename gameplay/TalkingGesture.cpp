/*
 * Samples the figure's local pose once, then builds each frame's pose from that rest pose plus
 * sine offsets, so no drift builds up.
 */
#include "gameplay/TalkingGesture.h"

#include <cmath>

HC_REGISTER_COMPONENT(TalkingGesture);

hc::Transform& TalkingGesture::moved() const {
  hc::GameObject* b = body.get();
  return b ? b->transform() : transform();
}

void TalkingGesture::onFirstFrame() {
  restRotation_ = moved().localRotation();
  restPosition_ = moved().localPosition();
}

void TalkingGesture::onFrame() {
  time_ += hc::Time::deltaTime();
  const float phase = time_ * tempo * 2 * 3.14159265f;
  // Two rhythms, so that the gesture does not look like a metronome.
  const float sway = std::sin(phase * 0.5f) * swayDegrees + std::sin(phase * 1.3f) * swayDegrees * 0.25f;
  moved().setLocalRotation(restRotation_ * hc::Quaternion::euler({0, sway, 0}));
  // The absolute value keeps the nod at or above the rest height and gives two lifts per cycle:
  // 3.2 a second at a tempo of 1.6.
  moved().setLocalPosition(restPosition_ + hc::Vector3{0, std::fabs(std::sin(phase)) * nodMetres, 0});
}
