// Canvases, layout, hit testing, pointer dispatch and the test API.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/ui.h"
#include "platform/engine.h"
#include "engine/input/input_system.h"


namespace hc {

HC_REGISTER_COMPONENT(Canvas);
HC_REGISTER_COMPONENT(RectTransform);
HC_REGISTER_COMPONENT(Text);
HC_REGISTER_COMPONENT(Image);
HC_REGISTER_COMPONENT(Button);
HC_REGISTER_COMPONENT(Slider);
PointerHandler::~PointerHandler() = default;

// ---------------------------------------------------------------- screen

namespace {
// The static reset at the end of the file restores these same two values, so change them together.
int g_screenWidth = 1280;
int g_screenHeight = 720;
}  // namespace

int Screen::width() { return g_screenWidth; }
int Screen::height() { return g_screenHeight; }
void Screen::setSize(int width, int height) {
  // At least one pixel each way keeps the logarithms in Canvas::pixelsPerUnit finite.
  g_screenWidth = std::max(1, width);
  g_screenHeight = std::max(1, height);
}

// ---------------------------------------------------------------- the system

namespace {

// A press reaches a single control, so at most one of the three references is set by it.
// UiPointers::up clears them, and a press on empty space leaves them all empty while down is still
// true.
struct Pointer {
  bool down = false;
  Vector2 at;
  Ref<Button> button;
  Ref<Slider> slider;
  Ref<PointerHandler> handler;
};

// Per engine: the active canvases, the layout's fingerprint and the pointers.
class UiSystem final : public EngineSystem {
public:
  // Rectangle queries and hit tests call updateLayout themselves too, so they do not depend on a
  // frame having been drawn.
  void render() override { Ui::updateLayout(); }

  std::vector<Canvas*> canvases;        // active and enabled, in activation order
  std::vector<Canvas*> sorted;          // scratch: top first
  // Grows with every activation and is not reused, so a canvas switched off and on again goes
  // above others of equal sortOrder.
  uint64_t nextOrder = 1;
  uint64_t stamp = 0;
  // Separate from stamp because any number, zero included, can be a valid fingerprint.
  bool laidOut = false;
  uint64_t layouts = 0;
  std::array<Pointer, Ui::kMaxPointers> pointers{};
};
HC_REGISTER_SYSTEM(UiSystem);

UiSystem* ui() { return Engine::system<UiSystem>(); }

// Matches the exact component type only. Looking for a base such as Graphic or PointerHandler
// needs the dynamic_cast used further down.
template <class T> T* componentOf(const GameObject& o) {
  // Type identity instead of a cast: this runs for every node of every canvas.
  const ComponentType& type = componentTypeOf<T>();
  for (Component* c : o.components())
    if (&c->componentType() == &type && !c->destroyed()) return static_cast<T*>(c);
  return nullptr;
}

// Any canvas above makes this one nested, even a disabled one. Nested canvases are laid out and
// hit tested as part of their root's tree, not on their own.
bool isRootCanvas(const Canvas& c) {
  for (Transform* t = c.transform().parent(); t; t = t->parent())
    if (componentOf<Canvas>(t->gameObject())) return false;
  return true;
}

// The canvas an object is drawn on, when it is shown: every canvas on the way up must be
// enabled, and the topmost one active.
Canvas* shownCanvasOf(const GameObject& o) {
  // Overwritten at each canvas on the way up, so it ends as the topmost. An object under no canvas
  // gives null.
  Canvas* root = nullptr;
  for (const Transform* t = &o.transform(); t; t = t->parent())
    if (Canvas* c = componentOf<Canvas>(t->gameObject())) {
      if (!c->enabled()) return nullptr;
      root = c;
    }
  if (!root || !root->isActiveAndEnabled()) return nullptr;
  return root;
}

}  // namespace

void Canvas::onActivated() {
  UiSystem* s = ui();
  if (!s) return;
  order_ = s->nextOrder++;
  s->canvases.push_back(this);
}

void Canvas::onDeactivated() {
  UiSystem* s = ui();
  if (!s) return;
  auto& v = s->canvases;
  // The list holds plain pointers that layout and hit testing follow, so a canvas must leave it as
  // soon as it is deactivated.
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Blends the two ratios as logarithms, so doubling one side and halving the other cancel out. With
// reference 1280x720 and a 2560x720 screen, w is 1 and h is 0: a match of 0 gives 2, 1 gives 1,
// and 0.5 gives about 1.41. Unusable settings fall back to 1, which keeps the divisions in layOut
// valid.
float Canvas::pixelsPerUnit() const {
  if (!scaleWithScreen) return scaleFactor > 0 ? scaleFactor : 1.0f;
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
  float w = std::log2(float(Screen::width()) / referenceResolution.x);
  float h = std::log2(float(Screen::height()) / referenceResolution.y);
  return std::exp2(lerp(w, h, matchWidthOrHeight));
}

// ---------------------------------------------------------------- layout

// A node's coordinate frame: screen = origin + scale * p, for p in the node's own units, in
// which its rectangle is [min, min + size].
struct UiFrame {
  Vector2 origin;
  Vector2 scale;
  Vector2 min;
  Vector2 size;
};

// The fingerprint decides whether layOut has to run, layOut stores screen rectangles in the
// canvases and RectTransforms, and the hit test only reads those. It must therefore run after
// Ui::updateLayout, as the Ui functions arrange.
struct UiLayout {
  // The multiply after each xor makes the result depend on order as well as on the values.
  // Unsigned overflow simply wraps.
  static uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; }
  static uint64_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
  }

  // Everything the rectangles depend on, folded into one number: cheap to recompute, and any
  // change of a value, of the tree's shape or of its order changes it.
  static uint64_t fingerprint(UiSystem& s) {
    uint64_t h = 14695981039346656037ull;
    h = mix(h, uint64_t(Screen::width()) << 32 | uint32_t(Screen::height()));
    for (Canvas* c : s.canvases) {
      if (!isRootCanvas(*c)) continue;
      h = mix(h, reinterpret_cast<uintptr_t>(c));
      // The resulting scale stands for all of the canvas's scaling settings, so none of them needs
      // a change counter.
      h = mix(h, bitsOf(c->pixelsPerUnit()));
      h = fingerprintNode(c->gameObject(), h);
    }
    return h;
  }
  // Mixes change counters instead of values, so whatever alters a rectangle must bump changeCount
  // or revision_, or the old layout stays. The child count tells tree shapes apart: two siblings
  // under a parent give 2, 0, 0, a chain gives 1, 1, 0.
  static uint64_t fingerprintNode(const GameObject& o, uint64_t h) {
    h = mix(h, o.transform().changeCount());
    if (RectTransform* r = componentOf<RectTransform>(o)) h = mix(h, r->revision_ + 1);
    h = mix(h, uint64_t(o.transform().childCount()));
    for (Transform* t : o.transform().children()) h = fingerprintNode(t->gameObject(), h);
    return h;
  }

  static void layOut(UiSystem& s) {
    const float w = float(Screen::width()), h = float(Screen::height());
    for (Canvas* c : s.canvases) {
      if (!isRootCanvas(*c)) continue;
      float k = c->pixelsPerUnit();
      c->rect_ = {0, 0, w, h};
      // On a 1280x720 screen with k = 2, the children see a parent of 640x360 units at scale 2.
      UiFrame frame{{0, 0}, {k, k}, {0, 0}, {w / k, h / k}};
      GameObject& o = c->gameObject();
      // A root canvas fills the screen whatever its own anchors and size say.
      if (RectTransform* r = componentOf<RectTransform>(o)) r->screenRect_ = c->rect_;
      for (Transform* t : o.transform().children()) layOutNode(t->gameObject(), frame);
    }
  }

  static void layOutNode(GameObject& o, const UiFrame& parent) {
    // An object without a RectTransform hands its parent's frame on unchanged, so its children are
    // laid out against the grandparent.
    UiFrame frame = parent;
    if (RectTransform* r = componentOf<RectTransform>(o)) {
      // Worked case: parent 640x360 units at scale 2 with origin and min zero, both anchors and
      // the pivot at 0.5, sizeDelta 100x40, anchoredPosition (0, -100). Then lo and hi are (320,
      // 180), pivotAt is (320, 80), origin is (640, 160), min is (-50, -20), and the screen
      // rectangle starts at (540, 120) and measures 200x80.
      Vector2 lo = parent.min + mul(parent.size, r->anchorMin_);
      Vector2 hi = parent.min + mul(parent.size, r->anchorMax_);
      // With the anchors apart the size follows the parent: anchors 0 and 1 across 640 units with
      // a sizeDelta of -20 give 620.
      Vector2 size = (hi - lo) + r->sizeDelta_;
      Vector2 pivotAt = lo + mul(hi - lo, r->pivot_) + r->anchoredPosition_;
      Vector3 ls = o.transform().localScale();
      frame.origin = parent.origin + mul(parent.scale, pivotAt);
      frame.scale = mul(parent.scale, {ls.x, ls.y});
      // Puts the node's zero point at its pivot, so its scale grows or shrinks it around the
      // pivot.
      frame.min = -mul(size, r->pivot_);
      frame.size = size;
      Vector2 a = frame.origin + mul(frame.scale, frame.min);
      Vector2 b = frame.origin + mul(frame.scale, frame.min + frame.size);
      // A negative scale swaps the two corners; sorting them keeps width and height from going
      // negative.
      r->screenRect_ = {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    }
    for (Transform* t : o.transform().children()) layOutNode(t->gameObject(), frame);
  }

  static Vector2 mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

  // The rectangle an object covers: its own, or the nearest one above it.
  static ScreenRect rectFor(const GameObject& o, const Canvas& canvas) {
    for (const Transform* t = &o.transform(); t; t = t->parent()) {
      if (&t->gameObject() == &canvas.gameObject()) break;
      if (RectTransform* r = componentOf<RectTransform>(t->gameObject())) return r->screenRect_;
    }
    return canvas.rect_;
  }

  // Whether the object itself catches pointers: its graphic decides; a control without any
  // graphic catches on its own rectangle.
  static bool takesPointer(const GameObject& o) {
    // One enabled raycast target is enough. A button whose graphics are all switched off does not
    // catch on its own rectangle, because hasGraphic is already set.
    bool hasGraphic = false, control = false;
    for (Component* c : o.components()) {
      if (c->destroyed()) continue;
      if (auto* g = dynamic_cast<Graphic*>(c)) {
        hasGraphic = true;
        if (g->enabled() && g->raycastTarget) return true;
      } else if (dynamic_cast<Button*>(c) || dynamic_cast<Slider*>(c) || dynamic_cast<PointerHandler*>(c)) {
        control = control || c->enabled();
      }
    }
    return !hasGraphic && control;
  }

  // Children are tried before their parent and later siblings before earlier ones. They are tried
  // even when the point is outside the parent's rectangle, so a child that sticks out can still be
  // hit.
  static GameObject* hitNode(GameObject& o, Vector2 p, const ScreenRect& parentRect) {
    if (!o.activeInHierarchy()) return nullptr;
    if (Canvas* nested = componentOf<Canvas>(o); nested && !nested->enabled()) return nullptr;
    RectTransform* r = componentOf<RectTransform>(o);
    const ScreenRect& rect = r ? r->screenRect_ : parentRect;
    const auto& kids = o.transform().children();
    // The test comes before the decrement, so the unsigned index cannot wrap on an empty list.
    for (size_t i = kids.size(); i-- > 0;)
      if (GameObject* hit = hitNode(kids[i]->gameObject(), p, rect)) return hit;
    return rect.contains(p) && takesPointer(o) ? &o : nullptr;
  }

  static GameObject* hitTest(UiSystem& s, Vector2 p) {
    s.sorted.clear();
    for (Canvas* c : s.canvases)
      if (isRootCanvas(*c)) s.sorted.push_back(c);
    // Higher sortOrder comes first, and among equals the canvas activated last. order_ is unique
    // among active canvases, so the result does not depend on list order.
    std::sort(s.sorted.begin(), s.sorted.end(), [](const Canvas* a, const Canvas* b) {
      return a->sortOrder != b->sortOrder ? a->sortOrder > b->sortOrder : a->order_ > b->order_;
    });
    for (Canvas* c : s.sorted) {
      GameObject& root = c->gameObject();
      if (!c->rect_.contains(p)) continue;
      if (GameObject* hit = hitNode(root, p, c->rect_)) return hit;
    }
    return nullptr;
  }
};

// Walks the trees on every call but recomputes rectangles only after a change. layOut writes
// nothing that the fingerprint reads, so the stamp taken before it stays valid.
void Ui::updateLayout() {
  UiSystem* s = ui();
  if (!s) return;
  uint64_t f = UiLayout::fingerprint(*s);
  if (s->laidOut && f == s->stamp) return;
  UiLayout::layOut(*s);
  s->stamp = f;
  s->laidOut = true;
  ++s->layouts;
}

uint64_t Ui::layoutCount() { return ui() ? ui()->layouts : 0; }

std::optional<ScreenRect> Ui::rectOf(const GameObject& object) {
  // Checked first because a canvas that is not active gets no layout, and its objects would report
  // old rectangles.
  Canvas* canvas = shownCanvasOf(object);
  if (!canvas) return std::nullopt;
  updateLayout();
  return UiLayout::rectFor(object, *canvas);
}

GameObject* Ui::hitTest(Vector2 screenPoint) {
  UiSystem* s = ui();
  if (!s) return nullptr;
  updateLayout();
  return UiLayout::hitTest(*s, screenPoint);
}

// ---------------------------------------------------------------- pointers

namespace {

// The control a press on this object reaches: the nearest enabled button or slider at or above
// it, up to its canvas.
Component* controlFor(GameObject* hit) {
  // At each level a button goes before a slider, and a slider before a handler. Disabled controls
  // are passed over, but one that is merely not interactable still takes the press, so it does not
  // fall through to a control above.
  for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent()) {
    GameObject& o = t->gameObject();
    if (Button* b = componentOf<Button>(o); b && b->enabled()) return b;
    if (Slider* sl = componentOf<Slider>(o); sl && sl->enabled()) return sl;
    for (Component* c : o.components())
      if (auto* h = dynamic_cast<PointerHandler*>(c); h && h->enabled() && !h->destroyed()) return h;
    if (componentOf<Canvas>(o) && isRootCanvas(*componentOf<Canvas>(o))) break;
  }
  return nullptr;
}

// Also turns -1, the mark for "not held", into null, which buttonGone and letGo rely on.
Pointer* pointerAt(int id) {
  UiSystem* s = ui();
  if (!s || id < 0 || id >= Ui::kMaxPointers) return nullptr;
  return &s->pointers[size_t(id)];
}

}  // namespace

struct UiPointers {
  static void dragTo(Slider& sl, Vector2 p) {
    std::optional<ScreenRect> r = Ui::rectOf(sl.gameObject());
    // Guards the division below. The result may lie outside 0 to 1 when the finger is beyond the
    // ends.
    if (!r || r->width <= 0) return;
    sl.setNormalizedValue((p.x - r->x) / r->width);
  }

  static void down(int id, Vector2 p) {
    Pointer* ptr = pointerAt(id);
    if (!ptr) return;
    if (ptr->down) up(id, ptr->at);   // a lost release: finish the old press first
    // Set before any control is looked for, so a press that hits nothing still occupies this
    // pointer until its release.
    ptr->down = true;
    ptr->at = p;
    Component* control = controlFor(Ui::hitTest(p));
    if (auto* b = dynamic_cast<Button*>(control)) {
      if (!b->interactable) return;
      // Both links are in place before onPress runs, so a listener that hides the button reaches
      // buttonGone with a complete state.
      b->pressedBy_ = id;
      ptr->button = b;
      b->onPress.invoke();
    } else if (auto* sl = dynamic_cast<Slider*>(control)) {
      if (!sl->interactable) return;
      sl->draggedBy_ = id;
      ptr->slider = sl;
      dragTo(*sl, p);
    } else if (auto* h = dynamic_cast<PointerHandler*>(control)) {
      ptr->handler = h;
      h->onPointerDown(id, p);
    }
  }

  static void move(int id, Vector2 p) {
    Pointer* ptr = pointerAt(id);
    if (!ptr || !ptr->down) return;
    ptr->at = p;
    // The slider keeps following its pointer outside its rectangle; no new hit test is made while
    // dragging.
    if (Slider* sl = ptr->slider.get(); sl && sl->interactable && sl->isActiveAndEnabled()) dragTo(*sl, p);
    if (PointerHandler* h = ptr->handler.get()) h->onPointerMove(id, p);
  }

  static void up(int id, Vector2 p) {
    Pointer* ptr = pointerAt(id);
    // A release without a press, or a second release, does nothing.
    if (!ptr || !ptr->down) return;
    ptr->down = false;
    ptr->at = p;
    if (Slider* sl = ptr->slider.get()) {
      sl->draggedBy_ = -1;
      ptr->slider.reset();
    }
    if (PointerHandler* h = ptr->handler.get()) {
      // Cleared before the callback, so code run from onPointerUp no longer finds this pointer
      // holding the handler.
      ptr->handler.reset();
      h->onPointerUp(id, p);
    }
    Button* b = ptr->button.get();
    ptr->button.reset();
    // If pointers 1 and 2 both press one button, pressedBy_ ends as 2. Lifting 1 stops here, and
    // only lifting 2 releases and clicks.
    if (!b || b->pressedBy_ != id) return;
    b->pressedBy_ = -1;
    b->onRelease.invoke();
    // The release may have switched things around: hit test afresh.
    if (!b->destroyed() && b->interactable && b->isActiveAndEnabled() && controlFor(Ui::hitTest(p)) == b)
      b->onClick.invoke();
  }

  // The pointer stays down but loses its button, so lifting it later gives no click. onRelease
  // still fires, to pair with the earlier onPress.
  static void buttonGone(Button& b) {
    if (Pointer* ptr = pointerAt(b.pressedBy_)) ptr->button.reset();
    b.pressedBy_ = -1;
    b.onRelease.invoke();
  }

  // Lifts the pointer holding the button over its centre (or where the pointer is).
  static void letGo(Button& b) {
    int id = b.pressedBy_;
    Pointer* ptr = pointerAt(id);
    if (!ptr) return;
    std::optional<ScreenRect> rect = Ui::rectOf(b.gameObject());
    // Releasing over the centre lets the fresh hit test in up() find the button again, so it also
    // clicks unless something now covers it.
    Ui::pointerUp(id, rect ? rect->center() : ptr->at);   // through the tap, so a recording sees it
  }

  // The pointer holding an on-screen stick or hold button, or -1.
  static int holderOf(const PointerHandler& h) {
    for (int id = 0; id < Ui::kMaxPointers; ++id)
      if (Pointer* ptr = pointerAt(id); ptr && ptr->down && ptr->handler.get() == &h) return id;
    return -1;
  }

  static int freeTouch() {
    // Starts at 1 to leave pointer 0 to Ui::click. Call it only while the UI system exists;
    // press() does so after reach() has hit a control.
    for (int id = 1; id < Ui::kMaxPointers; ++id)
      if (!pointerAt(id)->down) return id;
    return -1;
  }
};

void Button::onDeactivated() {
  // A hold-to-fire control must not keep firing once its control is hidden.
  if (pressedBy_ >= 0) UiPointers::buttonGone(*this);
}

// Every pointer event from outside passes the input tap, so a recorded run replays its taps.
void Ui::pointerDown(int pointer, Vector2 p) {
  // The tap hears of the event before it takes effect, even when it then hits nothing.
  if (InputTap* tap = InputSystem::tap()) tap->onPointer(PointerAction::Down, pointer, p);
  UiPointers::down(pointer, p);
}
void Ui::pointerUp(int pointer, Vector2 p) {
  if (InputTap* tap = InputSystem::tap()) tap->onPointer(PointerAction::Up, pointer, p);
  UiPointers::up(pointer, p);
}
void Ui::pointerMove(int pointer, Vector2 p) {
  if (InputTap* tap = InputSystem::tap()) tap->onPointer(PointerAction::Move, pointer, p);
  UiPointers::move(pointer, p);
}

// ---------------------------------------------------------------- the test API

namespace {

struct Target {
  Button* button = nullptr;     // a button, or else
  PointerHandler* handler = nullptr;   // a control that follows its pointers (touch sticks, hold buttons)
  Vector2 centre;
};

// The checks a finger would run into, in the order it would meet them.
Status reach(std::string_view path, Target& out, bool needInteractable) {
  std::string name(path);
  GameObject* o = SceneManager::findPath(path);
  if (!o) return Status::failure("no object at " + name);
  Button* b = o->getComponent<Button>();
  // A button wins over a handler on the same object; the handler is looked for only without one.
  PointerHandler* h = b ? nullptr : o->getComponent<PointerHandler>();
  if (!b && !h) return Status::failure(name + " has no Button");
  if (!o->activeInHierarchy()) return Status::failure(name + " is inactive");
  if (b && !b->enabled()) return Status::failure(name + " has its Button disabled");
  if (h && !h->enabled()) return Status::failure(name + " has its " + h->componentType().name + " disabled");
  std::optional<ScreenRect> rect = Ui::rectOf(*o);
  if (!rect) return Status::failure(name + " is not on an active canvas");
  Vector2 c = rect->center();
  ScreenRect screen{0, 0, float(Screen::width()), float(Screen::height())};
  if (rect->width <= 0 || rect->height <= 0 || !screen.contains(c)) return Status::failure(name + " is off screen");
  GameObject* hit = Ui::hitTest(c);
  const Component* control = b ? static_cast<Component*>(b) : h;
  // Compares the control that would react, not the object hit, because a label or image inside the
  // button may be what catches the finger.
  if (controlFor(hit) != control) {
    if (!hit) return Status::failure(name + " takes no pointer input (no raycast target at its centre)");
    return Status::failure(name + " is covered by " + hit->path());
  }
  if (needInteractable && b && !b->interactable) return Status::failure(name + " is not interactable");
  // Written only on success; after a failure the caller's target is still empty.
  out = {b, h, c};
  return Status::success();
}

}  // namespace

// Uses pointer 0, so controls held through press() stay held. The full press and release run here,
// and onClick fires only if the button is still reachable after onPress and onRelease.
Status Ui::click(std::string_view path) {
  Target t;
  if (Status s = reach(path, t, true); !s) return s;
  pointerDown(0, t.centre);
  pointerUp(0, t.centre);
  return Status::success();
}

Status Ui::press(std::string_view path) {
  Target t;
  if (Status s = reach(path, t, true); !s) return s;
  // A second touch on a held button would take over pressedBy_, leaving the first touch unable to
  // release it.
  if ((t.button && t.button->isPressed()) || (t.handler && UiPointers::holderOf(*t.handler) >= 0))
    return Status::failure(std::string(path) + " is already pressed");
  int id = UiPointers::freeTouch();
  if (id < 0) return Status::failure("no free touch left to press " + std::string(path));
  pointerDown(id, t.centre);
  return Status::success();
}

// Does not go through reach(): a control that was covered or made non-interactable while held must
// still be able to let go.
Status Ui::release(std::string_view path) {
  std::string name(path);
  GameObject* o = SceneManager::findPath(path);
  if (!o) return Status::failure("no object at " + name);
  Button* b = o->getComponent<Button>();
  if (!b) {
    PointerHandler* h = o->getComponent<PointerHandler>();
    if (!h) return Status::failure(name + " has no Button");
    const int id = UiPointers::holderOf(*h);
    if (id < 0) return Status::failure(name + " is not pressed");
    std::optional<ScreenRect> rect = Ui::rectOf(*o);
    pointerUp(id, rect ? rect->center() : Vector2{});
    return Status::success();
  }
  if (!b->isPressed()) return Status::failure(name + " is not pressed");
  UiPointers::letGo(*b);
  return Status::success();
}

// Runs every check of a click but sends no pointer event, so the game notices nothing.
Status Ui::checkInteractable(std::string_view path) {
  Target t;
  return reach(path, t, true);
}

HC_REGISTER_STATIC_RESET(Screen, [] { Screen::setSize(1280, 720); });

}  // namespace hc
