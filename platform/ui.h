// Interface widgets: canvases, rectangles, texts, images, buttons, sliders, pointer input.
//
// Sections: screen / layout (Canvas, RectTransform) / graphics (Text, Image) / controls
// (Button, Slider) / pointer input and the test API (Ui).
//
// Screen space is in pixels with the origin at the bottom-left corner and y pointing up; the
// window layer turns its own pointer coordinates into this before calling Ui::pointerDown.
// Every widget lives below a Canvas object; an object under a canvas without a RectTransform
// fills its parent's rectangle. Draw order: canvases by sort order (equal orders: the one
// activated later on top), then depth first inside a canvas, so children cover their parent and
// later siblings cover earlier ones. All of it is main-thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine.h"

namespace hc {

// ---------------------------------------------------------------- screen

// The size of the drawing surface. 1280 x 720 until the window layer sets it.
class Screen {
public:
  static int width();
  static int height();
  static void setSize(int width, int height);   // values below 1 are taken as 1
};

// A rectangle on the screen, in pixels.
struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;   // x, y: bottom-left corner
  Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
  bool operator==(const ScreenRect&) const = default;
};

// ---------------------------------------------------------------- layout

// The root of a tree of widgets, covering the whole screen. With scaleWithScreen its units are
// those of referenceResolution, scaled to the screen (matchWidthOrHeight 0 follows the width,
// 1 the height, between blends them); otherwise one unit is scaleFactor pixels. Deactivating
// the canvas object, or disabling this component, hides and disables everything under it. A
// canvas below another canvas is laid out and ordered as a plain element of the outer one.
class Canvas final : public Component {
  HC_COMPONENT(Canvas, Component)
public:
  Vector2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 0.5f;
  bool scaleWithScreen = true;
  float scaleFactor = 1;      // pixels per unit when not scaling with the screen
  int sortOrder = 0;          // higher is on top

  float pixelsPerUnit() const;   // the scale in effect for the current screen size

  void onActivated() override;
  void onDeactivated() override;
  static void reflect(Reflector<Canvas>& r) {
    r.HC_FIELD(referenceResolution).HC_FIELD(matchWidthOrHeight).HC_FIELD(scaleWithScreen)
        .HC_FIELD(scaleFactor).HC_FIELD(sortOrder);
  }

private:
  friend struct UiLayout;
  ScreenRect rect_;
  uint64_t order_ = 0;        // activation order, for equal sort orders
};

// Where a widget sits in its parent's rectangle, in canvas units. The anchors are fractions of
// the parent's rectangle (0, 0 bottom-left, 1, 1 top-right); the pivot is a fraction of this
// rectangle; anchoredPosition moves the pivot from the anchors' reference point; sizeDelta is
// what the rectangle adds to the anchors' span. The object's Transform scale (x, y) scales the
// rectangle and everything below it about the pivot; its position and rotation are not used.
class RectTransform final : public Component {
  HC_COMPONENT(RectTransform, Component)
public:
  Vector2 anchorMin() const { return anchorMin_; }
  Vector2 anchorMax() const { return anchorMax_; }
  Vector2 pivot() const { return pivot_; }
  Vector2 sizeDelta() const { return sizeDelta_; }
  Vector2 anchoredPosition() const { return anchoredPosition_; }
  void setAnchorMin(Vector2 v) { anchorMin_ = v; ++revision_; }
  void setAnchorMax(Vector2 v) { anchorMax_ = v; ++revision_; }
  void setPivot(Vector2 v) { pivot_ = v; ++revision_; }
  void setSizeDelta(Vector2 v) { sizeDelta_ = v; ++revision_; }
  void setAnchoredPosition(Vector2 v) { anchoredPosition_ = v; ++revision_; }

  // The rectangle on the screen as of the last layout (Ui::rectOf brings it up to date first).
  const ScreenRect& screenRect() const { return screenRect_; }

  // Data keys are the property names; the setters keep the layout's change count honest.
  static void reflect(Reflector<RectTransform>& r) {
    r.template field<&Self::anchorMin_>("anchorMin")
        .template field<&Self::anchorMax_>("anchorMax")
        .template field<&Self::pivot_>("pivot")
        .template field<&Self::sizeDelta_>("sizeDelta")
        .template field<&Self::anchoredPosition_>("anchoredPosition");
  }

private:
  friend struct UiLayout;
  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 sizeDelta_{100, 100};
  Vector2 anchoredPosition_;
  uint32_t revision_ = 0;
  ScreenRect screenRect_;
};

// ---------------------------------------------------------------- graphics

// Something drawn in a rectangle. A raycast target takes pointer input, so it also blocks
// whatever lies below it.
class Graphic : public Component {
  HC_COMPONENT(Graphic, Component)
public:
  Color color = Color::white();
  bool raycastTarget = true;
  ~Graphic() override = 0;   // only Text and Image are placed
  static void reflect(Reflector<Graphic>& r) { r.HC_FIELD(color).HC_FIELD(raycastTarget); }
};

enum class TextAlignment {
  UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

class Text final : public Graphic {
  HC_COMPONENT(Text, Graphic)
public:
  std::string text;
  int fontSize = 24;                     // in canvas units
  TextAlignment alignment = TextAlignment::UpperLeft;
  bool wrapping = true;                  // wrap at the rectangle's width (else overflow)
  Text() { color = Color::black(); }
  static void reflect(Reflector<Text>& r) {
    r.HC_FIELD(text).HC_FIELD(fontSize).HC_FIELD(alignment).HC_FIELD(wrapping);
  }
};

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

// A picture or a plain coloured rectangle. A filled image shows fillAmount of itself: from the
// left (Horizontal), from the bottom (Vertical) or clockwise from the top (Radial360).
class Image final : public Graphic {
  HC_COMPONENT(Image, Graphic)
public:
  std::string sprite;                    // texture asset name; empty draws the colour alone
  ImageType imageType = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;

  float fillAmount() const { return clamp01(fillAmount_); }   // data written past the range reads clamped
  void setFillAmount(float amount);                            // clamped to [0, 1]; NaN reads as 0

  static void reflect(Reflector<Image>& r) {
    r.HC_FIELD(sprite).HC_FIELD(imageType).HC_FIELD(fillMethod)
        .template field<&Self::fillAmount_>("fillAmount")
        .HC_OP(setFillAmount);
  }

private:
  float fillAmount_ = 1;
};

// ---------------------------------------------------------------- controls

// A control that reacts to pointer presses on its object's rectangle (its own or a child's
// raycast-target graphic, or the control's own rectangle when it has no graphic).
// onPress runs when a pointer goes down on it, onRelease when that pointer comes up (anywhere)
// or the button is deactivated while held, onClick when the pointer comes up over the same
// button. A non-interactable button still catches the pointer but runs nothing.
class Button final : public Component {
  HC_COMPONENT(Button, Component)
public:
  bool interactable = true;
  Color normalColor = Color::white();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  EventList onClick;
  EventList onPress;
  EventList onRelease;

  bool isPressed() const { return pressedBy_ >= 0; }
  Color currentColor() const;   // the tint for the graphic: disabled, pressed or normal

  void onDeactivated() override;
  static void reflect(Reflector<Button>& r) {
    r.HC_FIELD(interactable).HC_FIELD(normalColor).HC_FIELD(pressedColor).HC_FIELD(disabledColor)
        .HC_FIELD(onClick).HC_FIELD(onPress).HC_FIELD(onRelease);
  }

private:
  friend struct UiPointers;
  int pressedBy_ = -1;   // the pointer holding it
};

// A value in [minValue, maxValue] (whole numbers when wholeNumbers), set by dragging across
// the rectangle from left to right or from code. onValueChanged runs on every change of the
// value, from either side; setting the value it already has runs nothing.
class Slider final : public Component {
  HC_COMPONENT(Slider, Component)
public:
  bool interactable = true;
  EventList onValueChanged;

  float value() const { return value_; }
  void setValue(float v);                  // clamped, rounded when whole numbers; raises the event
  void setValueWithoutNotify(float v);
  float minValue() const { return minValue_; }
  float maxValue() const { return maxValue_; }
  bool wholeNumbers() const { return wholeNumbers_; }
  void setMinValue(float v);               // the value follows into the new range
  void setMaxValue(float v);
  void setWholeNumbers(bool on);
  float normalizedValue() const;           // 0..1 across the range
  void setNormalizedValue(float t) { setValue(minValue_ + (maxValue_ - minValue_) * clamp01(t)); }

  void onCreated() override;               // brings the value from the scene file into range, silently
  static void reflect(Reflector<Slider>& r) {
    r.HC_FIELD(interactable)
        .template field<&Self::minValue_>("minValue")
        .template field<&Self::maxValue_>("maxValue")
        .template field<&Self::wholeNumbers_>("wholeNumbers")
        .template field<&Self::value_>("value")
        .HC_FIELD(onValueChanged)
        .HC_OP(setValue);
  }

private:
  friend struct UiPointers;
  float constrain(float v) const;
  float minValue_ = 0;
  float maxValue_ = 1;
  bool wholeNumbers_ = false;
  float value_ = 0;
  int draggedBy_ = -1;
};

// A control that follows the pointers pressed on its rectangle itself (on-screen sticks, drag
// areas, hold buttons). It catches pointers like a button; a pointer that went down on it
// reports every move and its release to it, wherever they happen.
class PointerHandler : public Component {
  HC_COMPONENT(PointerHandler, Component)
public:
  ~PointerHandler() override = 0;
  virtual void onPointerDown(int /*pointer*/, Vector2 /*screenPoint*/) {}
  virtual void onPointerMove(int /*pointer*/, Vector2 /*screenPoint*/) {}
  virtual void onPointerUp(int /*pointer*/, Vector2 /*screenPoint*/) {}
};

// ---------------------------------------------------------------- pointer input and the test API

class Ui {
public:
  // Pointer 0 is the mouse (or first touch); other ids are further touches, up to kMaxPointers.
  static constexpr int kMaxPointers = 10;
  static void pointerDown(Vector2 screenPoint) { pointerDown(0, screenPoint); }
  static void pointerUp(Vector2 screenPoint) { pointerUp(0, screenPoint); }
  static void pointerMove(Vector2 screenPoint) { pointerMove(0, screenPoint); }
  static void pointerDown(int pointer, Vector2 screenPoint);
  static void pointerUp(int pointer, Vector2 screenPoint);
  static void pointerMove(int pointer, Vector2 screenPoint);

  // The topmost active object under the point that takes pointer input, or nullptr.
  static GameObject* hitTest(Vector2 screenPoint);
  // The object's rectangle, after bringing the layout up to date; nothing when the object is
  // not below an active canvas.
  static std::optional<ScreenRect> rectOf(const GameObject& object);
  // Recomputes the layout when anything it depends on changed since the last time; cheap
  // otherwise. Runs every frame at rendering; queries call it themselves.
  static void updateLayout();
  static uint64_t layoutCount();   // how many times the layout was recomputed (tests, benchmarks)

  // For tests and the scenario runner: act on the button at a scene path ("Canvas/Menu/Play")
  // the way a finger would, through hit testing at its centre. A failure says why:
  // "no object at ...", "... has no Button", "... is inactive", "... has its Button disabled",
  // "... is not on an active canvas", "... is off screen", "... is covered by <path>",
  // "... takes no pointer input ...", "... is not interactable".
  static Status click(std::string_view path);
  // press and release also take the on-screen controls that follow their pointers (touch
  // sticks at their centre, hold buttons).
  static Status press(std::string_view path);      // holds it with a free touch
  static Status release(std::string_view path);    // lets go of a control press() holds
  static Status checkInteractable(std::string_view path);
};

}  // namespace hc

HC_ENUM_NAMES(hc::TextAlignment, UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight,
              LowerLeft, LowerCenter, LowerRight)
HC_ENUM_NAMES(hc::ImageType, Simple, Filled)
HC_ENUM_NAMES(hc::FillMethod, Horizontal, Vertical, Radial360)
