// Present: the scene bracket, recovery of a lost device and gamma fades.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/tests/device_fixture.h"

namespace {

// One value in all 768 entries lets a test read any single entry and know the whole ramp.
gpu::GammaRamp Flat(uint16_t v) {
  gpu::GammaRamp r;
  for (int i = 0; i < 256; ++i) r.red[i] = r.green[i] = r.blue[i] = v;
  return r;
}

// Counts the calls, so a recovery that released or restored the polygon twice would show as well
// as one that forgot it.
struct Counter : DeviceResourceClient {
  int released = 0, restored = 0;
  void ReleaseDeviceObjects(GraphicsDevice&) override { ++released; }
  void RestoreDeviceObjects(GraphicsDevice&) override { ++restored; }
};

// A device with a scene holding a render target and a pooled mesh part, a 2D polygon on
// the rebuild list, and a 2-second fade from 100 to 0 running.
struct Recovery : DeviceFixture {
  FakeScene scene;
  TextureFrame target;
  MeshPartBuffers part;
  // The device's rebuild list refers to this object. Members of Recovery are destroyed before the
  // DeviceFixture base with its device, so each test takes the polygon off the list before it
  // ends.
  Counter polygon;

  Recovery() {
    // The device has to exist before the render target and the mesh buffers can be made on it.
    EXPECT_EQ(Create(), 0);
    device.SetCurrentScene(&scene);
    target.width = target.height = 128;
    target.format = 8;
    target.levels = 1;
    target.flags = TextureFrame::kRenderTarget | TextureFrame::kPinned;
    EXPECT_EQ(target.RecreateRenderTarget(device), 0);
    scene.frames = {&target};
    // Like the engine's scene, the stand-in frees its mesh buffers and the pools.
    scene.onRelease = [this](GraphicsDevice& d) {
      // The part gives its buffers back before the pools are released.
      d.FreeMeshBuffers(&part);
      d.ReleasePools();
    };
    part.vertexCount = 100;
    part.indexCount = 300;
    EXPECT_EQ(device.CreateMeshBuffers(&part), 0);
    device.AddPolygon(&polygon);
    // The fade is timed from here, so every clock advance in a test counts towards its 2 seconds.
    device.StartGammaFade(Flat(100), Flat(0), 2.0f);
  }
  int Present() { return device.Present(adapters.GetAdapter(0), &scene); }
};

}  // namespace

TEST(Present, LostDeviceIsRebuiltAndTheNextFrameDraws) {
  Recovery f;
  const gpu::TextureHandle oldTarget = f.target.deviceTexture;
  f.Rec()->Lose(true);
  // A second of the fade has passed, so a ramp would be due; that makes the count of 0 below
  // meaningful.
  f.clock.Advance(1.0);
  f.Log().Clear();
  // Present returns -2 for a frame spent on a successful reset, -1 when the reset failed and 0
  // otherwise.
  EXPECT_EQ(f.Present(), -2);
  EXPECT_EQ(f.Log().Count(gpu::Op::kReset), 1u);
  EXPECT_EQ(f.Log().Count(gpu::Op::kSetGammaRamp), 0u);  // no fade step on a reset frame
  EXPECT_EQ(f.scene.released, 1);
  EXPECT_EQ(f.scene.rebuilds, 1);
  EXPECT_EQ(f.scene.created, 1);
  EXPECT_EQ(f.scene.restored, std::vector<int>{2});
  EXPECT_EQ(f.polygon.released, 1);
  EXPECT_EQ(f.polygon.restored, 1);
  EXPECT_TRUE(f.target.deviceTexture);
  // A new handle shows that the target was made again and not merely kept.
  EXPECT_NE(f.target.deviceTexture, oldTarget);
  EXPECT_TRUE(f.target.flags & TextureFrame::kDeviceCopy);
  EXPECT_TRUE(f.device.ShadowTexture(0)->deviceTexture);
  EXPECT_TRUE(f.device.Caps() & device_caps::kResourcesMade);
  EXPECT_EQ(f.Rec()->DepthStencil(), f.device.DepthBuffer().surface);
  EXPECT_EQ(f.Rec()->RenderStateValue(gpu::RenderState::kAlphaRef), 63u);

  // The next frame draws with the rebuilt resources and presents.
  f.Log().Clear();
  f.device.BeginScene(0);
  // The scratch buffer is looked up after the reset, so the draw uses the rebuilt one.
  VertexSource src{f.device.Scratch3D().buffer, 24, 0x142};
  f.device.SetVertexSource(&src);
  EXPECT_EQ(f.device.Device()->DrawPrimitive(gpu::Primitive::kLineList, 0, 2), gpu::kOk);
  f.clock.Advance(0.5);
  EXPECT_EQ(f.Present(), 0);
  EXPECT_EQ(f.Log().Count(gpu::Op::kEndScene), 1u);
  // The second spent on the reset frame counts too: 100 + (0 - 100) x 1.5 / 2 = 25.
  EXPECT_EQ(f.Rec()->Gamma().red[7], 25);  // the fade goes on: 1.5 of 2 seconds
  f.device.RemovePolygon(&f.polygon);
}

TEST(Present, FailedResetReportsAndIsTriedAgain) {
  Recovery f;
  f.Rec()->Lose(true);
  // Clearing the log drops the recorded calls but not this armed failure. It is used up by the
  // first Present, so the later reset goes through.
  f.Log().Fail(gpu::Op::kReset, gpu::kDeviceLost);
  f.Log().Clear();
  EXPECT_EQ(f.Present(), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Could not set display mode - 0x88760868");
  EXPECT_EQ(f.Log().Count(gpu::Op::kTestCooperativeLevel), 2u);  // once more after the loss
  EXPECT_EQ(f.device.LastResult(), gpu::kDeviceLost);

  // Still lost but not resettable: left alone, the fade steps on.
  f.Rec()->SetResettable(false);
  f.clock.Advance(1.0);
  // Without a reset there is nothing to report, so the result is 0 although the device is still
  // lost. One of 2 seconds has passed: 100 falls to 50.
  EXPECT_EQ(f.Present(), 0);
  EXPECT_EQ(f.Rec()->Gamma().blue[0], 50);

  f.Rec()->SetResettable(true);
  // Recovery takes one frame: this one resets, the next one presents.
  EXPECT_EQ(f.Present(), -2);
  EXPECT_EQ(f.Present(), 0);
  f.device.RemovePolygon(&f.polygon);
}

TEST(Present, RebuiltDepthSurfaceKeepsTheMultisampling) {
  for (uint32_t samples : {2u, 3u, 4u, 6u, 16u}) {
    SCOPED_TRACE(samples);
    gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
    // Only this sample count is offered, so the device has no other one to settle on.
    a.multisamples = {samples};
    DeviceFixture f({a});
    // The option bits do not follow the order of the sample counts (4 has 0x40, 3 has 0x100), so
    // each is written out.
    const uint32_t flag = samples == 2 ? 0x20 : samples == 3 ? 0x100 : samples == 4 ? 0x40
                        : samples == 6 ? 0x400 : 0x100000;
    ASSERT_EQ(f.Create(640, 480, 6, 0x2 | flag), 0);
    ASSERT_EQ(f.Rec()->Params().multisample, samples);
    f.Rec()->Lose(true);
    ASSERT_EQ(f.device.Present(nullptr, nullptr), -2);
    gpu::SurfaceDesc d;
    // A depth surface has to have the sample count of the colour target it is used with, so the
    // one made after the reset is asked for its own.
    ASSERT_EQ(f.device.Device()->DescribeSurface(f.device.DepthBuffer().surface, &d), gpu::kOk);
    EXPECT_EQ(d.multisample, samples);
  }
}

TEST(Present, EndsAnOpenSceneOnly) {
  DeviceFixture f;
  ASSERT_EQ(f.Create(), 0);
  f.Log().Clear();
  // Both the adapter and the scene may be null. The whole log is compared, so a stray EndScene
  // would fail.
  EXPECT_EQ(f.device.Present(nullptr, nullptr), 0);
  EXPECT_EQ(f.Log().Texts(), std::vector<std::string>{"Present()"});
  f.device.BeginScene(0);
  f.Log().Clear();
  EXPECT_EQ(f.device.Present(nullptr, nullptr), 0);
  EXPECT_EQ(f.Log().Texts(), (std::vector<std::string>{"EndScene()", "Present()"}));
  EXPECT_FALSE(f.device.InScene());
}

TEST(GammaFade, StepsEachFrameAndEndsOnTheTarget) {
  DeviceFixture f;
  ASSERT_EQ(f.Create(), 0);
  gpu::GammaRamp from = Flat(100), to = Flat(0);
  // This entry rises while the others fall, so one fade checks both directions.
  from.green[255] = 0;
  to.green[255] = 65535;
  f.device.StartGammaFade(from, to, 2.0f);
  struct Step {
    double advance;
    uint16_t red, green255;
  } steps[] = {
      {1.0, 50, 32767},   // halfway down from 100 is 50 (signed), up from 0 truncates
      {0.5, 25, 49151},
      {0.49, 1, 65207},   // 1.99 s: (0 - 100) x 0.995 = -99.5 truncates toward zero
      {5.0, 0, 65535},    // past the span: exactly the target
  };
  for (const auto& s : steps) {
    // The advances add up: 1.0, 1.5, 1.99 and 6.99 seconds. At 1.99 green reaches 65535 x 0.995 =
    // 65207.3, cut to 65207.
    f.clock.Advance(s.advance);
    f.Log().Clear();
    EXPECT_EQ(f.device.Present(nullptr, nullptr), 0);
    EXPECT_EQ(f.Log().Count(gpu::Op::kSetGammaRamp), 1u);
    EXPECT_EQ(f.Rec()->Gamma().red[3], s.red);
    EXPECT_EQ(f.Rec()->Gamma().green[255], s.green255);
  }
  EXPECT_FALSE(f.device.FadeRunning());
  f.Log().Clear();
  f.device.Present(nullptr, nullptr);
  EXPECT_EQ(f.Log().Count(gpu::Op::kSetGammaRamp), 0u);

  // A span of 0 sets the target at once.
  f.device.StartGammaFade(Flat(0), Flat(300), 0.0f);
  // No Present lies between, so the start itself sent the ramp.
  EXPECT_EQ(f.Rec()->Gamma().red[0], 300);
  EXPECT_FALSE(f.device.FadeRunning());

  EXPECT_EQ(GraphicsDevice::FadeEntry(100, 0, 0.5), 50);
  EXPECT_EQ(GraphicsDevice::FadeEntry(0, 65535, 0.5), 32767);
  // The change is -65534.93, cut to -65534, which leaves 1: just short of the end the target is
  // not reached early.
  EXPECT_EQ(GraphicsDevice::FadeEntry(65535, 0, 0.999999), 1);
}

TEST(GammaFade, BlockingFadeStepsByTheClockAndEndsOnTheTarget) {
  DeviceFixture f;
  ASSERT_EQ(f.Create(), 0);
  f.Log().Clear();
  f.device.FadeGamma(Flat(1000), Flat(0), 0.1f);
  const std::vector<gpu::RecordedCall>& calls = f.Log().Calls();
  ASSERT_GE(calls.size(), 10u);
  EXPECT_LE(calls.size(), 13u);  // 0.1 s in steps of 0.01 s, the first and the last ramp
  EXPECT_EQ(f.Rec()->Gamma().red[0], 0);
  EXPECT_FALSE(f.device.FadeRunning());

  uint16_t from[768], to[768];
  for (int i = 0; i < 768; ++i) {
    from[i] = 0;
    to[i] = uint16_t(i);
  }
  GraphicsDevice& global = GraphicsDevice::Global();
  ASSERT_EQ(global.Init(), 0);
  ASSERT_EQ(EngineCore::BuildAdapterList(0), 1);
  ASSERT_EQ(EngineCore::SelectDisplayMode(0, 640, 480, 6, 60, 1, 0), 0);
  FakeTickClock clock;
  global.SetFadeClock(clock);
  // The blocking fade waits through this sleep. It moves the fake clock on; with a clock that
  // stood still the fade would not come to its end.
  global.SetSleep([&clock](double s) { clock.Advance(s); });
  // The last argument 1 blocks until the fade is over; 0 returns with it still running.
  EngineCore::StartGammaFade(from, to, 0.05f, 1);
  EXPECT_FALSE(global.FadeRunning());
  EngineCore::StartGammaFade(from, to, 0.05f, 0);
  EXPECT_TRUE(global.FadeRunning());
  // The clock is a local that both the global device and the sleep function refer to, so both are
  // replaced before it goes out of scope.
  global.SetFadeClock(SystemTickClock());
  global.SetSleep(nullptr);
  global.Shutdown();
}
