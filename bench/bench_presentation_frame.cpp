// The race presentation's CPU per frame on the harness's recording device: the player's car
// and nine computer cars racing on the demo oval, then each presentation manager's frame
// step timed on the race as it stands: CameraManager::Update, SpecialFX::Update, Render's
// car detail and OnScreen::Update (the HUD pages, the cockpit instruments, the icon strip,
// the name tags). Target: the four together at most 3 ms a frame; each is reported beside.
// Taken in a child process: the game's globals exist once per process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include "bench/bench_child.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/onscreen.h"
#include "presentation/render.h"
#include "presentation/specialfx.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/race_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  int ok = 0;
  double cameraMicros = 0.0, effectsMicros = 0.0, detailMicros = 0.0, onScreenMicros = 0.0;
};

double MicrosPerCall(const std::function<void()>& step, int calls) {
  const auto start = Clock::now();
  for (int k = 0; k < calls; ++k) step();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

Figures Measure() {
  Figures r;
  harness::HarnessOptions options;
  options.commandLine = "trace=1";
  options.seed = 5;
  harness::RaceHarness h(options);
  harness::SessionPlan plan = harness::GreenRace(10);
  plan.modes[0] = 0;  // the player's car: the cockpit instruments run
  if (!h.Start() || !h.BeginSession(plan)) return r;
  harness::StartRaceWithoutRaceControl();
  // Fewer visible cars than the field: the car detail sorts every frame.
  GetPlayerFile().graphics.maxVisibleVehicles.Set(5);
  h.RunSeconds(4.0);
  // The game waits between frames: its managers are stepped here on the race as it stands.
  constexpr int kCalls = 400;
  r.cameraMicros = MicrosPerCall([] { GetCameraManager().Update(); }, kCalls);
  r.effectsMicros = MicrosPerCall([] { GetSpecialFX().Update(); }, kCalls);
  r.detailMicros = MicrosPerCall([] { GetRender().UpdateCarDetail(); }, kCalls);
  r.onScreenMicros = MicrosPerCall([] { GetOnScreen().Update(); }, kCalls);
  r.ok = 1;
  return r;
}

void BM_PresentationFrameCpu(benchmark::State& state) {
  for (auto _ : state) {
    const Figures f = benchchild::InChild<Figures>(Measure);
    if (f.ok == 0) {
      state.SkipWithError("the harness did not start");
      return;
    }
    const double total = f.cameraMicros + f.effectsMicros + f.detailMicros + f.onScreenMicros;
    state.SetIterationTime(total * 1e-6);
    state.counters["ms_per_frame"] = total * 1e-3;
    state.counters["us_cameras"] = f.cameraMicros;
    state.counters["us_effects"] = f.effectsMicros;
    state.counters["us_car_detail"] = f.detailMicros;
    state.counters["us_onscreen"] = f.onScreenMicros;
  }
}
BENCHMARK(BM_PresentationFrameCpu)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
