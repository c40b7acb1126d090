// Hosting and joining across processes: network peers (one NetComm each over the real
// transport on 127.0.0.1, each on its own ports) host, join, chat, leave and are refused, and
// the test reads their output lines. Every wait is bounded; no test sleeps.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/netcomm.h"
#include "net/query/server_browser.h"
#include "net/tests/list_stand_in.h"
#include "net/tests/master_stand_in.h"
#include "net/tests/peer_process.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game.h"
#include "tests/harness/game_globals.h"

namespace {

using peer_process::Field;

// The network peer program with these arguments.
class Peer : public peer_process::Peer {
 public:
  explicit Peer(std::vector<std::string> args) : peer_process::Peer(VORTREK_NET_PEER, std::move(args)) {}
};

class NetPeerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!HasFailure()) return;
    for (size_t i = 0; i < peers_.size(); ++i) {
      for (const std::string& l : peers_[i]->Lines()) std::fprintf(stderr, "peer %zu: %s\n", i, l.c_str());
    }
  }
  Peer& Start(std::vector<std::string> args) {
    peers_.push_back(std::make_unique<Peer>(std::move(args)));
    return *peers_.back();
  }
  // A host's "127.0.0.1:port" once it is open ("" when it did not open).
  std::string Address(Peer& host) {
    const std::string line = host.Await("hosting port=");
    return line.empty() ? "" : "127.0.0.1:" + Field(line, "port");
  }
  std::vector<std::unique_ptr<Peer>> peers_;
};

TEST_F(NetPeerTest, AHostAndTwoClientsJoinChatLeaveAndRejoin) {
  // The host stays 30 s (3,000 frames of 10 ms): C's second process must start and join
  // after C left, which a loaded machine may take many seconds over (within the waits' 20 s).
  Peer& a = Start({"--host", "--name", "A", "--frames", "3000"});
  const std::string address = Address(a);
  ASSERT_FALSE(address.empty());
  Peer& b = Start({"--join", address, "--name", "B", "--frames", "450", "--chat", "150:hello from B", "--claim", "stock_b"});
  Peer& c = Start({"--join", address, "--name", "C", "--frames", "400", "--leave", "250"});
  const std::string cJoined = c.Await("joined node=");
  ASSERT_FALSE(cJoined.empty());

  // Readiness and slot loading on every peer: each loads the other two.
  EXPECT_FALSE(a.Await("Setting self as server node").empty());
  EXPECT_FALSE(b.Await("Setting self as slot").empty());
  // The clients take indexes 1 and 2 in the order the host heard them.
  const std::string cReady = c.Await("Setting self as slot ");
  ASSERT_FALSE(cReady.empty());
  const std::string cSlot = cReady.substr(cReady.rfind(' ') + 1);
  EXPECT_TRUE(cSlot == "1" || cSlot == "2") << cReady;
  for (Peer* p : {&b, &c}) EXPECT_FALSE(p->Await("Received server verify, setting self as ready...").empty());
  EXPECT_FALSE(a.Await("B has entered the game.").empty());
  EXPECT_FALSE(a.Await("C has entered the game.").empty());
  EXPECT_FALSE(b.Await("A has entered the game.").empty());
  EXPECT_FALSE(b.Await("C has entered the game.").empty());
  EXPECT_FALSE(c.Await("A has entered the game.").empty());
  EXPECT_FALSE(c.Await("B has entered the game.").empty());
  EXPECT_FALSE(b.Await("claim state=2").empty());

  // B's chat reaches A and C once; C leaves, A and B unload its slot.
  EXPECT_FALSE(a.Await("chat B: hello from B").empty());
  EXPECT_FALSE(c.Await("chat B: hello from B").empty());
  ASSERT_FALSE(c.Await("left").empty());
  EXPECT_FALSE(a.Await("C left the game.").empty());
  EXPECT_FALSE(b.Await("C left the game.").empty());
  EXPECT_FALSE(a.Await("*** UNLOADING Slot (index " + cSlot + ")").empty());
  EXPECT_EQ(a.Count("chat B: hello from B"), 1);
  EXPECT_EQ(c.Count("chat B: hello from B"), 1);

  // C again: a new node id, the freed index and slot.
  Peer& again = Start({"--join", address, "--name", "C", "--frames", "150"});
  const std::string againJoined = again.Await("joined node=");
  ASSERT_FALSE(againJoined.empty());
  EXPECT_NE(Field(againJoined, "node"), Field(cJoined, "node"));
  EXPECT_FALSE(again.Await("Setting self as slot " + cSlot).empty());

  for (Peer* p : {&a, &b, &c, &again}) EXPECT_EQ(p->Finish(), 0);
  // The host loaded C's slot for each of its stays.
  EXPECT_EQ(a.Count("*** LOADING Slot (index " + cSlot + ", \"C\")"), 2);
  EXPECT_EQ(a.Count("C has entered the game."), 2);
  for (Peer* p : {&a, &b, &c, &again}) EXPECT_EQ(p->Count("error"), 0);
}

TEST_F(NetPeerTest, JoinsAreRefusedWithTheirTexts) {
  // The hosts and the player filling the game stay until the test ends (the peers are
  // killed then): a loaded machine may take many seconds between one refusal and the next.
  const char* const kUntilKilled = "100000";
  Peer& host = Start({"--host", "--name", "H", "--password", "pw", "--max-players", "2", "--frames", kUntilKilled});
  const std::string address = Address(host);
  ASSERT_FALSE(address.empty());
  const struct {
    std::vector<std::string> args;
    const char* text;
  } refusals[] = {
      {{"--password", "wrong"}, "text=Bad password."},
      {{"--password", "pw", "--version", "1.007"}, "text=Incompatible game versions."},
  };
  for (const auto& k : refusals) {
    std::vector<std::string> args{"--join", address, "--frames", "10"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    Peer& p = Start(args);
    EXPECT_FALSE(p.Await(k.text).empty()) << k.text;
    EXPECT_EQ(p.Finish(), 0);
  }
  Peer& first = Start({"--join", address, "--password", "pw", "--frames", kUntilKilled});
  ASSERT_FALSE(first.Await("joined node=").empty());
  Peer& full = Start({"--join", address, "--password", "pw", "--frames", "10"});
  EXPECT_FALSE(full.Await("text=The game is full.").empty());

  Peer& racing = Start({"--host", "--name", "R", "--session", "7", "--frames", kUntilKilled});
  const std::string raceAddress = Address(racing);
  ASSERT_FALSE(raceAddress.empty());
  Peer& late = Start({"--join", raceAddress, "--frames", "10"});
  EXPECT_FALSE(late.Await("text=Qualifying or Race session in progress,|wait for next session before attempting to join.")
                   .empty());
}

// Game hosts over loopback answer the master-server stand-in's backslash query with their
// session, and announce a session change 10 s after their last heartbeat (the hosts' query
// clocks run a second a frame).
TEST_F(NetPeerTest, HostsAnswerTheMasterStandInAndAnnounceASessionChange) {
  const uint64_t refusedBefore = net::RefusedCount();
  query_test::MasterStandIn master(net::SystemSocketLayer());
  ASSERT_TRUE(master.Start());
  const char* const kUntilKilled = "100000";
  Peer& open = Start({"--host", "--name", "Evening Oval", "--track", "Demo Oval", "--max-players", "8", "--master",
                      master.Setting(), "--query-ms-per-frame", "1000", "--sync", "10", "--frames", kUntilKilled});
  Peer& racing = Start({"--host", "--name", "Race Night", "--track", "Demo Oval", "--session", "7", "--password", "pw",
                        "--frames", kUntilKilled});
  const std::string openPort = Field(open.Await("hosting port="), "port");
  const std::string openQuery = Field(open.Await("query port="), "port");
  const std::string racingQuery = Field(racing.Await("query port="), "port");
  ASSERT_FALSE(openQuery.empty());
  ASSERT_FALSE(racingQuery.empty());

  const net::Endpoint openHost{net::kLoopbackAddress, static_cast<uint16_t>(std::stoi(openQuery))};
  master.QueryBackslash(openHost);
  const std::vector<uint8_t> reply = master.TakeReply(openHost, 10000);
  EXPECT_EQ(std::string(reply.begin(), reply.end()),
            "\\hostname\\Evening Oval\\gamename\\kvortrek2004d\\gamever\\1.006\\hostport\\" + openPort +
                "\\mapname\\Demo Oval\\numplayers\\1\\maxplayers\\8\\gamemode\\openplaying\\password\\0\\"
                "player_0\\Evening Oval\\final\\\\queryid\\1.1");

  const net::Endpoint racingHost{net::kLoopbackAddress, static_cast<uint16_t>(std::stoi(racingQuery))};
  master.QueryBackslash(racingHost);
  const std::vector<uint8_t> raceReply = master.TakeReply(racingHost, 10000);
  const std::string race(raceReply.begin(), raceReply.end());
  EXPECT_NE(race.find("\\gamemode\\closedplaying\\password\\1\\"), std::string::npos) << race;

  // The open host's heartbeats: the first while no challenge came, then the change at frame 10.
  ASSERT_FALSE(open.Await("synchronized frame=10").empty());
  for (int round = 0; round < 100 && master.Heartbeats().size() < 2; ++round) master.Pump(100);
  ASSERT_GE(master.Heartbeats().size(), 2u);
  EXPECT_EQ(master.Heartbeats()[0].Value("statechanged"), "3");
  EXPECT_EQ(master.Heartbeats()[0].Value("hostname"), "Evening Oval");
  EXPECT_EQ(master.Heartbeats()[1].Value("statechanged"), "1");
  EXPECT_EQ(master.Heartbeats()[1].Value("numplayers"), "1");
  EXPECT_EQ(racing.Count("announced to the master server"), 0) << "no master configured";
  EXPECT_EQ(net::RefusedCount(), refusedBefore);
  master.Stop();
}

// The whole way of the server list over loopback: two game hosts report to the stand-in's
// master; an Internet update through the stand-in's list server lists both, whose keys and
// pings come from querying them; a LAN search finds both; one is added by address and joined.
TEST_F(NetPeerTest, TwoHostsAreListedSearchedAddedAndJoined) {
  const uint64_t refusedBefore = net::RefusedCount();
  net::Sockets& sockets = net::SystemSocketLayer();
  query_test::MasterStandIn master(sockets);
  query_test::ListStandIn lists(sockets);
  ASSERT_TRUE(master.Start());
  ASSERT_TRUE(lists.Start());
  const char* const kUntilKilled = "100000";
  Peer& a = Start({"--host", "--name", "Alpha Oval", "--track", "Demo Oval", "--master", master.Setting(), "--frames",
                   kUntilKilled});
  Peer& b = Start({"--host", "--name", "Bravo Oval", "--track", "Demo Oval", "--master", master.Setting(), "--frames",
                   kUntilKilled});
  const std::string aPort = Field(a.Await("hosting port="), "port");
  const std::string aQuery = Field(a.Await("query port="), "port");
  const std::string bQuery = Field(b.Await("query port="), "port");
  ASSERT_FALSE(aQuery.empty());
  ASSERT_FALSE(bQuery.empty());

  // Both heartbeats reach the master, each naming its query port.
  std::vector<std::string> reported;
  for (int round = 0; round < 200 && reported.size() < 2; ++round) {
    master.Pump(50);
    reported.clear();
    for (const auto& h : master.Heartbeats()) {
      const std::string port = h.Value("localport");
      if (std::find(reported.begin(), reported.end(), port) == reported.end()) reported.push_back(port);
    }
  }
  std::sort(reported.begin(), reported.end());
  std::vector<std::string> expected = {aQuery, bQuery};
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(reported, expected);

  // The client: a browser on the system's sockets, the list server the stand-in.
  harness::RenewGameGlobals();
  GetConfig().SetListServer(lists.Setting());
  GetConfig().SetBroadcastAddress("127.0.0.1");
  GetPlayerFile().multiplayer.multiplayerEnumType.Set(1);
  GetPlayerFile().multiplayer.portStart.Set(20000 + static_cast<int>(::getpid() % 30000));
  GetGame().SetVersion(1.006f);  // the hosts' version: joins compare them
  NetComm client;
  client.Enter();
  ASSERT_TRUE(client.IsLibraryStarted());
  ASSERT_EQ(client.StartServerListUpdate(), 0);
  query_test::ListRequest request;
  ASSERT_TRUE(lists.AwaitRequest(10000, &request, [&] { client.ServiceServerList(); }));
  EXPECT_EQ(request.fields, "\\hostname\\hostport\\mapname\\numplayers\\maxplayers\\gamemode\\password");
  std::vector<query_test::ListedServer> servers;
  for (const std::string& port : expected) {
    query_test::ListedServer s;
    s.flags = 0x10;
    s.address = net::kLoopbackAddress;
    s.port = static_cast<uint16_t>(std::stoi(port));
    servers.push_back(s);
  }
  lists.ServeList(net::kLoopbackAddress, 30028, {{0, "hostname"}}, {}, servers, 7);
  const auto serviceUntilIdle = [&client] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    do {
      client.ServiceServerList();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while ((client.GetBrowserState() != 0 || client.GetServerCount() == 0) && std::chrono::steady_clock::now() < end);
  };
  serviceUntilIdle();
  ASSERT_EQ(client.GetServerCount(), 2);
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    SessionInfo info;
    std::string map;
    bool inProgress = true;
    ASSERT_TRUE(client.GetServerInfo(i, &info, &map, &inProgress));
    names.push_back(info.hostName);
    EXPECT_EQ(map, "Demo Oval");
    EXPECT_FALSE(inProgress);
    EXPECT_LT(info.ping, 2500u) << "a measured round trip";
    EXPECT_EQ(client.GetServerBrowser()->GetServer(i)->state & query::kServerBasicKeys, query::kServerBasicKeys);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha Oval", "Bravo Oval"}));
  EXPECT_STREQ(client.GetBrowserStatus(), "Update Complete");

  // The LAN search over the query ports, the probe to "BROADCAST" 127.0.0.1.
  GetPlayerFile().multiplayer.multiplayerEnumType.Set(0);
  ASSERT_EQ(client.StartServerListUpdate(), 0);
  serviceUntilIdle();
  std::vector<std::string> found;
  for (int i = 0; i < client.GetServerCount(); ++i) {
    const query::ServerRecord* s = client.GetServerBrowser()->GetServer(i);
    found.push_back(std::to_string(s->publicPort) + " " + s->GetStringValue("hostname", ""));
  }
  for (const auto& [port, name] : {std::pair{aQuery, "Alpha Oval"}, std::pair{bQuery, "Bravo Oval"}}) {
    EXPECT_NE(std::find(found.begin(), found.end(), port + " " + name), found.end()) << port << " " << name;
  }

  // One server's keys through the list server: a connection asking for no list, the
  // request, and the pushed record that answers it.
  client.GetServerBrowser()->Clear();
  ASSERT_EQ(client.GetServerBrowser()->AuxUpdate("127.0.0.1", static_cast<uint16_t>(std::stoi(bQuery)), true, true, true), 0);
  ASSERT_TRUE(lists.AwaitRequest(10000, &request, [&] { client.ServiceServerList(); }));
  EXPECT_EQ(request.options, 0x02u);
  lists.ServeList(net::kLoopbackAddress, 30028, {}, {}, {});
  ASSERT_TRUE(lists.AnswerServerInfo({{"hostname", "Bravo Oval"}, {"gamemode", "closedplaying"}}, 10000,
                                     [&] { client.ServiceServerList(); }));
  EXPECT_EQ(lists.LastInfoRequest(), (net::Endpoint{net::kLoopbackAddress, static_cast<uint16_t>(std::stoi(bQuery))}));
  for (int round = 0; round < 2000 && client.GetServerCount() == 0; ++round) {
    client.ServiceServerList();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(client.GetServerCount(), 1);
  bool inProgress = false;
  ASSERT_TRUE(client.GetServerInfo(0, nullptr, nullptr, &inProgress));
  EXPECT_TRUE(inProgress);
  EXPECT_STREQ(client.GetBrowserStatus(), "Updated Bravo Oval");

  // One added by address, then joined at its "hostport".
  client.GetServerBrowser()->Clear();
  ASSERT_EQ(client.MatcherAddServer(("127.0.0.1:" + aQuery).c_str()), 0);
  serviceUntilIdle();
  ASSERT_EQ(client.GetServerCount(), 1);
  const query::ServerRecord* entry = client.GetServerBrowser()->GetServer(0);
  EXPECT_STREQ(entry->GetStringValue("hostname", ""), "Alpha Oval");
  EXPECT_EQ(std::to_string(entry->GetIntValue("hostport", 0)), aPort);
  ASSERT_TRUE(client.JoinServer(entry));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int>(peer_process::kWaitSeconds));
  while (!client.IsConnected() && client.GetJoinFailure() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(client.IsConnected());
  client.Exit();
  EXPECT_EQ(net::RefusedCount(), refusedBefore);
  harness::RenewGameGlobals();
}

}  // namespace
