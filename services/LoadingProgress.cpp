/*
 * Each activation empties the bar, then a per-frame loop passes the elapsed fraction to show.
 */
#include "services/LoadingProgress.h"

HC_REGISTER_COMPONENT(LoadingProgress);

void LoadingProgress::onActivated() {
  show(0);
  startSequence(Fill());
}

void LoadingProgress::show(float fraction) {
  if (hc::Image* b = bar.get()) b->setFillAmount(fraction);
  if (hc::Text* t = label.get()) {
    const std::string& words = fraction >= 1 && !doneText.empty() ? doneText : busyText;
    if (t->text != words) t->text = words;
  }
}

hc::Sequence LoadingProgress::Fill() {
  float elapsed = 0;
  while (elapsed < seconds) {
    show(elapsed / seconds);
    co_await hc::NextFrame();
    elapsed += hc::Time::unscaledDeltaTime();
  }
  // Reached at once when seconds is 0, so the division above never sees zero.
  show(1);
}
