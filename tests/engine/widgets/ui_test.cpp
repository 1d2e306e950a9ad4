// Widgets: layout, fill amounts, hit testing, pointer dispatch, sliders and the test API.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/ui.h"

namespace {

using namespace hc;

// A canvas at the default 1280 x 720 screen (one unit is one pixel) and helpers to place
// widgets by centre and size.
class UiTest : public ::testing::Test {
protected:

  // A root object. A canvas with a higher sortOrder lies in front, whatever the order of creation.
  GameObject* canvas(const char* name, int sortOrder = 0) {
    GameObject* o = GameObject::create(name);
    o->addComponent<Canvas>()->sortOrder = sortOrder;
    return o;
  }
  // Anchored at the parent's bottom-left corner, so `centre` is in the parent's units.
  GameObject* image(const char* name, GameObject* parent, Vector2 centre, Vector2 size) {
    // With both anchors on one point, sizeDelta is the plain size. A widget at {100, 100} sized
    // {50, 50} directly under a canvas spans 75 to 125 each way.
    GameObject* o = GameObject::create(name, &parent->transform());
    auto* r = o->addComponent<RectTransform>();
    r->setAnchorMin({0, 0});
    r->setAnchorMax({0, 0});
    r->setSizeDelta(size);
    r->setAnchoredPosition(centre);
    o->addComponent<Image>();
    return o;
  }
  // The listener keeps the pointer, so the counter has to live as long as the button can be
  // clicked. Several buttons may share one counter when a test needs only the total.
  Button* button(const char* name, GameObject* parent, Vector2 centre, Vector2 size, int* clicks) {
    auto* b = image(name, parent, centre, size)->addComponent<Button>();
    b->onClick.addListener([clicks] { ++*clicks; });
    return b;
  }

  // gtest builds a new fixture for each test, so each has its own engine, ready before its first
  // widget is created.
  Engine engine{EngineSettings{.loadProject = false}};
};

TEST_F(UiTest, LayoutFollowsAnchorsPivotScaleAndScreen) {
  GameObject* c = canvas("Canvas");
  GameObject* panel = GameObject::create("Panel", &c->transform());
  auto* pr = panel->addComponent<RectTransform>();
  pr->setAnchorMin({0.5f, 0});   // right half, full height, inset by 10 on every side
  pr->setAnchorMax({1, 1});
  pr->setSizeDelta({-20, -20});
  GameObject* corner = GameObject::create("Corner", &panel->transform());
  auto* cr = corner->addComponent<RectTransform>();
  cr->setAnchorMin({1, 1});
  cr->setAnchorMax({1, 1});
  cr->setPivot({1, 1});
  cr->setSizeDelta({100, 50});
  cr->setAnchoredPosition({-5, -5});
  GameObject* plain = GameObject::create("Plain", &panel->transform());   // no RectTransform: fills Panel

  // The anchors span x 640 to 1280 and y 0 to 720. The sizeDelta takes 20 off each extent, which
  // leaves 620 x 700, centred at 960, 360, with its lower left corner at 650, 10.
  EXPECT_EQ(Ui::rectOf(*panel), (ScreenRect{650, 10, 620, 700}));
  // Panel's top right corner is 1270, 710. The offset of -5 moves the pivot to 1265, 705, and as
  // the pivot is the widget's own top right corner, the size comes off it: 1165, 655.
  EXPECT_EQ(Ui::rectOf(*corner), (ScreenRect{1165, 655, 100, 50}));
  EXPECT_EQ(Ui::rectOf(*plain), Ui::rectOf(*panel));

  // The canvas keeps its 1280 x 720 units on a screen twice as large.
  Screen::setSize(2560, 1440);
  // Two pixels a unit now, so position and size both double.
  EXPECT_EQ(Ui::rectOf(*corner), (ScreenRect{2330, 1310, 200, 100}));

  // Scale applies about the pivot and carries to the children.
  Screen::setSize(1280, 720);
  panel->transform().setLocalScale({0.5f, 0.5f, 1});
  // Half of 620 x 700 about the pivot at 960, 360: the left edge is 960 - 155 = 805 and the bottom
  // is 360 - 175 = 185.
  EXPECT_EQ(Ui::rectOf(*panel), (ScreenRect{805, 185, 310, 350}));
  // Corner's top right lay 305, 345 from Panel's pivot. Halved, that is 1112.5, 532.5, and taking
  // off the halved size of 50 x 25 gives the expected corner.
  EXPECT_EQ(Ui::rectOf(*corner), (ScreenRect{1062.5f, 507.5f, 50, 25}));

  // Not below an active canvas: nothing.
  GameObject* loose = GameObject::create("Loose");
  loose->addComponent<RectTransform>();
  EXPECT_FALSE(Ui::rectOf(*loose));
  c->setActive(false);
  // Panel is still active itself; an inactive canvas above it is enough to leave it without a
  // rectangle.
  EXPECT_FALSE(Ui::rectOf(*panel));
}

TEST_F(UiTest, LayoutIsRecomputedOnlyWhenSomethingChanged) {
  GameObject* c = canvas("Canvas");
  GameObject* box = image("Box", c, {100, 100}, {50, 50});
  GameObject* plain = GameObject::create("Plain", &c->transform());
  engine.step(0.02);
  // Taken after a step, so the layout that the new widgets call for is already done and not
  // counted.
  uint64_t before = Ui::layoutCount();
  engine.runFrames(5, 0.02);
  Ui::hitTest({100, 100});
  EXPECT_EQ(Ui::layoutCount(), before);

  // True only for exactly one more layout: a change that goes unnoticed fails, and so does one
  // that causes two. The changes add up, so the rectangle checked at the end depends on all of
  // them.
  auto changed = [&](auto&& change) {
    uint64_t n = Ui::layoutCount();
    change();
    engine.step(0.02);
    return Ui::layoutCount() == n + 1;
  };
  EXPECT_TRUE(changed([&] { box->getComponent<RectTransform>()->setAnchoredPosition({200, 100}); }));
  EXPECT_TRUE(changed([&] { Screen::setSize(640, 360); }));
  EXPECT_TRUE(changed([&] { box->transform().setLocalScale({2, 2, 1}); }));
  // Plain has no RectTransform and fills the canvas, so the new parent leaves Box's origin where
  // it was.
  EXPECT_TRUE(changed([&] { box->transform().setParent(&plain->transform(), false); }));
  EXPECT_TRUE(changed([&] { c->getComponent<Canvas>()->referenceResolution = {640, 360}; }));
  // Box is centred at 200, 100 and its 50 x 50 doubles to 100 x 100, so it starts at 150, 50.
  EXPECT_EQ(Ui::rectOf(*box), (ScreenRect{150, 50, 100, 100}));   // one unit a pixel again, box scaled by 2
}

TEST_F(UiTest, FillAmountIsClampedWhenSet) {
  GameObject* c = canvas("Canvas");
  auto* img = image("Bar", c, {100, 100}, {200, 20})->getComponent<Image>();
  struct Case {
    float set, read;
  };
  // NAN needs a case of its own because every ordered comparison with it is false, so a plain
  // range check can let it through. It has to read as 0. The closing 1 shows that the upper limit
  // itself is accepted.
  for (Case k : {Case{0.25f, 0.25f}, Case{-0.5f, 0}, Case{1.7f, 1}, Case{NAN, 0}, Case{1, 1}}) {
    img->setFillAmount(k.set);
    EXPECT_EQ(img->fillAmount(), k.read) << k.set;
  }
  // Written by name (scene data, the scenario runner) past the range, it still reads clamped.
  ASSERT_TRUE(writeField(*img, "fillAmount", "3"));
  EXPECT_EQ(img->fillAmount(), 1);
  // kind says which member of the argument is in use, so it is set together with f. The amount is
  // 1 before the call, which makes the clamped 0 a visible change.
  OpArg below;
  below.kind = ArgKind::Float;
  below.f = -2;
  ASSERT_TRUE(callOperation(*img, "setFillAmount", below));
  EXPECT_EQ(img->fillAmount(), 0);
}

TEST_F(UiTest, ClickReachesOnlyTheTopmostWidget) {
  GameObject* back = canvas("Back", 5);
  GameObject* front = canvas("Front", 1);   // created later but sorted below Back
  int under = 0, over = 0, sibling = 0, otherCanvas = 0;
  // Under spans x 50 to 150 and Over 70 to 170. All three buttons cover x 100, but x 60 lies
  // outside Over.
  button("Under", back, {100, 100}, {100, 100}, &under);
  button("Over", back, {120, 100}, {100, 100}, &over);          // later sibling: on top
  button("Low", front, {100, 100}, {100, 100}, &otherCanvas);   // lower canvas: below both
  GameObject* glass = image("Glass", back, {100, 100}, {300, 300});
  glass->getComponent<Image>()->raycastTarget = false;          // drawn on top, lets pointers through
  GameObject* far = image("Far", front, {600, 100}, {100, 100});
  // The centre is in Far's units. Far starts at 550, 50, so {50, 50} is 600, 100 on the screen and
  // the button covers x 580 to 620.
  button("Sibling", far, {50, 50}, {40, 40}, &sibling);

  EXPECT_EQ(Ui::hitTest({100, 100}), GameObject::find("Back/Over"));
  Ui::pointerDown({100, 100});
  Ui::pointerUp({100, 100});
  EXPECT_EQ(over, 1);
  EXPECT_EQ(under + otherCanvas, 0);

  // Glass covers this point as well and still does not stop the press.
  Ui::pointerDown({60, 100});   // only Under and Low there; Back is higher
  Ui::pointerUp({60, 100});
  EXPECT_EQ(under, 1);
  EXPECT_EQ(otherCanvas, 0);

  // Raising the lower canvas swaps them.
  front->getComponent<Canvas>()->sortOrder = 9;
  // click() also checks that nothing covers the target, so it succeeds only because 9 now beats
  // Back's 5.
  ASSERT_TRUE(Ui::click("Front/Low"));
  EXPECT_EQ(otherCanvas, 1);

  // A child covers its parent: the inner button takes it, not the parent image.
  EXPECT_EQ(Ui::hitTest({600, 100}), GameObject::find("Front/Far/Sibling"));
  // Inside Far but left of and below Sibling, so the parent itself is hit.
  EXPECT_EQ(Ui::hitTest({570, 70}), far);
  // A canvas is no target by itself: where it has no widget the result is null.
  EXPECT_EQ(Ui::hitTest({1000, 600}), nullptr);
}

TEST_F(UiTest, PressOnALabelReachesItsButtonAndAnUpElsewhereIsNoClick) {
  GameObject* c = canvas("Canvas");
  int clicks = 0, presses = 0, releases = 0;
  Button* b = button("Play", c, {200, 200}, {160, 60}, &clicks);
  b->onPress.addListener([&] { ++presses; });
  b->onRelease.addListener([&] { ++releases; });
  // Without a RectTransform the label fills the button, so it is what the pointer meets first. The
  // press has to climb from it to the Button on its parent.
  GameObject* label = GameObject::create("Label", &b->transform());
  label->addComponent<Text>()->text = "Play";

  EXPECT_EQ(Ui::hitTest({200, 200}), label);
  Ui::pointerDown({200, 200});
  EXPECT_TRUE(b->isPressed());
  EXPECT_EQ(b->currentColor(), b->pressedColor);
  Ui::pointerUp({200, 200});
  EXPECT_EQ(clicks, 1);

  Ui::pointerDown({200, 200});
  // onRelease still fires when the pointer comes up elsewhere, so presses and releases stay in
  // pairs, 2 and 2, while clicks stays at 1.
  Ui::pointerUp({600, 600});   // slid off: released, not clicked
  EXPECT_EQ(presses, 2);
  EXPECT_EQ(releases, 2);
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, NonInteractableButtonIgnoresPointersButStillBlocks) {
  GameObject* c = canvas("Canvas");
  int below = 0, locked = 0, presses = 0;
  button("Below", c, {200, 200}, {100, 100}, &below);
  // Same place and size as Below but created later, so it lies on top.
  Button* b = button("Locked", c, {200, 200}, {100, 100}, &locked);
  b->onPress.addListener([&] { ++presses; });
  b->interactable = false;
  EXPECT_EQ(b->currentColor(), b->disabledColor);

  Ui::pointerDown({200, 200});
  Ui::pointerUp({200, 200});
  // A zero for below shows that the refused press is swallowed and not handed to the button
  // underneath.
  EXPECT_EQ(locked + presses + below, 0);
  EXPECT_FALSE(b->isPressed());

  b->interactable = true;
  Ui::pointerDown({200, 200});
  Ui::pointerUp({200, 200});
  EXPECT_EQ(locked, 1);
}

TEST_F(UiTest, TestApiSaysWhyAControlCannotBeUsed) {
  GameObject* c = canvas("Canvas");
  // Each widget in this menu has a single obstacle, so that each path leads to one message. Menu
  // fills the whole screen, which makes its units equal to pixels.
  GameObject* menu = image("Menu", c, {640, 360}, {1280, 720});
  int n = 0;
  button("Play", menu, {640, 400}, {200, 80}, &n);
  button("Shop", menu, {640, 200}, {200, 80}, &n)->interactable = false;
  button("Hidden", menu, {640, 600}, {200, 80}, &n)->gameObject().setActive(false);
  // Spans x 4900 to 5100 on a screen 1280 wide.
  button("Away", menu, {5000, 200}, {200, 80}, &n);
  image("Title", menu, {200, 600}, {200, 80});
  GameObject* popup = canvas("Popup", 3);
  // Same centre as Play and larger than it, on a canvas sorted in front.
  image("Blocker", popup, {640, 400}, {300, 100});

  struct Case {
    const char* path;
    const char* error;
  };
  const Case cases[] = {
      {"Canvas/Menu/Nope", "no object at Canvas/Menu/Nope"},
      {"Canvas/Menu/Title", "Canvas/Menu/Title has no Button"},
      {"Canvas/Menu/Hidden", "Canvas/Menu/Hidden is inactive"},
      {"Canvas/Menu/Play", "Canvas/Menu/Play is covered by Popup/Blocker"},
      {"Canvas/Menu/Shop", "Canvas/Menu/Shop is not interactable"},
      {"Canvas/Menu/Away", "Canvas/Menu/Away is off screen"},
  };
  // click() and checkInteractable() have to give the same text, and the shared counter n proves
  // that a refused click ran no listener.
  for (const Case& k : cases) {
    Status s = Ui::click(k.path);
    EXPECT_FALSE(s) << k.path;
    EXPECT_EQ(s.error, k.error);
    EXPECT_EQ(Ui::checkInteractable(k.path).error, k.error);
  }
  EXPECT_EQ(n, 0);

  popup->setActive(false);
  EXPECT_TRUE(Ui::checkInteractable("Canvas/Menu/Play"));
  EXPECT_TRUE(Ui::click("Canvas/Menu/Play"));
  EXPECT_EQ(n, 1);
  c->setActive(false);
  // Play's own flag is still on; the inactive canvas above it is what counts.
  EXPECT_EQ(Ui::click("Canvas/Menu/Play").error, "Canvas/Menu/Play is inactive");
}

TEST_F(UiTest, HoldToFireButtonsPressAndReleaseIndependently) {
  GameObject* c = canvas("Canvas");
  int clicks = 0;
  Button* gun = button("Gun", c, {1100, 100}, {100, 100}, &clicks);
  Button* missile = button("Missile", c, {1100, 250}, {100, 100}, &clicks);
  // Up on press and down on release, so 0 means the pairs match, and an extra release would show
  // as -1.
  int gunHeld = 0, missileHeld = 0;
  gun->onPress.addListener([&] { ++gunHeld; });
  gun->onRelease.addListener([&] { --gunHeld; });
  missile->onPress.addListener([&] { ++missileHeld; });
  missile->onRelease.addListener([&] { --missileHeld; });

  ASSERT_TRUE(Ui::press("Canvas/Gun"));
  ASSERT_TRUE(Ui::press("Canvas/Missile"));   // a second finger
  EXPECT_EQ(gunHeld + missileHeld, 2);
  EXPECT_EQ(Ui::press("Canvas/Gun").error, "Canvas/Gun is already pressed");
  ASSERT_TRUE(Ui::release("Canvas/Gun"));
  // Also shows that the refused second press fired no onPress, or one would be left over here.
  EXPECT_EQ(gunHeld, 0);
  EXPECT_EQ(missileHeld, 1);
  EXPECT_EQ(Ui::release("Canvas/Gun").error, "Canvas/Gun is not pressed");

  // Hiding a held button lets go of it.
  missile->gameObject().setActive(false);
  // The release comes without a click, as the count of 1 below confirms.
  EXPECT_EQ(missileHeld, 0);
  EXPECT_FALSE(missile->isPressed());
  EXPECT_EQ(clicks, 1);   // the gun's release over itself
}

TEST_F(UiTest, SliderClampsRoundsAndReportsEveryChange) {
  GameObject* c = canvas("Canvas");
  GameObject* o = image("Volume", c, {640, 100}, {400, 40});
  auto* s = o->addComponent<Slider>();
  int changes = 0;
  s->onValueChanged.addListener([&] { ++changes; });
  s->setMinValue(-80);
  s->setMaxValue(0);
  EXPECT_EQ(s->value(), 0);   // already in range: no change
  EXPECT_EQ(changes, 0);

  struct Case {
    float set, read;
  };
  // Each value differs from the one before it after clamping (-20, -80, 0, -40.4), which makes
  // four changes.
  for (Case k : {Case{-20, -20}, Case{-100, -80}, Case{15, 0}, Case{-40.4f, -40.4f}}) {
    s->setValue(k.set);
    EXPECT_FLOAT_EQ(s->value(), k.read) << k.set;
  }
  EXPECT_EQ(changes, 4);
  s->setValue(-40.4f);   // the same value
  EXPECT_EQ(changes, 4);
  // Rounding moves the value from -40.4 to -40, and this counts as a change although nobody set a
  // value.
  s->setWholeNumbers(true);
  EXPECT_EQ(s->value(), -40);
  EXPECT_EQ(changes, 5);
  s->setValueWithoutNotify(-10);
  EXPECT_EQ(changes, 5);

  // Dragging: the left edge is the minimum, the right edge the maximum.
  Ui::pointerDown({540, 100});   // a quarter of the way
  // The slider spans x 440 to 840, so 540 is 100 / 400 = 0.25 of the way, and -80 + 0.25 x 80 =
  // -60.
  EXPECT_EQ(s->value(), -60);
  // Past the right edge the drag stays at the maximum.
  Ui::pointerMove({2000, 100});
  EXPECT_EQ(s->value(), 0);
  Ui::pointerUp({2000, 100});
  Ui::pointerMove({440, 100});
  // x 440 would mean -80, but after the release a move no longer drags. The drag added two changes
  // to the five before it.
  EXPECT_EQ(s->value(), 0);
  EXPECT_EQ(changes, 7);
}

TEST_F(UiTest, SceneFilesPlaceWidgetsAndBindTheirEvents) {
  const char* scene = R"({"objects": [
    {"name": "Counter", "active": false},
    {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [640, 360]}],
     "children": [
      {"name": "Health", "components": [
        {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
         "sizeDelta": [200, 20], "anchoredPosition": [10, -10]},
        {"type": "Image", "imageType": "Filled", "fillMethod": "Radial360", "fillAmount": 0.5, "color": "#ff0000"}]},
      {"name": "Settings", "components": [
        {"type": "RectTransform", "sizeDelta": [200, 20]},
        {"type": "Slider", "minValue": -80, "maxValue": 0, "value": 7}]},
      {"name": "Go", "components": [
        {"type": "RectTransform", "anchoredPosition": [0, -100], "sizeDelta": [120, 40]},
        {"type": "Image"},
        {"type": "Button", "onClick": [{"target": "Counter", "op": "setActive", "arg": true}]}],
       "children": [{"name": "Label", "components": [{"type": "Text", "text": "Go", "alignment": "MiddleCenter"}]}]}
    ]}]})";
  ASSERT_TRUE(SceneManager::loadSceneFromText("UiScene", scene));
  engine.step(0.02);
  GameObject* health = GameObject::find("Canvas/Health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->getComponent<Image>()->fillAmount(), 0.5f);
  // In canvas units the top left corner is at 10, 350 and the widget is 20 high, so its bottom is
  // at 330. Doubled, that gives 20, 660 and 400 x 40.
  EXPECT_EQ(Ui::rectOf(*health), (ScreenRect{20, 660, 400, 40}));   // 640 x 360 units at twice the size
  EXPECT_EQ(GameObject::find("Canvas/Settings")->getComponent<Slider>()->value(), 0);   // brought into range
  EXPECT_EQ(GameObject::find("Canvas/Go/Label")->getComponent<Text>()->alignment, TextAlignment::MiddleCenter);

  ASSERT_TRUE(Ui::click("Canvas/Go"));
  // Counter starts inactive, so this shows both that an event can be bound to an inactive object
  // and that its true argument arrives.
  EXPECT_TRUE(SceneManager::findPath("Counter")->activeSelf());
}

}  // namespace
