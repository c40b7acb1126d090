// The transport's pools: block growth, last-in-first-out reuse, resets on give-back, failed
// block allocations, the bundles in use and a two-thread packet round trip.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "net/transport/bundles_in_use.h"
#include "net/transport/delayed_packets.h"
#include "net/transport/object_pool.h"
#include "net/transport/transport_lists.h"
#include "net/transport/transport_pools.h"

namespace {

TEST(TransportPools, SeventeenPacketsMakeASecondBlockOfFourAndAllTwentyStay) {
  TransportPools pools;
  ObjectPool<Packet>& packets = pools.Packets();
  EXPECT_EQ(packets.GetBlockCount(), 1u);
  EXPECT_EQ(packets.GetObjectCount(), 16u);

  std::vector<Packet*> taken;
  for (int i = 0; i < 17; ++i) {
    Packet* p = pools.AllocPacket();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->GetDestinations(), nullptr);
    taken.push_back(p);
  }
  for (ObjectPool<Packet>* pool : {&packets}) {
    EXPECT_EQ(pool->GetBlockCount(), 2u);
    EXPECT_EQ(pool->GetObjectCount(), 20u);
    EXPECT_EQ(pool->GetFreeCount(), 3u);
  }
  EXPECT_EQ(pools.AddressLists().GetObjectCount(), 20u);
  EXPECT_EQ(pools.AddressLists().GetFreeCount(), 3u);

  // Dirty the last one: the pool must hand it out fresh.
  Packet* last = taken.back();
  AddressList* lastDestinations = last->GetDestinations();
  last->SetHeader(0, 11, 1, 2, 77);
  const uint8_t bytes[] = {1, 2, 3};
  last->AppendPayload(bytes, sizeof bytes);
  last->SetSendAttempts(3);
  lastDestinations->AddNodeId(5);
  lastDestinations->SetAllNodes(true);

  for (Packet* p : taken) ASSERT_TRUE(pools.FreePacket(p));
  EXPECT_EQ(packets.GetBlockCount(), 2u);
  EXPECT_EQ(packets.GetObjectCount(), 20u);
  EXPECT_EQ(packets.GetFreeCount(), 20u);
  EXPECT_EQ(pools.AddressLists().GetFreeCount(), 20u);

  // Last given back, first taken: the same packet and the same destination list, both reset.
  Packet* again = pools.AllocPacket();
  ASSERT_EQ(again, last);
  EXPECT_EQ(again->GetDestinations(), lastDestinations);
  EXPECT_EQ(again->GetApplicationFlag(), 1u);
  EXPECT_EQ(again->GetKind(), 0u);
  EXPECT_EQ(again->GetValue(), 0u);
  EXPECT_EQ(again->GetPayloadSize(), 0u);
  EXPECT_EQ(again->GetSendAttempts(), 0);
  EXPECT_FALSE(again->GetDestinations()->IsAllNodes());
  EXPECT_EQ(again->GetDestinations()->GetNodeIdCount(), 0u);
  EXPECT_TRUE(pools.FreePacket(again));
}

// Objects at the start, takes that need a second block, objects after them.
template <class T>
void ExpectGrowth(ObjectPool<T>& pool, const char* name, uint32_t atStart, uint32_t takes, uint32_t after) {
  EXPECT_EQ(pool.GetObjectCount(), atStart) << name;
  for (uint32_t i = 0; i < takes; ++i) ASSERT_NE(pool.Take(), nullptr) << name;
  EXPECT_EQ(pool.GetObjectCount(), after) << name;
  EXPECT_EQ(pool.GetBlockCount(), 2u) << name;
  EXPECT_EQ(pool.GetFreeCount(), after - takes) << name;
}

TEST(TransportPools, BlockSizesAndTheBundlePoolMadeAtFirstTake) {
  TransportPools pools;
  ExpectGrowth(pools.AddressLists(), "address lists", 16, 17, 20);
  ExpectGrowth(pools.SessionDescs(), "session descriptions", 2, 3, 4);
  ExpectGrowth(pools.Connections(), "connections", 2, 3, 4);
  // No bundle block until one is needed; then two, then two more.
  ExpectGrowth(pools.Bundles(), "bundles", 0, 3, 4);
}

TEST(ObjectPool, AFailedBlockLeavesThePoolAsItWasAndUsable) {
  bool fail = false;
  uint32_t asked = 0;
  ObjectPool<Packet> pool(2, 4, false, nullptr, [&](uint32_t count) -> std::unique_ptr<Packet[]> {
    ++asked;
    if (fail) return nullptr;
    return std::unique_ptr<Packet[]>(new Packet[count]);
  });
  Packet* a = pool.Take();
  Packet* b = pool.Take();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  fail = true;
  EXPECT_EQ(pool.Take(), nullptr);
  EXPECT_EQ(pool.GetBlockCount(), 1u);
  EXPECT_EQ(pool.GetObjectCount(), 2u);
  EXPECT_EQ(pool.GetFreeCount(), 0u);
  // What is given back can still be had while blocks cannot.
  ASSERT_TRUE(pool.GiveBack(b));
  EXPECT_EQ(pool.Take(), b);
  fail = false;
  Packet* c = pool.Take();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(pool.GetBlockCount(), 2u);
  EXPECT_EQ(pool.GetObjectCount(), 6u);
  EXPECT_EQ(pool.GetFreeCount(), 3u);
  EXPECT_EQ(asked, 3u);

  // A pool whose first block failed makes it at the first take that can have it.
  fail = true;
  ObjectPool<Packet> late(16, 4, false, nullptr, [&](uint32_t count) -> std::unique_ptr<Packet[]> {
    if (fail) return nullptr;
    return std::unique_ptr<Packet[]>(new Packet[count]);
  });
  EXPECT_EQ(late.GetObjectCount(), 0u);
  EXPECT_EQ(late.Take(), nullptr);
  fail = false;
  EXPECT_NE(late.Take(), nullptr);
  EXPECT_EQ(late.GetObjectCount(), 16u);
}

TEST(ObjectPool, GivingBackMoreThanWasTakenIsRefused) {
  ObjectPool<AddressList> pool(2, 2);
  AddressList* a = pool.Take();
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(pool.GiveBack(a));
  EXPECT_FALSE(pool.GiveBack(a));
  EXPECT_FALSE(pool.GiveBack(nullptr));
  EXPECT_EQ(pool.GetFreeCount(), 2u);
  // Each object is handed out once.
  AddressList* x = pool.Take();
  AddressList* y = pool.Take();
  EXPECT_NE(x, y);
}

TEST(TransportPools, FoundSessionsAllGoBackToTheirPool) {
  TransportPools pools;
  LockedList<SessionDesc> found;
  for (int i = 0; i < 3; ++i) {
    SessionDesc* d = pools.AllocSessionDesc();
    ASSERT_NE(d, nullptr);
    d->SetName("race night");
    ASSERT_TRUE(found.Push(d));
  }
  EXPECT_EQ(pools.SessionDescs().GetFreeCount(), 1u);
  EXPECT_EQ(pools.FreeFoundSessions(found), 3u);
  EXPECT_EQ(found.GetCount(), 0u);
  EXPECT_EQ(pools.SessionDescs().GetFreeCount(), 4u);
  SessionDesc* reused = pools.AllocSessionDesc();
  ASSERT_NE(reused, nullptr);
  EXPECT_EQ(reused->name[0], '\0');
}

TEST(BundlesInUse, ThreeDestinationsFromAPoolOfTwoAndAFreedBundleIsReused) {
  TransportPools pools;
  BundlesInUse inUse;
  const SocketAddress a = SocketAddress::Ipv4(0x0A000001, 3397);
  const SocketAddress b = SocketAddress::Ipv4(0x0A000002, 3397);
  const SocketAddress c = SocketAddress::Ipv4(0x0A000001, 3398);
  const SocketAddress d = SocketAddress::Ipv4(0x0A000004, 3397);

  Bundle* ba = inUse.Acquire(a, pools.Bundles());
  Bundle* bb = inUse.Acquire(b, pools.Bundles());
  EXPECT_EQ(pools.Bundles().GetObjectCount(), 2u);
  Bundle* bc = inUse.Acquire(c, pools.Bundles());
  ASSERT_NE(ba, nullptr);
  ASSERT_NE(bb, nullptr);
  ASSERT_NE(bc, nullptr);
  EXPECT_NE(ba, bb);
  EXPECT_NE(bb, bc);
  EXPECT_NE(ba, bc);
  EXPECT_EQ(inUse.GetCount(), 3u);
  EXPECT_EQ(pools.Bundles().GetBlockCount(), 2u);
  EXPECT_EQ(pools.Bundles().GetObjectCount(), 4u);
  EXPECT_EQ(bc->destination, c);

  // A destination keeps its bundle.
  EXPECT_EQ(inUse.Acquire(a, pools.Bundles()), ba);

  Packet small;
  ASSERT_TRUE(bb->writer.Append(small, BundleWriter::kCapacity));
  ASSERT_TRUE(inUse.Free(b));
  EXPECT_FALSE(inUse.Free(b));
  EXPECT_EQ(bb->writer.GetCount(), 0u);
  // The freed bundle serves the next new destination; nothing more is taken from the pool.
  EXPECT_EQ(inUse.Acquire(d, pools.Bundles()), bb);
  EXPECT_EQ(bb->destination, d);
  EXPECT_EQ(inUse.GetCount(), 3u);
  EXPECT_EQ(pools.Bundles().GetFreeCount(), 1u);

  inUse.ReturnAll(pools.Bundles());
  EXPECT_EQ(inUse.GetCount(), 0u);
  EXPECT_EQ(pools.Bundles().GetFreeCount(), 4u);
}

// Leaving a session: every packet still queued or delayed goes back to its pool.
TEST(TransportLists, EveryQueuedOrDelayedPacketGoesBackToThePool) {
  TransportPools pools;
  TransportLists lists;
  Packet* p[5];
  for (Packet*& q : p) {
    q = pools.AllocPacket();
    ASSERT_NE(q, nullptr);
  }
  ASSERT_TRUE(lists.outgoing.Push(p[0]));
  ASSERT_TRUE(lists.outgoing.Push(p[1]));
  ASSERT_TRUE(lists.incoming.Push(p[2]));
  ASSERT_TRUE(lists.delayedOutgoing.Put(p[3], DelayedPacketList::kRetryDelayMs));
  ASSERT_TRUE(lists.delayedIncoming.Put(p[4], 100));
  EXPECT_EQ(pools.Packets().GetFreeCount(), 11u);
  EXPECT_EQ(lists.FreeAllPackets(pools), 5u);
  EXPECT_EQ(lists.outgoing.GetCount() + lists.incoming.GetCount(), 0u);
  EXPECT_EQ(lists.delayedOutgoing.GetCount() + lists.delayedIncoming.GetCount(), 0u);
  EXPECT_EQ(pools.Packets().GetFreeCount(), 16u);
  EXPECT_EQ(pools.AddressLists().GetFreeCount(), 16u);
}

// One thread takes packets from the pool and queues them; this one pops them in order and
// gives them back. Bounded by the number of rounds and by a deadline.
TEST(TransportPools, PacketsCirculateBetweenTwoThreadsAndAllComeBack) {
  constexpr uint32_t kRounds = 4000;
  TransportPools pools;
  PacketQueue queue;
  uint32_t pushed = 0;
  std::thread producer([&] {
    for (uint32_t i = 0; i < kRounds; ++i) {
      Packet* p = pools.AllocPacket();
      if (p == nullptr) return;
      p->SetHeader(1, 0, 0, 0, i & 0xFFFF);
      p->GetDestinations()->AddNodeId(i);
      if (!queue.Push(p)) {
        pools.FreePacket(p);
        return;
      }
      ++pushed;
    }
  });
  uint32_t received = 0;
  bool inOrder = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (received < kRounds && std::chrono::steady_clock::now() < deadline) {
    Packet* p = queue.Pop();
    if (p == nullptr) {
      std::this_thread::yield();
      continue;
    }
    inOrder = inOrder && p->GetValue() == (received & 0xFFFF) && p->GetDestinations()->GetNodeId(0) == received;
    ASSERT_TRUE(pools.FreePacket(p));
    ++received;
  }
  producer.join();
  EXPECT_EQ(pushed, kRounds);
  EXPECT_EQ(received, kRounds);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(queue.GetCount(), 0u);
  EXPECT_EQ(pools.Packets().GetFreeCount(), pools.Packets().GetObjectCount());
  EXPECT_EQ(pools.AddressLists().GetFreeCount(), pools.AddressLists().GetObjectCount());
}

}  // namespace
