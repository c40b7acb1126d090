// Packets held back on the delayed lists and released by the timer step, and the ping table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "net/transport/connection_record.h"
#include "net/transport/delayed_packets.h"
#include "net/transport/ping_table.h"

namespace {

// Drives the timer step that counts delayed packets down and moves due ones to the ordinary
// queues, then checks the ping samples kept per address and the member lookup built on them. A
// step in seconds becomes whole milliseconds, is taken off the countdowns, and releases a packet
// whose countdown falls below 1, the incoming list first. Lists and queues are checked by packet
// address, not content. A member's ping is found through the node address of its connection.
TEST(DelayedPackets, StepMillisecondsAreRoundedHalfUp) {
  const struct {
    double dt;
    int32_t ms;
  } cases[] = {
      {0.5, 500},
      {0.2485, 249},
      {0.0004, 0},
      {0.0005, 1},
      {0.0078125, 8},
      {10.0, 10000},
      {-0.25, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {1e12, INT32_MAX},
  };
  // 0.2485 s is 248.5 ms and gives 249, while 0.0004 s is 0.4 ms and gives 0. Negative and NaN
  // steps count as no time, and a step too large for int32_t stops at INT32_MAX.
  for (const auto& c : cases) EXPECT_EQ(DelayStepMs(c.dt), c.ms) << "dt " << c.dt;
}

// A failed send waits 750 ms: released by the first step that brings it below 1 ms, behind
// what is already queued.
TEST(DelayedPackets, ARetriedPacketRejoinsTheOutgoingTailOnceBelowOneMillisecond) {
  // Declared before the queues, so the packets outlive the containers that hold their addresses.
  Packet queuedA, queuedB, retried;
  PacketQueue incoming, outgoing;
  DelayedPacketList delayedIncoming, delayedOutgoing;
  ASSERT_TRUE(outgoing.Push(&queuedA));
  ASSERT_TRUE(outgoing.Push(&queuedB));
  ASSERT_TRUE(delayedOutgoing.Put(&retried, DelayedPacketList::kRetryDelayMs));

  const struct {
    double dt;
    int32_t countdownAfter;  // -1: released
  } steps[] = {{0.5, 250}, {0.2485, 1}, {0.0, 1}, {0.0004, 1}, {0.0005, -1}};
  // 750 - 500 = 250, then 250 - 249 = 1, which is not yet due. Steps of 0 and 0.4 ms take nothing
  // off; 0.5 ms rounds to 1, brings the countdown to 0 and releases the packet.
  for (const auto& s : steps) {
    ReleaseDelayedPackets(s.dt, delayedIncoming, incoming, delayedOutgoing, outgoing);
    if (s.countdownAfter >= 0) {
      EXPECT_EQ(delayedOutgoing.GetCountdown(0), s.countdownAfter) << "after " << s.dt;
      EXPECT_EQ(outgoing.GetCount(), 2u) << "after " << s.dt;
    } else {
      EXPECT_EQ(delayedOutgoing.GetCount(), 0u);
      ASSERT_EQ(outgoing.GetCount(), 3u);
      EXPECT_EQ(outgoing.GetEntry(2), &retried);
    }
  }
  EXPECT_EQ(incoming.GetCount(), 0u);
  EXPECT_EQ(outgoing.Pop(), &queuedA);
  EXPECT_EQ(outgoing.Pop(), &queuedB);
  EXPECT_EQ(outgoing.Pop(), &retried);
}

TEST(DelayedPackets, IncomingIsReleasedBeforeOutgoingAndOnlyDuePacketsLeave) {
  Packet in1, in2, out1, out2;
  DelayedPacketList delayedIncoming, delayedOutgoing;
  ASSERT_TRUE(delayedOutgoing.Put(&out1, 10));
  ASSERT_TRUE(delayedOutgoing.Put(&out2, 500));
  ASSERT_TRUE(delayedIncoming.Put(&in1, 400));
  ASSERT_TRUE(delayedIncoming.Put(&in2, 10));
  // Pop answers nullptr for an empty list, so a stored null could not be told from the end.
  EXPECT_FALSE(delayedIncoming.Put(nullptr, 10));
  // One queue for both shows the order of the two releases.
  PacketQueue both;
  // 20 ms pass: both 10 ms packets are due, 400 becomes 380 and 500 becomes 480. in2 leaves
  // although in1 was put in earlier and still waits.
  ReleaseDelayedPackets(0.02, delayedIncoming, both, delayedOutgoing, both);
  ASSERT_EQ(both.GetCount(), 2u);
  EXPECT_EQ(both.GetEntry(0), &in2);
  EXPECT_EQ(both.GetEntry(1), &out1);
  EXPECT_EQ(delayedIncoming.GetCountdown(0), 380);
  // out2 has moved up from index 1 to 0, so index 1 is now past the end and reads -1.
  EXPECT_EQ(delayedOutgoing.GetCountdown(0), 480);
  EXPECT_EQ(delayedOutgoing.GetCountdown(1), -1);

  // Emptying a delayed list hands its packets back in order.
  EXPECT_EQ(delayedIncoming.Pop(), &in1);
  EXPECT_EQ(delayedIncoming.Pop(), nullptr);
  EXPECT_EQ(delayedOutgoing.Pop(), &out2);
}

TEST(PingTable, RecordReadAndClear) {
  PingTable table;
  const uint32_t addr = 0x0A000001;
  for (uint32_t ms : {10u, 20u, 30u}) ASSERT_TRUE(table.Record(addr, ms));
  PingEntry e;
  ASSERT_TRUE(table.GetEntry(addr, &e));
  EXPECT_EQ(e.last, 30u);
  EXPECT_EQ(e.sum, 60u);
  EXPECT_EQ(e.count, 3u);
  EXPECT_EQ(table.GetLast(addr), 30u);
  // An unlisted address also reads as 0; only GetEntry tells it from a real sample of 0.
  EXPECT_EQ(table.GetLast(0x0A000002), 0u);
  EXPECT_FALSE(table.GetEntry(0x0A000002, &e));

  // Clearing zeroes the samples but keeps the address listed, so GetEntry still succeeds.
  ASSERT_TRUE(table.ClearEntry(addr));
  ASSERT_TRUE(table.GetEntry(addr, &e));
  EXPECT_EQ(e.last, 0u);
  EXPECT_EQ(e.sum, 0u);
  EXPECT_EQ(e.count, 0u);
  EXPECT_FALSE(table.ClearEntry(0x0A000002));

  // The sum stops at the largest value rather than wrapping.
  ASSERT_TRUE(table.Record(addr, 0xFFFFFFF0u));
  // The true sum, 0x100000010, would wrap to 0x10. The count still rises.
  ASSERT_TRUE(table.Record(addr, 0x20u));
  ASSERT_TRUE(table.GetEntry(addr, &e));
  EXPECT_EQ(e.sum, 0xFFFFFFFFu);
  EXPECT_EQ(e.count, 2u);
}

TEST(PingTable, ASixtyFifthAddressIsIgnored) {
  PingTable table;
  for (uint32_t i = 0; i < PingTable::kMaxEntries; ++i) ASSERT_TRUE(table.Record(0x0A000000 + i, i));
  EXPECT_EQ(table.GetCount(), 64u);
  EXPECT_FALSE(table.Record(0x0B000000, 50));
  EXPECT_EQ(table.GetCount(), 64u);
  EXPECT_EQ(table.GetLast(0x0B000000), 0u);
  // Addresses already listed still take samples.
  EXPECT_TRUE(table.Record(0x0A000003, 99));
  EXPECT_EQ(table.GetLast(0x0A000003), 99u);
}

TEST(PingTable, AMembersPingIsTheLastValueOfItsConnectionsAddress) {
  PingTable table;
  ConnectionRecord connection;
  // The table is keyed by address alone; the port plays no part.
  connection.nodeAddress = SocketAddress::Ipv4(0xC0A80005, 3397);
  ASSERT_TRUE(table.Record(0xC0A80005, 42));
  ASSERT_TRUE(table.Record(0xC0A80005, 45));
  LockedList<SessionMember> members;
  auto linked = std::make_unique<SessionMember>();
  linked->connection = &connection;
  ASSERT_TRUE(members.Append(std::make_unique<SessionMember>().release(), true));
  ASSERT_TRUE(members.Append(linked.release(), true));
  const struct {
    uint32_t n;
    uint32_t ping;
  } cases[] = {{0, 0}, {1, 45}, {2, 0}};
  // Member 0 has no connection, member 1 gives its last sample, and 2 is past the end.
  for (const auto& c : cases) EXPECT_EQ(GetMemberPing(members, table, c.n), c.ping) << "member " << c.n;
}

}  // namespace
