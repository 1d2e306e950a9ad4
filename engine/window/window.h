// The game window: SDL2 with an OpenGL ES 3.0 context, the renderer attached to it, and the
// keyboard, mouse, gamepad and touch devices feeding hc::Input and hc::Ui.
#pragma once

#include <memory>
#include <string>

namespace hc {

struct WindowSettings {
  std::string title = "herocity";
  int width = 1280, height = 720;
  bool vsync = true;
  bool resizable = true;
};

class Window {
public:
  // Opens the window and makes the renderer draw into it; nullptr with a one-line reason when
  // there is no display or no OpenGL ES 3 context can be made. Needs an hc::Engine.
  static std::unique_ptr<Window> open(const WindowSettings& settings, std::string& problem);
  virtual ~Window() = default;

  // Reads the devices' events since the last call (call before each engine step): keys,
  // pointers (sent to hc::Ui), resizes (hc::Screen), F11 (fullscreen), closing (hc::App::quit).
  virtual void pumpEvents() = 0;
  virtual void toggleFullscreen() = 0;
  virtual bool fullscreen() const = 0;
};

}  // namespace hc
