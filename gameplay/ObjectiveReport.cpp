/*
 * The flag is set before the count and the events, so a handler of onReport_Event that calls
 * Report again returns at once.
 */
#include "gameplay/ObjectiveReport.h"

#include "gameplay/GameManager.h"

HC_REGISTER_COMPONENT(ObjectiveReport);

void ObjectiveReport::Report() {
  if (reported) return;
  reported = true;
  if (GameManager* gm = GameManager::instance.get()) gm->Check_If_Current_Level_Complete();
  if (!onReport_Event.empty()) onReport_Event.invoke();
}
