// Overlay polygons on the recording device: vertex limits and formats, the screen span,
// buffer layouts after format switches, drawing and device resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/overlay/overlay_poly.h"
#include "engine/gfx/overlay/screen_draw.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/tests/texture_fixture.h"
#include "engine/gfx/view/view.h"

namespace {

// A texture fixture that also owns the polygons made through it. Its destructor body runs before
// the base class is torn down, so the polygons are destroyed while the recording device still
// exists.
struct PolyFixture : TextureFixture {
  PolyFixture() { View::SetScreenSize(640, 480); }
  // Each polygon is remembered for the destructor, so a test must not destroy it as well.
  OverlayPoly* Make(int format = 2, uint32_t a = 16, uint32_t b = 3136) {
    OverlayPoly* p = nullptr;
    EXPECT_EQ(EngineCore::CreateOverlayPoly(&p, format, nullptr, a, b), 0);
    polys.push_back(p);
    return p;
  }
  ~PolyFixture() {
    for (OverlayPoly* p : polys) EngineCore::DestroyOverlayPoly(p);
  }
  // The bytes of a polygon's vertex buffer.
  std::vector<uint8_t> BufferBytes(const OverlayPoly& p) {
    std::vector<uint8_t> out;
    void* bits = nullptr;
    gpu::Device* d = gfx.device.Device();
    // The whole buffer is read, not just the vertices set: 16 vertices of 28 bytes give 448 bytes.
    const uint32_t size = p.Buffer().count * p.Buffer().stride;
    // A failed lock returns an empty vector, so a test should check the size before it reads at an
    // offset.
    if (d->LockVertexBuffer(p.Buffer().buffer, 0, size, gpu::kLockReadOnly, &bits) == gpu::kOk) {
      out.assign(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + size);
      d->UnlockVertexBuffer(p.Buffer().buffer);
    }
    return out;
  }
  std::vector<OverlayPoly*> polys;
};

// Copying the bytes avoids reading a float through a byte pointer. The offset is not checked
// against the size.
float FloatAt(const std::vector<uint8_t>& b, size_t offset) {
  float f = 0;
  std::memcpy(&f, b.data() + offset, 4);
  return f;
}
uint32_t WordAt(const std::vector<uint8_t>& b, size_t offset) {
  uint32_t u = 0;
  std::memcpy(&u, b.data() + offset, 4);
  return u;
}

}  // namespace

TEST(OverlayPoly, CreationRegistersAndSetsTheFormat) {
  PolyFixture fx;
  OverlayPoly* p = fx.Make(2, 48, 3136);
  EXPECT_EQ(p->Flags(), OverlayPoly::kFormat2);
  EXPECT_EQ(p->VertexCount(), 0);
  EXPECT_EQ(p->BlendFlagsA(), 48u);
  EXPECT_EQ(p->BlendFlagsB(), 3136u);
  // Seven 4-byte fields make 28: x, y, z, rhw, colour, u and v. Format 1 has no rhw, hence 24
  // further down.
  EXPECT_EQ(p->Buffer().stride, 28u);
  EXPECT_EQ(p->Buffer().format, 0x144u);
  // The buffer has room for all 16 vertices from the start, although the vertex count is still 0.
  EXPECT_EQ(p->Buffer().count, 16u);
  EXPECT_EQ(p->Buffer().flags, 34u);
  OverlayPoly* one = fx.Make(1);
  EXPECT_EQ(one->Flags(), OverlayPoly::kFormat1);
  EXPECT_EQ(one->Buffer().stride, 24u);
  EXPECT_EQ(one->Buffer().format, 0x142u);
  // Other formats change nothing.
  EXPECT_EQ(p->SelectFormat(3), 0);
  EXPECT_EQ(p->Flags(), OverlayPoly::kFormat2);
  EXPECT_EQ(EngineCore::DestroyOverlayPoly(nullptr), 0);
}

TEST(OverlayPoly, VertexIndicesAndFormatsAreChecked) {
  PolyFixture fx;
  OverlayPoly* p = fx.Make();
  const struct {
    int index;
    int result;
    const char* error;
  } cases[] = {{0, 0, ""}, {15, 0, ""}, {16, -1, "Too many vertices for polygon"},
               {-1, -1, "Too many vertices for polygon"}, {1000, -1, "Too many vertices for polygon"}};
  // The error is cleared in each round, so a message left by one case cannot satisfy the next. The
  // null outputs also show that GetVertex lets a caller skip values it does not want.
  for (const auto& c : cases) {
    EngineCore::ResetError();
    EXPECT_EQ(p->SetVertex(c.index, 1, 2, 3, 4, 5, 6), c.result) << c.index;
    EXPECT_EQ(p->GetVertex(c.index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), c.result) << c.index;
    EXPECT_STREQ(EngineCore::LastErrorText(), c.error) << c.index;
    if (c.result != 0) {
      EXPECT_EQ(EngineCore::LastErrorCode(), -1);
    }
  }
  // The count is the highest accepted index plus one: index 15 gives 16, and the refused indices
  // do not raise it.
  EXPECT_EQ(p->VertexCount(), 16);

  // Switched to format 1, the polygon refuses both and keeps what it had.
  ASSERT_EQ(p->SelectFormat(1), 0);
  EngineCore::ResetError();
  EXPECT_EQ(p->SetVertex(0, 9, 9, 9, 9, 9, 9), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Wrong vertex format");
  // The -1 is a marker: a refused read must leave it alone. After the switch back, x reads 1 from
  // the first loop and not 9, so the refused write stored nothing.
  float x = -1;
  EXPECT_EQ(p->GetVertex(0, &x, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(x, -1.0f);
  ASSERT_EQ(p->SelectFormat(2), 0);
  EXPECT_EQ(p->GetVertex(0, &x, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(x, 1.0f);
}

TEST(OverlayPoly, VerticesBeyondTheCountStayZero) {
  PolyFixture fx;
  OverlayPoly* p = fx.Make();
  // Vertex 5 is set first, so the count jumps from 0 to 6 and vertices 0 to 4 become readable
  // without having been set.
  ASSERT_EQ(p->SetVertex(5, 10, 20, 0.5f, 0.25f, 0.75f, 0xFF00FF00), 0);
  EXPECT_EQ(p->VertexCount(), 6);
  EXPECT_TRUE(p->Flags() & OverlayPoly::kChanged);
  for (int i = 0; i < 5; ++i) {
    // Starting from 1 makes the zero checks meaningful, since GetVertex has to overwrite each
    // value.
    float x = 1, y = 1, z = 1, u = 1, v = 1;
    uint32_t c = 1;
    ASSERT_EQ(p->GetVertex(i, &x, &y, &z, &u, &v, &c), 0);
    EXPECT_EQ(x + y + z + u + v, 0.0f) << i;
    EXPECT_EQ(c, 0u) << i;
  }
  float x, y, z, u, v;
  uint32_t c;
  ASSERT_EQ(p->GetVertex(5, &x, &y, &z, &u, &v, &c), 0);
  EXPECT_EQ(x, 10.0f);
  EXPECT_EQ(y, 20.0f);
  EXPECT_EQ(z, 0.5f);
  EXPECT_EQ(u, 0.25f);
  EXPECT_EQ(v, 0.75f);
  EXPECT_EQ(c, 0xFF00FF00u);
  // Setting a lower index must not shrink the count.
  ASSERT_EQ(p->SetVertex(2, 1, 1, 1, 1, 1, 1), 0);
  EXPECT_EQ(p->VertexCount(), 6);
}

// SetVertex stores x already placed, and GetVertex returns the placed value. The half span maps x
// to width / 2 + x / 2, so 1024 of 2048 becomes 1024 + 512 = 1536. The third span uses 0.3334 for
// both parts. With both flags the half span wins: 1024 + 50 = 1074.
TEST(OverlayPoly, TheScreenSpanPlacesX) {
  const struct {
    uint32_t initFlags;
    int width;
    float given, stored;
  } cases[] = {
      {0, 2048, 0, 0},          {0, 2048, 1024, 1024},
      {EngineCore::kInitSpanHalf, 2048, 0, 1024},  {EngineCore::kInitSpanHalf, 2048, 1024, 1536},
      {EngineCore::kInitSpanThird, 3072, 0, 0.3334f * 3072}, {EngineCore::kInitSpanThird, 3072, 300, 0.3334f * 3072 + 0.3334f * 300},
      {EngineCore::kInitSpanHalf | EngineCore::kInitSpanThird, 2048, 100, 1074},
  };
  for (const auto& c : cases) {
    PolyFixture fx;
    // The engine is started again with the case's flags. The screen size must then be the case's
    // own before a vertex is set, because the span's offset comes from the width: half of the
    // fixture's 640 would be 320, not 1024.
    EngineCore::Init(nullptr, 0, 0, c.initFlags);
    TextureDevice::Global().Attach(&fx.gfx.device);
    View::SetScreenSize(c.width, 768);
    OverlayPoly* p = fx.Make();
    ASSERT_EQ(p->SetVertex(0, c.given, 7, 0, 0, 0, 0), 0);
    float x = 0, y = 0;
    ASSERT_EQ(p->GetVertex(0, &x, &y, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_FLOAT_EQ(x, c.stored) << c.initFlags << " " << c.given;
    EXPECT_EQ(y, 7.0f);
  }
}

TEST(OverlayPoly, SwitchingFormatsRewritesTheBuffer) {
  PolyFixture fx;
  OverlayPoly* p = fx.Make();
  // Each vertex gets its own x, y, u and colour, so a wrong stride or a mixed-up order shows.
  // Vertex 3 has x 3, y 6 and colour 0xAB000003.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(p->SetVertex(i, float(i), float(i * 2), 0.5f, 0.1f * i, 0.2f, 0xAB000000u + i), 0);

  // Format 1: 24-byte vertices x, y, z, colour, u, v.
  ASSERT_EQ(p->SelectFormat(1), 0);
  std::vector<uint8_t> b = fx.BufferBytes(*p);
  ASSERT_EQ(b.size(), 16u * 24u);
  for (int i = 0; i < 16; ++i) {
    // Vertex 3 starts at byte 72 and has its colour at byte 84.
    const size_t o = size_t(i) * 24;
    EXPECT_EQ(FloatAt(b, o), float(i));
    EXPECT_EQ(FloatAt(b, o + 4), float(i * 2));
    EXPECT_EQ(FloatAt(b, o + 8), 0.5f);
    EXPECT_EQ(WordAt(b, o + 12), 0xAB000000u + i);
    EXPECT_FLOAT_EQ(FloatAt(b, o + 16), 0.1f * i);
    EXPECT_EQ(FloatAt(b, o + 20), 0.2f);
  }
  // Back to format 2: all sixteen 28-byte vertices fit, with rhw 1.0.
  ASSERT_EQ(p->SelectFormat(2), 0);
  b = fx.BufferBytes(*p);
  ASSERT_EQ(b.size(), 16u * 28u);
  for (int i = 0; i < 16; ++i) {
    // The rhw at offset 12 pushes the colour to 16, where format 1 has it at 12. Vertex 3 now
    // starts at byte 84.
    const size_t o = size_t(i) * 28;
    EXPECT_EQ(FloatAt(b, o), float(i));
    EXPECT_EQ(FloatAt(b, o + 12), 1.0f);
    EXPECT_EQ(WordAt(b, o + 16), 0xAB000000u + i);
  }
}

// Format 0 makes no vertex buffer at creation, yet vertices are accepted and the first draw
// creates the buffer.
TEST(OverlayPoly, AFormatlessPolygonTakesVerticesAndDraws) {
  PolyFixture fx;
  OverlayPoly* p = fx.Make(0);
  EXPECT_FALSE(p->Buffer().buffer);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(p->SetVertex(i, float(i % 2) * 50, float(i / 2) * 50, 0, 0, 0, 0xFFFFFFFF), 0);
  // The log is emptied so that the list below holds only what this draw issued.
  fx.gfx.Log().Clear();
  EXPECT_EQ(p->Draw(nullptr), 0);
  EXPECT_TRUE(p->Buffer().buffer);
  // The arguments are the primitive type (6, the fan), the first vertex and the triangle count: 4
  // vertices give 2.
  EXPECT_EQ(fx.gfx.Log().TextsOf(gpu::Op::kDrawPrimitive), (std::vector<std::string>{"DrawPrimitive(6, 0, 2)"}));
  EXPECT_FALSE(fx.gfx.device.InScene());  // the scene it began is ended
}

TEST(OverlayPoly, DrawingUploadsChangesAndTheImage) {
  PolyFixture fx;
  OverlayImage* image = nullptr;
  ASSERT_EQ(EngineCore::LoadOverlayImage(&image, "POLYTEX", 16, 16, 8, 0, Texture::kSystemTexture, 0), 0);
  // 48 is 0x30 and contains the 0x20 bit of kAlpha, which is why blending is expected below. 3136
  // is 0xC40, without the 0x80 bit of kAlphaTest.
  OverlayPoly* p = fx.Make(2, 48, 3136);
  p->SetImage(image);
  EXPECT_EQ(p->GetImage(), image);
  EXPECT_EQ(p->Draw(nullptr), 0);  // no vertices: nothing
  for (int i = 0; i < 3; ++i) ASSERT_EQ(p->SetVertex(i, float(i) * 10, 5, 0, 0, 0, 0x80FFFFFF), 0);
  fx.gfx.Log().Clear();
  fx.gfx.device.BeginScene(1);
  EXPECT_EQ(p->Draw(nullptr), 0);
  EXPECT_TRUE(fx.gfx.device.InScene());  // an open scene stays open
  fx.gfx.device.EndScene(1);
  // Drawing uploads the vertices and clears the changed flag; the image's device texture also
  // exists afterwards.
  EXPECT_FALSE(p->Flags() & OverlayPoly::kChanged);
  EXPECT_TRUE(image->bitmap.deviceTexture);
  const std::vector<std::string> states = fx.gfx.Log().StateTexts();
  auto has = [&](const std::string& s) { return std::find(states.begin(), states.end(), s) != states.end(); };
  EXPECT_TRUE(has("SetRenderState(DepthTest, 0)"));
  EXPECT_TRUE(has("SetRenderState(Blend, 1)"));
  EXPECT_EQ(fx.gfx.Log().TextsOf(gpu::Op::kDrawPrimitive), (std::vector<std::string>{"DrawPrimitive(6, 0, 1)"}));
  EngineCore::ReleaseOverlayImage(image);
}

TEST(OverlayPoly, AResetRebuildsTheBufferWithTheVertices) {
  PolyFixture fx;
  OverlayPoly* p = fx.Make();
  for (int i = 0; i < 4; ++i) ASSERT_EQ(p->SetVertex(i, 3.0f * i, 1, 0, 0, 0, 0xFF112233), 0);
  ASSERT_EQ(p->Draw(nullptr), 0);
  // Releasing drops the device buffer but not the polygon's own vertices, from which the restore
  // fills a new one.
  fx.gfx.device.ReleaseResources(nullptr);
  EXPECT_FALSE(p->Buffer().buffer);
  ASSERT_EQ(fx.gfx.device.RestoreResources(nullptr), 0);
  ASSERT_TRUE(p->Buffer().buffer);
  const std::vector<uint8_t> b = fx.BufferBytes(*p);
  // Vertex 3 starts at 3 * 28 = 84 and its x was 3 * 3 = 9; its colour lies 16 bytes further on.
  EXPECT_EQ(FloatAt(b, 3 * 28), 9.0f);
  EXPECT_EQ(WordAt(b, 3 * 28 + 16), 0xFF112233u);

  // A buffer that cannot be made fails the selection; the next draw makes it.
  fx.gfx.Log().Fail(gpu::Op::kCreateVertexBuffer, gpu::kOutOfVideoMemory, 1);
  // Only one creation is made to fail, so the draw that follows can create the buffer.
  EXPECT_EQ(p->SelectFormat(2), -1);
  EXPECT_FALSE(p->Buffer().buffer);
  EXPECT_EQ(p->Draw(nullptr), 0);
  EXPECT_TRUE(p->Buffer().buffer);
}

TEST(ScreenDraw, TheFixedProjection) {
  const gpu::Matrix m = screen_draw::FixedProjection();
  // Listed row by row: the 1 at index 11 takes w from z, and the 0 at index 15 keeps any constant
  // out of w.
  const float expected[16] = {0.6366197f, 0, 0, 0, 0, 0.6366197f, 0, 0, 0, 0, 0.1111111f, 1.0f, 0, 0, -0.011111111f, 0};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.m[i], expected[i]) << i;
}
