// The engine's side of the ad service: settings, the per-frame clock, and what tests and the
// scenario runner drive (deterministic loads, availability, the end of a video). Game code uses
// platform/ads.h only.
#pragma once

#include <string>

#include "platform/ads.h"

namespace hc {

class AdServiceControl : public AdService {
public:
  // The running service, or nullptr while it is absent (setPresent(false)).
  static AdServiceControl* instance();
  static void setPresent(bool present);

  // Engine side ---------------------------------------------------------------
  bool initialised() const;
  bool consent() const;
  // Settings of a placement; placements not configured use the file's "default" entry.
  void configure(int placement, const AdPlacementSettings& settings);
  // Reads <assetsDir>/config/ads.json; a missing or bad file logs and keeps what was set.
  bool loadSettings(const std::string& assetsDir);
  // Moves the clocks by realSeconds and delivers queued events; the frame hook calls this.
  void update(float realSeconds);

  // Tests and the scenario runner -------------------------------------------------
  // Deterministic mode: a load completes after `loadFrames` updates and always fills; a shown
  // video plays until completeShow() or closeShow().
  void setDeterministic(bool on, int loadFrames = 1);
  bool deterministic() const;
  void setAvailable(bool available);   // every placement has (or has not) a loaded video
  void completeShow();                 // the playing video reached its end (Completed)
  void closeShow();                    // the player closed it (Closed), whether complete or not
  int loadCalls(int placement) const;  // calls since the last reset()
  int showCalls(int placement) const;
  // Forgets everything (settings, videos, counters, queued events, subscriptions); present again.
  void reset();


private:
  AdServiceControl() = default;
};

}  // namespace hc
