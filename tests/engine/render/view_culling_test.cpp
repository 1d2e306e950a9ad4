// What a frame leaves out (out of view, past a cull distance) and keeps for the sun's shadow,
// and how the shadow cascades are fitted to the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/render/render_system.h"
#include "engine/render/view_culling.h"
#include "platform/render.h"

namespace {

using namespace hc;

class ViewCulling : public ::testing::Test {
protected:
  Engine engine{EngineSettings{.loadProject = false}};
  RenderSystem& system() { return *RenderSystem::current(); }
  MeshRenderer* box(const char* name, Vector3 at) {
    GameObject* o = GameObject::create(name);
    o->transform().setPosition(at);
    o->addComponent<MeshFilter>()->shape = MeshShape::Box;
    return o->addComponent<MeshRenderer>();
  }
  int drawn() const {
    int n = 0;
    for (const DrawBatch& b : RenderSystem::current()->opaqueBatches()) n += int(b.instanceCount);
    return n;
  }
  int casters() const { return int(RenderSystem::current()->shadowInstances().size()); }
};

TEST_F(ViewCulling, OutOfViewAndFarAwayAreLeftOutButNearCastersStay) {
  GameObject* cam = GameObject::create("Cam");
  cam->addComponent<Camera>();
  GameObject* sun = GameObject::create("Sun");
  sun->transform().setRotation(Quaternion::euler(50, 30, 0));
  sun->addComponent<Light>()->shadowDistance = 100;
  box("Ahead", {0, 0, 20});
  box("Behind", {0, 0, -20});                // out of view, near: only casts
  box("Far behind", {0, 0, -300});           // out of view, beyond the shadows: gone
  box("Far ahead", {0, 0, 300});             // in view, past the shadows: drawn, casts nothing
  box("Culled", {0, 0, 60})->cullDistance = 50;
  MeshRenderer* quiet = box("No shadow", {2, 0, 20});
  quiet->castShadows = false;

  ASSERT_TRUE(system().buildFrame(640, 360));
  EXPECT_EQ(drawn(), 3);       // ahead, far ahead, no shadow
  EXPECT_EQ(casters(), 2);     // ahead, behind
  EXPECT_EQ(system().culledLastFrame(), 2);
  EXPECT_EQ(system().stats.instances, 3);
  EXPECT_EQ(system().view().shadows.count, kShadowCascades);
}

TEST_F(ViewCulling, FarAwayAStandInShapeFillsTheMeshBounds) {
  GameObject::create("Cam")->addComponent<Camera>();
  MeshRenderer* near = box("Near car", {0, 0, 20});
  MeshRenderer* far = box("Far car", {0, 0, 200});
  for (MeshRenderer* r : {near, far}) {
    r->getComponent<MeshFilter>()->shape = MeshShape::Car;
    r->lodDistance = 100;
    r->lodShape = MeshShape::Box;
  }
  ASSERT_TRUE(system().buildFrame(640, 360));
  const Mesh* car = Mesh::of(MeshShape::Car).get();
  const Mesh* cube = Mesh::of(MeshShape::Box).get();
  int cars = 0, boxes = 0;
  for (const DrawBatch& b : system().opaqueBatches()) {
    if (b.mesh == car) cars += int(b.instanceCount);
    if (b.mesh != cube) continue;
    boxes += int(b.instanceCount);
    // The stand-in covers the car's own box: 1.8 wide, 4.2 long, standing on the ground.
    const InstanceData& d = system().instances()[b.firstInstance];
    Matrix4x4 m;
    std::copy(d.model, d.model + 16, m.m);
    const Vector3 lo = m.multiplyPoint3x4({-0.5f, -0.5f, -0.5f}), hi = m.multiplyPoint3x4({0.5f, 0.5f, 0.5f});
    EXPECT_NEAR(hi.x - lo.x, car->bounds.extents.x * 2, 1e-3f);
    EXPECT_NEAR(hi.z - lo.z, car->bounds.extents.z * 2, 1e-3f);
    EXPECT_NEAR(lo.y, car->bounds.min().y, 1e-3f);
    EXPECT_NEAR((lo.z + hi.z) / 2, 200, 1e-2f);
  }
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(cars, 3);   // the near one, one instance per part
}

TEST(ShadowCascades, EachSliceOfTheViewFitsInsideItsBox) {
  const Vector3 eye{10, 2, -5};
  const Quaternion rot = Quaternion::euler(5, 30, 0);
  const Vector3 light = (Quaternion::euler(40, -120, 0) * Vector3::forward());
  const ShadowCascades c = fitCascades(eye, rot, 60, 16.0f / 9, 0.3f, 250, light, 1024);
  ASSERT_EQ(c.count, 3);
  EXPECT_LT(c.farDistance[0], c.farDistance[1]);
  EXPECT_FLOAT_EQ(c.farDistance[2], 250);
  const float tanY = std::tan(30 * kDeg2Rad), tanX = tanY * 16 / 9;
  float start = 0.3f;
  for (int k = 0; k < c.count; ++k) {
    for (float z : {start, c.farDistance[size_t(k)]})
      for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f}) {
          Vector3 corner = eye + rot * Vector3{sx * tanX * z, sy * tanY * z, z};
          Vector3 p = c.viewProjection[size_t(k)].multiplyPoint(corner);
          EXPECT_LE(std::fabs(p.x), 1.001f) << k;
          EXPECT_LE(std::fabs(p.y), 1.001f) << k;
          EXPECT_GT(p.z, -1.0f) << k;
          EXPECT_LT(p.z, 1.0f) << k;
        }
    start = c.farDistance[size_t(k)];
  }
  // A caster between the sun and the slice, far up towards the sun, still lands in the box.
  Vector3 high = eye + rot * Vector3{0, 0, 10} - light * 150;
  Vector3 q = c.viewProjection[0].multiplyPoint(high);
  EXPECT_GT(q.z, -1.0f);
}

TEST(ShadowCascades, SmallCameraMovesKeepTheTexelGrid) {
  const Vector3 light = (Quaternion::euler(40, -120, 0) * Vector3::forward());
  const ShadowCascades a = fitCascades({0, 2, 0}, Quaternion::identity(), 60, 1.5f, 0.3f, 200, light, 1024);
  const ShadowCascades b = fitCascades({0.013f, 2, 0.021f}, Quaternion::identity(), 60, 1.5f, 0.3f, 200, light, 1024);
  // A fixed world point moves by whole texels (or not at all) in the near cascade.
  const Vector3 p{3, 0, 12};
  const float texel = 2.0f / 1024;
  const Vector3 pa = a.viewProjection[0].multiplyPoint(p), pb = b.viewProjection[0].multiplyPoint(p);
  const float dx = (pa.x - pb.x) / texel, dy = (pa.y - pb.y) / texel;
  EXPECT_NEAR(dx, std::round(dx), 0.02f);
  EXPECT_NEAR(dy, std::round(dy), 0.02f);
}

TEST(ShadowCascades, NoneWithoutADistanceOrALight) {
  EXPECT_EQ(fitCascades({}, Quaternion::identity(), 60, 1, 0.3f, 0, Vector3::down(), 1024).count, 0);
  EXPECT_EQ(fitCascades({}, Quaternion::identity(), 60, 1, 0.3f, 100, Vector3::zero(), 1024).count, 0);
}

}  // namespace
