// Hosting and joining over in-memory links: join failures and their texts, readiness between
// a host and its clients, the player table the library's member data fills, vehicle claims,
// the session description services and booting.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "net/netcomm.h"
#include "net/netcomm_link.h"
#include "net/netcomm_memory_link.h"
#include "net/netcomm_messages.h"
#include "net/player_info.h"
#include "net/tests/netcomm_test_support.h"
#include "net/transport/session_desc.h"
#include "net/transport/transport_event_sink.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "race/event_record.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "shell/trace_log.h"
#include "tests/harness/game_globals.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

std::vector<uint8_t> Encoded(const PlayerInfo& info) {
  uint8_t bytes[PlayerInfo::kWireSize];
  info.Encode(bytes);
  return std::vector<uint8_t>(bytes, bytes + sizeof bytes);
}

PlayerInfo Record(const char* name, int slot, uint8_t flags) {
  PlayerInfo p;
  p.kind = PlayerInfo::kKindPlayer;
  PlayerInfo::SetText(p.name, name);
  PlayerInfo::SetText(p.vehicleFile, "car1.veh");
  p.slot = static_cast<int8_t>(slot);
  p.connectionType = 4;
  p.flags = flags;
  return p;
}

// Live message-log lines holding `text`.
int CountLogLines(const std::string& text) {
  int n = 0;
  for (int i = 0; i < MessageLog::kSlots; ++i) {
    const MessageLine& line = GetMessageLog().GetLine(i);
    if (line.IsLive() && std::string(line.text).find(text) != std::string::npos) ++n;
  }
  return n;
}

class NetJoinTest : public NetPeersTest {
 protected:
  // `peer` started on a link alone, whose answers the test sets.
  static FixedNetLink* StartFixed(NetComm& peer) {
    auto fixed = std::make_unique<FixedNetLink>();
    FixedNetLink* link = fixed.get();
    peer.UseLink(std::move(fixed));
    peer.Enter();
    return link;
  }

  std::unique_ptr<NetComm> Started() {
    auto peer = std::make_unique<NetComm>();
    peer->UseLink(net->MakeLink());
    peer->Enter();
    return peer;
  }

  // A hosting NetComm on node 0 with its session open to joins.
  void Host(const char* password = "") {
    host = Started();
    host->SetGamePassword(password);
    SessionInfo info;
    info.SetHostName("Oval night");
    ASSERT_TRUE(host->CreateGame(info));
    host->SynchronizeWithServer();
  }

  // A client that joined and was made ready by the host.
  std::unique_ptr<NetComm> Client(const char* name) {
    auto peer = Started();
    peer->SetMultiplayerNameForTest(name);
    EXPECT_TRUE(peer->Join("127.0.0.1:30128", host->GetGamePassword()));
    EXPECT_EQ(peer->GetMode(), NetComm::kModeClient);
    peer->Init();
    peer->SendServerOkRequest();
    host->ReceiveMessages();
    peer->ReceiveMessages();
    return peer;
  }

  // The control messages sent since the last call: sender, addressee, type, first word.
  struct Sent {
    uint32_t from, to;
    int type;
    int32_t word;
  };
  std::vector<Sent> TakeSent() {
    std::vector<Sent> out;
    for (const MemoryNetwork::SentMessage& m : net->GetSent()) {
      EventRecord r;
      std::memcpy(r.Bytes(), m.bytes.data(), m.bytes.size());
      if (r.GetClass() != netmsg::kClassControl) continue;
      out.push_back(Sent{m.from, m.to, r.GetType(), r.PayloadSize() >= 4 ? r.GetI32(0) : 0});
    }
    net->ClearSent();
    return out;
  }
};

// ===== Join failures =====

TEST_F(NetJoinTest, TheLibrarysJoinResultsGiveTheFailureCodesAndTheirTexts) {
  NetComm peer;
  FixedNetLink* link = StartFixed(peer);
  const struct {
    int result, code;
  } cases[] = {{0, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {9, 3}};
  for (const auto& k : cases) {
    link->joinResult = k.result;
    EXPECT_EQ(peer.GetJoinFailure(), k.code) << "library result " << k.result;
  }
  link->joinResult = 5;
  link->state = NetLink::kStateConnected;
  EXPECT_EQ(peer.GetJoinFailure(), 0) << "connected";

  const char* texts[] = {
      "No join failure.", "Incompatible game versions.", "The game is full.",
      "Qualifying or Race session in progress,|wait for next session before attempting to join.", "Bad password.",
      "Join timed out."};
  for (int code = 0; code <= 5; ++code) EXPECT_STREQ(NetComm::GetJoinFailureText(code), texts[code]);
  for (int code : {-1, 6, 63}) EXPECT_STREQ(NetComm::GetJoinFailureText(code), "No join failure.");
}

TEST_F(NetJoinTest, AJoinIsRefusedByPasswordAndRoom) {
  GetPlayerFile().multiplayer.maxMPPlayers.Set(2);
  Host("secret");
  auto wrong = Started();
  ASSERT_TRUE(wrong->Join("127.0.0.1:30128", "guess"));
  EXPECT_EQ(wrong->GetMode(), NetComm::kModeJoining);
  EXPECT_EQ(wrong->GetJoinFailure(), NetComm::kJoinBadPassword);
  b = Client("B");
  auto late = Started();
  ASSERT_TRUE(late->Join("127.0.0.1:30128", "secret"));
  EXPECT_EQ(late->GetJoinFailure(), NetComm::kJoinFull);
  EXPECT_FALSE(late->IsConnected());
}

// ===== Readiness =====

TEST_F(NetJoinTest, AServerOkRequestIsAnsweredWithAnIndexThenTheDatabaseStepAndRepeatsGetMinusOne) {
  Host();
  TakeSent();
  b = Started();
  ASSERT_TRUE(b->Join("127.0.0.1:30128", ""));
  b->SendServerOkRequest();
  host->ReceiveMessages();
  std::vector<Sent> sent = TakeSent();
  // The request, the verify with the index, the database step and the session's rules (the
  // track is not open yet, so no opening follows).
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].type, netmsg::kServerOkRequest);
  EXPECT_EQ(sent[0].to, NetLink::kAllNodes);
  EXPECT_EQ(sent[1].type, netmsg::kServerVerify);
  EXPECT_EQ(sent[1].to, 1u);
  EXPECT_EQ(sent[1].word, 1);
  EXPECT_EQ(sent[2].type, netmsg::kDatabaseStep);
  EXPECT_EQ(sent[2].to, 1u);
  EXPECT_EQ(sent[3].type, netmsg::kSessionRules);
  EXPECT_EQ(sent[3].to, 1u);
  b->ReceiveMessages();
  EXPECT_EQ(host->GetPlayerIndexOfNode(1), 1);
  EXPECT_EQ(b->GetPlayerIndexOfNode(1), 1);
  EXPECT_EQ(host->GetSlotPlayerState(1), 2);

  // Asked again: the host knows the node and gives -1; the client keeps its index. (Becoming
  // ready sent the client's file check, which is not looked at here.)
  TakeSent();
  b->SendServerOkRequest();
  host->ReceiveMessages();
  sent = TakeSent();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[1].type, netmsg::kServerVerify);
  EXPECT_EQ(sent[1].word, -1);
  TakeLines();
  b->ReceiveMessages();
  EXPECT_TRUE(Has(TakeLines(), "UNKNOWN NODE ID passed back from server.  No need to set slot"));
  EXPECT_EQ(b->GetPlayerIndexOfNode(1), 1);
  PlayerInfo self;
  ASSERT_TRUE(host->FindPlayer(1, &self));
  EXPECT_EQ(self.flags & PlayerInfo::kBound, PlayerInfo::kBound);
}

// A client bound before a session's Init (a new session, or readied before its first one)
// keeps its index through the Init: the host answers its next request with -1, and the others
// must still find its record at its index. A new join starts unbound.
TEST_F(NetJoinTest, ABoundClientKeepsItsIndexThroughANewSessionsInit) {
  Host();
  b = Client("B");
  c = Started();
  c->SetMultiplayerNameForTest("C");
  ASSERT_TRUE(c->Join("127.0.0.1:30128", ""));
  c->SendServerOkRequest();
  host->ReceiveMessages();
  c->ReceiveMessages();
  const auto cNode = static_cast<int32_t>(c->GetLocalNodeId());
  ASSERT_EQ(host->GetPlayerIndexOfNode(cNode), 2);

  c->Init();
  c->SendServerOkRequest();
  host->ReceiveMessages();
  c->ReceiveMessages();
  b->ReceiveMessages();
  for (NetComm* peer : {host.get(), b.get(), c.get()}) {
    EXPECT_EQ(peer->GetPlayerIndexOfNode(cNode), 2);
    PlayerInfo seen;
    ASSERT_TRUE(peer->FindPlayer(cNode, &seen));
    EXPECT_EQ(seen.slot, 2);
    EXPECT_EQ(seen.flags & PlayerInfo::kBound, PlayerInfo::kBound);
  }
  EXPECT_EQ(b->GetJoiningPlayerCount(), 0);

  // Leaving ends the binding: joined again, the client is bound only by the host's answer.
  c->LeaveSession();
  host->ReceiveMessages();
  b->ReceiveMessages();
  ASSERT_TRUE(c->Join("127.0.0.1:30128", ""));
  const auto again = static_cast<int32_t>(c->GetLocalNodeId());
  c->Init();
  host->ReceiveMessages();
  EXPECT_EQ(host->GetPlayerIndexOfNode(again), EventRecord::kNoCar);
  c->SendServerOkRequest();
  host->ReceiveMessages();
  c->ReceiveMessages();
  EXPECT_NE(host->GetPlayerIndexOfNode(again), EventRecord::kNoCar);
  EXPECT_EQ(host->GetPlayerIndexOfNode(again), c->GetPlayerIndexOfNode(again));
}

// A joiner whose connection closed just after it asked to be made ready: the library's
// removal came first, and the request read afterwards must bind no index to the departed node
// (nothing would free it again). The next joiner takes the first free index.
TEST_F(NetJoinTest, AJoinersRequestReadAfterItLeftBindsNothing) {
  Host();
  b = Started();
  ASSERT_TRUE(b->Join("127.0.0.1:30128", ""));
  const auto gone = static_cast<int32_t>(b->GetLocalNodeId());
  b->SendServerOkRequest();
  b->LeaveSession();
  TakeSent();
  TakeLines();
  host->ReceiveMessages();
  EXPECT_TRUE(Has(TakeLines(), "NetComm: server OK request from node " + std::to_string(gone) + ", which has left"));
  EXPECT_EQ(host->GetPlayerIndexOfNode(gone), EventRecord::kNoCar);
  EXPECT_TRUE(TakeSent().empty()) << "nothing is answered to a node that left";
  c = Client("C");
  EXPECT_EQ(host->GetPlayerIndexOfNode(static_cast<int32_t>(c->GetLocalNodeId())), 1);
}

TEST_F(NetJoinTest, AnEleventhPlayerGetsMinusOneAndIsBoundNowhere) {
  Host();
  for (int i = 1; i < 10; ++i) host->SetPlayerForTest(i, 100 + i, i, PlayerInfo::kBound, "X");
  b = Started();
  ASSERT_TRUE(b->Join("127.0.0.1:30128", ""));
  TakeSent();
  b->SendServerOkRequest();
  host->ReceiveMessages();
  const std::vector<Sent> sent = TakeSent();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[1].type, netmsg::kServerVerify);
  EXPECT_EQ(sent[1].word, -1);
  EXPECT_EQ(host->GetPlayerIndexOfNode(b->GetLocalNodeId()), EventRecord::kNoCar);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(host->GetPlayerIndexOfNode(100 + i), i);
}

TEST_F(NetJoinTest, SetSelfAsReadyLogsByRole) {
  Host();
  TakeLines();
  host->SendServerOkRequest();
  std::vector<std::string> lines = TakeLines();
  EXPECT_TRUE(Has(lines, "NetComm::SetSelfAsReady(): Setting self as ready"));
  EXPECT_TRUE(Has(lines, "NetComm::SetSelfAsReady(): Setting self as server node"));
  EXPECT_EQ(host->GetSlotPlayerState(0), 2);

  b = Started();
  ASSERT_TRUE(b->Join("127.0.0.1:30128", ""));
  b->SendServerOkRequest();
  EXPECT_TRUE(Has(TakeLines(), "Sending server OK request (ret=OK)"));
  host->ReceiveMessages();
  b->ReceiveMessages();
  lines = TakeLines();
  EXPECT_TRUE(Has(lines, "Received server verify, setting self as ready..."));
  EXPECT_TRUE(Has(lines, "NetComm::SetSelfAsReady(): Setting self as slot 1"));
  EXPECT_FALSE(Has(lines, "UNKNOWN NODE ID"));
}

// ===== The player table (the sink's member data) =====

TEST_F(NetJoinTest, MemberDataIsFiledUnderItsPlayersIndexAndHostileRecordsAreIgnored) {
  Host();
  b = Client("B");
  // On the host a record sits only at the index the host bound, and never over another node.
  const std::vector<uint8_t> self = Encoded(Record("Self", 4, PlayerInfo::kBound | PlayerInfo::kReady));
  host->GetEventSink().OnMemberData(1, 9, self.data(), self.size());
  EXPECT_EQ(host->GetPlayerIndexOfNode(9), EventRecord::kNoCar);
  const std::vector<uint8_t> over = Encoded(Record("Over", 1, PlayerInfo::kBound | PlayerInfo::kReady));
  host->GetEventSink().OnMemberData(1, 9, over.data(), over.size());
  EXPECT_EQ(host->GetPlayerIndexOfNode(1), 1);
  EXPECT_EQ(host->GetPlayerIndexOfNode(9), EventRecord::kNoCar);

  // A client files what the members say of themselves.
  TransportEventSink& sink = b->GetEventSink();
  const uint8_t bound = PlayerInfo::kBound;
  const uint8_t ready = PlayerInfo::kBound | PlayerInfo::kReady;
  struct Case {
    const char* what;
    uint32_t index, node;
    std::vector<uint8_t> bytes;
    int expectIndex;  // the node's player index afterwards
    int joining;      // joining players afterwards
  };
  std::vector<uint8_t> oversized = Encoded(Record("Big", 4, bound));
  oversized.resize(600, 'x');
  std::vector<uint8_t> unterminated = Encoded(Record("", 5, bound));
  std::memset(unterminated.data() + 4, 'n', 96);
  std::vector<Case> cases = {
      {"bound at its slot", 1, 7, Encoded(Record("Bo", 2, bound)), 2, 0},
      {"an unbound member only counts", 2, 8, Encoded(Record("Un", -1, 0)), EventRecord::kNoCar, 1},
      {"a library index of 12", 12, 9, Encoded(Record("Twelve", 6, bound)), EventRecord::kNoCar, 1},
      {"a slot of 12", 3, 9, Encoded(Record("Twelve", 12, bound)), EventRecord::kNoCar, 1},
      {"an oversized length reads one record", 3, 10, oversized, 4, 1},
      {"a missing terminator is cut", 3, 11, unterminated, 5, 1},
      {"length 0 resets the node", 0, 7, {}, EventRecord::kNoCar, 1},
  };
  for (const Case& k : cases) {
    sink.OnMemberData(k.index, k.node, k.bytes.empty() ? nullptr : k.bytes.data(), k.bytes.size());
    EXPECT_EQ(b->GetPlayerIndexOfNode(static_cast<int32_t>(k.node)), k.expectIndex) << k.what;
    EXPECT_EQ(b->GetJoiningPlayerCount(), k.joining) << k.what;
  }
  PlayerInfo got;
  ASSERT_TRUE(b->FindPlayer(11, &got));
  EXPECT_EQ(std::strlen(got.name), 31u);

  // A ready record on slot 3 names slot 3's node: the slot loads for it.
  const std::vector<uint8_t> r = Encoded(Record("Three", 3, ready));
  sink.OnMemberData(1, 12, r.data(), r.size());
  b->RefreshSlots();
  EXPECT_EQ(b->GetLoadedSlotNode(3), 12);
  EXPECT_EQ(b->GetSlotPlayerState(3), 2);

  // With the table held elsewhere past the sink's wait nothing changes.
  std::unique_lock<std::timed_mutex> held(b->GetPlayerTableMutex());
  const std::vector<uint8_t> late = Encoded(Record("Late", 6, bound));
  std::thread network([&] { sink.OnMemberData(1, 13, late.data(), late.size()); });
  network.join();
  held.unlock();
  EXPECT_EQ(b->GetPlayerIndexOfNode(13), EventRecord::kNoCar);
}

// ===== Vehicle claims =====

TEST_F(NetJoinTest, ClaimsAreAcceptedRefusedOrReplaced) {
  const struct {
    const char* what;
    bool unique;
    int32_t earlierOwner;  // -1: none
    const char* earlier;
    const char* claim;
    int answer;
    size_t claimsAfter;  // the host's own claim included
  } cases[] = {
      {"a free car", true, -1, "", "stock_a", netmsg::kClaimAccepted, 2},
      {"a player's car, unique check on", true, 5, "STOCK_A", "stock_a", netmsg::kClaimRefused, 2},
      {"a player's car, unique check off", false, 5, "stock_a", "stock_a", netmsg::kClaimAccepted, 3},
      {"a gone owner's car", true, 6, "stock_a", "stock_a", netmsg::kClaimAccepted, 2},
      {"the node's second claim", true, 1, "stock_b", "stock_a", netmsg::kClaimAccepted, 2},
  };
  for (const auto& k : cases) {
    net = std::make_unique<MemoryNetwork>();
    Host();
    host->SetPlayerForTest(1, 1, 1, PlayerInfo::kBound, "B");
    host->SetPlayerForTest(2, 5, 2, PlayerInfo::kBound, "E");
    GetPlayerFile().multiplayer.uniqueVehicleCheck.Set(k.unique);
    auto claimFrom = [&](int32_t node, const char* name) {
      EventRecord r;
      r.SetHeader(netmsg::kClassControl, netmsg::kVehicleClaim, EventRecord::kPayloadCapacity, EventRecord::kNoCar,
                  0.0f, netmsg::kRouteEveryone);
      std::memcpy(r.Bytes() + EventRecord::kPayloadOffset, name, std::strlen(name) + 1);
      r.SetLink(node);
      host->DispatchMessage(r);
    };
    if (k.earlierOwner >= 0) claimFrom(k.earlierOwner, k.earlier);
    TakeSent();
    claimFrom(1, k.claim);
    const std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), 1u) << k.what;
    EXPECT_EQ(sent[0].type, k.answer) << k.what;
    EXPECT_EQ(sent[0].to, 1u) << k.what;
    const auto claims = host->GetVehicleClaims();
    EXPECT_EQ(claims.size(), k.claimsAfter) << k.what;
    int ofNode1 = 0;
    for (const auto& c : claims) ofNode1 += c.owner == 1 ? 1 : 0;
    EXPECT_EQ(ofNode1, k.answer == netmsg::kClaimAccepted ? 1 : 0) << k.what;
    host.reset();
  }
}

TEST_F(NetJoinTest, AClientsClaimStateFollowsTheHostsAnswer) {
  Host();
  b = Client("B");
  ASSERT_TRUE(b->SendVehicleClaim("stock_a"));
  EXPECT_EQ(b->GetClaimState(), NetComm::kClaimPending);
  host->ReceiveMessages();
  b->ReceiveMessages();
  EXPECT_EQ(b->GetClaimState(), NetComm::kClaimAccepted);
}

// However many nodes come and go, the host's claim list holds its players' claims only: a
// node that leaves gives its car back at the host's next slot refresh.
TEST_F(NetJoinTest, AClaimGoesWithItsNodeWhenTheNodeLeaves) {
  Host();
  b = Client("B");
  c = Client("C");
  ASSERT_TRUE(b->SendVehicleClaim("stock_b"));
  ASSERT_TRUE(c->SendVehicleClaim("stock_c"));
  host->ReceiveMessages();
  host->RefreshSlots();
  EXPECT_EQ(host->GetVehicleClaims().size(), 3u);
  const auto bNode = static_cast<int32_t>(b->GetLocalNodeId());
  b->LeaveSession();
  host->ReceiveMessages();
  host->RefreshSlots();
  const auto claims = host->GetVehicleClaims();
  ASSERT_EQ(claims.size(), 2u);
  for (const auto& claim : claims) EXPECT_NE(claim.owner, bNode) << claim.vehicleName;
}

// A player who leaves a race under way is still in the results file the others write later:
// retired, with the laps it ran, classified behind the cars that ran on. Leaving unloads its
// car (its slot cleared for the next player), which took its line out of the file.
TEST_F(NetJoinTest, APlayerWhoLeavesTheRaceStaysInTheResultsRetiredWithItsLaps) {
  GetDynMan().ResetSlots();
  Host();
  b = Client("B");
  c = Client("C");
  host->RefreshSlots();
  const int bSlot = host->GetPlayerIndexOfNode(static_cast<int32_t>(b->GetLocalNodeId()));
  const int cSlot = host->GetPlayerIndexOfNode(static_cast<int32_t>(c->GetLocalNodeId()));
  ASSERT_GE(bSlot, 0);
  ASSERT_GE(cSlot, 0);
  DynMan& dyn = GetDynMan();
  ASSERT_EQ(dyn.GetSlotById(bSlot)->GetVehicle().GetControlMode(), kModeNetworked);

  // The race runs: B completes two laps and leaves, C runs on to its third and the flag.
  PlayerFile& profile = GetPlayerFile();
  profile.game.raceLaps[0].Set(3);
  GetGame().SetSession(7);
  for (int slot : {bSlot, cSlot}) dyn.GetSlotById(slot)->GetStatus().Reset();
  GetSteward().ApplyGreenFlag(0.0f);
  VehicleStatus& bRun = dyn.GetSlotById(bSlot)->GetStatus();
  VehicleStatus& cRun = dyn.GetSlotById(cSlot)->GetStatus();
  bRun.RecordSimulatedLap(31.0f, 31.0f, true);
  bRun.RecordSimulatedLap(32.0f, 63.0f, true);
  cRun.RecordSimulatedLap(31.5f, 31.5f, false);
  b->LeaveSession();
  host->ReceiveMessages();
  host->RefreshSlots();
  ASSERT_EQ(dyn.GetSlotById(bSlot)->GetVehicle().GetControlMode(), kModeUnused) << "B's car was not unloaded";
  cRun.RecordSimulatedLap(31.5f, 63.0f, false);
  cRun.RecordSimulatedLap(31.5f, 94.5f, false);
  cRun.Finish();

  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("vortrek_leaver_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  const std::string savedFolder = GetConfig().GetUserDataDir();
  GetConfig().SetUserDataDir(folder.string().c_str());
  profile.game.outputRaceStatistics.Set(true);
  GetSteward().SetResultsEligible();
  const std::string path = GetSteward().WriteResultsFile();
  GetConfig().SetUserDataDir(savedFolder.c_str());
  ASSERT_FALSE(path.empty());
  std::ifstream in(os::ResolvePath(path.c_str()));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(folder);

  // Each driver's block: its place, retirement, laps and lap lines.
  const auto block = [&text](const std::string& driver) {
    const size_t at = text.find("Driver=" + driver + "\n");
    if (at == std::string::npos) return std::string();
    const size_t start = text.rfind("[Slot]", at);
    return text.substr(start, text.find("\n\n", at) - start);
  };
  const std::string left = block("B");
  ASSERT_FALSE(left.empty()) << "the player who left is missing:\n" << text;
  for (const char* line : {"Place=2\n", "DNF=1\n", "DNF Reason=0\n", "DQ=0\n", "Total Laps=2\n", "LapsLead=2\n",
                           "Lap=(0, -1.000, 31.000)\n", ", 32.000)\n"}) {
    EXPECT_NE(left.find(line), std::string::npos) << line << " in\n" << left;
  }
  EXPECT_NE(left.find("SlotID=" + std::to_string(bSlot) + "\n"), std::string::npos) << left;
  const std::string ranOn = block("C");
  for (const char* line : {"Place=1\n", "DNF=0\n", "Total Laps=3\n"}) {
    EXPECT_NE(ranOn.find(line), std::string::npos) << line << " in\n" << ranOn;
  }
}

// An event's end posts every car. A dedicated server keeps its session across events, so its
// clients' cars must load again for the next event (else they no longer count as driven:
// votes find no voters and the last leaving moves nothing); a game that leaves the session
// with its end keeps no slot loaded.
TEST_F(NetJoinTest, AClientsCarLoadsAgainAfterTheDedicatedServersEventChange) {
  Host();
  b = Client("B");
  const auto bNode = static_cast<int32_t>(b->GetLocalNodeId());
  const int slot = host->GetPlayerIndexOfNode(bNode);
  ASSERT_GE(slot, 1);
  const auto controlMode = [slot] { return GetDynMan().GetSlotById(slot)->GetVehicle().GetControlMode(); };
  host->RefreshSlots();
  ASSERT_EQ(host->GetLoadedSlotNode(slot), bNode);
  ASSERT_EQ(controlMode(), kModeNetworked);
  const int entered = CountLogLines("B has entered the game.");

  host->SetDedicatedServerRequest(true);
  host->SetDedicatedServerRunner([&] {
    GetDynMan().Post();
    host->Post();
    EXPECT_EQ(host->GetMode(), NetComm::kModeHost);
    EXPECT_EQ(host->GetLoadedSlotNode(slot), -1);
    EXPECT_EQ(controlMode(), kModeUnused);
    host->RefreshSlots();
    EXPECT_EQ(host->GetLoadedSlotNode(slot), bNode);
    EXPECT_EQ(controlMode(), kModeNetworked);
    return true;
  });
  EXPECT_TRUE(host->DedicatedStartQuery());
  host->SetDedicatedServerRequest(false);
  // The carried-over player is not announced a second time.
  EXPECT_EQ(CountLogLines("B has entered the game."), entered);

  GetDynMan().Post();
  host->Post();
  EXPECT_EQ(host->GetMode(), NetComm::kModeNone);
  EXPECT_EQ(host->GetLoadedSlotNode(slot), -1);
  EXPECT_EQ(controlMode(), kModeUnused);
}

// A client's copy of another player's car can be driven here for a while (the computer takes
// the "player's car" over at the flag). Its states come from the machine of the player it is
// loaded for: posted here too, the send step would stamp them with this client's own slot and
// every peer would show this client's car where the other one is. The client's own car and
// the computer's cars post as before.
TEST_F(NetJoinTest, OnlyAClientsOwnCarPostsItsStateWhenItDrivesACopyOfAnotherPlayersCar) {
  GetDynMan().ResetSlots();
  Host();
  host->SendServerOkRequest();  // the host's own record, ready on slot 0
  NetComm& client = GetNetComm();
  client.UseLink(net->MakeLink());
  client.Enter();
  client.SetMultiplayerNameForTest("B");
  ASSERT_TRUE(client.Join("127.0.0.1:30128", ""));
  client.Init();
  client.SendServerOkRequest();
  host->ReceiveMessages();
  client.ReceiveMessages();
  const int own = client.GetPlayerIndexOfNode(static_cast<int32_t>(client.GetLocalNodeId()));
  ASSERT_EQ(own, 1);
  client.RefreshSlots();
  ASSERT_EQ(client.GetLoadedSlotNode(0), static_cast<int32_t>(host->GetLocalNodeId()));
  constexpr int kComputerCar = 3;
  for (int slot : {0, own, kComputerCar}) {
    GetDynMan().GetSlotById(slot)->GetVehicle().SetControlMode(kModeSimplified, 0);
  }
  EventQueue& queue = GetFirstRaceEventQueue();
  queue.Clear();
  for (int slot : {0, own, kComputerCar}) GetDynMan().GetSlotById(slot)->QueueStateRecord(queue);
  std::vector<int> posted;
  for (const EventRecord& r : QueueRecords(queue)) {
    if (r.GetClass() == EventRecord::kClassState && r.GetType() == 0) posted.push_back(r.GetSubIndex());
  }
  EXPECT_EQ(posted, (std::vector<int>{own, kComputerCar}));
}

// ===== Session services =====

TEST_F(NetJoinTest, CreateGameBindsTheHostClaimsItsCarAndClampsTheNodeLimit) {
  GetPlayerFile().multiplayer.maxMPPlayers.Set(16);
  Host("pw");
  EXPECT_EQ(host->GetMode(), NetComm::kModeHost);
  EXPECT_EQ(host->GetPlayerIndexOfNode(0), 0);
  for (int32_t node = 1; node < 12; ++node) EXPECT_EQ(host->GetPlayerIndexOfNode(node), EventRecord::kNoCar);
  const auto claims = host->GetVehicleClaims();
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims[0].owner, 0);
  SessionInfo info;
  ASSERT_TRUE(host->GetSessionInfo(&info));
  EXPECT_EQ(info.maxPlayers, 10);
  EXPECT_NE(info.flags & SessionInfo::kFlagPassword, 0u);

  MemoryNetwork other;
  NetComm dedicated;
  dedicated.UseLink(other.MakeLink());
  dedicated.Enter();
  SessionInfo d;
  d.flags = SessionInfo::kFlagDedicatedHost;
  ASSERT_TRUE(dedicated.CreateGame(d));
  EXPECT_EQ(dedicated.GetMode(), NetComm::kModeDedicatedHost);
}

TEST_F(NetJoinTest, AnUpdatedDescriptionReachesEveryClient) {
  Host();
  b = Client("B");
  c = Client("C");
  SessionInfo info = host->GetSessionInfo();
  info.SetHostName("Renamed");
  info.SetTrack("demo_oval.scn");
  info.maxPlayers = 6;
  ASSERT_TRUE(host->UpdateSessionInfo(info));
  for (NetComm* peer : {b.get(), c.get()}) {
    SessionInfo got;
    ASSERT_TRUE(peer->GetSessionInfo(&got));
    EXPECT_STREQ(got.hostName, "Renamed");
    EXPECT_STREQ(got.track, "demo_oval.scn");
    EXPECT_EQ(got.maxPlayers, 6);
  }
}

TEST_F(NetJoinTest, AHostileDescriptionReadsAsACleanRecord) {
  NetComm peer;
  FixedNetLink* link = StartFixed(peer);
  uint8_t hostile[SessionDesc::kMaxUserData];
  std::memset(hostile, 0xFF, sizeof hostile);
  const char password[] = "hunter2";
  std::memcpy(hostile + 92, password, sizeof password);
  link->desc.SetUserData(hostile, sizeof hostile);
  link->hasDesc = true;
  SessionInfo info;
  ASSERT_TRUE(peer.GetSessionInfo(&info));
  EXPECT_EQ(std::strlen(info.hostName), SessionInfo::kHostNameSize - 1);
  EXPECT_EQ(std::strlen(info.track), SessionInfo::kTrackSize - 1);
  EXPECT_EQ(info.maxPlayers, 10);
  EXPECT_LE(info.players, info.maxPlayers);
  EXPECT_EQ(info.flags & ~(SessionInfo::kFlagPassword | SessionInfo::kFlagDedicatedHost), 0u);
  uint8_t back[SessionInfo::kWireSize];
  info.Encode(back);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back), sizeof back).find("hunter2"), std::string::npos);
  link->hasDesc = false;
  EXPECT_FALSE(peer.GetSessionInfo(&info));
}

// ===== Booting =====

TEST_F(NetJoinTest, TheBootedClientLeavesAndTheOthersLogTheRemoval) {
  Host();
  b = Client("B");
  c = Client("Cee");
  // The clients' tables hold every player once the records went round.
  for (NetComm* p : {b.get(), c.get()}) p->SetNoticeWait([](int) {});
  ASSERT_TRUE(host->BootPlayer(static_cast<int32_t>(c->GetLocalNodeId())));
  c->ReceiveMessages();
  EXPECT_EQ(c->GetMode(), NetComm::kModeNone);
  ASSERT_EQ(c->GetPendingNotices().size(), 1u);
  EXPECT_EQ(c->GetPendingNotices()[0], "You have been booted");
  EXPECT_GE(CountLogLines("You have been booted"), 1);
  // The library told of the removal before the boot message is read: the name is still known.
  EXPECT_EQ(b->GetPlayerIndexOfNode(2), EventRecord::kNoCar);
  b->ReceiveMessages();
  EXPECT_EQ(CountLogLines("Cee was removed from the game"), 1);
  EXPECT_EQ(b->GetMode(), NetComm::kModeClient);

  // A booted node without a name shows nothing.
  EventRecord boot;
  boot.SetHeader(netmsg::kClassControl, netmsg::kBoot, 4, EventRecord::kNoCar, 0.0f, netmsg::kRouteEveryone);
  boot.SetI32(0, 77);
  b->SetPlayerForTest(5, 77, 5, PlayerInfo::kBound, "");
  b->DispatchMessage(boot);
  EXPECT_EQ(CountLogLines("was removed from the game"), 1);
}

TEST_F(NetJoinTest, VotesGoOutAsChat) {
  Host();
  b = Client("B");
  TakeSent();
  const char* texts[] = {"/callvote nextsession", "/callvote nextevent", "/vote yes", "/vote no"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(b->SendVoteCommand(i));
    const auto sent = net->GetSent();
    ASSERT_EQ(sent.size(), 1u);
    EventRecord r;
    std::memcpy(r.Bytes(), sent[0].bytes.data(), sent[0].bytes.size());
    EXPECT_EQ(r.GetType(), netmsg::kChat);
    EXPECT_EQ(netmsg::ChatText(r), texts[i]);
    net->ClearSent();
  }
  EXPECT_FALSE(b->SendVoteCommand(4));
}

}  // namespace
