// Key bindings and the on-screen touch controls, driven through hc::Ui pointer events.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/devices/bindings.h"
#include "engine/devices/sdl_devices.h"
#include "engine/devices/touch_controls.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace {

using namespace hc;

// Runs the bindings on a made-up set of held keys, with no engine or input device involved. The
// axes start at zero, so the result comes from these keys alone. The name must be a known axis,
// since its index is used without a range check.
float axisOf(const Bindings& b, std::initializer_list<Key> held, std::string_view axis) {
  std::bitset<kKeyCount> keys;
  for (Key k : held) keys.set(size_t(k));
  std::array<float, kAxisCount> axes{};
  std::bitset<kButtonCount> buttons;
  b.apply(keys, axes, buttons);
  return axes[size_t(axisIndex(axis))];
}
// The same for a virtual button. Here bitset::test throws on an index out of range, so a misspelt
// name does not pass as a button that is not pressed.
bool buttonOf(const Bindings& b, std::initializer_list<Key> held, std::string_view button) {
  std::bitset<kKeyCount> keys;
  for (Key k : held) keys.set(size_t(k));
  std::array<float, kAxisCount> axes{};
  std::bitset<kButtonCount> buttons;
  b.apply(keys, axes, buttons);
  return buttons.test(size_t(buttonIndex(button)));
}

// A phone's back key is the same "go back" as Escape, so the menus need no second rule.
TEST(SdlKeysTest, ThePhonesBackKeyArrivesAsEscape) {
  EXPECT_EQ(keyFromScancode(SDL_SCANCODE_AC_BACK), Key::Escape);
  EXPECT_EQ(keyFromScancode(SDL_SCANCODE_ESCAPE), Key::Escape);
}

TEST(BindingsTest, DefaultsDriveTheVirtualAxesAndButtons) {
  const Bindings b = Bindings::defaults();
  EXPECT_EQ(axisOf(b, {Key::D}, "Horizontal"), 1);
  EXPECT_EQ(axisOf(b, {Key::Left}, "Horizontal"), -1);
  // Opposite directions add up, so +1 and -1 held together give 0 and neither key wins.
  EXPECT_EQ(axisOf(b, {Key::A, Key::D}, "Horizontal"), 0);
  EXPECT_EQ(axisOf(b, {Key::W}, "Vertical"), 1);
  // Mouse buttons are ordinary entries in the set of keys, so a binding can mix them with the
  // keyboard.
  EXPECT_EQ(axisOf(b, {Key::Mouse1}, "Aim"), 1);
  EXPECT_TRUE(buttonOf(b, {Key::LeftShift}, "Run"));
  EXPECT_TRUE(buttonOf(b, {Key::RightShift}, "Sprint"));
  EXPECT_TRUE(buttonOf(b, {Key::Q}, "Aim Shoulder"));
  EXPECT_FALSE(buttonOf(b, {Key::Space}, "Jump"));   // Space stays a developer key
  EXPECT_TRUE(buttonOf(b, {Key::J}, "Jump"));
  EXPECT_TRUE(buttonOf(b, {Key::F}, "Fly"));
  EXPECT_TRUE(buttonOf(b, {Key::Mouse0}, "Fire"));
  EXPECT_TRUE(buttonOf(b, {Key::E}, "Cover"));
  EXPECT_TRUE(buttonOf(b, {Key::E}, "Ascend"));   // the bike has no cover, the hero on foot no altitude
  // The powers' keys are their own: nothing else moves with G or V.
  for (size_t i = 0; i < kButtonCount; ++i) {
    // Compares each button with whether its name is the expected one, so the loop checks that G
    // presses Rope and also that it presses nothing else. The next line does the same for V and
    // Web.
    EXPECT_EQ(buttonOf(b, {Key::G}, kButtonNames[i]), kButtonNames[i] == "Rope") << kButtonNames[i];
    EXPECT_EQ(buttonOf(b, {Key::V}, kButtonNames[i]), kButtonNames[i] == "Web") << kButtonNames[i];
  }
  // No action is for fingers alone: every virtual button has a key.
  for (size_t i = 0; i < kButtonCount; ++i) EXPECT_FALSE(b.buttons[i].empty()) << kButtonNames[i];
}

TEST(BindingsTest, FileOverridesWhatItNamesAndBadFilesFallBack) {
  Bindings b;
  // One button and one half of an axis are named here. The checks below show that the file's list
  // takes the place of the default keys and is not added to them.
  ASSERT_TRUE(Bindings::parse(R"({"buttons": {"Jump": ["Return"]}, "axes": {"Horizontal": {"positive": ["L"]}}})", "b.json", b));
  EXPECT_TRUE(buttonOf(b, {Key::Return}, "Jump"));
  EXPECT_FALSE(buttonOf(b, {Key::J}, "Jump"));
  EXPECT_EQ(axisOf(b, {Key::L}, "Horizontal"), 1);
  // A drives this axis to the left by default. The file gives just the positive side, so the
  // negative side ends up without keys and A yields 0.
  EXPECT_EQ(axisOf(b, {Key::A}, "Horizontal"), 0);   // the listed axis is replaced whole
  EXPECT_EQ(axisOf(b, {Key::W}, "Vertical"), 1);     // others keep their defaults

  struct Bad {
    const char* text;
    const char* why;
  };
  // Each error starts with the file name and, where there is one, the path to the faulty entry,
  // such as buttons.Jump[0] for the first key in the list. A repeated name is an error too, so one
  // of two entries is never silently dropped.
  for (Bad bad : {Bad{"{", "b.json: parse error at line 1"}, {R"({"buttons": {"Dance": ["A"]}})", "b.json: buttons.Dance: unknown button"},
                  {R"({"buttons": {"Jump": ["Hyper"]}})", "b.json: buttons.Jump[0]: unknown key \"Hyper\""},
                  {R"({"axes": {"Vertical": {"up": ["W"]}}})", "b.json: axes.Vertical: unknown field \"up\""},
                  {R"({"buttons": {"Jump": ["J"], "Jump": ["K"]}})", "b.json: buttons: duplicate key \"Jump\""},
                  {R"({"keys": {}})", "b.json: unknown field \"keys\""}}) {
    Bindings out;
    Status st = Bindings::parse(bad.text, "b.json", out);
    EXPECT_FALSE(st) << bad.text;
    // The expected text has to occur somewhere in the message, so more detail may follow it.
    EXPECT_NE(st.error.find(bad.why), std::string::npos) << st.error;
  }

  // Valid JSON of the wrong type, a number where a list of keys belongs. Where parse returns an
  // error to its caller, load logs it and still gives usable bindings.
  const std::string path = testing::TempDir() + "/bindings_bad.json";
  std::ofstream(path) << R"({"buttons": {"Jump": 3}})";
  LogCapture log;
  Bindings loaded = Bindings::load(path);
  EXPECT_TRUE(log.contains("using the default bindings"));
  EXPECT_TRUE(buttonOf(loaded, {Key::J}, "Jump"));
  std::remove(path.c_str());
  EXPECT_TRUE(buttonOf(Bindings::load(path), {Key::J}, "Jump"));   // missing: defaults, quietly
}

TEST(BindingsTest, ConfigDirectoryComesFromXdgThenHome) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the pointer from getenv. An unset variable also
  // gives an empty string here, so oldXdg is what tells the two apart at the end.
  const std::string keep = oldXdg ? oldXdg : "";
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(Bindings::defaultPath(), "/cfg/herocity/bindings.json");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/p", 1);
  EXPECT_EQ(Bindings::defaultPath(), "/home/p/.config/herocity/bindings.json");
  if (oldXdg) setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
}

// Controls on a 1280 x 720 canvas (one unit per pixel), placed by centre and size.
class TouchTest : public ::testing::Test {
protected:
  // Both anchors sit at the canvas's zero corner, so the position is a distance from that corner
  // and the size is absolute. A centre of {200, 200} with size {200, 200} covers 100 to 300 both
  // ways. The rectangle is added before the control that is placed by it.
  template <class T> T* control(const char* name, Vector2 centre, Vector2 size) {
    GameObject* o = GameObject::create(name, &canvas->transform());
    auto* r = o->addComponent<RectTransform>();
    r->setAnchorMin({0, 0});
    r->setAnchorMax({0, 0});
    r->setSizeDelta(size);
    r->setAnchoredPosition(centre);
    return o->addComponent<T>();
  }
  // The tests send pointer events first and then step once, because the virtual axes and buttons
  // show the effect after the step, not right after the event.
  void frame() { engine.step(1.0 / 60); }

  // Declared before the canvas on purpose: members are initialized in this order, and the canvas
  // initializer already creates game objects, so the engine has to exist by then.
  Engine engine{EngineSettings{.loadProject = false}};
  GameObject* canvas = [] {
    GameObject* c = GameObject::create("Canvas");
    c->addComponent<Canvas>();
    return c;
  }();
};

TEST_F(TouchTest, JoystickFeedsTwoAxesUntilReleased) {
  // The radius is 100, so a touch at x = 250 is 50 from the centre and gives 50 / 100 = 0.5.
  auto* stick = control<TouchJoystick>("Stick", {200, 200}, {200, 200});
  Ui::pointerDown(1, {250, 200});      // half the radius to the right
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 0.5f);
  EXPECT_FLOAT_EQ(Input::getAxis("Vertical"), 0);
  // 300 units above the centre is three times the radius, yet the value stops at length 1. The
  // finger is also outside the control by now, so the drag stays with the stick it began on.
  Ui::pointerMove(1, {200, 500});      // far above: clamped to the rim
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Vertical"), 1);
  EXPECT_FLOAT_EQ(stick->value().length(), 1);
  Ui::pointerUp(1, {200, 500});
  frame();
  EXPECT_EQ(Input::getAxis("Vertical"), 0);

  Ui::pointerDown(1, {150, 200});
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), -0.5f);
  // The pointer is still down when the stick is hidden, so no release event arrives to reset it.
  // The axis has to return to 0 without one, or the hero would keep walking.
  stick->gameObject().setActive(false);   // hidden while held: the axes rest
  frame();
  EXPECT_EQ(Input::getAxis("Horizontal"), 0);
  Ui::pointerUp(1, {150, 200});
}

TEST_F(TouchTest, DragAreaReportsMotionForOneFrame) {
  control<TouchDragArea>("Look", {900, 360}, {700, 720});
  Ui::pointerDown(2, {900, 300});
  Ui::pointerMove(2, {920, 300});
  // Both moves fall within one frame and are summed: 20 + 20 across and 0 - 10 down give 40 and
  // -10, which become 4.0 and -1.0.
  Ui::pointerMove(2, {940, 290});
  frame();
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 4.0f);   // 40 pixels at 0.1
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse Y"), -1.0f);
  frame();                                             // no motion: nothing
  EXPECT_EQ(Input::getAxis("Mouse X"), 0);
  Ui::pointerUp(2, {940, 290});
  Ui::pointerMove(2, {999, 290});                      // not pressed: ignored
  frame();
  EXPECT_EQ(Input::getAxis("Mouse X"), 0);
}

TEST_F(TouchTest, ButtonHoldsItsVirtualButtonWhilePressed) {
  // The button covers x from 1040 to 1160 and y from 40 to 160, so the release at {10, 10} and the
  // later touch at {5, 5} are both well outside it.
  auto* jump = control<TouchButton>("Jump", {1100, 100}, {120, 120});
  Ui::pointerDown(3, {1100, 100});
  frame();
  EXPECT_TRUE(Input::getButtonDown("Jump"));
  frame();
  EXPECT_TRUE(Input::getButton("Jump"));
  // The press is reported as new for one frame, while getButton stays true for as long as the
  // finger is down.
  EXPECT_FALSE(Input::getButtonDown("Jump"));
  Ui::pointerUp(3, {10, 10});          // released anywhere
  frame();
  EXPECT_TRUE(Input::getButtonUp("Jump"));
  EXPECT_FALSE(jump->isHeld());

  // A tap between two frames still reads as a press.
  Ui::pointerDown(3, {1100, 100});
  // Pressed and released before any step, so looking at the held state during the frame would find
  // nothing. The press has to be remembered until a frame has reported it.
  Ui::pointerUp(3, {1100, 100});
  frame();
  EXPECT_TRUE(Input::getButtonDown("Jump"));
  Ui::pointerDown(4, {5, 5});          // beside it: nothing
  frame();
  // This covers two things: the short tap has ended after its one frame, and the new touch beside
  // the button did not press it.
  EXPECT_FALSE(Input::getButton("Jump"));
  Ui::pointerUp(4, {5, 5});
}

TEST_F(TouchTest, ButtonsHoldASecondButtonOrAnAxisAndCanToggle) {
  auto* run = control<TouchButton>("Run", {900, 100}, {120, 120});
  run->button = "Run";
  // One finger holds both virtual buttons, and they are released together when it lifts.
  run->secondButton = "Sprint";
  auto* aim = control<TouchButton>("Aim", {700, 100}, {120, 120});
  aim->button = "";
  // This control drives an axis instead of a button, and with toggle set each tap flips it between
  // 1 and 0 whether or not a finger stays on it.
  aim->axis = "Aim";
  aim->toggle = true;
  frame();
  Ui::pointerDown(1, {900, 100});
  // A second finger taps Aim while the first still holds Run. Pointers are told apart by their
  // number, so neither disturbs the other.
  Ui::pointerDown(2, {700, 100});
  Ui::pointerUp(2, {700, 100});
  frame();
  EXPECT_TRUE(Input::getButton("Run"));
  EXPECT_TRUE(Input::getButton("Sprint"));
  EXPECT_EQ(Input::getAxis("Aim"), 1);    // on after one tap
  Ui::pointerUp(1, {900, 100});
  frame();
  EXPECT_FALSE(Input::getButton("Sprint"));
  // Lifting the first finger releases Run and Sprint, but the toggled axis belongs to another
  // control and keeps its value until that one is tapped again.
  EXPECT_EQ(Input::getAxis("Aim"), 1);    // still on
  Ui::pointerDown(2, {700, 100});
  Ui::pointerUp(2, {700, 100});
  frame();
  EXPECT_EQ(Input::getAxis("Aim"), 0);    // off at the next
}

}  // namespace
