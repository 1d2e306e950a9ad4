// The game's remote switches: registers their defaults, fetches once per run, answers lookups.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/remote_config.h"

class RemoteValues {
public:
  static RemoteValues& Instance();   // the shared instance, created on first use

  bool is_initialized = false;
  // Key and default, in registration order.
  std::vector<std::pair<std::string, int>> defaults;

  void iniliaze();
  hc::FetchTask FetchDataAsync();
  void FetchComplete(const hc::FetchTask& fetchTask);
  hc::RemoteValue getRemoteValue(const std::string& key);
  void log(const std::string& msg);

  // A remote switch: on when the key's value reads as the 64-bit integer 1.
  static bool IsSwitchOn(const std::string& key);
};
