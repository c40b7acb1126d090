// A race of ten cars and the pace car on the headless harness: the real-time factor of the
// whole frame loop over 60 simulated seconds (at 1/40 s frames, one whole-field tick per
// frame, and at the default 1/60 s); and DynMan::Update's cost per tick of each kind.
// A whole-field tick steps race control, every driver and every car, so its figure is the
// field's simulation, not DynMan's own bookkeeping (a few loops over eleven slots, well
// under a microsecond; the 5 us once set for it dates from car models that did nothing).
// Its target follows from the headless race's 1,000x real time: a 1/40 s frame then has
// 25 us, of which the field tick takes about 82 %, so 20 us. Every other tick steps the
// player's full car model alone (slot 0 here), whose own target is 10 us a step
// (BM_FullCarStepOvalLap), with 0.5 us for DynMan around it.
// Each figure is taken in a child process: the game's globals exist once per process and
// the other benchmarks of this program must not see a started game.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

#include "bench/bench_child.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  int ok = 0;
  double wallSeconds = 0.0;
  double simulatedSeconds = 0.0;
  double fieldTickMicros = 0.0;
  double otherTickMicros = 0.0;
};

Figures InChild(const std::function<Figures()>& work) { return benchchild::InChild<Figures>(work); }

harness::SessionPlan TenCarsAndPlayer() {
  return harness::SessionPlan{{kModeFullModel, kModeSimplified, kModeSimplified, kModeSimplified, kModeSimplified,
                               kModeSimplified, kModeSimplified, kModeSimplified, kModeSimplified, kModeSimplified}};
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The whole frame loop: 60 simulated seconds at the given frame step.
void BM_HarnessRace60s(benchmark::State& state) {
  const double step = 1.0 / static_cast<double>(state.range(0));
  for (auto _ : state) {
    const Figures f = InChild([step] {
      Figures r;
      harness::HarnessOptions options;
      options.commandLine = "trace=1";
      options.frameStep = step;
      harness::RaceHarness h(options);
      if (!h.Start() || !h.BeginSession(TenCarsAndPlayer())) return r;
      const auto start = Clock::now();
      h.RunFrames(static_cast<int>(60.0 / step + 0.5));
      r.wallSeconds = Seconds(Clock::now() - start);
      r.simulatedSeconds = h.GetSimulationClock();
      r.ok = 1;
      return r;
    });
    if (f.ok == 0) {
      state.SkipWithError("the harness did not start");
      return;
    }
    state.SetIterationTime(f.wallSeconds);
    state.counters["real_time_factor"] = f.simulatedSeconds / f.wallSeconds;
  }
}
BENCHMARK(BM_HarnessRace60s)->Arg(40)->Arg(60)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// DynMan::Update, one tick per call, over 60 simulated seconds.
constexpr double kFieldTickTargetMicros = 20.0;
constexpr double kOtherTickTargetMicros = 10.5;
double& BenchClock() {
  static double clock = 0.0;
  return clock;
}
double ReadBenchClock() { return BenchClock(); }

void BM_DynManBookkeeping(benchmark::State& state) {
  for (auto _ : state) {
    const Figures f = InChild([] {
      Figures r;
      harness::HarnessOptions options;
      options.commandLine = "trace=1";
      harness::RaceHarness h(options);
      if (!h.Start() || !h.BeginSession(TenCarsAndPlayer())) return r;
      // The game waits before its first frame; DynMan is driven directly, one tick a call.
      DynMan& dyn = GetDynMan();
      dyn.SetClockSource(ReadBenchClock);
      constexpr int kTicks = DynMan::kTicksPerSecond * 60;
      Clock::duration field{}, other{};
      int fieldTicks = 0;
      const auto start = Clock::now();
      for (int k = 1; k <= kTicks; ++k) {
        BenchClock() = k * DynMan::kTickLength;
        const bool wholeField = dyn.GetSubSecondCounter() % DynMan::kFieldTickInterval == 0;
        const auto before = Clock::now();
        dyn.Update();
        const auto spent = Clock::now() - before;
        if (wholeField) {
          field += spent;
          ++fieldTicks;
        } else {
          other += spent;
        }
      }
      r.wallSeconds = Seconds(Clock::now() - start);
      dyn.SetClockSource(nullptr);
      r.fieldTickMicros = Seconds(field) * 1e6 / fieldTicks;
      r.otherTickMicros = Seconds(other) * 1e6 / (kTicks - fieldTicks);
      r.ok = dyn.GetPhysicsTick() == kTicks ? 1 : 0;
      return r;
    });
    if (f.ok == 0) {
      state.SkipWithError("the harness did not start or the ticks did not run");
      return;
    }
    state.SetIterationTime(f.wallSeconds);
    state.counters["us_per_field_tick"] = f.fieldTickMicros;
    state.counters["us_per_other_tick"] = f.otherTickMicros;
    state.counters["target_us_field"] = kFieldTickTargetMicros;
    state.counters["target_us_other"] = kOtherTickTargetMicros;
  }
}
BENCHMARK(BM_DynManBookkeeping)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
