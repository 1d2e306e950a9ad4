// The engine's side of the preference store: opening, the per-frame write and closing. Game
// code uses platform/prefs.h; the engine, app/ and tests use this as well.
#pragma once

#include <string>

#include "platform/prefs.h"

namespace hc {

class PrefsStore {
public:
  PrefsStore() = delete;
  // Flushes and closes the current store, then opens <directory>/prefs.db, creating the
  // directory (0700) and the file (0600) as needed. On failure the store is an empty
  // in-memory one and the Status says why.
  static Status openAt(const std::string& directory);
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
