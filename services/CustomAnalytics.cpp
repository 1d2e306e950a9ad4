/*
 * Builds event names, sends them to the analytics service and turns a refusal into a debug line.
 * Level events get their name in sendLevelEvent and design events build their own, while currency
 * and item events send a fixed name with two values. All of them end in report, which consumes the
 * returned status, so callers learn nothing of the outcome. The consent value stands apart: it
 * comes from the preferences, and no event here consults it.
 */
#include "services/CustomAnalytics.h"

#include <algorithm>

#include "platform/analytics.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/engine.h"

int32_t CustomAnalytics::ConsentValue = -1;

namespace {

// Works on its own copy, so the caller's string stays as it was. Only spaces change; other
// characters pass through.
std::string withUnderscores(std::string text) {
  std::replace(text.begin(), text.end(), ' ', '_');
  return text;
}

// The failure guard: a refused event only writes the error line.
void report(const hc::Status& sent, const std::string& eventName, bool logName) {
  if (!sent) {
    hc::logDebug("Analytics: Error in Analytics: ", sent.error);
    return;
  }
  // Currency and item events pass false here, so they leave no line when they succeed.
  if (logName) hc::logDebug("Analytics: ", eventName);
}

// For example "level_started_", "Desert Base" and "3" give "level_started_Desert_Base_3". levelNo
// goes in as given.
void sendLevelEvent(const char* prefix, const std::string& level, const std::string& levelNo) {
  const std::string name = prefix + withUnderscores(level) + "_" + levelNo;
  report(hc::AnalyticsLog::logEvent(name), name, true);
}

}  // namespace

void CustomAnalytics::logLevelStarted(const std::string& level, const std::string& levelNo) {
  sendLevelEvent("level_started_", level, levelNo);
}

// The first argument is dropped, so equal levels of different worlds share one event name.
void CustomAnalytics::logLevelStarted(const std::string&, const std::string& level, const std::string& levelNo) {
  sendLevelEvent("level_started_", level, levelNo);
}

void CustomAnalytics::logLevelFailed(const std::string& level, const std::string& levelNo) {
  sendLevelEvent("level_failed_", level, levelNo);
}

void CustomAnalytics::logLevelFailed(const std::string&, const std::string& level, const std::string& levelNo) {
  sendLevelEvent("level_failed_", level, levelNo);
}

void CustomAnalytics::logLevelCompleted(const std::string& level, const std::string& levelNo) {
  sendLevelEvent("level_completed_", level, levelNo);
}

void CustomAnalytics::logLevelCompleted(const std::string&, const std::string& level, const std::string& levelNo) {
  sendLevelEvent("level_completed_", level, levelNo);
}

void CustomAnalytics::logDesignEvent(const std::string& eventName) {
  const std::string name = withUnderscores(eventName);
  report(hc::AnalyticsLog::logEvent(name), name, true);
}

void CustomAnalytics::spent_virtual_currency(const std::string& currency, int32_t amount) {
  report(hc::AnalyticsLog::logEvent("spend_virtual_currency", currency, amount), "spend_virtual_currency", false);
}

void CustomAnalytics::earn_virtual_currency(const std::string& currency, int32_t amount) {
  report(hc::AnalyticsLog::logEvent("earn_virtual_currency", currency, amount), "earn_virtual_currency", false);
}

void CustomAnalytics::upgrade_item(const std::string& name, const std::string& details) {
  report(hc::AnalyticsLog::logEvent("item_updrade", name, details), "item_updrade", false);
}

int32_t CustomAnalytics::getConsentValue() {
  if (ConsentValue <= 1) ConsentValue = hc::Prefs::getInt("ConsentValue", 0);
  return ConsentValue;
}

// Puts back the unread state, so the next getConsentValue reads the preference again.
HC_REGISTER_STATIC_RESET(CustomAnalytics, [] { CustomAnalytics::ConsentValue = -1; });
