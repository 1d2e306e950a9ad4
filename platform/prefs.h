// Preference store: integer entries by key (coins, unlocked levels, consent, ...).
//
//   Prefs::setInt("coins", Prefs::getInt("coins") + 10);
//   if (!Prefs::has("consent")) showConsentDialog();
//
// One store for the whole game, reached through static calls. Reads come from memory
// (loaded at open) and never touch the disk. Changes apply to memory at once and are
// queued; the engine's endFrame() writes the frame's changes to <directory>/prefs.db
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

  // Engine side
  // Flushes and closes the current store, then opens <directory>/prefs.db, creating the
  // directory (0700) and the file (0600) as needed. One game at a time may hold a directory
  // (a lock file there, released when the store closes or the process ends). On failure the
  // store is an in-memory one and the Status says why: empty, or, when the file can be read
  // but not written, a copy of its entries (logged once; changes are not kept).
  static Status openAt(const std::string& directory);
  // The last open failed because another running game holds the directory: this one must not
  // go on as if it had the player's progress.
  static bool heldByAnotherGame();
  // HEROCITY_DATA_DIR if set, else $XDG_DATA_HOME/herocity, else ~/.local/share/herocity.
  static Status openDefault();
  static void useMemory();   // flushes and closes the current store; an empty in-memory one follows (tests)
  static void endFrame();    // once per frame: the frame's changes in one transaction; nothing queued, no work
  static void close();       // at quit: flush and close; afterwards as before any open call
  static std::string location();   // absolute path of the file in use, "" in memory
  // Where the player's data lives: HEROCITY_DATA_DIR, else $XDG_DATA_HOME/herocity, else
  // ~/.local/share/herocity ("" when none can be found). Other stores keep their files here too.
  static std::string defaultDirectory();
};

}  // namespace hc
