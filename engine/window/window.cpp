// The SDL2 window with its OpenGL ES 3.0 context.
#include "engine/window/window.h"

#include <SDL.h>

#include "engine/devices/sdl_devices.h"
#include "engine/render/gl_backend.h"
#include "engine/render/render_system.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/ui.h"

namespace hc {
namespace {

class SdlWindow final : public Window {
public:
  ~SdlWindow() override {
    // The render system holds a plain pointer to the backend, so it is cleared before the backend
    // is destroyed. The comparison leaves alone a backend that someone else has attached since.
    if (RenderSystem* s = RenderSystem::current(); s && s->backend() == backend_.get()) s->setBackend(nullptr);
    devices_.reset();
    backend_.reset();   // GL objects go while the context is current
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
  }

  // Builds the window in stages and stops at the first failure with the reason in problem.
  // Whatever was made by then stays in the members, and the destructor releases it when
  // Window::open drops the object.
  bool open(const WindowSettings& s, std::string& problem) {
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");   // fingers are pointers of their own
    // Without a display there is nothing to try (and the Wayland probe would print its own
    // complaint); a driver asked for by name is still tried.
    auto set = [](const char* name) { const char* v = SDL_getenv(name); return v && *v; };
    if (!set("SDL_VIDEODRIVER")) {
      if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        problem = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
      }
      // With only DISPLAY set, naming x11 keeps SDL from probing Wayland first. The hint has to be
      // in place before the video subsystem starts.
      if (!set("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
      problem = std::string("no display to open a window on (") + SDL_GetError() + ")";
      return false;
    }
    // SDL falls back to its off-screen driver when there is no display; that is only wanted
    // when asked for by name (SDL_VIDEODRIVER=offscreen, as the benchmarks do).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || !*asked) && (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0)) {
      problem = "no display to open a window on (set DISPLAY or WAYLAND_DISPLAY)";
      return false;
    }
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | (s.resizable ? SDL_WINDOW_RESIZABLE : 0);
    window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, s.width, s.height, flags);
    if (!window_) {
      problem = std::string("cannot open a window (") + SDL_GetError() + ")";
      return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      problem = std::string("no OpenGL ES 3 context (") + SDL_GetError() + ")";
      return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    // Missing vsync is only logged; the window still opens.
    if (s.vsync && SDL_GL_SetSwapInterval(1) != 0) logWarning("window: no vsync (", SDL_GetError(), ")");
    std::string why;
    // Both callbacks keep a copy of the raw window pointer, so the backend must not outlive the
    // window. The destructor keeps that order.
    backend_ = makeGlBackend([w = window_] { SDL_GL_SwapWindow(w); },
                             [w = window_](int& width, int& height) { SDL_GL_GetDrawableSize(w, &width, &height); }, why);
    if (!backend_) {
      problem = "no usable OpenGL ES 3 context (" + why + ")";
      return false;
    }
    RenderSystem* system = RenderSystem::current();
    if (!system) {
      problem = "no engine to draw";
      return false;
    }
    system->setBackend(backend_.get());
    // Screen gets its size here, before the first event is read, because toScreen and finger scale
    // by it.
    updateScreenSize();
    devices_ = std::make_unique<SdlDevices>(Bindings::load(Bindings::defaultPath()));
    return true;
  }

  void pumpEvents() override {
    // The cursor state is applied at each pump, so a change made by the game shows at the next
    // call. A locked cursor is hidden even when it is marked visible.
    SDL_SetRelativeMouseMode(Input::cursorLocked() ? SDL_TRUE : SDL_FALSE);
    SDL_ShowCursor(Input::cursorVisible() && !Input::cursorLocked() ? SDL_ENABLE : SDL_DISABLE);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      // The devices see each event first, and one they accept skips the switch below. F11 is
      // therefore tested in this branch, and ignoring key repeats makes a held key toggle only
      // once.
      if (devices_->handle(e)) {
        if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_F11 && !e.key.repeat) toggleFullscreen();
        continue;
      }
      switch (e.type) {
        case SDL_QUIT: App::quit(); break;
        case SDL_WINDOWEVENT:
          // SIZE_CHANGED covers resizes by the user as well as those made through SDL calls.
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) updateScreenSize();
          break;
        // Pointers in window points with y down; the interface wants drawable pixels with y up.
        case SDL_MOUSEBUTTONDOWN:
          // Mouse events that SDL makes from touches are dropped, or one finger would press twice:
          // as pointer 0 and under its own id. Only the left button acts as a pointer.
          if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            Ui::pointerDown(0, toScreen(float(e.button.x), float(e.button.y)));
          break;
        case SDL_MOUSEBUTTONUP:
          if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            Ui::pointerUp(0, toScreen(float(e.button.x), float(e.button.y)));
          break;
        case SDL_MOUSEMOTION:
          if (e.motion.which != SDL_TOUCH_MOUSEID) Ui::pointerMove(0, toScreen(float(e.motion.x), float(e.motion.y)));
          break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: finger(e.tfinger, e.type); break;
        default: break;
      }
    }
  }

  void toggleFullscreen() override {
    fullscreen_ = !fullscreen_;
    // The desktop mode keeps the display's resolution and stretches the window over it; 0 returns
    // to a normal window.
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    updateScreenSize();
  }
  bool fullscreen() const override { return fullscreen_; }

private:
  // Stores the size in both units: pixels go to Screen for drawing, points stay here for
  // converting mouse positions. The two differ on high-density displays, so they must be refreshed
  // together.
  void updateScreenSize() {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    SDL_GetWindowSize(window_, &pointW_, &pointH_);
    Screen::setSize(w, h);
  }
  // Scales points to pixels and flips y. With a window of 1280x720 points and a drawable of
  // 2560x1440, the mouse at (100, 50) becomes (200, 1440 - 100) = (200, 1340). A zero point size
  // falls back to a scale of 1 rather than dividing by zero.
  Vector2 toScreen(float x, float y) const {
    float sx = pointW_ > 0 ? float(Screen::width()) / float(pointW_) : 1;
    float sy = pointH_ > 0 ? float(Screen::height()) / float(pointH_) : 1;
    return {x * sx, float(Screen::height()) - y * sy};
  }
  // Fingers take pointer ids 1.. (0 is the mouse), by the order they touched.
  void finger(const SDL_TouchFingerEvent& f, Uint32 type) {
    int slot = -1;
    // A stored finger id counts only while its slot is in use, since a lifted finger leaves its
    // old id behind.
    for (int i = 0; i < Ui::kMaxPointers - 1; ++i)
      if (fingers_[i] == f.fingerId && used_[i]) slot = i;
    if (slot < 0) {
      // Only a touch-down may claim a slot. When all slots are taken the new finger is ignored,
      // and its later motion and lift end here because no slot matches.
      if (type != SDL_FINGERDOWN) return;
      // The lowest free slot is taken, so if the first of two fingers lifts, the next touch gets
      // pointer id 1 again while the other keeps 2.
      for (int i = 0; i < Ui::kMaxPointers - 1 && slot < 0; ++i)
        if (!used_[i]) slot = i;
      if (slot < 0) return;
      used_[slot] = true;
      fingers_[slot] = f.fingerId;
    }
    // SDL gives finger positions as fractions of the window, so no point scaling is needed: (0.25,
    // 0.25) on 2560x1440 becomes (640, 1080).
    Vector2 p{f.x * float(Screen::width()), float(Screen::height()) * (1 - f.y)};
    if (type == SDL_FINGERDOWN) Ui::pointerDown(slot + 1, p);
    else if (type == SDL_FINGERMOTION) Ui::pointerMove(slot + 1, p);
    else {
      Ui::pointerUp(slot + 1, p);
      used_[slot] = false;
    }
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::unique_ptr<RenderBackend> backend_;
  std::unique_ptr<SdlDevices> devices_;
  bool fullscreen_ = false;
  int pointW_ = 1, pointH_ = 1;
  SDL_FingerID fingers_[Ui::kMaxPointers - 1] = {};
  bool used_[Ui::kMaxPointers - 1] = {};
};

}  // namespace

std::unique_ptr<Window> Window::open(const WindowSettings& settings, std::string& problem) {
  auto w = std::make_unique<SdlWindow>();
  // On failure the half-built window is destroyed here, and the caller gets only the reason.
  if (!w->open(settings, problem)) return nullptr;
  return w;
}

}  // namespace hc
