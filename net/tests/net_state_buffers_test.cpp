// The host's state buffers: the rate tables, each receiver's budget and interval, which cars
// and events a list takes and in what order, the sample rules, ageing and the carry; and a
// host with "Throttling" on sending each client its own list over the in-memory network.
#include "net/net_state_buffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/timer/tests/fake_tick_clock.h"
#include "net/netcomm.h"
#include "net/netcomm_memory_link.h"
#include "net/netcomm_messages.h"
#include "net/transport/start_params.h"
#include "net/tests/netcomm_test_support.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/packed_state.h"
#include "shell/game.h"
#include "shell/vidman.h"

namespace {

constexpr int kSession = 5;

// A full state of `slot` at `time`, at (x, 0, z), from `node`.
EventRecord Sample(int slot, float time, float x, float z = 0.0f, int32_t node = 0, int session = kSession) {
  EventRecord r;
  r.SetHeaderBits(EventRecord::ComposeHeader(EventRecord::kClassState, 0, VehicleStateLayout::kFullSize, slot,
                                             session, 0));
  r.SetArgumentFloat(time);
  r.SetF32(VehicleStateLayout::kPosition, x);
  r.SetF32(VehicleStateLayout::kPosition + 8, z);
  r.SetLink(node);
  return r;
}

// A class-1 event that is no car state (a dynamic object's, 26 bytes); its argument tells it.
EventRecord CarEvent(int sub, uint32_t id, int32_t node = 0) {
  EventRecord r;
  r.SetHeaderBits(EventRecord::ComposeHeader(EventRecord::kClassState, 3, PackedState::kObjectStateSize, sub,
                                             kSession, 0));
  r.SetArgument(id);
  r.SetLink(node);
  return r;
}

// A race event for every player (class 4), from `node`.
EventRecord RaceEvent(uint32_t id, int32_t node) {
  EventRecord r;
  r.SetHeaderBits(EventRecord::ComposeHeader(EventRecord::kClassRace, 20, 4, EventRecord::kNoCar, kSession, 0));
  r.SetArgument(id);
  r.SetLink(node);
  return r;
}

std::vector<EventRecord> Drain(NetStateBuffers& b) {
  std::vector<EventRecord> out;
  EventRecord r;
  while (b.Next(r)) out.push_back(r);
  return out;
}

bool IsCarState(const EventRecord& r) {
  return r.GetClass() == EventRecord::kClassState && (r.GetType() == 0 || r.GetType() == 7);
}

class NetStateBuffersTest : public ::testing::Test {
 protected:
  void SetUp() override { buffers.Configure(4); }

  // Slots active in a new step of `seconds`, every listed slot's byte for `receiver` old
  // enough to send.
  void Step(std::initializer_list<int> active, int receiver, double seconds = 0.001) {
    buffers.BeginStep(seconds);
    for (int s : active) {
      buffers.SetActive(s);
      buffers.SetReceiverByteForTest(s, receiver, SlotStateBuffer::kMaxAge);
    }
  }

  NetStateBuffers buffers;
};

// ===== The tables =====

TEST(NetStateBufferTables, RatesMinimumAgesAndSendIntervals) {
  const std::pair<int, int32_t> rates[] = {{-1, 1487}, {0, 1487}, {1, 2975}, {2, 7200},
                                           {3, 28800}, {4, 625000}, {5, 1487}};
  for (auto [type, rate] : rates) EXPECT_EQ(NetStateBuffers::RateOfConnection(type), rate) << type;

  // 6, 10, 16, 20 and 32 samples a second, in ticks of 5 ms.
  const std::pair<int32_t, int> ages[] = {{0, 33},      {1487, 33},   {2974, 33},   {2975, 20},
                                          {7199, 20},   {7200, 12},   {28799, 12},  {28800, 10},
                                          {624999, 10}, {625000, 6},  {2000000, 6}};
  for (auto [rate, ticks] : ages) EXPECT_EQ(NetStateBuffers::MinimumAgeOfRate(rate), ticks) << rate;

  const std::pair<int32_t, float> intervals[] = {
      {0, 1.0f / 6},     {1487, 1.0f / 6},   {1488, 1.0f / 8},   {2975, 1.0f / 8},   {2976, 1.0f / 12},
      {7200, 1.0f / 12}, {7201, 1.0f / 16},  {28800, 1.0f / 16}, {28801, 1.0f / 64}, {625000, 1.0f / 64}};
  for (auto [rate, interval] : intervals) EXPECT_EQ(NetStateBuffers::SendIntervalOfRate(rate), interval) << rate;
}

// ===== The receiver's rate, budget and carry =====

TEST_F(NetStateBuffersTest, TheReceiverRateIsItsOwnOrItsShareOfTheHostsUpload) {
  struct Case {
    const char* what;
    int hostType, uploadKbit, receiverType, active;
    int32_t rate;
    float interval;
  } cases[] = {
      {"LAN host, 5 players, modem receiver", 4, -1, 1, 5, 2975, 1.0f / 8},
      {"LAN host, LAN receiver: a quarter of the host's", 4, -1, 4, 5, 156250, 1.0f / 64},
      {"modem host shared by four", 1, -1, 4, 5, 743, 1.0f / 6},
      {"upload override 80 kbit/s = 10000 B/s over 4", 1, 80, 4, 5, 2500, 1.0f / 8},
      {"an override of 0 leaves the type's rate", 2, 0, 4, 2, 7200, 1.0f / 12},
      {"one active slot shares by 1", 3, -1, 4, 1, 28800, 1.0f / 16},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    buffers.Configure(k.hostType);
    buffers.SetUploadRate(k.uploadKbit);
    buffers.SetSlotRate(0, k.receiverType);
    buffers.BeginStep(0.001);
    for (int s = 0; s < k.active; ++s) buffers.SetActive(s);
    buffers.Build(0, 9, 0.0, -1);
    EXPECT_EQ(buffers.GetLastReceiverRate(), k.rate);
    EXPECT_EQ(buffers.GetLastSendInterval(), k.interval);
  }
  // A new configuration forgets an earlier session's override.
  buffers.SetUploadRate(80);
  buffers.Configure(4);
  EXPECT_EQ(buffers.GetUploadOverride(), -1);
}

TEST_F(NetStateBuffersTest, ABudgetOf100BytesSendsOneFullStateThenTheCompactStatesThatFit) {
  buffers.SetSlotRate(0, 1);  // 2975 B/s: 1 ms of it is 2 bytes
  buffers.SetCarryForTest(0, 98);
  Step({0, 1, 2, 3, 4, 5}, 0);
  for (int s = 1; s <= 5; ++s) buffers.Add(Sample(s, 1.0f, 10.0f * s, 0.0f, 3));
  buffers.Build(0, 7, 0.125, 0);  // no sample of its own: every car as near as another
  const std::vector<EventRecord> out = Drain(buffers);
  // n = 2, q = 1: 100 - 48 = 52, - 22 = 30, - 22 = 8; a fourth would pass the budget.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].GetType(), 0);
  EXPECT_EQ(out[0].GetSize(), VehicleStateLayout::kFullSize);
  for (size_t i = 1; i < out.size(); ++i) {
    EXPECT_EQ(out[i].GetType(), 7) << i;
    EXPECT_EQ(out[i].GetSize(), CompactState::kSize) << i;
    EXPECT_EQ(out[i].GetArgumentFloat(), 1.0f);
  }
  // All at the same distance: the higher slot first.
  EXPECT_EQ(out[0].GetSubIndex(), 5);
  EXPECT_EQ(out[2].GetSubIndex(), 3);
  // The compact form carries the position of the stored sample.
  CompactState compact;
  compact.Read(out[1].Payload());
  EXPECT_NEAR(PackedState::UnpackPosition(compact.p0, compact.p1).x, 40.0f, 1.0f / 64);
  EXPECT_EQ(buffers.GetSlot(0).carry, 8) << "what is left goes to the next build";
  EXPECT_EQ(buffers.GetSlot(2).receivers[0], SlotStateBuffer::kMaxAge) << "the cars not sent stay due";

  // An event goes only when it fits as well: 8 bytes left take no 34-byte event.
  buffers.Configure(4);
  buffers.SetSlotRate(0, 1);
  buffers.SetCarryForTest(0, 54);  // 56: one full state, 8 left
  Step({0, 1}, 0);
  buffers.Add(Sample(1, 1.0f, 10.0f, 0.0f, 3));
  buffers.Add(CarEvent(EventRecord::kNoCar, 1, 3));
  buffers.Build(0, 7, 0.125, 0);
  const std::vector<EventRecord> tight = Drain(buffers);
  ASSERT_EQ(tight.size(), 1u);
  EXPECT_TRUE(IsCarState(tight[0]));
  EXPECT_EQ(buffers.GetSlot(0).carry, 8);
}

TEST_F(NetStateBuffersTest, TheCarryIsWhatIsLeftUpToOneIntervalOfTheRate) {
  struct Case {
    const char* what;
    uint16_t carry;
    double frameTime;
    uint16_t expected;
  } cases[] = {
      {"nothing to send: all of a small budget", 100, 0.125, 102},
      {"nothing to send: R x I at most", 5000, 0.125, 371},  // trunc(2975 / 8)
      {"before the interval: kept the same way", 300, 0.0, 302},
      {"under a byte: nothing", 0, 0.125, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    buffers.Configure(4);
    buffers.SetSlotRate(0, 1);
    buffers.SetCarryForTest(0, k.carry);
    Step({0, 1}, 0);
    buffers.Build(0, 7, k.frameTime, -1);
    EXPECT_EQ(buffers.GetSlot(0).carry, k.expected);
  }
}

// ===== Which cars, to whom =====

TEST_F(NetStateBuffersTest, ACarsStateNeverGoesBackToItsSenderButCountsAsSentToIt) {
  buffers.SetCarryForTest(1, 1000);
  Step({1, 2, 3}, 1);
  buffers.Add(Sample(2, 1.0f, 5.0f, 0.0f, /*node=*/7));  // slot 1's own node sent it
  buffers.Add(Sample(3, 1.0f, 9.0f, 0.0f, /*node=*/8));
  buffers.Build(1, 7, 1.0, -1);
  const std::vector<EventRecord> out = Drain(buffers);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].GetSubIndex(), 3);
  EXPECT_EQ(buffers.GetSlot(2).receivers[1], SlotStateBuffer::kSentBit);
  EXPECT_EQ(buffers.GetSlot(3).receivers[1], SlotStateBuffer::kSentBit);

  // Until a newer sample arrives, neither is offered again, however long it waits.
  buffers.SetCarryForTest(1, 1000);
  buffers.BeginStep(1.0);
  for (int s : {1, 2, 3}) buffers.SetActive(s);
  buffers.Build(1, 7, 1.0, -1);
  EXPECT_TRUE(Drain(buffers).empty());
  EXPECT_EQ(buffers.GetSlot(3).receivers[1], SlotStateBuffer::kSentBit | SlotStateBuffer::kMaxAge);
}

TEST_F(NetStateBuffersTest, AReceiversMinimumAgeHoldsACarBackUntilItsByteHasAged) {
  buffers.SetSlotRate(0, 1);  // 20 ticks = 0.1 s between two samples of one car
  ASSERT_EQ(buffers.GetSlot(0).minimumAge, 20);
  auto sent = [&](double step) {
    buffers.SetCarryForTest(0, 1000);
    buffers.BeginStep(step);
    buffers.SetActive(0);
    buffers.SetActive(4);
    buffers.Build(0, 9, 1.0, -1);
    return Drain(buffers).size();
  };
  buffers.SetReceiverByteForTest(4, 0, SlotStateBuffer::kMaxAge);
  buffers.Add(Sample(4, 1.0f, 0.0f));
  ASSERT_EQ(sent(0.001), 1u);
  buffers.Add(Sample(4, 1.05f, 0.0f));  // a new sample: bit 7 cleared, age 0
  EXPECT_EQ(buffers.GetSlot(4).receivers[0], 0);
  EXPECT_EQ(sent(0.05), 0u) << "10 ticks old";
  EXPECT_EQ(sent(0.045), 0u) << "19 ticks old";
  EXPECT_EQ(sent(0.006), 1u) << "20 ticks old";
}

TEST_F(NetStateBuffersTest, AgeingCountsWholeTicksKeepsTheRestAndSaturatesKeepingTheSentBit) {
  struct Case {
    const char* what;
    uint8_t before;
    double step;
    uint8_t after;
  } cases[] = {
      {"a quarter second is 50 ticks", 3, 0.25, 53},
      {"saturates at 127", 100, 1.0, 127},
      {"the sent bit stays", 0x80 | 120, 0.1, 0x80 | 127},
      {"a step below 1 ms counts as 1 ms", 7, 0.0, 7},
      {"a step above 1 s counts as 1 s", 0, 50.0, 127},
      {"no number counts as 1 ms", 9, std::numeric_limits<double>::quiet_NaN(), 9},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    buffers.Configure(4);
    buffers.SetReceiverByteForTest(6, 2, k.before);
    buffers.BeginStep(k.step);
    EXPECT_EQ(buffers.GetSlot(6).receivers[2], k.after);
  }
  // 3 ms steps: the remainder makes a tick of every second step (0, 1, 1, 2, ...).
  buffers.Configure(4);
  buffers.SetReceiverByteForTest(6, 2, 0);
  const int expected[] = {0, 1, 1, 2, 3, 3};
  for (int ticks : expected) {
    buffers.BeginStep(0.003);
    EXPECT_EQ(buffers.GetSlot(6).receivers[2], ticks);
  }
}

// ===== Samples =====

TEST_F(NetStateBuffersTest, AnOlderSampleIsDroppedUnlessFarOlderOrOfAnotherGameMode) {
  struct Case {
    const char* what;
    float time;
    int session;
    bool taken;
  } cases[] = {
      {"newer", 10.5f, kSession, true},
      {"the same time", 10.0f, kSession, false},
      {"older", 9.0f, kSession, false},
      {"5 s older", 5.0f, kSession, false},
      {"more than 5 s older: a new time base", 4.5f, kSession, true},
      {"older, another game mode", 9.0f, kSession + 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    buffers.Configure(4);
    buffers.Add(Sample(3, 10.0f, 1.0f));
    buffers.SetReceiverByteForTest(3, 0, 0x80 | 40);
    buffers.Add(Sample(3, k.time, 2.0f, 0.0f, 0, k.session));
    const SlotStateBuffer& slot = buffers.GetSlot(3);
    EXPECT_EQ(slot.sample.GetArgumentFloat(), k.taken ? k.time : 10.0f);
    EXPECT_EQ(slot.sample.GetF32(VehicleStateLayout::kPosition), k.taken ? 2.0f : 1.0f);
    // A new sample makes the car due again for every receiver; its age stays.
    EXPECT_EQ(slot.receivers[0], k.taken ? 40 : 0x80 | 40);
  }
}

TEST_F(NetStateBuffersTest, ACompactSampleIsBuiltWholeOrMergedIntoTheStoredOne) {
  // No stored sample: a full state made from the compact form, slot and time kept.
  EventRecord full = Sample(2, 3.0f, 12.0f, -4.0f, 5);
  uint32_t c1 = 0;
  PackedState::PackViewedSlot(&c1, 6);
  full.SetU32(VehicleStateLayout::kStatus, c1);
  uint32_t c0 = 0;
  PackedState::PackGear(&c0, 3);
  full.SetU32(VehicleStateLayout::kControl, c0);
  CompactState compact;
  compact.Pack(full);
  EventRecord seven;
  seven.SetHeaderBits(EventRecord::ComposeHeader(EventRecord::kClassState, 7, CompactState::kSize, 2, kSession, 0));
  seven.SetArgumentFloat(3.0f);
  compact.Write(seven.Bytes() + EventRecord::kPayloadOffset);
  seven.SetLink(5);
  buffers.Add(seven);
  const EventRecord& made = buffers.GetSlot(2).sample;
  EXPECT_EQ(made.GetType(), 0);
  EXPECT_EQ(made.GetSize(), VehicleStateLayout::kFullSize);
  EXPECT_EQ(made.GetSubIndex(), 2);
  EXPECT_EQ(made.GetSessionType(), kSession);
  EXPECT_EQ(made.GetLink(), 5);
  EXPECT_NEAR(made.GetF32(VehicleStateLayout::kPosition), 12.0f, 1.0f / 64);

  // Stored: the compact fields merged at the new time, the status word and gear kept.
  buffers.Configure(4);
  buffers.Add(full);
  EventRecord moved = full;
  moved.SetF32(VehicleStateLayout::kPosition, 30.0f);
  compact.Pack(moved);
  compact.Write(seven.Bytes() + EventRecord::kPayloadOffset);
  seven.SetArgumentFloat(3.5f);
  buffers.Add(seven);
  const EventRecord& merged = buffers.GetSlot(2).sample;
  EXPECT_EQ(merged.GetArgumentFloat(), 3.5f);
  EXPECT_NEAR(merged.GetF32(VehicleStateLayout::kPosition), 30.0f, 1.0f / 64);
  EXPECT_EQ(PackedState::UnpackViewedSlot(merged.GetU32(VehicleStateLayout::kStatus)), 6);
  EXPECT_EQ(PackedState::UnpackGear(merged.GetU32(VehicleStateLayout::kControl)), 3);
}

TEST_F(NetStateBuffersTest, AStateThatIsNoCleanSampleOfASlotIsNotStored) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EventRecord badPosition = Sample(1, 1.0f, nan);
  EventRecord badTime = Sample(1, inf, 1.0f);
  EventRecord badSize = Sample(1, 1.0f, 1.0f);
  badSize.SetSize(30);
  EventRecord paceCarPlus = Sample(11, 1.0f, 1.0f);
  for (const EventRecord* r : {&badPosition, &badTime, &badSize, &paceCarPlus}) buffers.Add(*r);
  for (int s = 0; s < NetStateBuffers::kSlots; ++s) EXPECT_FALSE(buffers.GetSlot(s).HasSample()) << s;
  EXPECT_EQ(buffers.GetAlwaysCount() + buffers.GetNearestFirstCount(), 0u) << "not kept as events either";
}

// ===== Order =====

TEST_F(NetStateBuffersTest, CandidatesAreTakenNearestFirstAndATieGoesToTheHigherSlot) {
  buffers.SetCarryForTest(0, 2000);
  Step({0, 2, 5, 8, 9}, 0);
  buffers.Add(Sample(9, 1.0f, 100.0f));        // the receiver looks at slot 9, at x = 100
  buffers.Add(Sample(2, 1.0f, 120.0f));        // 20 m
  buffers.Add(Sample(5, 1.0f, 110.0f));        // 10 m
  buffers.Add(Sample(8, 1.0f, 100.0f, 20.0f)); // 20 m
  buffers.Add(Sample(0, 1.0f, 500.0f));        // the receiver's own car, far away
  buffers.Build(0, 7, 1.0, 9);
  EXPECT_EQ(buffers.GetProximitySlot(0), 9);
  EXPECT_EQ(buffers.GetProximitySlot(1), 5);
  EXPECT_EQ(buffers.GetProximitySlot(2), 8);
  EXPECT_EQ(buffers.GetProximitySlot(3), 2);
  EXPECT_EQ(buffers.GetProximitySlot(4), -1);
  std::vector<int> order;
  for (const EventRecord& r : Drain(buffers)) order.push_back(r.GetSubIndex());
  EXPECT_EQ(order, (std::vector<int>{9, 5, 8, 2}));

  // A reference slot outside 0-10, or one without a sample, falls back to the receiver's own.
  for (int reference : {-1, 40, 3}) {
    buffers.Configure(4);
    buffers.SetCarryForTest(0, 2000);
    Step({0, 2, 5}, 0);
    buffers.Add(Sample(0, 1.0f, 0.0f));
    buffers.Add(Sample(2, 1.0f, 5.0f));
    buffers.Add(Sample(5, 1.0f, 50.0f));
    buffers.Build(0, 7, 1.0, reference);
    EXPECT_EQ(buffers.GetProximitySlot(0), 2) << reference;
    EXPECT_EQ(buffers.GetProximitySlot(1), 5) << reference;
  }
}

TEST_F(NetStateBuffersTest, NearestFirstEventsComeCarlessFirstThenUnorderedThenFarthestSlotReversed) {
  buffers.SetCarryForTest(0, 5000);
  Step({0, 3, 5}, 0);
  buffers.Add(Sample(0, 1.0f, 0.0f));
  buffers.Add(Sample(3, 1.0f, 10.0f));  // near
  buffers.Add(Sample(5, 1.0f, 90.0f));  // far
  // Marked sent: only the events come out.
  buffers.SetReceiverByteForTest(3, 0, SlotStateBuffer::kSentBit);
  buffers.SetReceiverByteForTest(5, 0, SlotStateBuffer::kSentBit);
  const std::pair<int, uint32_t> events[] = {{5, 1}, {EventRecord::kNoCar, 2}, {3, 3}, {9, 4},
                                             {5, 5}, {3, 6}, {EventRecord::kNoCar, 7}};
  for (auto [sub, id] : events) buffers.Add(CarEvent(sub, id));
  buffers.Add(CarEvent(3, 99, /*node=*/7));  // the receiver's own: never back to it
  ASSERT_EQ(buffers.GetNearestFirstCount(), 8u);
  buffers.Build(0, 7, 1.0, 0);
  std::vector<uint32_t> ids;
  for (const EventRecord& r : Drain(buffers)) ids.push_back(r.GetArgument());
  EXPECT_EQ(ids, (std::vector<uint32_t>{2, 7, 4, 5, 1, 6, 3}));
}

TEST_F(NetStateBuffersTest, AlwaysListRecordsGoToEveryReceiverButTheirSenderWhateverTheBudget) {
  buffers.BeginStep(0.001);
  for (int s : {0, 1, 2}) buffers.SetActive(s);
  buffers.Add(RaceEvent(1, 10));
  buffers.Add(RaceEvent(2, 11));
  EventRecord routed = CarEvent(1, 3, 12);
  routed.SetHeaderBits(EventRecord::ComposeHeader(EventRecord::kClassState, 3, PackedState::kObjectStateSize, 1,
                                                  kSession, netmsg::kRouteEveryone));
  buffers.Add(routed);  // class 1 for everyone: the always list too
  EXPECT_EQ(buffers.GetAlwaysCount(), 3u);
  const std::pair<int32_t, std::vector<uint32_t>> receivers[] = {{10, {2, 3}}, {11, {1, 3}}, {12, {1, 2}}};
  int slot = 0;
  for (const auto& [node, expected] : receivers) {
    buffers.Build(slot++, node, 0.0, -1);  // before its interval, with no budget
    std::vector<uint32_t> ids;
    for (const EventRecord& r : Drain(buffers)) ids.push_back(r.GetArgument());
    EXPECT_EQ(ids, expected) << node;
  }
}

// ===== A host with the buffers over the in-memory network =====

class NetStateBuffersHostTest : public NetPeersTest {};

TEST_F(NetStateBuffersHostTest, AHostSendsEachClientItsOwnListAndNothingBackToItsSender) {
  GetPlayerFile().multiplayer.throttling.Set(true);
  GetPlayerFile().multiplayer.netConnectionType.Set(4);
  host = Peer(NetComm::kModeHost);
  b = Peer(NetComm::kModeClient);
  c = Peer(NetComm::kModeClient);
  const char* names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    host->SetPlayerForTest(i, i, i, i == 0 ? NetComm::kPlayerReady : NetComm::kPlayerBound | NetComm::kPlayerReady,
                           names[i]);
  }
  host->Init();
  host->RefreshSlots();

  // B (node 1, slot 1) sends its car's state and a race event through the host.
  EventRecord state = Sample(1, static_cast<float>(GetVidMan().GetGameTime()), 3.0f, 4.0f);
  state.SetHeaderBits(EventRecord::ComposeHeader(EventRecord::kClassState, 0, VehicleStateLayout::kFullSize, 1,
                                                 GetGame().GetSession(), 0));
  ASSERT_TRUE(b->SendMessage(state, netmsg::kDeliveryDatagram, 0, 2000));
  EventRecord event = RaceEvent(77, 0);
  event.SetHeaderBits(EventRecord::ComposeHeader(EventRecord::kClassRace, 20, 4, 1, GetGame().GetSession(), 3));
  ASSERT_TRUE(b->SendMessage(event, netmsg::kDeliveryDatagram, 0, 2000));
  net->ClearSent();
  host->ReceiveMessages();
  EXPECT_TRUE(net->GetSent().empty()) << "no relay in the receive step";
  EXPECT_EQ(GetNetStateBuffers().GetActiveCount(), 3);
  EXPECT_TRUE(GetNetStateBuffers().GetSlot(1).HasSample());
  EXPECT_EQ(GetNetStateBuffers().GetSlot(2).rate, 1487) << "a client's link rated at loading";

  // The host's own car goes with the send step. C's link has a budget saved up.
  GetSecondRaceEventQueue().Append().CopyFrom(Sample(0, state.GetArgumentFloat(), 0.0f, 0.0f, -1,
                                                     GetGame().GetSession()));
  GetNetStateBuffers().SetCarryForTest(1, 500);
  GetNetStateBuffers().SetCarryForTest(2, 500);
  GetNetStateBuffers().SetReceiverByteForTest(0, 1, SlotStateBuffer::kMaxAge);
  GetNetStateBuffers().SetReceiverByteForTest(0, 2, SlotStateBuffer::kMaxAge);
  GetNetStateBuffers().SetReceiverByteForTest(1, 2, SlotStateBuffer::kMaxAge);
  host->SendMessages(0.5);
  GetSecondRaceEventQueue().Clear();

  std::vector<std::pair<uint32_t, int>> toB, toC;  // (argument, sub index) of the cars' states
  int eventsToB = 0, eventsToC = 0;
  for (const MemoryNetwork::SentMessage& m : net->GetSent()) {
    ASSERT_EQ(m.from, 0u);
    EventRecord r;
    std::memcpy(r.Bytes(), m.bytes.data(), m.bytes.size());
    if (r.GetClass() == netmsg::kClassControl && r.GetType() == netmsg::kTimeSync) continue;
    EXPECT_EQ(m.value, 500u) << "time-to-live";
    EXPECT_EQ(m.channel, 1);
    EXPECT_FALSE(m.reliable);
    const bool isState = IsCarState(r);
    if (isState) {
      EXPECT_EQ(m.bytes.size(), 48u) << "a full state in its wire form";
    }
    if (m.to == 1u) {
      if (isState) toB.emplace_back(r.GetArgument(), r.GetSubIndex());
      eventsToB += isState ? 0 : 1;
    } else {
      ASSERT_EQ(m.to, 2u);
      if (isState) toC.emplace_back(r.GetArgument(), r.GetSubIndex());
      eventsToC += isState ? 0 : 1;
    }
  }
  ASSERT_EQ(toB.size(), 1u);
  EXPECT_EQ(toB[0].second, 0) << "B gets the host's car, never its own";
  EXPECT_EQ(eventsToB, 0);
  EXPECT_EQ(toC.size(), 2u);
  EXPECT_EQ(eventsToC, 1);
  EXPECT_GT(net->GetFlushCount(0), 0);
}


// Where car k of the oval is at time t: an ellipse of 200 x 75 m, each car at its own speed,
// so the order of distances keeps changing.
Vec3f OvalPosition(int k, double t) {
  const double angle = 0.9 * k + (0.30 + 0.013 * k) * t;
  return {static_cast<float>(200.0 * std::cos(angle)), 0.0f, static_cast<float>(75.0 * std::sin(angle))};
}

// What the host sent each client over a run on the oval.
struct OvalRun {
  static constexpr int kClients = 5;
  // The most bytes a client got in one second beyond its rate plus one interval's carry.
  long worstOver[kClients + 1] = {};
  // States each client got, by the car's distance rank from the client's own car then.
  long byRank[kClients + 1][kClients] = {};
  bool echoed = false;
};

// A host on a LAN link (type 4) and five clients on connection types 0-4 drive the oval for
// 30 s at 60 frames a second, every car sending 32 states a second; `uploadKbit` is the host's
// upload override (-1 none).
OvalRun RunOval(MemoryNetwork& net, std::unique_ptr<NetComm>& host, int uploadKbit) {
  constexpr int kClients = OvalRun::kClients;
  constexpr int kFrames = 30 * 60;
  constexpr double kFrame = 1.0 / 60.0;
  OvalRun run;
  GetPlayerFile().multiplayer.throttling.Set(true);
  GetPlayerFile().multiplayer.netConnectionType.Set(4);
  GetPlayerFile().multiplayer.throttleUpstreamOverride.Set(uploadKbit);
  host = StartedPeer(net, NetComm::kModeHost);
  std::vector<std::unique_ptr<NetLink>> clients;
  host->SetPlayerForTest(0, 0, 0, NetComm::kPlayerReady, "host");
  for (int i = 1; i <= kClients; ++i) {
    clients.push_back(net.MakeLink());
    clients.back()->Start(StartParams(), nullptr);
    host->SetPlayerForTest(i, i, i, NetComm::kPlayerBound | NetComm::kPlayerReady, "client");
  }
  host->Init();
  host->RefreshSlots();
  SteppingTickClock clock(1.0 / 60.0);
  NetStateBuffers& buffers = GetNetStateBuffers();
  buffers.UseClock(clock);
  for (int i = 1; i <= kClients; ++i) buffers.SetSlotRate(i, i - 1);
  // Each client's rate: its own, at most the host's upload shared by five.
  const int32_t upload = uploadKbit > 0 ? uploadKbit * 1000 / 8 : NetStateBuffers::RateOfConnection(4);
  int32_t rate[kClients + 1] = {};
  for (int i = 1; i <= kClients; ++i) rate[i] = std::min(NetStateBuffers::RateOfConnection(i - 1), upload / 5);

  double countdown[kClients + 1] = {};
  long bytesThisSecond[kClients + 1] = {};
  for (int frame = 0; frame < kFrames; ++frame) {
    const double t = frame * kFrame;
    GetVidMan().SetGameTime(t);
    for (int k = 0; k <= kClients; ++k) {
      countdown[k] -= kFrame;
      if (countdown[k] > 1e-9) continue;
      countdown[k] += 1.0 / 32.0;
      const Vec3f p = OvalPosition(k, t);
      EventRecord r;
      r.SetHeader(EventRecord::kClassState, 0, VehicleStateLayout::kFullSize, k, static_cast<float>(t), 0);
      for (int a = 0; a < 3; ++a) r.SetF32(VehicleStateLayout::kPosition + 4 * a, p[a]);
      if (k == 0) {
        GetSecondRaceEventQueue().Append().CopyFrom(r);
      } else {
        r.CompactVehicleState();
        clients[static_cast<size_t>(k - 1)]->SendMessage(r.Bytes(), static_cast<size_t>(r.WireLength()), 0, false);
      }
    }
    host->ReceiveMessages();
    GetFirstRaceEventQueue().Clear();
    host->SendMessages(kFrame);
    GetSecondRaceEventQueue().Clear();

    for (const MemoryNetwork::SentMessage& m : net.GetSent()) {
      if (m.from != 0 || m.value != 500u || m.to < 1u || m.to > static_cast<uint32_t>(kClients)) continue;
      const int v = static_cast<int>(m.to);
      bytesThisSecond[v] += static_cast<long>(m.bytes.size());
      EventRecord r;
      std::memcpy(r.Bytes(), m.bytes.data(), std::min(m.bytes.size(), static_cast<size_t>(EventRecord::kSize)));
      if (!IsCarState(r)) continue;
      const int car = r.GetSubIndex();
      if (car == v) run.echoed = true;
      const Vec3f own = OvalPosition(v, t);
      const float d = Length(OvalPosition(car, t) - own);
      int rank = 0;
      for (int k = 0; k <= kClients; ++k) {
        if (k != v && k != car && Length(OvalPosition(k, t) - own) < d) ++rank;
      }
      if (rank < kClients) ++run.byRank[v][rank];
    }
    net.ClearSent();
    for (auto& c : clients) {
      uint8_t buffer[256];
      size_t length = sizeof buffer;
      uint32_t from = 0;
      while (c->ReceiveMessage(buffer, &length, &from) == 0) length = sizeof buffer;
    }
    if ((frame + 1) % 60 == 0) {
      for (int v = 1; v <= kClients; ++v) {
        const long allowed = rate[v] + static_cast<long>(rate[v] * NetStateBuffers::SendIntervalOfRate(rate[v]));
        run.worstOver[v] = std::max(run.worstOver[v], bytesThisSecond[v] - allowed);
        bytesThisSecond[v] = 0;
      }
    }
  }
  buffers.UseClock(SystemTickClock());
  return run;
}

TEST_F(NetStateBuffersHostTest, ThirtySecondsOnTheOvalKeepEachLinkWithinItsRateAndNearCarsFresher) {
  struct Case {
    const char* what;
    int uploadKbit;
    // The links' budgets, not their send intervals, limit what they get: the nearest car
    // is then sent more often than the farthest.
    bool budgetBound;
  } cases[] = {
      {"the host's LAN upload: every link takes each car at its interval", -1, false},
      {"32 kbit/s upload shared by five: 800 B/s a link", 32, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    net = std::make_unique<MemoryNetwork>();
    const OvalRun run = RunOval(*net, host, k.uploadKbit);
    host.reset();
    EXPECT_FALSE(run.echoed) << "a car's state went back to its own node";
    for (int v = 1; v <= OvalRun::kClients; ++v) {
      SCOPED_TRACE(testing::Message() << "client on connection type " << v - 1);
      EXPECT_LE(run.worstOver[v], 0) << "bytes in a second over R plus one interval's carry";
      const long* ranks = run.byRank[v];
      EXPECT_GT(ranks[0], 0);
      for (int r = 1; r < OvalRun::kClients; ++r) EXPECT_LE(ranks[r], ranks[r - 1]) << "rank " << r;
      if (k.budgetBound) {
        EXPECT_GT(ranks[0], ranks[OvalRun::kClients - 1]);
      }
    }
  }
}

}  // namespace
