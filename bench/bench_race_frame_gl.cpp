// A frame of the demo race drawn on the OpenGL back end at 640x480 (Mesa llvmpipe under the
// offscreen driver): the race harness with its window, ten computer cars and the pace car
// racing on the oval, every car in full detail, the effects with their live particles, the
// HUD and the icon strip. Timed between two waits for the device: the game's own drawing
// of one frame (Render::Update, then OnScreen::Update), against the reference of
// bench_reference_draw.h drawing the triangles the main view filed in that frame (the
// track's and the cars' meshes) with one state set-up and one draw per texture. The
// figure to watch is the ratio of the two medians (target: at most 1.5).
// Taken in a child process (the game's globals exist once per process); the timing runs
// in a frame callback, on the game's thread, which owns the GL context.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/bench_child.h"
#include "bench/bench_reference_draw.h"
#include "engine/gfx/device/graphics_device.h"
#include "platform/gpu/gl/gl_backend.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/onscreen.h"
#include "presentation/render.h"
#include "shell/vidman.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/race_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  int ok = 0;
  double engineMillis = 0.0;
  double referenceMillis = 0.0;
  int referenceDraws = 0;
};

template <typename Draw>
double MedianMillis(GraphicsDevice& device, int runs, Draw draw) {
  std::vector<double> times;
  for (int k = 0; k < runs; ++k) {
    gpu::FinishGl(device.Device());
    const auto start = Clock::now();
    draw();
    gpu::FinishGl(device.Device());
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

Figures Measure() {
  Figures r;
  harness::HarnessOptions options;
  options.commandLine = "trace=1";
  options.seed = 5;
  options.openGlWindow = true;
  harness::RaceHarness h(options);
  if (!h.Start() || !h.BeginSession(harness::GreenRace(10))) return r;
  harness::StartRaceWithoutRaceControl();
  // Ten cars and the pace car: every one in full detail.
  GetPlayerFile().graphics.maxVisibleVehicles.Set(11);
  h.RunSeconds(4.0);
  constexpr int kRuns = 21;
  h.RunFrames(1, [&](harness::RaceHarness&) {
    GraphicsDevice& device = GraphicsDevice::Global();
    View* view = GetCameraManager().GetMainView();
    Scene* scene = GetVidMan().GetTrackScene();
    if (!gpu::IsGlDevice(device.Device()) || view == nullptr || scene == nullptr) return harness::RaceHarness::kGoOn;
    r.engineMillis = MedianMillis(device, kRuns, [] {
      GetRender().Update();
      GetOnScreen().Update();
      GetOnScreen().EndFrame();
    });
    benchref::ReferenceDraw reference(device);
    if (!reference.Build(*scene, *view)) return harness::RaceHarness::kGoOn;
    r.referenceMillis = MedianMillis(device, kRuns, [&] { reference.Draw(*scene, *view); });
    r.referenceDraws = static_cast<int>(reference.batches.size());
    r.ok = 1;
    return harness::RaceHarness::kGoOn;
  });
  return r;
}

void BM_RaceFrameGl(benchmark::State& state) {
  for (auto _ : state) {
    const Figures f = benchchild::InChild<Figures>(Measure);
    if (f.ok == 0) {
      state.SkipWithError("no OpenGL window or the harness did not start");
      return;
    }
    state.SetIterationTime(f.engineMillis * 1e-3);
    state.counters["ms_frame"] = f.engineMillis;
    state.counters["ms_reference"] = f.referenceMillis;
    state.counters["ratio"] = f.referenceMillis > 0.0 ? f.engineMillis / f.referenceMillis : 0.0;
    state.counters["reference_draws"] = f.referenceDraws;
  }
}
BENCHMARK(BM_RaceFrameGl)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
