/*
 * Stops the marker being drawn in play, while its transform stays usable.
 */
#include "world/Waypoint.h"

#include "platform/render.h"

HC_REGISTER_COMPONENT(Waypoint);

void Waypoint::onFirstFrame() {
  if (auto* r = getComponent<hc::Renderer>()) r->setEnabled(false);
}
