/*
 * Pins down the conventions and edge cases of the math types: scalars, vectors, rotations,
 * matrices, colours, bounds, rays and random numbers. Angles are in degrees, with +X right, +Y up
 * and +Z forward. Expected values are worked by hand where that is practical; rotations and
 * matrices are also checked by reaching one result along two routes. Rounded results go through
 * near, which compares components, or sameRotation, which compares the angle between two
 * rotations. Random keeps shared state, so a test that needs repeatable draws seeds it first.
 */
#include "platform/math.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/log.h"

using namespace hc;

namespace {

::testing::AssertionResult near(Vector3 a, Vector3 b, float tol = 1e-4f) {
  // The tolerance applies to each component, not to the distance between the points. A NaN fails
  // too, since its comparison is false.
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " vs " << b;
}
// Same rotation (q and -q count as equal).
::testing::AssertionResult sameRotation(Quaternion a, Quaternion b, float tolDegrees = 0.01f) {
  float deg = Quaternion::angle(a, b);
  if (deg <= tolDegrees) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " vs " << b << " differ by " << deg << " degrees";
}

}  // namespace

// ---------------------------------------------------------------- scalars

TEST(Math, ScalarHelpers) {
  EXPECT_EQ(clamp(5, 0, 3), 3);
  EXPECT_FLOAT_EQ(clamp(0.5f, 0, 1), 0.5f);   // mixed arguments resolve to float
  // lerp clamps t to 0..1, so 1.5 gives the end value and -1 the start; lerpUnclamped carries on
  // to 15.
  EXPECT_FLOAT_EQ(lerp(0, 10, 1.5f), 10);
  EXPECT_FLOAT_EQ(lerp(0, 10, -1), 0);
  EXPECT_FLOAT_EQ(lerpUnclamped(0, 10, 1.5f), 15);
  EXPECT_FLOAT_EQ(inverseLerp(10, 20, 15), 0.5f);
  // An empty range would divide by zero, so the expected answer is 0.
  EXPECT_FLOAT_EQ(inverseLerp(10, 10, 15), 0);
  // repeat wraps negatives upwards as well: -1 + 3 = 2, and 7 - 2 * 3 = 1.
  EXPECT_FLOAT_EQ(repeat(-1, 3), 2);
  EXPECT_FLOAT_EQ(repeat(7, 3), 1);
  // pingPong climbs to 3 and comes back down, so 4 is one past the top: 3 - 1 = 2.
  EXPECT_FLOAT_EQ(pingPong(4, 3), 2);
  EXPECT_FLOAT_EQ(pingPong(1, 3), 1);
  // Zero counts as positive, so sign does not return 0 here.
  EXPECT_EQ(sign(0), 1);
  EXPECT_EQ(sign(-0.1f), -1);
  EXPECT_TRUE(approximately(1.0f, 1.0f + 1e-6f));
  EXPECT_FALSE(approximately(1.0f, 1.001f));
  EXPECT_TRUE(approximately(10000.0f, 10000.05f));   // tolerance grows with magnitude
}

TEST(Math, MoveTowardsDoesNotOvershoot) {
  EXPECT_FLOAT_EQ(moveTowards(0, 10, 3), 3);
  EXPECT_FLOAT_EQ(moveTowards(9, 10, 3), 10);
  // The step is a positive size whichever way the target lies.
  EXPECT_FLOAT_EQ(moveTowards(0, -10, 3), -3);
  EXPECT_TRUE(near(Vector3::moveTowards({0, 0, 0}, {0, 0, 2}, 5), {0, 0, 2}));
  // The offset (0, 3, 4) has length 5, so a step of 1 covers a fifth of it.
  EXPECT_TRUE(near(Vector3::moveTowards({0, 0, 0}, {0, 3, 4}, 1), {0, 0.6f, 0.8f}));
  Vector2 v = Vector2::moveTowards({0, 0}, {1, 0}, 0.25f);
  EXPECT_FLOAT_EQ(v.x, 0.25f);
}

TEST(Math, AnglesWrapTheShortWay) {
  struct Case { float a, b, delta; };
  // Results lie above -180 and up to 180. From 350 to 10 is -340, which wraps to +20; exactly half
  // a turn comes out as +180, and so does 540.
  for (Case c : std::vector<Case>{{10, 30, 20}, {350, 10, 20}, {10, 350, -20}, {0, 180, 180},
                                  {-170, 170, -20}, {720, 45, 45}, {0, 540, 180}}) {
    EXPECT_NEAR(deltaAngle(c.a, c.b), c.delta, 1e-4f) << c.a << " -> " << c.b;
  }
  // The short way from 350 to 20 is +30, so a step of 15 gives 365. The result is not wrapped
  // below 360.
  EXPECT_NEAR(moveTowardsAngle(350, 20, 15), 365, 1e-4f);   // through 0, not back round
  // A step larger than the remaining 30 degrees returns the target as it was passed, 20 and not
  // 380.
  EXPECT_NEAR(moveTowardsAngle(350, 20, 90), 20, 1e-4f);
  // Half of the +20 difference is added to 350, again without wrapping.
  EXPECT_NEAR(lerpAngle(350, 10, 0.5f), 360, 1e-4f);
  EXPECT_NEAR(lerpAngle(350, 10, 2), 370, 1e-4f);   // t clamped
}

TEST(Math, SmoothDampSettlesWithoutOvershoot) {
  float x = 0, v = 0;
  float prev = x;
  for (int i = 0; i < 200; ++i) {
    // v carries the velocity from one call to the next, so the same variable must be passed each
    // time. 200 steps of 0.02 s make 4 s, more than thirteen smoothing times.
    x = smoothDamp(x, 10, v, 0.3f, 0.02f);
    ASSERT_LE(x, 10.0f);
    ASSERT_GE(x, prev);
    prev = x;
  }
  EXPECT_NEAR(x, 10, 1e-3f);
  float y = 0, vy = 0;
  y = smoothDamp(y, 100, vy, 0.1f, 0.1f, 5.0f);   // max speed limits the step
  EXPECT_LE(y, 5.0f * 0.1f + 1e-4f);
  // A zero time step must leave the value alone, although velocity is worked out by dividing by
  // time.
  EXPECT_EQ(smoothDamp(3, 10, vy, 0.1f, 0), 3);
}

// ---------------------------------------------------------------- vectors

TEST(Math, VectorBasics) {
  EXPECT_EQ(Vector3::cross(Vector3::right(), Vector3::up()), Vector3::forward());
  // A zero vector has no direction; it stays zero instead of becoming NaN.
  EXPECT_EQ(Vector3::zero().normalized(), Vector3::zero());
  EXPECT_EQ(Vector2::zero().normalized(), Vector2::zero());
  Vector3 v{3, 0, 4};
  EXPECT_FLOAT_EQ(v.length(), 5);
  v.normalize();
  EXPECT_TRUE(near(v, {0.6f, 0, 0.8f}));
  Vector3 w{1, 2, 3};
  w[1] = 7;
  EXPECT_EQ(w, Vector3(1, 7, 3));
  EXPECT_EQ(Vector3::scale({1, 2, 3}, {2, 3, 4}), Vector3(2, 6, 12));
  EXPECT_EQ(Vector3::min({1, 5, 3}, {2, 3, 4}), Vector3(1, 3, 3));
  EXPECT_EQ(Vector3::lerp({0, 0, 0}, {2, 2, 2}, 3), Vector3(2, 2, 2));
  // The axis need not be unit length: the dot product 4 over the squared length 4 gives a factor
  // of 1, hence (0, 2, 0).
  EXPECT_TRUE(near(Vector3::project({1, 2, 3}, {0, 2, 0}), {0, 2, 0}));
  EXPECT_TRUE(near(Vector3::projectOnPlane({1, 2, 3}, {0, 1, 0}), {1, 0, 3}));
  EXPECT_TRUE(near(Vector3::reflect({1, -1, 0}, {0, 1, 0}), {1, 1, 0}));
  // Only vectors longer than the limit are shortened; the next case, of length 1, is left as it
  // is.
  EXPECT_TRUE(near(Vector3::clampLength({0, 0, 10}, 2), {0, 0, 2}));
  EXPECT_TRUE(near(Vector3::clampLength({0, 0, 1}, 2), {0, 0, 1}));
}

TEST(Math, VectorAngles) {
  EXPECT_NEAR(Vector3::angle(Vector3::forward(), Vector3::right()), 90, 1e-4f);
  EXPECT_NEAR(Vector3::angle(Vector3::forward(), Vector3::back()), 180, 1e-3f);
  EXPECT_NEAR(Vector3::angle({1, 0, 0}, {2, 0, 0}), 0, 1e-3f);
  // The angle to a zero vector is undefined, and 0 is the agreed answer.
  EXPECT_EQ(Vector3::angle(Vector3::zero(), Vector3::up()), 0);
  // Same sense as positive yaw: forward to right about up is +90.
  EXPECT_NEAR(Vector3::signedAngle(Vector3::forward(), Vector3::right(), Vector3::up()), 90, 1e-4f);
  EXPECT_NEAR(Vector3::signedAngle(Vector3::forward(), Vector3::left(), Vector3::up()), -90, 1e-4f);
}

TEST(Math, VectorSlerp) {
  EXPECT_TRUE(near(Vector3::slerp(Vector3::forward(), Vector3::right(), 0), Vector3::forward()));
  EXPECT_TRUE(near(Vector3::slerp(Vector3::forward(), Vector3::right(), 1), Vector3::right()));
  float h = std::sqrt(0.5f);
  EXPECT_TRUE(near(Vector3::slerp(Vector3::forward(), Vector3::right(), 0.5f), {h, 0, h}));
  // Length is interpolated apart from direction: halfway between lengths 1 and 3 is 2, at 45
  // degrees.
  EXPECT_TRUE(near(Vector3::slerp(Vector3::forward(), Vector3::right() * 3, 0.5f), Vector3(h, 0, h) * 2));
  EXPECT_TRUE(near(Vector3::slerp(Vector3::forward(), Vector3::right(), 2), Vector3::right()));   // clamped
  Vector3 mid = Vector3::slerp(Vector3::forward(), Vector3::back(), 0.5f);   // opposite: some perpendicular
  // Opposite vectors share no single arc, so the test asks only for unit length and a right angle,
  // not for a particular direction.
  EXPECT_NEAR(mid.length(), 1, 1e-4f);
  EXPECT_NEAR(Vector3::dot(mid, Vector3::forward()), 0, 1e-4f);
}

// ---------------------------------------------------------------- rotations

TEST(Math, EulerDirectionConventions) {
  float h = std::sqrt(0.5f);
  struct Case { Vector3 euler, in, out; };
  for (Case c : std::vector<Case>{
           {{0, 90, 0}, Vector3::forward(), Vector3::right()},      // yaw turns +Z to +X
           {{0, 90, 0}, Vector3::right(), Vector3::back()},         // right = (f.z, 0, -f.x)
           {{0, 45, 0}, Vector3::forward(), {h, 0, h}},
           {{90, 0, 0}, Vector3::forward(), Vector3::down()},       // positive pitch looks down
           {{-30, 0, 0}, Vector3::forward(), {0, 0.5f, std::sqrt(0.75f)}},   // negative pitch looks up
           {{0, 0, 90}, Vector3::right(), Vector3::up()},           // roll turns +X to +Y
           {{0, 0, 90}, Vector3::forward(), Vector3::forward()},
           // Roll, then pitch, then yaw: roll 90 puts right on up; pitch 90 turns up to forward;
           // yaw 90 turns that forward to right.
           {{90, 90, 90}, Vector3::right(), Vector3::right()},
           {{90, 90, 0}, Vector3::up(), Vector3::right()},
       }) {
    EXPECT_TRUE(near(Quaternion::euler(c.euler) * c.in, c.out)) << "euler " << c.euler << " of " << c.in;
  }
  // Level forward after a yaw keeps right = (f.z, 0, -f.x).
  Quaternion q = Quaternion::euler(0, 37, 0);
  // f is (sin 37, 0, cos 37), so right should be (cos 37, 0, -sin 37).
  Vector3 f = q.forward();
  EXPECT_TRUE(near(q.right(), {f.z, 0, -f.x}));
  EXPECT_TRUE(near(q.up(), Vector3::up()));
}

TEST(Math, EulerIsYawTimesPitchTimesRoll) {
  for (Vector3 e : std::vector<Vector3>{{30, 45, 60}, {-80, 200, 10}, {90, 30, 20}, {5, -170, -95}}) {
    // A product applies its right-hand factor first, which is why roll stands last and yaw first.
    // Swapping factors changes the result, as turns about different axes do not commute.
    Quaternion composed = Quaternion::angleAxis(e.y, Vector3::up()) * Quaternion::angleAxis(e.x, Vector3::right()) *
                          Quaternion::angleAxis(e.z, Vector3::forward());
    EXPECT_TRUE(sameRotation(Quaternion::euler(e), composed)) << e;
  }
}

TEST(Math, EulerRoundTrips) {
  struct Case { Vector3 in, out; };
  // Angles come back in 0 up to 360, so -30 returns as 330. Pitch 100 returns as 80 with yaw and
  // roll turned by 180. At the vertical, yaw and roll turn about the same line, so roll is
  // reported as 0 and yaw takes both: 30 - 20 = 10 looking down, 30 + 20 = 50 looking up.
  for (Case c : std::vector<Case>{
           {{0, 0, 0}, {0, 0, 0}},
           {{30, 45, 60}, {30, 45, 60}},
           {{-30, 0, 0}, {330, 0, 0}},
           {{10, -90, 350}, {10, 270, 350}},
           {{0, 720 + 15, 0}, {0, 15, 0}},
           {{100, 0, 0}, {80, 180, 180}},     // past vertical: same rotation, other spelling
           {{90, 30, 0}, {90, 30, 0}},        // straight down: roll folds into yaw
           {{90, 30, 20}, {90, 10, 0}},
           {{-90, 30, 20}, {270, 50, 0}},     // straight up: yaw + roll
       }) {
    Vector3 got = Quaternion::euler(c.in).eulerAngles();
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(got[i], 0.0f);
      EXPECT_LT(got[i], 360.0f);
    }
    // The wider tolerance allows for angles near the vertical, where small rounding errors in the
    // rotation grow.
    EXPECT_TRUE(near(got, c.out, 0.05f)) << "from " << c.in;
    EXPECT_TRUE(sameRotation(Quaternion::euler(got), Quaternion::euler(c.in), 0.05f)) << c.in;
  }
  // Arbitrary rotations survive the round trip as rotations.
  Random::seed(7);
  // Only the rotations are compared, because several sets of angles can describe the same one.
  for (int i = 0; i < 200; ++i) {
    Quaternion q = Random::rotation();
    EXPECT_TRUE(sameRotation(Quaternion::euler(q.eulerAngles()), q, 0.05f)) << q;
  }
}

TEST(Math, AngleAxisAndInverse) {
  Quaternion a = Quaternion::angleAxis(30, Vector3::up());
  Quaternion b = Quaternion::angleAxis(60, Vector3::up());
  // Turns about one axis add up: 30 + 60 = 90.
  EXPECT_TRUE(sameRotation(a * b, Quaternion::angleAxis(90, Vector3::up())));
  // Neither p's axis nor r's is unit length, so angleAxis has to normalise them. The axes differ,
  // so a product applied in the wrong order would show up below.
  Quaternion p = Quaternion::angleAxis(40, {1, 2, 3});
  Quaternion r = Quaternion::angleAxis(-75, {0, 1, -1});
  Vector3 v{0.3f, -2, 5};
  EXPECT_TRUE(near((p * r) * v, p * (r * v)));
  EXPECT_TRUE(sameRotation(p * Quaternion::inverse(p), Quaternion::identity()));
  EXPECT_TRUE(near(Quaternion::inverse(p) * (p * v), v));

  float deg;
  Vector3 axis;
  p.toAngleAxis(deg, axis);
  EXPECT_NEAR(deg, 40, 1e-3f);
  EXPECT_TRUE(near(axis, Vector3(1, 2, 3).normalized()));
  Quaternion::identity().toAngleAxis(deg, axis);
  // No axis is checked, since a rotation of 0 has no particular one.
  EXPECT_EQ(deg, 0);
  EXPECT_EQ(Quaternion::angleAxis(45, Vector3::zero()), Quaternion::identity());
  EXPECT_NEAR(Quaternion::angle(Quaternion::identity(), b), 60, 1e-3f);
}

TEST(Math, LookRotation) {
  EXPECT_TRUE(sameRotation(Quaternion::lookRotation(Vector3::right()), Quaternion::euler(0, 90, 0)));
  // (0, 1, 1) rises at 45 degrees, which is pitch -45 because positive pitch looks down.
  EXPECT_TRUE(sameRotation(Quaternion::lookRotation({0, 1, 1}), Quaternion::euler(-45, 0, 0)));
  EXPECT_TRUE(sameRotation(Quaternion::lookRotation(Vector3::back()), Quaternion::euler(0, 180, 0)));
  // Up is honoured where it can be: forward along +Z with up along +X is a roll of -90.
  Quaternion rolled = Quaternion::lookRotation(Vector3::forward(), Vector3::right());
  EXPECT_TRUE(near(rolled.up(), Vector3::right()));
  EXPECT_TRUE(near(rolled.forward(), Vector3::forward()));
  // Forward along up: still points the right way.
  EXPECT_TRUE(near(Quaternion::lookRotation(Vector3::up()).forward(), Vector3::up()));
  Vector3 d{3, -2, 0.5f};
  Quaternion q = Quaternion::lookRotation(d);
  EXPECT_TRUE(near(q.forward(), d.normalized()));
  EXPECT_NEAR(q.right().y, 0, 1e-5f);   // no roll with the default up

  LogCapture capture;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Quaternion::lookRotation(Vector3::zero()), Quaternion::identity());
  // Logged once per run (an earlier test may already have triggered it).
  EXPECT_LE(capture.count("lookRotation"), 1);
  // Every captured line must be the lookRotation one, so nothing else may be logged either.
  EXPECT_EQ(capture.lines().size(), size_t(capture.count("lookRotation")));
}

TEST(Math, FromToRotation) {
  struct Case { Vector3 from, to; };
  // Lengths do not matter: up to four times up is no turn. The last two cases are opposites, where
  // any axis at a right angle will do.
  for (Case c : std::vector<Case>{{Vector3::forward(), Vector3::right()},
                                  {{1, 2, 3}, {-3, 0.5f, 2}},
                                  {Vector3::up(), Vector3::up() * 4},
                                  {Vector3::forward(), Vector3::back()},
                                  {Vector3::up(), Vector3::down()}}) {
    Quaternion q = Quaternion::fromToRotation(c.from, c.to);
    EXPECT_TRUE(near(q * c.from.normalized(), c.to.normalized())) << c.from << " -> " << c.to;
    // Matching the angle between the vectors shows that the turn is the shortest one, with no
    // extra twist about the target.
    EXPECT_NEAR(Quaternion::angle(Quaternion::identity(), q), Vector3::angle(c.from, c.to), 0.01f);
  }
  EXPECT_EQ(Quaternion::fromToRotation(Vector3::zero(), Vector3::up()), Quaternion::identity());
}

TEST(Math, SlerpLerpAndRotateTowards) {
  // The arc from 10 to 100 is 90 degrees, so t = 0.5 gives 10 + 45 = 55 and an unclamped 1.5 gives
  // 10 + 135 = 145.
  Quaternion a = Quaternion::euler(0, 10, 0), b = Quaternion::euler(0, 100, 0);
  EXPECT_TRUE(sameRotation(Quaternion::slerp(a, b, 0), a));
  EXPECT_TRUE(sameRotation(Quaternion::slerp(a, b, 1), b));
  EXPECT_TRUE(sameRotation(Quaternion::slerp(a, b, 0.5f), Quaternion::euler(0, 55, 0)));
  EXPECT_TRUE(sameRotation(Quaternion::slerp(a, b, 1.5f), b));
  EXPECT_TRUE(sameRotation(Quaternion::slerp(a, b, -1), a));
  EXPECT_TRUE(sameRotation(Quaternion::slerpUnclamped(a, b, 1.5f), Quaternion::euler(0, 145, 0)));
  EXPECT_TRUE(sameRotation(Quaternion::lerp(a, b, 2), b));
  // Blending components alone would leave a quaternion shorter than 1; a squared length of 1 shows
  // that lerp normalises its result.
  EXPECT_NEAR(Quaternion::dot(Quaternion::lerp(a, b, 0.3f), Quaternion::lerp(a, b, 0.3f)), 1, 1e-5f);
  // The short way round even when the stored signs disagree.
  Quaternion negB{-b.x, -b.y, -b.z, -b.w};
  // negB is the same rotation as b with every sign flipped. Blended without correcting the sign,
  // the path would be the 270 degree one.
  EXPECT_TRUE(sameRotation(Quaternion::slerp(a, negB, 0.5f), Quaternion::euler(0, 55, 0)));
  EXPECT_TRUE(sameRotation(Quaternion::slerp(Quaternion::euler(0, 350, 0), Quaternion::euler(0, 10, 0), 0.5f),
                           Quaternion::identity()));

  EXPECT_TRUE(sameRotation(Quaternion::rotateTowards(a, b, 30), Quaternion::euler(0, 40, 0)));
  EXPECT_TRUE(sameRotation(Quaternion::rotateTowards(a, b, 500), b));
  // Once the step reaches the target the result is b itself, component for component, not merely
  // an equal rotation.
  EXPECT_EQ(Quaternion::rotateTowards(a, b, 500), b);
}

// ---------------------------------------------------------------- matrices

TEST(Math, MatrixTrsMatchesQuaternionAndInverts) {
  // Unequal scales and a turn about three axes make a wrong order of scale, rotation and
  // translation visible.
  Vector3 pos{1, -2, 3}, scl{2, 0.5f, 3};
  Quaternion rot = Quaternion::euler(20, -70, 35);
  Matrix4x4 m = Matrix4x4::trs(pos, rot, scl);
  Vector3 p{0.5f, 4, -1};
  EXPECT_TRUE(near(m.multiplyPoint3x4(p), pos + rot * Vector3::scale(scl, p)));
  // multiplyPoint divides by w, which is 1 for a matrix of this kind, so both calls agree.
  EXPECT_TRUE(near(m.multiplyPoint(p), m.multiplyPoint3x4(p)));
  // A vector is a direction, so the translation must not be added.
  EXPECT_TRUE(near(m.multiplyVector(p), rot * Vector3::scale(scl, p)));
  Matrix4x4 composed = Matrix4x4::translate(pos) * Matrix4x4::rotate(rot) * Matrix4x4::scale(scl);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(composed.m[i], m.m[i], 1e-5f) << i;
  EXPECT_EQ(Matrix4x4::translate(pos).m[12], pos.x);   // column-major: translation in the last column

  Matrix4x4 id = m.inverse() * m;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(id.m[i], Matrix4x4::identity().m[i], 1e-5f) << i;
  EXPECT_TRUE(near(m.inverse().multiplyPoint(m.multiplyPoint(p)), p));
  // Flattening y makes the determinant 0, so no inverse exists.
  EXPECT_EQ(Matrix4x4::scale({1, 0, 1}).inverse().m[0], 0.0f);   // singular: all zeros
  EXPECT_EQ(m.transpose().transpose(), m);
  EXPECT_EQ(m.transpose()(0, 3), m(3, 0));
}

TEST(Math, CameraMatrices) {
  // A camera at (0, 0, -10) looking at the origin sees it 10 m ahead on +Z.
  Matrix4x4 view = Matrix4x4::lookAt({0, 0, -10}, Vector3::zero());
  EXPECT_TRUE(near(view.multiplyPoint(Vector3::zero()), {0, 0, 10}));
  EXPECT_TRUE(near(view.multiplyPoint({1, 1, 0}), {1, 1, 10}));   // right stays right, up stays up
  Matrix4x4 side = Matrix4x4::lookAt({5, 0, 0}, Vector3::zero());   // looking down -X
  EXPECT_TRUE(near(side.multiplyPoint({0, 0, 1}), {1, 0, 5}));   // facing -X, world +Z is on the right

  // With a 90 degree vertical view, half the height at distance 10 is 10 * tan 45 = 10, and aspect
  // 2 makes half the width 20. So (20, 10, 10) lands on (1, 1). Depth runs from -1 at the near
  // plane to 1 at the far one.
  Matrix4x4 proj = Matrix4x4::perspective(90, 2, 1, 100);
  EXPECT_NEAR(proj.multiplyPoint({0, 0, 1}).z, -1, 1e-5f);
  EXPECT_NEAR(proj.multiplyPoint({0, 0, 100}).z, 1, 1e-4f);
  Vector3 corner = proj.multiplyPoint({20, 10, 10});   // on the frustum edge at 10 m
  EXPECT_NEAR(corner.x, 1, 1e-5f);
  EXPECT_NEAR(corner.y, 1, 1e-5f);
}

// ---------------------------------------------------------------- colours, bounds, rays

TEST(Math, ColorBoundsRay) {
  EXPECT_EQ(Color::lerp(Color::black(), Color::white(), 2), Color::white());
  EXPECT_EQ(Color::lerp(Color::clear(), Color::white(), 0.5f), Color(0.5f, 0.5f, 0.5f, 0.5f));
  EXPECT_EQ(Color::red() * 0.5f, Color(0.5f, 0, 0, 0.5f));
  // Alpha is added like any other channel and sums are not clamped, so 1 + 1 stays 2.
  EXPECT_EQ(Color::red() + Color::green(), Color(1, 1, 0, 2));

  Bounds b = Bounds::fromCenterSize({0, 1, 0}, {2, 2, 2});
  EXPECT_EQ(b.min(), Vector3(-1, 0, -1));
  EXPECT_TRUE(b.contains({1, 2, 1}));   // faces count
  EXPECT_FALSE(b.contains({0, -0.1f, 0}));
  EXPECT_EQ(b.closestPoint({5, 1, 0}), Vector3(1, 1, 0));
  b.encapsulate(Vector3{3, 0, 0});
  // Taking in (3, 0, 0) moves only the x face, from 1 to 3.
  EXPECT_EQ(b.max(), Vector3(3, 2, 1));
  // The second value is the half size: this box spans x from 3 to 5 and touches b at 3, which
  // counts. The next one starts at 4 and misses.
  EXPECT_TRUE(b.intersects(Bounds{{4, 0, 0}, {1, 1, 1}}));
  EXPECT_FALSE(b.intersects(Bounds{{5, 0, 0}, {1, 1, 1}}));
  b.encapsulate(Bounds{{0, 10, 0}, {1, 1, 1}});
  EXPECT_EQ(b.max().y, 11);

  Ray ray{{1, 0, 0}, Vector3::forward()};
  EXPECT_EQ(ray.getPoint(2.5f), Vector3(1, 0, 2.5f));
}

// ---------------------------------------------------------------- random

TEST(Math, RandomReplaysAfterSeed) {
  auto draw = [] {
    std::vector<float> out;
    // Integer and float draws are mixed so that both kinds must replay in step.
    for (int i = 0; i < 20; ++i) out.push_back(float(Random::range(0, 1000)) + Random::value());
    return out;
  };
  Random::seed(1234);
  auto first = draw();
  Random::seed(1234);
  EXPECT_EQ(draw(), first);
  Random::seed(1235);
  EXPECT_NE(draw(), first);
}

TEST(Math, RandomRanges) {
  Random::seed(99);
  // These flags show that both ends of the range 3 to 6 are reached. The fixed seed keeps the
  // outcome the same on every run.
  bool sawMin = false, sawTop = false;
  for (int i = 0; i < 2000; ++i) {
    int n = Random::range(3, 7);
    ASSERT_GE(n, 3);
    ASSERT_LT(n, 7);   // upper bound excluded
    sawMin |= n == 3;
    sawTop |= n == 6;
    float f = Random::range(-2.0f, 5.0f);
    ASSERT_GE(f, -2.0f);
    ASSERT_LE(f, 5.0f);
    ASSERT_LE(Random::insideUnitSphere().sqrLength(), 1.0f);
    ASSERT_LE(Random::insideUnitCircle().sqrLength(), 1.0f);
    ASSERT_NEAR(Random::onUnitSphere().length(), 1.0f, 1e-5f);
    Quaternion q = Random::rotation();
    ASSERT_NEAR(Quaternion::dot(q, q), 1.0f, 1e-5f);
  }
  EXPECT_TRUE(sawMin && sawTop);
  EXPECT_EQ(Random::range(5, 5), 5);
  // A reversed range returns its first argument, just like an empty one.
  EXPECT_EQ(Random::range(5, 2), 5);
  EXPECT_EQ(Random::range(1.5f, 1.5f), 1.5f);
  // Full int span does not overflow.
  int wide = Random::range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  // The span is 2^32 - 1 for a 32-bit int, which does not fit in an int, yet the upper bound must
  // still be excluded.
  EXPECT_LT(wide, std::numeric_limits<int>::max());
}

TEST(Math, StreamOutput) {
  std::ostringstream out;
  out << Vector3{1, 2, 3} << ' ' << Vector2{0.5f, -1} << ' ' << Quaternion::identity() << ' ' << Color::red();
  // Quaternions print as x, y, z, w, so the identity ends in 1.
  EXPECT_EQ(out.str(), "(1, 2, 3) (0.5, -1) (0, 0, 0, 1) (1, 0, 0, 1)");
}
