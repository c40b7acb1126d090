// Mesh device buffers on the recording device: what the device vertices hold, coordinate
// sets, building once, registration, release, device failures and animated vertices.
#include "engine/gfx/mesh/mesh_buffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/mesh/mesh_file.h"
#include "tools/lib/mts_writer.h"

namespace {

// The tests describe a quad, write it as MTS bytes, load it into a scene library and build its
// buffers, then check the section, its draw copy or the device's buffers. This registry is
// installed globally while a test runs and lists the sections registered at the moment, so a
// leftover entry shows a release that told nobody. Meshes are locals of the test bodies and go
// before TearDown removes the registry.
struct CountingRegistry : MeshSectionRegistry {
  std::vector<MeshSection*> live;
  void Register(MeshSection& s) override { live.push_back(&s); }
  // Takes out one entry only, so a section registered twice would still show up as live.
  void Unregister(MeshSection& s) override { live.erase(std::find(live.begin(), live.end(), &s)); }
};

// The index counts from the start of the device buffer, so callers add the part's firstVertex.
// Index 3 starts at byte 192. Copying the bytes out avoids reading a DeviceVertex through a byte
// pointer.
DeviceVertex VertexAt(const std::vector<uint8_t>& bytes, uint32_t index) {
  DeviceVertex v;
  std::memcpy(&v, bytes.data() + size_t{index} * sizeof(DeviceVertex), sizeof(v));
  return v;
}

class MeshBuffersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics);
    // A failure here skips the test body, but TearDown still runs.
    ASSERT_EQ(device_.Create(), 0);
    SetMeshSectionRegistry(&registry_);
    context_.sceneLibrary = &scene_;
  }
  void TearDown() override {
    // The global pointer must not outlive registry_, which is destroyed with the fixture.
    SetMeshSectionRegistry(nullptr);
    EngineCore::Shutdown();
  }

  // A failed read is reported but does not stop the test: null comes back, so callers assert on
  // the result before using it. The sections point to materials in the context's library, which
  // therefore has to outlive the mesh.
  std::unique_ptr<Mesh> Load(const MtsMesh& m) {
    const std::vector<uint8_t> bytes = BuildMts(m);
    std::unique_ptr<Mesh> mesh;
    EXPECT_EQ(MeshFile::Read(context_, bytes.data(), bytes.size(), &mesh), 0) << EngineCore::LastErrorText();
    return mesh;
  }

  DeviceFixture device_;
  CountingRegistry registry_;
  MaterialLibrary scene_;
  MeshLoadContext context_;
};

// A unit square facing +z, made of two triangles that share the diagonal from vertex 0 to vertex
// 2. The alpha goes into the material's colour 2, from which the build takes the vertices' alpha.
MtsMesh Quad(const std::vector<MaterialStageDesc>& stages, float alpha) {
  MtsMesh m;
  MaterialDesc material;
  material.name = "QUAD";
  material.colours[1][3] = alpha;
  material.stages = stages;
  m.materials = {material};
  MtsSection s;
  s.vertices = {MakeVertex({0, 0, 0}, {0, 0, 1}, {0, 0}), MakeVertex({1, 0, 0}, {0, 0, 1}, {1, 0}),
                MakeVertex({1, 1, 0}, {0, 0, 1}, {1, 1}), MakeVertex({0, 1, 0}, {0, 0, 1}, {0, 1})};
  for (MtsVertex& v : s.vertices) {
    // The alpha 0x11 differs from those the tests give the material, so a vertex that kept its own
    // would be noticed.
    v.colour = 0x11223344;
    // The shift by 10 and 20 keeps the pairs apart: a device coordinate shows which file pair it
    // was made from.
    v.uv1 = Vec2f(v.uv0.x + 10, v.uv0.y + 20);
  }
  s.indices = {0, 1, 2, 0, 2, 3};
  m.sections = {s};
  AddTrianglesFromSections(m);
  return m;
}

// Stages made here differ in u alone, which is enough for a stage to need a set of its own.
MaterialStageDesc Stage(float offsetU, float scaleU) {
  MaterialStageDesc s;
  s.offsetU = offsetU;
  s.scaleU = scaleU;
  return s;
}

TEST_F(MeshBuffersTest, BuildsDeviceVerticesOnceAndReleasesThem) {
  std::unique_ptr<Mesh> mesh = Load(Quad({Stage(0, 1)}, 0.5f));
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->BuildBuffers(device_.device, false), 0);
  EXPECT_NE(mesh->flags & mesh_flags::kBuffersExist, 0u);
  const MeshSection& s = mesh->sections[0];
  ASSERT_NE(s.buffers, nullptr);
  EXPECT_EQ(s.state, SectionBuffers::kStatic);
  EXPECT_EQ(registry_.live, std::vector<MeshSection*>{&mesh->sections[0]});
  EXPECT_EQ(s.buffers->stream.stride, 64u);
  EXPECT_EQ(s.buffers->stream.input, kMeshVertexFormat);

  const std::vector<uint8_t> bytes = device_.Rec()->VertexBytes(s.buffers->part.vertices->buffer);
  // Vertex 2 is the corner (1, 1, 0), where both position and coordinates are non-zero in x and y.
  const DeviceVertex v = VertexAt(bytes, s.buffers->part.firstVertex + 2);
  EXPECT_EQ(v.position, Vec3f(1, 1, 0));
  EXPECT_EQ(v.normal, Vec3f(0, 0, 1));
  EXPECT_EQ(v.diffuse, 0x7F223344u);  // colour 2's alpha (0.5 x 255 truncated) on top
  EXPECT_EQ(v.specular, 0u);
  EXPECT_EQ(v.uv[0], Vec2f(1, 1));
  EXPECT_EQ(s.vertices[2].colour, 0x7F223344u);  // the section's own vertices take it too
  const std::vector<uint8_t> indices = device_.Rec()->IndexBytes(s.buffers->part.indices->buffer);
  uint16_t third;
  std::memcpy(&third, indices.data() + (s.buffers->part.firstIndex + 2) * 2, 2);
  EXPECT_EQ(third, 2);

  // A second build does nothing.
  const size_t creates = device_.Log().Count(gpu::Op::kLockVertexBuffer);
  // Filling the buffers locks the vertex buffer, so an unchanged lock count shows that nothing was
  // uploaded again.
  ASSERT_EQ(mesh->BuildBuffers(device_.device, false), 0);
  EXPECT_EQ(device_.Log().Count(gpu::Op::kLockVertexBuffer), creates);

  mesh->ReleaseBuffers();
  EXPECT_EQ(mesh->flags & mesh_flags::kBuffersExist, 0u);
  EXPECT_EQ(mesh->sections[0].buffers, nullptr);
  EXPECT_TRUE(registry_.live.empty());
  // Built again after the release; the mesh gives its buffers back when it goes.
  ASSERT_EQ(mesh->BuildBuffers(device_.device, true), 0);
  EXPECT_EQ(mesh->sections[0].state, SectionBuffers::kMoving);
  mesh.reset();
  EXPECT_TRUE(registry_.live.empty());
}

// A colour-only material draws in its diffuse colour: the draw copy's vertex colours are
// multiplied by colour 2 (the section's own vertices keep theirs); a stage with a picture,
// or a colour-only stage that was given one, leaves the vertex colours as they are.
TEST_F(MeshBuffersTest, AColourOnlyMaterialTintsTheDrawCopy) {
  struct Case {
    const char* name;
    uint32_t kind;
    const char* texture;
    uint32_t drawn;
  };
  // With vertex colour 0x223344 the tint gives 34 x 1 = 34 (0x22), 51 x 0.5 = 25.5, truncated to
  // 25 (0x19), and 68 x 0.25 = 17 (0x11). The alpha is 0xFF in every case.
  const Case cases[] = {
      {"colour only", material_format::kKindUntextured, "", 0xFF221911u},
      {"colour only with a picture", material_format::kKindUntextured, "PAINT.BMP", 0xFF223344u},
      {"textured", material_format::kKindPlain, "PAINT.BMP", 0xFF223344u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaterialStageDesc stage;
    stage.kind = c.kind;
    stage.texture = c.texture;
    MtsMesh m = Quad({stage}, 1.0f);
    // The cases share scene_, and sections are bound to their material by name, so each case needs
    // a name of its own.
    m.materials[0].name = c.name;
    // Diffuse 1, 0.5, 0.25.
    m.materials[0].colours[1][0] = 1.0f;
    m.materials[0].colours[1][1] = 0.5f;
    m.materials[0].colours[1][2] = 0.25f;
    std::unique_ptr<Mesh> mesh = Load(m);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->BuildBuffers(device_.device, false), 0);
    const MeshSection& s = mesh->sections[0];
    const std::vector<uint8_t> bytes = device_.Rec()->VertexBytes(s.buffers->part.vertices->buffer);
    EXPECT_EQ(VertexAt(bytes, s.buffers->part.firstVertex + 1).diffuse, c.drawn);
    EXPECT_EQ(s.vertices[1].colour, 0xFF223344u);
    // A rebuild of the copy gives the same colours, not tinted twice.
    std::vector<DeviceVertex> again;
    BuildDeviceVertices(mesh->sections[0], &again);
    EXPECT_EQ(again[1].diffuse, c.drawn);
  }
}

TEST_F(MeshBuffersTest, CoordinateSetsByOffsetAndScale) {
  struct Case {
    const char* what;
    std::vector<MaterialStageDesc> stages;
    std::vector<int> sets;  // per stage
    // Expected u of device sets 0..3 for the vertex with uv0 = (1, 0), uv1 = (11, 20).
    std::vector<float> u;
  };
  // The scale is applied before the offset: Stage(0.5, 2) on pair 1 gives 11 x 2 + 0.5 = 22.5,
  // where the other order would give 23. Set 0 comes from pair 0 and so shows 1.
  const Case cases[] = {
      {"two equal stages share set 0", {Stage(0, 1), Stage(0, 1)}, {0, 0}, {1, 0, 0, 0}},
      {"a different stage opens set 1 from pair 1", {Stage(0, 1), Stage(0.5f, 2)}, {0, 1}, {1, 22.5f, 0, 0}},
      {"a later stage equal to stage 1", {Stage(0, 1), Stage(0, 3), Stage(0, 3)}, {0, 1, 1}, {1, 33, 0, 0}},
      {"three distinct: three sets", {Stage(0, 1), Stage(0, 2), Stage(0.5f, 3)}, {0, 1, 2}, {1, 22, 33.5f, 0}},
      {"five distinct: the fifth gets no coordinates",
       {Stage(0, 1), Stage(0, 2), Stage(0, 3), Stage(0, 4), Stage(0, 5)},
       {0, 1, 2, 3, 4},
       {1, 22, 33, 44}},
      {"no stages: no sets", {}, {}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Quad names its material QUAD each time, so a shared library could bind a case to an earlier
    // case's stages. Declared before the mesh, the library is also destroyed after it.
    MaterialLibrary scene;
    context_.sceneLibrary = &scene;
    std::unique_ptr<Mesh> mesh = Load(Quad(c.stages, 1.0f));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->BuildBuffers(device_.device, false), 0);
    const Material* material = mesh->sections[0].material;
    ASSERT_EQ(material->StageCount(), static_cast<int>(c.sets.size()));
    for (size_t i = 0; i < c.sets.size(); ++i) EXPECT_EQ(material->Stages()[i].coordSet, c.sets[i]);
    const DeviceVertex& v = mesh->sections[0].buffers->vertices[1];
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v.uv[k].x, c.u[static_cast<size_t>(k)]) << k;
  }
  // The context still points to the last case's library, which is gone by now.
  context_.sceneLibrary = &scene_;
}

TEST_F(MeshBuffersTest, DeviceFailuresKeepNothing) {
  MtsMesh m = Quad({Stage(0, 1)}, 1.0f);
  // The copy is added after the triangle table was made, so the triangles still refer to section 0
  // alone.
  m.sections.push_back(m.sections[0]);
  std::unique_ptr<Mesh> mesh = Load(m);
  ASSERT_NE(mesh, nullptr);
  device_.Log().Fail(gpu::Op::kLockVertexBuffer, gpu::kInvalidCall, -1);
  EXPECT_EQ(mesh->BuildBuffers(device_.device, false), -1);
  // A flag left set would make the retry below take the mesh for built.
  EXPECT_EQ(mesh->flags & mesh_flags::kBuffersExist, 0u);
  EXPECT_EQ(mesh->sections[0].buffers, nullptr);
  EXPECT_TRUE(registry_.live.empty());
  device_.Log().StopFailing(gpu::Op::kLockVertexBuffer);
  EXPECT_EQ(mesh->BuildBuffers(device_.device, false), 0);
  // One entry per section: the failed attempt left none behind.
  EXPECT_EQ(registry_.live.size(), 2u);
}

TEST_F(MeshBuffersTest, AFilesBufferMarkDoesNotStopTheBuild) {
  MtsLayout at;
  std::vector<uint8_t> bytes = BuildMts(Quad({Stage(0, 1)}, 1.0f), &at);
  // The flag word is little-endian, so its fourth byte holds bits 24 to 31 and 0x08 there is
  // 0x8000000. The loader's mask of file bits drops it.
  bytes[at.bodyStart + mts::kFlags + 3] = 0x08;  // 0x8000000: device buffers exist
  std::unique_ptr<Mesh> mesh;
  ASSERT_EQ(MeshFile::Read(context_, bytes.data(), bytes.size(), &mesh), 0);
  ASSERT_EQ(mesh->BuildBuffers(device_.device, false), 0);
  EXPECT_NE(mesh->sections[0].buffers, nullptr);
}

TEST_F(MeshBuffersTest, PosesMoveTheDrawCopyByNode) {
  MtsMesh m = Quad({Stage(0, 1)}, 1.0f);
  // Having nodes also switches the file and the loader to 64-byte vertices.
  m.nodes = {{"ROOT", Mat3f::Identity(), Vec3f()}, {"LID", Mat3f::Identity(), Vec3f()}};
  // The low byte of the colour names the node: vertices 0 and 1 follow ROOT, 2 and 3 follow LID.
  // The alpha written by the build lands in the top byte and leaves this number alone.
  for (size_t i = 0; i < m.sections[0].vertices.size(); ++i) m.sections[0].vertices[i].colour = i < 2 ? 0 : 1;
  std::unique_ptr<Mesh> mesh = Load(m);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->BuildBuffers(device_.device, false), 0);
  EXPECT_EQ(mesh->UpdateAnimatedVertices(0), 0);  // no poses: nothing moves

  // This pose is never set playing and gets no nodes, so the movement below can come only from the
  // second one.
  MeshPose idle;
  MeshPose pose;
  pose.state = MeshPose::kPlaying;
  pose.nodes.resize(2);
  pose.nodes[1].SetTranslation(Vec3f(0, 0, 5));
  mesh->poses = {&idle, &pose};
  EXPECT_EQ(mesh->UpdateAnimatedVertices(0), 1);
  const MeshSection& s = mesh->sections[0];
  // Vertex 1 hangs on node 0, whose transform was not touched, so it stays at z 0 while vertex 2
  // rises to 5.
  EXPECT_EQ(s.buffers->vertices[1].position, Vec3f(1, 0, 0));
  EXPECT_EQ(s.buffers->vertices[2].position, Vec3f(1, 1, 5));
  EXPECT_EQ(s.vertices[2].position, Vec3f(1, 1, 0));  // the file vertices stay the rest pose
  // Corner 5 is the box's maximum on all axes, so the box has to follow the moved vertices.
  EXPECT_EQ(mesh->corners[5], Vec3f(1, 1, 5));
  const std::vector<uint8_t> bytes = device_.Rec()->VertexBytes(s.buffers->part.vertices->buffer);
  // Read from the device's bytes, this shows that the moved copy was uploaded as well.
  EXPECT_EQ(VertexAt(bytes, s.buffers->part.firstVertex + 3).position, Vec3f(0, 1, 5));
}

}  // namespace
