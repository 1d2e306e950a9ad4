// The game's single entry to the analytics service: fixed event names, and no failure of the
// service ever reaches the caller.
#pragma once

#include <cstdint>
#include <string>

class CustomAnalytics {
public:
  CustomAnalytics() = delete;

  static int32_t ConsentValue;   // cached "ConsentValue" preference; -1 until first read

  static void logLevelStarted(const std::string& level, const std::string& levelNo);
  static void logLevelStarted(const std::string& world, const std::string& level, const std::string& levelNo);
  static void logLevelFailed(const std::string& level, const std::string& levelNo);
  static void logLevelFailed(const std::string& world, const std::string& level, const std::string& levelNo);
  static void logLevelCompleted(const std::string& level, const std::string& levelNo);
  static void logLevelCompleted(const std::string& world, const std::string& level, const std::string& levelNo);
  static void logDesignEvent(const std::string& eventName);
  static void spent_virtual_currency(const std::string& currency, int32_t amount);
  static void earn_virtual_currency(const std::string& currency, int32_t amount);
  static void upgrade_item(const std::string& name, const std::string& details);
  static int32_t getConsentValue();
};
