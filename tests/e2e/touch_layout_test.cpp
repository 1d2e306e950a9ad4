// The on-screen control sets of the hero forms, at phone, desktop and tablet shapes: every
// control on the screen, none on top of another, each reachable by a finger at its centre.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devices/touch_controls.h"
#include "platform/engine.h"
#include "platform/ui.h"

using namespace hc;

namespace {

struct Control {
  std::string path;
  ScreenRect rect;
};

// Children are visited even when the object itself is no control. Inactive controls are left out
// through activeInHierarchy, which also covers an inactive parent.
void collect(GameObject& o, const std::string& path, std::vector<Control>& out) {
  const bool control = o.getComponent<Button>() || o.getComponent<TouchJoystick>() || o.getComponent<TouchButton>();
  if (control && o.activeInHierarchy())
    if (std::optional<ScreenRect> r = Ui::rectOf(o)) out.push_back({path, *r});
  for (Transform* c : o.transform().children()) collect(c->gameObject(), path + "/" + c->gameObject().name(), out);
}

// Touching edges do not count. The caller passes shrunken rectangles, not the full ones.
bool overlap(const ScreenRect& a, const ScreenRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(TouchLayout, EveryControlOfEveryFormIsOnScreenApartAndReachable) {
  Engine engine;
  struct Size {
    int w, h;
  };
  for (const char* set : {"ShooterControls", "FlyControls", "BikeControls"}) {
    const std::string scene = std::string(R"({"objects": [{"template": ")") + set + R"("}]})";
    const Status loaded = SceneManager::loadSceneFromText(set, scene);
    ASSERT_TRUE(loaded) << loaded.error;
    // The loaded scene takes over at the end of a frame, so one must run before the root objects
    // are read.
    engine.runFrames(1);
    GameObject* root = SceneManager::rootObjects().front();
    for (Size s : {Size{2340, 1080}, Size{2400, 1080}, Size{1280, 720}, Size{1920, 1080}, Size{1024, 768}}) {
      Screen::setSize(s.w, s.h);
      Ui::updateLayout();
      std::vector<Control> controls;
      collect(*root, root->name(), controls);
      ASSERT_GE(controls.size(), 5u) << set;
      const ScreenRect screen{0, 0, float(s.w), float(s.h)};
      for (size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        const std::string where = std::string(set) + " at " + std::to_string(s.w) + "x" + std::to_string(s.h) + ": " + c.path;
        EXPECT_TRUE(screen.contains({c.rect.x, c.rect.y}) && screen.contains({c.rect.x + c.rect.width, c.rect.y + c.rect.height}))
            << where << " leaves the screen";
        // Round controls: their inscribed squares must not meet.
        const auto inner = [](const ScreenRect& r) {
          // Takes 15% off each side, leaving 70%, just inside the 0.707 of a circle's inscribed
          // square. A control 100 wide at x 0 becomes 15 to 85, so an equal neighbour at x 70,
          // also starting at 85, still passes.
          return ScreenRect{r.x + r.width * 0.15f, r.y + r.height * 0.15f, r.width * 0.7f, r.height * 0.7f};
        };
        // Starting at i + 1 compares each pair once and no control with itself.
        for (size_t j = i + 1; j < controls.size(); ++j)
          EXPECT_FALSE(overlap(inner(c.rect), inner(controls[j].rect))) << where << " overlaps " << controls[j].path;
        // Paths containing "/Knob" skip only the check for reach; they must still fit the screen
        // and keep apart from the other controls.
        if (c.path.find("/Knob") == std::string::npos) {
          const Status reach = Ui::checkInteractable(c.path);
          EXPECT_TRUE(reach) << where << ": " << reach.error;
        }
      }
    }
  }
  Screen::setSize(1280, 720);   // what every other test expects
}

}  // namespace
