/*
 * Runs the local ad service frame by frame and checks which events it delivers, in what order, and
 * what its overlay and availability say in between. The fixture owns an engine and records eight
 * kinds of event in one list; a test configures a placement, initialises, loads and shows, then
 * runs frames, because events reach the list only as frames run. Load and video lengths are picked
 * against frames of 0.1 s, so a changed duration needs its frame counts changed too.
 */
#include "platform/ads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/engine.h"
#include "platform/log.h"
#include "packages/ads/ad_service_control.h"

namespace fs = std::filesystem;
using hc::AdEvent;
using hc::AdService;
using hc::AdServiceControl;

namespace {

// The settings test spells this number as the JSON key "11", so the two must change together.
constexpr int kPlacement = 11;

class AdsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A kind left out of this list would never reach seen, and the exact comparisons in the tests
    // would not notice it.
    for (AdEvent e : {AdEvent::InitSucceeded, AdEvent::RewardedShown, AdEvent::RewardedFailedToShow,
                      AdEvent::RewardedLoaded, AdEvent::RewardedFailedToLoad, AdEvent::RewardedClosed,
                      AdEvent::RewardedClicked, AdEvent::RewardedCompleted})
      ads().subscribe(e, [this, e] {
        // The handlers write to seen without a lock, which holds only while events arrive on the
        // thread that built the fixture.
        EXPECT_EQ(std::this_thread::get_id(), mainThread_);
        seen.push_back(e);
      });
  }
  // Not to be called while the service is set absent: instance() is null then.
  AdServiceControl& ads() { return *AdServiceControl::instance(); }
  // Frames of 0.1 s real time: the service moves and delivers at each frame's end.
  void frames(int n) { engine.runFrames(n, 0.1); }

  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
  std::vector<AdEvent> seen;
  std::thread::id mainThread_ = std::this_thread::get_id();
};

TEST_F(AdsTest, SubscriptionsEndWithTheirOwnerOrWhenRemoved) {
  hc::GameObject* o = hc::GameObject::create("Listener");
  int owned = 0, plain = 0;
  // Passing a component ties this subscription to its object; the plain one below lasts until it
  // is removed by id.
  ads().subscribe(AdEvent::RewardedFailedToShow, o->transform(), [&] { ++owned; });
  const AdService::SubscriptionId id = ads().subscribe(AdEvent::RewardedFailedToShow, [&] { ++plain; });
  ads().showRewardedVideo(kPlacement);   // nothing loaded: fails to show
  frames(1);
  EXPECT_EQ(owned, 1);
  EXPECT_EQ(plain, 1);
  hc::destroyImmediate(o);   // a handler capturing its owner must not run after it
  ads().unsubscribe(id);
  ads().unsubscribe(9999);   // unknown: nothing
  // Only the fixture's recorder still listens, so seen grows to two while both counters stay at
  // one.
  ads().showRewardedVideo(kPlacement);
  frames(1);
  EXPECT_EQ(owned, 1);
  EXPECT_EQ(plain, 1);
  EXPECT_EQ(seen, (std::vector<AdEvent>{AdEvent::RewardedFailedToShow, AdEvent::RewardedFailedToShow}));
}

TEST_F(AdsTest, LocalMediationLoadsAfterItsLatencyAndPlaysAClosableVideo) {
  // A load of 0.5 s is unfinished after three frames (0.3 s) and done after six (0.6 s).
  ads().configure(kPlacement, {.loadSeconds = 0.5f, .fillRate = 1, .videoSeconds = 2, .closableAfterSeconds = 1});
  ads().init(true);
  EXPECT_TRUE(ads().consent());
  ads().loadRewardedVideo(kPlacement);
  ads().loadRewardedVideo(kPlacement);   // already loading: no second video
  EXPECT_TRUE(seen.empty()) << "events wait for the frame's end";
  frames(3);
  EXPECT_FALSE(ads().isRewardedVideoAvailable(kPlacement));
  frames(3);
  ASSERT_TRUE(ads().isRewardedVideoAvailable(kPlacement));
  EXPECT_EQ(seen, (std::vector<AdEvent>{AdEvent::InitSucceeded, AdEvent::RewardedLoaded}));
  // Both calls are counted although they led to a single RewardedLoaded.
  EXPECT_EQ(ads().loadCalls(kPlacement), 2);

  seen.clear();
  ads().showRewardedVideo(kPlacement);
  EXPECT_FALSE(ads().isRewardedVideoAvailable(kPlacement)) << "a video is watched once";
  EXPECT_TRUE(ads().overlay().showing);
  EXPECT_FALSE(ads().closeOverlay()) << "not closable at first";
  frames(5);
  EXPECT_FALSE(ads().overlay().closable);
  // Twelve frames in all make 1.2 s: past the 1 s after which it may be closed, with 2 - 1.2 = 0.8
  // s left to play.
  frames(7);
  const hc::AdOverlay halfway = ads().overlay();
  EXPECT_TRUE(halfway.closable);
  EXPECT_NEAR(halfway.secondsLeft, 0.8f, 0.01f);
  EXPECT_EQ(halfway.placement, kPlacement);
  ads().clickOverlay();
  // This goes well past the video's end, so the time left must stop at zero and not turn negative.
  frames(20);
  EXPECT_EQ(ads().overlay().secondsLeft, 0);
  EXPECT_TRUE(ads().closeOverlay());
  frames(1);
  EXPECT_FALSE(ads().overlay().showing);
  EXPECT_EQ(seen, (std::vector<AdEvent>{AdEvent::RewardedShown, AdEvent::RewardedClicked,
                                        AdEvent::RewardedCompleted, AdEvent::RewardedClosed}));
}

// The clock is real time: a paused game still plays the video.
TEST_F(AdsTest, VideosPlayWhileTheGameIsPaused) {
  ads().configure(kPlacement, {.loadSeconds = 0.1f, .fillRate = 1, .videoSeconds = 1, .closableAfterSeconds = 0});
  ads().init(true);
  ads().loadRewardedVideo(kPlacement);
  frames(2);
  ads().showRewardedVideo(kPlacement);
  // The time scale is shared by the whole process, so it is put back to 1 before the result is
  // checked.
  hc::Time::setTimeScale(0);
  // Twelve frames are 1.2 s of real time, enough for the 1 s video to complete although game time
  // stands still.
  frames(12);
  hc::Time::setTimeScale(1);
  EXPECT_EQ(seen.back(), AdEvent::RewardedCompleted);
}

TEST_F(AdsTest, FailuresAreEventsNotCrashes) {
  ads().loadRewardedVideo(kPlacement);   // before initialise
  ads().configure(kPlacement, {.loadSeconds = 0.1f, .fillRate = 0, .videoSeconds = 1, .closableAfterSeconds = 0});
  ads().init(false);
  // Being ignored means two things below: consent stays false, and InitSucceeded comes once.
  ads().init(true);                      // once per run: ignored
  EXPECT_FALSE(ads().consent());
  ads().loadRewardedVideo(kPlacement);   // never fills
  ads().showRewardedVideo(kPlacement);   // nothing loaded
  frames(3);
  // The show fails at once while the load after initialise first waits out its 0.1 s, so the
  // show's failure comes first although it was asked for later.
  EXPECT_EQ(seen, (std::vector<AdEvent>{AdEvent::RewardedFailedToLoad, AdEvent::InitSucceeded,
                                        AdEvent::RewardedFailedToShow, AdEvent::RewardedFailedToLoad}));
  EXPECT_FALSE(ads().isRewardedVideoAvailable(kPlacement));
  // A show that failed is counted as well.
  EXPECT_EQ(ads().showCalls(kPlacement), 1);
}

// Like real mediation, initialise loads a video for each configured placement, so the first
// press of a reward control can show one; those loads are not the game's calls.
TEST_F(AdsTest, InitialiseLoadsAVideoForEveryConfiguredPlacement) {
  ads().configure(kPlacement, {.loadSeconds = 0.25f, .fillRate = 1});
  ads().init(true);
  EXPECT_TRUE(ads().isRewardedVideoLoading(kPlacement));
  EXPECT_FALSE(ads().isRewardedVideoLoading(3)) << "not configured";
  // Three frames are 0.3 s, just past the 0.25 s load.
  frames(3);
  EXPECT_TRUE(ads().isRewardedVideoAvailable(kPlacement));
  EXPECT_FALSE(ads().isRewardedVideoLoading(kPlacement));
  EXPECT_EQ(ads().loadCalls(kPlacement), 0);
  EXPECT_EQ(seen, (std::vector<AdEvent>{AdEvent::InitSucceeded, AdEvent::RewardedLoaded}));
}

TEST_F(AdsTest, DeterministicModeIsDrivenByTheTest) {
  // The second argument is how many frames a load takes: nothing after two, a video after the
  // third.
  ads().setDeterministic(true, 3);
  ads().init(true);
  ads().loadRewardedVideo(kPlacement);   // on its way already, from initialise
  frames(2);
  EXPECT_FALSE(ads().isRewardedVideoAvailable(kPlacement));
  frames(1);
  EXPECT_TRUE(ads().isRewardedVideoAvailable(kPlacement));

  ads().showRewardedVideo(kPlacement);
  frames(1000);   // plays until told
  EXPECT_TRUE(ads().overlay().showing);
  ads().completeShow();
  ads().completeShow();   // once
  ads().closeShow();
  frames(1);
  // A single RewardedCompleted shows that the second completeShow did nothing.
  EXPECT_EQ(seen, (std::vector<AdEvent>{AdEvent::InitSucceeded, AdEvent::RewardedLoaded, AdEvent::RewardedShown,
                                        AdEvent::RewardedCompleted, AdEvent::RewardedClosed}));

  // Availability switches at once here, with no load and no frame in between.
  ads().setAvailable(true);
  EXPECT_TRUE(ads().isRewardedVideoAvailable(kPlacement));
  ads().setAvailable(false);
  EXPECT_FALSE(ads().isRewardedVideoAvailable(kPlacement));
}

TEST_F(AdsTest, AbsentServiceAndSettingsFiles) {
  AdServiceControl::setPresent(false);
  EXPECT_EQ(AdServiceControl::instance(), nullptr);
  AdServiceControl::setPresent(true);

  // mkdtemp replaces the X's in this string, so afterwards it holds the folder's real name.
  std::string pattern = (fs::temp_directory_path() / "hc-ads-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  fs::create_directories(pattern + "/config");
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // loaded; each write replaces the one before.
  auto write = [&](const char* text) { std::ofstream(pattern + "/config/ads.json") << text; };
  hc::LogCapture log;
  struct Case {
    const char* text;
    bool accepted;
  };
  // The accepted case must stay last, since the checks after the loop play a video with its
  // settings.
  for (Case c : {Case{R"({"placements": {"11": {"fillRate": 2}}})", false},
                 Case{R"({"placements": {"eleven": {}}})", false}, Case{"[1, 2]", false}, Case{"{", false},
                 Case{R"({"default": {"loadSeconds": -1}})", false},
                 Case{R"({"default": {"videoSeconds": 4}, "placements": {"11": {"loadSeconds": 0.2}}})", true}}) {
    write(c.text);
    EXPECT_EQ(ads().loadSettings(pattern), c.accepted) << c.text;
  }
  // The placement inherits the file's default video length and has its own latency.
  ads().init(true);
  ads().loadRewardedVideo(kPlacement);
  frames(3);
  ads().showRewardedVideo(kPlacement);
  // No frame has run since the show, so the full default length of 4 s is still left.
  EXPECT_NEAR(ads().overlay().secondsLeft, 4.0f, 1e-4f);
  EXPECT_TRUE(log.contains("config/ads.json: placements.11.fillRate: must be at most 1"));
  fs::remove_all(pattern);
}

TEST(AdsSettings, TheShippedPlacementsFileIsValid) {
  hc::LogCapture log;
  EXPECT_TRUE(AdServiceControl::instance()->loadSettings(hc::Assets::shippedRoot()));
  // The service outlives this test, so the loaded placements are cleared again.
  AdServiceControl::instance()->reset();
}

}  // namespace
