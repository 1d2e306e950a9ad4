// Vehicle models: rounded lofted car bodies, a light bar, wheels, and four motorbikes with their
// own silhouettes. Material slots per model are listed in docs/character-formats.md.
#include "tools/characters/vehicles.h"

#include <algorithm>

namespace gen {
namespace {

// Gives a whole part one material slot: the returned cell function ignores the position and the
// two floats it is called with and always answers k. k is captured by value, so the function stays
// valid after slot() has returned.
const auto slot = [](int k) { return [k](Vector3, float, float) { return k; }; };

// A round rod from a to b.
void rod(Model& m, Vector3 a, Vector3 b, float r, int k, int segments = 10) {
  Vector3 d = (b - a).normalized();
  // The ring needs a first axis across the rod, found by crossing world up with d. Within about 18
  // degrees of vertical (|d.y| of 0.95 or more) that cross product shrinks toward zero length, so
  // world right is used instead: d = (0, 1, 0) gives side (1, 0, 0).
  Vector3 side = std::fabs(d.y) < 0.95f ? Vector3::cross(Vector3::up(), d).normalized() : Vector3::right();
  Vector3 front = Vector3::cross(d, side).normalized();
  m.tube({{a, r, r, {}}, {b, r, r, {}}}, side, front, segments, slot(k));
}

// A body lofted along Z: each section a rounded rectangle (width, bottom, top) at z.
struct Section {
  // width is the full width, while bottom and top are heights measured from the same zero as the
  // finished model, not from the section's own centre.
  float z, width, bottom, top;
};
void loft(Model& m, const std::vector<Section>& sections, float squareness, const CellFn& cell) {
  std::vector<Model::Ring> rings;
  // A ring wants a centre and half extents, so the heights are converted here. The section {0,
  // 1.8, 0.3, 0.98} becomes a ring centred at y = 0.64 with half width 0.9 and half height 0.34.
  for (const Section& s : sections)
    rings.push_back({{0, (s.bottom + s.top) * 0.5f, s.z}, s.width * 0.5f, (s.top - s.bottom) * 0.5f, {}});
  m.tube(rings, Vector3::right(), Vector3::up(), 28, cell, true, true, squareness);
}

// Subdivides sections for smooth silhouettes.
std::vector<Section> smoothSections(const std::vector<Section>& keys, int per) {
  // Each span between two keys emits its start and the steps inside it but not its end, which the
  // next span emits as its own start. The last key is therefore appended after the loop; six keys
  // with per = 4 give 5 * 4 + 1 = 21 sections. keys must not be empty, because back() is taken
  // from it.
  std::vector<Section> out;
  for (size_t k = 0; k + 1 < keys.size(); ++k)
    for (int i = 0; i < per; ++i) {
      // z advances evenly with t, while width, bottom and top follow the smoothstep e, whose slope
      // is zero at both ends, so the outline has no kink at a key. For t = 0.25, e is 0.0625 * 2.5
      // = 0.15625.
      float t = float(i) / float(per), e = t * t * (3 - 2 * t);
      const Section &a = keys[k], &b = keys[k + 1];
      out.push_back({a.z + (b.z - a.z) * t, a.width + (b.width - a.width) * e, a.bottom + (b.bottom - a.bottom) * e,
                     a.top + (b.top - a.top) * e});
    }
  out.push_back(keys.back());
  return out;
}

// The values are the slot indices stored in the mesh, so their order is a contract with whoever
// lists the materials: paintJob() in the city generator fills the same five positions. SecondPaint
// keeps its place on cars that have no cell using it.
enum CarSlot { Paint, Glass, Trim, Lights, SecondPaint };

// A car: lower body, cabin, bumpers, lights. `police` paints the doors in the second colour.
Model car(float length, float cabinFront, float cabinBack, float cabinTop, bool police) {
  Model m;
  // The body is centred on z = 0 with the front at +h. The end sections, bumpers, lights and wheel
  // arches are measured from h, so they follow the length, whereas the cabin's ends are given as
  // absolute z values.
  const float h = length / 2;
  std::vector<Section> body = smoothSections({{-h, 1.56f, 0.36f, 0.82f},
                                              {-h + 0.25f, 1.74f, 0.3f, 0.95f},
                                              {-h + 1.0f, 1.8f, 0.3f, 0.98f},
                                              {h - 1.2f, 1.8f, 0.3f, 0.96f},
                                              {h - 0.3f, 1.74f, 0.32f, 0.86f},
                                              {h, 1.5f, 0.4f, 0.72f}},
                                             4);
  loft(m, body, 0.75f, [police](Vector3 c, float, float) {
    // The doors are not separate geometry: cells of the lofted body whose position falls in this
    // band of height and length simply take the second paint. The band is fixed at 0.9 m either
    // side of the middle, whatever the car's length.
    if (police && c.y > 0.45f && c.y < 0.9f && c.z > -0.9f && c.z < 0.9f) return int(SecondPaint);
    return int(Paint);
  });
  // Cabin: glass all round, the roof painted.
  std::vector<Section> cabin = smoothSections({{cabinBack, 1.36f, 0.9f, 0.95f},
                                               {cabinBack + 0.35f, 1.5f, 0.9f, cabinTop},
                                               {cabinFront - 0.45f, 1.5f, 0.9f, cabinTop},
                                               {cabinFront, 1.4f, 0.9f, 0.96f}},
                                              4);
  // Cells within 6 cm of the cabin's top count as roof. With cabinTop = 1.42 everything above 1.36
  // is painted and the rest is glass.
  loft(m, cabin, 0.7f, [cabinTop](Vector3 c, float, float) { return c.y > cabinTop - 0.06f ? int(Paint) : int(Glass); });
  // Bumpers and a grille.
  m.ellipsoid({0, 0.42f, h - 0.02f}, {0.82f, 0.09f, 0.08f}, {}, slot(Trim), 16, 6, Quaternion::identity(), 0.7f);
  m.ellipsoid({0, 0.42f, -h + 0.02f}, {0.82f, 0.09f, 0.08f}, {}, slot(Trim), 16, 6, Quaternion::identity(), 0.7f);
  m.ellipsoid({0, 0.62f, h - 0.02f}, {0.42f, 0.08f, 0.04f}, {}, slot(Trim), 12, 6, Quaternion::identity(), 0.8f);
  for (float x : {-0.62f, 0.62f}) {
    m.ellipsoid({x, 0.7f, h - 0.05f}, {0.16f, 0.07f, 0.05f}, {}, slot(Lights), 12, 6, Quaternion::identity(), 0.5f);
    m.ellipsoid({x, 0.78f, -h + 0.05f}, {0.15f, 0.06f, 0.05f}, {}, slot(Lights), 12, 6, Quaternion::identity(), 0.5f);
    // Wheel arches, dark, so the wheels sit in shadow.
    for (float z : {-h + 0.85f, h - 0.95f})
      m.ellipsoid({x * 1.42f, 0.42f, z}, {0.06f, 0.4f, 0.46f}, {}, slot(Trim), 14, 8);
    // Mirrors.
    m.ellipsoid({x * 1.34f, 1.0f, cabinFront - 0.15f}, {0.1f, 0.06f, 0.05f}, {}, slot(Paint), 8, 6);
  }
  // Runs after the last part has been added, so that it covers the complete model; parts added
  // later would miss it.
  m.smoothNormals();
  return m;
}

// A wheel about X: tyre (slot 0), hub (1), rim (2: the wheel material).
Model wheel(float radius, float width) {
  Model m;
  // w is half the width. The tyre's profile runs along X from -w to w, with the radius falling to
  // 80 percent at both edges for a rounded shoulder: radius 0.35 gives 0.28, 0.3325, 0.35 and back
  // again.
  const float w = width / 2;
  std::vector<Model::Ring> tyre;
  for (auto [x, r] : {std::pair{-w, radius * 0.8f}, {-w * 0.9f, radius * 0.95f}, {-w * 0.5f, radius}, {w * 0.5f, radius},
                      {w * 0.9f, radius * 0.95f}, {w, radius * 0.8f}})
    tyre.push_back({{x, 0, 0}, r, r, {}});
  m.tube(tyre, Vector3::up(), Vector3::forward(), 24, slot(0), true, true);
  for (float side : {-1.0f, 1.0f}) {
    // The rim, spokes and hub sit at 1.01, 1.05 and 1.06 times w, each a little further out than
    // the one before, so the later parts show in front of the disc behind them.
    m.ellipsoid({side * w * 1.01f, 0, 0}, {0.02f, radius * 0.66f, radius * 0.66f}, {}, slot(2), 20, 8);
    m.ellipsoid({side * w * 1.06f, 0, 0}, {0.03f, radius * 0.18f, radius * 0.18f}, {}, slot(1), 12, 6);
    for (int k = 0; k < 5; ++k) {   // spokes, so the turning shows
      float a = float(k) / 5 * 2 * kPi;
      Vector3 dir{0, std::sin(a), std::cos(a)};
      // A spoke is long along its own Y axis, and the rotation turns that axis onto dir. Centred
      // at 0.4 of the radius with a half length of 0.25, it reaches from 0.15 to 0.65, just inside
      // the rim disc's 0.66.
      m.ellipsoid(Vector3{side * w * 1.05f, 0, 0} + dir * (radius * 0.4f), {0.02f, radius * 0.25f, radius * 0.07f}, {}, slot(1), 8, 6,
                  Quaternion::fromToRotation(Vector3::up(), dir), 0.5f);
    }
  }
  m.smoothNormals();
  return m;
}

Model lightBar() {
  Model m;
  m.ellipsoid({0, 0.05f, 0}, {0.62f, 0.05f, 0.16f}, {}, slot(0), 16, 6, Quaternion::identity(), 0.7f);
  // The two lamps use slots of their own, 1 on the -X side and 2 on the +X side, so each can be
  // given its own material; slot 0 is the base.
  m.ellipsoid({-0.3f, 0.12f, 0}, {0.27f, 0.07f, 0.13f}, {}, slot(1), 16, 8, Quaternion::identity(), 0.6f);
  m.ellipsoid({0.3f, 0.12f, 0}, {0.27f, 0.07f, 0.13f}, {}, slot(2), 16, 8, Quaternion::identity(), 0.6f);
  m.smoothNormals();
  return m;
}

enum BikeSlot { BikePaint, Seat, Metal, Lamp };

// Parts every bike has: forks, swing arm, handlebars, lamps. Wheels are separate objects at
// z = +-0.72, axle height 0.33.
void bikeFrame(Model& m, float forkTopZ, float forkTopY, float barWidth, float barY) {
  // Both rod pairs start at the axle points that the separate wheels are placed on, so moving an
  // axle here means moving the wheel objects too. The front pair ends at the fork top chosen by
  // each bike; the rear pair ends at a point shared by all of them.
  for (float x : {-0.07f, 0.07f}) {
    rod(m, {x, 0.33f, 0.72f}, {x, forkTopY, forkTopZ}, 0.028f, Metal);
    rod(m, {x, 0.33f, -0.72f}, {x * 1.4f, 0.52f, -0.08f}, 0.03f, Metal);
  }
  rod(m, {-barWidth, barY, forkTopZ - 0.06f}, {barWidth, barY, forkTopZ - 0.06f}, 0.018f, Seat);
  // The grips overlap the bar slightly and stick out past it: a barWidth of 0.4 gives a grip from
  // 0.392 to 0.448 on each side.
  for (float x : {-barWidth, barWidth}) rod(m, {x * 0.98f, barY, forkTopZ - 0.06f}, {x * 1.12f, barY, forkTopZ - 0.06f}, 0.028f, Seat);
  m.ellipsoid({0, 0.52f, -0.02f}, {0.14f, 0.15f, 0.24f}, {}, slot(Metal), 14, 8, Quaternion::identity(), 0.7f);   // engine
  rod(m, {0, 0.33f, 0.72f}, {0, 0.33f, 0.72f}, 0.05f, Metal);
}

Model cometRunner() {   // sport: full fairing, low bars, tall tail
  Model m;
  bikeFrame(m, 0.5f, 0.9f, 0.26f, 0.92f);
  m.ellipsoid({0, 0.78f, 0.42f}, {0.21f, 0.27f, 0.42f}, {}, slot(BikePaint), 18, 10, Quaternion::euler(-18, 0, 0));
  m.ellipsoid({0, 0.9f, 0.06f}, {0.18f, 0.14f, 0.3f}, {}, slot(BikePaint), 16, 10);
  m.ellipsoid({0, 0.9f, -0.5f}, {0.12f, 0.09f, 0.36f}, {}, slot(BikePaint), 14, 8, Quaternion::euler(-12, 0, 0));
  m.ellipsoid({0, 0.96f, -0.24f}, {0.13f, 0.05f, 0.24f}, {}, slot(Seat), 12, 6, Quaternion::identity(), 0.5f);
  m.ellipsoid({0, 1.04f, 0.6f}, {0.15f, 0.1f, 0.12f}, {}, slot(Lamp), 12, 6, Quaternion::euler(-35, 0, 0));
  m.ellipsoid({0, 0.8f, 0.83f}, {0.09f, 0.06f, 0.04f}, {}, slot(Lamp), 10, 6);
  rod(m, {0.12f, 0.42f, -0.1f}, {0.14f, 0.72f, -0.72f}, 0.045f, Metal);
  m.smoothNormals();
  return m;
}

Model thunderHoof() {   // cruiser: teardrop tank, deep fenders, wide bars, twin pipes
  Model m;
  bikeFrame(m, 0.56f, 1.02f, 0.4f, 1.12f);
  m.ellipsoid({0, 0.92f, 0.18f}, {0.17f, 0.13f, 0.32f}, {}, slot(BikePaint), 16, 10, Quaternion::euler(8, 0, 0));
  for (float z : {0.72f, -0.72f})   // deep fenders arching over each wheel
    for (int k = 0; k < 6; ++k) {
      // Six plates at 25, 51, 77, 103, 129 and 155 degrees lie on a circle of radius 0.4 about the
      // axle, 7 cm clear of a wheel of radius 0.33. The pitch of 90 - a keeps each plate tangent
      // to that circle: straight above the axle, at 90 degrees, it would be flat.
      float a = (25.0f + 130.0f * float(k) / 5.0f) * kPi / 180;   // from the front round over the top
      Vector3 c{0, 0.33f + std::sin(a) * 0.4f, z + std::cos(a) * 0.4f};
      m.ellipsoid(c, {0.1f, 0.025f, 0.13f}, {}, slot(BikePaint), 12, 6, Quaternion::euler(90 - a * 180 / kPi, 0, 0), 0.3f);
    }
  m.ellipsoid({0, 0.8f, -0.3f}, {0.17f, 0.06f, 0.26f}, {}, slot(Seat), 12, 6, Quaternion::identity(), 0.5f);
  m.ellipsoid({0, 0.9f, -0.52f}, {0.12f, 0.1f, 0.06f}, {}, slot(Seat), 10, 6);
  m.ellipsoid({0, 0.95f, 0.66f}, {0.1f, 0.1f, 0.07f}, {}, slot(Lamp), 14, 8);
  for (float x : {0.14f, 0.2f}) rod(m, {x, 0.4f, 0.1f}, {x, 0.45f, -0.95f}, 0.04f, Metal);
  m.smoothNormals();
  return m;
}

Model novaGlider() {   // futuristic: one smooth shell, glowing strips, fins
  Model m;
  bikeFrame(m, 0.48f, 0.8f, 0.28f, 0.98f);
  std::vector<Section> shell = smoothSections({{-0.95f, 0.08f, 0.72f, 0.8f},
                                               {-0.6f, 0.3f, 0.5f, 0.95f},
                                               {0.0f, 0.36f, 0.42f, 0.98f},
                                               {0.5f, 0.32f, 0.45f, 0.92f},
                                               {0.9f, 0.1f, 0.6f, 0.7f}},
                                              5);
  // The glowing strip is chosen by position like the car's doors: cells within 3 cm of y = 0.62
  // take the lamp slot. The test on x keeps the strip on the flanks and off the cells near the
  // centre plane.
  loft(m, shell, 0.3f, [](Vector3 c, float, float) {
    return std::fabs(c.y - 0.62f) < 0.03f && std::fabs(c.x) > 0.1f ? int(Lamp) : int(BikePaint);
  });
  m.ellipsoid({0, 1.0f, -0.25f}, {0.13f, 0.05f, 0.26f}, {}, slot(Seat), 12, 6, Quaternion::identity(), 0.5f);
  m.ellipsoid({0, 1.06f, 0.42f}, {0.14f, 0.08f, 0.16f}, {}, slot(Lamp), 12, 6, Quaternion::euler(-25, 0, 0));
  for (float x : {-0.2f, 0.2f})
    m.ellipsoid({x, 0.85f, -0.75f}, {0.02f, 0.16f, 0.2f}, {}, slot(BikePaint), 8, 8, Quaternion::euler(-30, 0, 0));
  m.smoothNormals();
  return m;
}

Model voltStriker() {   // street fighter: naked frame, high fenders, round lamp, upright bars
  Model m;
  bikeFrame(m, 0.52f, 1.0f, 0.34f, 1.12f);
  m.ellipsoid({0, 0.95f, 0.1f}, {0.15f, 0.12f, 0.26f}, {}, slot(BikePaint), 14, 8, Quaternion::euler(-6, 0, 0));
  m.ellipsoid({0, 0.72f, 0.72f}, {0.08f, 0.04f, 0.3f}, {}, slot(BikePaint), 10, 6, Quaternion::euler(-10, 0, 0));
  m.ellipsoid({0, 0.96f, -0.55f}, {0.1f, 0.05f, 0.3f}, {}, slot(BikePaint), 10, 6, Quaternion::euler(-14, 0, 0));
  m.ellipsoid({0, 0.98f, -0.22f}, {0.12f, 0.05f, 0.22f}, {}, slot(Seat), 12, 6, Quaternion::identity(), 0.5f);
  m.ellipsoid({0, 1.0f, 0.62f}, {0.09f, 0.09f, 0.06f}, {}, slot(Lamp), 14, 8);
  m.ellipsoid({0, 0.7f, -0.05f}, {0.2f, 0.07f, 0.12f}, {}, slot(Metal), 10, 6);   // radiator
  rod(m, {0.12f, 0.4f, 0.0f}, {0.16f, 0.9f, -0.7f}, 0.04f, Metal);
  m.smoothNormals();
  return m;
}

}  // namespace

// The number beside each model is its slot count and has to cover the highest slot its builder
// uses: five for CarSlot, four for BikeSlot, three for the bar and wheels. The names become mesh
// file names in main(). BikeWheel's radius of 0.33 equals the axle height in bikeFrame(), so the
// tyre touches y = 0.
std::vector<VehicleModel> vehicleModels() {
  return {
      {"PoliceCar", car(4.5f, 0.85f, -1.15f, 1.42f, true), 5},
      {"Sedan", car(4.4f, 0.9f, -1.2f, 1.44f, false), 5},
      {"Hatchback", car(3.8f, 0.75f, -1.6f, 1.5f, false), 5},
      {"PoliceLightBar", lightBar(), 3},
      {"CarWheel", wheel(0.35f, 0.24f), 3},
      {"BikeWheel", wheel(0.33f, 0.13f), 3},
      {"CometRunner", cometRunner(), 4},
      {"ThunderHoof", thunderHoof(), 4},
      {"NovaGlider", novaGlider(), 4},
      {"VoltStriker", voltStriker(), 4},
  };
}

}  // namespace gen
