// The whole field headless: ten computer cars race from the grid on the harness's recording
// device, with the car models, the AI with traffic and recovery, and the race control that
// has landed. The figure is the real-time factor of the frame loop over 60 simulated
// seconds, at 1/40 s frames (one whole-field tick per frame; target at least 200) and at
// 1/60 s. The shares are parts of the timed run's wall time and add up to 1: the frame
// loop's steps are timed by name in that run (DynMan's, race control's, the render's), and
// the rest is everything else the frame loop does (sound, input, the cameras, the harness).
// DynMan's part is split into the car models and the AI by a second run of the same race that
// steps DynMan directly and times its ticks, then times the field's AI step alone (each car's
// track position, the running order's sort, each driver's step) on the race as it stands:
// the AI's fraction of DynMan's time there is its fraction of DynMan's part here.
// The second form races the same field under the real race control: the session starts
// through race control's own start (every start option off, the pace lap skipped to the
// green), a car stops on the track 10 s after the green, and the yellow it brings out (the
// pace car, the line-up, the caution modes, the pit decisions) runs within the 60 simulated
// seconds that are timed. Its shares: race control (the race event queue, the Steward and the
// pit manager: their per-frame steps; the scored crossings and pit work inside DynMan's ticks
// count with the cars), DynMan (the cars and their drivers), the render (the scene drawn on
// the recording device) and the rest, all from the timed run (every step is timed and the
// costliest printed with VORTREK_BENCH_SECTIONS set).
// Each figure is taken in a child process: the game's globals exist once per process and the
// other benchmarks of this program must not see a started game.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ai/running_order.h"
#include "bench/bench_child.h"
#include "bench/bench_step_timer.h"
#include "player/plrfile.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "shell/game.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VORTREK_HAVE_CALLGRIND 1
#else
#define VORTREK_HAVE_CALLGRIND 0
#endif

namespace {

using benchsteps::StepTimer;
using Clock = std::chrono::steady_clock;

struct Figures {
  int ok = 0;
  double wallSeconds = 0.0;
  double simulatedSeconds = 0.0;
  double dynManSeconds = 0.0;  // DynMan over 60 simulated seconds
  double aiStepMicros = 0.0;   // the field's AI step, mean
  double raceControlSeconds = 0.0;  // race control's frame steps
  double renderSeconds = 0.0;       // the scene drawn on the recording device
  int cautionPhase = 0;             // the caution's phase at the end
  double cpuSeconds = 0.0;          // the process's processor time over the timed run
};

Figures InChild(const std::function<Figures()>& work) { return benchchild::InChild<Figures>(work); }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The processor time this process has used, all its threads together: on a machine shared
// with other work the wall clock counts the waits for a core as well.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// With VORTREK_PERF_CONTROL naming the control FIFO of `perf record --control fifo:...`
// (started with --delay=-1), the profiler samples only the timed race, not the set-up.
// Under callgrind started with --instr-atstart=no the same two calls switch its counting on
// and off for every thread (the game's thread does the work), so its totals are the timed
// race's instructions, repeatable where the wall clock of a shared machine is not.
void TellProfiler(const char* command) {
#if VORTREK_HAVE_CALLGRIND
  if (std::strcmp(command, "enable") == 0) CALLGRIND_START_INSTRUMENTATION;
  if (std::strcmp(command, "disable") == 0) CALLGRIND_STOP_INSTRUMENTATION;
#endif
  const char* fifo = std::getenv("VORTREK_PERF_CONTROL");
  if (fifo == nullptr) return;
  std::ofstream out(fifo);
  out << command << '\n';
}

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

// The parts of the timed run's wall time, each as a share, and the rest of it as
// "share_rest": the printed shares add up to 1.
void SetShares(benchmark::State& state, const Figures& f, std::initializer_list<std::pair<const char*, double>> parts) {
  double rest = f.wallSeconds;
  for (const auto& [name, seconds] : parts) {
    state.counters[name] = seconds / f.wallSeconds;
    rest -= seconds;
  }
  state.counters["share_rest"] = rest / f.wallSeconds;
}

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

// The end of a timed run: the sections printed, the harness's runner back in place and the
// run's figures read off the timer and the simulation clock.
void FinishTimedRun(StepTimer& timer, GameStepRunner* harnessRunner, const harness::RaceHarness& h, double begin,
                    Figures& r) {
  timer.PrintSections(r.wallSeconds);
  GetGame().SetStepRunner(harnessRunner);
  r.simulatedSeconds = h.GetSimulationClock() - begin;
  r.dynManSeconds = timer.dynMan;
  r.raceControlSeconds = timer.raceControl;
  r.renderSeconds = timer.render;
  r.ok = 1;
}

// With VORTREK_BENCH_SECTIONS set: the field's places and a hash of every car's final state
// (position, orientation, velocities, engine, gear, fuel), to the error stream. A change that
// only makes the race cheaper leaves both as they were.
void PrintFinalState(const harness::RaceHarness& h) {
  if (std::getenv("VORTREK_BENCH_SECTIONS") == nullptr) return;
  uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  const harness::Snapshot snapshot = h.TakeSnapshot();
  for (const harness::CarSnapshot& c : snapshot.cars) {
    const float values[] = {c.position.x, c.position.y, c.position.z, c.velocity.x, c.velocity.y,
                            c.velocity.z, c.angularVelocity.x, c.angularVelocity.y, c.angularVelocity.z,
                            c.engineSpeed, c.fuel};
    mix(values, sizeof values);
    mix(c.orientation.m, sizeof c.orientation.m);
    mix(&c.gear, sizeof c.gear);
    mix(&c.flags, sizeof c.flags);
    mix(&c.lastStepTime, sizeof c.lastStepTime);
  }
  std::fprintf(stderr, "  places (slot:place):");
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i)
    std::fprintf(stderr, " %d:%d", dyn.GetSlot(i)->GetSlotId(), dyn.GetSlot(i)->GetStatus().GetPlace());
  std::fprintf(stderr, "\n  final state hash: %016llx\n", static_cast<unsigned long long>(hash));
}

void BM_AIFieldRace60s(benchmark::State& state) {
  const double step = 1.0 / static_cast<double>(state.range(0));
  for (auto _ : state) {
    const Figures f = InChild([step] {
      Figures r;
      StepTimer timer;  // outlives the harness, as in the caution race below
      harness::RaceHarness h(Options(step));
      if (!StartRace(h)) return r;
      GameStepRunner* harnessRunner = GetGame().GetStepRunner();
      timer.Wrap(harnessRunner);
      GetGame().SetStepRunner(&timer);
      const double begin = h.GetSimulationClock();
      const auto start = Clock::now();
      TellProfiler("enable");
      h.RunFrames(static_cast<int>(60.0 / step + 0.5));
      TellProfiler("disable");
      r.wallSeconds = Seconds(Clock::now() - start);
      FinishTimedRun(timer, harnessRunner, h, begin, r);
      PrintFinalState(h);
      return r;
    });
    const Figures ticks = InChild(TickShares);
    if (f.ok == 0 || ticks.ok == 0 || !(f.wallSeconds > 0.0)) {
      state.SkipWithError("the harness did not start");
      return;
    }
    state.SetIterationTime(f.wallSeconds);
    state.counters["real_time_factor"] = f.simulatedSeconds / f.wallSeconds;
    // Per simulated minute: 40 AI steps a second; as a fraction of the second run's DynMan.
    const double ai = ticks.aiStepMicros * DynMan::kTicksPerSecond / DynMan::kFieldTickInterval * 60.0 * 1e-6;
    const double aiFraction = ticks.dynManSeconds > 0.0 ? std::clamp(ai / ticks.dynManSeconds, 0.0, 1.0) : 0.0;
    state.counters["us_per_ai_step"] = ticks.aiStepMicros;
    SetShares(state, f, {{"share_car_models", f.dynManSeconds * (1.0 - aiFraction)},
                         {"share_ai", f.dynManSeconds * aiFraction},
                         {"share_race_control", f.raceControlSeconds},
                         {"share_render", f.renderSeconds}});
  }
}
BENCHMARK(BM_AIFieldRace60s)->Arg(40)->Arg(60)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Race control's start to the pace lap, then the skip to the green; false when it does not come.
bool SkipToGreen(harness::RaceHarness& h) {
  constexpr int kScanSpace = 57;
  Game& game = GetGame();
  int frame = 0;
  h.RunWhile([&] { return frame++ < 2000 && game.GetSessionPhase() != race::kPhaseFormation; });
  if (game.GetSessionPhase() != race::kPhaseFormation) return false;
  h.RunFrames(1, [](harness::RaceHarness& g) {
    g.PressKey(kScanSpace);
    return harness::RaceHarness::kGoOn;
  });
  h.RunFrames(2);
  return game.GetSessionPhase() == race::kPhaseGreen;
}

void BM_AIFieldRaceCaution60s(benchmark::State& state) {
  constexpr double kStep = 1.0 / 40.0;
  constexpr int kStoppedCar = 5;
  constexpr double kStopAfter = 10.0;
  for (auto _ : state) {
    const Figures f = InChild([] {
      Figures r;
      // The timer outlives the harness: the game thread waits for the harness's next command
      // inside the step it was running through the timer, and returns through the timer when
      // the harness ends the session as it goes out of scope.
      StepTimer timer;
      // Nobody drives here: no controller is attached, as in a computer-only race without a
      // wheel (an open controller has SDL look for plugged devices every frame).
      harness::HarnessOptions options = Options(kStep);
      options.virtualController = false;
      harness::RaceHarness h(options);
      if (!h.Start() || !h.BeginSession(harness::RaceUnderRaceControl()) || !SkipToGreen(h)) return r;
      GameStepRunner* harnessRunner = GetGame().GetStepRunner();
      timer.Wrap(harnessRunner);
      GetGame().SetStepRunner(&timer);
      const double begin = h.GetSimulationClock();
      bool stopped = false;
      const auto start = Clock::now();
      const double cpuStart = ProcessCpuSeconds();
      TellProfiler("enable");
      h.RunFrames(static_cast<int>(60.0 / kStep + 0.5), [&](harness::RaceHarness& g) {
        if (!stopped && g.GetSimulationClock() - begin >= kStopAfter) {
          stopped = true;
          harness::StopCarWhereItStands(*GetDynMan().GetSlotById(kStoppedCar));
        }
        return harness::RaceHarness::kGoOn;
      });
      r.wallSeconds = Seconds(Clock::now() - start);
      r.cpuSeconds = ProcessCpuSeconds() - cpuStart;
      TellProfiler("disable");
      FinishTimedRun(timer, harnessRunner, h, begin, r);
      PrintFinalState(h);
      r.cautionPhase = GetSteward().GetCautionPhase();
      GetPlayerFile().SetPlayerless(false);
      return r;
    });
    if (f.ok == 0 || !(f.wallSeconds > 0.0)) {
      state.SkipWithError("the race did not reach its green flag");
      return;
    }
    if (f.cautionPhase < Steward::kCautionPitsClosed) {
      state.SkipWithError("no caution came out with its pits closed within the 60 s");
      return;
    }
    state.SetIterationTime(f.wallSeconds);
    state.counters["real_time_factor"] = f.simulatedSeconds / f.wallSeconds;
    if (f.cpuSeconds > 0.0) state.counters["cpu_time_factor"] = f.simulatedSeconds / f.cpuSeconds;
    SetShares(state, f, {{"share_race_control", f.raceControlSeconds},
                         {"share_dynman", f.dynManSeconds},
                         {"share_render", f.renderSeconds}});
    state.counters["caution_phase_at_end"] = f.cautionPhase;
  }
}
BENCHMARK(BM_AIFieldRaceCaution60s)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
