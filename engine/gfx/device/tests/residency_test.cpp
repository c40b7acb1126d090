// Texture residency under a device-memory budget: take-over, eviction, unbinding.
#include <gtest/gtest.h>

#include "engine/gfx/device/tests/device_fixture.h"

namespace {

constexpr uint64_t kFrameBytes = 64 * 64 * 4;

// A device whose budget leaves room for `frames` 64 x 64 32-bit textures, and a scene
// whose list holds frames a, b, c (64 x 64) and d (32 x 32).
struct Residency : DeviceFixture {
  FakeScene scene;
  TextureFrame a, b, c, d;

  explicit Residency(std::vector<gpu::RecordingAdapter> list = {}, int frames = 2)
      : DeviceFixture(std::move(list)) {
    EXPECT_EQ(Create(), 0);
    system->SetTextureBudget(Rec()->TextureBytesInUse() + frames * kFrameBytes);
    a = MakeFrame(device, 64);
    b = MakeFrame(device, 64);
    c = MakeFrame(device, 64);
    d = MakeFrame(device, 32);
    scene.frames = {&a, &b, &c, &d};
  }
};

}  // namespace

TEST(Residency, TakeOverThenEvictAllAndRetryOnce) {
  Residency f;
  ASSERT_EQ(f.device.MakeResident(&f.scene, &f.a), 1);
  ASSERT_EQ(f.device.MakeResident(&f.scene, &f.b), 1);
  const gpu::TextureHandle aTexture = f.a.deviceTexture;

  // No room for c: it takes over a's device texture (the first resident frame of its shape).
  f.Log().Clear();
  ASSERT_EQ(f.device.MakeResident(&f.scene, &f.c), 1);
  EXPECT_EQ(f.c.deviceTexture, aTexture);
  EXPECT_FALSE(f.a.deviceTexture);
  EXPECT_EQ(f.a.flags & (TextureFrame::kResident | TextureFrame::kDeviceCopy), 0u);
  EXPECT_EQ(f.a.useCount, 0u);
  EXPECT_EQ(f.Log().Count(gpu::Op::kUpdateTexture), 1u);
  EXPECT_EQ(f.Log().Count(gpu::Op::kReleaseTexture), 0u);

  // Pinned frames are never taken over: a takes c's texture, not b's.
  f.b.flags |= TextureFrame::kPinned;
  ASSERT_EQ(f.device.MakeResident(&f.scene, &f.a), 1);
  EXPECT_EQ(f.a.deviceTexture, aTexture);
  EXPECT_TRUE(f.b.flags & TextureFrame::kResident);

  // d has no frame of its shape to take over: everything unpinned is evicted and d made.
  f.Log().Clear();
  ASSERT_EQ(f.device.MakeResident(&f.scene, &f.d), 1);
  EXPECT_TRUE(f.d.deviceTexture);
  EXPECT_FALSE(f.a.deviceTexture);
  EXPECT_TRUE(f.b.deviceTexture);  // pinned
  EXPECT_EQ(f.Log().Count(gpu::Op::kCreateTexture), 2u);  // the failed try and the retry

  // A resident frame only counts its uses, up to the largest count.
  f.d.useCount = TextureFrame::kMaxUseCount - 1;
  EXPECT_EQ(f.device.MakeResident(&f.scene, &f.d), 1);
  EXPECT_EQ(f.device.MakeResident(&f.scene, &f.d), 1);
  EXPECT_EQ(f.d.useCount, TextureFrame::kMaxUseCount);
}

TEST(Residency, NothingFitsAfterEvictionOrOnATileRenderer) {
  Residency f({}, 0);
  f.Log().Clear();
  EXPECT_EQ(f.device.MakeResident(&f.scene, &f.a), 0);
  EXPECT_EQ(f.Log().Count(gpu::Op::kCreateTexture), 2u);  // tried, evicted, tried once more
  EXPECT_FALSE(f.a.flags & TextureFrame::kResident);

  gpu::RecordingAdapter tile = gpu::DefaultRecordingAdapter();
  tile.identifier.vendor = GraphicsDevice::kTileRendererVendor;
  Residency t({tile}, 1);
  ASSERT_EQ(t.device.MakeResident(&t.scene, &t.d), 1);
  t.Log().Clear();
  EXPECT_EQ(t.device.MakeResident(&t.scene, &t.a), 0);  // simply not drawn
  EXPECT_EQ(t.Log().Count(gpu::Op::kReleaseTexture), 0u);
  EXPECT_TRUE(t.d.deviceTexture);
}

TEST(Residency, ReleasedTextureIsUnboundFromEveryStageAndBoundAgainLater) {
  Residency f({}, 4);
  ASSERT_EQ(f.device.MakeResident(&f.scene, &f.a), 1);
  StageDescriptor desc;
  f.device.Stage(0).Apply(desc, &f.a);
  f.device.Stage(1).Apply(desc, &f.a);
  ASSERT_EQ(f.Rec()->BoundTexture(1), f.a.deviceTexture);

  f.Log().Clear();
  f.device.ReleaseDeviceTexture(&f.a);
  EXPECT_EQ(f.Log().TextsOf(gpu::Op::kSetTexture),
            (std::vector<std::string>{"SetTexture(0, null)", "SetTexture(1, null)"}));
  EXPECT_FALSE(f.Rec()->BoundTexture(0));
  EXPECT_FALSE(f.Rec()->BoundTexture(1));
  EXPECT_EQ(f.device.Stage(0).BoundFrame(), nullptr);

  // Uploaded again, the frame is bound again (the cache does not think it is still there).
  ASSERT_EQ(f.device.MakeResident(&f.scene, &f.a), 1);
  f.device.Stage(0).Apply(desc, &f.a);
  EXPECT_EQ(f.Rec()->BoundTexture(0), f.a.deviceTexture);

  // The same after eviction of everything.
  f.device.EvictAll(&f.scene);
  EXPECT_FALSE(f.Rec()->BoundTexture(0));
  ASSERT_EQ(f.device.MakeResident(&f.scene, &f.a), 1);
  f.device.Stage(0).Apply(desc, &f.a);
  EXPECT_EQ(f.Rec()->BoundTexture(0), f.a.deviceTexture);
  f.Log().Clear();
  f.device.Stage(0).Apply(desc, &f.a);
  EXPECT_EQ(f.Log().Count(gpu::Op::kSetTexture), 0u);
}

TEST(Residency, GlobalListAndDeviceFormats) {
  Residency f({}, 4);
  FakeScene global;
  TextureFrame g = MakeFrame(f.device, 16, 6);
  global.frames = {&g};
  f.device.SetGlobalTextures(&global);
  ASSERT_EQ(f.device.MakeResident(&f.scene, &g), 1);
  gpu::SurfaceDesc desc;
  ASSERT_EQ(f.device.Device()->DescribeTexture(g.deviceTexture, 0, &desc), gpu::kOk);
  EXPECT_EQ(desc.format, gpu::Format::kR5G6B5);
  EXPECT_EQ(desc.pool, gpu::Pool::kDefault);
  f.device.EvictAll(&f.scene);
  EXPECT_FALSE(g.deviceTexture);
  EXPECT_EQ(f.device.CreateDeviceTexture(&g), 0);
  EXPECT_EQ(f.device.CreateDeviceTexture(&g), -2);

  // A frame without system pixels cannot be uploaded.
  TextureFrame empty;
  empty.width = empty.height = 8;
  empty.format = 8;
  EXPECT_EQ(f.device.MakeResident(&f.scene, &empty), 0);
  f.device.ReleaseDeviceTexture(&empty);
  f.device.SetGlobalTextures(nullptr);
}
