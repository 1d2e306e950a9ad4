// The mission-selection panel: one button per level with its lock, unlocks for a rewarded video
// that last until the process ends, and the start of the chosen level.
#pragma once

#include <vector>

#include "platform/ui.h"

class MissionSelection : public hc::Script {
  HC_COMPONENT(MissionSelection, hc::Script)
public:
  static hc::Ref<MissionSelection> instance;   // the one created last

  std::vector<hc::Ref<hc::Button>> m_LevelsButton;   // in level order
  std::vector<hc::ObjectRef> m_LevelsLocks;          // the lock over each button, same order
  int m_ChapterIndex = 0;                            // the mode shown: 0 Open World, 1 Mission

  void onCreated() override;
  void onFirstFrame() override;

  void Initialization();
  void Unlock_For_One_Session(int index);
  void Unlock_With_Watch_Video(int index);
  void Play_Level(int index);
  void Back();

  static void reflect(hc::Reflector<MissionSelection>& r) {
    r.HC_FIELD(m_LevelsButton).HC_FIELD(m_LevelsLocks).HC_FIELD(m_ChapterIndex)
        .HC_OP(Initialization).HC_OP(Unlock_For_One_Session).HC_OP(Unlock_With_Watch_Video)
        .HC_OP(Play_Level).HC_OP(Back);
  }

private:
  void setLevelOpen(int index, bool open);
};
