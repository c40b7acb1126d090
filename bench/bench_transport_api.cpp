// Message latency through the transport library's API over loopback: a host and a joiner in
// one process, each with its network thread. One iteration is one 48-byte message from the
// joiner's SendMessage until the host's ReceiveMessage hands it over; an unreliable message
// is pushed out with FlushBundles(0). The iteration time is that latency (manual time), and
// the counters give the median and the worst in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/transport/driftwire_api.h"
#include "platform/net/net_layer.h"

namespace {

using ApiBenchClock = std::chrono::steady_clock;

// A host and one joiner connected over 127.0.0.1, stopped on destruction.
class ApiBenchPair {
 public:
  ApiBenchPair() {
    wasTestMode_ = net::IsTestMode();
    net::SetTestMode(true);
    StartParams params;
    driftwire::InitStartParams(&params);
    params.SetApplicationName("Vortrek Api Bench");
    params.port = 0;
    if (!driftwire::Start(params, nullptr, &host_) || !driftwire::Start(params, nullptr, &joiner_)) return;
    SessionDesc desc;
    desc.SetName("Bench");
    desc.maxNodes = 4;
    if (driftwire::HostSession(host_, params, desc, nullptr) != 0) return;
    driftwire::SetSessionFlag(host_, 1);
    const std::string address = "127.0.0.1:" + std::to_string(host_->GetLocalUdpEndpoint().port);
    if (driftwire::ConnectTo(joiner_, address.c_str(), nullptr) != 0) return;
    const auto end = ApiBenchClock::now() + std::chrono::seconds(10);
    while (driftwire::GetConnectionState(joiner_) == SocketTransport::kStateRequestSent && ApiBenchClock::now() < end) {
      std::this_thread::yield();
    }
    // The host has the joiner's UDP address once the joiner's first control record came in.
    while (host_->GetConnectionCount() == 0 && ApiBenchClock::now() < end) std::this_thread::yield();
    ready_ = driftwire::GetConnectionState(joiner_) == SocketTransport::kStateConnected;
  }
  ~ApiBenchPair() {
    driftwire::Stop(&joiner_);
    driftwire::Stop(&host_);
    net::SetTestMode(wasTestMode_);
  }
  bool Ready() const { return ready_; }
  driftwire::DriftwireHandle Host() const { return host_; }
  driftwire::DriftwireHandle Joiner() const { return joiner_; }

 private:
  driftwire::DriftwireHandle host_ = nullptr;
  driftwire::DriftwireHandle joiner_ = nullptr;
  bool wasTestMode_ = false;
  bool ready_ = false;
};

void RunApiLatency(benchmark::State& state, bool reliable) {
  ApiBenchPair pair;
  if (!pair.Ready()) {
    state.SkipWithError("no session");
    return;
  }
  uint8_t message[48] = {};
  uint8_t buffer[1024];
  std::vector<double> latencies;
  for (auto _ : state) {
    const auto t0 = ApiBenchClock::now();
    if (driftwire::SendMessage(pair.Joiner(), message, sizeof message, nullptr, reliable, 0, 0xFFFF, false) != 0) {
      state.SkipWithError("send failed");
      break;
    }
    if (!reliable) driftwire::FlushBundles(pair.Joiner(), 0);
    const auto deadline = t0 + std::chrono::seconds(2);
    int result = driftwire::kNothingWaiting;
    while (ApiBenchClock::now() < deadline) {
      // The pending check costs no wake-up of the host's thread; the receive then does.
      if (driftwire::HasPendingIncoming(pair.Host()) == 0) {
        size_t length = sizeof buffer;
        result = driftwire::ReceiveMessage(pair.Host(), buffer, &length);
        if (result == driftwire::kOk) break;
      }
      std::this_thread::yield();
    }
    const double seconds = std::chrono::duration<double>(ApiBenchClock::now() - t0).count();
    if (result != driftwire::kOk) {
      state.SkipWithError("message lost");
      break;
    }
    state.SetIterationTime(seconds);
    latencies.push_back(seconds);
    ++message[0];
  }
  if (latencies.empty()) return;
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_ms"] = latencies[latencies.size() / 2] * 1000.0;
  state.counters["worst_ms"] = latencies.back() * 1000.0;
}

}  // namespace

// Target: median at most 1 ms.
static void BM_TransportApiUnreliableLatency(benchmark::State& state) { RunApiLatency(state, false); }
BENCHMARK(BM_TransportApiUnreliableLatency)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Target: median at most 7 ms.
static void BM_TransportApiReliableLatency(benchmark::State& state) { RunApiLatency(state, true); }
BENCHMARK(BM_TransportApiReliableLatency)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);
