// Receiver geometry read from a loaded mesh, and the shadow view's test of a receiver.
#include <gtest/gtest.h>

#include "engine/gfx/shadow/shadow_receivers.h"
#include "engine/gfx/shadow/tests/shadow_scene_fixture.h"
#include "engine/gfx/view/view.h"

namespace {

using namespace shadow_fixture;

// A floor wound to be seen from above, in two sections: the corners count on over the
// sections, and the planes face up, so a caster above takes it and one below does not.
TEST(ShadowReceivers, AFloorSeenFromAboveReceivesFromAbove) {
  auto mesh = MakeMesh({{{-2.0f, 0.0f, -2.0f}, {0.0f, 0.0f, 2.0f}}, {{0.0f, 0.0f, -2.0f}, {2.0f, 0.0f, 2.0f}}},
                       0xFF808080, nullptr);
  // Move the second rectangle into a section of its own.
  mesh->sections.resize(2);
  MeshSection& first = mesh->sections[0];
  MeshSection& second = mesh->sections[1];
  second.vertices.assign(first.vertices.begin() + 4, first.vertices.end());
  first.vertices.resize(4);
  for (size_t t = 2; t < mesh->triangles.size(); ++t) {
    mesh->triangles[t].sectionIndex = 1;
    for (uint16_t& v : mesh->triangles[t].vertices) v = uint16_t(v - 4);
  }
  mesh->ComputeTriangleBounds();
  mesh->ComputeTrianglePlanes();
  ASSERT_LT(mesh->planes[0].normal.y, 0.0f) << "mesh planes face away from the side seen";

  ReceiverGeometry g;
  g.Build(*mesh);
  const ReceiverMesh r = g.View();
  ASSERT_EQ(r.vertices.size(), 8u);
  ASSERT_EQ(r.triangles.size(), 4u);
  EXPECT_EQ(r.triangles[2].corners[0], 4u);
  for (const ReceiverTriangle& t : r.triangles) {
    EXPECT_FLOAT_EQ(r.planeNormals[t.plane].y, 1.0f);
    EXPECT_FLOAT_EQ(t.planeDistance, 0.0f);
  }

  // A triangle pointing past its section is left out.
  mesh->triangles[3].vertices[2] = 99;
  g.Build(*mesh);
  EXPECT_EQ(g.View().triangles.size(), 3u);

  for (float height : {2.0f, -2.0f}) {
    SCOPED_TRACE(height);
    struct Scene : ShadowScene {
      Light light;
      const ReceiverGeometry* g;
      struct Buffer : ShadowVertexBuffer {
        ShadowVertex v[Shadow::kBufferVertices];
        ShadowVertex* Lock() override { return v; }
        void Unlock() override {}
      };
      const Light* FirstLight() const override { return &light; }
      void VisitReceivers(const ::View&, const std::function<void(const ReceiverMesh&)>& visit) override {
        visit(g->View());
      }
      std::unique_ptr<ShadowVertexBuffer> CreateShadowVertexBuffer(uint32_t) override {
        return std::make_unique<Buffer>();
      }
      int ShadowTextureSize() const override { return 64; }
      void Report(int, const std::string&) override {}
    } scene;
    scene.light.SetDirection(0.0f, height > 0 ? -1.0f : 1.0f, 0.0f);
    scene.g = &g;
    MeshCaster caster;
    caster.position = {0.0f, height, 0.0f};
    StepClock clock;
    Shadow shadow(caster, 0, &clock);
    ASSERT_EQ(shadow.Init(scene, false), 0);
    clock.Advance(0.1);
    shadow.PrepareTexture(scene, [](Shadow&) {});
    shadow.CollectReceivers(scene);
    EXPECT_EQ(shadow.ReceiverVertexCount(), height > 0 ? 9 : 0);
  }
}

// The shadow view's eye is 10,000 units away: a receiver is tested against its frustum
// only, never its level-of-detail range, and keeps the frame view's test results.
TEST(ShadowReceivers, TheShadowViewTestsTheFrustumOnly) {
  View shadowView("SHADOWVIEW000");
  ShadowViewFromAbove(shadowView, 10000.0f, 0.001f);

  struct Case {
    const char* name;
    float x;           // the box's centre across
    float lodOut;
    bool expected;
  };
  const Case cases[] = {
      {"under the view, LOD out 300", 0.0f, 300.0f, true},
      {"under the view, default LOD", 0.0f, mts::kDefaultLodOut, true},
      {"far to the side", 500.0f, mts::kDefaultLodOut, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A box with height, so it has a full view test.
    auto mesh = MakeMesh({{{c.x - 1.0f, 0.0f, -1.0f}, {c.x + 1.0f, 0.0f, 1.0f}},
                          {{c.x - 1.0f, 1.0f, -1.0f}, {c.x + 1.0f, 1.0f, 1.0f}}},
                         0xFFFFFFFF, nullptr);
    ASSERT_TRUE(mesh->flags & mesh_flags::kFullViewTest);
    mesh->lodOut = c.lodOut;
    mesh->flags = (mesh->flags & ~mesh_flags::kTestResults) | mesh_flags::kOutside;
    EXPECT_EQ(ReceiverInShadowView(shadowView, *mesh, false), c.expected);
    EXPECT_EQ(mesh->flags & mesh_flags::kTestResults, mesh_flags::kOutside);
  }
}

}  // namespace
