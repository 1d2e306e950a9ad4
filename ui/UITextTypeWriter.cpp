#include "ui/UITextTypeWriter.h"

HC_REGISTER_COMPONENT(UITextTypeWriter);

namespace {

// Bytes of the UTF-8 sequence that starts with `lead`: a character is never split, so the widget
// never holds half of one.
size_t characterLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

void UITextTypeWriter::onActivated() {
  txt = getComponent<hc::Text>();
  if (!txt) return;
  story = txt->text;
  txt->text.clear();
  startSequence("PlayText");
}

hc::Sequence UITextTypeWriter::PlayText() {
  co_await hc::Wait(0.5f);
  if (hc::AudioSource* sound = typerAudioSource.get(); sound && sound->isActiveAndEnabled()) sound->play();
  for (size_t i = 0; i < story.size();) {
    const size_t n = std::min(characterLength(static_cast<unsigned char>(story[i])), story.size() - i);
    if (hc::Text* text = txt.get()) text->text.append(story, i, n);
    i += n;
    co_await hc::Wait(0.05f);
  }
  // Disabled, not only stopped: later runs stay silent unless something enables it again.
  if (hc::AudioSource* sound = typerAudioSource.get()) sound->setEnabled(false);
}
