// The transport's containers without contention: a packet taken from its pool and given back,
// and a packet pushed on a locked queue and popped.
#include <benchmark/benchmark.h>

#include "net/transport/delayed_packets.h"
#include "net/transport/object_pool.h"
#include "net/transport/packet.h"

namespace {
void ResetPacket(Packet& p) { p.Reset(); }
}  // namespace

static void BM_TransportPoolTakeAndGiveBack(benchmark::State& state) {
  ObjectPool<Packet> pool(16, 4, false, ResetPacket);
  for (auto _ : state) {
    Packet* p = pool.Take();
    benchmark::DoNotOptimize(p);
    pool.GiveBack(p);
  }
}
BENCHMARK(BM_TransportPoolTakeAndGiveBack);

static void BM_TransportQueuePushAndPop(benchmark::State& state) {
  Packet packet;
  PacketQueue queue;
  for (auto _ : state) {
    queue.Push(&packet);
    Packet* p = queue.Pop();
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_TransportQueuePushAndPop);
