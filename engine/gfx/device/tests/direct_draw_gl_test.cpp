// Direct drawing through the engine's device on the OpenGL back end: the scratch buffers'
// vertex layouts, a 2D buffer and a particle batch reach the screen as drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/device/tests/particle_fixture.h"
#include "platform/gpu/gl/tests/gl_test_support.h"

namespace {

struct GlEngineDevice {
  GraphicsDevice device;
  DisplayAdapterList adapters;
  bool ok = false;

  GlEngineDevice() {
    device.SetSystemFactory([] {
      auto system = gpu::CreateGlSystem();
      // The driver stays loaded after the context goes, so that the sanitizer build's
      // leak checker can still name it.
      gltest::PinLoadedLibraries();
      return system;
    });
    if (device.Init() != 0 || adapters.Build(device, 0) < 1) return;
    ok = adapters.SelectDisplayMode(device, 0, 640, 480, 7, 60, 1, 0) == 0;
  }
  ~GlEngineDevice() { device.Shutdown(); }

  uint32_t Pixel(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) { return px[size_t(y) * 640 + x]; }
  std::vector<uint32_t> Frame() {
    std::vector<uint32_t> px;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(gpu::ReadGlBackBuffer(device.Device(), &px, &w, &h), gpu::kOk);
    EXPECT_EQ(w, 640u);
    return px;
  }
};

// A left-handed projection with a 90 degree horizontal field of view at 4:3.
gpu::Matrix Projection() {
  gpu::Matrix p;
  p.m[0] = 1.0f;
  p.m[5] = 4.0f / 3.0f;
  p.m[10] = 100.0f / 99.0f;
  p.m[11] = 1.0f;
  p.m[14] = -100.0f / 99.0f;
  p.m[15] = 0.0f;
  return p;
}

// One 64-byte mesh vertex: position, normal, diffuse, specular, four coordinate pairs.
void PutMeshVertex(uint8_t* p, float x, float y, float z, uint32_t color, float u, float v) {
  std::memset(p, 0, 64);
  const float position[3] = {x, y, z};
  std::memcpy(p, position, 12);
  std::memcpy(p + 24, &color, 4);
  std::memcpy(p + 32, &u, 4);
  std::memcpy(p + 36, &v, 4);
}

}  // namespace

TEST(DirectDrawGl, LinesBuffersAndParticlesReachTheScreen) {
  GlEngineDevice g;
  ASSERT_TRUE(g.ok);
  GraphicsDevice& dev = g.device;
  gpu::Device* d = dev.Device();
  ASSERT_NE(d, nullptr);
  d->SetTransform(gpu::Transform::kProjection, Projection());
  dev.BeginScene(1);
  d->Clear(0, nullptr, gpu::kClearTarget | gpu::kClearDepth, 0xFF202020, 1.0f, 0);

  // Particles: two quads (smoke, textured and added) at depth 10, left of the centre.
  VertexBufferRecord vertices;
  vertices.flags = buffer_flags::kDynamic | buffer_flags::kWriteOnly;
  vertices.count = 8;
  vertices.stride = kMeshVertexStride;
  vertices.format = kMeshVertexFormat;
  ASSERT_EQ(dev.CreateVertexBuffer(&vertices), 0);
  auto* v = static_cast<uint8_t*>(dev.LockVertexBuffer(&vertices, buffer_flags::kDiscardHint, 0, 0));
  ASSERT_NE(v, nullptr);
  for (int q = 0; q < 2; ++q) {
    const float x = -8.0f + float(q) * 3.0f;
    uint8_t* p = v + size_t(q) * 4 * 64;
    PutMeshVertex(p, x, 1, 10, 0xFFFFFFFF, 0, 0);
    PutMeshVertex(p + 64, x + 2, 1, 10, 0xFFFFFFFF, 1, 0);
    PutMeshVertex(p + 128, x + 2, -1, 10, 0xFFFFFFFF, 1, 1);
    PutMeshVertex(p + 192, x, -1, 10, 0xFFFFFFFF, 0, 1);
  }
  ASSERT_EQ(dev.UnlockVertexBuffer(&vertices), 0);
  IndexBufferRecord indices;
  indices.count = 12;
  ASSERT_EQ(dev.CreateIndexBuffer(&indices), 0);
  uint16_t* ix = dev.LockIndexBuffer(&indices, 0, 0, 0);
  ASSERT_NE(ix, nullptr);
  // Counter-clockwise on the screen: the views cull clockwise triangles.
  const uint16_t quadIndices[12] = {0, 3, 2, 0, 2, 1, 4, 7, 6, 4, 6, 5};
  std::memcpy(ix, quadIndices, sizeof(quadIndices));
  ASSERT_EQ(dev.UnlockIndexBuffer(&indices), 0);

  TextureFrame frame;
  frame.width = frame.height = 4;
  frame.format = 8;
  frame.levels = 1;
  ASSERT_EQ(d->CreateTexture(4, 4, 1, 0, gpu::Format::kA8R8G8B8, gpu::Pool::kSystemMemory, &frame.systemTexture), gpu::kOk);
  gpu::LockedRect lr;
  ASSERT_EQ(d->LockTexture(frame.systemTexture, 0, nullptr, 0, &lr), gpu::kOk);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const uint32_t c = 0xFF404080;
      std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &c, 4);
    }
  }
  ASSERT_EQ(d->UnlockTexture(frame.systemTexture, 0), gpu::kOk);
  const AddedSmoke smoke(&frame);
  const ParticlePart part{&vertices, &indices, 0, 8, 0, 12, 0, 0, &smoke.material};
  ASSERT_EQ(dev.DrawParticles({&part, 1}), 0);

  // 3D lines: a horizontal one at y = 3 in its own colour, 600 vertical ones in one colour
  // (two batches) on the right.
  std::vector<LineSegment3D> lines = {{-10, 3, 10, 10, 3, 10, 0xFFFF0000, 0xFFFF0000}};
  ASSERT_EQ(dev.Draw3DLines(1, lines.data(), kSegmentOwnColors), 0);
  lines.clear();
  for (int i = 0; i < 600; ++i) {
    const float x = 2.0f + float(i) * 0.01f;
    lines.push_back({x, -2, 10, x, 2, 10, 0, 0});
  }
  ASSERT_EQ(dev.Draw3DLines(600, lines.data(), 0xFF00FF00), 0);

  // A 2D buffer: an untextured fan in the top-left corner.
  VertexBufferRecord poly;
  poly.flags = buffer_flags::kWriteOnly;
  poly.count = 16;
  poly.stride = 28;
  poly.format = GraphicsDevice::kScreenVertexFormat;
  ASSERT_EQ(dev.CreateVertexBuffer(&poly), 0);
  auto* pv = static_cast<uint8_t*>(dev.LockVertexBuffer(&poly, 0, 0, 0));
  ASSERT_NE(pv, nullptr);
  const float corners[4][2] = {{10, 10}, {10, 40}, {60, 40}, {60, 10}};  // counter-clockwise
  for (int i = 0; i < 4; ++i) {
    const float xyzw[4] = {corners[i][0], corners[i][1], 0.0f, 1.0f};
    const uint32_t c = 0xFFFFFF00;
    std::memcpy(pv + i * 28, xyzw, 16);
    std::memcpy(pv + i * 28 + 16, &c, 4);
  }
  ASSERT_EQ(dev.UnlockVertexBuffer(&poly), 0);
  Draw2DCall call;
  call.buffer = &poly;
  call.fanVertices = 4;
  ASSERT_EQ(dev.Draw2DBuffer(call), 0);
  // 2D lines along the bottom.
  const LineSegment2D bottom{0, 470, 640, 470, 0xFF00FFFF, 0xFF00FFFF};
  ASSERT_EQ(dev.Draw2DLines(1, &bottom, kSegmentOwnColors), 0);
  dev.EndScene(1);

  const auto px = g.Frame();
  // Particle quads: x -8..-6 and -5..-3 at depth 10 cover columns 64..127 and 160..223;
  // the texel 0x404080 added to the background 0x202020.
  EXPECT_EQ(g.Pixel(px, 96, 240), 0xFF6060A0u);
  EXPECT_EQ(g.Pixel(px, 144, 240), 0xFF202020u);  // between the quads
  EXPECT_EQ(g.Pixel(px, 192, 240), 0xFF6060A0u);
  EXPECT_EQ(g.Pixel(px, 320, 144), 0xFFFF0000u);  // the red line at y = 3
  int green = 0;
  for (uint32_t x = 320; x < 640; ++x) green += g.Pixel(px, x, 240) == 0xFF00FF00u;
  EXPECT_GE(green, 180);  // 600 lines from x = 2 to 8 (screen 384 to 576)
  EXPECT_EQ(g.Pixel(px, 30, 20), 0xFFFFFF00u);
  EXPECT_EQ(g.Pixel(px, 300, 470), 0xFF00FFFFu);

  dev.ReleaseVertexBuffer(&poly);
  dev.ReleaseVertexBuffer(&vertices);
  dev.ReleaseIndexBuffer(&indices);
  dev.ReleaseDeviceTexture(&frame);
  d->ReleaseTexture(frame.systemTexture);
}
