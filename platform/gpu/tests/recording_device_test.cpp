// The recording back end: what tests of the engine rely on it for (failures on demand,
// device loss, the texture budget, nesting locks, real bytes behind copies and clears).
#include "platform/gpu/gpu.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gpu;

namespace {

// Gives each test its own recording system with one windowed 640x480 device, so logs, budgets and
// armed failures do not carry over between tests. Tests make calls through `device`, and use
// `rec`, a non-owning pointer to the same object, for the controls and inspection that the Device
// interface lacks. `system` must stay declared before `device`: members are destroyed in reverse
// order, and the device holds a raw pointer to its system.
struct Fixture {
  std::unique_ptr<RecordingSystem> system = CreateRecordingSystem();
  std::unique_ptr<Device> device;
  RecordingDevice* rec = nullptr;

  Fixture() {
    PresentParams p;
    p.width = 640;
    p.height = 480;
    p.format = Format::kX8R8G8B8;
    p.windowed = true;
    // A non-fatal check, because GoogleTest's ASSERT macros contain a return that a constructor
    // cannot use.
    EXPECT_EQ(system->CreateDevice(0, nullptr, kBehaviourMixedVertices, &p, &device), kOk);
    rec = system->LastDevice();
  }
};

}  // namespace

// A vertex size is the sum of the parts its format names: 0x4D2 gives 12 + 12 + 4 + 4 + 4 * 8 = 64
// bytes, and 0x144 gives 16 + 4 + 8 = 28, since a pre-transformed position has four floats instead
// of three. A format that contradicts itself or has unknown bits yields 0.
TEST(RecordingDevice, VertexFormatSizes) {
  struct Case {
    uint32_t format;
    uint32_t size;
  } cases[] = {
      {0x4D2, 64},  // position, normal, diffuse, specular, four coordinate pairs
      {0x144, 28},  // pre-transformed, diffuse, one pair
      {0x142, 24},  // position, diffuse, one pair
      {0x002, 12},
      {0x006, 0},   // both position kinds
      {0x10000, 0}, // unknown bits
  };
  for (const auto& c : cases) EXPECT_EQ(VertexFormatSize(c.format), c.size) << std::hex << c.format;
}

TEST(RecordingDevice, InjectedFailuresAreCountedAndRecorded) {
  Fixture f;
  // Drops what making the device logged, so that Calls()[0] below is the first buffer creation.
  f.system->Log().Clear();
  f.system->Log().Fail(Op::kCreateVertexBuffer, kOutOfMemory, 2);
  VertexBufferHandle b;
  EXPECT_EQ(f.device->CreateVertexBuffer(64, 0, 0x142, Pool::kDefault, &b), kOutOfMemory);
  EXPECT_EQ(f.device->CreateVertexBuffer(64, 0, 0x142, Pool::kDefault, &b), kOutOfMemory);
  // An injected failure stops the call before it does any work, so the handle is still null after
  // two attempts.
  EXPECT_FALSE(b);
  EXPECT_EQ(f.device->CreateVertexBuffer(64, 0, 0x142, Pool::kDefault, &b), kOk);
  EXPECT_TRUE(b);
  // Failed calls are logged beside the successful one: two refusals and one creation make three.
  ASSERT_EQ(f.system->Log().Count(Op::kCreateVertexBuffer), 3u);
  EXPECT_EQ(f.system->Log().Calls()[0].result, kOutOfMemory);

  // A negative count never runs out, so the failure holds until StopFailing removes it.
  f.system->Log().Fail(Op::kSetRenderState, kInvalidCall, -1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(f.device->SetRenderState(RenderState::kCullMode, kCullNone), kInvalidCall);
  }
  f.system->Log().StopFailing(Op::kSetRenderState);
  EXPECT_EQ(f.device->SetRenderState(RenderState::kCullMode, kCullNone), kOk);
  EXPECT_EQ(f.rec->RenderStateValue(RenderState::kCullMode), kCullNone);
}

TEST(RecordingDevice, LostDeviceNeedsDeviceMemoryReleasedBeforeReset) {
  Fixture f;
  VertexBufferHandle vb;
  ASSERT_EQ(f.device->CreateVertexBuffer(64, 0, 0x142, Pool::kDefault, &vb), kOk);
  TextureHandle sys;
  ASSERT_EQ(f.device->CreateTexture(8, 8, 1, 0, Format::kA8R8G8B8, Pool::kSystemMemory, &sys), kOk);

  // Walks through the stages of a loss. While the device is not resettable, TestCooperativeLevel
  // says kDeviceLost and Reset is refused with the same code. Once it is resettable, the answer
  // changes to kDeviceNotReset and Reset depends only on what still lives in device memory.
  f.rec->Lose(false);
  EXPECT_EQ(f.device->Present(), kDeviceLost);
  EXPECT_EQ(f.device->TestCooperativeLevel(), kDeviceLost);
  PresentParams p = f.rec->Params();
  EXPECT_EQ(f.device->Reset(&p), kDeviceLost);

  f.rec->SetResettable(true);
  EXPECT_EQ(f.device->TestCooperativeLevel(), kDeviceNotReset);
  // A refused Reset leaves the device lost but does not use up the chance: the same parameters
  // work once the buffer is released.
  EXPECT_EQ(f.device->Reset(&p), kInvalidCall);  // the vertex buffer is device memory
  EXPECT_EQ(f.device->ReleaseVertexBuffer(vb), kOk);
  EXPECT_EQ(f.device->Reset(&p), kOk);  // system-memory textures may stay
  EXPECT_EQ(f.device->TestCooperativeLevel(), kOk);
  EXPECT_EQ(f.device->Present(), kOk);
  EXPECT_EQ(f.rec->LiveTextures(), 1u);
}

TEST(RecordingDevice, TextureBudgetCountsOnlyDeviceMemory) {
  Fixture f;
  // Room for exactly two textures: one 64x64 level at 4 bytes a pixel takes 16384 bytes, and the
  // budget is 32768.
  f.system->SetTextureBudget(2 * 64 * 64 * 4);
  TextureHandle a, b, c, s;
  EXPECT_EQ(f.device->CreateTexture(64, 64, 1, 0, Format::kA8R8G8B8, Pool::kDefault, &a), kOk);
  EXPECT_EQ(f.device->CreateTexture(64, 64, 1, 0, Format::kA8R8G8B8, Pool::kSystemMemory, &s), kOk);
  // Only `a` is charged, leaving 32768 - 16384 = 16384 bytes; the system-memory texture `s` costs
  // nothing.
  EXPECT_EQ(f.device->AvailableTextureMemory(), 64u * 64 * 4);
  EXPECT_EQ(f.device->CreateTexture(64, 64, 1, 0, Format::kA8R8G8B8, Pool::kDefault, &b), kOk);
  // `a` and `b` have used the whole budget, so a third texture fails with the video memory code,
  // not the general kOutOfMemory.
  EXPECT_EQ(f.device->CreateTexture(64, 64, 1, 0, Format::kA8R8G8B8, Pool::kDefault, &c),
            kOutOfVideoMemory);
  // Releasing a texture must return its bytes to the budget, or the creation after it would fail
  // as the last one did.
  EXPECT_EQ(f.device->ReleaseTexture(a), kOk);
  EXPECT_EQ(f.device->CreateTexture(64, 64, 1, 0, Format::kA8R8G8B8, Pool::kDefault, &c), kOk);
  // Palettes are never made as resources.
  TextureHandle p;
  EXPECT_EQ(f.device->CreateTexture(8, 8, 1, 0, Format::kP8, Pool::kSystemMemory, &p), kInvalidCall);
}

TEST(RecordingDevice, BufferLocksNestAndStayInsideTheBuffer) {
  Fixture f;
  VertexBufferHandle b;
  ASSERT_EQ(f.device->CreateVertexBuffer(240, 0, 0x142, Pool::kDefault, &b), kOk);
  void* p1 = nullptr;
  void* p2 = nullptr;
  EXPECT_EQ(f.device->LockVertexBuffer(b, 0, 24, 0, &p1), kOk);
  // The range ends exactly at the buffer's end, 216 + 24 = 240, which is allowed. Both locks point
  // into the same storage, hence the distance of 216 between them.
  EXPECT_EQ(f.device->LockVertexBuffer(b, 216, 24, 0, &p2), kOk);
  EXPECT_EQ(static_cast<uint8_t*>(p2) - static_cast<uint8_t*>(p1), 216);
  EXPECT_EQ(f.rec->LockDepth(b), 2u);
  void* p3 = nullptr;
  // One byte too far: 217 + 24 = 241.
  EXPECT_EQ(f.device->LockVertexBuffer(b, 217, 24, 0, &p3), kInvalidCall);
  // In 32 bits this offset plus size wraps round to 0x10, which would look like a range inside the
  // buffer. The bounds check must therefore not rely on a 32-bit sum.
  EXPECT_EQ(f.device->LockVertexBuffer(b, 0xFFFFFFF0u, 0x20, 0, &p3), kInvalidCall);
  std::memset(p2, 0xAB, 24);
  EXPECT_EQ(f.device->UnlockVertexBuffer(b), kOk);
  EXPECT_EQ(f.device->UnlockVertexBuffer(b), kOk);
  // Two locks succeeded and two were refused. Refused locks must not raise the depth, so the third
  // unlock has nothing to undo.
  EXPECT_EQ(f.device->UnlockVertexBuffer(b), kInvalidCall);
  // Byte 239 is the last of the 24 written from offset 216, so the write through the second
  // pointer reached the buffer itself.
  EXPECT_EQ(f.rec->VertexBytes(b)[239], 0xAB);
}

TEST(RecordingDevice, CopiesUploadsAndClearsMoveRealBytes) {
  Fixture f;
  TextureHandle sys, vid;
  ASSERT_EQ(f.device->CreateTexture(4, 4, 1, 0, Format::kR5G6B5, Pool::kSystemMemory, &sys), kOk);
  ASSERT_EQ(f.device->CreateTexture(4, 4, 1, 0, Format::kR5G6B5, Pool::kDefault, &vid), kOk);
  LockedRect lr;
  ASSERT_EQ(f.device->LockTexture(sys, 0, nullptr, 0, &lr), kOk);
  // Four pixels of two bytes each, with no padding between rows. Pixel 5, written next, is
  // therefore column 1 of row 1 and sits at byte 5 * 2 = 10.
  EXPECT_EQ(lr.pitch, 8);
  static_cast<uint16_t*>(lr.bits)[5] = 0xF800;
  ASSERT_EQ(f.device->UnlockTexture(sys, 0), kOk);
  EXPECT_EQ(f.device->LockTexture(vid, 0, nullptr, 0, &lr), kInvalidCall);  // device memory
  // The way to fill a texture that cannot be locked: write a system-memory one of the same size
  // and format, then copy it over.
  ASSERT_EQ(f.device->UpdateTexture(sys, vid), kOk);
  // 0xF800 is stored low byte first, so byte 10 holds 0x00 and byte 11 holds 0xF8.
  EXPECT_EQ(f.rec->TextureBytes(vid, 0)[10], 0x00);
  EXPECT_EQ(f.rec->TextureBytes(vid, 0)[11], 0xF8);

  // A clear touches only the viewport.
  SurfaceHandle target;
  ASSERT_EQ(f.device->CreateRenderTarget(4, 2, Format::kX8R8G8B8, 0, true, &target), kOk);
  ASSERT_EQ(f.device->SetRenderTarget(target, SurfaceHandle{}), kOk);
  // Origin (1, 0), size 2x1, depth range 0 to 1. Of the 4x2 target this covers only pixels 1 and 2
  // of the top row.
  ASSERT_EQ(f.device->SetViewport(Viewport{1, 0, 2, 1, 0, 1}), kOk);
  ASSERT_EQ(f.device->Clear(0, nullptr, kClearTarget, 0x11223344, 1.0f, 0), kOk);
  std::vector<uint8_t> px = f.rec->SurfaceBytes(target);
  uint32_t v[8];
  std::memcpy(v, px.data(), sizeof(v));
  EXPECT_EQ(v[0], 0u);
  EXPECT_EQ(v[1], 0x11223344u);
  EXPECT_EQ(v[2], 0x11223344u);
  EXPECT_EQ(v[3], 0u);
  // Pixel 5 lies directly below a cleared one, so this catches a clear that ignores the viewport's
  // height.
  EXPECT_EQ(v[5], 0u);
  // Depth clears need a depth surface.
  EXPECT_EQ(f.device->Clear(0, nullptr, kClearDepth, 0, 1.0f, 0), kInvalidCall);
}

// A clear of a whole image is written only when its pixels are next used; every way of
// reading or writing them must see it, in order with the calls around it.
TEST(RecordingDevice, AWholeClearReachesEveryLaterReaderAndWriter) {
  Fixture f;
  SurfaceHandle target, image;
  ASSERT_EQ(f.device->CreateRenderTarget(4, 2, Format::kX8R8G8B8, 0, true, &target), kOk);
  ASSERT_EQ(f.device->CreateImageSurface(4, 2, Format::kX8R8G8B8, &image), kOk);
  ASSERT_EQ(f.device->SetRenderTarget(target, SurfaceHandle{}), kOk);
  const auto pixels = [&](SurfaceHandle s) {
    std::vector<uint32_t> v(8);
    const std::vector<uint8_t> bytes = f.rec->SurfaceBytes(s);
    // Copies 4 * 2 pixels of 4 bytes, so the helper suits only live 4x2 surfaces in a 32-bit
    // format; SurfaceBytes returns an empty vector for an unknown handle.
    std::memcpy(v.data(), bytes.data(), 32);
    return v;
  };
  const uint32_t a = 0xAAAAAAAA, b = 0xBBBBBBBB, c = 0xCCCCCCCC, d = 0xDDDDDDDD;

  // A part cleared after the whole: the whole first, the part over it.
  ASSERT_EQ(f.device->Clear(0, nullptr, kClearTarget, a, 1.0f, 0), kOk);
  // A Rect holds edges, with right and bottom excluded, unlike the viewport's origin and size:
  // this one covers columns 1 and 2 of row 0.
  const Rect part{1, 0, 3, 1};
  ASSERT_EQ(f.device->Clear(1, &part, kClearTarget, b, 1.0f, 0), kOk);
  EXPECT_EQ(pixels(target), (std::vector<uint32_t>{a, b, b, a, a, a, a, a}));

  // A lock sees the clear, and what is written through it stays until the next clear.
  ASSERT_EQ(f.device->Clear(0, nullptr, kClearTarget, c, 1.0f, 0), kOk);
  LockedRect lr;
  ASSERT_EQ(f.device->LockSurface(target, nullptr, 0, &lr), kOk);
  EXPECT_EQ(static_cast<uint32_t*>(lr.bits)[7], c);
  static_cast<uint32_t*>(lr.bits)[0] = d;
  // Cleared while locked: written at once, so the lock's later reads see it.
  ASSERT_EQ(f.device->Clear(0, nullptr, kClearTarget, b, 1.0f, 0), kOk);
  // Pixel 0 held `d` from the write above, so reading `b` here shows both that the clear was not
  // put off and that the locked pointer still refers to the surface's pixels.
  EXPECT_EQ(static_cast<uint32_t*>(lr.bits)[0], b);
  static_cast<uint32_t*>(lr.bits)[0] = d;
  ASSERT_EQ(f.device->UnlockSurface(target), kOk);
  EXPECT_EQ(pixels(target), (std::vector<uint32_t>{d, b, b, b, b, b, b, b}));

  // A copy takes the cleared pixels.
  ASSERT_EQ(f.device->SetRenderTarget(target, SurfaceHandle{}), kOk);
  ASSERT_EQ(f.device->Clear(0, nullptr, kClearTarget, a, 1.0f, 0), kOk);
  const Rect left{0, 0, 2, 2};
  const Point origin{0, 0};
  ASSERT_EQ(f.device->CopyRects(target, &left, 1, image, &origin), kOk);
  // The 2x2 block lands in columns 0 and 1 of both rows, which are indices 0, 1, 4 and 5; the rest
  // keeps the zeros the image started with.
  EXPECT_EQ(pixels(image), (std::vector<uint32_t>{a, a, 0, 0, a, a, 0, 0}));
  EXPECT_EQ(pixels(target), std::vector<uint32_t>(8, a));
}

// Handles are looked up by kind: an id of another kind, a released one or one never handed
// out is refused, and ids are not handed out again after a release.
TEST(RecordingDevice, HandlesResolveOnlyToLiveResourcesOfTheirKind) {
  Fixture f;
  VertexBufferHandle vb;
  IndexBufferHandle ib;
  TextureHandle tex;
  ASSERT_EQ(f.device->CreateVertexBuffer(64, 0, 0x142, Pool::kDefault, &vb), kOk);
  ASSERT_EQ(f.device->CreateIndexBuffer(64, 0, Format::kIndex16, Pool::kDefault, &ib), kOk);
  ASSERT_EQ(f.device->CreateTexture(8, 8, 2, 0, Format::kA8R8G8B8, Pool::kSystemMemory, &tex), kOk);
  SurfaceHandle level;
  ASSERT_EQ(f.device->GetTextureLevel(tex, 1, &level), kOk);

  // Ids of all kinds come from one counter, so an index buffer's id is never also a live vertex
  // buffer's. A wrong kind is thus refused instead of reaching some other resource.
  EXPECT_EQ(f.device->SetStreamSource(0, VertexBufferHandle{ib.id}, 24), kInvalidCall);
  EXPECT_EQ(f.device->SetIndices(IndexBufferHandle{vb.id}, 0), kInvalidCall);
  EXPECT_EQ(f.device->SetTexture(0, TextureHandle{vb.id}), kInvalidCall);
  // An id far beyond any handed out, which the lookup must reject by its bounds check.
  EXPECT_EQ(f.device->SetTexture(0, TextureHandle{level.id + 1000}), kInvalidCall);
  EXPECT_EQ(f.device->SetStreamSource(0, vb, 24), kOk);
  EXPECT_EQ(f.device->SetIndices(ib, 0), kOk);
  EXPECT_EQ(f.device->SetTexture(0, tex), kOk);
  SurfaceDesc desc;
  ASSERT_EQ(f.device->DescribeSurface(level, &desc), kOk);
  // Level 1 is half of the 8 pixel wide top level.
  EXPECT_EQ(desc.width, 4u);

  // The newest resource released first, then an older one.
  ASSERT_EQ(f.device->ReleaseTexture(tex), kOk);
  EXPECT_EQ(f.device->DescribeSurface(level, &desc), kInvalidCall);  // went with its texture
  EXPECT_EQ(f.device->SetTexture(0, tex), kInvalidCall);
  EXPECT_EQ(f.device->ReleaseTexture(tex), kInvalidCall);
  ASSERT_EQ(f.device->ReleaseVertexBuffer(vb), kOk);
  void* p = nullptr;
  // A zero offset and size cannot overrun anything, so the refusal comes from the released handle
  // alone.
  EXPECT_EQ(f.device->LockVertexBuffer(vb, 0, 0, 0, &p), kInvalidCall);
  EXPECT_EQ(f.device->SetStreamSource(0, vb, 24), kInvalidCall);
  EXPECT_EQ(f.rec->LiveVertexBuffers(), 0u);
  EXPECT_EQ(f.rec->LiveIndexBuffers(), 1u);
  EXPECT_EQ(f.rec->LiveTextures(), 0u);

  VertexBufferHandle again;
  ASSERT_EQ(f.device->CreateVertexBuffer(32, 0, 0x142, Pool::kDefault, &again), kOk);
  // `level` took the newest id before the releases. The counter does not step back even though the
  // tables shrink, so the old `vb` cannot come to mean the new buffer.
  EXPECT_GT(again.id, level.id);
  EXPECT_EQ(f.device->SetStreamSource(0, vb, 24), kInvalidCall);
  EXPECT_EQ(f.device->SetStreamSource(0, again, 24), kOk);
  EXPECT_EQ(f.rec->VertexBufferBytes(again), 32u);
  EXPECT_EQ(f.device->SetIndices(ib, 0), kOk);
}

// The log's texts are made only while it keeps calls; kept, each call reads as it was made
// (a failure too), and an armed failure applies whether or not calls are kept.
TEST(RecordingDevice, KeptCallsCarryTheirTextsAndFailuresApplyUnkept) {
  Fixture f;
  VertexBufferHandle vb;
  IndexBufferHandle ib;
  ASSERT_EQ(f.device->CreateVertexBuffer(64, 0, 0x142, Pool::kDefault, &vb), kOk);
  ASSERT_EQ(f.device->CreateIndexBuffer(64, 0, Format::kIndex16, Pool::kDefault, &ib), kOk);
  CallLog& log = f.system->Log();

  // Keeping is switched off before the log is emptied, so the creations above are gone and nothing
  // replaces them.
  log.SetKeeping(false);
  log.Clear();
  log.Fail(Op::kSetIndices, kOutOfMemory);
  EXPECT_EQ(f.device->SetIndices(ib, 3), kOutOfMemory);
  // The failure was armed for one call and was used up by the previous line, although that call
  // was not logged.
  EXPECT_EQ(f.device->SetIndices(ib, 3), kOk);
  EXPECT_TRUE(log.Calls().empty());

  log.SetKeeping(true);
  log.Fail(Op::kDrawPrimitive, kInvalidCall);
  ASSERT_EQ(f.device->BeginScene(), kOk);
  ASSERT_EQ(f.device->SetStreamSource(0, vb, 24), kOk);
  ASSERT_EQ(f.device->SetIndices(ib, 2), kOk);
  ASSERT_EQ(f.device->SetRenderState(RenderState::kCullMode, kCullNone), kOk);
  ASSERT_EQ(f.device->SetTransform(Transform::kWorld, Matrix{}), kOk);
  EXPECT_EQ(f.device->DrawPrimitive(Primitive::kTriangleList, 0, 1), kInvalidCall);
  ASSERT_EQ(f.device->DrawIndexedPrimitive(Primitive::kTriangleList, 0, 3, 0, 1), kOk);
  TextureHandle bound;
  ASSERT_EQ(f.device->GetTexture(0, &bound), kOk);
  // Enum values and ids are put into the expected texts from the code's own values, so renumbering
  // them does not break the test.
  const std::string triangles = std::to_string(uint32_t(Primitive::kTriangleList));
  const std::vector<std::string> expected = {
      "BeginScene()",
      "SetStreamSource(0, vb" + std::to_string(vb.id) + ", 24)",
      "SetIndices(ib" + std::to_string(ib.id) + ", 2)",
      "SetRenderState(CullMode, 1)",
      "SetTransform(" + std::to_string(uint32_t(Transform::kWorld)) + ")",
      "DrawPrimitive(" + triangles + ", 0, 1)",
      "DrawIndexedPrimitive(" + triangles + ", 0, 3, 0, 1)",
      "GetTexture(0) -> null",
  };
  EXPECT_EQ(log.Texts(), expected);
  ASSERT_EQ(log.Calls().size(), expected.size());
  // Index 5 is the refused DrawPrimitive: it keeps its place and text among the calls that worked,
  // with only its result differing.
  EXPECT_EQ(log.Calls()[5].result, kInvalidCall);
  EXPECT_EQ(log.Calls()[2].args[0], ib.id);
  EXPECT_EQ(log.Calls()[2].args[1], 2u);
}

TEST(RecordingDevice, ResetPutsEveryStateBackToTheDefaults) {
  Fixture f;
  ASSERT_EQ(f.device->SetRenderState(RenderState::kCullMode, kCullNone), kOk);
  ASSERT_EQ(f.device->SetRenderState(RenderState::kTextureFactor, 0x12345678), kOk);
  ASSERT_EQ(f.device->SetStageState(0, StageState::kColorOp, kOpDisable), kOk);
  // Stage 3 normally uses coordinate set 3, so 0 is a real change here, and a Reset that merely
  // zeroed the states would be caught below.
  ASSERT_EQ(f.device->SetStageState(3, StageState::kTexCoordIndex, 0), kOk);
  PresentParams p = f.rec->Params();
  ASSERT_EQ(f.device->Reset(&p), kOk);
  struct RenderCase {
    RenderState state;
    uint32_t value;
  };
  // Mixes the two states changed above with untouched ones, so Reset must both undo changes and
  // leave the other defaults right.
  const RenderCase render[] = {
      {RenderState::kDepthTest, 1},          {RenderState::kCullMode, kCullCounterClockwise},
      {RenderState::kSrcBlend, kBlendOne},   {RenderState::kDstBlend, kBlendZero},
      {RenderState::kDepthFunc, kCompareLessEqual}, {RenderState::kTextureFactor, 0xFFFFFFFF},
      {RenderState::kBlend, 0},
  };
  for (const RenderCase& c : render) {
    EXPECT_EQ(f.rec->RenderStateValue(c.state), c.value) << RenderStateName(c.state);
  }
  struct StageCase {
    uint32_t stage;
    StageState state;
    uint32_t value;
  };
  // Defaults depend on the stage: stage 0 modulates colour and selects its first alpha argument,
  // while later stages are disabled, and each stage's coordinate index is its own number.
  const StageCase stages[] = {
      {0, StageState::kColorOp, kOpModulate},    {0, StageState::kAlphaOp, kOpSelectArg1},
      {1, StageState::kColorOp, kOpDisable},     {7, StageState::kAlphaOp, kOpDisable},
      {3, StageState::kTexCoordIndex, 3},        {5, StageState::kMinFilter, kFilterPoint},
      {2, StageState::kAddressV, kAddressWrap},  {0, StageState::kLodBias, 0},
  };
  for (const StageCase& c : stages) {
    EXPECT_EQ(f.rec->StageStateValue(c.stage, c.state), c.value) << c.stage << " " << StageStateName(c.state);
  }
}
