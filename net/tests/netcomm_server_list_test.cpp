// NetComm's server list for the front end: updates through the list server and their status
// texts, entries as the game list reads them, sorting, the changed flag, servers added by
// address, and no list server without one configured. The browser runs on in-memory
// sockets; the list server is the stand-in's stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/netcomm.h"
#include "net/query/host_report.h"
#include "net/query/query_random.h"
#include "net/query/server_browser.h"
#include "net/tests/list_stand_in.h"
#include "net/tests/netcomm_test_support.h"
#include "player/plrfile.h"
#include "shell/config.h"

namespace {

using query::ServerRecord;
using query_test::ListedServer;
using query_test::ListRequest;
using query_test::ListStream;

// Fixture for a single NetComm whose server browser gets its sockets, clock and name resolver from
// the test. Nothing moves on its own: replies are put into the sockets by hand, time passes when
// `now` is changed, and ServiceServerList does the work.
class NetServerListTest : public NetPeersTest {
 protected:
  // The base fixture goes first. The environment points at members of this object and its lambdas
  // capture `this`, so it is of use only while the fixture lives.
  void SetUp() override {
    NetPeersTest::SetUp();
    savedRandom = query::Random::Current();
    environment.sockets = &sockets;
    // The browser's time is this counter, so a query can time out only after a test has moved
    // `now` forward.
    environment.clockMs = [this] { return now; };
    // Each name lookup fails and is counted. Dotted addresses still work in the tests, and a count
    // of zero proves that no lookup was tried.
    environment.resolve = [this](const char*, uint32_t*) {
      ++resolutions;
      return false;
    };
    environment.broadcastAddress = "127.0.0.1";
    client = std::make_unique<NetComm>();
    client->SetBrowserEnvironmentForTest(&environment);
  }
  // The client goes first, while the sockets, the environment and the base fixture's network still
  // exist. The random state is global to the process, so its saved value is put back last.
  void TearDown() override {
    client.reset();
    NetPeersTest::TearDown();
    query::Random::Seed(savedRandom);
  }
  // The list server's address has to be in the environment before Enter creates the browser, so
  // the environment is handed over a second time here, after SetUp did it without one.
  void Enter(const std::string& listServer) {
    environment.listServer = listServer;
    client->SetBrowserEnvironmentForTest(&environment);
    client->UseLink(net->MakeLink());
    client->Enter();
    ASSERT_NE(client->GetServerBrowser(), nullptr);
  }
  // Read anew at each use, because the socket changes with the connection; it is kNoSocket after
  // an update that could not start.
  net::SocketHandle ListSocket() const { return client->GetServerBrowser()->List().socket; }
  // The request the browser sent, read back as the list server would.
  ListRequest TakeRequest() {
    // TakeSent empties the record of sent messages, so a later check that nothing was sent sees
    // only what came after. The last message is the one parsed, and with none at all an empty one
    // is.
    const auto sent = sockets.TakeSent(ListSocket());
    return ListRequest::Parse(sent.empty() ? std::vector<uint8_t>() : sent.back().bytes);
  }
  // Bytes put on the stream have no effect until the next service step, so the two always go
  // together.
  void Deliver(const std::vector<uint8_t>& bytes) {
    sockets.PutStream(ListSocket(), bytes);
    client->ServiceServerList();
  }
  // An entry as the list server gives it, keys and all.
  ServerRecord* Entry(uint32_t address, std::vector<std::pair<std::string, std::string>> keys, uint32_t ping = 0) {
    // The record is built directly, with no query behind it, so the state and the ping that a
    // reply would have left are filled in by hand below.
    ServerRecord* r = ServerRecord::New(address, 30028, 0x11);
    for (const auto& [k, v] : keys) r->AddKeyValue(k.c_str(), v.c_str());
    r->state = query::kServerFullKeys;
    r->time = ping;
    EXPECT_EQ(client->GetServerBrowser()->List().Add(r), 0);
    return r;
  }

  // Declared before the client, because members are destroyed in reverse order and the browser
  // still uses the sockets and the environment.
  net::MemorySockets sockets;
  query::BrowserEnvironment environment;
  uint64_t now = 70000;
  int resolutions = 0;
  uint32_t savedRandom = 0;
  std::unique_ptr<NetComm> client;
};

// Walks through a whole Internet update and then one for a single server. The browser's state goes
// from 1 while the list arrives back to 0, and the changed flag stays up for as long as the list
// is still arriving.
TEST_F(NetServerListTest, AnInternetUpdateListsServersWithItsStatusTexts) {
  // The value 1 chooses the Internet update; a LAN search is chosen with 0. It is read from the
  // global profile when the update starts.
  GetPlayerFile().multiplayer.multiplayerEnumType.Set(1);
  Enter("127.0.0.1:28910");
  EXPECT_EQ(client->StartServerListUpdate(), 0);
  EXPECT_TRUE(Has(TakeLines(), "Starting Internet update... (err=0)"));
  const ListRequest request = TakeRequest();
  EXPECT_EQ(request.fields, "\\hostname\\hostport\\mapname\\numplayers\\maxplayers\\gamemode\\password");
  EXPECT_EQ(client->GetBrowserState(), 1);
  EXPECT_TRUE(client->HasServerListChanged());
  EXPECT_TRUE(client->HasServerListChanged()) << "not cleared while the list arrives";
  // A second start also answers 0, so the result alone says nothing. The empty send record on the
  // next line is the proof, and it works because TakeRequest has just emptied it.
  EXPECT_EQ(client->StartServerListUpdate(), 0) << "nothing while listing";
  EXPECT_TRUE(sockets.TakeSent(ListSocket()).empty());

  ListStream stream;
  ListedServer a;
  a.flags = 0x50;
  a.address = 0x7F000011;
  a.port = 30028;
  a.values = {{255, 'O', 'v', 'a', 'l', 0}, {0x75, 0x50}};  // the name inline
  // The answer is built from the challenge in the browser's request, which is why the request has
  // to be taken and parsed first. The same ListStream then seals the body, after its header.
  std::vector<uint8_t> bytes = stream.Header(request.challenge, query::HostReport::SecretKey(), "abc");
  // The parts follow each other in the order the browser reads them: the prelude, the key list,
  // the popular values, the record and the end marker. The record's values stand in the order of
  // the key list, host name before host port.
  const std::vector<uint8_t> body = [&] {
    std::vector<uint8_t> b = ListStream::Prelude(0x7F000001, 30028);
    for (const auto& part : {ListStream::KeyList({{0, "hostname"}, {2, "hostport"}}), ListStream::PopularValues({}),
                             ListStream::Record(a), ListStream::EndMarker()}) {
      b.insert(b.end(), part.begin(), part.end());
    }
    return b;
  }();
  const std::vector<uint8_t> sealed = stream.Seal(body);
  bytes.insert(bytes.end(), sealed.begin(), sealed.end());
  // The first byte alone, then the rest: "Added" once the record is whole.
  for (const std::vector<uint8_t>& part : {std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1),
                                           std::vector<uint8_t>(bytes.begin() + 1, bytes.end())}) {
    // The answer is cut after its first byte, so the browser has to keep an unfinished header from
    // one service step to the next.
    Deliver(part);
  }
  ASSERT_EQ(client->GetServerCount(), 1);
  EXPECT_STREQ(client->GetBrowserStatus(), "Added 127.0.0.17");
  EXPECT_EQ(client->GetBrowserState(), 0) << "a complete list with its keys needs no query";
  EXPECT_TRUE(client->HasServerListChanged());
  EXPECT_FALSE(client->HasServerListChanged()) << "cleared while idle";

  // The server's own keys through the list server: the request, then a pushed record.
  ASSERT_EQ(client->GetServerBrowser()->AuxUpdate("127.0.0.17", 30028, true, true, true), 0);
  // The single-server update sends two messages. The first is a request with a challenge of its
  // own, which is why its answer needs a new ListStream and not the one used above.
  const std::vector<net::MemorySockets::Sent> sent = sockets.TakeSent(ListSocket());
  ASSERT_EQ(sent.size(), 2u);
  ListStream again;
  std::vector<uint8_t> answer = again.Header(ListRequest::Parse(sent[0].bytes).challenge, query::HostReport::SecretKey(), "x");
  // Three messages travel in one body: the key list, the server's pushed record and its removal.
  // They are handled in a single service step, so only the status of the last one can be seen and
  // the list ends up empty.
  const std::vector<uint8_t> rest = again.Seal([&] {
    std::vector<uint8_t> b = ListStream::Prelude(0x7F000001, 30028);
    for (const auto& part : {ListStream::Message(1, ListStream::KeyList({{0, "hostname"}})),
                             ListStream::Message(2, {0x50, 0x7F, 0, 0, 0x11, 0x75, 0x4C, 'N', 'e', 'w', 0}),
                             ListStream::Message(4, {0x7F, 0, 0, 0x11, 0x75, 0x4C})}) {
      b.insert(b.end(), part.begin(), part.end());
    }
    return b;
  }());
  answer.insert(answer.end(), rest.begin(), rest.end());
  Deliver(answer);
  EXPECT_STREQ(client->GetBrowserStatus(), "Server deleted from list");
  EXPECT_EQ(client->GetServerCount(), 0);
}

// The texts of the queries' events and of a list server's error text.
TEST_F(NetServerListTest, StatusTextsOfQueriesAndErrors) {
  Enter("127.0.0.1:28910");
  // Queries to the servers have a socket of their own, apart from the one for the list server.
  const net::SocketHandle engine = client->GetServerBrowser()->Engine().Socket();
  // Plays a server's answer from port 30028: five leading bytes, the keys and values each closed
  // by a zero, and one more zero at the end. It also runs the service step, so the status can be
  // read at once.
  const auto reply = [&](uint32_t address, const std::string& keys) {
    std::vector<uint8_t> d = {0, 1, 2, 3, 4};
    d.insert(d.end(), keys.begin(), keys.end());
    d.push_back(0);
    sockets.PutDatagram(engine, {address, 30028}, d);
    client->ServiceServerList();
  };
  ASSERT_EQ(client->MatcherAddServer("127.0.0.33"), 0);
  EXPECT_STREQ(client->GetBrowserStatus(), "Added 127.0.0.33");
  // The length is given because the text holds zeros: 8 + 1 + 10 + 1 is 20, and 21 takes in the
  // literal's own closing zero. No other query is open, so the end of the update covers up the
  // "Updated" text.
  reply(0x7F000021, std::string("hostname\0Oval night\0", 21));
  EXPECT_STREQ(client->GetBrowserStatus(), "Update Complete") << "the last query ended";
  // This server is never answered. Its open query keeps the update running, so the replies after
  // it show their own "Updated" texts.
  ASSERT_EQ(client->MatcherAddServer("127.0.0.34"), 0);
  now += 1000;
  ASSERT_EQ(client->MatcherAddServer("127.0.0.35"), 0);
  // The literal is split because "\02" would be read as one octal character. The reply has no host
  // name, hence the "(NONE)" in the status.
  reply(0x7F000023, std::string("numplayers\0" "2\0", 13));
  EXPECT_STREQ(client->GetBrowserStatus(), "Updated (NONE)");
  ASSERT_EQ(client->MatcherAddServer("127.0.0.33"), 0);
  reply(0x7F000021, std::string("hostname\0Oval night\0", 21));
  EXPECT_STREQ(client->GetBrowserStatus(), "Updated Oval night");
  now += 1600;  // 2.6 s after the query to .34 went out
  client->ServiceServerList();
  EXPECT_STREQ(client->GetBrowserStatus(), "Update Complete");
  EXPECT_EQ(client->GetServerBrowser()->GetServer(1)->state & query::kServerFailed, query::kServerFailed);

  // A list server's error text.
  GetPlayerFile().multiplayer.multiplayerEnumType.Set(1);
  ASSERT_EQ(client->StartServerListUpdate(), 0);
  const ListRequest request = TakeRequest();
  ListStream stream;
  std::vector<uint8_t> bytes = stream.Header(request.challenge, query::HostReport::SecretKey(), "q");
  // The prelude carries address 0 and port 0xFFFF here, and a text follows it in place of a key
  // list. The servers added by address before this update are no longer counted afterwards.
  std::vector<uint8_t> body = ListStream::Prelude(0, 0xFFFF);
  const std::vector<uint8_t> text = ListStream::Text("Service down");
  body.insert(body.end(), text.begin(), text.end());
  const std::vector<uint8_t> sealed = stream.Seal(body);
  bytes.insert(bytes.end(), sealed.begin(), sealed.end());
  Deliver(bytes);
  EXPECT_STREQ(client->GetBrowserStatus(), "Query Error: Service down");
  EXPECT_EQ(client->GetServerCount(), 0);
}

// The failure comes back from the start itself, with the same code as in the trace. The socket and
// the lookup count show that it happened before any network work.
TEST_F(NetServerListTest, WithoutAListServerAnInternetUpdateFailsAtOnce) {
  GetPlayerFile().multiplayer.multiplayerEnumType.Set(1);
  Enter("");  // and Config.ini names none
  EXPECT_EQ(client->StartServerListUpdate(), query::kBrowserResolve);
  EXPECT_TRUE(Has(TakeLines(), "Starting Internet update... (err=2)"));
  EXPECT_STREQ(client->GetBrowserStatus(), "Query Error: no list server");
  EXPECT_EQ(ListSocket(), net::kNoSocket) << "no socket opened";
  EXPECT_EQ(resolutions, 0) << "no name resolved";
  EXPECT_EQ(client->GetBrowserState(), 0);

  // A LAN search instead: the probe goes to the 100 query ports from the profile's start.
  GetPlayerFile().multiplayer.multiplayerEnumType.Set(0);
  // The range covers 100 ports with both ends included: 30028 + 99 is 30127.
  EXPECT_EQ(client->StartServerListUpdate(), 0);
  EXPECT_TRUE(Has(TakeLines(), "Starting LAN update on ports 30028 - 30127... (err=0)"));
  EXPECT_EQ(client->GetBrowserState(), 1);
  client->StopServerListUpdate();
  EXPECT_EQ(client->GetBrowserState(), 0);
}

// An entry with another game's name is left out, while one with no game name at all is shown. The
// indices 4 and -1 lie outside the four entries and have to be refused, not read.
TEST_F(NetServerListTest, EntriesAsTheGameListReadsThem) {
  Enter("");
  Entry(0x7F000031, {{"gamename", "othergame"}, {"hostname", "Theirs"}});
  Entry(0x7F000032, {{"gamename", "KVORTREK2004D"}, {"gamemode", "OpenStaging"}});
  Entry(0x7F000033, {{"hostname", "Open"}, {"mapname", "Demo Oval"}, {"hostport", "30128"}, {"numplayers", "3"},
                     {"maxplayers", "8"}, {"password", "1"}},
        42);
  Entry(0x7F000034, {{"gamename", "kvortrek2004d"}, {"gamemode", "closedplaying"}, {"hostname", "Racing"}});
  const struct {
    int index;
    bool shown;
    bool inProgress;
  } cases[] = {{0, false, false}, {1, false, false}, {2, true, false}, {3, true, true}, {4, false, false}, {-1, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    SessionInfo info;
    std::string map;
    // Starts as the opposite of the expected value, so a call that leaves the output untouched
    // fails the check.
    bool inProgress = !c.inProgress;
    EXPECT_EQ(client->GetServerInfo(c.index, &info, &map, &inProgress), c.shown);
    if (c.shown) {
      EXPECT_EQ(inProgress, c.inProgress);
    }
  }
  SessionInfo info;
  std::string map;
  bool inProgress = true;
  ASSERT_TRUE(client->GetServerInfo(2, &info, &map, &inProgress));
  EXPECT_STREQ(info.hostName, "Open");
  EXPECT_EQ(info.address, 0x7F000033u);
  // The port comes from the server's "hostport" key and not from the port of the record, which is
  // 30028. The ping of 42 was set as the record's time.
  EXPECT_EQ(info.hostPort, 30128);
  EXPECT_EQ(info.players, 3);
  EXPECT_EQ(info.maxPlayers, 8);
  EXPECT_EQ(info.ping, 42u);
  EXPECT_NE(info.flags & SessionInfo::kFlagPassword, 0u);
  EXPECT_EQ(map, "Demo Oval");
}

// Sorting by a new column starts in its first direction, and choosing the same column again turns
// the order round. The rows depend on each other, since each one starts from the column and order
// the one before left behind.
TEST_F(NetServerListTest, SortingByColumnsAndReversing) {
  Enter("");
  Entry(0x7F000041, {{"hostname", "bravo"}, {"mapname", "B"}, {"numplayers", "2"}}, 30);
  Entry(0x7F000042, {{"hostname", "Alpha"}, {"mapname", "c"}, {"numplayers", "10"}}, 10);
  Entry(0x7F000043, {{"hostname", "charlie"}, {"mapname", "a"}, {"numplayers", "1"}}, 20);
  // Writes the order as first letters, which are unique here: "Acb" means Alpha, charlie, bravo,
  // the order of the pings 10, 20 and 30.
  const auto order = [this] {
    std::string out;
    for (int i = 0; i < client->GetServerCount(); ++i) {
      out += client->GetServerBrowser()->GetServer(i)->GetStringValue("hostname", "?")[0];
    }
    return out;
  };
  const struct {
    int column;
    const char* order;
  } steps[] = {{1, "Acb"}, {1, "bcA"}, {3, "cbA"}, {3, "Abc"}, {2, "cbA"}, {0, "Abc"}, {0, "cbA"}, {9, "cbA"}, {-4, "Abc"}};
  // The maps a, B, c and the player counts 1, 2, 10 both rank charlie, bravo, Alpha. That order
  // needs maps compared without regard to case and counts compared as numbers, since as text "10"
  // would come before "2". Columns 9 and -4 do not exist and give the same orders as a first sort
  // by columns 3 and 0.
  for (const auto& s : steps) {
    client->SortServerList(s.column);
    EXPECT_EQ(order(), s.order) << "column " << s.column;
  }
}

TEST_F(NetServerListTest, ServersAddedByAddress) {
  Enter("");
  EXPECT_EQ(client->MatcherAddServer("127.0.0.51:4000"), 0);
  EXPECT_EQ(client->MatcherAddServer("127.0.0.52"), 0);
  const std::vector<std::string> lines = TakeLines();
  EXPECT_TRUE(Has(lines, "MatcherAddServer(): Adding \"127.0.0.51\" @ port 4000"));
  EXPECT_TRUE(Has(lines, "MatcherAddServer(): Adding \"127.0.0.52\" @ port 30028"));
  ASSERT_EQ(client->GetServerCount(), 2);
  // 0x33 is 51 and 0x34 is 52. The port after the colon is kept, and an address without one gets
  // 30028.
  EXPECT_EQ(client->GetServerBrowser()->GetServer(0)->Public(), (net::Endpoint{0x7F000033, 4000}));
  EXPECT_EQ(client->GetServerBrowser()->GetServer(1)->Public(), (net::Endpoint{0x7F000034, 30028}));
  EXPECT_EQ(client->GetBrowserState(), 2) << "both are queried";
  // This is no dotted address and the fixture's resolver refuses names, so the call reports a
  // failed lookup.
  EXPECT_EQ(client->MatcherAddServer("not an address"), query::kBrowserResolve);
  // Exit takes the browser away, so the count has to answer 0 without one.
  client->Exit();
  EXPECT_EQ(client->GetServerBrowser(), nullptr);
  EXPECT_EQ(client->GetServerCount(), 0);
}

}  // namespace
