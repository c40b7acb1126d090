// The shadow passes on the recording device: what the projection sends and in which order,
// the stage cache after the states it sends past the cache, the texture target without a
// depth surface, and the cases that draw nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/shadow/tests/shadow_scene_fixture.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/gfx/view/view.h"

namespace {

using namespace shadow_fixture;
using Texts = std::vector<std::string>;

// The engine's texture device works on the fixture's device while it lives.
struct RecordingShadowFixture : DeviceFixture {
  explicit RecordingShadowFixture(std::vector<gpu::RecordingAdapter> list = {}) : DeviceFixture(std::move(list)) {
    ok = Create(640, 480, 7) == 0;
    TextureDevice::Global().Attach(&device);
  }
  ~RecordingShadowFixture() { TextureDevice::Global().Attach(&GraphicsDevice::Global()); }
  bool ok = false;
};

// A camera 10 units above the origin looking straight down.
void LookDown(View& view) {
  view.SetViewport(0.0f, 0.0f, 96.0f, 96.0f, true);
  view.SetClipPlanes(1.0f, 100.0f);
  view.SetFieldOfView(0.8f, 0.8f, 1);
  view.SetOrientation(-1.5707964f, 0.0f, 0.0f);
  view.SetPosition(0.0f, -10.0f, 0.0f);
  view.Apply(view_apply::kViewMatrix | view_apply::kProjection | view_apply::kViewport, nullptr);
}

// Where each of `wanted` (a prefix of a call's text) is found in order; -1 for those missing.
std::vector<int> FindInOrder(const Texts& texts, const Texts& wanted) {
  std::vector<int> at;
  size_t from = 0;
  for (const std::string& w : wanted) {
    int found = -1;
    for (size_t i = from; i < texts.size(); ++i) {
      if (texts[i].compare(0, w.size(), w) == 0) {
        found = int(i);
        from = i + 1;
        break;
      }
    }
    at.push_back(found);
  }
  return at;
}

TEST(ShadowProjection, DrawsTheTextureThenProjectsWithStatesSentPastTheCache) {
  RecordingShadowFixture f;
  ASSERT_TRUE(f.ok);
  ShadowWorld w(f.device, 0xFFFFFFFF);
  ASSERT_EQ(w.SetUp(), 0);
  ASSERT_EQ(w.textures.Count(), 1);
  Texture* texture = w.textures.Get(0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(w.textures.Name(0), "SHADOWTEX000");
  EXPECT_TRUE(texture->Flags() & Texture::kRenderTexture);
  EXPECT_FALSE(texture->depthSurface) << "the shadow texture has no depth surface of its own";
  EXPECT_EQ(texture->Width(), 64);

  View view("MAIN");
  LookDown(view);
  f.device.BeginScene(1);
  f.Log().Clear();
  ProjectShadows(f.device, w.Pass(), view);
  const Texts texts = f.Log().Texts();

  const Texts wanted = {
      "SetRenderState(DepthBias, 2)",
      "SetRenderState(DepthFunc, 4)",
      "SetRenderTarget(",  // the shadow texture, no depth surface
      "Clear(",
      "SetRenderState(DepthTest, 0)",
      "DrawIndexedPrimitive(",  // the caster
      "SetRenderState(DepthTest, 1)",
      "SetRenderTarget(",  // back to the frame
      "SetRenderState(DstBlend, 4)",
      "SetStageState(0, TexCoordIndex, 131072)",
      "SetStageState(0, TextureTransform, 259)",
      "SetTransform(3)",
      "DrawPrimitive(",
      "SetTransform(3)",
      "SetStageState(0, TextureTransform, 0)",
      "SetRenderState(DepthFunc, 2)",
      "SetRenderState(DepthBias, 0)",
  };
  const std::vector<int> at = FindInOrder(texts, wanted);
  for (size_t i = 0; i < wanted.size(); ++i) EXPECT_GE(at[i], 0) << "missing or out of order: " << wanted[i];
  if (at[2] >= 0) {
    EXPECT_NE(texts[size_t(at[2])].find(", null)"), std::string::npos) << texts[size_t(at[2])];
  }
  if (at[3] >= 0) {
    EXPECT_EQ(texts[size_t(at[3])], "Clear(0, 0x1, 0x00000000, 1.00)") << "colour only, to black";
  }
  // Both floor triangles face the light under the caster and are projected.
  ASSERT_EQ(f.Log().Count(gpu::Op::kDrawPrimitive), 1u);
  EXPECT_EQ(f.Log().TextsOf(gpu::Op::kDrawPrimitive)[0], "DrawPrimitive(4, 0, 2)");
  EXPECT_EQ(w.shadow->ReceiverVertexCount(), 6);
  EXPECT_FALSE(w.shadow->TextureReady());

  // The cache knows the device's coordinate index is not its own any more: the next
  // material stage with index 1 sends it.
  f.Log().Clear();
  f.device.Stage(0).SetTexCoordIndex(1);
  EXPECT_EQ(f.Log().StateTexts(), Texts{"SetStageState(0, TexCoordIndex, 1)"});
  f.device.EndScene(1);
}

TEST(ShadowProjection, WithoutDepthBiasTheFarPlaneMovesOutAndBack) {
  gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
  a.caps.depthBias = false;
  RecordingShadowFixture f({a});
  ASSERT_TRUE(f.ok);
  ASSERT_FALSE(f.device.Caps() & device_caps::kDepthBias);
  ShadowWorld w(f.device, 0xFFFFFFFF);
  ASSERT_EQ(w.SetUp(), 0);
  View view("MAIN");
  LookDown(view);
  f.device.BeginScene(1);
  f.Log().Clear();
  ProjectShadows(f.device, w.Pass(), view);
  EXPECT_EQ(f.Log().Count(gpu::Op::kDrawPrimitive), 1u);
  for (const std::string& t : f.Log().TextsOf(gpu::Op::kSetRenderState)) EXPECT_EQ(t.find("DepthBias"), std::string::npos) << t;
  EXPECT_FLOAT_EQ(view.NearClip(), 1.0f);
  EXPECT_FLOAT_EQ(view.FarClip(), 100.0f);
  f.device.EndScene(1);
}

// Cases that must draw no shadow, and must not crash.
TEST(ShadowProjection, NothingIsProjectedWhenTheShadowCannotBe) {
  struct Case {
    const char* name;
    uint32_t sceneFlags;
    bool light;
    bool drawn;
    bool enabled;
    bool visible;
  };
  const Case cases[] = {
      {"shadows off", kSceneShadowsOff, true, true, true, true},
      {"no light", 0, false, true, true, true},
      {"caster hidden", 0, true, false, true, true},
      {"shadow disabled", 0, true, true, false, true},
      {"caster outside the view", 0, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingShadowFixture f;
    ASSERT_TRUE(f.ok);
    ShadowWorld w(f.device, 0xFFFFFFFF);
    w.scene.hasLight = c.light;
    ASSERT_EQ(w.SetUp(), 0);
    w.casterLink.drawn = c.drawn;
    w.casterLink.visible = c.visible;
    if (!c.enabled) w.shadow->Disable();
    View view("MAIN");
    LookDown(view);
    f.device.BeginScene(1);
    f.Log().Clear();
    ProjectShadows(f.device, w.Pass(c.sceneFlags), view);
    ProjectShadows(f.device, w.Pass(c.sceneFlags), view);
    EXPECT_EQ(f.Log().Count(gpu::Op::kDrawPrimitive), 0u);
    EXPECT_EQ(f.Log().Count(gpu::Op::kDrawIndexedPrimitive), 0u);
    EXPECT_EQ(w.shadow->ReceiverVertexCount(), 0);
    f.device.EndScene(1);
    if (!c.light) {
      // A note, not an error, and not one every frame.
      EXPECT_FALSE(w.scene.reports.empty());
      EXPECT_LE(w.scene.reports.size(), 2u);
      for (const auto& r : w.scene.reports) EXPECT_EQ(r.first, 0);
    }
  }
}

// On a tile renderer the texture is drawn before the view's lists and only projected after
// them; elsewhere the pass before the lists does nothing.
TEST(ShadowProjection, ATileRendererDrawsTheTextureBeforeTheLists) {
  for (bool tile : {true, false}) {
    SCOPED_TRACE(tile ? "tile renderer" : "other device");
    gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
    if (tile) a.identifier.vendor = GraphicsDevice::kTileRendererVendor;
    RecordingShadowFixture f({a});
    ASSERT_TRUE(f.ok);
    ASSERT_EQ(f.device.TileRenderer(), tile);
    ShadowWorld w(f.device, 0xFFFFFFFF);
    ASSERT_EQ(w.SetUp(), 0);
    View view("MAIN");
    LookDown(view);
    f.device.BeginScene(1);
    f.Log().Clear();
    RenderShadowTexturesAhead(f.device, w.Pass(), view);
    EXPECT_EQ(f.Log().Count(gpu::Op::kDrawIndexedPrimitive), tile ? 1u : 0u) << "the caster";
    EXPECT_EQ(w.shadow->TextureReady(), tile);
    f.Log().Clear();
    ProjectShadows(f.device, w.Pass(), view);
    EXPECT_EQ(f.Log().Count(gpu::Op::kDrawIndexedPrimitive), tile ? 0u : 1u) << "the caster";
    EXPECT_EQ(f.Log().Count(gpu::Op::kDrawPrimitive), 1u) << "the receivers";
    f.device.EndScene(1);
  }
}

TEST(ShadowProjection, TexturesThatCannotBeMadeLeaveTheSceneWithoutShadows) {
  RecordingShadowFixture f;
  ASSERT_TRUE(f.ok);
  ShadowWorld w(f.device, 0xFFFFFFFF);
  f.Log().Fail(gpu::Op::kCreateTexture, gpu::kOutOfVideoMemory, -1);
  ASSERT_EQ(w.SetUp(), 0);
  f.Log().StopFailing(gpu::Op::kCreateTexture);
  EXPECT_EQ(w.textures.Count(), 0);
  EXPECT_TRUE(w.shadow->HasVertexBuffer());
  View view("MAIN");
  LookDown(view);
  f.device.BeginScene(1);
  f.Log().Clear();
  ProjectShadows(f.device, w.Pass(), view);
  EXPECT_EQ(f.Log().Count(gpu::Op::kDrawPrimitive), 0u);
  EXPECT_EQ(f.Log().Count(gpu::Op::kSetRenderTarget), 0u);
  f.device.EndScene(1);
}

}  // namespace

namespace {

// A floor point seen by the frame's camera lands, through the texture matrix, on the
// texel the shadow view's projection puts it on (Direct3D's texel centres, v down).
TEST(ShadowProjection, TheTextureMatrixFollowsAPointFromCameraSpaceToItsTexel) {
  View camera("MAIN");
  LookDown(camera);
  camera.SetOrientation(-1.2f, 0.3f, 0.1f);
  camera.SetPosition(1.0f, -8.0f, 6.0f);
  camera.Apply(view_apply::kViewMatrix, nullptr);
  View shadow("SHADOWVIEW000");
  ShadowViewFromAbove(shadow, 10002.0f, 0.0005f);
  const Mat4f m = ShadowTextureMatrix(camera, shadow);
  for (const Vec3f& p : {Vec3f{0.0f, 0.0f, 0.0f}, Vec3f{1.0f, 0.0f, -0.5f}, Vec3f{-0.7f, 0.2f, 0.9f}}) {
    const Vec3f inCamera = TransformPoint(p, camera.ViewMatrix());
    const float a = inCamera.x * m.m[0] + inCamera.y * m.m[4] + inCamera.z * m.m[8] + m.m[12];
    const float b = inCamera.x * m.m[1] + inCamera.y * m.m[5] + inCamera.z * m.m[9] + m.m[13];
    const float c = inCamera.x * m.m[2] + inCamera.y * m.m[6] + inCamera.z * m.m[10] + m.m[14];
    const Mat4f clipOf = shadow.ViewMatrix() * shadow.ProjectionMatrix();
    const float x = p.x * clipOf.m[0] + p.y * clipOf.m[4] + p.z * clipOf.m[8] + clipOf.m[12];
    const float y = p.x * clipOf.m[1] + p.y * clipOf.m[5] + p.z * clipOf.m[9] + clipOf.m[13];
    const float w = p.x * clipOf.m[3] + p.y * clipOf.m[7] + p.z * clipOf.m[11] + clipOf.m[15];
    EXPECT_NEAR(a / c, 0.5f * x / w + 0.5f + 0.5f / 64.0f, 1e-3f);
    EXPECT_NEAR(b / c, -0.5f * y / w + 0.5f + 0.5f / 64.0f, 1e-3f);
  }
}

}  // namespace
