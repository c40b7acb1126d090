// A small shadow scene on the engine's graphics device: an L-shaped caster mesh above a
// floor mesh that receives, a light straight down, and the shadow scene the passes read.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/light/light.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/shadow/shadow.h"
#include "engine/gfx/shadow/shadow_device_buffer.h"
#include "engine/gfx/shadow/shadow_receivers.h"
#include "engine/gfx/shadow/shadow_render.h"
#include "engine/gfx/view/view.h"
#include "engine/timer/tests/fake_tick_clock.h"

namespace shadow_fixture {

// Adds a rectangle (x0, z0)-(x1, z1) at height y, seen from above, as two triangles.
inline void AddQuad(Mesh& mesh, float x0, float z0, float x1, float z1, float y, uint32_t colour) {
  MeshSection& s = mesh.sections[0];
  const uint16_t base = uint16_t(s.vertices.size());
  const Vec3f corners[4] = {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
  for (const Vec3f& p : corners) {
    MeshVertex v;
    v.position = p;
    v.normal = {0.0f, 1.0f, 0.0f};
    v.colour = colour;
    s.vertices.push_back(v);
  }
  const uint16_t tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (const auto& t : tri) {
    MeshTriangle mt;
    for (int k = 0; k < 3; ++k) {
      mt.vertices[k] = uint16_t(base + t[k]);
      s.indices.push_back(uint16_t(base + t[k]));
    }
    mt.sectionIndex = 0;
    mesh.triangles.push_back(mt);
  }
}

// A one-section triangle-list mesh of rectangles; bounds and planes computed, device
// buffers built when a device is given.
inline std::unique_ptr<Mesh> MakeMesh(const std::vector<std::pair<Vec3f, Vec3f>>& rects, uint32_t colour,
                                      GraphicsDevice* device) {
  auto mesh = std::make_unique<Mesh>();
  mesh->sections.resize(1);
  mesh->sections[0].flags = mts::kSectionTriangleList;
  mesh->sections[0].mesh = mesh.get();
  for (const auto& [lo, hi] : rects) AddQuad(*mesh, lo.x, lo.z, hi.x, hi.z, lo.y, colour);
  for (MeshTriangle& t : mesh->triangles) t.section = &mesh->sections[0];
  mesh->ComputeBounds(1);
  mesh->ComputeTriangleBounds();
  mesh->ComputeTrianglePlanes();
  if (device != nullptr) {
    EXPECT_EQ(mesh->BuildBuffers(*device, false), 0);
  }
  return mesh;
}

// An L in its own plane y = 0: a bar along z on the -x side and a foot along +x at +z.
inline std::unique_ptr<Mesh> MakeL(GraphicsDevice* device) {
  return MakeMesh({{{-1.2f, 0.0f, -1.2f}, {-0.4f, 0.0f, 1.2f}}, {{-0.4f, 0.0f, 0.4f}, {1.2f, 0.0f, 1.2f}}},
                  0xFFFFFFFF, device);
}
// Whether a floor point (x, z) lies under the L.
inline bool UnderL(float x, float z) {
  const bool bar = x >= -1.2f && x <= -0.4f && z >= -1.2f && z <= 1.2f;
  const bool foot = x >= -0.4f && x <= 1.2f && z >= 0.4f && z <= 1.2f;
  return bar || foot;
}

struct MeshCaster : ShadowCaster {
  const Mesh* mesh = nullptr;
  Vec3f position{0.0f, 2.0f, 0.0f};
  float radius = 1.75f;
  bool drawn = true;
  bool visible = true;
  std::string Name() const override { return "CASTER"; }
  bool IsDrawn() const override { return drawn; }
  Shadow* ParentShadow() const override { return nullptr; }
  float Radius() const override { return radius; }
  Vec3f MeshWorldCentre() const override { return position; }
  Vec3f CasterCentre() const override { return position; }
  bool WasVisible() const override { return visible; }
  const Mesh* DrawMesh() const override { return mesh; }
  Mat4f DrawWorld() const override {
    Mat4f m = Mat4f::Identity();
    m.m[12] = position.x;
    m.m[13] = position.y;
    m.m[14] = position.z;
    return m;
  }
};

struct DeviceScene : ShadowScene {
  GraphicsDevice& device;
  Light light;
  bool hasLight = true;
  int textureSize = 64;
  std::vector<const ReceiverGeometry*> receivers;
  std::vector<std::pair<int, std::string>> reports;

  explicit DeviceScene(GraphicsDevice& d) : device(d) { light.SetDirection(0.0f, -1.0f, 0.0f); }
  const Light* FirstLight() const override { return hasLight ? &light : nullptr; }
  void VisitReceivers(const ::View&, const std::function<void(const ReceiverMesh&)>& visit) override {
    for (const ReceiverGeometry* r : receivers) visit(r->View());
  }
  std::unique_ptr<ShadowVertexBuffer> CreateShadowVertexBuffer(uint32_t n) override {
    return DeviceShadowVertexBuffer::Create(device, n);
  }
  int ShadowTextureSize() const override { return textureSize; }
  void Report(int code, const std::string& text) override { reports.emplace_back(code, text); }
};

// A 64-pixel shadow view whose eye is `height` above the origin, looking straight down,
// with its matrices and world planes computed.
inline void ShadowViewFromAbove(View& view, float height, float fov) {
  view.SetViewport(0.0f, 0.0f, 64.0f, 64.0f, true);
  view.SetClipPlanes(height - 10.0f, height + 10.0f);
  view.SetFieldOfView(fov, fov, 1);
  view.SetOrientation(-1.5707964f, 0.0f, 0.0f);
  view.SetPosition(0.0f, -height, 0.0f);
  view.Apply(view_apply::kViewMatrix | view_apply::kProjection, nullptr);
  view.ComputeWorldPlanes();
}

// The refresh timers start at once on a clock that moves only when told.
using StepClock = FakeTickClock;

// The caster, floor and shadow wired together; `device` must outlive it.
struct ShadowWorld {
  GraphicsDevice& device;
  DeviceScene scene;
  StepClock clock;
  std::unique_ptr<Mesh> caster;
  std::unique_ptr<Mesh> floor;
  ReceiverGeometry floorGeometry;
  MeshCaster casterLink;
  ShadowList list;
  ShadowTextures textures;
  std::unique_ptr<Shadow> shadow;

  ShadowWorld(GraphicsDevice& d, uint32_t floorColour) : device(d), scene(d) {
    caster = MakeL(&d);
    floor = MakeMesh({{{-4.0f, 0.0f, -4.0f}, {4.0f, 0.0f, 4.0f}}}, floorColour, &d);
    // The floor's vertex colour is also what the shadow is modulated by.
    floorGeometry.Build(*floor);
    scene.receivers.push_back(&floorGeometry);
    casterLink.mesh = caster.get();
    shadow = std::make_unique<Shadow>(casterLink, 0, &clock);
  }
  ~ShadowWorld() {
    shadow.reset();
    textures.Release();
  }
  // Sets the shadow up, lists it and makes its texture (as the scene does: one that cannot
  // be made leaves the scene without) and receiver buffer: 0 or -1.
  int SetUp() {
    if (shadow->Init(scene, false) != 0) return -1;
    list.Append(shadow.get());
    textures.Create(1, scene.textureSize);
    if (shadow->CreateVertexBuffer(scene) != 0) return -1;
    clock.Advance(0.1);
    return 0;
  }
  ShadowPassScene Pass(uint32_t flags = 0) {
    ShadowPassScene p;
    p.scene = &scene;
    p.shadows = &list;
    p.textures = textures.All();
    p.sceneFlags = flags;
    return p;
  }
};

}  // namespace shadow_fixture
