#include "gameplay/Constants.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "platform/prefs.h"
#include "engine/prefs/prefs_store.h"

namespace {

// Each case starts on a fresh memory store with the statics as at start (the test main).
class ConstantsTest : public ::testing::Test {};

TEST_F(ConstantsTest, AFreshInstallationIsGrantedFiftyCoinsOnce) {
  EXPECT_FALSE(hc::Prefs::has("TotalCoins"));
  EXPECT_EQ(Constants::TotalCoins(), 50);
  EXPECT_EQ(hc::Prefs::getInt("TotalCoins"), 50);
  EXPECT_EQ(hc::Prefs::getInt("Once_1"), 1);

  // Spent down to nothing: no second grant, in this run or the next.
  Constants::TotalCoins(Constants::TotalCoins() - 50);
  EXPECT_EQ(Constants::TotalCoins(), 0);
  Constants::resetRunState();
  EXPECT_EQ(Constants::TotalCoins(), 0);
}

TEST_F(ConstantsTest, GettersReadTheStoreSoDirectWritesAreSeen) {
  EXPECT_EQ(Constants::TotalCoins(), 50);
  hc::Prefs::setInt("TotalCoins", 1234);
  EXPECT_EQ(Constants::TotalCoins(), 1234);
  EXPECT_EQ(Constants::totalCoins, 1234);
  EXPECT_EQ(Constants::TotalBones(), 1);
  EXPECT_EQ(hc::Prefs::getInt("Once_2"), 1);
}

TEST_F(ConstantsTest, UnlockCountsReadOneOnEveryRun) {
  for (int run = 0; run < 2; ++run) {
    Constants::resetRunState();
    EXPECT_EQ(Constants::TotalPlayersUnlocked(), 1) << "run " << run;
    EXPECT_EQ(Constants::TotalBikesUnlocked(), 1) << "run " << run;
    EXPECT_EQ(Constants::TotalChaptersUnlocked(), 1) << "run " << run;
  }
  // Within a run a value written to the key is what the next read returns.
  hc::Prefs::setInt("TotalPlayersUnlocked", 3);
  EXPECT_EQ(Constants::TotalPlayersUnlocked(), 3);
}

TEST_F(ConstantsTest, CoinsSurviveARestartOfTheStore) {
  const std::string dir = (std::filesystem::temp_directory_path() / "hc_constants_restart").string();
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(hc::PrefsStore::openAt(dir));
  EXPECT_EQ(Constants::TotalCoins(), 50);
  Constants::TotalCoins(Constants::TotalCoins() + 500);
  hc::PrefsStore::close();
  Constants::resetRunState();
  ASSERT_TRUE(hc::PrefsStore::openAt(dir));
  EXPECT_EQ(Constants::TotalCoins(), 550);
  hc::PrefsStore::useMemory();
  std::filesystem::remove_all(dir);
}

// Coin changes saturate at the int32 limits: a big balance plus a reward must not wrap negative.
TEST_F(ConstantsTest, CoinChangesSaturateInsteadOfWrapping) {
  struct Case {
    int32_t before;
    int64_t change;
    int32_t after;
  };
  const Case cases[] = {
      {50, 500, 550},
      {550, -550, 0},
      {2147483600, 500, INT32_MAX},
      {INT32_MAX, 2000, INT32_MAX},
      {INT32_MAX, -1000, INT32_MAX - 1000},
      {-2147483000, -5000, INT32_MIN},
  };
  for (const Case& c : cases) {
    Constants::TotalCoins(c.before);
    EXPECT_EQ(Constants::ChangeCoins(c.change), c.after) << c.before << " + " << c.change;
    EXPECT_EQ(hc::Prefs::getInt("TotalCoins"), c.after) << c.before << " + " << c.change;
  }
}

}  // namespace
