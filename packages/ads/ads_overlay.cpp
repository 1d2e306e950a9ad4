// The rewarded video's full-screen overlay, made of interface widgets over everything else:
// an opaque backdrop the player can tap, the video's picture and progress, the seconds left,
// and a close button once closable.
#include <cmath>
#include <string>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "packages/ads/ad_service_control.h"

namespace hc {
namespace {

constexpr int kOverlaySortOrder = 10000;   // above every canvas of the game

RectTransform& place(GameObject& o, Vector2 anchorMin, Vector2 anchorMax, Vector2 pivot, Vector2 size, Vector2 at) {
  auto* r = o.addComponent<RectTransform>();
  r->setAnchorMin(anchorMin);
  r->setAnchorMax(anchorMax);
  r->setPivot(pivot);
  r->setSizeDelta(size);
  r->setAnchoredPosition(at);
  return *r;
}

Text& label(GameObject& o, const std::string& text, int size) {
  auto* t = o.addComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->color = Color::white();
  t->alignment = TextAlignment::MiddleCenter;
  t->raycastTarget = false;
  return *t;
}

class AdOverlayWidgets final : public EngineSystem {
public:
  void frameEnd() override {
    AdServiceControl* ads = AdServiceControl::instance();
    const AdOverlay state = ads ? ads->overlay() : AdOverlay{};
    GameObject* root = root_.get();
    if (!state.showing) {
      if (root) destroy(root);
      root_.reset();
      return;
    }
    if (!root) {
      root = build();
      shownSeconds_ = -1;
    }
    const int seconds = int(std::ceil(state.secondsLeft));
    if (seconds != shownSeconds_) {   // rewritten once a second, not every frame
      shownSeconds_ = seconds;
      countdown_->text = seconds > 0 ? "Your reward is on its way: " + std::to_string(seconds) + " s" : "Thanks for watching!";
    }
    const float played = state.videoSeconds > 0 ? 1 - state.secondsLeft / state.videoSeconds : 1;
    progress_->setFillAmount(played);
    close_->setActive(state.closable);
  }

  void sceneUnloading() override { root_.reset(); }   // the scene's objects go; built again if still showing

private:
  GameObject* build() {
    GameObject* root = GameObject::create("RewardedVideoOverlay");
    auto* canvas = root->addComponent<Canvas>();
    canvas->sortOrder = kOverlaySortOrder;
    GameObject* backdrop = GameObject::create("Backdrop", &root->transform());
    place(*backdrop, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    // Opaque: a video covers the game entirely, nothing of the popup under it shows through.
    backdrop->addComponent<Image>()->color = Color(0.05f, 0.05f, 0.08f, 1.0f);
    // Tapping the video is what the service calls a click.
    backdrop->addComponent<Button>()->onClick.addListener([] {
      if (AdServiceControl* ads = AdServiceControl::instance()) ads->clickOverlay();
    });
    GameObject* icon = GameObject::create("Icon", &root->transform());
    place(*icon, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {132, 132}, {0, 170});
    auto* picture = icon->addComponent<Image>();
    picture->sprite = "icon_video";
    picture->color = Color(0.96f, 0.65f, 0.14f, 1);
    picture->raycastTarget = false;
    GameObject* track = GameObject::create("Progress", &root->transform());
    place(*track, {0.2f, 0.5f}, {0.8f, 0.5f}, {0.5f, 0.5f}, {0, 10}, {0, -90});
    auto* trackImage = track->addComponent<Image>();
    trackImage->color = Color(0.2f, 0.22f, 0.3f, 1);
    trackImage->raycastTarget = false;
    GameObject* fill = GameObject::create("Fill", &track->transform());
    place(*fill, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    progress_ = fill->addComponent<Image>();
    progress_->color = Color(0.96f, 0.65f, 0.14f, 1);
    progress_->raycastTarget = false;
    progress_->imageType = ImageType::Filled;
    progress_->setFillAmount(0);
    GameObject* title = GameObject::create("Title", &root->transform());
    place(*title, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 80}, {0, 60});
    label(*title, "Rewarded video", 48);
    GameObject* countdown = GameObject::create("Countdown", &root->transform());
    place(*countdown, {0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 50}, {0, -20});
    countdown_ = &label(*countdown, "", 28);
    close_ = GameObject::create("Close", &root->transform());
    place(*close_, {1, 1}, {1, 1}, {1, 1}, {160, 64}, {-24, -24});
    close_->addComponent<Image>()->color = Color(0.9f, 0.9f, 0.92f, 1);
    close_->addComponent<Button>()->onClick.addListener([] {
      if (AdServiceControl* ads = AdServiceControl::instance()) ads->closeOverlay();
    });
    GameObject* closeLabel = GameObject::create("Label", &close_->transform());
    place(*closeLabel, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    label(*closeLabel, "Close", 28).color = Color(0.1f, 0.1f, 0.12f, 1);
    root_ = root;
    return root;
  }

  ObjectRef root_;
  Text* countdown_ = nullptr;   // children of root_, valid while it is
  Image* progress_ = nullptr;
  int shownSeconds_ = -1;
  GameObject* close_ = nullptr;
};
HC_REGISTER_SYSTEM(AdOverlayWidgets);

}  // namespace
}  // namespace hc
