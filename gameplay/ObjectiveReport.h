// An objective that the level's own events complete (a bomb defused, say): the first Report()
// counts one objective for the running level; later calls do nothing, so a volume that acts on
// every entry cannot count the same thing twice.
#pragma once

#include "platform/engine.h"

class ObjectiveReport : public hc::Script {
  HC_COMPONENT(ObjectiveReport, hc::Script)
public:
  hc::EventList onReport_Event;  // raised once, with the report (lights out, a prop put away)
  bool reported = false;

  void Report();

  static void reflect(hc::Reflector<ObjectiveReport>& r) {
    r.HC_FIELD(onReport_Event).HC_FIELD(reported).HC_OP(Report);
  }
};
