// The session flow between a host and two clients over in-memory links: the next session, the
// database step, the next track and its delay, opening and closing the track, the race's
// places from qualifying, and the file check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/util/file_names.h"
#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "net/netcomm_link.h"
#include "net/netcomm_memory_link.h"
#include "net/netcomm_messages.h"
#include "net/tests/netcomm_test_support.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/event_record.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "tests/harness/game_globals.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The state the session fixture gives to the clients' players; the host's own player is only
// ready, not bound.
constexpr uint32_t kReadyBound = NetComm::kPlayerBound | NetComm::kPlayerReady;

// Builds a control message as a peer would send it, with no car attached and routed to everyone
// unless told otherwise. The payload is left to the caller.
EventRecord Control(int type, int size, int flags = netmsg::kRouteEveryone) {
  EventRecord r;
  r.SetHeader(netmsg::kClassControl, type, size, EventRecord::kNoCar, 1.0f, flags);
  return r;
}

class NetSessionFlowTest : public NetPeersTest {
 protected:
  // A host (node 0) and two clients (nodes 1, 2): players A, B, C on slots 0-2, all ready.
  void MakeSession() {
    // The old peers go before the network is replaced, because their links were made from it.
    // Tests call MakeSession once per row, so this runs with a live session too.
    host.reset();
    b.reset();
    c.reset();
    net = std::make_unique<MemoryNetwork>();
    // The plain relay: what the host takes goes on in its receive step.
    GetPlayerFile().multiplayer.throttling.Set(false);
    // The order of creation sets the node ids: the host gets 0 and the clients get 1 and 2, which
    // the player table below relies on.
    host = Peer(NetComm::kModeHost);
    b = Peer(NetComm::kModeClient);
    c = Peer(NetComm::kModeClient);
    const char* names[] = {"A", "B", "C"};
    for (NetComm* p : {host.get(), b.get(), c.get()}) {
      // Each peer gets the same table, with player, node and slot all equal to i, so "B" is the
      // player of `b` on slot 1 everywhere.
      for (int i = 0; i < 3; ++i) p->SetPlayerForTest(i, i, i, i == 0 ? NetComm::kPlayerReady : kReadyBound, names[i]);
      // Replaces the wait for a notice with nothing, so that no test is held up by it.
      p->SetNoticeWait([](int) {});
    }
  }

  // One peer's receive step; what it queued is returned and the first queue emptied.
  std::vector<EventRecord> Receive(NetComm& peer) {
    // All peers run in one process and share the global event queue. It is copied and emptied
    // after each step, so that one peer's messages are not taken for the next one's.
    peer.ReceiveMessages();
    std::vector<EventRecord> got = QueueRecords(GetFirstRaceEventQueue());
    GetFirstRaceEventQueue().Clear();
    return got;
  }

  // Receive steps of all three, host first, `rounds` times.
  void Pump(int rounds) {
    for (int i = 0; i < rounds; ++i) {
      // With the host first, what a client sent in the last round is passed on early enough for
      // the other client to take it in this round.
      for (NetComm* p : {host.get(), b.get(), c.get()}) Receive(*p);
    }
  }

};

// ===== The next session and the database step =====

TEST_F(NetSessionFlowTest, TheNextSessionMovesAConnectedClientOnly) {
  // The host's rules are read from entry 5 of these arrays, while a client that follows stores
  // them in entry 0. Both sides share one profile in this process, so the different entries keep
  // sent and received values apart.
  GetPlayerFile().raceConditions.flagRules[5].Set(1);
  GetPlayerFile().game.tireWearMultiplier[5].Set(4);
  GetPlayerFile().multiplayer.multiAllowedAids.Set(0x0F5);
  MakeSession();
  // A client may not move anyone.
  net->ClearSent();
  EXPECT_FALSE(b->AdvanceSession(2));
  EXPECT_TRUE(net->GetSent().empty());
  // The record the host sends, taken apart.
  GetGame().SetSession(1);
  ASSERT_TRUE(host->AdvanceSession(2));
  ASSERT_EQ(net->GetSent().size(), 1u);
  const MemoryNetwork::SentMessage sent = net->GetSent()[0];
  // The host sends one message addressed to all nodes, not one for each client, and sends it
  // reliably.
  EXPECT_EQ(sent.to, NetLink::kAllNodes);
  EXPECT_TRUE(sent.reliable);
  EventRecord record;
  // The message is the record's bytes as they stand, so copying them back gives a record whose
  // fields can be read and which can be dispatched again below.
  std::memcpy(record.Bytes(), sent.bytes.data(), sent.bytes.size());
  EXPECT_EQ(record.GetType(), netmsg::kNextSession);
  EXPECT_EQ(record.GetSize(), NetComm::kSettingsWireSize);
  EXPECT_EQ(record.GetSubIndex(), EventRecord::kNoCar);
  EXPECT_EQ(record.GetFlags(), netmsg::kRouteEveryone);
  // The offsets are part of the wire layout: the session at 0, the count of moves at 4, the flag
  // rules at 12, the tire wear at 20, the computer cars at 36 and the allowed aids as 16 bits at
  // 40.
  EXPECT_EQ(record.GetI32(0), 2);
  EXPECT_EQ(record.GetI32(4), 1) << "the first move";
  EXPECT_EQ(record.GetI32(12), 1);
  EXPECT_EQ(record.GetI32(20), 4);
  EXPECT_EQ(record.GetI32(36), 0) << "no computer cars";
  EXPECT_EQ(record.GetU16(40), 0x0F5);
  EXPECT_FLOAT_EQ(host->GetSessionChangeCountdown(), 5.0f);

  // The same record is given to three peers, and only the connected client may act on it. The host
  // has already moved itself, and a client that is still joining learns the session in another
  // way.
  struct Case {
    const char* what;
    NetComm* peer;
    int mode;
    bool follows;
  } cases[] = {{"host", host.get(), NetComm::kModeHost, false},
               {"joining client", c.get(), NetComm::kModeJoining, false},
               {"connected client", b.get(), NetComm::kModeClient, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Session and options are shared by the peers, so each row sets them again. Rule 0 is set to 2
    // because the record carries 1, which makes it visible whether the record was applied.
    GetGame().SetSession(1);
    GetPlayerFile().raceConditions.flagRules[0].Set(2);
    GetOptions().Restart();
    k.peer->SetSessionMode(k.mode);
    if (k.mode == NetComm::kModeJoining) net->SetConnectionState(k.peer->GetLocalNodeId(), NetLink::kStateNone);
    const float resync = k.peer->GetResyncDelay();
    // DispatchMessage takes a record it may change, so each row gets a fresh copy.
    EventRecord copy = record;
    // The answer is true even when the peer does not follow. The refusal shows only in the state
    // checked below.
    EXPECT_TRUE(k.peer->DispatchMessage(copy));
    EXPECT_EQ(GetGame().GetSession(), k.follows ? 2 : 1);
    EXPECT_EQ(GetOptions().IsRestartRequested(), k.follows);
    EXPECT_EQ(GetPlayerFile().raceConditions.flagRules[0].Get(), k.follows ? 1 : 2);
    // A client that follows gets a resync delay of 1.5 seconds; for the others the value read
    // before the dispatch has to be unchanged.
    EXPECT_FLOAT_EQ(k.peer->GetResyncDelay(), k.follows ? 1.5f : resync);
    if (k.follows) {
      EXPECT_FLOAT_EQ(k.peer->GetSessionChangeCountdown(), 5.0f);
      EXPECT_EQ(GetPlayerFile().game.tireWearMultiplier[0].Get(), 4);
      // Only the low twelve bits are compared.
      EXPECT_EQ(GetPlayerFile().multiplayer.multiAllowedAids.Get() & 0xFFF, 0x0F5);
    }
  }
}

TEST_F(NetSessionFlowTest, AClientJoiningInPracticeOneFollowsAHostInPracticeTwo) {
  auto first = Peer(NetComm::kModeHost);
  host = std::move(first);
  b = Peer(NetComm::kModeClient);
  // The session is a global shared by both peers. It is 2 while the host builds its answer and is
  // set back to 1 before the client receives, as if each ran in a game of its own.
  GetGame().SetSession(2);
  GetGame().SetSessionPhase(0);
  // The client's request is what makes the host answer, so the client learns of session 2 without
  // the host changing session at that moment.
  b->SendServerOkRequest();
  Receive(*host);  // the verify and the database step leave for the client
  GetGame().SetSession(1);
  GetOptions().Restart();
  Receive(*b);
  // The first byte of the step is the host's session. The client moves to it and asks for a
  // restart, though it started in session 1.
  uint8_t step[2] = {};
  b->GetReceivedDatabaseStep(step);
  EXPECT_EQ(step[0], 2);
  EXPECT_EQ(GetGame().GetSession(), 2);
  EXPECT_TRUE(GetOptions().IsRestartRequested());
}

TEST_F(NetSessionFlowTest, ANewcomersServerOkRequestMakesRaceControlPostItsStateAgain) {
  host = Peer(NetComm::kModeHost);
  b = Peer(NetComm::kModeClient);
  Steward& steward = GetSteward();
  // Without this check a flag left up from before could pass for the effect of the request.
  ASSERT_FALSE(steward.IsStateChangeRaised());
  b->SendServerOkRequest();
  Receive(*host);
  EXPECT_TRUE(steward.IsStateChangeRaised());
  // The host's next step posts the session phase again, although it did not change. (No car
  // is in the field: race control's step walks none.)
  GetDynMan().SetVehicleCount(0);
  GetGame().SetSessionPhase(3);
  GetSecondRaceEventQueue().Clear();
  steward.Step();
  EXPECT_FALSE(steward.IsStateChangeRaised());
  int phases = 0;
  for (const EventRecord& r : QueueRecords(GetSecondRaceEventQueue())) {
    // Type 21 carries the session phase in its first number. Exactly one such event is expected,
    // with the 3 that was set above.
    if (r.GetClass() == EventRecord::kClassRace && r.GetType() == 21 && r.GetI32(0) == 3) ++phases;
  }
  EXPECT_EQ(phases, 1);
  GetSecondRaceEventQueue().Clear();
  // The flag is spent by the first step, so a second step with nothing changed posts nothing.
  steward.Step();
  EXPECT_TRUE(QueueRecords(GetSecondRaceEventQueue()).empty()) << "once per newcomer";
}

// ===== The next track, its delay and the track's opening =====

TEST_F(NetSessionFlowTest, TheNextTrackStartsTheDelayOnceASessionAndEndsTheClientsSession) {
  SessionInfo info;
  info.SetHostName("Night");
  // The description the client reads comes from the session the memory network hosts.
  host = std::make_unique<NetComm>();
  // The host goes through CreateGame and the client through Join, instead of MakeSession, because
  // the published description exists only for a session the network really hosts.
  host->UseLink(net->MakeLink());
  host->Enter();
  ASSERT_TRUE(host->CreateGame(info));
  host->SynchronizeWithServer();
  b = std::make_unique<NetComm>();
  b->UseLink(net->MakeLink());
  b->Enter();
  b->SetNoticeWait([](int) {});
  ASSERT_TRUE(b->Join("127.0.0.1:1", ""));
  b->Init();
  TakeLines();

  GetOptions().Restart();
  // The track is given with its folders, but only the file name "Oval2.scn" is published to the
  // clients.
  ASSERT_TRUE(host->ChangeTrack("Tracks\\Oval2\\Oval2.scn"));
  const std::vector<std::string> hostLines = TakeLines();
  EXPECT_EQ(Count(hostLines, "*** Closing track"), 1);
  EXPECT_FALSE(host->IsTrackOpen());
  SessionInfo published;
  // Read before the client's receive step: the description comes from the network's session and
  // does not depend on the messages.
  ASSERT_TRUE(b->GetSessionInfo(&published));
  EXPECT_STREQ(published.track, "Oval2.scn");

  const std::vector<EventRecord> got = Receive(*b);
  ASSERT_EQ(got.size(), 1u) << "the closing passes on; the next track is taken";
  EXPECT_EQ(got[0].GetType(), netmsg::kClosingTrack);
  EXPECT_FLOAT_EQ(b->GetTrackChangeDelay(), 12.5f);
  EXPECT_TRUE(b->IsChangingTrack());
  EXPECT_TRUE(GetOptions().IsDirectSession()) << "the session ends and the next starts on the new track";

  // While the delay runs, even this game mode's race events are dropped; routing 3 passes.
  EventRecord same = Control(40, 4, netmsg::kRouteNormal);
  // False means that the record was dropped. Both records are alike except for their routing, so
  // the routing alone decides here.
  EXPECT_FALSE(b->DispatchMessage(same));
  EventRecord every = Control(40, 4, netmsg::kRouteEveryone);
  EXPECT_TRUE(b->DispatchMessage(every));
  GetFirstRaceEventQueue().Clear();

  // A second next-track message of the session does not start the delay again.
  b->Update(2.5);
  // 12.5 - 2.5 leaves 10 seconds. The repeated message below has to leave this value alone;
  // starting the delay again would bring it back to 12.5.
  EXPECT_FLOAT_EQ(b->GetTrackChangeDelay(), 10.0f);
  EventRecord again = Control(netmsg::kNextTrack, 0);
  b->DispatchMessage(again);
  EXPECT_FLOAT_EQ(b->GetTrackChangeDelay(), 10.0f);
  // The client's next Init stops it.
  b->Init();
  EXPECT_FLOAT_EQ(b->GetTrackChangeDelay(), 0.0f);
  EXPECT_FALSE(b->IsChangingTrack());
}

// A host's first track opens in its first update after synchronising, with no delay. After a
// change of track the same calls only start the wait, and the updates have to use it up.
TEST_F(NetSessionFlowTest, TheHostOpensItsFirstTrackAtOnceAndALaterOneAfterItsDelay) {
  host = std::make_unique<NetComm>();
  host->UseLink(net->MakeLink());
  host->Enter();
  SessionInfo info;
  ASSERT_TRUE(host->CreateGame(info));
  host->Init();
  host->SynchronizeWithServer();
  TakeLines();
  // A tenth of a second is far less than the delay, so an opening in this step shows that none
  // applied.
  host->Update(0.1);
  std::vector<std::string> lines = TakeLines();
  EXPECT_TRUE(host->IsTrackOpen());
  EXPECT_EQ(Count(lines, "*** Opening"), 1);
  EXPECT_EQ(Count(lines, "*** The server opened track"), 1);
  EXPECT_EQ(Count(lines, "Applying frame time"), 0);

  ASSERT_TRUE(host->ChangeTrack("Oval2.scn"));
  lines = TakeLines();
  EXPECT_EQ(Count(lines, "*** The server closed track"), 1);
  EXPECT_FALSE(host->IsTrackOpen());
  // The new track's session: not opened at its first synchronisation, but once 12.5 s ran.
  host->Init();
  host->SynchronizeWithServer();
  TakeLines();
  int frames = 0;
  // The bound of 200 frames ends the loop if the track never opens; the count check below then
  // fails instead of the test hanging.
  while (!host->IsTrackOpen() && frames < 200) {
    host->Update(0.5);
    ++frames;
  }
  lines = TakeLines();
  // 25 frames of 0.5 seconds make the 12.5 seconds. The first of them leaves 12.000, which is the
  // remaining time looked for in the trace.
  EXPECT_EQ(frames, 25);
  EXPECT_EQ(Count(lines, "Applying frame time 0.500 toward opening track"), 25);
  EXPECT_EQ(Count(lines, "Applying frame time 0.500 toward opening track (12.000)"), 1);
  EXPECT_EQ(Count(lines, "*** Opening"), 1);
  EXPECT_EQ(host->GetLastSessionSwitch(), 1);
}

TEST_F(NetSessionFlowTest, OpeningAndClosingReachEveryClientsSessionSwitch) {
  MakeSession();
  GetSecondRaceEventQueue().Clear();
  ASSERT_TRUE(host->ChangeTrack("Oval2.scn"));
  for (NetComm* p : {b.get(), c.get()}) {
    const std::vector<EventRecord> got = Receive(*p);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].GetType(), netmsg::kClosingTrack);
    // The race event queue's dispatcher hands it to the session switch.
    TakeLines();
    // Dispatching a record goes to the global NetComm and not to the peer that received it, so the
    // track's state is read from GetNetComm below.
    got[0].Dispatch();
    EXPECT_EQ(Count(TakeLines(), "*** The server closed track"), 1);
    EXPECT_FALSE(GetNetComm().IsTrackOpen());
  }
  EventRecord open = Control(netmsg::kOpeningTrack, 0);
  open.Dispatch();
  EXPECT_EQ(Count(TakeLines(), "*** The server opened track"), 1);
  EXPECT_TRUE(GetNetComm().IsTrackOpen());
}

// ===== The race's places =====

TEST_F(NetSessionFlowTest, AClientPlacesTheCarsInTheHostsQualifyingOrder) {
  DynMan& dyn = GetDynMan();
  // The field: the three players' cars.
  dyn.SetVehicleCount(3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(dyn.GetSlot(i), dyn.GetSlotById(i));
    dyn.GetSlot(i)->SetSlotId(i);
  }
  const int cars = 3;
  const std::string last = "!!!!!  Could not find self in server's qualification view, setting self in last position (" +
                           std::to_string(cars) + ")";
  struct Case {
    const char* what;
    // Here the index is the place and the value the slot, while `expected` is the other way round.
    // The order {2, 0, 1} puts slot 2 first, slot 0 second and slot 1 third, which gives the
    // places {2, 3, 1}.
    std::vector<int> order;     // the host's qualifying order by slot
    std::vector<int> expected;  // start places of slots 0, 1 (this machine's car), 2
    std::string line;
  } cases[] = {
      {"whole order", {2, 0, 1}, {2, 3, 1}, "--Set slot 1 to place 3 (local)"},
      {"self missing", {2, 0}, {2, cars, 1}, last},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MakeSession();
    // The Steward is global and lives on between rows. All places are emptied with -1 first, or
    // the shorter order of the second row would keep slot 1 from the first.
    for (int p = 0; p < Steward::kPlaces; ++p) GetSteward().SetRunningOrderEntry(p, -1);
    for (size_t p = 0; p < k.order.size(); ++p) GetSteward().SetRunningOrderEntry(static_cast<int>(p), k.order[p]);
    TakeLines();
    b->ApplyServerQualifyOrder();
    // Slot 1 ends in place 3 in both rows, once from the order and once as the last of three cars.
    // Only the trace line tells the two ways apart.
    const std::vector<std::string> lines = TakeLines();
    EXPECT_EQ(Count(lines, k.line), 1);
    // The closing blank in the text keeps place 1 from matching a place of two digits.
    EXPECT_EQ(Count(lines, "--Set slot 2 to place 1 "), 1);
    for (int slot = 0; slot < 3; ++slot) {
      EXPECT_EQ(dyn.GetSlotById(slot)->GetStatus().GetStartPlace(), k.expected[static_cast<size_t>(slot)]) << slot;
    }
  }
  // The host takes its own Steward's order.
  for (int p = 0; p < 3; ++p) GetSteward().SetRunningOrderEntry(p, 2 - p);
  // The order was set to 2, 1, 0, so slot 2 starts first and slot 0 third: the place is 3 minus
  // the slot.
  host->HostPlaceCarsForRace();
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(dyn.GetSlotById(slot)->GetStatus().GetStartPlace(), 3 - slot);
}

// ===== The file check =====

class NetFileCheckTest : public NetSessionFlowTest {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder_ / name;
    // Written in binary, so the bytes summed later are exactly those given. The temporary stream
    // closes at the end of the statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // Each peer's copies of the three files; `terrain` is its "terrain.ini".
  static void UseFiles(NetComm& peer, const std::string& vehicle, const std::string& terrain,
                       const std::string& gdb) {
    // The paths are captured by value, because the resolver is called long after the references
    // passed to UseFiles have gone.
    peer.SetFileResolver([=](NetComm::CheckedFile kind, const std::string& name) -> std::string {
      switch (kind) {
        case NetComm::CheckedFile::kVehicle:
          // Only the bare name is known, though the profile holds it with its folder; an empty
          // path means that this peer has no such file.
          return name == "car1.veh" ? vehicle : std::string();
        case NetComm::CheckedFile::kTerrain:
          return terrain;
        case NetComm::CheckedFile::kTrackDatabase:
          return gdb;
      }
      return std::string();
    });
  }
  void SetUp() override {
    NetSessionFlowTest::SetUp();
    // The test's name is part of the folder's name, so the tests of this fixture do not share
    // files.
    folder_ = std::filesystem::temp_directory_path() /
              ("vortrek-filecheck-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    GetPlayerFile().driver.vehicleFile.Set("Vehicles\\car1.veh");
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    NetSessionFlowTest::TearDown();
  }
  std::filesystem::path folder_;
};

// Each peer sends the sums of its own files, and the others compare them with theirs. With C's
// terrain changed, A and B each report C, and C reports both A and B, since no copy counts as the
// right one.
TEST_F(NetFileCheckTest, EachPeerReportsTheFilesThatDifferFromItsOwnToEveryone) {
  const std::string vehicle = Write("car1.veh", "[car]\nmass=1500\n");
  const std::string terrain = Write("terrain.ini", "[asphalt]\ngrip=1.0\n");
  const std::string changed = Write("terrain_c.ini", "[asphalt]\ngrip=1.3\n");
  const std::string gdb = Write("Oval.gdb", "Oval\n{\n}\n");
  struct Case {
    const char* what;
    bool changedOnC;
  } cases[] = {{"equal files", false}, {"C's terrain.ini changed", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MakeSession();
    UseFiles(*host, vehicle, terrain, gdb);
    UseFiles(*b, vehicle, terrain, gdb);
    UseFiles(*c, vehicle, k.changedOnC ? changed : terrain, gdb);
    for (NetComm* p : {host.get(), b.get(), c.get()}) ASSERT_TRUE(p->SendFileCheck());
    // A client's check has to reach the host and be passed on, and the chat line about it travels
    // the same way back; three rounds leave room for all of it.
    Pump(3);
    if (!k.changedOnC) {
      for (NetComm* p : {host.get(), b.get(), c.get()}) {
        EXPECT_TRUE(p->GetFileCheckReports().empty());
        EXPECT_TRUE(p->GetPendingChatLines().empty());
      }
      continue;
    }
    EXPECT_EQ(host->GetFileCheckReports(), (std::vector<std::string>{"C \"terrain.ini\" mismatch"}));
    EXPECT_EQ(b->GetFileCheckReports(), (std::vector<std::string>{"C \"terrain.ini\" mismatch"}));
    EXPECT_EQ(c->GetFileCheckReports(),
              (std::vector<std::string>{"A \"terrain.ini\" mismatch", "B \"terrain.ini\" mismatch"}));
    // Every report reaches every other peer as a chat line, once.
    const std::vector<std::string> lines[] = {host->GetPendingChatLines(), b->GetPendingChatLines(),
                                              c->GetPendingChatLines()};
    auto has = [](const std::vector<std::string>& v, const std::string& s) {
      return static_cast<int>(std::count(v.begin(), v.end(), s));
    };
    // The name in front is the peer that reports, the one after it the peer whose file differs.
    // Counting to exactly one also catches a line that is delivered twice by the relay.
    EXPECT_EQ(has(lines[1], "A: C \"terrain.ini\" mismatch"), 1);
    EXPECT_EQ(has(lines[2], "A: C \"terrain.ini\" mismatch"), 1);
    EXPECT_EQ(has(lines[0], "B: C \"terrain.ini\" mismatch"), 1);
    EXPECT_EQ(has(lines[2], "B: C \"terrain.ini\" mismatch"), 1);
    EXPECT_EQ(has(lines[0], "C: A \"terrain.ini\" mismatch"), 1);
    EXPECT_EQ(has(lines[1], "C: B \"terrain.ini\" mismatch"), 1);
  }
}

TEST_F(NetFileCheckTest, SeedsChangeTheSumsAndAHostileVehicleNameOpensNothing) {
  const std::string file = Write("terrain.ini", std::string(4000, 'x') + "grip=1.0\n");
  uint32_t first = 0, second = 0, landed = 0;
  // The same file is summed with two seeds, so a sum is comparable only between peers that use the
  // same seed.
  ASSERT_TRUE(NetComm::SeededChecksum(file.c_str(), 0x1234, &first));
  ASSERT_TRUE(NetComm::SeededChecksum(file.c_str(), 0xA97F, &second));
  EXPECT_NE(first, second);
  // The seed only chooses the landed routine's parameters.
  ASSERT_TRUE(FileChecksum(file.c_str(), 128 + 0x34, 0x12, &landed));
  // Seed 0x1234 is split into its bytes: the low one, 0x34, gives 128 + 52 = 180 and the high one,
  // 0x12, gives 18. Calling FileChecksum with these two values has to give the same sum.
  EXPECT_EQ(first, landed);
  EXPECT_FALSE(NetComm::SeededChecksum((folder_ / "missing").string().c_str(), 1, &first));

  // Every CreateGame takes a new seed.
  host = std::make_unique<NetComm>();
  host->UseLink(net->MakeLink());
  host->Enter();
  // Sets the seed that the next CreateGame takes, so the value read back can be foretold.
  host->SetFileCheckSeedForTest(77);
  ASSERT_TRUE(host->CreateGame(SessionInfo()));
  EXPECT_EQ(host->GetFileCheckSeed(), 77u);

  // A vehicle name with folders in it is no file of this machine: a difference, nothing read.
  MakeSession();
  std::vector<std::string> asked;
  // Notes each vehicle name the check asks for and offers no file. The list has to stay empty,
  // which shows that the name is turned down before the resolver is called.
  b->SetFileResolver([&asked](NetComm::CheckedFile kind, const std::string& name) {
    if (kind == NetComm::CheckedFile::kVehicle) asked.push_back(name);
    return std::string();
  });
  EventRecord check;
  const char* name = "../../etc/passwd";
  // The payload has 16 bytes ahead of the name, then the 16 characters of the name and its closing
  // zero, 33 in all. The car index 0 makes player A the sender.
  check.SetHeader(netmsg::kClassControl, netmsg::kFileCheck, static_cast<int>(16 + std::strlen(name) + 1), 0, 1.0f,
                  netmsg::kRouteEveryone);
  std::memcpy(check.Bytes() + EventRecord::kPayloadOffset + 16, name, std::strlen(name));
  check.SetU32(0, 1234);  // the sender's sum of its vehicle file
  // Dispatched directly to `b`, as if it had arrived from the network, because a peer's own check
  // would not carry such a name.
  b->DispatchMessage(check);
  EXPECT_TRUE(asked.empty());
  ASSERT_FALSE(b->GetFileCheckReports().empty());
  // The report names the sender and gives the name just as it was sent. The vehicle is compared
  // first, so its report is the first in the list.
  EXPECT_EQ(b->GetFileCheckReports()[0], "A \"../../etc/passwd\" mismatch");
}

}  // namespace
