// The whole field headless: ten computer cars race from the grid on the harness's recording
// device, with the car models, the AI with traffic and recovery, and the race control that
// has landed. The figure is the real-time factor of the frame loop over 60 simulated
// seconds, at 1/40 s frames (one whole-field tick per frame; target at least 200) and at
// 1/60 s. The shares come from a second run of the same race that steps DynMan directly and
// times its ticks (the car models and the AI), then times the field's AI step alone (each
// car's track position, the running order's sort, each driver's step) on the race as it
// stands: the car models' share is DynMan's less the AI's, the rest is the frame loop around
// them (race control, sound, drawing on the recording device).
// Each figure is taken in a child process: the game's globals exist once per process and the
// other benchmarks of this program must not see a started game.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "ai/running_order.h"
#include "tests/harness/ai_race.h"
#include "bench/bench_child.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  int ok = 0;
  double wallSeconds = 0.0;
  double simulatedSeconds = 0.0;
  double dynManSeconds = 0.0;  // DynMan over 60 simulated seconds
  double aiStepMicros = 0.0;   // the field's AI step, mean
};

Figures InChild(const std::function<Figures()>& work) { return benchchild::InChild<Figures>(work); }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool StartRace(harness::RaceHarness& h) {
  if (!h.Start() || !h.BeginSession(harness::GreenRace(10))) return false;
  harness::StartRaceWithoutRaceControl();
  return true;
}

harness::HarnessOptions Options(double step) {
  harness::HarnessOptions options;
  options.commandLine = "trace=1";
  options.frameStep = step;
  options.seed = 5;
  return options;
}

double& BenchClock() {
  static double clock = 0.0;
  return clock;
}
double ReadBenchClock() { return BenchClock(); }

// The same race stepped tick by tick, then the field's AI step alone.
Figures TickShares() {
  Figures r;
  harness::RaceHarness h(Options(1.0 / 40.0));
  if (!StartRace(h)) return r;
  DynMan& dyn = GetDynMan();
  dyn.SetClockSource(ReadBenchClock);
  constexpr int kTicks = DynMan::kTicksPerSecond * 60;
  const int firstTick = dyn.GetPhysicsTick();
  const auto start = Clock::now();
  for (int k = 1; k <= kTicks; ++k) {
    BenchClock() = (firstTick + k) * DynMan::kTickLength;
    dyn.Update();
  }
  r.dynManSeconds = Seconds(Clock::now() - start);
  dyn.SetClockSource(nullptr);
  constexpr int kSteps = 400;
  const auto aiStart = Clock::now();
  for (int k = 0; k < kSteps; ++k) {
    for (int i = 0; i < dyn.GetVehicleCount(); ++i) dyn.GetSlot(i)->UpdateTrackPosition();
    GetRunningOrder().Sort();
    NearbyCarRecord* nearby = GetNearbyCarRecords();
    for (int i = 0; i < NearbyCarRecord::kRecords; ++i) nearby[i].SetNeedsUpdate();
    for (int i = 0; i < dyn.GetVehicleCount(); ++i) dyn.GetSlot(i)->Update();
  }
  r.aiStepMicros = Seconds(Clock::now() - aiStart) * 1e6 / kSteps;
  r.ok = dyn.GetPhysicsTick() == firstTick + kTicks ? 1 : 0;
  return r;
}

void BM_AIFieldRace60s(benchmark::State& state) {
  const double step = 1.0 / static_cast<double>(state.range(0));
  for (auto _ : state) {
    const Figures f = InChild([step] {
      Figures r;
      harness::RaceHarness h(Options(step));
      if (!StartRace(h)) return r;
      const double begin = h.GetSimulationClock();
      const auto start = Clock::now();
      h.RunFrames(static_cast<int>(60.0 / step + 0.5));
      r.wallSeconds = Seconds(Clock::now() - start);
      r.simulatedSeconds = h.GetSimulationClock() - begin;
      r.ok = 1;
      return r;
    });
    const Figures ticks = InChild(TickShares);
    if (f.ok == 0 || ticks.ok == 0 || !(f.wallSeconds > 0.0)) {
      state.SkipWithError("the harness did not start");
      return;
    }
    state.SetIterationTime(f.wallSeconds);
    state.counters["real_time_factor"] = f.simulatedSeconds / f.wallSeconds;
    // Per simulated minute: 40 AI steps a second.
    const double ai = ticks.aiStepMicros * DynMan::kTicksPerSecond / DynMan::kFieldTickInterval * 60.0 * 1e-6;
    const double cars = std::max(0.0, ticks.dynManSeconds - ai);
    state.counters["us_per_ai_step"] = ticks.aiStepMicros;
    state.counters["share_car_models"] = cars / f.wallSeconds;
    state.counters["share_ai"] = ai / f.wallSeconds;
    state.counters["share_rest"] = std::max(0.0, 1.0 - (cars + ai) / f.wallSeconds);
  }
}
BENCHMARK(BM_AIFieldRace60s)->Arg(40)->Arg(60)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
