// Procedural meshes: primitives one unit across, and composites (people, cars, bikes, buildings)
// put together from primitives, one part per material slot.
#include <array>
#include <cmath>
#include <mutex>

#include "platform/render.h"

namespace hc {
namespace {

// Builds the primitive and composite shapes in code and hands out one shared, unchangeable copy of
// each. The first call to Mesh::of fills the whole table; build() holds the recipe for each shape,
// and a Builder gathers its vertices and triangles. Triangles go to the part chosen by the latest
// beginPart(), so a part's pieces must follow that call. finish() joins the parts, measures the
// bounds and moves the mesh out, so it has to be the last call on a Builder.
constexpr float kPi = 3.14159265358979f;

struct Builder {
  Mesh mesh;
  int part = 0;

  // Grows the part list up to p. A part that gets no triangles stays in the list with an index
  // count of zero, so the later material slots keep their numbers.
  void beginPart(int p) {
    part = p;
    while (int(mesh.parts.size()) <= p) mesh.parts.push_back({});
  }
  uint32_t vertex(Vector3 p, Vector3 n, Vector2 uv) {
    mesh.vertices.push_back({p, n, uv});
    return uint32_t(mesh.vertices.size() - 1);
  }
  // Triangles are kept grouped by part: a part's indices are appended after the mesh is done.
  std::vector<std::vector<uint32_t>> partIndices;
  void tri(uint32_t a, uint32_t b, uint32_t c) {
    if (int(partIndices.size()) <= part) partIndices.resize(size_t(part) + 1);
    auto& v = partIndices[size_t(part)];
    v.push_back(a);
    v.push_back(b);
    v.push_back(c);
  }
  // Takes the corners in order round the face and splits it along the diagonal from a to c.
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { tri(a, b, c); tri(a, c, d); }

  // A box centred at c with the given size; uv repeats `uvScale` times over each face.
  void box(Vector3 c, Vector3 s, Vector2 uvScale = Vector2::one(), const Quaternion& rot = Quaternion::identity()) {
    static const std::array<Vector3, 6> normals{Vector3{1, 0, 0}, Vector3{-1, 0, 0}, Vector3{0, 1, 0},
                                                Vector3{0, -1, 0}, Vector3{0, 0, 1}, Vector3{0, 0, -1}};
    for (const Vector3& n : normals) {
      // Two axes spanning the face, chosen so that the winding is clockwise seen from outside
      // (left-handed world: front faces are clockwise in view).
      Vector3 u = std::fabs(n.y) > 0.5f ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
      Vector3 v = Vector3::cross(n, u);
      Vector3 h = Vector3::scale(s, Vector3{0.5f, 0.5f, 0.5f});
      // a and b are -1 or 1 and pick a corner of a cube two units across, which h then shrinks to
      // size. For size (2, 4, 6), h is (1, 2, 3), so the corner (1, 1, -1) lands on (1, 2, -3)
      // before rotation.
      auto corner = [&](float a, float b) {
        Vector3 p = Vector3::scale(n + u * a + v * b, h);
        return c + rot * p;
      };
      Vector3 wn = rot * n;
      // Each face gets its own four vertices, 24 for a box, because neighbouring faces need
      // different normals and uvs at the same corner.
      uint32_t i0 = vertex(corner(-1, -1), wn, {0, 0});
      uint32_t i1 = vertex(corner(1, -1), wn, {uvScale.x, 0});
      uint32_t i2 = vertex(corner(1, 1), wn, {uvScale.x, uvScale.y});
      uint32_t i3 = vertex(corner(-1, 1), wn, {0, uvScale.y});
      quad(i0, i3, i2, i1);
    }
  }

  // A surface of revolution about +Y: profile points (radius, height) from bottom to top.
  void lathe(Vector3 c, const std::vector<Vector2>& profile, int segments, const Quaternion& rot = Quaternion::identity(),
             Vector3 scale = Vector3::one()) {
    // The profile needs at least two rows, since v is the row number divided by rows - 1.
    const size_t rows = profile.size();
    uint32_t first = uint32_t(mesh.vertices.size());
    for (size_t r = 0; r < rows; ++r) {
      // Normal from the profile's slope.
      Vector2 a = profile[r > 0 ? r - 1 : r], b = profile[r + 1 < rows ? r + 1 : r];
      // The slope runs from the previous row to the next, which smooths the shading across rows;
      // the end rows use their single neighbour. Turning it a quarter turn points it outwards as
      // long as the profile rises. For the cone, (-0.5, 1) becomes (1, 0.5), or about (0.89, 0.45)
      // at unit length.
      Vector2 d{b.x - a.x, b.y - a.y};
      Vector2 n2{d.y, -d.x};
      float len = std::sqrt(n2.x * n2.x + n2.y * n2.y);
      if (len > 0) n2 = n2 * (1 / len);
      // The last column repeats the position of the first with u = 1 instead of 0; without it the
      // texture would run backwards across the final segment. 16 segments therefore give 17
      // columns.
      for (int s = 0; s <= segments; ++s) {
        float t = float(s) / float(segments) * 2 * kPi;
        Vector3 dir{std::sin(t), 0, std::cos(t)};
        Vector3 p{dir.x * profile[r].x, profile[r].y, dir.z * profile[r].x};
        Vector3 n{dir.x * n2.x, n2.y, dir.z * n2.x};
        vertex(c + rot * Vector3::scale(p, scale), (rot * n).normalized(), {float(s) / float(segments), float(r) / float(rows - 1)});
      }
    }
    const uint32_t stride = uint32_t(segments + 1);
    for (size_t r = 0; r + 1 < rows; ++r)
      for (int s = 0; s < segments; ++s) {
        // Vertices lie row by row, so adding stride moves to the same column one row up.
        uint32_t a = first + uint32_t(r) * stride + uint32_t(s);
        quad(a, a + stride, a + stride + 1, a + 1);
      }
  }

  // A disc closing a lathe at height y, facing up or down.
  void disc(Vector3 c, float radius, float y, bool up, int segments, const Quaternion& rot = Quaternion::identity(),
            Vector3 scale = Vector3::one()) {
    Vector3 n = rot * Vector3{0, up ? 1.0f : -1.0f, 0};
    // The disc has vertices of its own even where its rim meets a lathe: they carry the flat
    // normal, which keeps the edge sharp.
    uint32_t centre = vertex(c + rot * Vector3::scale({0, y, 0}, scale), n, {0.5f, 0.5f});
    uint32_t first = uint32_t(mesh.vertices.size());
    for (int s = 0; s <= segments; ++s) {
      float t = float(s) / float(segments) * 2 * kPi;
      Vector3 p{std::sin(t) * radius, y, std::cos(t) * radius};
      // The uvs cut a circle out of the middle of the texture, with the centre at (0.5, 0.5).
      vertex(c + rot * Vector3::scale(p, scale), n, {0.5f + 0.5f * std::sin(t), 0.5f + 0.5f * std::cos(t)});
    }
    for (int s = 0; s < segments; ++s) {
      // Seen from below the rim runs the other way round, so a disc facing down takes its points
      // in reverse.
      if (up) tri(centre, first + uint32_t(s), first + uint32_t(s) + 1);
      else tri(centre, first + uint32_t(s) + 1, first + uint32_t(s));
    }
  }

  void cylinder(Vector3 c, float radius, float height, int segments, const Quaternion& rot = Quaternion::identity()) {
    // The lathe makes only the open wall; the two discs close it.
    lathe(c, {{radius, -height / 2}, {radius, height / 2}}, segments, rot);
    disc(c, radius, height / 2, true, segments, rot);
    disc(c, radius, -height / 2, false, segments, rot);
  }

  void sphere(Vector3 c, float radius, int segments, Vector3 scale = Vector3::one()) {
    std::vector<Vector2> profile;
    // Half as many rings as segments keeps the steps equal in both directions: 16 segments give 8
    // rings, so 9 profile rows. Fewer than 2 segments would leave no rings and divide by zero.
    const int rings = segments / 2;
    for (int i = 0; i <= rings; ++i) {
      float a = -kPi / 2 + kPi * float(i) / float(rings);
      profile.push_back({std::cos(a) * radius, std::sin(a) * radius});
    }
    lathe(c, profile, segments, Quaternion::identity(), scale);
  }

  void capsule(Vector3 c, float radius, float height, int segments) {
    std::vector<Vector2> profile;
    const int rings = segments / 4;
    // Half the length of the straight wall: radius 0.25 and height 1 give 0.25. A height below
    // twice the radius is clamped to a plain sphere, which is then taller than asked.
    float half = std::max(0.0f, height / 2 - radius);
    for (int i = 0; i <= rings; ++i) {
      float a = -kPi / 2 + kPi / 2 * float(i) / float(rings);
      profile.push_back({std::cos(a) * radius, std::sin(a) * radius - half});
    }
    // Starts at the same radius where the first loop ended, but 2 * half higher; the lathe's quads
    // between those two rows form the straight wall.
    for (int i = 0; i <= rings; ++i) {
      float a = kPi / 2 * float(i) / float(rings);
      profile.push_back({std::cos(a) * radius, std::sin(a) * radius + half});
    }
    lathe(c, profile, segments);
  }

  std::shared_ptr<const Mesh> finish() {
    // At least one part, even for a mesh without triangles.
    mesh.parts.resize(std::max<size_t>(1, std::max(mesh.parts.size(), partIndices.size())));
    for (size_t p = 0; p < mesh.parts.size(); ++p) {
      // The running size of the index list is where the part starts. A building has one box in
      // each part, so part 0 covers 36 indices from 0 and part 1 covers 36 from 36.
      mesh.parts[p].firstIndex = uint32_t(mesh.indices.size());
      if (p < partIndices.size()) mesh.indices.insert(mesh.indices.end(), partIndices[p].begin(), partIndices[p].end());
      mesh.parts[p].indexCount = uint32_t(mesh.indices.size()) - mesh.parts[p].firstIndex;
    }
    // Starts inside out, so the first vertex replaces both ends.
    Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (const MeshVertex& v : mesh.vertices) {
      lo = Vector3::min(lo, v.position);
      hi = Vector3::max(hi, v.position);
    }
    mesh.bounds = Bounds::fromMinMax(lo, hi);
    return std::make_shared<const Mesh>(std::move(mesh));
  }
};

constexpr int kSegments = 16;

std::shared_ptr<const Mesh> build(MeshShape shape) {
  Builder b;
  b.beginPart(0);
  switch (shape) {
    case MeshShape::Box: b.box({0, 0, 0}, Vector3::one()); break;
    case MeshShape::Sphere: b.sphere({0, 0, 0}, 0.5f, kSegments); break;
    case MeshShape::Capsule: b.capsule({0, 0, 0}, 0.25f, 1, kSegments); break;
    case MeshShape::Cylinder: b.cylinder({0, 0, 0}, 0.5f, 1, kSegments); break;
    case MeshShape::Cone:
      b.lathe({0, 0, 0}, {{0.5f, -0.5f}, {0.0f, 0.5f}}, kSegments);
      b.disc({0, 0, 0}, 0.5f, -0.5f, false, kSegments);
      break;
    case MeshShape::Plane: {
      // Facing up, one unit square; uv spans it once.
      uint32_t a = b.vertex({-0.5f, 0, -0.5f}, Vector3::up(), {0, 0});
      uint32_t c = b.vertex({0.5f, 0, -0.5f}, Vector3::up(), {1, 0});
      uint32_t d = b.vertex({0.5f, 0, 0.5f}, Vector3::up(), {1, 1});
      uint32_t e = b.vertex({-0.5f, 0, 0.5f}, Vector3::up(), {0, 1});
      b.quad(a, e, d, c);
      break;
    }
    case MeshShape::Quad: {
      // Facing -Z (towards a camera looking down +Z), for billboards and screens.
      uint32_t a = b.vertex({-0.5f, -0.5f, 0}, Vector3::back(), {0, 0});
      uint32_t c = b.vertex({0.5f, -0.5f, 0}, Vector3::back(), {1, 0});
      uint32_t d = b.vertex({0.5f, 0.5f, 0}, Vector3::back(), {1, 1});
      uint32_t e = b.vertex({-0.5f, 0.5f, 0}, Vector3::back(), {0, 1});
      b.quad(a, e, d, c);
      break;
    }
    case MeshShape::Person: {
      // 1.8 tall standing on its origin, facing +Z: clothes (torso, legs, arms), then skin.
      b.box({0, 1.15f, 0}, {0.42f, 0.6f, 0.24f});
      b.box({-0.11f, 0.42f, 0}, {0.16f, 0.84f, 0.18f});
      b.box({0.11f, 0.42f, 0}, {0.16f, 0.84f, 0.18f});
      b.box({-0.29f, 1.12f, 0}, {0.12f, 0.58f, 0.14f});
      b.box({0.29f, 1.12f, 0}, {0.12f, 0.58f, 0.14f});
      b.beginPart(1);
      b.sphere({0, 1.62f, 0}, 0.14f, 12);
      b.box({-0.29f, 0.78f, 0}, {0.1f, 0.1f, 0.1f});
      b.box({0.29f, 0.78f, 0}, {0.1f, 0.1f, 0.1f});
      break;
    }
    case MeshShape::Car: {
      // 4.2 long along Z, on its origin.
      b.box({0, 0.55f, 0}, {1.8f, 0.6f, 4.2f});
      b.box({0, 1.1f, -0.3f}, {1.6f, 0.5f, 2.2f});
      b.beginPart(1);
      // The panes stand just clear of the upper box. Its front is at z = -0.3 + 1.1 = 0.8 and this
      // pane spans 0.81 to 0.83; sunk into the box it would be hidden.
      b.box({0, 1.1f, 0.82f}, {1.5f, 0.42f, 0.02f});
      b.box({0, 1.1f, -1.42f}, {1.5f, 0.42f, 0.02f});
      b.box({-0.81f, 1.1f, -0.3f}, {0.02f, 0.4f, 2.0f});
      b.box({0.81f, 1.1f, -0.3f}, {0.02f, 0.4f, 2.0f});
      b.beginPart(2);
      // A cylinder stands along Y; the quarter turn about Z lays its axis along X, as a wheel
      // needs. Centre height and radius are both 0.35, so the wheels touch the ground at y = 0.
      const Quaternion side = Quaternion::euler(0, 0, 90);
      for (float x : {-0.85f, 0.85f})
        for (float z : {-1.35f, 1.35f}) b.cylinder({x, 0.35f, z}, 0.35f, 0.25f, 12, side);
      break;
    }
    case MeshShape::Bike: {
      // 2 long along Z.
      b.box({0, 0.7f, 0}, {0.3f, 0.35f, 1.2f});
      b.box({0, 1.0f, 0.65f}, {0.7f, 0.06f, 0.06f});
      b.beginPart(1);
      b.box({0, 0.92f, -0.2f}, {0.32f, 0.12f, 0.6f});
      b.beginPart(2);
      const Quaternion side = Quaternion::euler(0, 0, 90);
      b.cylinder({0, 0.35f, 0.75f}, 0.35f, 0.12f, 14, side);
      b.cylinder({0, 0.35f, -0.75f}, 0.35f, 0.12f, 14, side);
      break;
    }
    case MeshShape::Building: {
      // One unit square and one unit tall on its origin; the wall texture repeats four times
      // across and ten times up, so a window texture gives storeys.
      b.box({0, 0.5f, 0}, Vector3::one(), {4, 10});
      b.beginPart(1);
      // Rests on the top of the walls, from y = 1 to 1.02, so the bounds end slightly above one
      // unit.
      b.box({0, 1.01f, 0}, {0.9f, 0.02f, 0.9f});
      break;
    }
  }
  return b.finish();
}

}  // namespace

// The render system keeps bare pointers to these meshes and batches by comparing them, so a shape
// must give the same object on every call. call_once lets several threads make the first call. A
// value beyond the table gets the mesh at index 0.
std::shared_ptr<const Mesh> Mesh::of(MeshShape shape) {
  static std::once_flag once;
  static std::array<std::shared_ptr<const Mesh>, size_t(MeshShape::Quad) + 1> meshes;
  std::call_once(once, [] {
    for (size_t i = 0; i < meshes.size(); ++i) meshes[i] = build(MeshShape(i));
  });
  size_t i = size_t(shape);
  return i < meshes.size() ? meshes[i] : meshes[0];
}

}  // namespace hc
