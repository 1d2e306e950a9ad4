// Rendering without a window: meshes, materials, batching, cameras, particles, lines, script
// drawing, the interface draw lists and the screenshot command.
#include <gtest/gtest.h>

#include <algorithm>

#include <imgui.h>

#include "engine/render/interface_draw.h"
#include "engine/render/render_system.h"
#include "engine/scenario/scenario_runner.h"
#include "platform/render.h"

namespace {

using namespace hc;

class RenderTest : public ::testing::Test {
protected:
  Engine engine{EngineSettings{.loadProject = false}};
  RenderSystem& system() { return *RenderSystem::current(); }

  MeshRenderer* box(const char* name, Vector3 at, MeshShape shape = MeshShape::Box) {
    GameObject* o = GameObject::create(name);
    o->transform().setPosition(at);
    o->addComponent<MeshFilter>()->shape = shape;
    return o->addComponent<MeshRenderer>();
  }
  Camera* camera(const char* name, float depth) {
    GameObject* o = GameObject::create(name);
    auto* c = o->addComponent<Camera>();
    c->depth = depth;
    return c;
  }
};

TEST(MeshTest, EveryShapeIsWellFormedWithItsMaterialSlots) {
  struct Case {
    MeshShape shape;
    size_t parts;
  };
  for (Case c : {Case{MeshShape::Box, 1}, {MeshShape::Sphere, 1}, {MeshShape::Capsule, 1}, {MeshShape::Cylinder, 1},
                 {MeshShape::Cone, 1}, {MeshShape::Plane, 1}, {MeshShape::Quad, 1}, {MeshShape::Person, 2},
                 {MeshShape::Car, 3}, {MeshShape::Bike, 3}, {MeshShape::Building, 2}}) {
    SCOPED_TRACE(int(c.shape));
    const Mesh& m = *Mesh::of(c.shape);
    ASSERT_EQ(m.parts.size(), c.parts);
    uint32_t covered = 0;
    for (const Mesh::Part& p : m.parts) {
      EXPECT_GT(p.indexCount, 0u);
      EXPECT_EQ(p.indexCount % 3, 0u);
      EXPECT_EQ(p.firstIndex, covered);   // parts tile the index list in order
      covered += p.indexCount;
    }
    EXPECT_EQ(covered, m.indices.size());
    for (uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size());
    for (const MeshVertex& v : m.vertices) ASSERT_NEAR(v.normal.length(), 1.0f, 1e-3f);
  }
  EXPECT_NEAR(Mesh::of(MeshShape::Box)->bounds.size().x, 1.0f, 1e-5f);
  EXPECT_NEAR(Mesh::of(MeshShape::Person)->bounds.max().y, 1.76f, 0.05f);   // stands on its origin
}

TEST(MaterialTest, FilesAreReadAndRefusedWithTheReason) {
  Status st;
  auto m = Material::fromJson(R"({"color": "#ff000080", "texture": "road", "offset": [0.5, 0], "scale": [2, 3]})", "Red.json", st);
  ASSERT_TRUE(m) << st.error;
  EXPECT_EQ(m->name, "Red");
  EXPECT_NEAR(m->color.a, 128 / 255.0f, 1e-4f);
  EXPECT_TRUE(m->transparent);   // alpha below one blends
  EXPECT_EQ(m->mainTexture.name, "road");
  EXPECT_EQ(m->textureOffset("_MainTex"), (Vector2{0.5f, 0}));
  EXPECT_EQ(m->textureScale("_MainTex"), (Vector2{2, 3}));

  struct Bad {
    const char* text;
    const char* why;
  };
  for (Bad b : {Bad{"{", "parse error at line 1"}, {"[]", "expected an object"}, {R"({"color": "red"})", "color: expected a colour"},
                {R"({"offset": [1]})", "offset: expected [x, y]"}, {R"({"shine": 1})", "unknown field \"shine\""},
                {R"({"offset": [1, 2], "offset": [3, 4]})", "duplicate key \"offset\""}}) {
    LogCapture log;
    Status s;
    EXPECT_FALSE(Material::fromJson(b.text, "M.json", s)) << b.text;
    EXPECT_NE(s.error.find("M.json: "), std::string::npos);
    EXPECT_NE(s.error.find(b.why), std::string::npos) << s.error;
  }
  LogCapture log;
  m->setTextureOffset("_BumpMap", {9, 9});
  EXPECT_EQ(m->mainTextureOffset, (Vector2{0.5f, 0}));
  EXPECT_TRUE(log.contains("_BumpMap"));
}

TEST_F(RenderTest, OwnMaterialCopiesAndSlotSwapsLeaveOthersAlone) {
  auto shared = Material::plain(Color::red());
  shared->name = "Wheel";
  auto other = Material::plain(Color::blue());
  MeshRenderer* a = box("A", {}, MeshShape::Bike);
  MeshRenderer* b = box("B", {}, MeshShape::Bike);
  for (MeshRenderer* r : {a, b}) {
    r->setSharedMaterial(0, shared);
    r->setSharedMaterial(1, shared);
    r->setSharedMaterial(2, shared);
  }
  ASSERT_EQ(a->materialCount(), 3);

  // Scrolling a's own copy changes neither the shared material nor b.
  a->material(2)->setTextureOffset("_MainTex", {0.25f, 0});
  EXPECT_EQ(a->sharedMaterial(2)->mainTextureOffset, (Vector2{0.25f, 0}));
  EXPECT_EQ(shared->mainTextureOffset, Vector2::zero());
  EXPECT_EQ(b->sharedMaterial(2), shared.get());

  // Swapping slot 2 keeps slots 0 and 1.
  b->setSharedMaterial(2, other);
  EXPECT_EQ(b->sharedMaterial(0), shared.get());
  EXPECT_EQ(b->sharedMaterial(1), shared.get());
  EXPECT_EQ(b->sharedMaterial(2), other.get());

  LogCapture log;
  EXPECT_EQ(a->material(5), nullptr);
  EXPECT_TRUE(log.contains("no material slot 5"));
}

TEST_F(RenderTest, ThousandsOfObjectsDrawInOneBatchPerLookAndPart) {
  std::vector<std::shared_ptr<Material>> mats;
  for (int i = 0; i < 10; ++i) mats.push_back(Material::plain(Color{0.1f * float(i), 0.5f, 0.5f, 1}));
  mats[9]->mainTextureOffset = {0.5f, 0};   // a scrolled texture cannot share a draw
  for (int i = 0; i < 2000; ++i) {
    // All in front of the camera: what is out of view is left out (see view_culling_test).
    MeshRenderer* r = box("Thing", {float(i % 50) * 0.5f - 12.5f, 0, 30 + float(i / 50) * 0.5f}, i % 2 ? MeshShape::Box : MeshShape::Car);
    r->setSharedMaterial(0, mats[size_t(i % 10)]);
  }
  MeshRenderer* hidden = box("Hidden", {});
  hidden->setEnabled(false);
  camera("Cam", 0);

  ASSERT_TRUE(system().buildFrame(640, 360));
  // Colours travel per instance: boxes take one draw, cars one per part (slots past the list
  // reuse slot 0); the scrolled material's boxes, on odd indexes, take one more.
  EXPECT_EQ(system().opaqueBatches().size(), 1u + 3u + 1u);
  uint32_t drawn = 0;
  for (const DrawBatch& b : system().opaqueBatches()) {
    EXPECT_EQ(b.firstInstance, drawn);   // each batch's instances are consecutive
    drawn += b.instanceCount;
  }
  EXPECT_EQ(drawn, 1000u + 3000u);
  int tinted = 0;
  for (const InstanceData& d : system().instances()) tinted += d.tint[0] > 0.85f && d.tint[0] < 0.95f;
  EXPECT_EQ(tinted, 200);   // material 9's red of 0.9 reaches its 200 boxes
  EXPECT_EQ(system().stats.instances, 2000);
  EXPECT_TRUE(system().transparentBatches().empty());

  // A see-through material goes to the blended list.
  auto glass = Material::plain(Color{1, 1, 1, 0.5f});
  glass->transparent = true;
  box("Glass", {})->setSharedMaterial(0, glass);
  ASSERT_TRUE(system().buildFrame(640, 360));
  ASSERT_EQ(system().transparentBatches().size(), 1u);
  EXPECT_EQ(system().transparentBatches()[0].material, glass.get());
}

TEST_F(RenderTest, TheEnabledCameraWithTheHighestDepthDraws) {
  EXPECT_FALSE(system().buildFrame(100, 100));   // no camera: nothing to draw
  Camera* low = camera("Low", 0);
  Camera* high = camera("High", 5);
  Camera* same = camera("Same", 0);
  EXPECT_EQ(Camera::current(), high);
  high->setEnabled(false);
  EXPECT_EQ(Camera::current(), same);   // equal depths: the one activated last
  same->gameObject().setActive(false);
  EXPECT_EQ(Camera::current(), low);
  destroyImmediate(&low->gameObject());
  EXPECT_EQ(Camera::current(), nullptr);
}

TEST_F(RenderTest, CameraProjectsTheWorldOntoTheScreen) {
  Camera* cam = camera("Cam", 0);
  cam->transform().setPosition({0, 0, -10});
  Vector3 centre = cam->worldToScreenPoint({0, 0, 0});
  EXPECT_NEAR(centre.x, Screen::width() / 2.0f, 0.01f);
  EXPECT_NEAR(centre.y, Screen::height() / 2.0f, 0.01f);
  EXPECT_NEAR(centre.z, 10, 1e-4f);
  EXPECT_GT(cam->worldToScreenPoint({1, 1, 0}).x, centre.x);   // +X right, +Y up
  EXPECT_GT(cam->worldToScreenPoint({1, 1, 0}).y, centre.y);
  Ray ray = cam->screenPointToRay({float(Screen::width()), Screen::height() / 2.0f});
  Vector3 edge = cam->worldToScreenPoint(ray.getPoint(20));
  EXPECT_NEAR(edge.x, float(Screen::width()), 0.5f);
}

TEST_F(RenderTest, ParticlesBurstEmitAgeAndStop) {
  GameObject* o = GameObject::create("Sparks");
  auto* ps = o->addComponent<ParticleSystem>();   // plays on awake: a burst of 20
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 20);
  const float y0 = ps->particle(0).position.y;
  engine.step(0.1);
  EXPECT_NE(ps->particle(0).position.y, y0);   // moving
  engine.advance(2.0);
  EXPECT_EQ(ps->particleCount(), 0);           // all lived out
  EXPECT_FALSE(ps->isPlaying());               // a one-second emitter ends

  ps->looping = true;
  ps->rate = 100;
  ps->burst = 0;
  ps->maxParticles = 50;
  ps->Play();
  engine.advance(3.0);
  EXPECT_TRUE(ps->isPlaying());
  EXPECT_EQ(ps->particleCount(), 50);          // capped by maxParticles
  ps->Stop();
  engine.advance(2.0);
  EXPECT_EQ(ps->particleCount(), 0);
  ps->Emit(500);
  EXPECT_EQ(ps->particleCount(), 50);
}

TEST_F(RenderTest, LinePointsAndTheirWorldPlace) {
  GameObject* o = GameObject::create("Rope");
  o->transform().setPosition({1, 0, 0});
  auto* line = o->addComponent<LineRenderer>();
  line->setPosition(1, {0, 5, 0});
  EXPECT_EQ(line->worldPosition(1), (Vector3{0, 5, 0}));
  line->useWorldSpace = false;
  EXPECT_EQ(line->worldPosition(1), (Vector3{1, 5, 0}));
  LogCapture log;
  line->setPosition(2, {9, 9, 9});
  EXPECT_EQ(line->positionCount(), 2);
  EXPECT_TRUE(log.contains("line point 2"));
}

struct Crosshair : Script {
  HC_COMPONENT(Crosshair, Script)
public:
  Texture texture;
  void onInterfacePass() override { Gui::drawTexture({10, 10, 32, 32}, texture); }
};

TEST_F(RenderTest, ScriptsDrawTexturesOnlyInTheInterfacePass) {
  GameObject::create("Hud")->addComponent<Crosshair>();
  engine.step(1.0 / 60);
  EXPECT_EQ(Gui::drawnThisFrame(), 1);
  LogCapture log;
  Texture t;
  Gui::drawTexture({0, 0, 1, 1}, t);   // between frames: ignored
  EXPECT_EQ(Gui::drawnThisFrame(), 1);
  EXPECT_TRUE(log.contains("interface pass"));
}

struct Compass : Script {
  HC_COMPONENT(Compass, Script)
public:
  Texture texture;
  void onInterfacePass() override {
    Gui::drawRect({0, 0, 10, 10}, Color::red());
    Gui::drawTexture({100, 100, 40, 20}, texture, Color::white(), 90);
    Gui::drawText({300, 200}, "12 m", 20, Color::white(), true);
  }
};

TEST_F(RenderTest, ScriptsDrawTurnedTexturesRectanglesAndText) {
  GameObject::create("Hud")->addComponent<Compass>();
  engine.step(1.0 / 60);
  ASSERT_EQ(Gui::drawnThisFrame(), 3);
  InterfaceDrawer drawer;
  ImDrawData* d = drawer.build(RenderSystem::current(), Screen::width(), Screen::height());
  ASSERT_EQ(d->CmdListsCount, 1);
  const ImVector<ImDrawVert>& v = d->CmdLists[0]->VtxBuffer;
  // The rectangle, the turned quad, and one quad per visible glyph of "12 m".
  ASSERT_EQ(v.Size, 4 + 4 + 3 * 4);
  // Turned a quarter clockwise about its centre (120, 110): its top-left corner goes top-right.
  EXPECT_NEAR(v[4].pos.x, 130, 1e-3f);
  EXPECT_NEAR(v[4].pos.y, 90, 1e-3f);
  EXPECT_NEAR(v[6].pos.x, 110, 1e-3f);
  EXPECT_NEAR(v[6].pos.y, 130, 1e-3f);
  // Centred text spreads evenly about its point.
  float lo = 1e9f, hi = -1e9f;
  for (int i = 8; i < v.Size; ++i) lo = std::min(lo, v[i].pos.x), hi = std::max(hi, v[i].pos.x);
  EXPECT_NEAR((lo + hi) * 0.5f, 300, 3);
}

TEST_F(RenderTest, WidgetsBecomeDrawListsWithFillsAndText) {
  GameObject* c = GameObject::create("Canvas");
  c->addComponent<Canvas>();
  auto widget = [&](const char* name, Vector2 size) {
    GameObject* o = GameObject::create(name, &c->transform());
    o->addComponent<RectTransform>()->setSizeDelta(size);
    return o;
  };
  auto* full = widget("Full", {100, 100})->addComponent<Image>();
  auto* radial = widget("Radial", {100, 100})->addComponent<Image>();
  radial->imageType = ImageType::Filled;
  radial->fillMethod = FillMethod::Radial360;
  radial->setFillAmount(0.5f);
  widget("Label", {300, 40})->addComponent<Text>()->text = "Hello";

  InterfaceDrawer drawer;
  EXPECT_TRUE(drawer.fontLoaded());
  auto vertices = [&] {
    ImDrawData* d = drawer.build(nullptr, Screen::width(), Screen::height());
    int n = 0;
    for (int i = 0; i < d->CmdListsCount; ++i) n += d->CmdLists[i]->VtxBuffer.Size;
    return n;
  };
  const int all = vertices();
  // A quad, a half fan of 32 steps (34 vertices) and four glyph quads per letter.
  EXPECT_EQ(all, 4 + 34 + 5 * 4);
  radial->setFillAmount(0);
  EXPECT_EQ(vertices(), all - 34);
  full->gameObject().setActive(false);
  EXPECT_EQ(vertices(), all - 34 - 4);
}

TEST_F(RenderTest, ScreenshotCommandNeedsAWindow) {
  ScenarioRunner runner(engine);
  ScenarioResult r = runner.runText("screenshot out.png\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.found, "no window");
}

}  // namespace

namespace {

// Counts what reaches the screen; draws nothing.
class CountingBackend final : public hc::RenderBackend {
public:
  int scenes = 0, interfaces = 0, presents = 0;
  void drawScene(hc::RenderSystem&) override { ++scenes; }
  void drawInterface(hc::RenderSystem&) override { ++interfaces; }
  bool readPixels(std::vector<uint8_t>&, int&, int&, std::string& problem) override {
    problem = "no pixels";
    return false;
  }
  void present() override { ++presents; }
  int drawCalls() const override { return 0; }
};

// The frame that switches scenes drew the old scene's 3D; the new scene's widgets would be
// laid over it before their start-up. That frame is not shown: the next one is the new scene.
TEST_F(RenderTest, TheFrameThatSwitchesScenesIsNotShown) {
  CountingBackend backend;
  system().setBackend(&backend);
  engine.runFrames(2);
  EXPECT_EQ(backend.presents, 2);
  ASSERT_TRUE(hc::SceneManager::loadSceneFromText("Next", R"({"objects": [{"name": "Thing"}]})"));
  engine.runFrames(1);
  EXPECT_EQ(hc::SceneManager::activeSceneName(), "Next");
  EXPECT_EQ(backend.presents, 2) << "the switching frame stays off screen";
  engine.runFrames(1);
  EXPECT_EQ(backend.presents, 3);
  system().setBackend(nullptr);
}

}  // namespace
