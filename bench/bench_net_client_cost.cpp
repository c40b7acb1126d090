// The cost of a client: a host and 2 or 9 clients as separate processes over loopback (the
// load peer), every car driving the oval at its link's send rate, the host's state buffers
// off and on. Reported per run: the most bytes per second the host sent one client and took
// from one, that link's budget (its rate R, plus the library's framing), and the host's CPU
// time per client per second. Targets: with the buffers on every link within its R plus
// framing; with them off a link at most cars x send rate x 56 bytes a second; the host's CPU
// at most 2 % of a core (20 ms a second) per client.
//
// The measured time is VORTREK_CLIENT_COST_SECONDS (default 2; 20 for the figures above), so
// that the tests' one quick pass over every benchmark stays short.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/net_state_buffers.h"

namespace {

double MeasuredSeconds() {
  const char* value = std::getenv("VORTREK_CLIENT_COST_SECONDS");
  const double s = value != nullptr ? std::atof(value) : 0.0;
  return s >= 1.0 ? s : 2.0;
}

// The clients' connection types: the fastest link first, then every other in turn.
int ClientType(int i) { return (4 - i % 5 + 5) % 5; }

struct HostFigures {
  double maxOut = 0.0, maxIn = 0.0, cpuMs = 0.0;
  int links = 0;
  bool ok = false;
};

HostFigures RunSession(int clients, bool throttling, double seconds) {
  HostFigures figures;
  const std::string peer = VORTREK_BINARY_PATH("/vortrek_net_load_peer");
  char command[512];
  std::snprintf(command, sizeof command,
                "%s --host --players %d --throttling %d --connection-type 4 --seconds %.1f 2>/dev/null",
                peer.c_str(), clients, throttling ? 1 : 0, seconds);
  FILE* host = ::popen(command, "r");
  if (host == nullptr) return figures;
  char line[256];
  int port = 0;
  while (std::fgets(line, sizeof line, host) != nullptr) {
    if (std::sscanf(line, "hosting port=%d", &port) == 1) break;
  }
  std::vector<FILE*> joined;
  if (port > 0) {
    for (int i = 0; i < clients; ++i) {
      std::snprintf(command, sizeof command, "%s --join 127.0.0.1:%d --connection-type %d --seconds %.1f 2>/dev/null",
                    peer.c_str(), port, ClientType(i), seconds);
      if (FILE* c = ::popen(command, "r")) joined.push_back(c);
    }
  }
  // The host ends on its own: once measured, or 30 s after it should have.
  while (std::fgets(line, sizeof line, host) != nullptr) {
    unsigned node = 0;
    double out = 0.0, in = 0.0, cpu = 0.0;
    if (std::sscanf(line, "link node=%u out=%lf in=%lf", &node, &out, &in) == 3) {
      figures.maxOut = std::max(figures.maxOut, out);
      figures.maxIn = std::max(figures.maxIn, in);
      ++figures.links;
    } else if (std::sscanf(line, "cpu ms=%lf", &cpu) == 1) {
      figures.cpuMs = cpu;
      figures.ok = true;
    }
  }
  ::pclose(host);
  for (FILE* c : joined) {
    while (std::fgets(line, sizeof line, c) != nullptr) {
    }
    ::pclose(c);
  }
  return figures;
}

void BM_NetClientCost(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  const bool throttling = state.range(1) != 0;
  const double seconds = MeasuredSeconds();
  HostFigures figures;
  for (auto _ : state) figures = RunSession(clients, throttling, seconds);
  if (!figures.ok) {
    state.SkipWithError("the session did not come together");
    return;
  }
  state.counters["links"] = figures.links;
  state.counters["maxOutBps"] = figures.maxOut;
  state.counters["maxInBps"] = figures.maxIn;
  state.counters["hostCpuMsPerClientSecond"] = figures.cpuMs / clients;
  // The buffers' budget for the fastest link: its rate (its own, or the host's upload shared
  // by the others), the carry of one interval, and the library's framing besides.
  const int32_t share = NetStateBuffers::RateOfConnection(4) / std::max(1, clients);
  const int32_t rate = std::min(NetStateBuffers::RateOfConnection(ClientType(0)), share);
  state.counters["fastestLinkR"] = rate;
  // Without the buffers: every other car at its own send rate, 56 bytes a state.
  state.counters["relayLimitBps"] = clients * 32.0 * 56.0;
}
BENCHMARK(BM_NetClientCost)
    ->Args({2, 0})
    ->Args({2, 1})
    ->Args({9, 0})
    ->Args({9, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
