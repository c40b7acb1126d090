// Shadows on the OpenGL back end: an L-shaped caster above a white floor, the light
// straight down, ambient 0.4. The shadow is drawn into its render texture and projected:
// shadowed floor at 40 % of lit, the rest unchanged, the L the right way round.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/gfx/overlay/tests/golden_frame.h"
#include "engine/gfx/shadow/tests/shadow_scene_fixture.h"
#include "engine/gfx/view/view.h"

namespace {

using namespace shadow_fixture;

constexpr int kSize = 96;

void LookDown(View& view) {
  view.SetViewport(0.0f, 0.0f, float(kSize), float(kSize), true);
  view.SetClipPlanes(1.0f, 100.0f);
  view.SetFieldOfView(0.8f, 0.8f, 1);
  view.SetOrientation(-1.5707964f, 0.0f, 0.0f);
  view.SetPosition(0.0f, -10.0f, 0.0f);
}

// The pixel a world point is drawn on: clip +y at the top row, pixel centres on integers.
void PixelOf(const View& view, const Vec3f& p, int* x, int* y) {
  const Mat4f m = view.ViewMatrix() * view.ProjectionMatrix();
  const float cx = p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12];
  const float cy = p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13];
  const float cw = p.x * m.m[3] + p.y * m.m[7] + p.z * m.m[11] + m.m[15];
  *x = int(std::floor((cx / cw + 1.0f) * 0.5f * kSize + 0.5f));
  *y = int(std::floor((1.0f - cy / cw) * 0.5f * kSize + 0.5f));
}

// The floor as the render lists would draw it: vertex colours, depth written.
void DrawFloor(GraphicsDevice& device, const Mesh& floor) {
  gpu::Device* d = device.Device();
  device.Stage(0).Disable();
  device.ApplyRenderFlags(render_flags::kGouraud | render_flags::kTwoSided, blend_pair::kOneZero, 0);
  device.SetRenderState(gpu::RenderState::kDepthTest, 1);
  device.SetDepthWrite(true);
  device.SetWorldTransform(gpu::Matrix{});
  const MeshSection& s = floor.sections[0];
  ASSERT_NE(s.buffers, nullptr);
  device.SetVertexSource(&s.buffers->stream);
  d->SetIndices(s.buffers->part.indices->buffer, s.buffers->part.firstVertex);
  EXPECT_EQ(d->DrawIndexedPrimitive(gpu::Primitive::kTriangleList, 0, s.buffers->part.vertexCount,
                                    s.buffers->part.firstIndex, s.buffers->part.indexCount / 3),
            gpu::kOk);
}

TEST(ShadowGl, AnLCasterDarkensTheFloorUnderItByTheAmbientShare) {
  Gl2DFixture g(kSize, kSize);
  ASSERT_TRUE(g.ok);
  GraphicsDevice& device = g.device;
  ShadowWorld w(device, 0xFFFFFFFF);
  ASSERT_EQ(w.SetUp(), 0);
  ASSERT_EQ(w.textures.Count(), 1);

  View view("MAIN");
  LookDown(view);
  // The texture factor a scene with ambient 0.4 (102) keeps: its complement.
  constexpr uint32_t kAmbientComplement = 0x999999;
  device.BeginScene(1);
  view.Apply(view_apply::kViewMatrix | view_apply::kProjection | view_apply::kViewport, device.Device());
  device.Device()->Clear(0, nullptr, gpu::kClearTarget | gpu::kClearDepth, 0xFF000000, 1.0f, 0);
  device.SetRenderState(gpu::RenderState::kTextureFactor, kAmbientComplement);
  DrawFloor(device, *w.floor);
  ProjectShadows(device, w.Pass(), view);
  device.EndScene(1);
  ASSERT_EQ(w.shadow->ReceiverVertexCount(), 6);

  const golden::Frame frame = g.Frame();
  ASSERT_EQ(frame.width, uint32_t(kSize));
  // Floor points (x, z): under the bar, under the foot, and where a mirrored, turned or
  // transposed L would lie; the centre and far corners are outside the footprint.
  const struct {
    float x, z;
  } points[] = {{-0.8f, -0.8f}, {-0.8f, 0.8f}, {0.8f, 0.8f}, {0.8f, -0.8f}, {0.0f, 0.0f}, {3.0f, 3.0f}, {-3.0f, 2.5f}, {2.5f, -3.0f}};
  for (const auto& p : points) {
    int x = 0, y = 0;
    PixelOf(view, {p.x, 0.0f, p.z}, &x, &y);
    const uint32_t px = g.Pixel(frame, x, y);
    const int level = int(px & 0xFF);
    SCOPED_TRACE(::testing::Message() << "floor (" << p.x << ", " << p.z << ") at pixel (" << x << ", " << y << ")");
    EXPECT_EQ(px >> 16, px & 0xFF) << "grey";
    if (UnderL(p.x, p.z)) {
      EXPECT_NEAR(level, 102, 3) << "40 % of 255";
    } else {
      EXPECT_EQ(level, 255) << "unchanged";
    }
  }
  golden::ExpectMatches("engine/gfx/shadow/tests/golden", "l_caster_over_floor", frame);
}

}  // namespace
