// The socket transport's network thread over loopback: the share of one core it uses idle,
// and on a host whose nine joiners each send 32 unreliable 48-byte messages a second with a
// flush per message. Each iteration runs the threads for a quarter of a second of wall time;
// the counter "core_percent" is the host thread's processor time over that wall time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/transport/address_list.h"
#include "net/transport/socket_transport.h"
#include "platform/net/net_layer.h"

namespace {

std::unique_ptr<SocketTransport> MakeThreadBenchTransport() {
  StartParams params;
  params.SetApplicationName("Vortrek Bench");
  params.port = 0;
  auto t = std::make_unique<SocketTransport>(params, nullptr);
  if (t->Start() != 0) return nullptr;
  return t;
}

// Waits in short polls (bounded) until the condition holds.
template <class F>
bool WaitForThreadBench(F done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

constexpr auto kThreadBenchWindow = std::chrono::milliseconds(250);

}  // namespace

static void BM_TransportThreadIdle(benchmark::State& state) {
  net::SetTestMode(true);
  auto host = MakeThreadBenchTransport();
  if (!host || host->CreateSession("Bench", 8) != 0) {
    state.SkipWithError("no transport");
    return;
  }
  for (auto _ : state) {
    const double cpu0 = host->GetThreadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kThreadBenchWindow);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["core_percent"] = 100.0 * (host->GetThreadCpuSeconds() - cpu0) / wall;
  }
}
BENCHMARK(BM_TransportThreadIdle)->Iterations(2)->Unit(benchmark::kMillisecond);

static void BM_TransportThreadHostNineJoiners(benchmark::State& state) {
  net::SetTestMode(true);
  auto host = MakeThreadBenchTransport();
  if (!host || host->CreateSession("Bench", 16) != 0) {
    state.SkipWithError("no transport");
    return;
  }
  const std::string address = "127.0.0.1:" + std::to_string(host->GetLocalUdpEndpoint().port);
  std::vector<std::unique_ptr<SocketTransport>> joiners;
  for (int i = 0; i < 9; ++i) {
    auto j = MakeThreadBenchTransport();
    if (!j || j->ConnectTo(address.c_str(), "") != 0 ||
        !WaitForThreadBench([&] { return j->GetState() == SocketTransport::kStateConnected; }, 5000)) {
      state.SkipWithError("join failed");
      return;
    }
    joiners.push_back(std::move(j));
  }
  for (auto _ : state) {
    const double cpu0 = host->GetThreadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    // 32 messages a second from each joiner: one round every 31.25 ms.
    for (int round = 0; round < 8; ++round) {
      for (auto& j : joiners) {
        Packet* p = j->AllocPacket();
        if (p == nullptr) continue;
        p->SetHeader(1, 0, 0, 0, 0xFFFF);
        const uint8_t payload[48] = {};
        p->AppendPayload(payload, sizeof payload);
        p->GetDestinations()->SetAllNodes(true);
        j->RoutePacket(p);
        j->FlushBundles(0);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(31250));
      while (Packet* p = host->TakeIncoming()) host->FreePacket(p);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["core_percent"] = 100.0 * (host->GetThreadCpuSeconds() - cpu0) / wall;
  }
}
BENCHMARK(BM_TransportThreadHostNineJoiners)->Iterations(1)->Unit(benchmark::kMillisecond);

// One idle pass of the loop (its step and a poll that finds nothing), without the thread.
static void BM_TransportIdlePass(benchmark::State& state) {
  net::SetTestMode(true);
  StartParams params;
  params.SetApplicationName("Vortrek Bench");
  params.port = 0;
  TransportEnvironment env;
  env.threaded = false;
  SocketTransport host(params, nullptr, env);
  if (host.Start() != 0 || host.CreateSession("Bench", 8) != 0) {
    state.SkipWithError("no transport");
    return;
  }
  for (auto _ : state) {
    host.Step();
    host.WaitForNetwork(0);
  }
}
BENCHMARK(BM_TransportIdlePass);
