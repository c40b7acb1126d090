// NetComm's messages over in-memory links: the wire image and its delivery, the receive
// gate against hostile input, the dispatcher, chat and the host's relay between a host and
// two clients, the send step, time synchronisation, and the per-frame cap.
#include "net/netcomm_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frontend/toolkit/options.h"
#include "frontend/toolkit/tests/fake_options_world.h"
#include "net/netcomm.h"
#include "net/netcomm_link.h"
#include "net/netcomm_memory_link.h"
#include "net/session_clock.h"
#include "net/tests/netcomm_test_support.h"
#include "net/transport/packet.h"
#include "net/transport/start_params.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/event_record.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "shell/vidman.h"
#include "tests/harness/game_globals.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

using netmsg::GateResult;

// The flags a client needs to count as ready to the host. Some tests leave out one of the two to
// check that the player is then passed over.
constexpr uint32_t kReadyBound = NetComm::kPlayerBound | NetComm::kPlayerReady;

// The wire image of a header, argument and `size` payload bytes of `fill`.
std::vector<uint8_t> Wire(int cls, int type, int sizeField, size_t payload, int sub = 0, int flags = 0,
                          uint8_t fill = 'a') {
  // Only the low ten bits of `sizeField` go into the header, and `payload` is separate, so a
  // caller can build a message whose claimed size and real length disagree.
  const uint32_t header = EventRecord::ComposeHeader(cls, type, sizeField & 1023, sub, 0, flags);
  std::vector<uint8_t> bytes(8 + payload, fill);
  // The header goes out with its low byte first, which is why the tests find the sub index in the
  // low six bits of byte 0. Bytes 4 to 7, the argument, stay zero.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(header >> (8 * i));
  for (int i = 4; i < 8; ++i) bytes[i] = 0;
  return bytes;
}

// The defaults give a record that belongs to no car and takes the normal route. The header only
// claims `size` bytes, so a caller that needs a payload value has to write it afterwards.
EventRecord Control(int type, int size, int sub = EventRecord::kNoCar, int flags = netmsg::kRouteNormal) {
  EventRecord r;
  r.SetHeader(netmsg::kClassControl, type, size, sub, 1.0f, flags);
  return r;
}

// Builds a state in its expanded layout. The three floats at 40, 44 and 48 are fixed, nonzero and
// of both signs, so a test can tell whether they survive compaction as well as x, y and z.
EventRecord FullState(int sub, float time, float x, float y, float z, uint8_t statusByte = 0) {
  EventRecord r;
  r.SetHeader(netmsg::kClassVehicleState, netmsg::kStateFull, netmsg::kFullStateSize, sub, time, 0);
  r.SetU8(7, statusByte);
  r.SetF32(28, x);
  r.SetF32(32, y);
  r.SetF32(36, z);
  r.SetF32(40, 0.1f);
  r.SetF32(44, -0.7f);
  r.SetF32(48, 0.05f);
  return r;
}

// The size is the text length without a terminator, so the receiver has to take the end of the
// text from the size field. The text must fit into the record's payload, as the copy does not
// check it.
EventRecord Chat(const char* text, int sub = 0) {
  EventRecord r;
  const int n = static_cast<int>(std::strlen(text));
  r.SetHeader(netmsg::kClassControl, netmsg::kChat, n, sub, 1.0f, netmsg::kRouteEveryone);
  std::memcpy(r.Bytes() + EventRecord::kPayloadOffset, text, static_cast<size_t>(n));
  return r;
}

// Looks only at live slots and wants the whole text to match, so a line counts only with the exact
// sender prefix it was shown with.
int CountLines(const char* text) {
  int n = 0;
  for (int i = 0; i < MessageLog::kSlots; ++i) {
    const MessageLine& line = GetMessageLog().GetLine(i);
    if (line.IsLive() && std::strcmp(line.text, text) == 0) ++n;
  }
  return n;
}

// All peers run in one process and share the two race event queues, the player file, the message
// log and the game clock. Only one peer may therefore step at a time, and `Send` and `Receive`
// empty the queue they used so that the next peer does not find another's records there.
class NetMessagesTest : public NetPeersTest {
 protected:
  // A host (node 0) and two clients (nodes 1, 2): players 0-2 on slots 0-2, all ready.
  void MakeSession(int hostMode = NetComm::kModeHost) {
    // The peers are released while the network they are attached to still exists. Replacing the
    // network first would leave them on a destroyed one.
    host.reset();
    b.reset();
    c.reset();
    net = std::make_unique<MemoryNetwork>();
    // The plain relay: what the host takes goes on in its receive step.
    GetPlayerFile().multiplayer.throttling.Set(false);
    // The creation order matters: the tests use node 0 for the host, 1 for B and 2 for C as plain
    // numbers.
    host = Peer(hostMode);
    b = Peer(NetComm::kModeClient);
    c = Peer(NetComm::kModeClient);
    const char* names[] = {"A", "B", "C"};
    for (NetComm* p : {host.get(), b.get(), c.get()}) {
      // Each peer gets the same player table, with player, node and slot number equal. The host's
      // own entry is ready but not bound, unlike those of the clients.
      for (int i = 0; i < 3; ++i) p->SetPlayerForTest(i, i, i, i == 0 ? NetComm::kPlayerReady : kReadyBound, names[i]);
    }
  }

  // One peer's receive step; what it put into the first queue is returned and the queue
  // emptied, as the frame's processing would.
  std::vector<EventRecord> Receive(NetComm& peer) {
    // Whatever already stood in the first queue is returned too, ahead of what the peer adds. The
    // host also relays during this call, so a client sees another client's message only after the
    // host has had its turn.
    peer.ReceiveMessages();
    std::vector<EventRecord> got = QueueRecords(GetFirstRaceEventQueue());
    GetFirstRaceEventQueue().Clear();
    return got;
  }

  // One peer's send step with these records in the second queue.
  void Send(NetComm& peer, const std::vector<EventRecord>& records, double frameTime = 0.0) {
    // The records are copied into the queue, so the caller's own stay unchanged. `frameTime` is
    // what moves the peer's synchronisation timers; with the default 0.0 they stand still.
    for (const EventRecord& r : records) GetSecondRaceEventQueue().Append().CopyFrom(r);
    peer.SendMessages(frameTime);
    GetSecondRaceEventQueue().Clear();
  }
};

// ===== The wire image and delivery =====

TEST_F(NetMessagesTest, AFullStateTravelsCompactedAndArrivesExpandedWhileTheSentRecordStaysWhole) {
  MakeSession();
  const EventRecord state = FullState(1, 2.5f, 123.4567f, 5.4321f, -876.54f, 0x01);
  EventRecord before = state;
  ASSERT_TRUE(b->SendMessage(state, netmsg::kDeliveryDatagram, 0, 2000));
  // The record is compacted for the wire, but the caller's must stay byte for byte the same, since
  // it is still a full state for whoever reads it next.
  EXPECT_EQ(std::memcmp(state.Bytes(), before.Bytes(), EventRecord::kSize), 0);
  const std::vector<MemoryNetwork::SentMessage> sent = net->GetSent();
  ASSERT_EQ(sent.size(), 1u);
  // 48 bytes are the 8 bytes of header and argument plus the 40-byte compact payload.
  EXPECT_EQ(sent[0].bytes.size(), 48u);

  const std::vector<EventRecord> got = Receive(*host);
  ASSERT_EQ(got.size(), 1u);
  const EventRecord& r = got[0];
  EXPECT_EQ(r.GetSize(), netmsg::kFullStateSize);
  // The link field is filled in by the receiver with the sender's node, here B's node 1.
  EXPECT_EQ(r.GetLink(), 1);
  // Positions travel in steps of 1/64, about 0.0156, so 123.4567 may come back off by up to that
  // much but no more.
  const float quantum = 1.0f / 64.0f;
  EXPECT_NEAR(r.GetF32(28), 123.4567f, quantum);
  EXPECT_NEAR(r.GetF32(32), 5.4321f, quantum);
  EXPECT_NEAR(r.GetF32(36), -876.54f, quantum);
  for (int off : {40, 44, 48}) EXPECT_NEAR(r.GetF32(off), state.GetF32(off), 0.005f) << off;
}

TEST_F(NetMessagesTest, DeliveryKindsNodesAndTheTimeToLiveReachTheLibrary) {
  MakeSession();
  // Each row gives the arguments of `SendMessage` and what the link must see. A time-to-live of -1
  // becomes 0xFFFF, node -1 becomes `kAllNodes`, and kinds 1 and 2 use channel 1 while plain
  // messages use channel 0.
  struct Case {
    const char* what;
    int delivery;
    int32_t node;
    int ttl;
    int channel;
    bool reliable;
    uint32_t to, value;
    std::vector<uint32_t> receivers;
  } cases[] = {
      {"guaranteed to one node", 2, 2, -1, 1, true, 2, 0xFFFF, {2}},
      {"datagram to one node", 1, 1, 1000, 1, false, 1, 1000, {1}},
      {"plain to every node", 0, -1, 2000, 0, false, NetLink::kAllNodes, 2000, {1, 2}},
      {"an unknown kind is plain", 7, 1, -1, 0, false, 1, 0xFFFF, {1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    net->ClearSent();
    EventRecord r = Control(40, 0, EventRecord::kNoCar, netmsg::kRouteEveryone);
    ASSERT_TRUE(host->SendMessage(r, k.delivery, k.node, k.ttl));
    const auto sent = net->GetSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].channel, k.channel);
    EXPECT_EQ(sent[0].reliable, k.reliable);
    EXPECT_EQ(sent[0].to, k.to);
    EXPECT_EQ(sent[0].value, k.value);
    std::vector<uint32_t> receivers;
    // `Receive` empties the shared queue, so a record that B took cannot be counted as C's.
    if (!Receive(*b).empty()) receivers.push_back(1);
    if (!Receive(*c).empty()) receivers.push_back(2);
    EXPECT_EQ(receivers, k.receivers);
  }
  // A control message sent reliably without a time-to-live: the library's header bytes.
  net->ClearSent();
  ASSERT_TRUE(host->SendMessage(Control(netmsg::kClaimAccepted, 0), netmsg::kDeliveryGuaranteed, 1, -1));
  const auto sent = net->GetSent();
  ASSERT_EQ(sent.size(), 1u);
  Packet packet;
  // The packet header is built from what the link was handed, which ties the delivery kind,
  // channel and missing time-to-live to the exact bytes expected.
  packet.SetHeader(1, 0, sent[0].reliable ? 1 : 0, static_cast<uint32_t>(sent[0].channel), sent[0].value);
  const std::array<uint8_t, 4> golden = {0x01, 0xFA, 0xFF, 0x0F};
  ASSERT_EQ(packet.GetHeaderSize(), 4u);
  EXPECT_EQ(std::memcmp(packet.GetHeaderBytes(), golden.data(), 4), 0);
  // Without a started library nothing is sent.
  NetComm idle;
  EXPECT_FALSE(idle.SendMessage(Control(40, 0), 1, -1, -1));
}

// ===== The receive gate =====

TEST_F(NetMessagesTest, TheGateDropsHostileMessagesAndCountsThem) {
  MakeSession();
  // `from` is the node the message claims to come from, with 0 for the host; `atClient` picks the
  // receiving side. Both matter because some types are accepted only from the host or only by one
  // side.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t from;
    bool atClient;  // sent to client B, else to the host
  };
  std::vector<Case> cases = {
      {"7 bytes", std::vector<uint8_t>(7, 0), 1, false},
      {"141 bytes", Wire(4, 40, 133, 133), 1, false},
      {"size field 133", Wire(4, 40, 133, 132), 1, false},
      {"size field 1023", Wire(4, 40, 1023, 132), 1, false},
      {"length disagrees with the size field", Wire(4, 40, 10, 12), 1, false},
      {"a chat of 132 characters without terminator", Wire(4, 6, 132, 132, 0, 3), 1, false},
      {"an empty chat", Wire(4, 6, 0, 0, 0, 3), 1, false},
      {"a boot from a client's node", Wire(4, 32, 4, 4), 2, true},
      {"a time sync from a client's node", Wire(4, 51, 2, 2), 2, true},
      {"a server verify sent to a host", Wire(4, 4, 44, 44), 1, false},
  };
  // Each sized type one byte short and one long.
  struct Sized {
    int cls, type, size;
  } sized[] = {{1, 0, 40}, {1, 0, 52}, {1, 7, 14}, {4, 0, 0}, {4, 3, 0}, {4, 2, 42}, {4, 4, 44},
               {4, 32, 4}, {4, 35, 2}, {4, 51, 2}, {4, 36, 17}, {4, 48, 132}, {4, 49, 0}};
  for (const Sized& s : sized) {
    // Types that `IsClientOnlyControlType` names are tried at the host and the rest at B, so that
    // the wrong size is the reason for the refusal and not the wrong side.
    const bool atClient = !(s.cls == 4 && netmsg::IsClientOnlyControlType(s.type));
    for (int delta : {-1, 1}) {
      const int n = s.size + delta;
      // Five of the 26 variants are skipped: -1 for the three types of size 0, 18 for type 36 and
      // 133 for type 48. That leaves 21, which with the ten rows above makes 31 cases.
      if (n < 0 || n == 40 || n == 52 || n == 17 + 1 || n > 132) continue;  // other valid sizes
      cases.push_back({"a sized type off by one", Wire(s.cls, s.type, n, static_cast<size_t>(n)), 0, atClient});
    }
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // This asks the gate directly. The fourth argument says whether the receiver is a host, the
    // fifth whether the sender is one.
    EXPECT_NE(netmsg::CheckMessage(k.bytes.data(), k.bytes.size(), k.from, !k.atClient, k.from == 0, nullptr),
              GateResult::kTaken);
  }
  // The same through the real road: a stranger's link sends every message to its target, and
  // the host's own messages are handed to B as from the host's node.
  std::unique_ptr<NetLink> raw = net->MakeLink();
  ASSERT_TRUE(raw->Start(StartParams(), nullptr));
  // The link counts as connected but has no entry in any player table, so its messages arrive as
  // those of a stranger.
  net->SetConnectionState(raw->GetLocalNodeId(), NetLink::kStateConnected);
  std::vector<EventRecord> fromHost;
  for (const Case& k : cases) {
    ASSERT_EQ(raw->SendMessage(k.bytes.data(), k.bytes.size(), k.atClient ? 1u : 0u, false), 0) << k.what;
    if (k.from == 0 && k.bytes.size() >= 8) {
      EventRecord r;
      // The copy stops at the link field, which is the receiver's to fill and must not come from
      // message bytes.
      std::memcpy(r.Bytes(), k.bytes.data(), std::min<size_t>(k.bytes.size(), EventRecord::kLinkOffset));
      fromHost.push_back(r);
    }
  }
  b->HandReceivedRecords(fromHost);
  // Taken before B receives anything, because a malformed time sync that slipped through would
  // show up as a change in these two values.
  const float tolerance = b->GetSyncTolerance(), resync = b->GetResyncDelay();
  EXPECT_TRUE(Receive(*host).empty());
  EXPECT_TRUE(Receive(*b).empty());
  // Every bad message must be counted exactly once. The 31 sent over the link and the 21 handed
  // over as the host's make 52.
  EXPECT_EQ(host->GetDroppedMessageCount() + b->GetDroppedMessageCount(),
            static_cast<long>(cases.size() + fromHost.size()));
  EXPECT_TRUE(host->GetPendingChatLines().empty());
  EXPECT_TRUE(b->GetPendingChatLines().empty());
  EXPECT_EQ(b->GetSyncTolerance(), tolerance);
  EXPECT_EQ(b->GetResyncDelay(), resync);
  raw->Stop();
}


// ===== The dispatcher =====

TEST_F(NetMessagesTest, TheDispatcherConsumesQueuesOrDropsEachKindOfRecord) {
  std::unique_ptr<NetComm> peer = Peer(NetComm::kModeClient);
  VehicleSlot* car = GetDynMan().GetSlotById(2);
  // Slot 2 has to be a networked car for the state rows, since a received state acts on a car that
  // another machine drives.
  car->GetVehicle().SetControlMode(kModeNetworked, 0);
  EventRecord wire = FullState(2, 7.5f, 10.0f, 1.0f, -20.0f, 0x01);
  wire.CompactVehicleState();
  EventRecord otherMode = Control(40, 0);
  // The game mode sits in four bits from bit 22. Only these are replaced, so the record differs
  // from an accepted one in nothing but its mode.
  otherMode.SetHeaderBits((otherMode.GetHeader() & ~(15u << 22)) | (3u << 22));
  // `consumed` and `queued` are checked apart because a record can be consumed without being
  // queued: types 0 and 1 of class 4 are taken and leave nothing for the race queue. A dropped
  // record gives false and an empty queue.
  struct Case {
    const char* what;
    EventRecord record;
    int session;
    float trackChange;
    bool consumed;
    int queued;  // records in the first queue afterwards
  } cases[] = {
      {"a 40-byte state", wire, 0, 0.0f, true, 1},
      {"a state from slot 11", FullState(11, 1.0f, 0, 0, 0), 0, 0.0f, false, 0},
      {"a compact state", [] {
         EventRecord r;
         r.SetHeader(1, 7, 14, 2, 9.25f, 0);
         return r;
       }(), 0, 0.0f, true, 1},
      {"type 0 of class 4", Control(0, 0), 0, 0.0f, true, 0},
      {"type 1 of class 4", Control(1, 0), 0, 0.0f, true, 0},
      {"a race event of class 4", Control(40, 0), 0, 0.0f, true, 1},
      {"an unknown class", [] {
         EventRecord r;
         r.SetHeader(9, 3, 0, 63, 1.0f, 0);
         return r;
       }(), 0, 0.0f, true, 1},
      {"routing 3 while the track changes", Control(40, 0, 63, 3), 0, 12.5f, true, 1},
      {"routing 0 while the track changes", Control(40, 0), 0, 12.5f, false, 0},
      {"another game mode", otherMode, 0, 0.0f, false, 0},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.what);
    GetFirstRaceEventQueue().Clear();
    // While a delay is running only records with routing 3 get through, as the two rows with 12.5
    // show.
    peer->SetTrackChangeDelayForTest(k.trackChange);
    EXPECT_EQ(peer->DispatchMessage(k.record), k.consumed);
    const std::vector<EventRecord> q = QueueRecords(GetFirstRaceEventQueue());
    ASSERT_EQ(static_cast<int>(q.size()), k.queued);
  }
  peer->SetTrackChangeDelayForTest(0.0f);
  // The wire state was expanded before anything read it.
  GetFirstRaceEventQueue().Clear();
  // The dispatcher expands the record it is given in place, so it gets a copy and `wire` stays
  // compact.
  EventRecord again = wire;
  ASSERT_TRUE(peer->DispatchMessage(again));
  EXPECT_EQ(again.GetSize(), netmsg::kFullStateSize);
  EXPECT_NEAR(again.GetF32(28), 10.0f, 1.0f / 64.0f);
  EXPECT_EQ(QueueRecords(GetFirstRaceEventQueue())[0].GetSize(), netmsg::kFullStateSize);
  // The table has already moved this car's time on to 9.25 with the compact state. That it is back
  // at 7.5 shows that the time is taken from the latest record to arrive, even if it is older.
  EXPECT_EQ(car->GetLastMessageTime(), 7.5f);
  EventRecord compact;
  compact.SetHeader(1, 7, 14, 2, 9.25f, 0);
  peer->DispatchMessage(compact);
  EXPECT_EQ(car->GetLastMessageTime(), 9.25f);
}

TEST_F(NetMessagesTest, ANetworkedCarTakesItsFlagsFromTheStateExceptInQualifying) {
  std::unique_ptr<NetComm> peer = Peer(NetComm::kModeClient);
  VehicleSlot* car = GetDynMan().GetSlotById(3);
  car->GetVehicle().SetControlMode(kModeNetworked, 0);
  VehicleSlot* local = GetDynMan().GetSlotById(4);
  // Slot 4 is not set to networked, so it stands for a car this machine drives. It starts out
  // collidable, and each state sent for it has a status of 0 that would clear the flag if it were
  // applied.
  local->SetCollidable(true);
  struct Case {
    int session;
    uint8_t status;
    bool on;
  } cases[] = {{0, 0x01, true}, {0, 0x00, false}, {0, 0xFE, false}, {5, 0x01, false}, {7, 0x01, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "session " << k.session << " status " << int(k.status));
    GetGame().SetSession(k.session);
    EventRecord r = FullState(3, 1.0f, 0, 0, 0, k.status);
    peer->DispatchMessage(r);
    EXPECT_EQ((car->GetFlags() & VehicleSlot::kFlagCollidable) != 0, k.on);
    EXPECT_EQ((car->GetFlags() & VehicleSlot::kFlagInputControl) != 0, k.on);
    EventRecord mine = FullState(4, 1.0f, 0, 0, 0, 0x00);
    peer->DispatchMessage(mine);
    EXPECT_NE(local->GetFlags() & VehicleSlot::kFlagCollidable, 0u) << "a car this machine drives keeps its flags";
  }
}

TEST_F(NetMessagesTest, AFullFirstQueueLosesOnlyTheNewestRecord) {
  std::unique_ptr<NetComm> peer = Peer(NetComm::kModeClient);
  EventQueue& q = GetFirstRaceEventQueue();
  // Each record carries its position as payload, so the check at the end finds a lost, overwritten
  // or reordered record and not just a wrong count.
  for (int i = 0; i < EventQueue::kCapacity; ++i) {
    EventRecord r = Control(40, 4);
    r.SetU32(0, static_cast<uint32_t>(i));
    ASSERT_TRUE(peer->DispatchMessage(r));
  }
  const long drops = q.GetDropCount();
  EventRecord extra = Control(40, 4);
  extra.SetU32(0, 99999);
  peer->DispatchMessage(extra);
  // The refused record is seen in the drop counter, while the queue still holds 0 up to its
  // capacity less one and 99999 is nowhere in it.
  EXPECT_EQ(q.GetDropCount(), drops + 1);
  const std::vector<EventRecord> kept = QueueRecords(q);
  ASSERT_EQ(static_cast<int>(kept.size()), EventQueue::kCapacity);
  for (int i = 0; i < EventQueue::kCapacity; ++i) ASSERT_EQ(kept[static_cast<size_t>(i)].GetU32(0), static_cast<uint32_t>(i));
}

// ===== Chat and the relay between a host and two clients =====

TEST_F(NetMessagesTest, ChatReachesEveryOtherPeerOnceWithItsSendersName) {
  // Pausing or switching off the option keeps a line out of the message log only. It is still
  // queued, relayed and held for the front end in all three rows.
  struct Case {
    const char* what;
    bool paused, allowInCar, inLog;
  } cases[] = {{"shown", false, true, true}, {"paused", true, true, false}, {"option off", false, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The session is rebuilt for each row, because pending lines left over from the row before
    // would spoil the count of one.
    MakeSession();
    GetMessageLog().Clear();
    GetGame().SetPaused(k.paused ? 1 : 0);
    GetPlayerFile().multiplayer.allowChatInCar.Set(k.allowInCar);
    Send(*b, {Chat("hello")});
    // The host has to go before C, since it is the host's receive step that passes B's line on.
    ASSERT_EQ(Receive(*host).size(), 1u);
    EXPECT_TRUE(Receive(*b).empty());
    ASSERT_EQ(Receive(*c).size(), 1u);
    EXPECT_TRUE(Receive(*c).empty()) << "once only";
    for (NetComm* p : {host.get(), c.get()}) {
      ASSERT_EQ(p->GetPendingChatLines().size(), 1u);
      EXPECT_EQ(p->GetPendingChatLines()[0], "B: hello");
    }
    EXPECT_TRUE(b->GetPendingChatLines().empty());
    // The host and C write to the same log, so the line may stand there more than once; only its
    // presence is checked.
    EXPECT_EQ(CountLines("B: hello") > 0, k.inLog);
    // The update step hands the pending lines to the front end: a connected client's chat
    // list.
    FakeOptionsWorld frontEnd;
    frontEnd.networkMode = 3;
    GetOptions().SetWorld(&frontEnd);
    c->Update(0.0);
    // The options hold a plain pointer to `frontEnd`, which lives only for this pass of the loop,
    // so it is taken back before the object goes away.
    GetOptions().SetWorld(nullptr);
    EXPECT_TRUE(c->GetPendingChatLines().empty());
    ASSERT_FALSE(frontEnd.listRows.empty());
    EXPECT_EQ(frontEnd.listRows.back(), std::make_pair(12, std::string("B: hello")));
    GetGame().SetPaused(0);
    harness::RenewGameGlobals();
  }
}

TEST_F(NetMessagesTest, ChatTextCannotForgeLinesAndThePendingLinesStayBounded) {
  MakeSession();
  GetPlayerFile().multiplayer.allowChatInCar.Set(true);
  Send(*b, {Chat("a\nb|c\rd")});
  Receive(*host);
  ASSERT_EQ(host->GetPendingChatLines().size(), 1u);
  // A line feed and a carriage return each turn into a space and the bar is left out, so a chat
  // text cannot start a second line that seems to come from someone else.
  EXPECT_EQ(host->GetPendingChatLines()[0], "B: a bc d");
  for (int i = 0; i < 40; ++i) Send(*b, {Chat(std::to_string(i).c_str())});
  Receive(*host);
  ASSERT_EQ(host->GetPendingChatLines().size(), NetComm::kPendingChatLines);
  EXPECT_EQ(host->GetPendingChatLines().back(), "B: 39");
  // With the first line, 41 lines came in and 32 are kept. The nine oldest go, which are "a bc d"
  // and 0 to 7, so the front is 8 and the back 39.
  EXPECT_EQ(host->GetPendingChatLines().front(), "B: 8");
}

TEST_F(NetMessagesTest, RaceControlTextsShowWithoutANameAndStrangersCannotSpeakAsRaceControl) {
  MakeSession();
  GetMessageLog().Clear();
  const char* text = "Withholding Green Flag Until Track Order Has Settled";
  Send(*host, {Chat(text, netmsg::kRaceControlSender)});
  ASSERT_EQ(Receive(*b).size(), 1u);
  ASSERT_EQ(b->GetPendingChatLines().size(), 1u);
  // The text comes without a "name: " prefix because its sub index is `kRaceControlSender`, not a
  // player's slot.
  EXPECT_EQ(b->GetPendingChatLines()[0], text);
  EXPECT_EQ(CountLines(text), 1);
  // A node that is no player reaches the host with sub index 63: dropped, not race control.
  host->SetPlayerForTest(2, -1, -1, 0, nullptr);
  const long drops = host->GetDroppedMessageCount();
  Send(*c, {Chat("I am race control", 0)});
  EXPECT_TRUE(Receive(*host).empty());
  EXPECT_EQ(host->GetDroppedMessageCount(), drops + 1);
  EXPECT_TRUE(host->GetPendingChatLines().empty());
}

TEST_F(NetMessagesTest, ADedicatedHostGivesChatToItsCommandHandlerFirst) {
  MakeSession(NetComm::kModeDedicatedHost);
  std::vector<std::pair<std::string, int32_t>> seen;
  // Returning true means the handler has dealt with the line. It is then neither queued, kept as
  // pending nor relayed; on false it goes the normal way.
  host->SetChatCommandHandler([&](const char* text, int32_t node) {
    seen.emplace_back(text, node);
    return std::strcmp(text, "/vote restart") == 0;
  });
  Send(*b, {Chat("/vote restart")});
  EXPECT_TRUE(Receive(*host).empty()) << "a taken line is consumed";
  EXPECT_TRUE(host->GetPendingChatLines().empty());
  Send(*b, {Chat("hi all")});
  EXPECT_EQ(Receive(*host).size(), 1u);
  EXPECT_EQ(host->GetPendingChatLines().size(), 1u);
  // The handler is asked about every line, also the one it does not take, and gets the sender's
  // node, here 1 for B.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair<std::string, int32_t>{"/vote restart", 1}));
  EXPECT_EQ(Receive(*c).size(), 1u) << "only the line not taken is relayed";
}

TEST_F(NetMessagesTest, StatesAndEventsTakeTheRoadTheirRoutingGives) {
  MakeSession();
  // C is bound but not yet active.
  host->SetPlayerForTest(2, 2, 2, kReadyBound | NetComm::kPlayerNotActive, "C");
  // A state posted by B for its car reaches A and the active players once, never B again.
  Send(*b, {FullState(1, 1.0f, 1, 2, 3)});
  std::vector<EventRecord> atHost = Receive(*host);
  ASSERT_EQ(atHost.size(), 1u);
  EXPECT_EQ(atHost[0].GetSubIndex(), 1);
  EXPECT_TRUE(Receive(*c).empty()) << "C is not active yet";
  EXPECT_TRUE(Receive(*b).empty());
  host->SetPlayerForTest(2, 2, 2, kReadyBound, "C");
  Send(*b, {FullState(1, 1.1f, 1, 2, 3)});
  Receive(*host);
  std::vector<EventRecord> atC = Receive(*c);
  ASSERT_EQ(atC.size(), 1u);
  EXPECT_EQ(atC[0].GetSubIndex(), 1);
  EXPECT_TRUE(Receive(*b).empty());

  // B never speaks for another car: a record for slot 5 leaves as slot 1; the pace car's slot
  // and "no car" stay.
  net->ClearSent();
  Send(*b, {FullState(5, 1.2f, 0, 0, 0), Control(40, 0, 10), Control(40, 0, 63), Control(40, 0, 63, 1)});
  const auto sent = net->GetSent();
  ASSERT_EQ(sent.size(), 3u) << "routing flags 1 never leave";
  // Clients send to the host alone, even for records meant for others.
  for (const auto& m : sent) EXPECT_EQ(m.to, NetLink::kHostNode);
  EXPECT_EQ(sent[0].bytes[0] & 63, 1);
  EXPECT_EQ(sent[1].bytes[0] & 63, 10);
  EXPECT_EQ(sent[2].bytes[0] & 63, 63);
  // This makes the host relay B's records to C. C then has to be emptied too, or they would be
  // counted among the host's own below.
  Receive(*host);

  // The host's own records: routing 3 to every other player, others to active players only.
  Receive(*c);
  host->SetPlayerForTest(2, 2, 2, kReadyBound | NetComm::kPlayerNotActive, "C");
  net->ClearSent();
  // Type 40 with routing 3 reaches both clients, 41 with routing 0 only B because C is not active,
  // and 42 with routing 1 nobody. B therefore gets two records and C one.
  Send(*host, {Control(40, 0, 63, 3), Control(41, 0, 63, 0), Control(42, 0, 63, 1)});
  std::vector<EventRecord> atB = Receive(*b);
  atC = Receive(*c);
  ASSERT_EQ(atB.size(), 2u);
  ASSERT_EQ(atC.size(), 1u);
  EXPECT_EQ(atC[0].GetType(), 40);
  // Records of the sender's own go out with a time-to-live of 2000, while relayed ones get 1000.
  for (const auto& m : net->GetSent()) EXPECT_EQ(m.value, 2000u);
}

TEST_F(NetMessagesTest, TheRelaysFlushFollowsTheLazyFlushAndDataRateOptions) {
  // A flush needs the lazy option off and a data rate above 8: rate 9 flushes once and rate 8 does
  // not, whatever the lazy setting.
  struct Case {
    bool lazy;
    int rate;
    int flushes;
  } cases[] = {{false, 9, 1}, {false, 32, 1}, {true, 32, 0}, {false, 8, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "lazy " << k.lazy << " rate " << k.rate);
    MakeSession();
    GetPlayerFile().multiplayer.netLazyFlush.Set(k.lazy);
    GetPlayerFile().multiplayer.netDataRate.Set(k.rate);
    // Nothing to relay: no flush.
    Receive(*host);
    EXPECT_EQ(net->GetFlushCount(host->GetLocalNodeId()), 0);
    Send(*b, {Control(40, 0)});
    Receive(*host);
    EXPECT_EQ(net->GetFlushCount(host->GetLocalNodeId()), k.flushes);
    for (const auto& m : net->GetSent()) {
      if (m.from == host->GetLocalNodeId()) {
        EXPECT_EQ(m.value, 1000u);
      }
    }
    harness::RenewGameGlobals();
  }
}

// ===== Time =====

TEST_F(NetMessagesTest, TheTimeSyncValueTable) {
  // A second is 4000 units and the range ends at 5 seconds either way. The rows fit adding 0.5 and
  // cutting towards zero: -0.001 s is -4, then -3.5, then -3. This is also why -6.0 gives -19999
  // and not -20000.
  struct Case {
    double seconds;
    int16_t value;
  } cases[] = {{1.0, 4000}, {5.0, 20000}, {7.0, 20000}, {-6.0, -19999}, {0.0, 0}, {-0.001, -3}, {0.00026, 1}};
  for (const Case& k : cases) EXPECT_EQ(netmsg::EncodeTimeSync(k.seconds), k.value) << k.seconds;
  EXPECT_EQ(netmsg::EncodeTimeSync(std::nan("")), 0);
  EXPECT_DOUBLE_EQ(netmsg::DecodeTimeSync(4000), 1.0);
}

TEST_F(NetMessagesTest, TheSyncToleranceGrowsOnAMissAndShrinksByTheClampedStep) {
  // `t` and `h` are the two times compared. A miss is a difference above the tolerance or a
  // negative `t`, and adds 0.025: 0.10 against 0.05 is off by 0.05, so 0.01 becomes 0.035. A hit
  // takes off five percent, at most 0.01, so 1.0 falls to 0.99 and not to 0.95, and the result
  // never goes under 0.01.
  struct Case {
    const char* what;
    float tolerance;
    double t, h;
    float next;
    bool failed;
  } cases[] = {
      {"a miss grows it", 0.01f, 0.10, 0.05, 0.035f, true},
      {"a negative time is a miss", 0.5f, -0.01, -0.01, 0.525f, true},
      {"five percent", 0.05f, 0.05, 0.05, 0.0475f, false},
      {"five percent within the tolerance", 0.1f, 0.05, 0.06, 0.095f, false},
      {"the smallest step", 0.0104f, 0.05, 0.05, 0.01f, false},
      {"the largest step", 1.0f, 0.05, 0.05, 0.99f, false},
      {"never below 0.01 s", 0.0102f, 0.05, 0.05, 0.01f, false},
  };
  for (const Case& k : cases) {
    // Starts as the opposite of what is expected, so the function has to write the flag on a hit
    // as well as on a miss.
    bool failed = !k.failed;
    EXPECT_NEAR(netmsg::NextSyncTolerance(k.tolerance, k.t, k.h, &failed), k.next, 1e-6) << k.what;
    EXPECT_EQ(failed, k.failed) << k.what;
  }
}

TEST_F(NetMessagesTest, AClientAsksForTheHostsClockOnScheduleAndFollowsIt) {
  MakeSession();
  host->SynchronizeWithServer();
  b->SynchronizeWithServer();
  const uint32_t node = b->GetLocalNodeId();
  // 5.0 s after a synchronisation.
  for (int i = 0; i < 49; ++i) Send(*b, {}, 0.1);
  EXPECT_EQ(net->GetTimeSyncRequestCount(node), 0);
  // The host's clock as its last frame published it; it runs on by the wall clock until the
  // reply is taken in, so the client may be ahead of 123.25 by the time all of that took.
  const auto start = std::chrono::steady_clock::now();
  GetVidMan().SetGameTime(123.25);
  host->PublishFrameSnapshot();
  Send(*b, {}, 0.1001);
  EXPECT_EQ(net->GetTimeSyncRequestCount(node), 1);
  // The reply moves the client's clock to the host's.
  GetVidMan().SetGameTime(3.0);
  Receive(*b);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(GetVidMan().GetGameTime(), 123.25 - 0.005);
  // The host publishes its precise time: the frame's game time plus what VidMan's frame
  // timer has counted since its last frame, which began before `start` (several ms under
  // the sanitizers). The bound allows 50 ms beyond the measured time.
  EXPECT_LE(GetVidMan().GetGameTime(), 123.25 + took + 0.05);
  // Then every 10.0 s of frame time.
  for (int i = 0; i < 99; ++i) Send(*b, {}, 0.1);
  EXPECT_EQ(net->GetTimeSyncRequestCount(node), 1);
  Send(*b, {}, 0.1001);
  EXPECT_EQ(net->GetTimeSyncRequestCount(node), 2);
}

TEST_F(NetMessagesTest, TheHostSendsTimeSyncToReadyBoundClientsAndAMissedCheckBringsAResync) {
  MakeSession();
  // A fourth player, bound but not ready, gets nothing.
  std::unique_ptr<NetComm> d = Peer(NetComm::kModeClient);
  host->SetPlayerForTest(3, 3, 3, NetComm::kPlayerBound, "D");
  net->ClearSent();
  Send(*host, {}, 4.9);
  EXPECT_TRUE(net->GetSent().empty());
  Send(*host, {}, 0.1001);
  std::vector<uint32_t> to;
  for (const auto& m : net->GetSent()) {
    ASSERT_EQ(m.bytes.size(), 10u);
    // The type is in the low six bits of the third byte, and 10 bytes are the 8 of header and
    // argument plus the 2-byte time value.
    EXPECT_EQ(m.bytes[2] >> 0 & 63, netmsg::kTimeSync);
    EXPECT_TRUE(m.reliable);
    to.push_back(m.to);
  }
  EXPECT_EQ(to, (std::vector<uint32_t>{1, 2}));
  // B's check: its slot 2 has a remote time far from the host's value: tolerance grows, resync
  // comes after 1.0 s.
  b->SynchronizeWithServer();
  // The check compares the times of remote cars, so slot 2 must be networked and have at least one
  // sample before the sync arrives.
  GetDynMan().GetSlotById(2)->GetVehicle().SetControlMode(kModeNetworked, 0);
  EventRecord sample = FullState(2, 0.0f, 0, 0, 0);
  b->GetSessionClock().Advance(0.5);
  b->GetSessionClock().OnMessage(sample, 0.2);
  ASSERT_EQ(b->GetSessionClock().GetSampleCount(2), 1);
  EventRecord sync = Control(netmsg::kTimeSync, 2);
  sync.SetU16(0, static_cast<uint16_t>(netmsg::EncodeTimeSync(4.0)));
  ASSERT_TRUE(b->DispatchMessage(sync));
  // The sync claims 4.0 s, far from the sample, which makes it a miss: 0.01 + 0.025 = 0.035.
  EXPECT_NEAR(b->GetSyncTolerance(), 0.035f, 1e-6);
  EXPECT_FLOAT_EQ(b->GetResyncDelay(), 1.0f);
  d.reset();
}

// ===== The receiver hook and the per-frame cap =====

TEST_F(NetMessagesTest, AFloodIsTakenAtMost256RecordsAFrameInOrder) {
  MakeSession();
  std::unique_ptr<NetLink> raw = net->MakeLink();
  ASSERT_TRUE(raw->Start(StartParams(), nullptr));
  // The sender is made a known, ready player, so its records are held back by the cap alone and
  // not by its standing.
  host->SetPlayerForTest(3, static_cast<int32_t>(raw->GetLocalNodeId()), 3, kReadyBound, "D");
  for (int i = 0; i < 2000; ++i) {
    EventRecord r = Control(40, 4);
    r.SetU32(0, static_cast<uint32_t>(i));
    ASSERT_EQ(raw->SendMessage(r.Bytes(), static_cast<size_t>(r.WireLength()), 0, false), 0);
  }
  uint32_t next = 0;
  for (int frame = 0; frame < 8; ++frame) {
    // This frame's own event, posted before the receive step, is kept too.
    EventRecord own = Control(41, 0);
    GetFirstRaceEventQueue().Append().CopyFrom(own);
    const std::vector<EventRecord> got = Receive(*host);
    // Seven frames take 256 records each, 1792 in all, and the eighth takes the remaining 208. The
    // extra one is the frame's own event, which stays in front.
    const size_t expected = std::min<size_t>(256, 2000 - next) + 1;
    ASSERT_EQ(got.size(), expected) << frame;
    EXPECT_EQ(got[0].GetType(), 41);
    // `next` runs on across frames, so records over the cap must wait for a later frame in their
    // order and not be lost.
    for (size_t i = 1; i < got.size(); ++i) ASSERT_EQ(got[i].GetU32(0), next++);
  }
  EXPECT_EQ(next, 2000u);
  raw->Stop();
}

TEST_F(NetMessagesTest, HandedRecordsTakeTheRealRoadAsFromTheHost) {
  std::unique_ptr<NetComm> peer = Peer(NetComm::kModeClient);
  EventRecord bad = Control(netmsg::kBoot, 3);
  EventRecord oversized = Control(40, 0);
  oversized.SetSize(1023);
  EventRecord good = Control(40, 0);
  EventRecord verify = Control(netmsg::kNextTrack, 0);
  // The boot is one byte short of its 4 and the second record claims 1023 bytes, so these two are
  // dropped. The next-track record passes the gate but is used up without being queued, which
  // leaves one record and two drops.
  peer->HandReceivedRecords({bad, oversized, good, verify});
  const std::vector<EventRecord> got = Receive(*peer);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].GetType(), 40);
  EXPECT_EQ(got[0].GetLink(), static_cast<int32_t>(NetLink::kHostNode));
  EXPECT_EQ(peer->GetDroppedMessageCount(), 2);
}

TEST_F(NetMessagesTest, ANoticeGoesToTheMessageLogWhenTheFrontEndDoesNotShowIt) {
  std::unique_ptr<NetComm> peer = Peer(NetComm::kModeClient);
  int waited = 0;
  peer->SetNoticeWait([&](int ms) { waited += ms; });
  GetMessageLog().Clear();
  peer->ShowNotice("Next Track");
  EXPECT_EQ(CountLines("Next Track"), 1);
  // The wait belongs to showing a notice in the front end, so no time may be spent on it when the
  // line goes to the log.
  EXPECT_EQ(waited, 0);
}


TEST_F(NetMessagesTest, AReceivedStateReachesTheRemoteCarsStoreThroughTheRaceEventQueue) {
  MakeSession();
  VehicleSlot* car = GetDynMan().GetSlotById(1);
  car->GetVehicle().SetControlMode(kModeNetworked, 0);
  // Processing the queue stores the state in the global `GetNetComm()`, not in `host`. That object
  // outlives the test, so its states are cleared both before and after.
  GetNetComm().ClearRemoteStatesForTest();
  EXPECT_EQ(GetNetComm().GetRemoteVehicleState(1, 1e6), nullptr);
  Send(*b, {FullState(1, 0.0f, 12.5f, 1.0f, -3.0f, 0x01)});
  // `ReceiveMessages` is called directly here, because the `Receive` helper would empty the queue
  // before `ProcessAll` could work on it.
  host->ReceiveMessages();
  GetFirstRaceEventQueue().ProcessAll();
  EventRecord* state = GetNetComm().GetRemoteVehicleState(1, 1e6);
  ASSERT_NE(state, nullptr);
  EXPECT_NEAR(state->GetF32(28), 12.5f, 1.0f / 64.0f);
  ASSERT_EQ(GetNetComm().GetBufferedStateCount(1), 1);
  EXPECT_NEAR(GetNetComm().GetBufferedState(1, 0)->record.GetF32(36), -3.0f, 1.0f / 64.0f);
  EXPECT_NE(car->GetFlags() & VehicleSlot::kFlagCollidable, 0u);
  GetNetComm().ClearRemoteStatesForTest();
}

}  // namespace
