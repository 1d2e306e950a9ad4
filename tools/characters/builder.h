// Geometry for the generated models: smooth surfaces (tubes, ellipsoids, lofts) with joint
// weights and a colour or material slot per triangle, and the writers of the asset files.
#pragma once

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/math.h"

namespace gen {

using hc::Quaternion;
using hc::Vector2;
using hc::Vector3;

constexpr float kPi = 3.14159265358979f;

// Up to four joints and weights.
struct Weights {
  int joint[4] = {0, 0, 0, 0};
  float weight[4] = {1, 0, 0, 0};
  static Weights one(int j) { return Weights{{j, 0, 0, 0}, {1, 0, 0, 0}}; }
  // Blend from joint a to joint b by t (0: all a).
  static Weights blend(int a, int b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return Weights{{a, b, 0, 0}, {1 - t, t, 0, 0}};
  }
};

struct Vertex {
  Vector3 position;
  Vector3 outward;               // which side is out, for the normal's sign
  Vector3 normal;                // smoothed from the faces
  Weights weights;
};

struct Triangle {
  int a, b, c;
  int cell;                      // palette cell (characters) or material slot (vehicles)
};

// Chooses a triangle's cell from its centre and the surface's own coordinates (u around 0..1,
// v along 0..1).
using CellFn = std::function<int(Vector3 centre, float u, float v)>;

struct Model {
  std::vector<Vertex> vertices;
  std::vector<Triangle> triangles;

  // A ring-by-ring surface: ring r has `segments` points around centre[r] in the plane of
  // (side[r], front[r]) with radii (rx[r], rz[r]); a closed tube unless `capStart`/`capEnd`
  // close its ends with a point. `weightOf(r)` weighs ring r.
  struct Ring {
    Vector3 centre;
    float rx, rz;
    Weights weights;
  };
  void tube(const std::vector<Ring>& rings, Vector3 side, Vector3 front, int segments, const CellFn& cell,
            bool capStart = true, bool capEnd = true, float squareness = 0);
  // An ellipsoid with semi-axes r (x, y, z) around c, rotated by q, all on one weight.
  void ellipsoid(Vector3 c, Vector3 r, const Weights& w, const CellFn& cell, int segments = 16, int rings = 10,
                 const Quaternion& q = Quaternion::identity(), float squareness = 0);
  // A flat sheet from a grid of points (rows x cols), both sides drawn by the renderer.
  void sheet(const std::vector<std::vector<Vector3>>& grid, const std::vector<std::vector<Weights>>& weights,
             Vector3 outward, const CellFn& cell);
  void smoothNormals();
};

// A superellipse point: squareness 0 is an ellipse, towards 1 a rounded rectangle.
inline Vector2 roundedCircle(float angle, float squareness) {
  float c = std::cos(angle), s = std::sin(angle);
  if (squareness <= 0) return {c, s};
  float e = 2.0f / (2.0f + 6.0f * squareness);
  auto sp = [e](float v) { return std::copysign(std::pow(std::fabs(v), e), v); };
  return {sp(c), sp(s)};
}

// ---------------------------------------------------------------- writers

// Characters: one part, each triangle's cell a uv in a 4 x 4 palette; vertices split where cells
// meet so no triangle blends two colours.
bool writeSkinned(const std::string& path, const std::string& skeleton, const Model& m);
// Vehicles: one part per material slot (cell = slot), `slots` of them.
bool writeRigid(const std::string& path, const Model& m, int slots);
inline Vector2 cellUv(int cell) { return {(float(cell % 4) + 0.5f) / 4.0f, (float(cell / 4) + 0.5f) / 4.0f}; }

}  // namespace gen
