// The city workload's fixed recipe: its constants, its random generator and the order of its
// draws, the city's layout, the two loops, path following and the report. Both versions of
// the workload (on the engine, and directly on Bullet and Detour) take everything from here,
// so that they do exactly the same work and differ only in what they call.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cw {

// ---------------------------------------------------------------- constants

constexpr int kPhysicsFps = 60;
constexpr int kFrames = 600;
constexpr uint32_t kSeed = 20261224u;
constexpr float kDt = 1.0f / kPhysicsFps;

constexpr float kCityHalf = 300;
constexpr int kBlocks = 12;
constexpr float kPitch = 50;
constexpr float kBlock = 30;
constexpr float kStreet = 20;
constexpr int kDoubleEvery = 25;
constexpr float kHalfWidth = 13;       // a doubled block's buildings are 13 m wide, 4 m apart
constexpr float kHeightMin = 10;
constexpr float kHeightMax = 80;
constexpr float kStreetClear = 2;
constexpr float kEdgeClear = 2;

constexpr float kNavCell = 0.3f;
constexpr float kNavCellHeight = 0.2f;
constexpr float kAgentHeight = 2.0f;
constexpr float kAgentRadius = 0.5f;
constexpr float kAgentClimb = 0.4f;
constexpr float kAgentSlope = 45;
constexpr int kMinRegion = 8;
constexpr int kMergeRegion = 20;
constexpr float kEdgeMaxLen = 12;
constexpr float kEdgeMaxError = 1.3f;
constexpr int kVertsPerPoly = 6;
constexpr float kDetailSample = 6;      // in cells
constexpr float kDetailError = 1;       // in cell heights

constexpr float kArriveDist = 0.5f;
constexpr float kHover = 0.1f;
constexpr float kCapsuleRadius = 0.3f;
constexpr float kCapsuleCylinder = 1.2f;
constexpr float kCapsuleCentreY = 1.0f;

constexpr int kCivilians = 60;
constexpr float kCivSpeed = 1.5f;
constexpr float kCivTargetRange = 20;
constexpr int kGangsters = 20;
constexpr float kGangSpeed = 4;
constexpr float kGangSpawnRange = 100;
constexpr int kRepathFrames = 30;
constexpr float kShotRange = 15;
constexpr int kShotFrames = 12;
constexpr float kShotHeight = 0.5f;
constexpr int kPolice = 5;
constexpr float kPoliceSpeed = 12;
constexpr float kPoliceHalf[3] = {1, 0.75f, 2.25f};
constexpr float kPoliceCentreY = 0.85f;
constexpr float kHeroSpeed = 6;
constexpr float kTornadoSpeed = 8;
constexpr float kTornadoLift = 10;
constexpr float kTornadoPull = 30;
constexpr float kTornadoSwirl = 10;
constexpr int kCrates = 40;
constexpr float kCrateHalf = 0.5f;
constexpr float kCrateMass = 20;
constexpr float kCrateDamping = 0.7f;
constexpr int kProps = 200;
constexpr float kPropHalf = 0.4f;
constexpr float kPropMass = 5;

constexpr float kGravity = 9.8f;
constexpr float kFriction = 1;
constexpr float kRestitution = 0;
constexpr float kDamping = 0.1f;        // linear and angular, all but the crates' linear
constexpr float kMargin = 0.04f;
constexpr int kMaxSweeps = 4;

// ---------------------------------------------------------------- vectors

struct V3 {
  float x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float length(V3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
inline float horizontalDistance(V3 a, V3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// ---------------------------------------------------------------- the generator

// 32-bit LCG; r = the top 24 bits of the state, in [0, 1).
class Lcg {
public:
  explicit Lcg(uint32_t seed = kSeed) : state_(seed) {}
  double next() {
    state_ = state_ * 1664525u + 1013904223u;
    return double(state_ >> 8) / double(1u << 24);
  }

private:
  uint32_t state_;
};

// Blocks fill u = (v + CITY_HALF) mod PITCH in [10, 40); a street axis keeps STREET_CLEAR from them.
inline bool onStreetAxis(double v) {
  const double u = std::fmod(v + kCityHalf, double(kPitch));
  const double open = (kPitch - kBlock) / 2 - kStreetClear;   // 8 m
  return u < open || u >= kPitch - open;
}

// A street point around (cx, cz) within +-range: x, then z, drawn again until one lies on a
// street axis. "Whole city" is (0, 0) with the range CITY_HALF.
inline V3 streetPoint(Lcg& rng, float cx, float cz, float range) {
  const double edge = kCityHalf - kEdgeClear;
  auto draw = [&](float c) {
    double lo = std::max(double(c) - range, -edge), hi = std::min(double(c) + range, edge);
    return lo + (hi - lo) * rng.next();
  };
  for (;;) {
    double x = draw(cx);
    double z = draw(cz);
    if (onStreetAxis(x) || onStreetAxis(z)) return {float(x), 0, float(z)};
  }
}

// ---------------------------------------------------------------- the city and its people

struct Box {
  V3 centre, half;
};

struct Layout {
  std::vector<Box> buildings;
  std::vector<V3> civilianSpawns, civilianTargets;
  std::vector<V3> gangsterSpawns, policeSpawns;
  std::vector<V3> crates, props;
};

// Every draw of the setup, in the recipe's order; the generator is left ready for the run.
inline Layout makeLayout(Lcg& rng) {
  Layout l;
  for (int b = 0; b < kBlocks * kBlocks; ++b) {
    float cx = -kCityHalf + kPitch / 2 + kPitch * float(b % kBlocks);
    float cz = -kCityHalf + kPitch / 2 + kPitch * float(b / kBlocks);
    auto height = [&] { return float(kHeightMin + (kHeightMax - kHeightMin) * rng.next()); };
    if (b % kDoubleEvery == 0) {
      float offset = (kBlock - kHalfWidth) / 2;
      for (float side : {-1.0f, 1.0f}) {
        float h = height();
        l.buildings.push_back({{cx + side * offset, h / 2, cz}, {kHalfWidth / 2, h / 2, kBlock / 2}});
      }
    } else {
      float h = height();
      l.buildings.push_back({{cx, h / 2, cz}, {kBlock / 2, h / 2, kBlock / 2}});
    }
  }
  for (int i = 0; i < kCivilians; ++i) {
    V3 s = streetPoint(rng, 0, 0, kCityHalf);
    l.civilianSpawns.push_back(s);
    l.civilianTargets.push_back(streetPoint(rng, s.x, s.z, kCivTargetRange));
  }
  for (int i = 0; i < kGangsters; ++i) l.gangsterSpawns.push_back(streetPoint(rng, 0, 0, kGangSpawnRange));
  for (int i = 0; i < kPolice; ++i) l.policeSpawns.push_back(streetPoint(rng, 0, 0, kCityHalf));
  for (int i = 0; i < kCrates; ++i) {
    double angle = 2 * M_PI * rng.next();
    double ring = 4 + 6 * rng.next();
    double height = 1 + 9 * rng.next();
    l.crates.push_back({float(150 + ring * std::cos(angle)), float(height), float(ring * std::sin(angle))});
  }
  for (int i = 0; i < kProps; ++i) {
    V3 p = streetPoint(rng, 0, 0, kCityHalf);
    l.props.push_back({p.x, kPropHalf, p.z});
  }
  return l;
}

// ---------------------------------------------------------------- the loops

// The point `distance` metres along the closed polyline.
inline V3 alongLoop(const std::vector<V3>& corners, double distance) {
  double total = 0;
  for (size_t i = 0; i < corners.size(); ++i) total += length(corners[(i + 1) % corners.size()] - corners[i]);
  double d = std::fmod(distance, total);
  for (size_t i = 0; i < corners.size(); ++i) {
    V3 a = corners[i], b = corners[(i + 1) % corners.size()];
    double len = length(b - a);
    if (d <= len) return a + (b - a) * float(d / len);
    d -= len;
  }
  return corners.front();
}

inline V3 heroAt(int frame) {
  static const std::vector<V3> loop = {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}};
  V3 p = alongLoop(loop, kHeroSpeed * double(frame) / kPhysicsFps);
  return {p.x, kCapsuleCentreY, p.z};
}

inline V3 tornadoAt(int frame) {
  static const std::vector<V3> loop = {{150, 0, 0}, {150, 0, 150}, {-150, 0, 150}, {-150, 0, -150}, {150, 0, -150}};
  return alongLoop(loop, kTornadoSpeed * double(frame) / kPhysicsFps);
}

// The impulse a crate at p gets this frame from the tornado at t.
inline V3 tornadoImpulse(V3 t, V3 p) {
  V3 pull = t + V3{0, kTornadoLift, 0};
  V3 to = pull - p;
  V3 s{-to.z, 0, to.x};
  float lt = length(to), ls = length(s);
  V3 a{0, 0, 0};
  if (lt > 0) a = a + to * (kTornadoPull / lt);
  if (ls > 0) a = a + s * (kTornadoSwirl / ls);
  return a * (kCrateMass * kDt);
}

// ---------------------------------------------------------------- following a path

struct PathFollower {
  std::vector<V3> points;
  size_t next = 0;
  bool active = false;

  void start(std::vector<V3> path) {
    points = std::move(path);
    next = 1;   // point 0 is where the agent stands
    active = true;
  }
  // Skips the points already reached; false once the path is done (or there is none).
  bool target(V3 at, V3& out) {
    if (!active) return false;
    while (next < points.size() && horizontalDistance(at, points[next]) <= kArriveDist) ++next;
    if (next >= points.size()) {
      active = false;
      return false;
    }
    out = points[next];
    return true;
  }
};

// The horizontal move toward `goal` at `speed` for one frame.
inline V3 stepToward(V3 at, V3 goal, float speed) {
  V3 d{goal.x - at.x, 0, goal.z - at.z};
  float len = std::hypot(d.x, d.z);
  if (len <= 0) return {0, 0, 0};
  float step = std::min(speed * kDt, len);
  return d * (step / len);
}

// Sweep-and-slide: up to MAX_SWEEPS sweeps of the mover along what is left of `delta`, each
// stopping a hair short of what it meets and sliding the rest along its (horizontal) normal.
// sweep(from, delta, fraction, normal) returns whether the shape met something.
template <class Sweep>
V3 slide(V3 from, V3 delta, Sweep&& sweep) {
  V3 at = from;
  for (int i = 0; i < kMaxSweeps; ++i) {
    float len = std::hypot(delta.x, delta.z);
    if (len < 1e-5f) break;
    float fraction = 1;
    V3 normal;
    if (!sweep(at, delta, fraction, normal)) {
      at = at + delta;
      break;
    }
    float f = std::max(0.0f, fraction - 0.01f / len);
    at = at + delta * f;
    V3 rest = delta * (1 - f);
    V3 n{normal.x, 0, normal.z};
    float nl = std::hypot(n.x, n.z);
    if (nl < 1e-5f) break;
    n = n * (1 / nl);
    float into = rest.x * n.x + rest.z * n.z;
    delta = into < 0 ? rest - n * into : rest;
  }
  return at;
}

// ---------------------------------------------------------------- the report

struct Work {
  int civPaths = 0, chasePaths = 0, pathFail = 0, rays = 0, rayHero = 0, rayBlocked = 0, propsAwake = 0;
  double crateMeanDist = 0, agentYDrift = 0;
};

struct Series {
  std::vector<double> ms;
  void reserve() { ms.reserve(kFrames); }
  void add(double v) { ms.push_back(v); }
  // Nearest rank: the ceil(p * n)-th smallest.
  std::string summary(const char* name) const {
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    double total = 0;
    for (double v : s) total += v;
    auto rank = [&](double p) { return s.empty() ? 0.0 : s[std::max<size_t>(1, size_t(std::ceil(p * double(s.size())))) - 1]; };
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s_mean_ms=%.4f %s_p50_ms=%.4f %s_p99_ms=%.4f %s_max_ms=%.4f %s_total_ms=%.2f", name,
                  s.empty() ? 0.0 : total / double(s.size()), name, rank(0.5), name, rank(0.99), name,
                  s.empty() ? 0.0 : s.back(), name, total);
    return buf;
  }
  double mean() const {
    double t = 0;
    for (double v : ms) t += v;
    return ms.empty() ? 0 : t / double(ms.size());
  }
};

struct Report {
  std::string label;               // "engine" or "raw"
  int buildings = 0, navPolys = 0;
  double setupMs = 0, startToFirstFrameMs = 0, bakeMs = 0;
  int physicsSteps = 0;
  Series frame, logic, step;
  Work work;

  void print() const {
    std::printf("city-workload setup buildings=%d civilians=%d gangsters=%d police=%d crates=%d props=%d nav_polys=%d setup_ms=%.2f\n",
                buildings, kCivilians, kGangsters, kPolice,
                kCrates, kProps, navPolys, setupMs);
    std::printf("city-workload frames=%d physics_steps=%d start_to_first_frame_ms=%.2f\n", int(frame.ms.size()), physicsSteps,
                startToFirstFrameMs);
    std::printf("city-workload %s\n", frame.summary("frame").c_str());
    std::printf("city-workload %s\n", logic.summary("logic").c_str());
    std::printf("city-workload %s\n", step.summary("step").c_str());
    std::printf("city-workload work civ_paths=%d chase_paths=%d path_fail=%d rays=%d ray_hero=%d ray_blocked=%d props_awake=%d "
                "crate_mean_dist_m=%.2f agent_y_drift_m=%.3f\n",
                work.civPaths, work.chasePaths, work.pathFail, work.rays, work.rayHero, work.rayBlocked, work.propsAwake,
                work.crateMeanDist, work.agentYDrift);
  }
};

}  // namespace cw
