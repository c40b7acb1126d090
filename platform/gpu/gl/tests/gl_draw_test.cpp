// Clears and draws on the OpenGL device: clears keep to the viewport and always write
// depth, screen-space quads land texel for pixel, winding and matrices follow the
// engine's conventions, and buffers behave under nested and split locks.
#include <cstring>

#include "platform/gpu/gl/tests/gl_test_support.h"

using namespace gpu;
using namespace gltest;

namespace {

// A quad over a 32 x 32 target at depth z.
std::vector<ScreenVertex> DepthQuad(float z, uint32_t colour) {
  auto q = Quad(0, 0, 32, 32, colour);
  for (auto& v : q) v.z = z;
  return q;
}

}  // namespace

TEST(GlClearTest, ClearsColourInsideTheViewportOnly) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(160, 140));
  Device* d = f.device.get();
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget | kClearDepth, 0xFF204060, 1.0f, 0), kOk);
  auto px = ReadBack(d);
  for (uint32_t p : px) ASSERT_EQ(p, 0xFF204060u);

  ASSERT_EQ(d->SetViewport(Viewport{10, 10, 100, 100, 0.0f, 1.0f}), kOk);
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFFFF8000, 1.0f, 0), kOk);
  px = ReadBack(d);
  for (uint32_t y = 0; y < 140; ++y) {
    for (uint32_t x = 0; x < 160; ++x) {
      const bool inside = x >= 10 && x < 110 && y >= 10 && y < 110;
      ASSERT_EQ(px[y * 160 + x], inside ? 0xFFFF8000u : 0xFF204060u) << x << "," << y;
    }
  }

  // Rectangles are cut to the viewport.
  const Rect rects[] = {{0, 0, 20, 20}, {100, 100, 150, 150}};
  ASSERT_EQ(d->Clear(2, rects, kClearTarget, 0xFF0000FF, 1.0f, 0), kOk);
  px = ReadBack(d);
  EXPECT_EQ(px[5 * 160 + 5], 0xFF204060u);     // outside the viewport
  EXPECT_EQ(px[15 * 160 + 15], 0xFF0000FFu);   // first rectangle, inside
  EXPECT_EQ(px[105 * 160 + 105], 0xFF0000FFu); // second rectangle, inside
  EXPECT_EQ(px[115 * 160 + 115], 0xFF204060u); // second rectangle, outside the viewport
  EXPECT_EQ(px[50 * 160 + 50], 0xFFFF8000u);
}

TEST(GlClearTest, DepthClearIgnoresTheDepthWriteState) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(32, 32));
  Device* d = f.device.get();
  FlatStates(d);
  UseVertexColor(d);
  d->SetRenderState(RenderState::kDepthTest, 1);
  d->SetRenderState(RenderState::kDepthFunc, kCompareLess);
  d->SetRenderState(RenderState::kDepthWrite, 1);
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget | kClearDepth, 0xFF000000, 1.0f, 0), kOk);
  DrawVertices(d, DepthQuad(0.5f, 0xFFFF0000));  // depth is 0.5 everywhere now

  // With depth writes off, a depth clear still resets depth to 1.
  d->SetRenderState(RenderState::kDepthWrite, 0);
  ASSERT_EQ(d->Clear(0, nullptr, kClearDepth, 0, 1.0f, 0), kOk);
  DrawVertices(d, DepthQuad(0.7f, 0xFF00FF00));  // passes only if depth went back to 1
  EXPECT_EQ(ReadBack(d)[16 * 32 + 16], 0xFF00FF00u);

  // And the depth test still holds against what was written.
  d->SetRenderState(RenderState::kDepthWrite, 1);
  DrawVertices(d, DepthQuad(0.6f, 0xFF0000FF));
  DrawVertices(d, DepthQuad(0.65f, 0xFFFFFFFF));  // behind 0.6: hidden
  EXPECT_EQ(ReadBack(d)[16 * 32 + 16], 0xFF0000FFu);

  // A depth clear without a depth surface is refused.
  SurfaceHandle back;
  ASSERT_EQ(d->GetBackBuffer(0, &back), kOk);
  ASSERT_EQ(d->SetRenderTarget(back, SurfaceHandle{}), kOk);
  EXPECT_EQ(d->Clear(0, nullptr, kClearDepth, 0, 1.0f, 0), kInvalidCall);
}

TEST(GlDrawTest, ScreenQuadPutsTexelOnPixelFromTheTopLeft) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(8, 8));
  Device* d = f.device.get();
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kOk);
  std::vector<uint8_t> bytes(4 * 4 * 4);
  auto texel = [](uint32_t i, uint32_t j) { return 0xFF000000u | (i * 60 + 10) << 16 | (j * 60 + 10) << 8 | 0x77; };
  for (uint32_t j = 0; j < 4; ++j) {
    for (uint32_t i = 0; i < 4; ++i) {
      const uint32_t c = texel(i, j);
      std::memcpy(&bytes[(j * 4 + i) * 4], &c, 4);
    }
  }
  const TextureHandle t = MakeTexture(d, Format::kA8R8G8B8, 4, 4, bytes);
  FlatStates(d);
  UseTexturePoint(d, t);
  DrawVertices(d, Quad(0, 0, 4, 4));  // rhw 1
  const auto px = ReadBack(d);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(px[y * 8 + x], (x < 4 && y < 4) ? texel(x, y) : 0xFF000000u) << x << "," << y;
    }
  }
  EXPECT_EQ(d->ReleaseTexture(t), kOk);
}

TEST(GlDrawTest, CullModesFollowTheWindingOnScreen) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(16, 16));
  Device* d = f.device.get();
  FlatStates(d);
  UseVertexColor(d);
  // Clockwise on the screen: top left, top right, bottom left.
  const std::vector<ScreenVertex> clockwise = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                                               {16, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                                               {0, 16, 0.5f, 1, 0xFFFF0000, 0, 0}};
  const std::vector<ScreenVertex> counter = {clockwise[0], clockwise[2], clockwise[1]};
  struct Case {
    uint32_t cull;
    bool clockwiseDrawn, counterDrawn;
  } cases[] = {
      {kCullNone, true, true},
      {kCullClockwise, false, true},         // the views' default
      {kCullCounterClockwise, true, false},  // mirrored views
  };
  for (const auto& c : cases) {
    d->SetRenderState(RenderState::kCullMode, c.cull);
    for (int which = 0; which < 2; ++which) {
      ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kOk);
      DrawVertices(d, which == 0 ? clockwise : counter);
      const bool drawn = ReadBack(d)[4 * 16 + 4] == 0xFFFF0000u;
      EXPECT_EQ(drawn, which == 0 ? c.clockwiseDrawn : c.counterDrawn) << "cull " << c.cull << " triangle " << which;
    }
  }
}

TEST(GlDrawTest, TransformedVerticesUseRowVectorMatrices) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(16, 16));
  Device* d = f.device.get();
  FlatStates(d);
  UseVertexColor(d);
  // Position (3 floats) and colour: the top-left quarter of clip space, y up.
  struct V {
    float x, y, z;
    uint32_t c;
  };
  const V quad[] = {{-1, 1, 0.5f, 0xFF00FF00}, {0, 1, 0.5f, 0xFF00FF00}, {0, 0, 0.5f, 0xFF00FF00},
                    {-1, 1, 0.5f, 0xFF00FF00}, {0, 0, 0.5f, 0xFF00FF00}, {-1, 0, 0.5f, 0xFF00FF00}};
  const uint32_t format = kVertexPosition | kVertexDiffuse;
  VertexBufferHandle vb;
  ASSERT_EQ(d->CreateVertexBuffer(sizeof(quad), 0, format, Pool::kDefault, &vb), kOk);
  void* p = nullptr;
  ASSERT_EQ(d->LockVertexBuffer(vb, 0, 0, 0, &p), kOk);
  std::memcpy(p, quad, sizeof(quad));
  ASSERT_EQ(d->UnlockVertexBuffer(vb), kOk);
  ASSERT_EQ(d->SetStreamSource(0, vb, sizeof(V)), kOk);
  ASSERT_EQ(d->SetVertexInput(format), kOk);

  struct Case {
    float tx;            // world translation in x (row 3 of the world matrix)
    uint32_t x0, x1;     // columns the quad covers
  } cases[] = {{0.0f, 0, 8}, {1.0f, 8, 16}};
  for (const auto& c : cases) {
    Matrix world;
    world.m[12] = c.tx;
    ASSERT_EQ(d->SetTransform(Transform::kWorld, world), kOk);
    ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kOk);
    ASSERT_EQ(d->BeginScene(), kOk);
    ASSERT_EQ(d->DrawPrimitive(Primitive::kTriangleList, 0, 2), kOk);
    ASSERT_EQ(d->EndScene(), kOk);
    const auto px = ReadBack(d);
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        const bool inside = y < 8 && x >= c.x0 && x < c.x1;  // clip +y is the top
        ASSERT_EQ(px[y * 16 + x] == 0xFF00FF00u, inside) << "tx " << c.tx << " at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(d->SetStreamSource(0, VertexBufferHandle{}, 0), kOk);
  EXPECT_EQ(d->ReleaseVertexBuffer(vb), kOk);
}

TEST(GlDrawTest, ScreenVertexProgramDrawsLikePretransformedVertices) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(16, 16));
  Device* d = f.device.get();
  uint32_t handle = 0;
  ASSERT_EQ(d->CreateVertexProgram(VertexProgram::kScreenVertex, kUsageSoftwareProcessing, &handle), kOk);
  EXPECT_NE(handle & kVertexProgramBit, 0u);
  // The shadow programs are not made by this device.
  uint32_t other = 0;
  EXPECT_EQ(d->CreateVertexProgram(VertexProgram::kFixedColor, 0, &other), kNotAvailable);

  // Constants 0..3 hold the rows that take screen pixels to clip space (x' = x/8 - 1,
  // y' = 1 - y/8), one dot product per output component.
  const float constants[16] = {1.0f / 8, 0, 0, -1, 0, -1.0f / 8, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
  ASSERT_EQ(d->SetProgramConstants(0, constants, 4), kOk);
  FlatStates(d);
  UseVertexColor(d);
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kOk);
  DrawVertices(d, Quad(4, 4, 12, 12, 0xFFFFFF00), Primitive::kTriangleList, handle);
  const auto viaProgram = ReadBack(d);
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kOk);
  DrawVertices(d, Quad(4, 4, 12, 12, 0xFFFFFF00));
  const auto direct = ReadBack(d);
  EXPECT_EQ(viaProgram, direct);
  EXPECT_EQ(direct[8 * 16 + 8], 0xFFFFFF00u);
  EXPECT_EQ(direct[2 * 16 + 2], 0xFF000000u);
  EXPECT_EQ(d->ReleaseVertexProgram(handle), kOk);
}

// Mesh parts share pooled buffers: two ranges of one buffer are locked at once and
// unlocked in any order, and a part drawn while another range is still locked shows what
// was written to it.
TEST(GlDrawTest, SplitAndNestedLocksReachTheDraw) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(16, 16));
  Device* d = f.device.get();
  FlatStates(d);
  UseVertexColor(d);
  const uint32_t stride = sizeof(ScreenVertex);
  VertexBufferHandle vb;
  ASSERT_EQ(d->CreateVertexBuffer(12 * stride, kUsageWriteOnly, kScreenFormat, Pool::kDefault, &vb), kOk);
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(d->LockVertexBuffer(vb, 0, 6 * stride, 0, &a), kOk);
  ASSERT_EQ(d->LockVertexBuffer(vb, 6 * stride, 6 * stride, 0, &b), kOk);
  const auto left = Quad(0, 0, 8, 16, 0xFFFF0000);
  const auto right = Quad(8, 0, 16, 16, 0xFF0000FF);
  std::memcpy(a, left.data(), 6 * stride);
  std::memcpy(b, right.data(), 6 * stride);
  void* nested = nullptr;
  ASSERT_EQ(d->LockVertexBuffer(vb, 0, 0, 0, &nested), kOk);  // a third, nested lock
  ASSERT_EQ(d->UnlockVertexBuffer(vb), kOk);
  ASSERT_EQ(d->UnlockVertexBuffer(vb), kOk);  // one lock is still open

  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kOk);
  ASSERT_EQ(d->SetStreamSource(0, vb, stride), kOk);
  ASSERT_EQ(d->SetVertexInput(kScreenFormat), kOk);
  ASSERT_EQ(d->BeginScene(), kOk);
  ASSERT_EQ(d->DrawPrimitive(Primitive::kTriangleList, 0, 4), kOk);
  ASSERT_EQ(d->EndScene(), kOk);
  auto px = ReadBack(d);
  EXPECT_EQ(px[8 * 16 + 2], 0xFFFF0000u);
  EXPECT_EQ(px[8 * 16 + 12], 0xFF0000FFu);
  ASSERT_EQ(d->UnlockVertexBuffer(vb), kOk);
  EXPECT_EQ(d->UnlockVertexBuffer(vb), kInvalidCall);  // no lock left

  // A discarding lock rewrites the buffer; the draw sees only the new contents.
  ASSERT_EQ(d->LockVertexBuffer(vb, 0, 6 * stride, kLockDiscard, &a), kOk);
  const auto green = Quad(0, 0, 16, 16, 0xFF00FF00);
  std::memcpy(a, green.data(), 6 * stride);
  ASSERT_EQ(d->UnlockVertexBuffer(vb), kOk);
  ASSERT_EQ(d->BeginScene(), kOk);
  ASSERT_EQ(d->DrawPrimitive(Primitive::kTriangleList, 0, 2), kOk);
  ASSERT_EQ(d->EndScene(), kOk);
  px = ReadBack(d);
  EXPECT_EQ(px[8 * 16 + 12], 0xFF00FF00u);

  EXPECT_EQ(d->SetStreamSource(0, VertexBufferHandle{}, 0), kOk);
  EXPECT_EQ(d->ReleaseVertexBuffer(vb), kOk);
}

// A draw that would make OpenGL read past a buffer is refused instead.
TEST(GlDrawTest, DrawsBeyondTheirBuffersAreRefused) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(16, 16));
  Device* d = f.device.get();
  FlatStates(d);
  UseVertexColor(d);
  const uint32_t stride = sizeof(ScreenVertex);
  VertexBufferHandle vb;
  IndexBufferHandle ib;
  ASSERT_EQ(d->CreateVertexBuffer(4 * stride, 0, kScreenFormat, Pool::kDefault, &vb), kOk);
  ASSERT_EQ(d->CreateIndexBuffer(12, 0, Format::kIndex16, Pool::kDefault, &ib), kOk);
  void* p = nullptr;
  ASSERT_EQ(d->LockIndexBuffer(ib, 0, 0, 0, &p), kOk);
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 7};  // 7 names no vertex
  std::memcpy(p, indices, sizeof(indices));
  ASSERT_EQ(d->UnlockIndexBuffer(ib), kOk);
  ASSERT_EQ(d->SetStreamSource(0, vb, stride), kOk);
  ASSERT_EQ(d->SetVertexInput(kScreenFormat), kOk);
  ASSERT_EQ(d->SetIndices(ib, 0), kOk);

  EXPECT_EQ(d->DrawPrimitive(Primitive::kTriangleList, 0, 1), kInvalidCall);  // outside a scene
  ASSERT_EQ(d->BeginScene(), kOk);
  struct Case {
    const char* what;
    Result expected;
    bool indexed;
    Primitive type;
    uint32_t start, count, base;
  } cases[] = {
      {"a strip of four vertices", kOk, false, Primitive::kTriangleStrip, 0, 2, 0},
      {"a strip past the end", kInvalidCall, false, Primitive::kTriangleStrip, 2, 2, 0},
      {"one vertex past the end", kInvalidCall, false, Primitive::kTriangleStrip, 1, 2, 0},
      {"first indexed triangle", kOk, true, Primitive::kTriangleList, 0, 1, 0},
      {"an index past the vertices", kInvalidCall, true, Primitive::kTriangleList, 3, 1, 0},
      {"a base vertex past the vertices", kInvalidCall, true, Primitive::kTriangleList, 0, 1, 2},
      {"indices past the index buffer", kInvalidCall, true, Primitive::kTriangleList, 3, 2, 0},
  };
  for (const auto& c : cases) {
    Result r;
    if (c.indexed) {
      ASSERT_EQ(d->SetIndices(ib, c.base), kOk);
      r = d->DrawIndexedPrimitive(c.type, 0, 4, c.start, c.count);
    } else {
      r = d->DrawPrimitive(c.type, c.start, c.count);
    }
    EXPECT_EQ(r, c.expected) << c.what;
  }
  // Mending the stray index makes the same range drawable: what is checked follows the
  // buffer's contents.
  ASSERT_EQ(d->SetIndices(ib, 0), kOk);
  ASSERT_EQ(d->LockIndexBuffer(ib, 10, 2, 0, &p), kOk);
  const uint16_t mended = 3;
  std::memcpy(p, &mended, 2);
  ASSERT_EQ(d->UnlockIndexBuffer(ib), kOk);
  EXPECT_EQ(d->DrawIndexedPrimitive(Primitive::kTriangleList, 0, 4, 3, 1), kOk);
  ASSERT_EQ(d->EndScene(), kOk);
  EXPECT_EQ(d->SetIndices(IndexBufferHandle{}, 0), kOk);
  EXPECT_EQ(d->SetStreamSource(0, VertexBufferHandle{}, 0), kOk);
  EXPECT_EQ(d->ReleaseIndexBuffer(ib), kOk);
  EXPECT_EQ(d->ReleaseVertexBuffer(vb), kOk);
}

// A draw blended as zero times its colour plus the destination, with no depth written,
// leaves the target as it was and is not sent; the same factors with blending off, or with
// depth still written, still draw.
TEST(GlDrawTest, OnlyDrawsThatKeepColourAndDepthAreLeftOut) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(32, 32));
  Device* d = f.device.get();
  FlatStates(d);
  UseVertexColor(d);
  // The first quad's states; then a green quad behind it (depth 0.7) shows where the first
  // left depth at 1.
  struct Case {
    const char* what;
    bool indexed;
    uint32_t blend, depthTest, depthWrite;
    uint32_t expected;
  } cases[] = {
      {"blended, depth written: depth only", false, 1, 1, 1, 0xFF000000u},
      {"blended, depth written, indexed", true, 1, 1, 1, 0xFF000000u},
      {"blended, no depth written: nothing", false, 1, 1, 0, 0xFF00FF00u},
      {"blended, depth test off: nothing", false, 1, 0, 1, 0xFF00FF00u},
      {"blending off: colour and depth", false, 0, 1, 1, 0xFFFF0000u},
      {"blending off, indexed", true, 0, 1, 1, 0xFFFF0000u},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(d->Clear(0, nullptr, kClearTarget | kClearDepth, 0xFF000000, 1.0f, 0), kOk);
    d->SetRenderState(RenderState::kBlend, c.blend);
    d->SetRenderState(RenderState::kSrcBlend, kBlendZero);
    d->SetRenderState(RenderState::kDstBlend, kBlendOne);
    d->SetRenderState(RenderState::kDepthTest, c.depthTest);
    d->SetRenderState(RenderState::kDepthFunc, kCompareLess);
    d->SetRenderState(RenderState::kDepthWrite, c.depthWrite);
    const auto first = DepthQuad(0.5f, 0xFFFF0000);
    if (c.indexed) {
      const uint32_t stride = sizeof(ScreenVertex);
      VertexBufferHandle vb;
      IndexBufferHandle ib;
      ASSERT_EQ(d->CreateVertexBuffer(uint32_t(first.size()) * stride, 0, kScreenFormat, Pool::kDefault, &vb), kOk);
      ASSERT_EQ(d->CreateIndexBuffer(12, 0, Format::kIndex16, Pool::kDefault, &ib), kOk);
      void* p = nullptr;
      ASSERT_EQ(d->LockVertexBuffer(vb, 0, 0, 0, &p), kOk);
      std::memcpy(p, first.data(), first.size() * stride);
      ASSERT_EQ(d->UnlockVertexBuffer(vb), kOk);
      ASSERT_EQ(d->LockIndexBuffer(ib, 0, 0, 0, &p), kOk);
      const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
      std::memcpy(p, indices, sizeof(indices));
      ASSERT_EQ(d->UnlockIndexBuffer(ib), kOk);
      ASSERT_EQ(d->SetStreamSource(0, vb, stride), kOk);
      ASSERT_EQ(d->SetVertexInput(kScreenFormat), kOk);
      ASSERT_EQ(d->SetIndices(ib, 0), kOk);
      ASSERT_EQ(d->BeginScene(), kOk);
      EXPECT_EQ(d->DrawIndexedPrimitive(Primitive::kTriangleList, 0, 6, 0, 2), kOk) << c.what;
      ASSERT_EQ(d->EndScene(), kOk);
      EXPECT_EQ(d->SetIndices(IndexBufferHandle{}, 0), kOk);
      EXPECT_EQ(d->SetStreamSource(0, VertexBufferHandle{}, 0), kOk);
      EXPECT_EQ(d->ReleaseIndexBuffer(ib), kOk);
      EXPECT_EQ(d->ReleaseVertexBuffer(vb), kOk);
    } else {
      DrawVertices(d, first);
    }
    d->SetRenderState(RenderState::kBlend, 0);
    d->SetRenderState(RenderState::kDepthTest, 1);
    d->SetRenderState(RenderState::kDepthWrite, 1);
    DrawVertices(d, DepthQuad(0.7f, 0xFF00FF00));
    EXPECT_EQ(ReadBack(d)[16 * 32 + 16], c.expected) << c.what;
  }
}
