// The host's state buffers: one receiver's list built from 10 cars and 40 events (target at
// most 10 us median), and a host's whole send step with 9 clients over in-memory links, its
// own events added, each client's list built and sent, the bundles flushed (target at most
// 100 us median).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_net_host.h"
#include "engine/timer/tests/fake_tick_clock.h"
#include "net/net_state_buffers.h"
#include "net/netcomm.h"
#include "net/netcomm_link.h"
#include "net/netcomm_memory_link.h"
#include "net/transport/start_params.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/event_record.h"
#include "race/packed_state.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

EventRecord CarSample(int slot, float time, int32_t node) {
  EventRecord r;
  r.SetHeader(EventRecord::kClassState, 0, VehicleStateLayout::kFullSize, slot, time, 0);
  r.SetF32(VehicleStateLayout::kPosition, 37.0f * static_cast<float>(slot % 5));
  r.SetF32(VehicleStateLayout::kPosition + 8, -20.0f * static_cast<float>(slot));
  r.SetLink(node);
  return r;
}

void BM_StateBuffersBuildOneReceiver(benchmark::State& state) {
  NetStateBuffers buffers;
  buffers.Configure(4);
  buffers.SetSlotRate(0, 4);
  buffers.BeginStep(1.0 / 60.0);
  for (int s = 0; s <= 10; ++s) {
    buffers.SetActive(s);
    buffers.Add(CarSample(s, 1.0f, s));
  }
  // 40 events: 20 of the cars (class 1, nearest first) and 20 for everyone.
  for (int i = 0; i < 20; ++i) {
    EventRecord r;
    r.SetHeader(EventRecord::kClassState, 3, PackedState::kObjectStateSize, 1 + i % 10, 1.0f, 0);
    r.SetLink(1 + i % 10);
    buffers.Add(r);
    r.SetHeader(EventRecord::kClassRace, 20, 8, EventRecord::kNoCar, 1.0f, 0);
    r.SetLink(1 + i % 10);
    buffers.Add(r);
  }
  EventRecord out;
  long records = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Every car due again and a budget that takes them all.
    for (int s = 1; s <= 10; ++s) buffers.SetReceiverByteForTest(s, 0, SlotStateBuffer::kMaxAge);
    buffers.SetCarryForTest(0, 1200);
    state.ResumeTiming();
    buffers.Build(0, 0, 1.0, 3);
    int n = 0;
    while (buffers.Next(out)) ++n;
    benchmark::DoNotOptimize(n);
    records += n;
  }
  state.counters["records"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StateBuffersBuildOneReceiver);

void BM_StateBuffersHostSendStepNineClients(benchmark::State& state) {
  constexpr int kClients = 9;
  PlayerFile& profile = GetPlayerFile();
  const bool throttling = profile.multiplayer.throttling.Get();
  const int connection = profile.multiplayer.netConnectionType.Get();
  profile.multiplayer.throttling.Set(true);
  profile.multiplayer.netConnectionType.Set(4);
  BenchNetHost net(kClients);
  NetComm& host = net.host;
  host.Init();
  host.RefreshSlots();
  SteppingTickClock clock(1.0 / 60.0);
  GetNetStateBuffers().UseClock(clock);
  for (int i = 1; i <= kClients; ++i) GetNetStateBuffers().SetSlotRate(i, 4);
  EventQueue& incoming = GetFirstRaceEventQueue();
  EventQueue& local = GetSecondRaceEventQueue();
  std::vector<EventRecord> states;
  for (int i = 1; i <= kClients; ++i) {
    EventRecord r = CarSample(i, 1.0f, i);
    r.CompactVehicleState();
    states.push_back(r);
  }
  int frame = 0;
  double sent = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    // The receive step: each client's newest state (a newer one every frame) into the buffers.
    for (int i = 0; i < kClients; ++i) {
      EventRecord& r = states[static_cast<size_t>(i)];
      r.SetArgumentFloat(1.0f + static_cast<float>(frame) / 60.0f);
      net.SendFromClient(i + 1, r);
    }
    host.ReceiveMessages();
    EventRecord own = CarSample(0, 1.0f + static_cast<float>(frame) / 60.0f, -1);
    local.Append().CopyFrom(own);
    ++frame;
    state.ResumeTiming();
    host.SendMessages(1.0 / 60.0);
    state.PauseTiming();
    incoming.Clear();
    local.Clear();
    sent += static_cast<double>(net.network.GetSent().size());
    net.network.ClearSent();
    net.DrainClients();
    state.ResumeTiming();
  }
  // Messages the host sent per step, for every client together.
  state.counters["messages"] = benchmark::Counter(sent, benchmark::Counter::kAvgIterations);
  GetNetStateBuffers().UseClock(SystemTickClock());
  profile.multiplayer.throttling.Set(throttling);
  profile.multiplayer.netConnectionType.Set(connection);
}
BENCHMARK(BM_StateBuffersHostSendStepNineClients);

}  // namespace
