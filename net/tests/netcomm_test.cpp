// NetComm over in-memory links: modes and queries, the lifecycle's values, connection loss,
// the sink's time reply from another thread, the lag of a remote car over a delayed link,
// and the identity text.
#include "net/netcomm.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "frontend/toolkit/options.h"
#include "net/netcomm_link.h"
#include "net/netcomm_memory_link.h"
#include "net/netcomm_session_info.h"
#include "net/session_clock.h"
#include "net/transport/control_payloads.h"
#include "net/transport/transport_event_sink.h"
#include "player/plrfile.h"
#include "race/event_record.h"
#include "race/packed_state.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "shell/osman.h"
#include "shell/program_start.h"
#include "shell/vidman.h"
#include "tests/harness/game_globals.h"
#include "tests/unit_support/test_paths.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// A test builds its peers as locals over one MemoryNetwork, so they are gone before TearDown
// renews the globals they worked on. A fixture that keeps a NetComm as a member has to destroy it
// itself before calling this TearDown.
class NetCommTest : public ::testing::Test {
 protected:
  // Profile values, the Game, the cars and the message log are the game's globals: made new
  // after each test.
  void TearDown() override { harness::RenewGameGlobals(); }

  // A NetComm on the next node of the network; started unless asked otherwise. `link`
  // receives the link it talks through.
  std::unique_ptr<NetComm> Peer(NetLink** link = nullptr, bool enter = true) {
    // The order matters: the raw link pointer is read before the move, because l is null
    // afterwards, and the link is handed over before Enter, which starts the library through it.
    // The caller gets a pointer it does not own and must not use once the peer has gone.
    auto peer = std::make_unique<NetComm>();
    std::unique_ptr<NetLink> l = network.MakeLink();
    if (link != nullptr) *link = l.get();
    peer->UseLink(std::move(l));
    if (enter) peer->Enter();
    return peer;
  }

  // Shared by the peers of one test, so what one link sends another can receive. Settings such as
  // a failing start, a delay or a cut are made here and not on the peer.
  MemoryNetwork network;
};

// Counts live lines whose text matches exactly, across all the log's slots. A message that is
// renewed in place therefore counts as 1, while one added again every frame would count higher.
int CountLines(const char* text) {
  int n = 0;
  for (int i = 0; i < MessageLog::kSlots; ++i) {
    const MessageLine& line = GetMessageLog().GetLine(i);
    if (line.IsLive() && std::strcmp(line.text, text) == 0) ++n;
  }
  return n;
}

// GetMode is not simply the value that was set: mode 4 with library state 1 reads back as 4, but
// with library state 3 it reads as 3. The last row shows that a request to serve makes
// IsDedicatedServer true while the mode is still 0 and there is neither a network game nor a host.
TEST_F(NetCommTest, ModesAndQueriesFollowTheSessionAndTheLibrary) {
  struct Case {
    const char* name;
    int mode;
    int libraryState;
    bool dedicatedRequest;
    int expectedMode;
    bool network, host, dedicated;
  } cases[] = {
      {"no session", 0, 0, false, 0, false, false, false},
      {"dedicated-server host", 1, 4, false, 1, true, true, true},
      {"host with a player", 2, 4, false, 2, true, true, false},
      {"client", 3, 3, false, 3, true, false, false},
      {"joining, not yet connected", 4, 1, false, 4, true, false, false},
      {"joining, the library connected", 4, 3, false, 3, true, false, false},
      {"asked to serve, no session yet", 0, 0, true, 0, false, false, true},
  };
  for (const Case& c : cases) {
    // A new peer per row gives a new node, so the connection state and the dedicated request of
    // the row before cannot leak into this one.
    std::unique_ptr<NetComm> peer = Peer();
    ASSERT_TRUE(peer->IsLibraryStarted()) << c.name;
    network.SetConnectionState(peer->GetLocalNodeId(), c.libraryState);
    peer->SetSessionMode(c.mode);
    peer->SetDedicatedServerRequest(c.dedicatedRequest);
    EXPECT_EQ(peer->GetMode(), c.expectedMode) << c.name;
    EXPECT_EQ(peer->IsNetworkGame(), c.network) << c.name;
    EXPECT_EQ(peer->IsHost(), c.host) << c.name;
    EXPECT_EQ(peer->IsDedicatedServer(), c.dedicated) << c.name;
  }
}

// A role forced by the test makes the peer a client without any connection having been made. That
// must not read as a lost one, so the loss has to be forced separately through a LinkState, and
// clearing that state takes the loss away again.
TEST_F(NetCommTest, ATestRoleOverAStartedLibraryHasNoLinkToLose) {
  std::unique_ptr<NetComm> peer = Peer();
  peer->SetRoleForTest(true, false, false);
  EXPECT_EQ(peer->GetMode(), NetComm::kModeClient);
  EXPECT_FALSE(peer->IsConnectionLost());
  peer->CheckConnection(0.1);
  EXPECT_EQ(CountLines("Connection lost"), 0);
  NetComm::LinkState lost;
  lost.connectionLost = true;
  peer->SetLinkStateForTest(lost);
  peer->CheckConnection(0.1);
  EXPECT_EQ(CountLines("Connection lost"), 1);
  peer->ClearLinkStateForTest();
  EXPECT_FALSE(peer->IsConnectionLost());
}

TEST_F(NetCommTest, TheNetworkNameNamesThePlayer) {
  // The name goes to the global NetComm and not to a peer of the fixture, because the global
  // player file's GetProfileName has no way to be told of another manager.
  GetNetComm().SetMultiplayerNameForTest("Dale Rook");
  char name[64];
  GetPlayerFile().GetProfileName(name, sizeof name);
  EXPECT_STREQ(name, "Dale Rook");
  GetNetComm().SetMultiplayerNameForTest("");
}

TEST_F(NetCommTest, ALibraryThatDidNotStartLeavesNoNetworkGame) {
  // Has to come before Peer, which already calls Enter and with it the start that is meant to
  // fail.
  network.SetStartFails(true);
  std::unique_ptr<NetComm> peer = Peer();
  EXPECT_FALSE(peer->IsLibraryStarted());
  // The mode is set as for a real host, yet GetMode answers 0: without a started library the
  // stored mode does not count, and the queries below follow from that.
  peer->SetSessionMode(NetComm::kModeHost);
  EXPECT_EQ(peer->GetMode(), 0);
  EXPECT_FALSE(peer->IsNetworkGame());
  EXPECT_FALSE(peer->IsHost());
  EXPECT_FALSE(peer->IsDedicatedServer());
  EXPECT_FALSE(peer->IsConnectionLost());
  // Every phase goes through without a library, Exit twice included.
  peer->Setup();
  peer->Init();
  peer->SynchronizeWithServer();
  peer->Update(0.1);
  peer->CheckConnection(0.1);
  peer->Post();
  peer->Exit();
  peer->Exit();
  EXPECT_TRUE(network.GetRemovedNodes().empty());
  // And a manager whose Enter never ran.
  std::unique_ptr<NetComm> never = Peer(nullptr, false);
  // Exit without a preceding Enter must be harmless, since there is no started library to stop.
  never->Exit();
  EXPECT_FALSE(never->IsLibraryStarted());
}

TEST_F(NetCommTest, ExitRemovesThisNodeAndStopsTheLibrary) {
  std::unique_ptr<NetComm> peer = Peer();
  // Read while the library is still running, since the checks after Exit need the id to ask the
  // network about a node that has stopped.
  const uint32_t node = peer->GetLocalNodeId();
  ASSERT_TRUE(network.IsStarted(node));
  peer->Exit();
  EXPECT_FALSE(network.IsStarted(node));
  EXPECT_EQ(network.GetRemovedNodes(), std::vector<uint32_t>{node});
  EXPECT_FALSE(peer->IsLibraryStarted());
}

TEST_F(NetCommTest, SetupKeepsTheSessionOnlyOnTheMultiplayerPages) {
  std::unique_ptr<NetComm> peer = Peer();
  // The mode is set to host again for both values, because Setup with game mode 2 resets it to 0.
  // With game mode 5 the host mode survives.
  for (int gameMode : {2, 5}) {
    GetPlayerFile().game.settingsType.Set(gameMode);
    peer->SetSessionMode(NetComm::kModeHost);
    peer->Setup();
    EXPECT_EQ(peer->GetMode(), gameMode == 5 ? NetComm::kModeHost : 0) << gameMode;
  }
}

TEST_F(NetCommTest, InitDerivesTheSendRateFromTheConnectionType) {
  // Indexed by connection type: type 0 gives a rate of 6, type 2 gives 12 and type 4 gives 32.
  const int expected[] = {6, 8, 12, 14, 32};
  for (int type = 0; type <= 4; ++type) {
    std::unique_ptr<NetComm> peer = Peer();
    network.SetConnectionState(peer->GetLocalNodeId(), NetLink::kStateConnected);
    peer->SetSessionMode(NetComm::kModeClient);
    PlayerFile& profile = GetPlayerFile();
    profile.multiplayer.netConnectionType.Set(type);
    // 20 is not in the table of expected rates, so a match proves that Init wrote the value and
    // did not just leave the profile as it was.
    profile.multiplayer.netDataRate.Set(20);
    peer->Init();
    EXPECT_EQ(profile.multiplayer.netDataRate.Get(), expected[type]) << type;
    EXPECT_TRUE(peer->IsFirstSynchronisationDue());
    EXPECT_EQ(peer->GetSessionSettings().words[0], 9);
    EXPECT_EQ(peer->GetSessionSettings().words[1], 0);
    // The seconds a lost connection is given before the session ends. Init fills it again, so a
    // new session starts with the full time.
    EXPECT_EQ(peer->GetConnectionLostCountdown(), 5.0f);
  }
}

TEST_F(NetCommTest, InitDescribesAHostsSession) {
  std::unique_ptr<NetComm> peer = Peer();
  network.SetConnectionState(peer->GetLocalNodeId(), NetLink::kStateHosting);
  peer->SetSessionMode(NetComm::kModeHost);
  PlayerFile& profile = GetPlayerFile();
  profile.multiplayer.netFlushThreshold.Set(300);
  // Init takes the race conditions from element 5 of these arrays, the same number as the game
  // mode under which Setup keeps a session. The four values differ from their neighbours in the
  // array order below (2, 1, 3, 1), so swapping two adjacent words would show.
  profile.raceConditions.runSessions[5].Set(2);
  profile.raceConditions.flagRules[5].Set(1);
  profile.raceConditions.weather[5].Set(3);
  profile.raceConditions.formationLap[5].Set(1);
  // Longer than the host name field on purpose: the session info keeps the first 31 characters,
  // which end after the second "the".
  peer->SetGameName("Saturday Night at the Oval, the long version");
  // The password is cut when it is set, not when Init runs: 15 characters remain, and the getter
  // already returns the short form.
  peer->SetGamePassword("a password longer than fifteen");
  EXPECT_STREQ(peer->GetGamePassword(), "a password long");
  peer->Init();
  const SessionInfo& info = peer->GetSessionInfo();
  EXPECT_STREQ(info.hostName, "Saturday Night at the Oval, the");
  EXPECT_EQ(info.flags & SessionInfo::kFlagPassword, SessionInfo::kFlagPassword);
  EXPECT_EQ(info.raceSettings[0], 2u);
  EXPECT_EQ(info.raceSettings[1], 1u);
  EXPECT_EQ(info.raceSettings[2], 3u);
  EXPECT_EQ(info.raceSettings[3], 1u);
  EXPECT_EQ(network.GetBundleSize(peer->GetLocalNodeId()), 300u);
  peer->SetGamePassword("");
  // Init works the password flag out afresh, so the bit set by the first Init must not linger in
  // the session info.
  peer->Init();
  EXPECT_EQ(peer->GetSessionInfo().flags & SessionInfo::kFlagPassword, 0u);
}

// Pins the byte layout that peers exchange. The flags take bytes 0 to 3, the host name 4 to 35,
// the address 36 to 39, the port 40 and 41, the player counts 42 and 43, the ping 44 to 47, four
// race setting words 48 to 63, and the track starts at 64. Moving a field breaks the exchange with
// programs that use this layout.
TEST(NetCommSessionInfo, BytesAreLittleEndianFieldByField) {
  SessionInfo info;
  info.flags = SessionInfo::kFlagPassword | SessionInfo::kFlagDedicatedHost;
  info.SetHostName("Korvan Speedway Thursday Night Series");  // cut at 31
  info.address = 0x7F000001u;
  info.hostPort = 30128;
  info.players = 3;
  info.maxPlayers = 10;
  info.ping = 0xDEADBEEFu;
  // The words differ in their lowest byte, so their order can be checked: the fourth is 0x01020303
  // and its low byte 0x03 comes first, at 48 + 3 * 4 = 60.
  for (int i = 0; i < SessionInfo::kRaceSettingWords; ++i) info.raceSettings[i] = 0x01020300u + i;
  info.SetTrack("KorvanSpeedwayNightOvalTrack.scn");  // cut at 27
  uint8_t bytes[SessionInfo::kWireSize];
  info.Encode(bytes);
  EXPECT_EQ(bytes[0], 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 4)), "Korvan Speedway Thursday Night ");
  // The address 0x7F000001 goes out lowest byte first, as 01 00 00 7F, so byte 36 is 0x01 and byte
  // 39 is 0x7F whatever the byte order of the machine.
  EXPECT_EQ(bytes[36], 0x01);
  EXPECT_EQ(bytes[39], 0x7F);
  EXPECT_EQ(bytes[40] | (bytes[41] << 8), 30128);
  EXPECT_EQ(bytes[42], 3);
  EXPECT_EQ(bytes[43], 10);
  EXPECT_EQ(bytes[44], 0xEF);
  EXPECT_EQ(bytes[48], 0x00);
  EXPECT_EQ(bytes[60], 0x03);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 64)), "KorvanSpeedwayNightOvalTrac");
  SessionInfo back;
  ASSERT_TRUE(SessionInfo::Decode(bytes, &back));
  EXPECT_EQ(back, info);
  // A peer's bytes: texts without their end are cut, and any other length is refused.
  std::memset(bytes + 4, 'x', SessionInfo::kHostNameSize);
  ASSERT_TRUE(SessionInfo::Decode(bytes, &back));
  // The whole field was filled with x and has no terminator. Decode gives up the last character
  // for one, so 32 bytes of text become 31 characters and reading the name cannot run into the
  // next field.
  EXPECT_EQ(std::strlen(back.hostName), SessionInfo::kHostNameSize - 1);
  EXPECT_FALSE(SessionInfo::Decode(std::span<const uint8_t>(bytes, SessionInfo::kWireSize - 1), &back));
  uint8_t longer[SessionInfo::kWireSize + 1] = {};
  EXPECT_FALSE(SessionInfo::Decode(longer, &back));
}

// The session flag is 1 while joining is open. Session 7 closes it whatever the setting says,
// session 5 closes it if closedMPQualifySessions is set, and session 1 stays open even then.
TEST_F(NetCommTest, AHostClosesJoinsForTheRaceAndOptionallyForQualifying) {
  struct Case {
    int session;
    bool closedQualifying;
    uint8_t flag;
  } cases[] = {{7, false, 0}, {7, true, 0}, {5, true, 0}, {5, false, 1}, {1, true, 1}};
  std::unique_ptr<NetComm> peer = Peer();
  const uint32_t node = peer->GetLocalNodeId();
  network.SetConnectionState(node, NetLink::kStateHosting);
  peer->SetSessionMode(NetComm::kModeHost);
  peer->Init();
  for (const Case& c : cases) {
    GetGame().SetSession(c.session);
    GetPlayerFile().multiplayer.closedMPQualifySessions.Set(c.closedQualifying);
    // The flag is worked out here from the session and the setting, so both must be in place
    // first. One peer goes through all the rows, and the change from 0 to 1 at the fourth shows
    // that a closed session can open again.
    peer->SynchronizeWithServer();
    EXPECT_EQ(network.GetSessionFlag(node), c.flag) << c.session << " " << c.closedQualifying;
  }
}

// The interval is one over the smaller of the two rates, after the key has limited its own value.
// A rate of 2 is raised to 6 and gives 1/6 s; a rate of 20 is held to the maximum of 12 and gives
// 1/12 s.
TEST_F(NetCommTest, TheSendIntervalComesFromTheDataRates) {
  struct Case {
    int rate;  // "Net Data Rate"; the key keeps it within 6..32
    double interval;
  } cases[] = {{2, 1.0 / 6}, {6, 1.0 / 6}, {20, 1.0 / 12}, {32, 1.0 / 12}};
  std::unique_ptr<NetComm> peer = Peer();
  network.SetConnectionState(peer->GetLocalNodeId(), NetLink::kStateConnected);
  peer->SetSessionMode(NetComm::kModeClient);
  peer->Init();
  PlayerFile& profile = GetPlayerFile();
  profile.multiplayer.netDataRateMax.Set(12);
  for (const Case& c : cases) {
    // Set after Init, because Init replaces the data rate with the one for the connection type.
    // SynchronizeWithServer then turns the rate into intervals, the same one for the session and
    // for all slots.
    profile.multiplayer.netDataRate.Set(c.rate);
    peer->SynchronizeWithServer();
    EXPECT_DOUBLE_EQ(peer->GetSessionSendInterval(), c.interval) << c.rate;
    for (int slot = 0; slot < NetComm::kSlots; ++slot) EXPECT_DOUBLE_EQ(peer->GetSendInterval(slot), c.interval);
  }
  EXPECT_EQ(peer->GetResyncDelay(), 5.0f);
  EXPECT_EQ(peer->GetSyncTolerance(), 0.01f);
}

TEST_F(NetCommTest, TheFirstRestartOfASessionDropsTheRemoteStates) {
  std::unique_ptr<NetComm> peer = Peer();
  network.SetConnectionState(peer->GetLocalNodeId(), NetLink::kStateConnected);
  peer->SetSessionMode(NetComm::kModeClient);
  peer->Init();
  EventRecord state;
  state.SetHeaderWord(EventRecord::kClassState, 0, 52, 4, 0, 0);
  // Arrives between Init and the first SynchronizeWithServer, so it may belong to whatever ran
  // before. The first synchronisation after Init drops it; the same call later must not, or cars
  // would lose their state at a restart.
  peer->RecordRemoteState(4, state, 1.0);
  peer->SynchronizeWithServer();
  EXPECT_EQ(peer->GetBufferedStateCount(4), 0);
  peer->RecordRemoteState(4, state, 2.0);
  peer->SynchronizeWithServer();  // a later Restart of the same session keeps them
  EXPECT_EQ(peer->GetBufferedStateCount(4), 1);
}

// A slot's remote state over a sequence of received samples: the reader answers what the
// samples so far say (x of the position at a time; NAN: no state).
TEST_F(NetCommTest, RemoteStatesInterpolateDropLateSamplesAndRestartOnANewTimeBase) {
  std::unique_ptr<NetComm> peer = Peer();
  // The sample's own time travels as the record's argument. It is separate from the arrival time
  // passed to RecordRemoteState, and interpolation goes by the sample's time.
  const auto sample = [](float time, float x) {
    EventRecord r;
    r.SetHeaderWord(EventRecord::kClassState, 0, VehicleStateLayout::kFullSize, 4, 0, 0);
    r.SetArgumentFloat(time);
    r.SetF32(VehicleStateLayout::kPosition, x);
    return r;
  };
  // NAN stands for no state, because 0 is a valid position and could not be told apart from a
  // missing one.
  const auto xAt = [&](double time) {
    EventRecord out;
    return peer->GetVehicleStateAt(4, time, &out) ? out.GetF32(VehicleStateLayout::kPosition) : NAN;
  };
  EXPECT_EQ(peer->GetRemoteVehicleState(4, 0.0), nullptr);
  EXPECT_TRUE(std::isnan(xAt(1.0)));
  EXPECT_EQ(peer->GetBufferedState(4, 0), nullptr);
  struct Step {
    const char* what;
    float time, x;  // the sample received (arriving at time + 0.05)
    double askAt;
    float newestX, xThere;
  };
  // The steps build on each other. At 1.1, halfway between 1.0 and 1.2, x is halfway between 0 and
  // 10, which is 5. The sample at -1.7 is 3 s behind the newest and is ignored, so 1.25 still lies
  // between 10 and 20 and gives 15. The one at -4.7 is 6 s behind, too far to be merely late, and
  // replaces the history: its sender's clock has started anew.
  const Step steps[] = {
      {"the first sample", 1.0f, 0.0f, 1.0, 0.0f, 0.0f},
      {"a later one: halfway between", 1.2f, 10.0f, 1.1, 10.0f, 5.0f},
      {"after the newest: the newest", 1.3f, 20.0f, 1.3, 20.0f, 20.0f},
      {"3 s older: late, dropped", -1.7f, 99.0f, 1.25, 20.0f, 15.0f},
      {"6 s older: a new time base", -4.7f, -50.0f, -4.7, -50.0f, -50.0f},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    peer->RecordRemoteState(4, sample(step.time, step.x), step.time + 0.05);
    const EventRecord* newest = peer->GetRemoteVehicleState(4, 0.0);
    ASSERT_NE(newest, nullptr);
    EXPECT_FLOAT_EQ(newest->GetF32(VehicleStateLayout::kPosition), step.newestX);
    EXPECT_NEAR(xAt(step.askAt), step.xThere, 1e-3f);
    // Five samples come in, but the buffered count stays at 1: this store keeps the slot's newest
    // accepted record, while the interpolation still has the earlier sample to work with.
    ASSERT_EQ(peer->GetBufferedStateCount(4), 1);
    EXPECT_EQ(peer->GetBufferedState(4, 0)->record.GetF32(VehicleStateLayout::kPosition), step.newestX);
  }
  // The late sample's arrival was not noted; the new time base's was.
  EXPECT_DOUBLE_EQ(peer->GetBufferedState(4, 0)->time, -4.7f + 0.05);
  // A change made through the newest sample is what the car follows from then on.
  peer->GetRemoteVehicleState(4, 0.0)->SetF32(VehicleStateLayout::kPosition, -40.0f);
  EXPECT_NEAR(xAt(-4.7), -40.0f, 1e-3f);
  // A record that is no vehicle state never reaches the store.
  EventRecord chat;
  chat.SetHeaderWord(4, 6, 2, 4, 0, 0);
  // Time 10 is later than the newest sample's -4.7, so the record would become the newest if its
  // class did not keep it out.
  chat.SetArgumentFloat(10.0f);
  peer->RecordRemoteState(4, chat, 10.0);
  EXPECT_FLOAT_EQ(peer->GetRemoteVehicleState(4, 0.0)->GetF32(VehicleStateLayout::kPosition), -40.0f);
  peer->ClearRemoteStatesForTest();
  EXPECT_EQ(peer->GetRemoteVehicleState(4, 0.0), nullptr);
}

// A car on the ground carried past its newest sample: with no waypoint path to give the
// ground, nothing would hold it up against gravity.
TEST_F(NetCommTest, ARemoteCarKeepsItsHeightWhereNoWaypointPathGivesTheGround) {
  struct Case {
    const char* what;
    bool waypoints;
    bool falls;
  } cases[] = {{"no waypoints", false, false}, {"the demo oval's waypoints", true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Clears the waypoints before either case, so that the first one really has no path.
    GetAIDatabase().SetDefaults();
    if (k.waypoints) {
      ASSERT_TRUE(GetAIDatabase().ReadWaypointFile(VORTREK_DEMO_PATH("/Tracks/Oval/Oval.AIW")));
      GetAIDatabase().RestartWith(1.0f, 0);
    }
    std::unique_ptr<NetComm> peer = Peer();
    EventRecord r;
    r.SetHeaderWord(EventRecord::kClassState, 0, VehicleStateLayout::kFullSize, 4, 0, 0);
    r.SetArgumentFloat(1.0f);
    // The offset counts bytes, so 4 further on is the second float of the position, the height.
    r.SetF32(VehicleStateLayout::kPosition + 4, 0.5f);
    peer->RecordRemoteState(4, r, 1.0);
    EventRecord out;
    double lowest = 0.5;
    for (double t = 1.0; t <= 2.2; t += 0.1) {
      ASSERT_TRUE(peer->StepNetworkCar(4, t, &out));
      lowest = std::min(lowest, static_cast<double>(out.GetF32(VehicleStateLayout::kPosition + 4)));
    }
    // Adding 0.1 repeatedly can land just above 2.2 and end the loop a step early, so the end time
    // is asked for by itself. The lowest height is kept over the whole way, which also catches a
    // car that sinks and comes back.
    ASSERT_TRUE(peer->GetVehicleStateAt(4, 2.2, &out));
    lowest = std::min(lowest, static_cast<double>(out.GetF32(VehicleStateLayout::kPosition + 4)));
    if (k.falls) {
      EXPECT_LT(lowest, 0.4);
    } else {
      EXPECT_NEAR(lowest, 0.5, 1e-4);
    }
  }
  GetAIDatabase().SetDefaults();
}

// A player gets the vehicle from before the join back, while a dedicated server keeps the current
// one. The front end is told to quit only after an automatic join.
TEST_F(NetCommTest, PostLeavesTheSessionAndRestoresTheVehicleChoice) {
  struct Case {
    const char* name;
    bool autoJoin;
    bool dedicated;
  } cases[] = {{"player after autojoin", true, false}, {"player", false, false}, {"dedicated server", false, true}};
  for (const Case& c : cases) {
    std::unique_ptr<NetComm> peer = Peer();
    const uint32_t node = peer->GetLocalNodeId();
    network.SetConnectionState(node, NetLink::kStateConnected);
    peer->SetSessionMode(c.dedicated ? NetComm::kModeDedicatedHost : NetComm::kModeClient);
    peer->SetAutoJoin(c.autoJoin);
    PlayerFile& profile = GetPlayerFile();
    profile.driver.vehicleFile.Set("JOINED.VEH");
    profile.multiplayer.previousVehicleFile.Set("OWN.VEH");
    // The options are one global shared by the three cases, so they are set again ahead of each
    // Post.
    GetOptions().SetAutoFrontEnd(false);
    peer->Post();
    EXPECT_EQ(peer->GetMode(), 0) << c.name;
    EXPECT_FALSE(peer->IsConnectionLost()) << c.name;
    EXPECT_STREQ(profile.driver.vehicleFile.Get(), c.dedicated ? "JOINED.VEH" : "OWN.VEH") << c.name;
    EXPECT_EQ(GetOptions().IsAutoFrontEndQuit(), c.autoJoin) << c.name;
  }
}

// A connected client in a running session with four cars, of which 1 and 2 are networked. Cars 0
// and 3 are there to show that a loss leaves the others alone.
class NetCommLossTest : public NetCommTest {
 protected:
  void SetUp() override {
    peer = Peer();
    node = peer->GetLocalNodeId();
    network.SetConnectionState(node, NetLink::kStateConnected);
    peer->SetSessionMode(NetComm::kModeClient);
    peer->Init();
    peer->SynchronizeWithServer();
    DynMan& dyn = GetDynMan();
    const int modes[] = {kModeFullModel, kModeNetworked, kModeNetworked, kModeSimplified};
    for (int id = 0; id < 4; ++id) {
      VehicleSlot& car = *dyn.GetSlotById(id);
      car.GetVehicle().SetControlMode(modes[id], 0);
      car.SetCollidable(true);
      car.SetInputControl(true);
    }
  }
  void TearDown() override {
    // As a member the peer would otherwise outlive TearDown and be destroyed after the globals had
    // been renewed.
    peer.reset();
    NetCommTest::TearDown();
  }
  uint32_t Flags(int id) { return GetDynMan().GetSlotById(id)->GetFlags(); }

  std::unique_ptr<NetComm> peer;
  uint32_t node = 0;
};

TEST_F(NetCommLossTest, ALostConnectionStopsTheNetworkedCarsAndEndsTheSession) {
  // Both bits are tested together: a running car must have the two set and a stopped one must have
  // neither, so a car that loses just one of them fails either check.
  const uint32_t live = VehicleSlot::kFlagCollidable | VehicleSlot::kFlagDriven;
  peer->Update(0.1);
  EXPECT_EQ(Flags(1) & live, live);
  EXPECT_EQ(CountLines("Connection lost"), 0);
  EXPECT_FALSE(peer->IsConnectionLost());

  network.Cut();
  // The loss is visible as soon as the link is cut, but the cars are stopped by the next Update.
  EXPECT_TRUE(peer->IsConnectionLost());
  peer->Update(0.1);
  for (int id : {1, 2}) EXPECT_EQ(Flags(id) & live, 0u) << id;
  for (int id : {0, 3}) EXPECT_EQ(Flags(id) & live, live) << id;
  // Renewed every frame, shown once.
  for (int i = 0; i < 47; ++i) peer->Update(0.1);
  EXPECT_EQ(CountLines("Connection lost"), 1);
  EXPECT_EQ(GetMessageLog().FindLine("Connection lost")->level, 1);
  EXPECT_FALSE(GetGame().IsPaused());
  EXPECT_FALSE(GetOptions().IsEndRequested());
  // 5 s of frames after the loss: the game pauses and the front end takes over.
  peer->Update(0.1);
  peer->Update(0.1);
  // The 51st frame since the cut, 5.1 s. The frame beyond the nominal 50 keeps the check clear of
  // rounding in the repeated 0.1 s.
  peer->Update(0.1);
  EXPECT_TRUE(GetGame().IsPaused());
  EXPECT_TRUE(GetOptions().IsEndRequested());
}

TEST_F(NetCommLossTest, AFrameWithoutTimeEndsALostSessionAtOnce) {
  network.Cut();
  // The frame time is 0, so the countdown could not run down by itself. Such a frame ends the
  // session without waiting the 5 s.
  peer->Update(0.0);
  EXPECT_TRUE(GetGame().IsPaused());
  EXPECT_TRUE(GetOptions().IsEndRequested());
}

// CheckConnection shows the same text as Update but at level 3 instead of 1, and it does so once
// per session instead of renewing it.
TEST_F(NetCommLossTest, TheDisplaysCheckShowsTheLossOnce) {
  peer->CheckConnection(0.1);
  EXPECT_EQ(CountLines("Connection lost"), 0);
  network.Cut();
  peer->CheckConnection(0.1);
  ASSERT_EQ(CountLines("Connection lost"), 1);
  EXPECT_EQ(GetMessageLog().FindLine("Connection lost")->level, 3);
  // Emptying the log makes a repeat visible: the count starts from 0 again, so one new line from
  // the five calls would fail the test.
  GetMessageLog().Clear();
  for (int i = 0; i < 5; ++i) peer->CheckConnection(0.1);
  EXPECT_EQ(CountLines("Connection lost"), 0);
  // A new session shows it again.
  peer->Init();
  peer->CheckConnection(0.1);
  EXPECT_EQ(CountLines("Connection lost"), 1);
}

TEST_F(NetCommTest, TheTimeReplyComesFromTheFrameSnapshotOnTheNetworkThread) {
  std::unique_ptr<NetComm> peer = Peer();
  const uint32_t node = peer->GetLocalNodeId();
  const double before = GetVidMan().GetPreciseTime();
  // The first snapshot must exist before the requests start, as a reply on the other thread may be
  // asked for before the loop below has published anything.
  peer->PublishFrameSnapshot();
  constexpr int kRequests = 200;
  network.StartTimeRequests(node, kRequests);
  // The main thread runs its frames meanwhile, each publishing a new snapshot.
  for (int frame = 0; frame < kRequests; ++frame) peer->PublishFrameSnapshot();
  const std::vector<TimeReply> replies = network.FinishTimeRequests();
  // Read after the last reply has been collected, so the times before and after enclose all the
  // snapshots. The margins on both sides allow for small differences between the clock and the
  // reported time.
  const double after = GetVidMan().GetPreciseTime();
  ASSERT_EQ(replies.size(), static_cast<size_t>(kRequests));
  for (const TimeReply& r : replies) {
    EXPECT_GE(r.hostTime, before - 0.001);
    EXPECT_LE(r.hostTime, after + 0.05);
    ASSERT_EQ(r.extra.size(), 1u);
    // The reply carries one extra byte, the current session number, which the test leaves
    // unchanged while the requests run.
    EXPECT_EQ(r.extra[0], static_cast<uint8_t>(GetGame().GetSession()));
  }
  // The stop's notice (slot 1) makes the sink forget its manager: no more replies.
  peer->Exit();
  TimeReply late;
  EXPECT_FALSE(peer->GetEventSink().OnTimeRequest(late));
}

// A clock whose game time the test moves, with slot 3 a networked car.
struct SteppedInputs : SessionClockInputs {
  double now = 0.0;
  // Smaller than the link's delay, so the correction comes out negative: 0.1 - 0.15 = -0.05 s.
  double limit = 0.1;
  bool IsNetworkedCar(int slot) override { return slot == 3; }
  double PreciseTime() override { return now; }
  double LagLimit() override { return limit; }
};

TEST_F(NetCommTest, TheLagOfARemoteCarOverADelayedLink) {
  NetLink* senderLink = nullptr;
  NetLink* receiverLink = nullptr;
  std::unique_ptr<NetComm> sender = Peer(&senderLink);
  std::unique_ptr<NetComm> receiver = Peer(&receiverLink);
  network.SetConnectionState(receiver->GetLocalNodeId(), NetLink::kStateConnected);
  receiver->SetSessionMode(NetComm::kModeClient);
  receiver->Init();
  receiver->SynchronizeWithServer();
  SteppedInputs inputs;
  SessionClock& clock = receiver->GetSessionClock();
  clock.SetInputs(&inputs);
  network.SetDelay(0.150);
  // Dropped messages must not disturb the result: a lost sample delays the filling of the ring,
  // but it adds nothing to the measured lag.
  network.SetLossEvery(7);

  constexpr double kStep = 0.01;
  constexpr int kMaxSteps = 2000;  // 20 s: 16 samples need about 8
  for (int step = 0; step < kMaxSteps && clock.GetSampleCount(3) < SessionClock::kRingSize; ++step) {
    const double t = step * kStep;
    // The network and the clock's inputs are moved to the same time in each step, so the
    // difference between a sample's stamp and its arrival is the link's delay and nothing else.
    network.SetTime(t);
    inputs.now = t;
    EventRecord state;
    state.SetHeaderWord(EventRecord::kClassState, 0, 40, 3, 0, 0);
    state.SetArgumentFloat(static_cast<float>(t));
    ASSERT_EQ(senderLink->SendMessage(state.Bytes(), static_cast<size_t>(state.WireLength()), NetLink::kAllNodes, false),
              0);
    receiver->Update(kStep);
    uint8_t buffer[EventRecord::kSize];
    size_t length = sizeof buffer;
    uint32_t from = 0;
    // Takes in whatever has arrived by this step, until the link answers with something other than
    // 0. Leaving messages for the next step would add to the measured lag.
    while (receiverLink->ReceiveMessage(buffer, &length, &from) == 0) {
      EventRecord received;
      std::memcpy(received.Bytes(), buffer, length);
      clock.OnMessage(received, t);
      EXPECT_EQ(from, sender->GetLocalNodeId());
      // The length goes in as the buffer's capacity and comes back as the message's size, so it
      // must be reset or the next call would be offered too small a buffer.
      length = sizeof buffer;
    }
  }
  double lag = 0.0;
  ASSERT_TRUE(clock.GetLag(3, &lag, true));
  // The tolerance is two steps of 0.01 s, as arrivals are noticed on whole steps.
  EXPECT_NEAR(lag, 0.150, 0.020);
  double correction = 0.0;
  ASSERT_TRUE(clock.GetCorrection(3, &correction));
  // Compared with the measured lag and not with the nominal 0.150, so the margin can be tighter
  // than the one above.
  EXPECT_NEAR(correction, inputs.limit - lag, 0.002);
  // inputs is declared after receiver and is destroyed first, so the clock must let go of it
  // before the test ends.
  clock.SetInputs(nullptr);
}

TEST(NetCommIdentity, TheVersionAlwaysFitsWhole) {
  // The title gives way to the version: of 31 characters the version takes 5 and the space 1,
  // which leaves 25 for the title.
  EXPECT_EQ(NetComm::MakeIdentityText(kProductTitle, kProgramVersion), "Korvan Vortrek TM 2004 De 1.006");
  EXPECT_EQ(NetComm::MakeIdentityText(kProductTitle, kProgramVersion).size(), NetComm::kIdentitySize);
  // If the end were cut instead of the title, two versions could yield the same text and their
  // programs would look alike.
  EXPECT_NE(NetComm::MakeIdentityText(kProductTitle, 1.007f), NetComm::MakeIdentityText(kProductTitle, 1.006f));
  EXPECT_EQ(NetComm::MakeIdentityText("Short", 2.5f), "Short 2.500");
}

}  // namespace
