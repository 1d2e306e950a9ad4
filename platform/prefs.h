// Preference store: integer entries by key (coins, unlocked levels, consent, ...).
//
//   Prefs::setInt("coins", Prefs::getInt("coins") + 10);
//   if (!Prefs::has("consent")) showConsentDialog();
//
// One store for the whole game, reached through static calls. Reads come from memory
// (loaded at open) and never touch the disk. Changes apply to memory at once and are
// queued; the engine writes the frame's changes to <directory>/prefs.db
// in one transaction, which survives a killed process. A damaged file is moved aside
// to prefs.db.corrupt-<unix time> and reported in the log; a fresh store starts.
//
// Before any open call the store is an empty in-memory one (logged once), so code
// that uses it works in unit tests. All calls are thread-safe.
#pragma once

#include <string>

#include "platform/status.h"

namespace hc {

class Prefs {
public:
  Prefs() = delete;

  // Game side
  static bool has(const std::string& key);
  static int getInt(const std::string& key, int defaultValue = 0);   // defaultValue when absent
  static void setInt(const std::string& key, int value);             // setting the held value queues nothing
  static void remove(const std::string& key);
  static void save();   // writes the queued changes now; durable (also against power loss) when it returns
};

}  // namespace hc
