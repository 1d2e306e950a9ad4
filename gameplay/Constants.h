// The progress store: every value kept between runs (preference keys) and every value the menus
// hand to the gameplay scene (in-memory statics that survive scene loads).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"

// Static members only; placing the component in a scene does nothing.
class Constants : public hc::Script {
  HC_COMPONENT(Constants, hc::Script)
public:
  // Key prefixes; a per-mode or per-entry key appends the index in plain decimal.
  static std::string m_LastLevelUnlocked;
  static std::string m_IndividualPlayer;
  static std::string m_IndividualBike;
  // Levels unlocked by a rewarded video until the process ends, [mode][level]; absent until the
  // mission panel first starts in a run.
  static std::optional<std::vector<std::vector<bool>>> m_Unlock_LevelSelection_For_One_Session;
  static int32_t m_ChapterSelected;   // 0 = Open World, 1 = Mission
  static int32_t m_CurrentLevel;      // zero-based Mission level
  static int32_t m_CurrentPlayer;     // zero-based hero
  static int32_t m_CurrentBike;       // zero-based bike
  // Cached copies of the stored counters behind the properties below.
  static int32_t totalCoins;
  static int32_t totalBones;
  static int32_t totalPlayersUnlocked;
  static int32_t totalBikesUnlocked;
  static int32_t totalChaptersUnlocked;

  // Properties: the getter always ends by reading the key, so direct writes to the store are
  // seen; the setter updates the cache, then the key.
  static int32_t TotalCoins();                    // the first read of an installation grants 50
  static void TotalCoins(int32_t value);
  // Every coin change goes through here: read, add (a price is a negative amount), write, and
  // return the new balance. The sum saturates at the int32 limits instead of wrapping, so a
  // large balance plus a reward stays the largest balance rather than turning negative.
  static int32_t ChangeCoins(int64_t amount);
  static int32_t TotalBones();                    // the first read of an installation grants 1
  static void TotalBones(int32_t value);
  static int32_t TotalPlayersUnlocked();          // 1 unless something else wrote the key
  static void TotalPlayersUnlocked(int32_t value);
  static int32_t TotalBikesUnlocked();
  static void TotalBikesUnlocked(int32_t value);
  static int32_t TotalChaptersUnlocked();
  static void TotalChaptersUnlocked(int32_t value);

  // The statics as a freshly started process has them (tests that simulate a restart).
  static void resetRunState();
};
