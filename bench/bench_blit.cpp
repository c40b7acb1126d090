// The front end's blit: Blit::DrawQuad of an 800 x 600 picture on the recording device, and
// in the same run the plain texel copy it contains (Texture::CopyRect of the same
// rectangle into "SBUF"). Target: DrawQuad at most twice the copy's cost ("ratio" <= 2).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_engine.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/gfx/view/view.h"
#include "frontend/toolkit/blit.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct BlitSetup : benchengine::Setup {
  DeviceFixture gfx;
  Texture* picture = nullptr;

  BlitSetup() {
    EngineCore::Init(nullptr, 0, 0, 0);
    gfx.Create(1024, 768, 7);
    // Every call would otherwise be kept in the log for the whole run.
    gfx.Log().SetKeeping(false);
    TextureDevice::Global().Attach(&gfx.device);
    View::SetScreenSize(1024, 768);
    Blit::Create();
    EngineCore::CreateSurfaceTexture(&picture, kWidth, kHeight, Texture::kSystemTexture, Texture::kFormatArgb);
    if (picture != nullptr) picture->FillRect(0, 0, kWidth, kHeight, 0xFF336699);
  }
  ~BlitSetup() override {
    EngineCore::DestroyTexture(picture);
    Blit::Destroy();
    TextureDevice::Global().Attach(&GraphicsDevice::Global());
    EngineCore::Shutdown();
  }
};

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BlitDrawQuadAgainstCopy(benchmark::State& state) {
  BlitSetup& s = benchengine::Use<BlitSetup>();
  if (s.picture == nullptr || Blit::SourceBuffer() == nullptr) {
    state.SkipWithError("no picture or no blit buffers");
    return;
  }
  Texture& buffer = Blit::SourceBuffer()->bitmap;
  double quadSeconds = 0.0, copySeconds = 0.0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    Blit::DrawQuad(s.picture, 0, 0, kWidth, kHeight, nullptr, 0, 0, kWidth, kHeight, 0xFFFFFFFF, 0xFFFFFFFF,
                   0xFFFFFFFF, 0xFFFFFFFF);
    const double quad = Seconds(start);
    start = std::chrono::steady_clock::now();
    buffer.CopyRect(0, 0, s.picture, 0, 0, kWidth, kHeight, 0xFFFFFFFF);
    const double copy = Seconds(start);
    quadSeconds += quad;
    copySeconds += copy;
    state.SetIterationTime(quad);
  }
  state.counters["copy_ms"] = benchmark::Counter(copySeconds * 1e3 / double(state.iterations()));
  state.counters["ratio"] = benchmark::Counter(copySeconds > 0 ? quadSeconds / copySeconds : 0.0);
}

}  // namespace

BENCHMARK(BM_BlitDrawQuadAgainstCopy)->UseManualTime()->Unit(benchmark::kMillisecond);
