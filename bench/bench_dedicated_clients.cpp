// A dedicated server with two clients: the game started as "+dedicated" at a frame rate of
// 60 ("Dedicated Target Rate") with its timing trace on ("trace=2"), its operator's "finish"
// loads the demo oval, and two network race peers join and drive. The figures are the
// server's own, from the windows its loop writes to its trace every 10 s: the loop's
// processor time outside the Game's frames (target: at most 1 % of a core), the Game's
// frames' time, and the frame period's 99th-percentile spread against 1/60 s (target: at
// most 2 ms). The worst window of the measured stretch is reported.
//
// The measured time is VORTREK_DEDICATED_CLIENTS_SECONDS (default 11: one window; 60 for
// the figures in docs/dedicated-server.md).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/bench_dedicated_server.h"
#include "net/dedicated/loop_times.h"
#include "net/tests/peer_process.h"

namespace {

using namespace dedicated_bench;

constexpr int kFrameRate = 60;

// The server's trace file, wherever its per-user folders put it.
fs::path FindTrace(const fs::path& root) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root / "home", ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    if (it->path().filename() == "trace.txt") return it->path();
  }
  return {};
}

std::vector<LoopTimes::Window> ReadWindows(const fs::path& trace) {
  std::vector<LoopTimes::Window> out;
  std::ifstream in(trace);
  std::string line;
  LoopTimes::Window w;
  while (std::getline(in, line)) {
    if (LoopTimes::Parse(line, &w)) out.push_back(w);
  }
  return out;
}

void BM_DedicatedServerTwoClients(benchmark::State& state) {
  const double seconds = MeasuredSeconds("VORTREK_DEDICATED_CLIENTS_SECONDS", 11.0);
  const fs::path root = MakeScratchRoot();
  if (root.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::string error;
  std::vector<LoopTimes::Window> windows;
  for (auto _ : state) {
    Server server;
    if (!Start(&server, root, {"trace=2"}, {{"Dedicated Target Rate", std::to_string(kFrameRate)}}) ||
        !server.WaitFor("page 4", 60.0)) {
      error = "the dedicated server did not start";
    } else {
      server.Say("finish\n");
      if (!server.WaitFor("Session Info: Practice", 60.0)) {
        error = "the dedicated server did not start its event";
      } else {
        const std::string address = "127.0.0.1:" + std::to_string(server.port);
        const std::string frames = std::to_string(static_cast<int>((seconds + 40.0) * 40.0));
        const std::string limit = std::to_string(static_cast<int>(seconds + 60.0));
        std::vector<std::unique_ptr<peer_process::Peer>> clients;
        for (const char* name : {"Ann", "Bob"}) {
          clients.push_back(std::make_unique<peer_process::Peer>(
              VORTREK_BINARY_PATH("/vortrek_net_race_peer"),
              std::vector<std::string>{"--join", address, "--name", name, "--frames", frames, "--seconds", limit},
              60.0));
        }
        bool joined = true;
        for (auto& c : clients) joined = joined && !c->Await("joined node=").empty();
        if (!joined || !server.WaitFor("Clients: 2 / ", 60.0)) {
          error = "the clients did not join";
        } else {
          // The measured stretch starts at a window's edge: the trace's windows before it
          // (the loading, the joins) are left out.
          const size_t before = ReadWindows(FindTrace(root)).size();
          ::fcntl(server.output, F_SETFL, ::fcntl(server.output, F_GETFL) | O_NONBLOCK);
          const auto end = Clock::now() + std::chrono::duration<double>(seconds + 2 * LoopTimes::kWindowSeconds);
          while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            server.Drain();
            const std::vector<LoopTimes::Window> all = ReadWindows(FindTrace(root));
            // The first window after the joins may have begun before them.
            if (all.size() >= before + 1 + static_cast<size_t>(seconds / LoopTimes::kWindowSeconds)) {
              windows.assign(all.begin() + static_cast<long>(before) + 1, all.end());
              break;
            }
          }
          if (windows.empty()) {
            const std::vector<LoopTimes::Window> all = ReadWindows(FindTrace(root));
            if (all.size() > before + 1) windows.assign(all.begin() + static_cast<long>(before) + 1, all.end());
          }
          if (windows.empty()) error = "the server wrote no timing window with its clients";
        }
      }
    }
    Stop(&server);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  double loop = 0.0, game = 0.0, spread = 0.0;
  for (const LoopTimes::Window& w : windows) {
    loop = std::max(loop, w.loopCpuPercent);
    game = std::max(game, w.gameCpuPercent);
    spread = std::max(spread, w.periodSpreadMs);
  }
  state.counters["windows"] = static_cast<double>(windows.size());
  state.counters["loopCpuPercent"] = loop;
  state.counters["loopTargetPercent"] = 1.0;
  state.counters["gameCpuPercent"] = game;
  state.counters["periodSpreadP99Ms"] = spread;
  state.counters["spreadTargetMs"] = 2.0;
}
BENCHMARK(BM_DedicatedServerTwoClients)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
