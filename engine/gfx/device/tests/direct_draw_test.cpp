// Direct drawing on the recording device: line batches split at the scratch buffers'
// size with the segments' colours, the states around them, 2D buffer blending and
// primitives, particle parts with their bias and primitive kind, and the start of a shadow
// view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/device/tests/particle_fixture.h"

using Texts = std::vector<std::string>;

namespace {

struct Fixture : DeviceFixture {
  Fixture() {
    EXPECT_EQ(Create(), 0);
    device.BeginScene(1);
    Log().Clear();
  }
  // The calls of one kind, as (text) in order.
  Texts Of(gpu::Op op) { return Log().TextsOf(op); }
  // Render-state calls only.
  Texts RenderStates() {
    Texts out;
    for (const auto& t : Log().TextsOf(gpu::Op::kSetRenderState)) out.push_back(t);
    return out;
  }
  bool Sent(const std::string& text) {
    const Texts all = Log().Texts();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  // Reads `bytes` of a vertex buffer of the recording device.
  std::vector<uint8_t> Bytes(gpu::VertexBufferHandle b, uint32_t offset, uint32_t bytes) {
    void* p = nullptr;
    EXPECT_EQ(Rec()->LockVertexBuffer(b, offset, bytes, gpu::kLockReadOnly, &p), gpu::kOk);
    std::vector<uint8_t> out(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + bytes);
    EXPECT_EQ(Rec()->UnlockVertexBuffer(b), gpu::kOk);
    return out;
  }
};

float FloatAt(const std::vector<uint8_t>& b, size_t at) {
  float f;
  std::memcpy(&f, b.data() + at, 4);
  return f;
}

uint32_t WordAt(const std::vector<uint8_t>& b, size_t at) {
  uint32_t w;
  std::memcpy(&w, b.data() + at, 4);
  return w;
}

std::vector<LineSegment3D> Segments3D(int n) {
  std::vector<LineSegment3D> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float f = float(i);
    s[size_t(i)] = {f, f + 0.25f, f + 0.5f, -f, -f - 0.25f, -f - 0.5f, 0xFF000000u | uint32_t(i), 0xFF800000u | uint32_t(i)};
  }
  return s;
}

}  // namespace

TEST(DirectDraw, ThousandSegmentsDrawInTwoBatches) {
  Fixture f;
  const auto segments = Segments3D(1000);
  ASSERT_EQ(f.device.Draw3DLines(1000, segments.data(), kSegmentOwnColors), 0);
  // Line lists of 512 and 488 segments, each written through a discarding lock.
  EXPECT_EQ(f.Of(gpu::Op::kDrawPrimitive), (Texts{"DrawPrimitive(2, 0, 512)", "DrawPrimitive(2, 0, 488)"}));
  const auto locks = f.Log().TextsOf(gpu::Op::kLockVertexBuffer);
  ASSERT_EQ(locks.size(), 2u);
  for (const auto& l : locks) EXPECT_NE(l.find("0x2800)"), std::string::npos) << l;  // no-sys-lock | discard

  // The buffer holds the second batch: segment 512 first, each end with its own colour.
  const gpu::VertexBufferHandle scratch = f.device.Scratch3D().buffer;
  const auto v = f.Bytes(scratch, 0, 48);
  EXPECT_EQ(FloatAt(v, 0), 512.0f);
  EXPECT_EQ(FloatAt(v, 4), 512.25f);
  EXPECT_EQ(FloatAt(v, 8), 512.5f);
  EXPECT_EQ(WordAt(v, 12), 0xFF000000u | 512u);
  EXPECT_EQ(FloatAt(v, 24), -512.0f);
  EXPECT_EQ(FloatAt(v, 32), -512.5f);
  EXPECT_EQ(WordAt(v, 36), 0xFF800000u | 512u);

  // Any other colour value colours both ends of every segment.
  f.Log().Clear();
  ASSERT_EQ(f.device.Draw3DLines(3, segments.data(), 0xFF00FF00), 0);
  EXPECT_EQ(f.Of(gpu::Op::kDrawPrimitive), (Texts{"DrawPrimitive(2, 0, 3)"}));
  const auto w = f.Bytes(scratch, 0, 6 * 24);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(WordAt(w, size_t(i) * 24 + 12), 0xFF00FF00u) << i;
}

TEST(DirectDraw, LinesSwitchFogOffAroundThemAndResetAMovedWorld) {
  Fixture f;
  const auto segments = Segments3D(2);
  struct Case {
    const char* name;
    bool fogSwitch;
    Texts fog;  // the fog states sent, in order
  } cases[] = {
      {"scene with fog", true, {"SetRenderState(Fog, 0)", "SetRenderState(Fog, 1)"}},
      {"scene without fog: fog stays off and nothing is sent", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.device.SetFogSwitch(c.fogSwitch);
    f.device.ForceRenderState(gpu::RenderState::kFog, c.fogSwitch ? 1 : 0);
    gpu::Matrix moved;
    moved.m[12] = 5.0f;
    f.device.SetWorldTransform(moved);
    f.Log().Clear();
    ASSERT_EQ(f.device.Draw3DLines(2, segments.data(), kSegmentOwnColors), 0);
    Texts fog;
    for (const auto& t : f.RenderStates()) {
      if (t.rfind("SetRenderState(Fog,", 0) == 0) fog.push_back(t);
    }
    EXPECT_EQ(fog, c.fog);
    // The world goes back to the identity once; a second batch leaves it.
    EXPECT_EQ(f.Log().Count(gpu::Op::kSetTransform), 1u);
    f.Log().Clear();
    ASSERT_EQ(f.device.Draw3DLines(2, segments.data(), kSegmentOwnColors), 0);
    EXPECT_EQ(f.Log().Count(gpu::Op::kSetTransform), 0u);
    EXPECT_FALSE(f.Sent("SetRenderState(Clipping, 1)")) << "clipping already on";
  }
}

TEST(DirectDraw, ScreenLinesDrawInBatchesOf32WithoutTheDepthTest) {
  Fixture f;
  // A discarding lock may hand out memory holding anything: spoil the depth and rhw the
  // scratch buffer was made with.
  const gpu::VertexBufferHandle scratch = f.device.Scratch2D().buffer;
  void* p = nullptr;
  ASSERT_EQ(f.Rec()->LockVertexBuffer(scratch, 0, 0, 0, &p), gpu::kOk);
  std::memset(p, 0xEE, 64 * 28);
  ASSERT_EQ(f.Rec()->UnlockVertexBuffer(scratch), gpu::kOk);
  f.Log().Clear();
  std::vector<LineSegment2D> segments(40);
  for (size_t i = 0; i < segments.size(); ++i) {
    segments[i] = {float(i), 1.0f, float(i), 9.0f, 0xFFFF0000, 0xFF0000FF};
  }
  ASSERT_EQ(f.device.Draw2DLines(40, segments.data(), kSegmentOwnColors), 0);
  EXPECT_EQ(f.Of(gpu::Op::kDrawPrimitive), (Texts{"DrawPrimitive(2, 0, 32)", "DrawPrimitive(2, 0, 8)"}));
  const Texts states = f.RenderStates();
  const auto off = std::find(states.begin(), states.end(), "SetRenderState(DepthTest, 0)");
  const auto on = std::find(states.begin(), states.end(), "SetRenderState(DepthTest, 1)");
  ASSERT_NE(off, states.end());
  ASSERT_NE(on, states.end());
  EXPECT_LT(off, on) << "the depth test is restored after the lines";
  // Screen vertices carry depth and rhw 1 whatever the discarded buffer held, and the
  // segment's two colours.
  const auto v = f.Bytes(scratch, 0, 56);
  EXPECT_EQ(FloatAt(v, 0), 32.0f);
  EXPECT_EQ(FloatAt(v, 8), 1.0f);
  EXPECT_EQ(FloatAt(v, 12), 1.0f);
  EXPECT_EQ(WordAt(v, 16), 0xFFFF0000u);
  EXPECT_EQ(FloatAt(v, 32), 9.0f);
  EXPECT_EQ(WordAt(v, 28 + 16), 0xFF0000FFu);
}

TEST(DirectDraw, TwoDBuffersBlendByTheirTextureAndOptions) {
  Fixture f;
  VertexBufferRecord buffer;
  buffer.flags = buffer_flags::kWriteOnly;
  buffer.count = 16;
  buffer.stride = 28;
  buffer.format = GraphicsDevice::kScreenVertexFormat;
  ASSERT_EQ(f.device.CreateVertexBuffer(&buffer), 0);
  TextureFrame frame = MakeFrame(f.device, 16);

  struct Case {
    const char* name;
    bool textured;
    uint32_t options, textureOptions;
    uint32_t fan, count;
    Texts expected;  // blending, specular and alpha-test states, and the draw
  } cases[] = {
      {"opaque list", false, 0, 0, 0, 6, {"DrawPrimitive(4, 0, 2)"}},
      {"untextured alpha: inverse source alpha onto source alpha", false, draw_options::kAlpha, 0, 0, 0,
       {"SetRenderState(Blend, 1)", "SetRenderState(SrcBlend, 6)", "SetRenderState(DstBlend, 5)", "DrawPrimitive(4, 0, 5)"}},
      {"textured alpha: source alpha onto inverse source alpha", true, draw_options::kAlpha, 0, 0, 0,
       {"SetRenderState(SrcBlend, 5)", "SetRenderState(DstBlend, 6)", "DrawPrimitive(4, 0, 5)"}},
      {"alpha test and specular on a fan", true, draw_options::kSpecular, draw_options::kAlphaTest, 5, 0,
       {"SetRenderState(Specular, 1)", "SetRenderState(Blend, 0)", "SetRenderState(SrcBlend, 2)",
        "SetRenderState(DstBlend, 1)", "SetRenderState(AlphaTest, 1)", "SetRenderState(AlphaRef, 127)",
        "DrawPrimitive(6, 0, 3)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f.Log().Clear();
    Draw2DCall call;
    call.buffer = &buffer;
    call.texture = c.textured ? &frame : nullptr;
    call.options = c.options;
    call.textureOptions = c.textureOptions;
    call.alphaRef = 127;
    call.fanVertices = c.fan;
    call.vertexCount = c.count;
    ASSERT_EQ(f.device.Draw2DBuffer(call), 0);
    Texts seen;
    for (const auto& t : f.Log().Texts()) {
      for (const char* prefix : {"SetRenderState(Blend", "SetRenderState(SrcBlend", "SetRenderState(DstBlend",
                                 "SetRenderState(Specular", "SetRenderState(AlphaTest", "SetRenderState(AlphaRef",
                                 "DrawPrimitive"}) {
        if (t.rfind(prefix, 0) == 0) seen.push_back(t);
      }
    }
    EXPECT_EQ(seen, c.expected);
    // Textured draws bind the frame on stage 0; untextured ones switch stage 0 off.
    EXPECT_EQ(f.device.Stage(0).BoundFrame(), c.textured ? &frame : nullptr);
    EXPECT_EQ(f.device.Stage(0).ColorMode(), c.textured ? 4u : 0u);
  }
  // A range past the buffer is refused without drawing.
  f.Log().Clear();
  Draw2DCall past;
  past.buffer = &buffer;
  past.firstVertex = 12;
  past.fanVertices = 5;
  EXPECT_EQ(f.device.Draw2DBuffer(past), -1);
  EXPECT_EQ(f.Log().Count(gpu::Op::kDrawPrimitive), 0u);
  f.device.ReleaseDeviceTexture(&frame);
  f.device.ReleaseVertexBuffer(&buffer);
}

TEST(DirectDraw, ParticlePartsDrawWithTheirBiasAndPrimitive) {
  Fixture f;
  VertexBufferRecord vertices;
  vertices.flags = buffer_flags::kDynamic | buffer_flags::kWriteOnly;
  vertices.count = 64;
  vertices.stride = kMeshVertexStride;
  vertices.format = kMeshVertexFormat;
  ASSERT_EQ(f.device.CreateVertexBuffer(&vertices), 0);
  IndexBufferRecord indices;
  indices.count = 96;
  ASSERT_EQ(f.device.CreateIndexBuffer(&indices), 0);
  TextureFrame frame = MakeFrame(f.device, 16);
  const AddedSmoke smoke(&frame);
  ParticleMaterial sparks;  // untextured lines

  ParticlePart parts[2];
  parts[0] = {&vertices, &indices, 0, 32, 0, 48, 0, 0, &smoke.material};
  parts[1] = {&vertices, &indices, 32, 16, 48, 24, ParticlePart::kLines | ParticlePart::kDepthBias, 4, &sparks};
  f.device.SetFogSwitch(true);
  ASSERT_EQ(f.device.DrawParticles({parts, 2}), 0);

  EXPECT_EQ(f.Of(gpu::Op::kDrawIndexedPrimitive),
            (Texts{"DrawIndexedPrimitive(4, 0, 32, 0, 16)", "DrawIndexedPrimitive(2, 0, 16, 48, 12)"}));
  const Texts setIndices = f.Of(gpu::Op::kSetIndices);
  ASSERT_EQ(setIndices.size(), 2u);
  EXPECT_NE(setIndices[1].find(", 32)"), std::string::npos) << setIndices[1];  // the base vertex
  // Fog on for the system; the bias for the second part only, and gone afterwards.
  Texts bias;
  for (const auto& t : f.RenderStates()) {
    if (t.rfind("SetRenderState(DepthBias", 0) == 0) bias.push_back(t);
  }
  EXPECT_EQ(bias, (Texts{"SetRenderState(DepthBias, 0)", "SetRenderState(DepthBias, 4)", "SetRenderState(DepthBias, 0)"}));
  EXPECT_TRUE(f.Sent("SetRenderState(Fog, 1)"));
  EXPECT_TRUE(f.Sent("SetRenderState(DstBlend, 2)")) << "the smoke adds";
  // The smoke's texture was made resident and bound; the sparks switched stage 0 off.
  EXPECT_NE(frame.flags & TextureFrame::kResident, 0u);
  EXPECT_EQ(f.device.Stage(0).ColorMode(), 0u);

  // A part without buffers or with too few indices draws nothing.
  f.Log().Clear();
  ParticlePart empty[2];
  empty[1] = {&vertices, &indices, 0, 32, 0, 2, 0, 0, &smoke.material};
  EXPECT_EQ(f.device.DrawParticles({empty, 2}), 0);
  EXPECT_EQ(f.Log().Count(gpu::Op::kDrawIndexedPrimitive), 0u);
  f.device.ReleaseDeviceTexture(&frame);
  f.device.ReleaseVertexBuffer(&vertices);
  f.device.ReleaseIndexBuffer(&indices);
}

TEST(ShadowView, TargetsTheTextureClearsItsRectangleAndDrawsOnePixelInside) {
  Fixture f;
  ShadowViewTarget target;
  target.rect = gpu::Viewport{8, 4, 64, 32, 0.0f, 1.0f};
  target.color = 0x123456;
  EXPECT_EQ(f.device.BeginShadowView(target), -1) << "no surface";
  EXPECT_TRUE(f.Log().Texts().empty());

  target.surface = f.device.BackBuffer().surface;
  ASSERT_TRUE(target.surface);
  EXPECT_EQ(f.device.BeginShadowView(target), 0);
  const Texts texts = f.Log().Texts();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].rfind("SetRenderTarget(", 0), 0u);
  EXPECT_NE(texts[0].find(", null)"), std::string::npos) << "no depth surface: " << texts[0];
  EXPECT_EQ(texts[1], "SetViewport(8, 4, 64, 32)");
  EXPECT_EQ(texts[2], "Clear(0, 0x1, 0x00123456, 1.00)");
  EXPECT_EQ(texts[3], "SetViewport(9, 5, 62, 30)");
}
