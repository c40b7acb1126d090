// Autojoin and autohost on the headless front end: a screen description with the pages they
// go to, a host over an in-memory link, and front-end passes as the wait's frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/util/ascii.h"
#include "frontend/screens/app_screen_manager.h"
#include "frontend/screens/run_front_end.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "net/netcomm.h"
#include "net/netcomm_memory_link.h"
#include "net/query/server_record.h"
#include "net/tests/netcomm_test_support.h"
#include "player/plrfile.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "tests/harness/game_globals.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/osc_writer.h"

namespace {

// Tests how a NetComm client gets into a session through the front end, and which page, failure
// text and trace line each outcome leaves. The fixture writes a small screen description to disk,
// runs the front end over it and links a host and a client through an in-memory network. AutoJoin
// runs its own wait and calls the test back once a frame for the seconds that passed, while
// JoinServer returns and is then stepped with ServiceFrontEndJoin. Game session, player file and
// front-end manager are process-wide, so the tests take them down in order before starting again.
osc::Description Pages(bool withWaitPage) {
  osc::Layer layer;
  layer.name = "MAIN";
  for (const char* name : {"Main Menu", "AutoJoin Wait Page", "AutoJoin Failure Page", "CLIENT VEHICLE SELECT",
                           "VEHICLE SELECT", "MULTIPLAYER_CREATEGAME"}) {
    if (!withWaitPage && std::string(name) == "AutoJoin Wait Page") continue;
    osc::Page page;
    page.name = name;
    layer.pages.push_back(page);
  }
  osc::Description d;
  d.layers = {layer};
  d.doPage = "Main Menu";
  return d;
}

class NetAutoJoinTest : public ::testing::Test {
 protected:
  void SetUp() override { trace_ = std::make_unique<TraceLines>(); }
  void TearDown() override {
    // The peers go first, while the network and the front end still exist. The closing pass runs
    // only if a manager is up, since a test may have closed the front end already or never started
    // it.
    client.reset();
    host.reset();
    if (GetFrontEndManager() != nullptr) RunFrontEnd(1, true);
    fe.reset();
    quick.reset();
    trace_.reset();
    // Session numbers and player-file limits set by one test would otherwise carry over into the
    // next.
    harness::RenewGameGlobals();
  }

  // The headless front end over the test's pages, its first pass run.
  void StartFrontEnd(bool withWaitPage = true) {
    fe = std::make_unique<HeadlessFrontEnd>();
    quick = std::make_unique<QuickFrontEndStarts>(fe->Folder().Path() + "/");
    const std::string text = osc::Write(Pages(withWaitPage));
    // The layout has to be in the folder before the first pass below, which brings up the manager
    // from it.
    fe->Put("Options/optionsLayout.osc", std::vector<uint8_t>(text.begin(), text.end()));
    RunFrontEnd(0, false);
    ASSERT_NE(GetFrontEndManager(), nullptr);
  }
  // False when no front end is running; letter case in the page name is ignored.
  static bool OnPage(const char* name) {
    const AppScreenManager* manager = GetFrontEndManager();
    return manager != nullptr && AsciiEqualNoCase(manager->GetCurrentPageName(), name);
  }

  // A host on node 0 whose joins are closed in the race (session type 7).
  void HostInRace() {
    host = std::make_unique<NetComm>();
    host->UseLink(net.MakeLink());
    host->Enter();
    ASSERT_TRUE(host->CreateGame(SessionInfo()));
    // The game object is shared by every peer in this process. The host passes the new session on
    // to joiners only with the synchronize call that follows, so the two belong together.
    GetGame().SetSession(7);
    host->SynchronizeWithServer();
  }
  // The autojoining client: "+connect" on its command line.
  void MakeClient() {
    client = std::make_unique<NetComm>();
    client->UseLink(net.MakeLink());
    client->Enter();
    client->ParseCommandLine("vortrek.exe +connect 127.0.0.1:30128");
    ASSERT_TRUE(client->IsAutoJoin());
  }
  int CountLines(const std::string& text) { return trace_->CountSoFar(text); }

  // Members are destroyed in reverse order, so the network declared here outlives the peers linked
  // to it.
  MemoryNetwork net;
  std::unique_ptr<NetComm> host, client;
  std::unique_ptr<HeadlessFrontEnd> fe;
  std::unique_ptr<QuickFrontEndStarts> quick;
  std::unique_ptr<TraceLines> trace_;
};

TEST_F(NetAutoJoinTest, AJoinTimeOutOfZeroFailsAtTheFirstCheck) {
  StartFrontEnd();
  MakeClient();
  client->SetJoinTimeoutForTest(0.0);
  int frames = 0;
  // No host exists, so nothing can answer. The callback is one frame of the wait and returns the
  // seconds it took.
  EXPECT_FALSE(client->AutoJoin([&] {
    RunFrontEnd(++frames, false);
    return 0.05;
  }));
  EXPECT_EQ(frames, 1);
  EXPECT_STREQ(client->GetJoinFailureMessage(), "Join timed out.");
  EXPECT_TRUE(OnPage("AutoJoin Failure Page"));
  EXPECT_EQ(CountLines("Could not autojoin session @ \"127.0.0.1:30128\""), 1);
}

TEST_F(NetAutoJoinTest, AHostInTheRaceIsTriedEveryTenSecondsUntilItsNextSessionTakesJoins) {
  StartFrontEnd();
  HostInRace();
  MakeClient();
  // Far longer than the 30.5 s the join needs, so the time-out cannot be what ends the wait.
  client->SetJoinTimeoutForTest(120.0);
  double time = 0.0;
  std::vector<std::string> waiting;
  const bool joined = client->AutoJoin([&] {
    RunFrontEnd(1, false);
    time += 0.5;
    // Steps of 0.5 are exact in binary, so this window is hit once, at 25.0, between the third
    // attempt at 20 s and the fourth at 30 s.
    if (time > 24.9 && time < 25.1) {
      // The host's next session takes joins again.
      GetGame().SetSession(1);
      host->SynchronizeWithServer();
    }
    if (OnPage("AutoJoin Wait Page")) waiting.push_back(client->GetJoinFailureMessage());
    // A bound for a join that never succeeds: from 200 s on the negative step ends the wait
    // instead of looping forever.
    return time < 200.0 ? 0.5 : -1.0;
  });
  ASSERT_TRUE(joined);
  EXPECT_STREQ(client->GetJoinStatusText(), "Joining Session");
  ASSERT_FALSE(waiting.empty());
  EXPECT_EQ(waiting.back(), NetComm::GetJoinFailureText(NetComm::kJoinInProgress));
  // Attempts at 0, 10, 20 and 30 s: the fourth finds the session open.
  EXPECT_EQ(CountLines("AutoJoin attempt 4 succeeded"), 1);
  // 61 frames of 0.5 s: the attempt made at 30 s is seen to have succeeded one frame later.
  EXPECT_NEAR(time, 30.5, 1e-9);
  EXPECT_TRUE(OnPage("CLIENT VEHICLE SELECT"));
  EXPECT_EQ(client->GetMode(), NetComm::kModeClient);
}

TEST_F(NetAutoJoinTest, WithoutTheWaitPageNothingIsAttempted) {
  StartFrontEnd(false);
  MakeClient();
  bool ran = false;
  EXPECT_FALSE(client->AutoJoin([&] {
    // Must stay unset: without a page to wait on, AutoJoin returns before its first frame.
    ran = true;
    return -1.0;
  }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(client->GetMode(), NetComm::kModeNone) << "no join was sent";
  EXPECT_EQ(CountLines("Could not switch to AutoJoin wait page...  Autojoin was not attempted"), 1);
  EXPECT_TRUE(OnPage("Main Menu"));
}

TEST_F(NetAutoJoinTest, AutoStartPageByHostSwitchAndGameName) {
  struct Case {
    const char* line;
    const char* page;
  } cases[] = {{"vortrek.exe", "Main Menu"},
               {"vortrek.exe +host", "MULTIPLAYER_CREATEGAME"},
               {"vortrek.exe +host +gamename Night", "VEHICLE SELECT"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line);
    StartFrontEnd();
    // No link is needed, as only the command line is parsed and a page chosen.
    NetComm peer;
    peer.ParseCommandLine(k.line);
    peer.AutoStartPage();
    EXPECT_TRUE(OnPage(k.page)) << GetFrontEndManager()->GetCurrentPageName();
    // Each case needs a fresh front end back on the main menu, or the page of the case before
    // could pass for this one's.
    RunFrontEnd(1, true);
    fe.reset();
    quick.reset();
  }
}

TEST_F(NetAutoJoinTest, AServerListEntryIsJoinedAtItsAddressAndHostPort) {
  HostInRace();
  GetGame().SetSession(1);
  host->SynchronizeWithServer();
  // 70000 is above 65535, the largest port number, so that entry is turned down just like one
  // without a port.
  struct Case {
    const char* what;
    const char* hostPort;  // null: no such key
    bool joined;
    const char* line;
  } cases[] = {{"listed", "30128", true, "Sending Join Request to \"127.0.0.1:30128\""},
               {"no port", nullptr, false, "the server gave no usable address"},
               {"port past the range", "70000", false, "the server gave no usable address"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MakeClient();
    // 0x7F000001 is 127.0.0.1. The expected trace line shows that the join goes to the "hostport"
    // value, 30128, and not to the 30028 given here.
    query::ServerRecord* entry = query::ServerRecord::New(0x7F000001u, 30028, 0);
    ASSERT_NE(entry, nullptr);
    if (k.hostPort != nullptr) {
      ASSERT_TRUE(entry->AddKeyValue("hostport", k.hostPort));
    }
    // The trace runs on through all cases and the last two share a line: the third case starts
    // from a count of 1 and must reach 2.
    const int before = CountLines(k.line);
    EXPECT_EQ(client->JoinServer(entry), k.joined);
    EXPECT_EQ(CountLines(k.line), before + 1);
    EXPECT_EQ(client->GetMode(), k.joined ? NetComm::kModeClient : NetComm::kModeNone);
    query::ServerRecord::Free(entry);
    // The joined client leaves before the next case replaces it.
    if (k.joined) client->LeaveSession();
  }
  EXPECT_FALSE(client->JoinServer(nullptr));
}

// A join from the game list that cannot go through ends on the failure page with its text and
// the half-made connection left (the page's Back leads to the lobby); a cancel leaves at once.
TEST_F(NetAutoJoinTest, EveryJoinFailureShowsItsTextAndLeavesTheSession) {
  enum class Host { kNone, kOpen, kPassword, kFull };
  const struct Case {
    const char* what;
    Host host;
    bool clientStarts;  // false: the client's network could not start (no port)
    bool cancel;
    const char* text;  // empty: no failure text (a cancel)
  } cases[] = {
      {"wrong password", Host::kPassword, true, false, "Bad password."},
      {"full game", Host::kFull, true, false, "The game is full."},
      {"no host answers", Host::kNone, true, false, "Join timed out."},
      {"no free port", Host::kOpen, false, false, NetComm::kJoinNotSent},
      {"cancel while waiting", Host::kNone, true, true, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A new network for each case, so that no node of an earlier one is still on it.
    auto network = std::make_unique<MemoryNetwork>();
    StartFrontEnd();
    std::unique_ptr<NetComm> other;
    if (k.host != Host::kNone) {
      // With a limit of 2 the host and `other` fill the game, and the client is the third. The
      // limit is set before CreateGame so that the session is made with it.
      GetPlayerFile().multiplayer.maxMPPlayers.Set(k.host == Host::kFull ? 2 : 8);
      host = std::make_unique<NetComm>();
      host->UseLink(network->MakeLink());
      host->Enter();
      host->SetGamePassword(k.host == Host::kPassword ? "secret" : "");
      ASSERT_TRUE(host->CreateGame(SessionInfo()));
      GetGame().SetSession(1);
      host->SynchronizeWithServer();
      if (k.host == Host::kFull) {
        other = std::make_unique<NetComm>();
        other->UseLink(network->MakeLink());
        other->Enter();
        ASSERT_TRUE(other->Join("127.0.0.1:30128", ""));
      }
    }
    // Switched on only after the host and `other` have started, and off again once the client has
    // entered, so the client alone is left without a network.
    network->SetStartFails(!k.clientStarts);
    client = std::make_unique<NetComm>();
    client->UseLink(network->MakeLink());
    client->Enter();
    network->SetStartFails(false);
    client->SetJoinTimeoutForTest(2.0);
    client->SetGamePassword(k.host == Host::kPassword ? "guess" : "");
    query::ServerRecord* entry = query::ServerRecord::New(0x7F000001u, 30028, 0);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->AddKeyValue("hostport", "30128"));
    const bool sent = client->JoinServer(entry);
    // The test still owns the record and frees it while the join is pending, so the steps below
    // must not depend on it.
    query::ServerRecord::Free(entry);
    EXPECT_EQ(sent, k.clientStarts);
    if (sent) {
      EXPECT_TRUE(OnPage("AutoJoin Wait Page"));
    }
    if (k.cancel) {
      // One step of 0.5 s is well inside the 2 s time-out, so the join is still pending when it is
      // cancelled.
      client->ServiceFrontEndJoin(0.5);
      client->CancelJoin();
    }
    // Bounded: the time-out is 2 s of steps of 0.5 s.
    for (int step = 0; step < 10 && client->IsJoinPending(); ++step) client->ServiceFrontEndJoin(0.5);
    EXPECT_FALSE(client->IsJoinPending());
    EXPECT_EQ(client->GetMode(), NetComm::kModeNone) << "the connection is left";
    EXPECT_STREQ(client->GetJoinFailureMessage(), k.text);
    // A join that was never sent still has to show the failure page; only the cancel, with its
    // empty text, is exempt.
    if (k.text[0] != '\0') {
      EXPECT_TRUE(OnPage("AutoJoin Failure Page"));
    }
    // The peers are dropped before this case's network goes out of scope at the end of the loop
    // body.
    client.reset();
    other.reset();
    host.reset();
    RunFrontEnd(1, true);
    fe.reset();
    quick.reset();
  }
}

}  // namespace
