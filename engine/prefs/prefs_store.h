// The engine's side of the preference store: opening, the per-frame write and closing. Game
// code uses platform/prefs.h; the engine, app/ and tests use this as well.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/prefs.h"

namespace hc {

class PrefsStore {
public:
  PrefsStore() = delete;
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
  // Every entry, sorted by key (a replay's end state, tools).
  static std::vector<std::pair<std::string, int>> entries();
  // Where the player's data lives: HEROCITY_DATA_DIR, else $XDG_DATA_HOME/herocity, else
  // ~/.local/share/herocity ("" when none can be found). Other stores keep their files here too.
  static std::string defaultDirectory();
};

}  // namespace hc
