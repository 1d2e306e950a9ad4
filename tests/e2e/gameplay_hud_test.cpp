// The real "GamePlay" scene's heads-up display, panels and dialogs at phone, desktop and tablet
// shapes: everything on the screen, the HUD clear of the shooter's controls, and every panel's
// buttons reachable by a finger when the panel is up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/prefs/prefs_store.h"
#include "gameplay/Constants.h"
#include "platform/engine.h"
#include "platform/ui.h"

using namespace hc;

namespace {

// The comparisons are strict, so rectangles that only share an edge do not overlap: a spanning x 0
// to 10 and b starting at x 10 gives 10 < 10, which is false.
bool overlap(const ScreenRect& a, const ScreenRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// A missing object or one without a rectangle is recorded as a failure that does not stop the
// test; the caller then goes on with an all-zero rectangle, so the remaining paths are still
// checked.
ScreenRect rectAt(const std::string& path) {
  GameObject* o = SceneManager::findPath(path);
  EXPECT_NE(o, nullptr) << path;
  std::optional<ScreenRect> r = o ? Ui::rectOf(*o) : std::nullopt;
  EXPECT_TRUE(r.has_value()) << path << " is not on an active canvas";
  return r.value_or(ScreenRect{});
}

// An inactive object ends the descent, so nothing below it is listed. The path grows by one name
// per level and is later handed to Ui::checkInteractable to find the same object again.
void collectControls(GameObject& o, const std::string& path, std::vector<std::pair<std::string, ScreenRect>>& out) {
  if (!o.activeInHierarchy()) return;
  if (o.getComponent<Button>() || o.getComponent<PointerHandler>())
    if (o.name() != "Look")   // the look area spans the right of the screen under everything
      if (auto r = Ui::rectOf(o)) out.push_back({path, *r});
  for (Transform* c : o.transform().children()) collectControls(c->gameObject(), path + "/" + c->gameObject().name(), out);
}

TEST(GameplayHud, EveryElementFitsAndTheHudStaysClearOfTheControls) {
  PrefsStore::useMemory();
  Constants::resetRunState();
  Engine engine;
  ASSERT_TRUE(SceneManager::loadScene("GamePlay"));
  engine.runFrames(2);
  const char* hud[] = {"Gameplay HUD Canvas/Minimap", "Gameplay HUD Canvas/Health Bar", "Gameplay HUD Canvas/Tornado Bar",
                       "Gameplay HUD Canvas/Wanted/Slot 1", "Gameplay HUD Canvas/Wanted/Slot 5",
                       "Gameplay HUD Canvas/Coins", "Gameplay HUD Canvas/Pause", "Gameplay HUD Canvas/Top Corner"};
  const char* panels[] = {"Objective Canvas/Incoming Call", "Objective Canvas/Starting Objective",
                          "Objective Canvas/Agent Talk", "Objective Canvas/Final Objective",
                          "Objective Canvas/Ad Countdown", "Dialog Canvas/Pause", "Dialog Canvas/Level Fail",
                          "Dialog Canvas/Level Fail Mission", "Dialog Canvas/Level Complete", "Dialog Canvas/Health Popup"};
  struct Size {
    int w, h;
  };
  for (Size s : {Size{2340, 1080}, Size{1280, 720}, Size{1024, 768}}) {
    const std::string at = " at " + std::to_string(s.w) + "x" + std::to_string(s.h);
    Screen::setSize(s.w, s.h);
    // Rectangles are read from the last layout, so it has to be recomputed after each change of
    // screen size before anything is measured.
    Ui::updateLayout();
    const ScreenRect screen{0, 0, float(s.w), float(s.h)};
    // Two opposite corners are enough, because the rectangles are upright.
    auto inside = [&](const ScreenRect& r) {
      return screen.contains({r.x, r.y}) && screen.contains({r.x + r.width, r.y + r.height});
    };
    std::vector<std::pair<std::string, ScreenRect>> controls;
    collectControls(*SceneManager::findPath("Shooter Controls"), "Shooter Controls", controls);
    // With an empty list the overlap loop below would pass without checking anything, so too few
    // controls stops the test.
    ASSERT_GE(controls.size(), 5u);
    for (const char* path : hud) {
      const ScreenRect r = rectAt(path);
      EXPECT_TRUE(inside(r)) << path << at << " leaves the screen";
      for (const auto& [control, rect] : controls) {
        EXPECT_FALSE(overlap(r, rect)) << path << at << " covers " << control;
      }
      for (const char* other : hud) {
        // A pair is skipped when either path lies under "Wanted"; those slots are still held to
        // the screen edges and kept off the controls.
        const bool star = std::string(other).find("Wanted") != std::string::npos ||
                          std::string(path).find("Wanted") != std::string::npos;
        if (std::string(other) != path && !star) {
          EXPECT_FALSE(overlap(r, rectAt(other))) << path << at << " overlaps " << other;
        }
      }
    }
    for (const char* panel : panels) {
      GameObject* p = SceneManager::findPath(panel);
      // Panels are shown one at a time and hidden again at the end of the loop, so an earlier
      // panel cannot cover the buttons of the next one.
      p->setActive(true);
      Ui::updateLayout();
      if (GameObject* card = SceneManager::findPath(std::string(panel) + "/Panel")) {
        EXPECT_TRUE(inside(*Ui::rectOf(*card))) << panel << at << " leaves the screen";
      }
      std::vector<std::pair<std::string, ScreenRect>> buttons;
      collectControls(*p, panel, buttons);
      // The countdown is the one panel expected to have no buttons. Comparing the two flags for
      // equality fails both when another panel has none and when the countdown gains one.
      const bool hasButtons = std::string(panel).find("Countdown") == std::string::npos;
      EXPECT_EQ(!buttons.empty(), hasButtons) << panel << at;
      for (const auto& [button, rect] : buttons) {
        const Status reach = Ui::checkInteractable(button);
        EXPECT_TRUE(reach) << button << at << ": " << reach.error;
      }
      p->setActive(false);
    }
  }
  Screen::setSize(1280, 720);   // what every other test expects
}

}  // namespace
