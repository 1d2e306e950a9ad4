// The OpenGL ES 3.0 backend: instanced scene batches, sky, fog, lines, particles and the
// interface draw lists. Made by whoever owns a current context (the window, the benchmark).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/render/render_system.h"

namespace hc {

// A backend drawing into the current context's default framebuffer; `present` shows the frame
// (swaps buffers). nullptr, with the reason, when the context is not OpenGL ES 3 capable.
std::unique_ptr<RenderBackend> makeGlBackend(std::function<void()> present,
                                             std::function<void(int&, int&)> drawableSize, std::string& problem);

}  // namespace hc
