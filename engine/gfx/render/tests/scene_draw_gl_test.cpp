// Scenes drawn by DrawScene on the OpenGL back end, compared with golden images: the layer
// order with the depth clear between far and near, fog, alpha test, additive and
// multiplying blends, a multi-pass material and a mirrored view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/gfx/render/render_walk.h"
#include "engine/gfx/render/tests/render_fixture.h"
#include "engine/gfx/render/view_render.h"
#include "engine/gfx/texture/overlay_image.h"

namespace {

using rendertest::RenderFixture;

const char* kGolden = "engine/gfx/render/tests/golden";
constexpr int kWidth = 128;
constexpr int kHeight = 96;

// Blend factors of SetBlend.
constexpr int kZero = 1, kOne = 2, kSrcColor = 3, kSrcAlpha = 5, kInvSrcAlpha = 6;

// The device comes first and goes last: the scene's meshes give their buffers back to it.
struct GlScene {
  Gl2DFixture gl{kWidth, kHeight};
  RenderFixture r;
  Scene& scene = r.scene;
  View* view = r.view;

  GlScene() {
    view->SetViewport(0, 0, 1, 1, false);
    view->SetColor(0x30, 0x30, 0x30);
    view->SetClipPlanes(1.0f, 200.0f);
  }
  Material* AddMaterial(uint32_t flags = 0, int stages = 1) { return r.AddMaterial(flags, stages); }
  void SetStageFrame(Material* m, int stage, TextureFrame* frame) { r.SetStageFrame(m, stage, frame); }

  // A w x h picture filled by `pixel(x, y)` (0xAARRGGBB).
  TextureFrame* Picture(int w, int h, const std::function<uint32_t(int, int)>& pixel) {
    OverlayImage* image = nullptr;
    // Overlay images are engine-wide and found by name: every picture gets its own.
    static int images = 0;
    const std::string name = "RENDERPICTURE" + std::to_string(++images);
    if (EngineCore::LoadOverlayImage(&image, name.c_str(), w, h, Texture::kFormatArgb, 0, Texture::kSystemTexture, 0) != 0)
      return nullptr;
    uint8_t* bits = image->bitmap.Lock(0, 0);
    for (int y = 0; y < h && bits != nullptr; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = pixel(x, y);
        std::memcpy(bits + y * image->bitmap.Pitch() + x * 4, &c, 4);
      }
    image->bitmap.Unlock(0);
    return &image->bitmap;
  }

  Instance* Quad(Material* m, const Vec3f& centre, float half, uint32_t colour) {
    Mesh* mesh = RenderFixture::QuadMesh(centre, half, m, colour);
    EXPECT_EQ(mesh->BuildBuffers(gl.device, false), 0);
    return r.AddInstance(mesh);
  }

  void Expect(const char* name) {
    DrawScene(gl.device, scene);
    golden::ExpectMatches(kGolden, name, gl.Frame());
  }
};

TEST(SceneDrawGl, LayersDrawFarThenNearWithTheDepthClearBetween) {
  GlScene s;
  ASSERT_TRUE(s.gl.ok);
  Material* sky = s.AddMaterial(material_class::kFarLayer);
  Material* hill = s.AddMaterial(material_class::kFarLayer);
  Material* ground = s.AddMaterial();
  Material* glass = s.AddMaterial();
  glass->SetBlend(kSrcAlpha, kInvSrcAlpha);
  glass->SetColorAlpha(2, 128);  // the vertices take their alpha from colour 2
  s.Quad(sky, {0, 0, 150}, 400, 0xFF2040C0);
  // In front of everything in space, but in the far layer: the near layer covers it.
  s.Quad(hill, {-2, -1, 3}, 1, 0xFFE0E040);
  s.Quad(ground, {-2, -1, 10}, 4, 0xFF30A030);
  s.Quad(glass, {2, 1, 8}, 3, 0x80E02020);
  s.Expect("layers");
}

TEST(SceneDrawGl, LinearAndExponentialFog) {
  struct Case {
    const char* name;
    uint32_t mode;
  } cases[] = {{"fog_linear", fog_modes::kLinear}, {"fog_exp", fog_modes::kExp}};
  for (const Case& c : cases) {
    GlScene s;
    ASSERT_TRUE(s.gl.ok);
    s.scene.SetFogMode(c.mode);
    s.scene.SetFogColor(200, 200, 220);
    s.scene.SetFogRange(10.0f, 120.0f);
    s.scene.SetFogDensity(0.02f);
    Material* m = s.AddMaterial();
    // Four columns at growing depth, each as wide on the screen.
    const float depths[4] = {12, 40, 80, 110};
    for (int i = 0; i < 4; ++i) {
      const float z = depths[i];
      s.Quad(m, {(-1.5f + i) * z * 0.5f, 0, z}, z * 0.22f, 0xFFC03020);
    }
    s.Expect(c.name);
  }
}

TEST(SceneDrawGl, AlphaTestCutsOutTexels) {
  GlScene s;
  ASSERT_TRUE(s.gl.ok);
  Material* back = s.AddMaterial();
  Material* cut = s.AddMaterial();
  cut->Stages()[0].alphaReference = 127;  // alpha level 1
  s.SetStageFrame(cut, 0, s.Picture(32, 32, [](int x, int y) {
    // An opaque white ring, a soft inside (alpha 100: cut at 127) and an opaque centre.
    const int d = std::max(std::abs(2 * x - 31), std::abs(2 * y - 31));
    return d >= 22 ? 0xFFFFFFFFu : (d >= 10 ? 0x64FF8000u : 0xFF0000FFu);
  }));
  s.Quad(back, {0, 0, 12}, 6, 0xFF30A030);
  s.Quad(cut, {0, 0, 8}, 3, 0xFFFFFFFF);
  s.Expect("alpha_test");
}

TEST(SceneDrawGl, AdditiveAndMultiplyingBlends) {
  GlScene s;
  ASSERT_TRUE(s.gl.ok);
  Material* back = s.AddMaterial();
  Material* add = s.AddMaterial();
  Material* multiply = s.AddMaterial();
  add->SetBlend(kOne, kOne);
  multiply->SetBlend(kZero, kSrcColor);  // what is there, times the colour drawn
  s.Quad(back, {0, 0, 12}, 8, 0xFF808080);
  s.Quad(add, {-2.5f, 0, 8}, 2, 0xFF404000);
  s.Quad(multiply, {2.5f, 0, 8}, 2, 0xFFFF8040);
  s.Expect("blends");
}

TEST(SceneDrawGl, AMultiPassMaterialMultipliesItsSecondGroup) {
  GlScene s;
  ASSERT_TRUE(s.gl.ok);
  StageLimit() = 1;
  Material* m = s.AddMaterial(0, 2);
  s.SetStageFrame(m, 0, s.Picture(4, 4, [](int x, int) { return x < 2 ? 0xFFFFFFFFu : 0xFFFFC040u; }));
  s.SetStageFrame(m, 1, s.Picture(4, 4, [](int, int y) { return y < 2 ? 0xFFFFFFFFu : 0xFF4080FFu; }));
  s.Quad(m, {0, 0, 10}, 5, 0xFFFFFFFF);
  s.Expect("multipass");
  StageLimit() = 0;
}

TEST(SceneDrawGl, AMirroredViewSwapsSidesAndKeepsItsFaces) {
  GlScene s;
  ASSERT_TRUE(s.gl.ok);
  s.view->SetMirror(true);
  Material* m = s.AddMaterial();
  s.Quad(m, {-3, 0, 10}, 2, 0xFFE02020);  // red on the left of the world
  s.Quad(m, {3, 1, 10}, 1, 0xFF2020E0);   // a smaller blue on the right
  s.Expect("mirror");
}

}  // namespace
