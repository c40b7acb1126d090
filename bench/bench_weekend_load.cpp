// A race weekend on the headless harness, ten computer cars under race control:
// - its load: the session's start (the track scene, the cars' files, their sounds and
//   graphics, the ground tree, the session's set-up), the game already started. The figure
//   is the processor time of the whole process over the start (every thread); target: at
//   most 300 ms. The harness's game starts on a new per-user folder, so this is a track's
//   first load; the ground tree comes from the prebuilt tree the installation ships beside
//   the track (cached_cpu_ms: a second session of the same game).
//   With VORTREK_BENCH_SECTIONS set the lifecycle steps of the first load that took the most
//   are printed, with the resident memory each added.
// - its memory: the process's resident memory once the game started, once the session is
//   loaded and every 30 s of a two-minute race that records its replay, the replay tape's
//   share included.
// Each figure is taken in a child process: each load wants a game that loaded nothing yet.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_child.h"
#include "bench/bench_process.h"
#include "bench/bench_step_timer.h"
#include "shell/game.h"
#include "tests/harness/ai_race.h"
#include "tests/harness/race_harness.h"

namespace {

constexpr double kTargetMillis = 300.0;

struct Figures {
  int ok = 0;
  double cpuMillis = 0.0;
  double wallMillis = 0.0;
  double cachedCpuMillis = 0.0;
  double startedMegabytes = 0.0;
  double loadedMegabytes = 0.0;
  static constexpr int kSamples = 4;  // every 30 s of the race
  double raceMegabytes[kSamples] = {};
};

Figures LoadWeekend() {
  Figures r;
  benchsteps::StepTimer timer(true, true);  // outlives the harness, which runs its steps
  harness::HarnessOptions options;
  options.commandLine = "trace=1";
  harness::RaceHarness h(options);
  if (!h.Start()) return r;
  r.startedMegabytes = benchproc::ResidentMegabytes();
  GameStepRunner* harnessRunner = GetGame().GetStepRunner();
  timer.Wrap(harnessRunner);
  GetGame().SetStepRunner(&timer);
  const double cpuStart = benchproc::ProcessCpuMillis();
  const auto start = std::chrono::steady_clock::now();
  const bool begun = h.BeginSession(harness::RaceUnderRaceControl());
  r.wallMillis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  r.cpuMillis = benchproc::ProcessCpuMillis() - cpuStart;
  r.loadedMegabytes = benchproc::ResidentMegabytes();
  timer.PrintSections(r.wallMillis * 1e-3);
  GetGame().SetStepRunner(harnessRunner);
  if (!begun) return r;
  h.EndSession();
  const double cachedStart = benchproc::ProcessCpuMillis();
  if (!h.BeginSession(harness::RaceUnderRaceControl())) return r;
  r.cachedCpuMillis = benchproc::ProcessCpuMillis() - cachedStart;
  r.ok = 1;
  return r;
}

void BM_WeekendLoad(benchmark::State& state) {
  for (auto _ : state) {
    const Figures f = benchchild::InChild<Figures>(LoadWeekend);
    if (f.ok == 0) {
      state.SkipWithError("the harness did not start or the session did not begin");
      return;
    }
    state.SetIterationTime(f.cpuMillis * 1e-3);
    state.counters["cpu_ms"] = f.cpuMillis;
    state.counters["wall_ms"] = f.wallMillis;
    state.counters["cached_cpu_ms"] = f.cachedCpuMillis;
    state.counters["target_cpu_ms"] = kTargetMillis;
  }
}
BENCHMARK(BM_WeekendLoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

Figures RaceMemory() {
  Figures r;
  harness::HarnessOptions options = harness::AIStepFrames(1);
  options.commandLine = "trace=1";
  options.recordReplays = true;
  harness::RaceHarness h(options);
  if (!h.Start()) return r;
  r.startedMegabytes = benchproc::ResidentMegabytes();
  if (!h.BeginSession(harness::RaceUnderRaceControl())) return r;
  r.loadedMegabytes = benchproc::ResidentMegabytes();
  for (double& sample : r.raceMegabytes) {
    h.RunSeconds(30.0);
    sample = benchproc::ResidentMegabytes();
  }
  r.ok = 1;
  return r;
}

void BM_RaceMemory(benchmark::State& state) {
  for (auto _ : state) {
    const Figures f = benchchild::InChild<Figures>(RaceMemory);
    if (f.ok == 0) {
      state.SkipWithError("the harness did not start or the session did not begin");
      return;
    }
    state.SetIterationTime(1e-3);
    state.counters["started_mb"] = f.startedMegabytes;
    state.counters["loaded_mb"] = f.loadedMegabytes;
    state.counters["mb_30s"] = f.raceMegabytes[0];
    state.counters["mb_60s"] = f.raceMegabytes[1];
    state.counters["mb_90s"] = f.raceMegabytes[2];
    state.counters["mb_120s"] = f.raceMegabytes[3];
  }
}
BENCHMARK(BM_RaceMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
