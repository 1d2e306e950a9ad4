// View culling and shadow cascade fitting (see view_culling.h).
#include "engine/render/view_culling.h"

#include <algorithm>
#include <cmath>

namespace hc {

Frustum Frustum::of(const Matrix4x4& vp) {
  // Gribb and Hartmann: each plane is row 3 plus or minus row 0, 1 or 2 of the matrix.
  auto row = [&](int r) { return std::array<float, 4>{vp(r, 0), vp(r, 1), vp(r, 2), vp(r, 3)}; };
  const auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  Frustum f;
  const std::array<std::array<float, 4>, 3> rows{r0, r1, r2};
  int k = 0;
  for (const auto& r : rows)
    for (float s : {1.0f, -1.0f}) {
      Vector3 n{r3[0] + s * r[0], r3[1] + s * r[1], r3[2] + s * r[2]};
      float d = r3[3] + s * r[3];
      const float len = n.length();
      if (len > 0) {
        n = n * (1 / len);
        d /= len;
      }
      f.planes[size_t(k++)] = {n, d};
    }
  return f;
}

bool Frustum::intersectsSphere(Vector3 c, float radius) const {
  for (const Plane& p : planes)
    if (Vector3::dot(p.normal, c) + p.offset < -radius) return false;
  return true;
}

void boundingSphere(const Matrix4x4& m, const Bounds& b, Vector3& centre, float& radius) {
  centre = m.multiplyPoint3x4(b.center);
  const float sx = Vector3{m(0, 0), m(1, 0), m(2, 0)}.length();
  const float sy = Vector3{m(0, 1), m(1, 1), m(2, 1)}.length();
  const float sz = Vector3{m(0, 2), m(1, 2), m(2, 2)}.length();
  radius = Vector3{b.extents.x * sx, b.extents.y * sy, b.extents.z * sz}.length();
}

namespace {

// World to clip for an orthographic box in a view space looking down +Z (as lookAt gives).
Matrix4x4 orthographic(float halfWidth, float nearZ, float farZ) {
  Matrix4x4 r;
  r(0, 0) = 1 / halfWidth;
  r(1, 1) = 1 / halfWidth;
  r(2, 2) = 2 / (farZ - nearZ);
  r(2, 3) = -(farZ + nearZ) / (farZ - nearZ);
  return r;
}

}  // namespace

ShadowCascades fitCascades(Vector3 eye, Quaternion rotation, float fovY, float aspect, float nearPlane, float distance,
                           Vector3 lightDirection, int resolution) {
  ShadowCascades out;
  const Vector3 l = lightDirection.normalized();
  if (distance <= nearPlane || l.length() < 0.5f) return out;
  // Street level needs sharp shadows close by; the far cascades cover the skyline.
  const std::array<float, kShadowCascades> ends{std::min(distance, 22.0f), std::min(distance, 75.0f), distance};
  const float tanY = std::tan(fovY * 0.5f * kDeg2Rad), tanX = tanY * aspect;
  const Vector3 fwd = rotation * Vector3::forward(), right = rotation * Vector3::right(), up = rotation * Vector3::up();
  const Vector3 worldUp = std::fabs(l.y) > 0.99f ? Vector3::forward() : Vector3::up();
  float start = nearPlane;
  for (int c = 0; c < kShadowCascades; ++c) {
    const float end = ends[size_t(c)];
    // The slice's bounding sphere: its centre on the view axis, where the near and far corner
    // distances balance, so the sphere is as small as the slice allows.
    const float k2 = tanX * tanX + tanY * tanY;
    float mid = 0.5f * (start + end) * (1 + k2);
    mid = std::min(mid, end);
    const Vector3 centre = eye + fwd * mid;
    float radius = 0;
    for (float z : {start, end})
      for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f}) {
          Vector3 corner = eye + fwd * z + right * (sx * tanX * z) + up * (sy * tanY * z);
          radius = std::max(radius, (corner - centre).length());
        }
    radius = std::ceil(radius);
    // Casters up to 400 m towards the sun still throw their shadow into the slice.
    const float back = 400;
    Matrix4x4 view = Matrix4x4::lookAt(centre - l * (radius + back), centre, worldUp);
    // Snap the box to whole texels in the light's view.
    const float texel = 2 * radius / float(std::max(1, resolution));
    Vector3 o = view.multiplyPoint3x4(Vector3::zero());
    view(0, 3) -= o.x - std::floor(o.x / texel) * texel;
    view(1, 3) -= o.y - std::floor(o.y / texel) * texel;
    out.viewProjection[size_t(c)] = orthographic(radius, 0, 2 * radius + back) * view;
    out.farDistance[size_t(c)] = end;
    start = end;
    ++out.count;
    if (end >= distance) break;
  }
  return out;
}

}  // namespace hc
