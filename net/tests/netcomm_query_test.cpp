// A hosting NetComm's query engine: started by Init, stepped by Update, told of session
// changes and shut down by Post, reporting what the session holds; announced only to a
// configured master server. The engine runs on in-memory sockets with a driven clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/netcomm.h"
#include "net/query/query_random.h"
#include "net/query/query_report.h"
#include "net/tests/master_stand_in.h"
#include "net/tests/netcomm_test_support.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game.h"

namespace {

constexpr net::Endpoint kBrowser{0x7F000005, 40123};
constexpr net::Endpoint kMaster{net::kLoopbackAddress, 27901};

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class NetQueryTest : public NetPeersTest {
 protected:
  void SetUp() override {
    NetPeersTest::SetUp();
    GetGame().SetVersion(1.006f);
    savedRandom = query::Random::Current();
    environment.sockets = &sockets;
    environment.clockMs = [this] { return now; };
    environment.localAddresses = {0x7F000002};
    environment.resolve = [this](const char*, uint32_t*) {
      ++resolutions;
      return false;
    };
  }

  void TearDown() override {
    NetPeersTest::TearDown();
    query::Random::Seed(savedRandom);
  }

  // A host on node 0 with its session open and its query engine started by Init.
  void Host(const char* password = "") {
    host = std::make_unique<NetComm>();
    host->UseLink(net->MakeLink());
    host->Enter();
    host->SetQueryEnvironmentForTest(&environment);
    host->SetGameName("Oval night");
    host->SetMultiplayerNameForTest("Ann");
    host->SetGamePassword(password);
    SessionInfo info;
    info.SetHostName("Oval night");
    info.SetTrack("Demo Oval");
    ASSERT_TRUE(host->CreateGame(info));
    host->Init();
    host->SynchronizeWithServer();
    ASSERT_NE(host->GetQueryReportState(), nullptr);
  }
  net::SocketHandle Socket() const { return host->GetQueryReportState()->socket; }
  // Frames of `stepMs` each on the engine's clock.
  void Frames(int count, uint64_t stepMs) {
    for (int i = 0; i < count; ++i) {
      now += stepMs;
      host->Update(0.01);
    }
  }
  // The backslash reply to one query from a browser, taken in the next frame.
  std::string AskBackslash() {
    const std::string q = "\\status\\";
    sockets.PutDatagram(Socket(), kBrowser, std::vector<uint8_t>(q.begin(), q.end()));
    Frames(1, 10);
    Drain();
    std::string reply;
    for (auto s = sent.begin(); s != sent.end();) {
      if (s->to == kBrowser) {
        reply = Text(s->bytes);
        s = sent.erase(s);
      } else {
        ++s;
      }
    }
    return reply;
  }
  // Everything the engine sent so far, taken from its socket.
  void Drain() {
    for (auto& s : sockets.TakeSent(Socket())) sent.push_back(std::move(s));
  }

  net::MemorySockets sockets;
  std::vector<net::MemorySockets::Sent> sent;
  query::QueryEnvironment environment;
  uint64_t now = 100000;
  int resolutions = 0;
  uint32_t savedRandom = 0;
};

// What a host reports comes from its session: names, players, the open or closed session
// and the password; the engine stops with Post.
TEST_F(NetQueryTest, AHostReportsItsSessionFromInitToPost) {
  Host();
  EXPECT_EQ(host->GetQueryReportState()->queryPort, 30028) << "the profile's query port start";
  EXPECT_EQ(AskBackslash(),
            "\\hostname\\Oval night\\gamename\\kvortrek2004d\\gamever\\1.006\\hostport\\30128\\mapname\\Demo "
            "Oval\\numplayers\\1\\maxplayers\\10\\gamemode\\openplaying\\password\\0\\player_0\\Ann\\final\\\\queryid\\1.1");

  // A joined player is reported under the next index; the race closes the session.
  b = std::make_unique<NetComm>();
  b->UseLink(net->MakeLink());
  b->Enter();
  b->SetMultiplayerNameForTest("Bo");
  ASSERT_TRUE(b->Join("127.0.0.1:30128", ""));
  b->Init();
  b->SendServerOkRequest();
  host->ReceiveMessages();
  b->ReceiveMessages();
  GetGame().SetSession(7);
  host->SynchronizeWithServer();
  const std::string racing = AskBackslash();
  EXPECT_NE(racing.find("\\numplayers\\2\\"), std::string::npos) << racing;
  EXPECT_NE(racing.find("\\player_1\\Bo\\"), std::string::npos) << racing;
  EXPECT_NE(racing.find("\\gamemode\\closedplaying\\"), std::string::npos) << racing;

  const net::SocketHandle socket = Socket();
  host->Post();
  EXPECT_EQ(host->GetQueryReportState(), nullptr);
  EXPECT_FALSE(sockets.IsOpen(socket)) << "the engine's socket is closed";
  GetGame().SetSession(0);
}

TEST_F(NetQueryTest, APasswordIsReportedAndADedicatedServerIsNoPlayer) {
  Host("pw");
  const std::string reply = AskBackslash();
  EXPECT_NE(reply.find("\\password\\1\\"), std::string::npos) << reply;
  host->Exit();
  EXPECT_EQ(host->GetQueryReportState(), nullptr) << "Exit stops the engine too";

  host = std::make_unique<NetComm>();
  host->UseLink(net->MakeLink());
  host->Enter();
  host->SetQueryEnvironmentForTest(&environment);
  SessionInfo info;
  info.SetHostName("Server");
  info.flags = SessionInfo::kFlagDedicatedHost;
  ASSERT_TRUE(host->CreateGame(info));
  host->Init();
  const std::string dedicated = AskBackslash();
  EXPECT_NE(dedicated.find("\\numplayers\\0\\"), std::string::npos) << dedicated;
  EXPECT_EQ(dedicated.find("player_0"), std::string::npos) << dedicated;
  host->Exit();
}

// Heartbeats go out only with "Announce Host" on and a master server configured; without
// one nothing but the replies is sent and no name is resolved. A domain whose master does
// not resolve leaves the host answering queries, unannounced.
TEST_F(NetQueryTest, HeartbeatsOnlyToAConfiguredMaster) {
  const struct {
    const char* master;
    const char* domain;
    bool announce;
    bool heartbeats;
    int resolutions;
  } cases[] = {
      {"", "", true, false, 0},
      {"127.0.0.1:27901", "", false, false, 0},
      {"127.0.0.1:27901", "", true, true, 0},
      {"", "example.invalid", true, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.master) + " / " + c.domain + (c.announce ? " announced" : ""));
    GetConfig().SetMasterServer(c.master);
    GetConfig().SetServiceDomain(c.domain);
    GetPlayerFile().multiplayer.announceHost.Set(c.announce);
    resolutions = 0;
    Host();
    Frames(150, 1000);  // two and a half minutes
    const std::string reply = AskBackslash();
    EXPECT_NE(reply.find("\\hostname\\Oval night\\"), std::string::npos) << "queries are answered";
    Drain();
    int beats = 0;
    for (const auto& s : sent) beats += s.to == kMaster && !s.bytes.empty() && s.bytes[0] == 3;
    EXPECT_EQ(beats > 0, c.heartbeats);
    EXPECT_EQ(resolutions, c.resolutions);
    if (!c.heartbeats) {
      EXPECT_EQ(host->GetQueryReportState()->heartbeatsSent, 0u);
      EXPECT_TRUE(sent.empty()) << "nothing but the reply";
    }
    sent.clear();
    host->Exit();
    host.reset();
  }
  GetConfig().SetMasterServer("");
  GetConfig().SetServiceDomain("");
  GetPlayerFile().multiplayer.announceHost.Set(true);
}

// Over loopback to the master-server stand-in: the first Restart announces the session, a
// session change 10 s or more after the last heartbeat is announced with "statechanged" 1, an
// earlier one is not, and Post sends the exiting heartbeat.
TEST_F(NetQueryTest, SessionChangesAndPostReachTheMasterStandIn) {
  const uint64_t refusedBefore = net::RefusedCount();
  query_test::MasterStandIn master(net::SystemSocketLayer());
  ASSERT_TRUE(master.Start());
  GetConfig().SetMasterServer(master.Setting());
  environment.sockets = nullptr;  // the system's sockets on loopback
  Host();
  master.Pump(1000, now);
  ASSERT_EQ(master.Heartbeats().size(), 1u);
  EXPECT_EQ(master.Heartbeats()[0].Value("statechanged"), "1");
  EXPECT_EQ(master.Heartbeats()[0].Value("hostname"), "Oval night");
  EXPECT_EQ(master.Heartbeats()[0].Value("mapname"), "Demo Oval");

  Frames(5, 1000);
  host->SynchronizeWithServer();
  master.Pump(50, now);
  EXPECT_EQ(master.Heartbeats().size(), 1u) << "5 s after the last heartbeat";
  Frames(5, 1000);
  GetGame().SetSession(7);
  host->SynchronizeWithServer();
  master.Pump(1000, now);
  ASSERT_EQ(master.Heartbeats().size(), 2u);
  EXPECT_EQ(master.Heartbeats()[1].Value("statechanged"), "1");
  EXPECT_EQ(master.Heartbeats()[1].Value("gamemode"), "closedplaying");

  host->Post();
  master.Pump(1000, now);
  ASSERT_EQ(master.Heartbeats().size(), 3u);
  EXPECT_EQ(master.Heartbeats()[2].Value("statechanged"), "2");
  EXPECT_TRUE(master.Heartbeats()[2].exiting);
  EXPECT_EQ(net::RefusedCount(), refusedBefore);
  master.Stop();
  GetGame().SetSession(0);
  GetConfig().SetMasterServer("");
}

}  // namespace
