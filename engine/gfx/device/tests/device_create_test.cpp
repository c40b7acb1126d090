// Device creation: format choices, multisampling, presentation, vertex processing, the
// depth surface, capability flags and the device's own resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/tests/device_fixture.h"

using gpu::Format;

// Makes a graphics device on a recording back end for adapters with altered abilities and compares
// what it chose with expected values. The tests edit a default adapter description and hand it to
// a fixture, whose Create lists the adapters and selects a display mode. Results come both from
// the device's getters and from the recording device behind it. Adapter edits must precede the
// fixture, which copies the list, and device settings must precede Create.
TEST(DeviceCreate, RenderTargetFormatsFallBackInOrder) {
  struct Case {
    const char* what;
    std::vector<Format> targets;
    Format rt16, rt32;
    int renderTexture;  // engine format of render textures on a 16-bit screen
  } cases[] = {
      {"every format", {Format::kA8R8G8B8, Format::kX8R8G8B8, Format::kR5G6B5, Format::kX1R5G5B5, Format::kA1R5G5B5},
       Format::kA1R5G5B5, Format::kA8R8G8B8, 5},
      {"no alpha targets", {Format::kX8R8G8B8, Format::kR5G6B5, Format::kX1R5G5B5},
       Format::kX1R5G5B5, Format::kX8R8G8B8, 5},
      {"565 only", {Format::kR5G6B5}, Format::kR5G6B5, Format::kR5G6B5, 6},
      {"none", {}, Format::kUnknown, Format::kUnknown, 0},
  };
  // The 16-bit choice prefers A1R5G5B5, then X1R5G5B5, then R5G6B5; the 32-bit one prefers
  // A8R8G8B8, then X8R8G8B8. With 565 alone both end on R5G6B5 and the engine format turns from 5
  // to 6. With no targets both are kUnknown, yet creation still succeeds.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
    a.renderTargetFormats = c.targets;
    DeviceFixture f({a});
    ASSERT_EQ(f.Create(), 0);
    EXPECT_EQ(f.device.RenderTargetFormat16(), c.rt16);
    EXPECT_EQ(f.device.RenderTargetFormat32(), c.rt32);
    EXPECT_EQ(f.device.RenderTextureFormat(), c.renderTexture);
    // Plain texture formats stay the same in every case, because only the render target list was
    // changed.
    EXPECT_EQ(f.device.TextureFormat565(), Format::kR5G6B5);
    EXPECT_EQ(f.device.TextureFormat555(), Format::kX1R5G5B5);
    EXPECT_EQ(f.device.TextureFormat8888(), Format::kA8R8G8B8);
    EXPECT_EQ(f.device.TextureFormatX888(), Format::kX8R8G8B8);
  }
}

// The flags combine bits: 0x1 windowed, 0x2 full screen, 0x20 and 0x40 for 2 and 4 samples, 0x80
// vsync. So 0x82 is full screen with vsync and expects a flip at kIntervalOne, while 0x81 keeps
// the default interval and gets vsync through the swap effect instead.
TEST(DeviceCreate, PresentationFollowsTheRequestFlags) {
  struct Case {
    const char* what;
    int format;
    uint32_t flags;
    std::vector<uint32_t> offeredSamples;
    Format backBuffer;
    // A samples value of 0 means no multisampling; the request is dropped without failing
    // creation.
    uint32_t samples, swap, interval;
    bool windowed;
  } cases[] = {
      {"windowed 16-bit", 6, 0x1, {2, 4}, Format::kR5G6B5, 0, gpu::kSwapCopy, gpu::kIntervalDefault, true},
      {"windowed with vsync", 6, 0x81, {2, 4}, Format::kR5G6B5, 0, gpu::kSwapCopyVsync, gpu::kIntervalDefault, true},
      {"full screen 32-bit", 7, 0x2, {2, 4}, Format::kX8R8G8B8, 0, gpu::kSwapFlip, gpu::kIntervalImmediate, false},
      {"full screen with vsync", 7, 0x82, {2, 4}, Format::kX8R8G8B8, 0, gpu::kSwapFlip, gpu::kIntervalOne, false},
      {"4 samples", 8, 0x42, {2, 4}, Format::kX8R8G8B8, 4, gpu::kSwapDiscard, gpu::kIntervalImmediate, false},
      // Only the first requested kind (2 before 4) is tried.
      {"2 and 4 asked, 4 offered", 6, 0x61, {4}, Format::kR5G6B5, 0, gpu::kSwapCopy, gpu::kIntervalDefault, true},
      {"samples on an adapter without any", 6, 0x41, {}, Format::kR5G6B5, 0, gpu::kSwapCopy, gpu::kIntervalDefault, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
    a.multisamples = c.offeredSamples;
    // The added mode has the size and refresh rate that Create asks for. The format 8 case still
    // expects an X8R8G8B8 back buffer.
    a.modes.push_back({640, 480, 60, Format::kA8R8G8B8});
    DeviceFixture f({a});
    ASSERT_EQ(f.Create(640, 480, c.format, c.flags), 0);
    const gpu::PresentParams& p = f.Rec()->Params();
    EXPECT_EQ(p.format, c.backBuffer);
    EXPECT_EQ(p.multisample, c.samples);
    EXPECT_EQ(p.swapEffect, c.swap);
    EXPECT_EQ(p.interval, c.interval);
    EXPECT_EQ(p.windowed, c.windowed);
    EXPECT_EQ(p.backBufferCount, 1u);
    EXPECT_EQ(f.Rec()->RenderStateValue(gpu::RenderState::kMultisampleAntialias), c.samples ? 1u : 0u);
    gpu::SurfaceDesc depth;
    // A depth surface has to match its render target's sample count to be used with it, so the
    // count is checked here as well as in the presentation parameters.
    ASSERT_EQ(f.device.Device()->DescribeSurface(f.device.DepthBuffer().surface, &depth), gpu::kOk);
    EXPECT_EQ(depth.multisample, c.samples);
  }
}

// Without hardware transform the result is software even for setting 2. With it, setting 1 gives
// mixed and 2 gives hardware, but switching vertex programs on lowers setting 2 to mixed.
TEST(DeviceCreate, VertexProcessingByAdapterAndSetting) {
  struct Case {
    bool hardwareTransform;
    int setting;
    bool programs;
    uint32_t behaviour;
    int mode;
  } cases[] = {
      {false, 2, false, gpu::kBehaviourSoftwareVertices, 0},
      {true, 1, false, gpu::kBehaviourMixedVertices, 1},
      {true, 2, false, gpu::kBehaviourHardwareVertices, 2},
      {true, 2, true, gpu::kBehaviourMixedVertices, 1},
  };
  for (const auto& c : cases) {
    gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
    a.caps.hardwareTransform = c.hardwareTransform;
    DeviceFixture f({a});
    // Both settings go in before Create because the behaviour flags are fixed when the device is
    // made.
    f.device.SetVertexProcessing(c.setting);
    f.device.SetVertexProgramSwitch(c.programs);
    ASSERT_EQ(f.Create(), 0);
    EXPECT_EQ(f.Rec()->Behaviour(), c.behaviour | gpu::kBehaviourMultithreaded);
    EXPECT_EQ(f.device.VertexProcessingMode(), c.mode);
    // The screen-vertex input: the vertex format, or the program made for it.
    if (c.programs) {
      // The bit tells a program handle from a plain vertex format, as both travel through the same
      // value.
      EXPECT_NE(f.device.ScreenVertexInput() & gpu::kVertexProgramBit, 0u);
      EXPECT_EQ(f.Log().Count(gpu::Op::kCreateVertexProgram), 3u);
    } else {
      EXPECT_EQ(f.device.ScreenVertexInput(), GraphicsDevice::kScreenVertexFormat);
    }
  }
}

TEST(DeviceCreate, DepthSurfaceTakesTheFirstFormatThatWorks) {
  gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
  a.depthFormats = {Format::kD16};
  DeviceFixture f({a});
  ASSERT_EQ(f.Create(), 0);
  gpu::SurfaceDesc d;
  ASSERT_EQ(f.device.Device()->DescribeSurface(f.device.DepthBuffer().surface, &d), gpu::kOk);
  EXPECT_EQ(d.format, Format::kD16);
  EXPECT_EQ(f.Rec()->DepthStencil(), f.device.DepthBuffer().surface);

  // D32 refused at creation (not by the format check): D24X8 follows.
  DeviceFixture g;
  // The log is reachable before Create because the fixture's constructor already runs Init, which
  // makes the recording system. The failure has to be set up here to hit the first depth surface
  // creation.
  g.Log().Fail(gpu::Op::kCreateDepthStencil, gpu::kOutOfVideoMemory, 1);
  ASSERT_EQ(g.Create(), 0);
  ASSERT_EQ(g.device.Device()->DescribeSurface(g.device.DepthBuffer().surface, &d), gpu::kOk);
  EXPECT_EQ(d.format, Format::kD24X8);

  gpu::RecordingAdapter none = gpu::DefaultRecordingAdapter();
  none.depthFormats.clear();
  DeviceFixture h({none});
  // With no depth format left to try, creation as a whole fails instead of going on without a
  // depth surface.
  EXPECT_EQ(h.Create(), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Invalid parameters");
}

TEST(DeviceCreate, CapabilityFlagsAndDefaultResources) {
  gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
  a.caps.tableFog = false;
  a.caps.maxStages = 2;
  // Removing DXT2 alone shows that each compressed format has its own flag: the other DXT flags
  // remain in the expected set.
  a.textureFormats.erase(std::remove(a.textureFormats.begin(), a.textureFormats.end(), Format::kDxt2),
                         a.textureFormats.end());
  DeviceFixture f({a});
  ASSERT_EQ(f.Create(), 0);
  using namespace device_caps;
  // This compares the whole set, so an extra flag fails as much as a lost one. Vertex fog appears
  // with table fog turned off, and kResourcesMade shows that Create also made the device's
  // resources.
  EXPECT_EQ(f.device.Caps(), kLinearMipFilter | kDotProduct | kSelectOps | kDepthBias | kDxt1 |
                                 kVertexFog | kDxt3 | kDxt4 | kDxt5 | kResourcesMade);
  EXPECT_EQ(f.device.MaxStages(), 2u);
  EXPECT_FALSE(f.device.TileRenderer());
  EXPECT_EQ(f.device.MaxRenderTextureSize(), 512u);
  EXPECT_EQ(f.adapters.GetAdapter(0)->textureMemory, f.Rec()->AvailableTextureMemory());

  gpu::RecordingDevice* rec = f.Rec();
  using gpu::RenderState;
  EXPECT_EQ(rec->RenderStateValue(RenderState::kCullMode), uint32_t(gpu::kCullClockwise));
  // With the greater comparison, a reference of 63 rejects alpha 63 and passes 64.
  EXPECT_EQ(rec->RenderStateValue(RenderState::kAlphaRef), 63u);
  EXPECT_EQ(rec->RenderStateValue(RenderState::kAlphaFunc), uint32_t(gpu::kCompareGreater));
  EXPECT_EQ(rec->RenderStateValue(RenderState::kDepthFunc), uint32_t(gpu::kCompareLess));
  EXPECT_EQ(rec->RenderStateValue(RenderState::kTextureFactor), 0x00AFAFAFu);
  EXPECT_EQ(rec->RenderStateValue(RenderState::kLighting), 0u);
  EXPECT_EQ(rec->RenderStateValue(RenderState::kColorVertex), 0u);
  // With two stages allowed, 0 and 1 are usable: stage 1 filters linearly, while stage 2, past the
  // limit, reads as point.
  EXPECT_EQ(rec->StageStateValue(1, gpu::StageState::kMinFilter), uint32_t(gpu::kFilterLinear));
  EXPECT_EQ(rec->StageStateValue(2, gpu::StageState::kMinFilter), uint32_t(gpu::kFilterPoint));
  EXPECT_EQ(rec->StageStateValue(7, gpu::StageState::kColorOp), uint32_t(gpu::kOpDisable));
  EXPECT_EQ(rec->VertexInput(), kMeshVertexFormat);

  // Scratch buffers: 2D vertices with z and rhw at 1.0, the box's twelve edges.
  std::vector<uint8_t> v = rec->VertexBytes(f.device.Scratch2D().buffer);
  // A vertex takes 28 bytes, with depth at offset 8 and rhw at 12, so 64 of them fill 1792 bytes.
  ASSERT_EQ(v.size(), 64u * 28);
  for (int i = 0; i < 64; ++i) {
    float z, rhw;
    std::memcpy(&z, &v[i * 28 + 8], 4);
    std::memcpy(&rhw, &v[i * 28 + 12], 4);
    ASSERT_EQ(z, 1.0f);
    ASSERT_EQ(rhw, 1.0f);
  }
  EXPECT_EQ(rec->VertexBufferBytes(f.device.Scratch3D().buffer), 1024u * 24);
  std::vector<uint8_t> ix = rec->IndexBytes(f.device.BoxIndices().buffer);
  ASSERT_EQ(ix.size(), 48u);
  // The pairs are the ring 0 to 3, the ring 4 to 7, then the four edges joining corner i to i + 4.
  // That makes 24 indices of two bytes, the 48 bytes checked above.
  const uint16_t edges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
  EXPECT_EQ(0, std::memcmp(ix.data(), edges, sizeof(edges)));

  // Released, nothing of the device's own stays in device memory but the depth surface.
  f.device.ReleaseResources(nullptr);
  EXPECT_EQ(rec->DefaultPoolResources(), 1u);
  EXPECT_FALSE(f.device.Caps() & kResourcesMade);
  f.device.ReleaseDevice();
  EXPECT_EQ(f.device.Device(), nullptr);
}

TEST(DeviceCreate, TileRendererAndSceneResources) {
  gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
  a.identifier.vendor = GraphicsDevice::kTileRendererVendor;
  DeviceFixture f({a});
  ASSERT_EQ(f.Create(), 0);
  EXPECT_TRUE(f.device.TileRenderer());
  EXPECT_TRUE(f.device.Caps() & device_caps::kTileRenderer);
  EXPECT_EQ(f.device.MaxRenderTextureSize(), 256u);

  // With a scene: two shadow render textures, then the scene's resources.
  FakeScene scene;
  // Create has already made the resources without a scene, so they are released before being
  // restored with one.
  f.device.ReleaseResources(nullptr);
  ASSERT_EQ(f.device.RestoreResources(&scene), 0);
  EXPECT_EQ(scene.created, 1);
  for (int i = 0; i < 2; ++i) {
    TextureFrame* t = f.device.ShadowTexture(i);
    ASSERT_TRUE(t->deviceTexture);
    EXPECT_EQ(t->width, 256u);
    EXPECT_TRUE(t->flags & TextureFrame::kPinned);
  }
  f.device.ReleaseResources(&scene);
  // One release and one rebuild mark are expected, since the earlier release was given no scene to
  // notify.
  EXPECT_EQ(scene.released, 1);
  EXPECT_EQ(scene.rebuilds, 1);
  EXPECT_FALSE(f.device.ShadowTexture(0)->deviceTexture);

  // A failure in the scene's own creation step must reach the caller of RestoreResources.
  scene.createResult = -1;
  EXPECT_EQ(f.device.RestoreResources(&scene), -1);
}
