// Game math: scalars, vectors, rotations, colours, matrices, bounds, rays, random numbers.
//
// World: X right, Y up, Z forward (left-handed). Angles are degrees in the API; radians
// only inside. Euler (x, y, z) = pitch about X, yaw about Y, roll about Z, applied roll
// first, then pitch, then yaw:  euler(x, y, z) == angleAxis(y, up) * angleAxis(x, right)
// * angleAxis(z, forward). Positive yaw turns +Z towards +X, positive pitch turns +Z
// towards -Y (negative pitch looks up), positive roll turns +X towards +Y.
//
// Index
//   Constants and scalar helpers   clamp, lerp, moveTowards, deltaAngle, smoothDamp, ...
//   Vector2, Vector3
//   Quaternion                     euler, angleAxis, lookRotation, slerp, ...
//   Color
//   Matrix4x4                      column-major; trs, inverse, perspective, lookAt
//   Bounds, Ray
//   Random                         one seedable generator for the whole game (main thread)
//   Stream output                  "(1, 2, 3)" for log lines and test failures
#pragma once

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <type_traits>

namespace hc {

// ---------------------------------------------------------------- constants and scalars

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
inline constexpr float kEpsilon = 1e-5f;
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

constexpr float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
constexpr int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Mixed arguments (clamp(x, 0, 1), doubles): float when any argument is floating, else int.
template <class A, class B, class C>
  requires(std::is_arithmetic_v<A> && std::is_arithmetic_v<B> && std::is_arithmetic_v<C>)
constexpr auto clamp(A v, B lo, C hi) {
  if constexpr (std::is_floating_point_v<A> || std::is_floating_point_v<B> || std::is_floating_point_v<C>)
    return clamp(float(v), float(lo), float(hi));
  else
    return clamp(int(v), int(lo), int(hi));
}
constexpr float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }

constexpr float lerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
constexpr float lerp(float a, float b, float t) { return lerpUnclamped(a, b, clamp01(t)); }
// Where v lies between a and b, clamped to [0, 1]; 0 when a == b.
constexpr float inverseLerp(float a, float b, float v) { return a != b ? clamp01((v - a) / (b - a)) : 0.0f; }
constexpr float sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }   // 1 for zero too

// Steps from current to target by at most maxDelta; never overshoots.
inline float moveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + sign(target - current) * maxDelta;
}
// t wrapped into [0, length).
inline float repeat(float t, float length) { return clamp(t - std::floor(t / length) * length, 0.0f, length); }
// t bouncing between 0 and length.
inline float pingPong(float t, float length) {
  t = repeat(t, length * 2.0f);
  return length - std::fabs(t - length);
}
// Shortest signed difference from a to b in degrees, in (-180, 180].
inline float deltaAngle(float a, float b) {
  float d = repeat(b - a, 360.0f);
  return d > 180.0f ? d - 360.0f : d;
}
// moveTowards for angles: takes the short way round; the result may lie outside [0, 360).
inline float moveTowardsAngle(float current, float target, float maxDelta) {
  float d = deltaAngle(current, target);
  if (-maxDelta < d && d < maxDelta) return target;
  return moveTowards(current, current + d, maxDelta);
}
inline float lerpAngle(float a, float b, float t) { return a + deltaAngle(a, b) * clamp01(t); }
// Equal within kEpsilon, scaled up for large magnitudes.
inline float approximatelyTolerance(float a, float b) {
  float m = std::fmax(std::fabs(a), std::fabs(b));
  return kEpsilon * (m > 1.0f ? m : 1.0f);
}
inline bool approximately(float a, float b) { return std::fabs(a - b) <= approximatelyTolerance(a, b); }

// Critically damped approach to target over about smoothTime seconds; velocity is the
// caller's state between calls. deltaTime <= 0 leaves everything as it is.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = kInfinity);

// ---------------------------------------------------------------- Vector2

struct Vector2 {
  float x = 0, y = 0;

  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

  static constexpr Vector2 zero() { return {0, 0}; }
  static constexpr Vector2 one() { return {1, 1}; }
  static constexpr Vector2 up() { return {0, 1}; }
  static constexpr Vector2 right() { return {1, 0}; }

  constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr Vector2& operator+=(Vector2 o) { return *this = *this + o; }
  constexpr Vector2& operator-=(Vector2 o) { return *this = *this - o; }
  constexpr Vector2& operator*=(float s) { return *this = *this * s; }
  constexpr Vector2& operator/=(float s) { return *this = *this / s; }
  constexpr bool operator==(const Vector2&) const = default;   // exact

  float length() const { return std::sqrt(x * x + y * y); }
  constexpr float sqrLength() const { return x * x + y * y; }
  Vector2 normalized() const {   // zero (or shorter than kEpsilon) stays zero
    float l = length();
    return l > kEpsilon ? *this / l : zero();
  }

  static constexpr float dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float distance(Vector2 a, Vector2 b) { return (b - a).length(); }
  static constexpr Vector2 lerp(Vector2 a, Vector2 b, float t) { return a + (b - a) * clamp01(t); }
  static Vector2 moveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
    Vector2 d = target - current;
    float dist = d.length();
    if (dist <= maxDistanceDelta || dist == 0.0f) return target;
    return current + d / dist * maxDistanceDelta;
  }
};
constexpr Vector2 operator*(float s, Vector2 v) { return v * s; }

// ---------------------------------------------------------------- Vector3

struct Vector3 {
  float x = 0, y = 0, z = 0;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static constexpr Vector3 zero() { return {0, 0, 0}; }
  static constexpr Vector3 one() { return {1, 1, 1}; }
  static constexpr Vector3 up() { return {0, 1, 0}; }
  static constexpr Vector3 down() { return {0, -1, 0}; }
  static constexpr Vector3 left() { return {-1, 0, 0}; }
  static constexpr Vector3 right() { return {1, 0, 0}; }
  static constexpr Vector3 forward() { return {0, 0, 1}; }
  static constexpr Vector3 back() { return {0, 0, -1}; }

  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3& operator+=(Vector3 o) { return *this = *this + o; }
  constexpr Vector3& operator-=(Vector3 o) { return *this = *this - o; }
  constexpr Vector3& operator*=(float s) { return *this = *this * s; }
  constexpr Vector3& operator/=(float s) { return *this = *this / s; }
  constexpr bool operator==(const Vector3&) const = default;   // exact
  // Components by index 0..2; any other index reads z (a programming error).
  constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  float length() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float sqrLength() const { return x * x + y * y + z * z; }
  Vector3 normalized() const {   // zero (or shorter than kEpsilon) stays zero
    float l = length();
    return l > kEpsilon ? *this / l : zero();
  }
  void normalize() { *this = normalized(); }

  static constexpr float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // The usual component formula; with our axes cross(right, up) == forward.
  static constexpr Vector3 cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float distance(Vector3 a, Vector3 b) { return (b - a).length(); }
  static constexpr Vector3 lerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  static constexpr Vector3 lerp(Vector3 a, Vector3 b, float t) { return lerpUnclamped(a, b, clamp01(t)); }
  static Vector3 moveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    Vector3 d = target - current;
    float dist = d.length();
    if (dist <= maxDistanceDelta || dist == 0.0f) return target;
    return current + d / dist * maxDistanceDelta;
  }
  static constexpr Vector3 scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static constexpr Vector3 min(Vector3 a, Vector3 b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
  }
  static constexpr Vector3 max(Vector3 a, Vector3 b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
  }
  static constexpr Vector3 reflect(Vector3 inDirection, Vector3 normal) {   // normal: unit length
    return inDirection - normal * (2.0f * dot(normal, inDirection));
  }
  static Vector3 project(Vector3 v, Vector3 onNormal) {   // zero when onNormal is zero
    float n2 = onNormal.sqrLength();
    return n2 > kEpsilon * kEpsilon ? onNormal * (dot(v, onNormal) / n2) : zero();
  }
  static Vector3 projectOnPlane(Vector3 v, Vector3 planeNormal) { return v - project(v, planeNormal); }
  static Vector3 clampLength(Vector3 v, float maxLength) {
    float l2 = v.sqrLength();
    return l2 > maxLength * maxLength ? v * (maxLength / std::sqrt(l2)) : v;
  }
  // Unsigned angle between two directions in degrees, 0..180; 0 when either is zero.
  static float angle(Vector3 from, Vector3 to);
  // angle() signed by which side of axis the turn from -> to goes; signedAngle(forward,
  // right, up) == +90, the same sense as positive yaw.
  static float signedAngle(Vector3 from, Vector3 to, Vector3 axis);
  // Turns from towards to along the arc (t clamped), lerping the length too.
  static Vector3 slerp(Vector3 from, Vector3 to, float t);
  static Vector3 smoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime,
                            float deltaTime, float maxSpeed = kInfinity);
};
constexpr Vector3 operator*(float s, Vector3 v) { return v * s; }

// ---------------------------------------------------------------- Quaternion

// A rotation; keep it unit length (the builders do). (a * b) * v == a * (b * v).
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
  static Quaternion angleAxis(float degrees, Vector3 axis);   // zero axis -> identity
  static Quaternion euler(float x, float y, float z);
  static Quaternion euler(Vector3 degrees) { return euler(degrees.x, degrees.y, degrees.z); }
  // Rotation whose forward is `forward` and whose up is as close to `up` as possible.
  // A zero forward gives the identity and logs a warning.
  static Quaternion lookRotation(Vector3 forward, Vector3 up = Vector3::up());
  // Shortest rotation taking direction from onto direction to; identity if either is zero.
  static Quaternion fromToRotation(Vector3 from, Vector3 to);
  static Quaternion inverse(Quaternion q);
  static constexpr float dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static float angle(Quaternion a, Quaternion b);   // degrees between the rotations, 0..180
  static Quaternion slerp(Quaternion a, Quaternion b, float t) { return slerpUnclamped(a, b, clamp01(t)); }
  static Quaternion slerpUnclamped(Quaternion a, Quaternion b, float t);   // short way round
  static Quaternion lerp(Quaternion a, Quaternion b, float t);             // clamped, normalised
  static Quaternion rotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);

  // Euler angles in degrees, each in [0, 360). At pitch +-90 roll reads 0 and yaw carries it.
  Vector3 eulerAngles() const;
  // degrees in [0, 360]; axis unit length ((1, 0, 0) for the identity).
  void toAngleAxis(float& degrees, Vector3& axis) const;
  Quaternion normalized() const;   // near-zero -> identity

  constexpr Quaternion operator*(Quaternion b) const {
    return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
            w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z};
  }
  constexpr Quaternion& operator*=(Quaternion b) { return *this = *this * b; }
  constexpr Vector3 operator*(Vector3 v) const {   // v + 2w(u x v) + 2u x (u x v)
    Vector3 u{x, y, z};
    Vector3 t = Vector3::cross(u, v) * 2.0f;
    return v + t * w + Vector3::cross(u, t);
  }
  constexpr bool operator==(const Quaternion&) const = default;   // exact components

  constexpr Vector3 forward() const { return *this * Vector3::forward(); }
  constexpr Vector3 right() const { return *this * Vector3::right(); }
  constexpr Vector3 up() const { return *this * Vector3::up(); }
};

// ---------------------------------------------------------------- Color

struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color yellow() { return {1, 1, 0, 1}; }
  static constexpr Color cyan() { return {0, 1, 1, 1}; }
  static constexpr Color magenta() { return {1, 0, 1, 1}; }
  static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }

  static constexpr Color lerp(Color x, Color y, float t) {   // all four channels, t clamped
    t = clamp01(t);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
  }
  constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  constexpr Color operator-(Color o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }   // tint
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr bool operator==(const Color&) const = default;
};
constexpr Color operator*(float s, Color c) { return c * s; }

// ---------------------------------------------------------------- Matrix4x4

// Column-major: element (row, col) is m[col * 4 + row]; points are columns, so
// (A * B).multiplyPoint(p) == A.multiplyPoint(B.multiplyPoint(p)).
//
// Camera convention: view space is left-handed like the world (camera at the origin
// looking down +Z, +Y up). perspective() maps it to OpenGL clip space: x, y in
// [-w, w], depth near -> -1 and far -> +1 after the divide, w_clip = z_view.
struct Matrix4x4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};   // identity

  static constexpr Matrix4x4 identity() { return {}; }
  static Matrix4x4 translate(Vector3 t);
  static Matrix4x4 rotate(Quaternion q);
  static Matrix4x4 scale(Vector3 s);
  static Matrix4x4 trs(Vector3 position, Quaternion rotation, Vector3 scale);   // T * R * S
  // Projection from view space to clip space (see above); fov is vertical, in degrees.
  static Matrix4x4 perspective(float fovYDegrees, float aspect, float zNear, float zFar);
  // World-to-view matrix of a camera at eye looking at target (the inverse of the
  // camera's own trs). eye == target logs like lookRotation and looks down +Z.
  static Matrix4x4 lookAt(Vector3 eye, Vector3 target, Vector3 up = Vector3::up());

  constexpr float& operator()(int row, int col) { return m[col * 4 + row]; }
  constexpr float operator()(int row, int col) const { return m[col * 4 + row]; }
  Matrix4x4 operator*(const Matrix4x4& b) const;
  bool operator==(const Matrix4x4&) const = default;

  Vector3 multiplyPoint(Vector3 p) const;       // full 4x4 with the divide by w
  Vector3 multiplyPoint3x4(Vector3 p) const;    // affine: rotation, scale and translation
  Vector3 multiplyVector(Vector3 v) const;       // 3x3 only: no translation
  Matrix4x4 inverse() const;                     // all zeros when singular
  Matrix4x4 transpose() const;
};

// ---------------------------------------------------------------- Bounds, Ray

// Axis-aligned box. Faces count as inside.
struct Bounds {
  Vector3 center, extents;   // extents: half the size

  static Bounds fromCenterSize(Vector3 center, Vector3 size) { return {center, size * 0.5f}; }
  static Bounds fromMinMax(Vector3 min, Vector3 max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }

  Vector3 size() const { return extents * 2.0f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  void setMinMax(Vector3 min, Vector3 max) { *this = fromMinMax(min, max); }
  bool contains(Vector3 p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  void encapsulate(Vector3 p) { setMinMax(Vector3::min(min(), p), Vector3::max(max(), p)); }
  void encapsulate(const Bounds& b) { setMinMax(Vector3::min(min(), b.min()), Vector3::max(max(), b.max())); }
  bool intersects(const Bounds& b) const {
    Vector3 lo = min(), hi = max(), blo = b.min(), bhi = b.max();
    return lo.x <= bhi.x && hi.x >= blo.x && lo.y <= bhi.y && hi.y >= blo.y && lo.z <= bhi.z && hi.z >= blo.z;
  }
  Vector3 closestPoint(Vector3 p) const {   // p itself when inside
    Vector3 lo = min(), hi = max();
    return {clamp(p.x, lo.x, hi.x), clamp(p.y, lo.y, hi.y), clamp(p.z, lo.z, hi.z)};
  }
  bool operator==(const Bounds&) const = default;
};

struct Ray {
  Vector3 origin, direction;   // direction: unit length for getPoint to be in metres
  Vector3 getPoint(float distance) const { return origin + direction * distance; }
};

// ---------------------------------------------------------------- Random

// The game's one generator (Mersenne Twister, so a seed replays the same sequence on
// every build). Starts from a fixed seed, so headless runs are repeatable until someone
// seeds it. Main thread only.
class Random {
public:
  static void seed(uint32_t seed);
  static int range(int minInclusive, int maxExclusive);   // min when max <= min
  static float range(float min, float max);               // both ends inclusive
  static float value();                                   // [0, 1], both inclusive
  static Vector3 insideUnitSphere();
  static Vector2 insideUnitCircle();
  static Vector3 onUnitSphere();
  static Quaternion rotation();                           // uniform over all rotations
};

// ---------------------------------------------------------------- stream output

std::ostream& operator<<(std::ostream& out, Vector2 v);      // (1, 2)
std::ostream& operator<<(std::ostream& out, Vector3 v);      // (1, 2, 3)
std::ostream& operator<<(std::ostream& out, Quaternion q);   // (x, y, z, w)
std::ostream& operator<<(std::ostream& out, Color c);        // (r, g, b, a)

}  // namespace hc
