// A small "MainMenu"-like scene for the menu components: the shared handler with plain panel
// objects, so each test adds only the panel it is about.
#pragma once

#include <string>

#include "frontend/SharedContentHandler.h"
#include "gameplay/Constants.h"
#include "engine/core/static_state.h"
#include "platform/ads.h"
#include "platform/analytics.h"
#include "platform/prefs.h"
#include "platform/remote_config.h"
#include "services/RemoteValues.h"
#include "engine/prefs/prefs_store.h"
#include "packages/remote_config/remote_config_service.h"
#include "packages/analytics/analytics_service.h"
#include "packages/ads/ad_service_control.h"

// Panels the test does not give are plain inactive objects.
inline std::string menuScene(std::string panels) {
  for (const char* name : {"Heroes", "Bikes", "Modes", "Missions"})
    if (panels.find(std::string("\"name\": \"") + name + "\"") == std::string::npos)
      panels += std::string(panels.empty() ? "" : ", ") + "{\"name\": \"" + name + "\", \"active\": false}";
  return std::string(R"({"objects": [
    {"name": "Shared", "components": [{"type": "SharedContentHandler",
      "m_MainMenu": "Main", "m_PlayerSelection": "Heroes", "m_BikeSelection": "Bikes", "m_ModeSelection": "Modes",
      "m_MissionSelection": "Missions", "m_Rewarded_Popup": "Reward", "m_Setting_Dialogue": "Settings",
      "m_ExitDialogue": "Exit", "m_FakeLoading_For_Ad": "Overlay", "m_Loading": "Loading",
      "m_Loading_Fill_Bar_Image": "Loading/Bar", "m_Player_Coins": "Coins",
      "m_MoreGamesLink": "https://games.example/more", "m_PrivacyPolicyLink": "https://games.example/privacy"}]},
    {"name": "Main"},
    {"name": "Coins", "components": [{"type": "Text"}]},
    {"name": "Reward", "active": false}, {"name": "Settings", "active": false}, {"name": "Exit", "active": false},
    {"name": "Overlay", "active": false},
    {"name": "Loading", "active": false, "children": [{"name": "Bar", "components": [{"type": "Image", "fillAmount": 0}]}]})") +
         (panels.empty() ? "" : ",\n") + panels + "]}";
}

// A fresh run on a fresh installation: memory store, statics as at start, services reset, and
// every remote switch given the value `switches`.
inline void freshRun(const char* switches = "1") {
  hc::PrefsStore::useMemory();
  hc::resetStaticState();
  hc::AdServiceControl::instance()->setDeterministic(true, 1);
  RemoteValues::Instance().is_initialized = true;   // no fetch: the values below stand
  hc::RemoteConfig::setDefaults({{"MainMenu", switches}, {"Mid1", switches}});
  hc::Time::setTimeScale(1);
}

inline int eventCount(const std::string& name) {
  int n = 0;
  for (const hc::AnalyticsEvent& e : hc::AnalyticsService::events()) n += e.name == name;
  return n;
}

inline bool isActive(const std::string& path) {
  hc::GameObject* o = hc::SceneManager::findPath(path);
  return o && o->activeInHierarchy();
}
