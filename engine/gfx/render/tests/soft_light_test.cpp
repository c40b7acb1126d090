// Software lighting: facing, gathered-light range, per-face against per-vertex, relight
// marks and lane saturation.
#include <gtest/gtest.h>

#include <vector>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/light/light.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/render/soft_light.h"

namespace {

// One triangle in the z = 0 plane whose vertices share normal `n`; the sun travels along
// -z; ambient 0.2 (base 51) and a material diffuse of 0.5 (a full-on term of 127.5).
struct LightFixture {
  Material material;
  Instance instance;
  Light sun;
  SoftLightScene scene;
  std::vector<MeshVertex> source;
  uint16_t indices[3] = {0, 1, 2};
  std::vector<DeviceVertex> out;
  // The relight mark is up from the start, so a fixture's first LightChunk call does its work and
  // returns true.
  uint32_t state = soft_light::kNeedsRelight;
  // Holds bare pointers into the members above, so a fixture must stay where it was built: the
  // chunk of a copy would still light the first one's arrays.
  SoftLightChunk chunk;

  // Both vectors get their three elements before the chunk takes their data pointers; growing
  // either later could leave the chunk pointing at freed memory.
  explicit LightFixture(Vec3f n, uint32_t mode = soft_light::kPerFace) : source(3), out(3) {
    const Vec3f p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
      source[i].position = p[i];
      source[i].normal = n;
    }
    material.SetColorFloats(2, Vec4f(0.5f, 0.5f, 0.5f, 1.0f));
    sun.Init("SUN", light_flags::kDirectional);
    sun.SetDirection(0, 0, -1);
    sun.SetFlagBits(light_flags::kPrepared);
    scene.ambient = Vec3f{0.2f, 0.2f, 0.2f};
    scene.directional = &sun;
    instance.UpdateTransform(nullptr, nullptr);
    chunk.mode = mode;
    chunk.state = &state;
    chunk.material = &material;
    chunk.instance = &instance;
    chunk.source = source.data();
    chunk.vertexCount = 3;
    chunk.indices = indices;
    chunk.indexCount = 3;
    chunk.output = out.data();
  }
  uint32_t Diffuse(int v) const { return out[v].diffuse; }
};

TEST(SoftLight, FacingAndGatheredLightRange) {
  struct Case {
    const char* name;
    Vec3f normal;
    float lightDistance;  // from the face centre; < 0: no gathered light
    uint32_t expected;
  } cases[] = {
      {"facing the light: base + diffuse", {0, 0, 1}, -1, 0xFFB3B3B3},  // 51 + 128 (127.5 rounded)
      {"facing away keeps the base", {0, 0, -1}, -1, 0xFF333333},
      {"a light exactly at its range adds nothing", {0, 0, -1}, 2.0f, 0xFF333333},
      {"a light at half its range adds half", {0, 0, -1}, 1.0f, 0xFF595959},  // 51 + 0.6 * 127.5 / 2
      {"facing away keeps the base and the light's share", {0, 0, -1}, 0.0f, 0xFF808080},  // 51 + 77 (76.5)
  };
  for (const Case& c : cases) {
    LightFixture f(c.normal, soft_light::kPerFace | soft_light::kGathered);
    Light omni;
    if (c.lightDistance >= 0) {
      omni.Init("OMNI", light_flags::kStaticOmni);
      // The triangle's centre is (1/3, 1/3, 0), so z alone is the distance to it. The light stands
      // on the +z side while the face looks along -z, and its share is still expected: this term
      // ignores facing.
      omni.SetPosition(1.0f / 3, 1.0f / 3, c.lightDistance);
      omni.SetRange(2.0f);
      // With this bit cleared the share falls with distance: full at 0, half at 1 of 2, nothing at
      // 2.
      omni.ClearFlagBits(light_flags::kNoFalloff);
      omni.SetColour(soft_light::kDiffuseSlot, 153, 153, 153);  // 0.6
      f.instance.Lights().entries[0].light = &omni;
      f.instance.Lights().count = 1;
    }
    ASSERT_TRUE(LightChunk(f.chunk, f.scene)) << c.name;
    for (int v = 0; v < 3; ++v) EXPECT_EQ(f.Diffuse(v), c.expected) << c.name << " vertex " << v;
  }
}

TEST(SoftLight, PerFaceTakesTheFirstNormalPerVertexEachItsOwn) {
  LightFixture face({0, 0, 1}), vertex({0, 0, 1}, soft_light::kPerVertex);
  for (LightFixture* f : {&face, &vertex}) {
    // Vertex 0 keeps +z. Per face, its normal decides for the three corners, so vertex 1 stays at
    // 0xB3; per vertex, vertex 1 uses its own normal and drops to the base 0x33.
    f->source[1].normal = Vec3f{0, 0, -1};  // vertex 1 faces away
    ASSERT_TRUE(LightChunk(f->chunk, f->scene));
  }
  EXPECT_EQ(face.Diffuse(1), 0xFFB3B3B3u);
  EXPECT_EQ(vertex.Diffuse(0), 0xFFB3B3B3u);
  EXPECT_EQ(vertex.Diffuse(1), 0xFF333333u);
  // Positions are copied on the first lighting.
  EXPECT_EQ(vertex.out[2].position.y, 1.0f);
}

TEST(SoftLight, ALitChunkWithoutARelightMarkIsLeftAlone) {
  LightFixture f({0, 0, 1});
  ASSERT_TRUE(LightChunk(f.chunk, f.scene));
  // A new ambient alone does not get the chunk lit again: the call returns false and the old
  // colour stays until the mark is set.
  f.scene.ambient = Vec3f{1.0f, 0.2f, 0.2f};
  EXPECT_FALSE(LightChunk(f.chunk, f.scene));
  EXPECT_EQ(f.Diffuse(0), 0xFFB3B3B3u);
  f.state |= soft_light::kNeedsRelight;
  EXPECT_TRUE(LightChunk(f.chunk, f.scene));
  EXPECT_EQ(f.Diffuse(0), 0xFFFFB3B3u);  // red saturates
}

TEST(SoftLight, WithoutASunOnlyTheAmbientRemains) {
  LightFixture f({0, 0, 1}, soft_light::kPerVertex);
  // The normal still faces where the sun shone from, so a leftover sun term would show as 0xB3
  // instead of 0x33.
  f.scene.directional = nullptr;
  ASSERT_TRUE(LightChunk(f.chunk, f.scene));
  EXPECT_EQ(f.Diffuse(0), 0xFF333333u);
}

TEST(SoftLight, PackSaturatesLanesAndModulateScalesBySourceColours) {
  // Lane 0 becomes the lowest byte: 300 is held at 0xFF, 0x80 passes unchanged and 0xFFFF is held
  // at 0xFF.
  const uint16_t lanes[4] = {300, 0x80, 0xFFFF, 0xFF};
  EXPECT_EQ(PackLanes(lanes), 0xFFFF80FFu);

  LightFixture f({0, 0, 1});
  f.instance.SetFlags(soft_light::kModulateInstance, 0, false);
  // Scaling by a shift of 8 divides by 256, not 255, so even a full source lane costs one step:
  // green goes from 0xB3 to 0xB2.
  for (MeshVertex& v : f.source) v.colour = 0xFF80FF00;  // red half, green full, blue none
  ASSERT_TRUE(LightChunk(f.chunk, f.scene));
  // 0xB3 x 0x80 >> 8 = 0x59, 0xB3 x 0xFF >> 8 = 0xB2, 0; alpha 0xFF x 0xFF >> 8 = 0xFE.
  EXPECT_EQ(f.Diffuse(0), 0xFE59B200u);
}

TEST(SoftLight, ChunkOfASectionTakesItsLightingBits) {
  Mesh mesh;
  mesh.sections.resize(1);
  MeshSection& s = mesh.sections[0];
  Instance instance;
  s.flags = mts::kSectionLitPerVertex | mts::kSectionTriangleList;
  EXPECT_TRUE(SectionIsSoftwareLit(s));
  EXPECT_EQ(ChunkFor(instance, mesh, s).mode, soft_light::kPerVertex);
  mesh.flags |= mesh_flags::kLit;
  EXPECT_EQ(ChunkFor(instance, mesh, s).mode, soft_light::kPerVertex | soft_light::kGathered);
  // This replaces the flags, so the per-vertex bit is gone. The mesh keeps kLit, yet the section
  // no longer counts as software lit.
  s.flags = mts::kSectionUnlit;
  EXPECT_FALSE(SectionIsSoftwareLit(s));
  // Without device buffers there is nothing to light into.
  EXPECT_EQ(ChunkFor(instance, mesh, s).output, nullptr);
}

}  // namespace
