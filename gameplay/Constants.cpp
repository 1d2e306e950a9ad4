/*
 * Holds the game's counters and menu choices as static members, with the counters mirrored in the
 * preference store. Getters go through readWithFirstGrant or readAtLeastOnce, which may write a
 * starting value before they reload the cache from the key; setters go through write. ChangeCoins
 * builds on the coin getter and setter. A cached 0 is what lets a starting value be written, so
 * resetRunState, which zeroes the caches, affects the next read.
 */
#include "gameplay/Constants.h"

#include <algorithm>
#include <climits>

#include "platform/prefs.h"
#include "platform/engine.h"
#include "platform/statics.h"

HC_REGISTER_COMPONENT(Constants);

std::string Constants::m_LastLevelUnlocked = "LastLevelUnlocked";
std::string Constants::m_IndividualPlayer = "IndividualPlayer";
std::string Constants::m_IndividualBike = "IndividualBike";
std::optional<std::vector<std::vector<bool>>> Constants::m_Unlock_LevelSelection_For_One_Session;
int32_t Constants::m_ChapterSelected = 0;
int32_t Constants::m_CurrentLevel = 0;
int32_t Constants::m_CurrentPlayer = 0;
int32_t Constants::m_CurrentBike = 0;
int32_t Constants::totalCoins = 0;
int32_t Constants::totalBones = 0;
int32_t Constants::totalPlayersUnlocked = 0;
int32_t Constants::totalBikesUnlocked = 0;
int32_t Constants::totalChaptersUnlocked = 0;

namespace {

// A counter whose first read in an installation grants `grant` once, remembered under `onceKey`,
// so a balance spent down to 0 stays 0.
int32_t readWithFirstGrant(int32_t& cache, const char* key, const char* onceKey, int32_t grant) {
  // The cache is tested as well as the flag. On a fresh store TotalCoins writes 50 and sets
  // Once_1; after all 50 are spent the cache is 0 again, but the flag now blocks a second grant.
  if (cache == 0 && hc::Prefs::getInt(onceKey) == 0) {
    cache = grant;
    hc::Prefs::setInt(key, grant);
    hc::Prefs::setInt(onceKey, 1);
  }
  cache = hc::Prefs::getInt(key);
  return cache;
}

// A count that reads 1 when nothing else has set it; the cache is 0 at the first read of a run.
int32_t readAtLeastOnce(int32_t& cache, const char* key) {
  if (cache == 0) {
    cache = 1;
    hc::Prefs::setInt(key, 1);
  }
  cache = hc::Prefs::getInt(key);
  return cache;
}

void write(int32_t& cache, const char* key, int32_t value) {
  cache = value;
  hc::Prefs::setInt(key, value);
}

}  // namespace

int32_t Constants::TotalCoins() { return readWithFirstGrant(totalCoins, "TotalCoins", "Once_1", 50); }
void Constants::TotalCoins(int32_t value) { write(totalCoins, "TotalCoins", value); }
int32_t Constants::ChangeCoins(int64_t amount) {
  // Adding in 64 bits keeps an int32-sized amount from wrapping before the clamp: 2147483600 plus
  // 500 gives 2147484100, which is then held at 2147483647.
  const int64_t sum = int64_t(TotalCoins()) + amount;
  const int32_t coins = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  TotalCoins(coins);
  return coins;
}
// Bones have their own flag, Once_2, so the coin grant and the bone grant do not block each other.
int32_t Constants::TotalBones() { return readWithFirstGrant(totalBones, "TotalBones", "Once_2", 1); }
void Constants::TotalBones(int32_t value) { write(totalBones, "TotalBones", value); }
int32_t Constants::TotalPlayersUnlocked() { return readAtLeastOnce(totalPlayersUnlocked, "TotalPlayersUnlocked"); }
void Constants::TotalPlayersUnlocked(int32_t value) { write(totalPlayersUnlocked, "TotalPlayersUnlocked", value); }
int32_t Constants::TotalBikesUnlocked() { return readAtLeastOnce(totalBikesUnlocked, "TotalBikesUnlocked"); }
void Constants::TotalBikesUnlocked(int32_t value) { write(totalBikesUnlocked, "TotalBikesUnlocked", value); }
int32_t Constants::TotalChaptersUnlocked() { return readAtLeastOnce(totalChaptersUnlocked, "TotalChaptersUnlocked"); }
void Constants::TotalChaptersUnlocked(int32_t value) { write(totalChaptersUnlocked, "TotalChaptersUnlocked", value); }

// Repeats the starting values of the definitions above and leaves the preference store alone, so
// stored balances and grant flags survive it. A static added to the class needs its reset here
// too.
void Constants::resetRunState() {
  m_LastLevelUnlocked = "LastLevelUnlocked";
  m_IndividualPlayer = "IndividualPlayer";
  m_IndividualBike = "IndividualBike";
  m_Unlock_LevelSelection_For_One_Session.reset();
  m_ChapterSelected = m_CurrentLevel = m_CurrentPlayer = m_CurrentBike = 0;
  totalCoins = totalBones = totalPlayersUnlocked = totalBikesUnlocked = totalChaptersUnlocked = 0;
}

HC_REGISTER_STATIC_RESET(Constants, [] { Constants::resetRunState(); });

// Readable by name in scenarios: `expect static Constants.m_CurrentLevel 2`.
HC_STATIC_FIELDS(Constants, m_LastLevelUnlocked, m_IndividualPlayer, m_IndividualBike, m_ChapterSelected,
                 m_CurrentLevel, m_CurrentPlayer, m_CurrentBike, totalCoins, totalBones, totalPlayersUnlocked,
                 totalBikesUnlocked, totalChaptersUnlocked)
