// NetComm's messages: one 40-byte state through the dispatcher (expand, time stamp, queue;
// target at most 1 us median), and one frame of a host with 9 clients that each send 32
// states a second at 60 frames a second (receive with the gate, dispatch, relay to the eight
// others, send its own events, flush; target at most 50 us median), over in-memory links.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_net_host.h"
#include "net/netcomm.h"
#include "net/netcomm_link.h"
#include "net/netcomm_memory_link.h"
#include "net/transport/start_params.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/event_record.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

EventRecord WireState(int slot, float time) {
  EventRecord r;
  r.SetHeader(1, 0, 52, slot, time, 0);
  r.SetF32(28, 100.0f + slot);
  r.SetF32(32, 2.0f);
  r.SetF32(36, -50.0f);
  r.SetF32(44, 0.3f);
  r.CompactVehicleState();
  return r;
}

void BM_DispatchWireState(benchmark::State& state) {
  MemoryNetwork network;
  NetComm peer;
  peer.UseLink(network.MakeLink());
  peer.Enter();
  peer.SetSessionMode(NetComm::kModeClient);
  GetDynMan().GetSlotById(3)->GetVehicle().SetControlMode(kModeNetworked, 0);
  const EventRecord wire = WireState(3, 1.0f);
  EventQueue& incoming = GetFirstRaceEventQueue();
  int n = 0;
  for (auto _ : state) {
    EventRecord r = wire;
    benchmark::DoNotOptimize(peer.DispatchMessage(r));
    if (++n == 1000) {
      state.PauseTiming();
      incoming.Clear();
      n = 0;
      state.ResumeTiming();
    }
  }
  incoming.Clear();
}
BENCHMARK(BM_DispatchWireState);

void BM_HostFrameNineClients(benchmark::State& state) {
  constexpr int kClients = 9;
  // The plain relay (bench_net_state_buffers.cpp measures the state buffers).
  const bool throttling = GetPlayerFile().multiplayer.throttling.Get();
  GetPlayerFile().multiplayer.throttling.Set(false);
  BenchNetHost net(kClients);
  NetComm& host = net.host;
  EventQueue& incoming = GetFirstRaceEventQueue();
  EventQueue& local = GetSecondRaceEventQueue();
  // 32 states a second at 60 frames a second: about one state per client in two frames.
  std::vector<EventRecord> states;
  for (int i = 1; i <= kClients; ++i) states.push_back(WireState(i, 1.0f));
  const EventRecord ownState = [] {
    EventRecord r;
    r.SetHeader(1, 0, 52, 0, 1.0f, 0);
    return r;
  }();
  int frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kClients; ++i) {
      if ((frame + i) % 2 == 0) net.SendFromClient(i + 1, states[static_cast<size_t>(i)]);
    }
    local.Append().CopyFrom(ownState);
    ++frame;
    state.ResumeTiming();
    host.ReceiveMessages();
    host.SendMessages(1.0 / 60.0);
    state.PauseTiming();
    incoming.Clear();
    local.Clear();
    net.network.ClearSent();
    net.DrainClients();
    state.ResumeTiming();
  }
  GetPlayerFile().multiplayer.throttling.Set(throttling);
}
BENCHMARK(BM_HostFrameNineClients);

}  // namespace
