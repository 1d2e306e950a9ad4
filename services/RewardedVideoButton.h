// The look of a rewarded-video control while its video loads: the label says so and a ring
// turns, instead of the button looking dead after a press that only asked for a video.
#pragma once

#include <string>

#include "platform/ui.h"

class RewardedVideoButton : public hc::Script {
  HC_COMPONENT(RewardedVideoButton, hc::Script)
public:
  hc::Ref<hc::Text> label;           // the control's words
  std::string readyText;             // "" keeps the label's scene text
  std::string loadingText = "Loading video...";
  hc::Ref<hc::Image> spinner;        // a radially filled ring, shown only while loading; optional
  hc::ObjectRef readyIcon;           // the video icon, hidden while the ring turns in its place; optional

  void onFirstFrame() override;
  void onFrame() override;

  bool loading() const { return loading_; }

  static void reflect(hc::Reflector<RewardedVideoButton>& r) {
    r.HC_FIELD(label).HC_FIELD(readyText).HC_FIELD(loadingText).HC_FIELD(spinner).HC_FIELD(readyIcon);
  }

private:
  void show(bool nowLoading);
  bool loading_ = false;
  float turn_ = 0;
};
