// What the frame leaves out and how the sun's shadow maps are fitted: the view frustum's
// planes, a renderer's bounding sphere, and the cascades (slices of the view, each seen by the
// sun through an orthographic box). All CPU-side, so headless runs and tests see the same.
#pragma once

#include <array>

#include "platform/math.h"

namespace hc {

struct Plane {
  Vector3 normal;                  // unit length, pointing inside
  float offset = 0;                // inside where dot(normal, p) + offset >= 0
};

struct Frustum {
  std::array<Plane, 6> planes;
  static Frustum of(const Matrix4x4& viewProjection);
  bool intersectsSphere(Vector3 centre, float radius) const;
};

// The sphere round a mesh's bounds under a model matrix (scale included).
void boundingSphere(const Matrix4x4& model, const Bounds& meshBounds, Vector3& centre, float& radius);

constexpr int kShadowCascades = 3;

struct ShadowCascades {
  int count = 0;                                  // 0: no shadows this frame
  std::array<Matrix4x4, kShadowCascades> viewProjection;   // world to the cascade's clip space
  std::array<float, kShadowCascades> farDistance{};        // metres from the eye where each ends
};

// Fits the cascades to the camera (eye, its rotation, vertical fov in degrees, aspect, near)
// up to `distance`, for a sun shining along `lightDirection`. Each cascade's box is snapped to
// its shadow texels (`resolution` a side) so shadows do not shimmer as the camera moves.
ShadowCascades fitCascades(Vector3 eye, Quaternion rotation, float fovY, float aspect, float nearPlane, float distance,
                           Vector3 lightDirection, int resolution);

}  // namespace hc
