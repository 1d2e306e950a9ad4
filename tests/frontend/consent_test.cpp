/*
 * Drives the consent popup through its click handlers on a scene without the splash script, then
 * reads back button visibility, the stored GDRPEnable value, the services and the addresses
 * opened. Accepting takes two clicks: the first swaps both button pairs and stores nothing, the
 * second stores 1, hides the popup and starts the services.
 */
#include "frontend/GDRPPopupCallbacks.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/app.h"
#include "tests/frontend/menu_fixture.h"
#include "packages/ads/ad_service_control.h"

namespace {

// The popup alone, without the splash script: consent is stored and the services start, but no
// scene is loaded.
constexpr const char* kPopupOnly = R"({"objects": [
  {"name": "Popup", "components": [{"type": "GDRPPopupCallbacks", "IAccetptedButton": "Popup/Accept",
     "IAcceptedDoneButton": "Popup/Accepted", "OkButton": "Popup/Ok Waiting", "AfterOkButton": "Popup/Ok",
     "URL_PrivacyPolicy": "https://games.example/privacy"}],
   "children": [{"name": "Accept"}, {"name": "Accepted", "active": false}, {"name": "Ok Waiting"},
                {"name": "Ok", "active": false}]}]})";

class ConsentTest : public ::testing::Test {
protected:
  void SetUp() override {
    freshRun();
    // freshRun() sets this flag to true, so it is cleared again here; otherwise the later check
    // that accepting starts the remote values would pass without the popup doing anything.
    RemoteValues::Instance().is_initialized = false;
    // The opener captures this fixture, so TearDown must remove it before the fixture is
    // destroyed.
    hc::App::setAddressOpener([this](const std::string& a) {
      opened.push_back(a);
      return true;
    });
    ASSERT_TRUE(hc::SceneManager::loadSceneFromText("Splash", kPopupOnly));
    engine.runFrames(2);
  }
  void TearDown() override {
    hc::App::setAddressOpener(nullptr);
    freshRun();
  }
  GDRPPopupCallbacks& popup() { return *hc::SceneManager::findPath("Popup")->getComponent<GDRPPopupCallbacks>(); }
  std::vector<std::string> opened;
  hc::Engine engine{hc::EngineSettings{.loadProject = false}};
};

TEST_F(ConsentTest, ThePrivacyLinkChangesNothingInThePopup) {
  // The default of -1 tells a stored 0 from an absent key, so the popup must have written 0 by
  // now.
  EXPECT_EQ(hc::Prefs::getInt("GDRPEnable", -1), 0);
  popup().OnPrivacyButtonClicked();
  EXPECT_TRUE(isActive("Popup/Accept") && isActive("Popup/Ok Waiting"));
  popup().IAcceptedButtonClicked();
  popup().OnPrivacyButtonClicked();
  EXPECT_FALSE(isActive("Popup/Accept") || isActive("Popup/Ok Waiting"));
  EXPECT_TRUE(isActive("Popup/Accepted") && isActive("Popup/Ok"));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://games.example/privacy", "https://games.example/privacy"}));
  EXPECT_EQ(hc::Prefs::getInt("GDRPEnable"), 0) << "ticking is not accepting";
}

TEST_F(ConsentTest, WithoutTheSplashScriptConsentIsStoredAndTheServicesStart) {
  popup().IAcceptedButtonClicked();
  popup().AfterOkButtonClicked();
  EXPECT_FALSE(isActive("Popup"));
  EXPECT_EQ(hc::Prefs::getInt("GDRPEnable"), 1);
  EXPECT_TRUE(hc::AdServiceControl::instance()->initialised());
  EXPECT_TRUE(hc::AdServiceControl::instance()->consent());
  EXPECT_TRUE(RemoteValues::Instance().is_initialized);
  // Five seconds leave time for a delayed scene load to show itself.
  engine.advance(5.0);
  EXPECT_EQ(hc::SceneManager::activeSceneName(), "Splash");
}

}  // namespace
