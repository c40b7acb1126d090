// An idle dedicated server: the game started as "+dedicated" on the demo installation with a
// per-user folder of its own and no display, its operator's "finish" loads the first event
// (the demo oval) and nobody joins. Reported: the whole process's processor time (every
// thread) as a percentage of one core while it waits. Target: at most 2 %.
//
// The measured time is VORTREK_DEDICATED_IDLE_SECONDS (default 2; 20 for the figure above),
// so that the tests' one quick pass over every benchmark stays short.
#include <benchmark/benchmark.h>

#include "bench/bench_dedicated_server.h"

namespace {

using namespace dedicated_bench;

void BM_DedicatedServerIdle(benchmark::State& state) {
  const double seconds = MeasuredSeconds("VORTREK_DEDICATED_IDLE_SECONDS", 2.0);
  const fs::path root = MakeScratchRoot();
  if (root.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  double percent = -1.0;
  for (auto _ : state) {
    Server server;
    if (Start(&server, root) && server.WaitFor("page 4", 60.0)) {
      server.Say("finish\n");
      // The event runs once its read-outs name the session; a moment more lets the start-up
      // work (the loading, the track's opening delay) settle before the measured stretch.
      if (server.WaitFor("Session Info: Practice", 60.0)) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ::fcntl(server.output, F_SETFL, ::fcntl(server.output, F_GETFL) | O_NONBLOCK);
        const double cpu0 = ProcessCpuSeconds(server.pid);
        const auto t0 = Clock::now();
        const auto end = t0 + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          server.Drain();
        }
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        percent = 100.0 * (ProcessCpuSeconds(server.pid) - cpu0) / wall;
      }
    }
    Stop(&server);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  if (percent < 0.0) {
    state.SkipWithError("the dedicated server did not start its event");
    return;
  }
  state.counters["cpuPercentOfCore"] = percent;
  state.counters["targetPercent"] = 2.0;
}
BENCHMARK(BM_DedicatedServerIdle)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
