/*
 * Does the longer math for smoothing, rotations, transforms and random draws. Angles are degrees
 * in the public functions and radians inside. Rotations and matrices share one convention: x is
 * right, y is up, z is forward, vectors are columns and the translation sits in the fourth column.
 * Many functions test for degenerate input, such as a zero vector, and return a fixed fallback
 * instead of dividing by zero. The random functions draw from one shared generator, so for a given
 * seed the order of calls decides every result.
 */
#include "platform/math.h"

#include <ostream>
#include <random>

#include "platform/log.h"

#include <atomic>

namespace hc {

// ---------------------------------------------------------------- scalars

namespace {
// Critically damped spring, integrated with a rational approximation of exp(-omega dt) so
// that large steps stay stable. smoothTime must be > 0.
struct DampStep {
  float omega, decay;
};
// With smoothTime 0.5 and deltaTime 0.1, omega is 4 and k is 0.4, so decay is 1 / 1.49184 =
// 0.6703, as exp(-0.4) is. The polynomial grows with k, so decay stays between 0 and 1 for any
// positive step.
DampStep dampStep(float smoothTime, float deltaTime) {
  float omega = 2.0f / smoothTime;
  float k = omega * deltaTime;
  return {omega, 1.0f / (1.0f + k + 0.48f * k * k + 0.235f * k * k * k)};
}
}  // namespace

float smoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) {
  // Written as a negation so that a NaN step is caught as well as zero or negative ones; velocity
  // stays as it was.
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = std::fmax(0.0001f, smoothTime);
  auto [omega, decay] = dampStep(smoothTime, deltaTime);
  float goal = target;
  // Limits the speed by pulling towards a nearer target. With maxSpeed 4 and smoothTime 0.5 the
  // limit is 2, so going from 0 to 10 the spring aims at 2 for this step, while goal keeps the
  // real 10.
  float maxChange = maxSpeed * smoothTime;
  float change = clamp(current - target, -maxChange, maxChange);
  target = current - change;
  float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * decay;
  float out = target + (change + temp) * decay;
  // Never pass the goal: land on it and stop.
  if ((goal - current > 0.0f) == (out > goal)) {
    out = goal;
    velocity = 0.0f;
  }
  return out;
}

// ---------------------------------------------------------------- Vector3

namespace {

// Some unit vector perpendicular to v (v non-zero).
Vector3 anyPerpendicular(Vector3 v) {
  // The cross product vanishes when v is almost vertical. The test is relative to v's own length
  // and switches to the right axis within about 0.06 degrees of up or down.
  Vector3 p = Vector3::cross(v, Vector3::up());
  if (p.sqrLength() < 1e-6f * v.sqrLength()) p = Vector3::cross(v, Vector3::right());
  return p.normalized();
}

}  // namespace

// The unsigned angle, 0 to 180. The clamp matters because rounding can push the ratio just past 1,
// where acos gives NaN.
float Vector3::angle(Vector3 from, Vector3 to) {
  float denom = std::sqrt(from.sqrLength() * to.sqrLength());
  if (denom < 1e-15f) return 0.0f;
  return std::acos(clamp(dot(from, to) / denom, -1.0f, 1.0f)) * kRad2Deg;
}

// Positive when the turn from one to the other runs about axis in the sense angleAxis uses:
// forward to right about up is +90.
float Vector3::signedAngle(Vector3 from, Vector3 to, Vector3 axis) {
  return angle(from, to) * sign(dot(axis, cross(from, to)));
}

// Turns the direction at a steady rate and blends the length separately: halfway from (2, 0, 0) to
// (0, 4, 0) is 45 degrees round with length 3.
Vector3 Vector3::slerp(Vector3 from, Vector3 to, float t) {
  t = clamp01(t);
  float la = from.length(), lb = to.length();
  // A zero vector has no direction to turn, so blend in a straight line.
  if (la < kEpsilon || lb < kEpsilon) return lerpUnclamped(from, to, t);
  Vector3 a = from / la, b = to / lb;
  float d = clamp(dot(a, b), -1.0f, 1.0f);
  float len = hc::lerpUnclamped(la, lb, t);
  // Nearly parallel directions have a cross product too small to give a reliable axis, and a
  // straight blend is as good there.
  if (d > 1.0f - 1e-6f) return lerpUnclamped(a, b, t).normalized() * len;
  // Opposite directions leave the plane of the turn open, so any perpendicular axis serves.
  Vector3 axis = d < -1.0f + 1e-6f ? anyPerpendicular(a) : cross(a, b).normalized();
  return (Quaternion::angleAxis(std::acos(d) * kRad2Deg * t, axis) * a) * len;
}

Vector3 Vector3::smoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime,
                            float deltaTime, float maxSpeed) {
  if (!(deltaTime > 0.0f)) return current;
  smoothTime = std::fmax(0.0001f, smoothTime);
  auto [omega, decay] = dampStep(smoothTime, deltaTime);
  Vector3 goal = target;
  // Limits the length rather than each axis, so the speed limit does not bend the path.
  Vector3 change = clampLength(current - target, maxSpeed * smoothTime);
  target = current - change;
  Vector3 temp = (velocity + change * omega) * deltaTime;
  velocity = (velocity - temp * omega) * decay;
  Vector3 out = target + (change + temp) * decay;
  // Positive when the step ended beyond the goal, seen along the way from current to goal; then
  // land on it and stop, as the scalar version does.
  if (dot(goal - current, out - goal) > 0.0f) {
    out = goal;
    velocity = zero();
  }
  return out;
}

// ---------------------------------------------------------------- Quaternion

namespace {

// Rotation from an orthonormal basis given as the images of right, up and forward.
Quaternion fromBasis(Vector3 r, Vector3 u, Vector3 f) {
  // Matrix columns are r, u, f: element (row i, col j).
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  // Each branch solves for one component first and divides by s, which is four times that
  // component. A positive trace means w is above 0.5; otherwise the largest diagonal entry picks
  // x, y or z, so s stays well away from zero. A half turn about up has the diagonal (-1, 1, -1),
  // takes the y branch with s = 4 and gives y = 1, w = 0.
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.normalized();
}

// Brings any finite angle into 0 up to but not including 360: -90 becomes 270.
float wrap360(float degrees) {
  float r = std::fmod(degrees, 360.0f);
  if (r < 0.0f) r += 360.0f;
  return r >= 360.0f ? 0.0f : r;   // -tiny + 360 rounds to 360
}

}  // namespace

Quaternion Quaternion::angleAxis(float degrees, Vector3 axis) {
  Vector3 n = axis.normalized();
  // A zero axis defines no rotation.
  if (n == Vector3::zero()) return identity();
  float half = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

// A vector is turned about z first, then x, then y; eulerAngles relies on the same order.
Quaternion Quaternion::euler(float x, float y, float z) {
  // angleAxis(y, up) * angleAxis(x, right) * angleAxis(z, forward), multiplied out.
  float hx = x * kDeg2Rad * 0.5f, hy = y * kDeg2Rad * 0.5f, hz = z * kDeg2Rad * 0.5f;
  float sx = std::sin(hx), cx = std::cos(hx);
  float sy = std::sin(hy), cy = std::cos(hy);
  float sz = std::sin(hz), cz = std::cos(hz);
  return {cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz - sy * sx * cz,
          cy * cx * cz + sy * sx * sz};
}

// Returns angles that rebuild the same rotation through euler, not necessarily those it was made
// from: euler(100, 0, 0) reads back as (80, 180, 180).
Vector3 Quaternion::eulerAngles() const {
  Quaternion q = normalized();
  // The rotation matrix entries the decomposition R = Ry * Rx * Rz needs.
  float m02 = 2.0f * (q.x * q.z + q.w * q.y);
  float m10 = 2.0f * (q.x * q.y + q.w * q.z);
  float m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
  float m12 = 2.0f * (q.y * q.z - q.w * q.x);
  float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
  // The cosine of the pitch. Being a square root it is not negative, which keeps pitch within 90
  // degrees either way before wrapping.
  float cosX = std::sqrt(m10 * m10 + m11 * m11);
  float pitch = std::atan2(-m12, cosX);
  float yaw, roll;
  // Below this, the entries used for yaw and roll are too close to zero to carry a usable angle.
  if (cosX > 1e-4f) {
    yaw = std::atan2(m02, m22);
    roll = std::atan2(m10, m11);
  } else {
    // Looking straight up or down: yaw and roll turn about the same axis; give it all to yaw.
    float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    float m20 = 2.0f * (q.x * q.z - q.w * q.y);
    yaw = std::atan2(-m20, m00);
    roll = 0.0f;
  }
  return {wrap360(pitch * kRad2Deg), wrap360(yaw * kRad2Deg), wrap360(roll * kRad2Deg)};
}

// The angle runs from 0 to 360, since a negative w gives more than 180.
void Quaternion::toAngleAxis(float& degrees, Vector3& axis) const {
  Quaternion q = normalized();
  float cw = clamp(q.w, -1.0f, 1.0f);
  degrees = 2.0f * std::acos(cw) * kRad2Deg;
  float s = std::sqrt(std::fmax(0.0f, 1.0f - cw * cw));
  // With next to no sine left the axis is undetermined, so right is returned to keep it a unit
  // vector.
  axis = s > 1e-6f ? Vector3{q.x / s, q.y / s, q.z / s} : Vector3::right();
}

Quaternion Quaternion::normalized() const {
  float n = std::sqrt(dot(*this, *this));
  if (n < kEpsilon) return identity();
  return {x / n, y / n, z / n, w / n};
}

Quaternion Quaternion::lookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.normalized();
  if (f == Vector3::zero()) {
    // Once per run: scripts often do this every frame while a target sits on them.
    static std::atomic<bool> warned{false};
    // exchange lets exactly one caller log, even when several threads arrive together.
    if (!warned.exchange(true)) logWarning("lookRotation: zero forward vector, using the identity");
    return identity();
  }
  // up need not be perpendicular to forward: the cross product drops the part along forward, and
  // the basis gets a corrected up from f and r.
  Vector3 r = Vector3::cross(up, f);
  if (r.sqrLength() < 1e-10f) return fromToRotation(Vector3::forward(), f);   // up is along forward
  r.normalize();
  return fromBasis(r, Vector3::cross(f, r), f);
}

Quaternion Quaternion::fromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.normalized(), b = to.normalized();
  if (a == Vector3::zero() || b == Vector3::zero()) return identity();
  float d = Vector3::dot(a, b);
  // Opposite vectors make both the cross product and 1 + d vanish, so a half turn about some
  // perpendicular axis is built instead.
  if (d < -1.0f + 1e-6f) return angleAxis(180.0f, anyPerpendicular(a));
  Vector3 c = Vector3::cross(a, b);
  // Gets the half angle without trigonometry: for an angle t the cross product has length 2
  // sin(t/2) cos(t/2) and 1 + d is 2 cos(t/2) squared, so normalizing leaves sin(t/2) and
  // cos(t/2). At 90 degrees both are 1 and become 0.707.
  return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

// Dividing by the squared length makes this the true inverse for quaternions that are not unit
// length too.
Quaternion Quaternion::inverse(Quaternion q) {
  float n2 = dot(q, q);
  if (n2 < kEpsilon * kEpsilon) return identity();
  return {-q.x / n2, -q.y / n2, -q.z / n2, q.w / n2};
}

float Quaternion::angle(Quaternion a, Quaternion b) {
  // The absolute value treats q and -q as the same rotation, so the result stays within 0 to 180.
  float d = std::fmin(std::fabs(dot(a.normalized(), b.normalized())), 1.0f);
  return 2.0f * std::acos(d) * kRad2Deg;
}

// Values of t outside 0 to 1 carry on past the ends along the same arc.
Quaternion Quaternion::slerpUnclamped(Quaternion a, Quaternion b, float t) {
  a = a.normalized();
  b = b.normalized();
  float d = dot(a, b);
  if (d < 0.0f) {   // q and -q are the same rotation; take the short arc
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  float wa, wb;
  if (d > 0.9995f) {   // nearly equal: lerp avoids dividing by sin(~0)
    wa = 1.0f - t;
    wb = t;
  } else {
    float theta = std::acos(d);
    float s = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
      .normalized();
}

// Blends the components and renormalizes, without trigonometry; the turning speed is therefore not
// quite even between the ends. The sign s selects the short arc.
Quaternion Quaternion::lerp(Quaternion a, Quaternion b, float t) {
  t = clamp01(t);
  float s = dot(a, b) < 0.0f ? -1.0f : 1.0f;
  return Quaternion{a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t, a.z + (s * b.z - a.z) * t,
                    a.w + (s * b.w - a.w) * t}
      .normalized();
}

Quaternion Quaternion::rotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
  float a = angle(from, to);
  // Returning to itself ends the motion exactly on the target. The zero test matters for a
  // negative step, where the division below would otherwise be by zero.
  if (a <= maxDegreesDelta || a == 0.0f) return to;
  // With 90 degrees to go and a step of 30, t is 1/3.
  return slerpUnclamped(from, to, maxDegreesDelta / a);
}

// ---------------------------------------------------------------- Matrix4x4

Matrix4x4 Matrix4x4::translate(Vector3 t) {
  // A default Matrix4x4 has to be the identity: this and the other builders write only the entries
  // that differ.
  Matrix4x4 r;
  r(0, 3) = t.x;
  r(1, 3) = t.y;
  r(2, 3) = t.z;
  return r;
}

Matrix4x4 Matrix4x4::rotate(Quaternion q) {
  q = q.normalized();
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  Matrix4x4 r;
  r(0, 0) = 1 - 2 * (yy + zz);
  r(0, 1) = 2 * (xy - wz);
  r(0, 2) = 2 * (xz + wy);
  r(1, 0) = 2 * (xy + wz);
  r(1, 1) = 1 - 2 * (xx + zz);
  r(1, 2) = 2 * (yz - wx);
  r(2, 0) = 2 * (xz - wy);
  r(2, 1) = 2 * (yz + wx);
  r(2, 2) = 1 - 2 * (xx + yy);
  return r;
}

Matrix4x4 Matrix4x4::scale(Vector3 s) {
  Matrix4x4 r;
  r(0, 0) = s.x;
  r(1, 1) = s.y;
  r(2, 2) = s.z;
  return r;
}

// Scales first, then rotates, then translates. Multiplying each rotation column by its scale gives
// rotation * scale without a full matrix product.
Matrix4x4 Matrix4x4::trs(Vector3 position, Quaternion rotation, Vector3 s) {
  Matrix4x4 r = rotate(rotation);
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) r(row, col) *= s[col];
  r(0, 3) = position.x;
  r(1, 3) = position.y;
  r(2, 3) = position.z;
  return r;
}

// Looks along +z and maps depth to -1 at zNear and 1 at zFar after the divide by w. With zNear 1
// and zFar 3 the depth row is 2z - 3: z = 1 gives -1 / 1 and z = 3 gives 3 / 3.
Matrix4x4 Matrix4x4::perspective(float fovYDegrees, float aspect, float zNear, float zFar) {
  float f = 1.0f / std::tan(fovYDegrees * kDeg2Rad * 0.5f);
  Matrix4x4 r;
  r(0, 0) = f / aspect;
  r(1, 1) = f;
  r(2, 2) = (zFar + zNear) / (zFar - zNear);
  r(2, 3) = -2.0f * zFar * zNear / (zFar - zNear);
  // Copies z into w, which multiplyPoint then divides by.
  r(3, 2) = 1.0f;
  r(3, 3) = 0.0f;
  return r;
}

// Maps world space to a view with the eye at the origin and the target on +z. An eye placed on the
// target keeps only the translation, as lookRotation returns the identity.
Matrix4x4 Matrix4x4::lookAt(Vector3 eye, Vector3 target, Vector3 up) {
  Quaternion q = Quaternion::lookRotation(target - eye, up);
  // Inverse of T(eye) * R: the transposed rotation, then minus the rotated eye.
  Matrix4x4 r = rotate(q).transpose();
  Vector3 t = r.multiplyVector(-eye);
  r(0, 3) = t.x;
  r(1, 3) = t.y;
  r(2, 3) = t.z;
  return r;
}

// In the product b acts on a vector first, then this matrix.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& b) const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += (*this)(row, k) * b(k, col);
      r(row, col) = s;
    }
  return r;
}

Vector3 Matrix4x4::multiplyPoint(Vector3 p) const {
  const Matrix4x4& a = *this;
  Vector3 r{a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
  float w = a(3, 0) * p.x + a(3, 1) * p.y + a(3, 2) * p.z + a(3, 3);
  // A point with w = 0 has no finite image; it is returned undivided.
  return w != 0.0f ? r / w : r;
}

// Ignores the bottom row, so it suits transforms without perspective, such as those from trs.
Vector3 Matrix4x4::multiplyPoint3x4(Vector3 p) const {
  const Matrix4x4& a = *this;
  return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
          a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
          a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// For directions and offsets: the translation column is left out.
Vector3 Matrix4x4::multiplyVector(Vector3 v) const {
  const Matrix4x4& a = *this;
  return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z, a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
          a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r(row, col) = (*this)(col, row);
  return r;
}

Matrix4x4 Matrix4x4::inverse() const {
  // Cofactor expansion through 2x2 sub-determinants; double keeps near-singular
  // transforms (tiny scales) usable.
  const Matrix4x4& a = *this;
  // s0 to s5 are the 2x2 determinants of the top two rows, for the column pairs 01, 02, 03, 12, 13
  // and 23. c0 to c5 are the same for the bottom two rows, and the determinant pairs each s with
  // the c of the other two columns.
  double s0 = double(a(0, 0)) * a(1, 1) - double(a(1, 0)) * a(0, 1);
  double s1 = double(a(0, 0)) * a(1, 2) - double(a(1, 0)) * a(0, 2);
  double s2 = double(a(0, 0)) * a(1, 3) - double(a(1, 0)) * a(0, 3);
  double s3 = double(a(0, 1)) * a(1, 2) - double(a(1, 1)) * a(0, 2);
  double s4 = double(a(0, 1)) * a(1, 3) - double(a(1, 1)) * a(0, 3);
  double s5 = double(a(0, 2)) * a(1, 3) - double(a(1, 2)) * a(0, 3);
  double c5 = double(a(2, 2)) * a(3, 3) - double(a(3, 2)) * a(2, 3);
  double c4 = double(a(2, 1)) * a(3, 3) - double(a(3, 1)) * a(2, 3);
  double c3 = double(a(2, 1)) * a(3, 2) - double(a(3, 1)) * a(2, 2);
  double c2 = double(a(2, 0)) * a(3, 3) - double(a(3, 0)) * a(2, 3);
  double c1 = double(a(2, 0)) * a(3, 2) - double(a(3, 0)) * a(2, 2);
  double c0 = double(a(2, 0)) * a(3, 1) - double(a(3, 0)) * a(2, 1);
  double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  Matrix4x4 r;
  // A matrix without an inverse yields all zeros, so callers can get a matrix that sends
  // everything to the origin. The finite check also catches NaN or infinite entries.
  if (det == 0.0 || !std::isfinite(det)) {
    for (float& v : r.m) v = 0.0f;
    return r;
  }
  double k = 1.0 / det;
  // For a uniform scale of 2, c5 is 2 and the determinant 8, so this entry is 2 * 2 / 8 = 0.5.
  r(0, 0) = float((a(1, 1) * c5 - a(1, 2) * c4 + a(1, 3) * c3) * k);
  r(0, 1) = float((-a(0, 1) * c5 + a(0, 2) * c4 - a(0, 3) * c3) * k);
  r(0, 2) = float((a(3, 1) * s5 - a(3, 2) * s4 + a(3, 3) * s3) * k);
  r(0, 3) = float((-a(2, 1) * s5 + a(2, 2) * s4 - a(2, 3) * s3) * k);
  r(1, 0) = float((-a(1, 0) * c5 + a(1, 2) * c2 - a(1, 3) * c1) * k);
  r(1, 1) = float((a(0, 0) * c5 - a(0, 2) * c2 + a(0, 3) * c1) * k);
  r(1, 2) = float((-a(3, 0) * s5 + a(3, 2) * s2 - a(3, 3) * s1) * k);
  r(1, 3) = float((a(2, 0) * s5 - a(2, 2) * s2 + a(2, 3) * s1) * k);
  r(2, 0) = float((a(1, 0) * c4 - a(1, 1) * c2 + a(1, 3) * c0) * k);
  r(2, 1) = float((-a(0, 0) * c4 + a(0, 1) * c2 - a(0, 3) * c0) * k);
  r(2, 2) = float((a(3, 0) * s4 - a(3, 1) * s2 + a(3, 3) * s0) * k);
  r(2, 3) = float((-a(2, 0) * s4 + a(2, 1) * s2 - a(2, 3) * s0) * k);
  r(3, 0) = float((-a(1, 0) * c3 + a(1, 1) * c1 - a(1, 2) * c0) * k);
  r(3, 1) = float((a(0, 0) * c3 - a(0, 1) * c1 + a(0, 2) * c0) * k);
  r(3, 2) = float((-a(3, 0) * s3 + a(3, 1) * s1 - a(3, 2) * s0) * k);
  r(3, 3) = float((a(2, 0) * s3 - a(2, 1) * s1 + a(2, 2) * s0) * k);
  return r;
}

// ---------------------------------------------------------------- Random

namespace {

// Outputs of std::mt19937 are fixed by the standard, so a seed means the same sequence
// with every compiler; the distributions below are ours for the same reason.
std::mt19937& generator() {
  // This is mt19937's default seed, so a run that does not call seed still repeats the same
  // sequence.
  static std::mt19937 g(5489u);
  return g;
}

}  // namespace

void Random::seed(uint32_t seed) { generator().seed(seed); }

// Keeps the high half of a 32-bit draw times span, which lies in 0 to span - 1. An empty or
// reversed range returns minInclusive without using a draw.
int Random::range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // Multiply-shift with rejection of the few biased draws (span up to 2^32 - 1).
  uint32_t span = uint32_t(int64_t(maxExclusive) - int64_t(minInclusive));
  uint64_t m = uint64_t(generator()()) * span;
  // The low half shows whether a draw may be biased. The threshold is below span, so the slow
  // modulo is only needed in this rare case; for a span of 6 it is 2^32 mod 6 = 4, and low halves
  // of 0 to 3 are drawn again.
  if (uint32_t(m) < span) {
    uint32_t threshold = uint32_t(-span) % span;
    while (uint32_t(m) < threshold) m = uint64_t(generator()()) * span;
  }
  return int(int64_t(minInclusive) + int64_t(m >> 32));
}

float Random::value() {
  // 24 bits fill a float's mantissa exactly; dividing by 2^24 - 1 reaches 1.0.
  return float(generator()() >> 8) * (1.0f / 16777215.0f);
}

// Both ends can come up, and min may exceed max. Weighting the two ends avoids max - min, which
// could overflow, and the clamp removes rounding past an end.
float Random::range(float min, float max) {
  float v = value();
  float r = min * (1.0f - v) + max * v;
  return min <= max ? clamp(r, min, max) : clamp(r, max, min);
}

Vector3 Random::insideUnitSphere() {
  for (;;) {
    // Draws from the enclosing cube until a point falls in the sphere, which keeps the density
    // even; about 52 percent do, so the number of draws used varies. Braces evaluate left to
    // right, which fixes the order of x, y and z for a seed.
    Vector3 p{range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
    if (p.sqrLength() <= 1.0f) return p;
  }
}

Vector2 Random::insideUnitCircle() {
  for (;;) {
    Vector2 p{range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
    if (p.sqrLength() <= 1.0f) return p;
  }
}

// Slices of a sphere with equal height have equal area, so an even z and an even angle about the z
// axis spread the points evenly.
Vector3 Random::onUnitSphere() {
  float z = range(-1.0f, 1.0f);
  float phi = range(0.0f, 2.0f * kPi);
  float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  return {r * std::cos(phi), r * std::sin(phi), z};
}

// Evenly spread over all rotations, which three random Euler angles would not be. u1 shares the
// unit length between two circles, with s1 and s2 squared adding up to 1, and a and b are the
// angles on them.
Quaternion Random::rotation() {
  float u1 = value(), a = range(0.0f, 2.0f * kPi), b = range(0.0f, 2.0f * kPi);
  float s1 = std::sqrt(1.0f - u1), s2 = std::sqrt(u1);
  return Quaternion{s1 * std::sin(a), s1 * std::cos(a), s2 * std::sin(b), s2 * std::cos(b)}.normalized();
}

// ---------------------------------------------------------------- stream output

std::ostream& operator<<(std::ostream& out, Vector2 v) { return out << '(' << v.x << ", " << v.y << ')'; }
std::ostream& operator<<(std::ostream& out, Vector3 v) {
  return out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}
std::ostream& operator<<(std::ostream& out, Quaternion q) {
  return out << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}
std::ostream& operator<<(std::ostream& out, Color c) {
  return out << '(' << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}

}  // namespace hc
