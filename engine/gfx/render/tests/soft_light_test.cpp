// Software lighting: facing, gathered-light range, per-face against per-vertex, relight marks.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/gfx/render/soft_light.h"

namespace {

// One triangle in the z = 0 plane whose vertices share normal `n`; light travels along -z.
struct LightFixture {
  RenderMaterial material;
  SoftLightInstance instance;
  SoftLightScene scene;
  float source[3 * 12] = {};
  uint16_t indices[3] = {0, 1, 2};
  uint8_t out[3 * 64] = {};
  SoftLightChunk chunk;

  explicit LightFixture(Vec3f n, uint32_t mode = soft_light::kPerFace) {
    const Vec3f p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i) {
      float* v = source + i * 12;
      v[0] = p[i].x, v[1] = p[i].y, v[2] = p[i].z;
      v[3] = n.x, v[4] = n.y, v[5] = n.z;
    }
    scene.ambient[0] = scene.ambient[1] = scene.ambient[2] = 0.2f;  // base 51
    scene.directional.direction = {0, 0, -1};
    material.diffuse[0] = material.diffuse[1] = material.diffuse[2] = 0.5f;  // full-on 127.5
    instance.faceCentres = {{1.0f / 3, 1.0f / 3, 0}};
    chunk = {mode, soft_light::kNeedsRelight, &material, &instance, source, 3, indices, 3, out};
  }
  uint32_t Diffuse(int v) const {
    uint32_t c;
    std::memcpy(&c, out + v * 64 + soft_light::kDiffuseOffset, 4);
    return c;
  }
};

TEST(SoftLight, FacingAndGatheredLightRange) {
  struct Case {
    const char* name;
    Vec3f normal;
    float lightDistance;  // from the face centre; < 0: no gathered light
    uint32_t expected;
  } cases[] = {
      {"facing the light: base + diffuse", {0, 0, 1}, -1, 0xFFB3B3B3},    // 51 + 128 (127.5 rounded)
      {"facing away keeps the base", {0, 0, -1}, -1, 0xFF333333},
      {"light exactly at its range adds nothing", {0, 0, -1}, 2.0f, 0xFF333333},
      {"light at half range adds half", {0, 0, -1}, 1.0f, 0xFF595959},   // 51 + 0.6 * 0.5 * 255 * 0.5 = 38
  };
  for (const Case& c : cases) {
    LightFixture f(c.normal, soft_light::kPerFace | soft_light::kGathered);
    if (c.lightDistance >= 0) {
      SoftGatheredLight l;
      l.position = Vec3f{1.0f / 3, 1.0f / 3, c.lightDistance};
      l.range = 2.0f;
      l.colour[0] = l.colour[1] = l.colour[2] = 0.6f;
      f.instance.lights.push_back(l);
    }
    ASSERT_TRUE(LightChunk(f.chunk, f.scene)) << c.name;
    for (int v = 0; v < 3; ++v) EXPECT_EQ(f.Diffuse(v), c.expected) << c.name << " vertex " << v;
  }
}

TEST(SoftLight, PerFaceUsesFirstNormalPerVertexEach) {
  LightFixture face({0, 0, 1}), vertex({0, 0, 1}, soft_light::kPerVertex);
  for (LightFixture* f : {&face, &vertex}) {
    f->source[1 * 12 + 5] = -1.0f;  // vertex 1 faces away
    LightChunk(f->chunk, f->scene);
  }
  EXPECT_EQ(face.Diffuse(1), 0xFFB3B3B3u);    // the face takes vertex 0's normal
  EXPECT_EQ(vertex.Diffuse(1), 0xFF333333u);  // the vertex its own
  EXPECT_EQ(vertex.Diffuse(0), 0xFFB3B3B3u);
}

TEST(SoftLight, LitChunkWithoutRelightMarkIsLeftAlone) {
  LightFixture f({0, 0, 1});
  ASSERT_TRUE(LightChunk(f.chunk, f.scene));
  f.scene.ambient[0] = 1.0f;
  EXPECT_FALSE(LightChunk(f.chunk, f.scene));
  EXPECT_EQ(f.Diffuse(0), 0xFFB3B3B3u);
  f.chunk.state |= soft_light::kNeedsRelight;
  EXPECT_TRUE(LightChunk(f.chunk, f.scene));
  EXPECT_EQ(f.Diffuse(0), 0xFFFFB3B3u);  // red saturates
}

TEST(SoftLight, PackSaturatesLanes) {
  const uint16_t lanes[4] = {300, 0x80, 0xFFFF, 0xFF};
  EXPECT_EQ(PackLanes(lanes), 0xFFFF80FFu);
}

}  // namespace
