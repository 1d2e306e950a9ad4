// Small pictures the heads-up packages paint for themselves at start (no art files): anti-aliased
// shapes in white, tinted when drawn.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/render.h"

namespace hc::hud {

// A fresh revision number, so that a texture made at the address of a freed one is uploaded anew.
uint32_t freshRevision();

// A size x size texture, transparent.
std::shared_ptr<Texture> blank(int size);
// Shapes in unit coordinates (-1..1 across the texture, y up), white with soft edges.
std::shared_ptr<Texture> arrow(int size);      // a triangle pointing up, notched at the back
std::shared_ptr<Texture> diamond(int size);
std::shared_ptr<Texture> ring(int size, float inner);   // inner: radius of the hole, 0..1
std::shared_ptr<Texture> disc(int size);

// Blends a colour into one pixel of an RGBA texture (alpha-over), ignoring pixels outside it.
void blend(Texture& t, int x, int y, Color c, float coverage);
// A filled circle and a filled triangle in pixel coordinates (rows from the top), anti-aliased.
void fillCircle(Texture& t, float cx, float cy, float radius, Color c);
void fillTriangle(Texture& t, Vector2 a, Vector2 b, Vector2 c, Color color);

}  // namespace hc::hud
