// The list server's exchange as the browser runs it: the request, the enciphered list read
// in pieces, the record layouts, the error text, the messages after the list and the request
// for one server's keys. The list server is the stand-in's stream over in-memory sockets.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "net/query/host_report.h"
#include "net/query/query_random.h"
#include "net/query/server_browser.h"
#include "net/tests/list_stand_in.h"

namespace {

using query::ServerBrowser;
using query::ServerRecord;
using query_test::ListedServer;
using query_test::ListRequest;
using query_test::ListStream;

constexpr uint8_t kNetCommKeys[] = {1, 4, 5, 8, 10, 11, 19};
const std::vector<std::pair<uint8_t, std::string>> kKeys = {{0, "hostname"}, {2, "numplayers"}, {1, "maxplayers"}};
const std::vector<std::string> kPopular = {"Demo Oval", "Evening"};

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Key values for kKeys: a popular index (255: the text inline), a 16-bit and a byte value.
std::vector<std::vector<uint8_t>> Values(uint8_t popularIndex, const std::string& inline_text, uint16_t players,
                                         uint8_t maxPlayers) {
  std::vector<uint8_t> name = {popularIndex};
  if (popularIndex == 255) {
    const std::vector<uint8_t> t = ListStream::Text(inline_text);
    name.insert(name.end(), t.begin(), t.end());
  }
  return {name, {static_cast<uint8_t>(players >> 8), static_cast<uint8_t>(players)}, {maxPlayers}};
}

ListedServer Server(uint32_t address, uint16_t port, uint8_t flags) {
  ListedServer s;
  s.flags = flags;
  s.address = address;
  s.port = port;
  return s;
}

struct Event {
  int event;
  ServerRecord* server;
  std::string listError;
};

// A browser whose list server is the stand-in's stream, handed over the in-memory sockets.
struct ListBrowser {
  net::MemorySockets sockets;
  uint64_t now = 50000;
  std::vector<Event> events;
  int resolutions = 0;
  int sleeps = 0;
  ServerBrowser* browser = nullptr;
  ListStream stream;
  ListRequest request;
  uint32_t savedRandom = query::Random::Current();
  std::function<void(int)> onEvent;
  std::function<void()> onSleep;  // called at each of the browser's pauses

  explicit ListBrowser(std::string listServer = "127.0.0.1:28910", std::string domain = "") {
    query::BrowserEnvironment env;
    env.sockets = &sockets;
    env.clockMs = [this] { return now; };
    env.sleep = [this](int ms) {
      now += static_cast<uint64_t>(ms);
      ++sleeps;
      if (onSleep) onSleep();
    };
    env.listServer = listServer;
    env.serviceDomain = domain;
    env.resolve = [this](const char*, uint32_t*) {
      ++resolutions;
      return false;
    };
    const std::string secret = query::HostReport::SecretKey();
    browser = ServerBrowser::New("kvortrek2004d", "kvortrek2004d", secret.c_str(), 0, 10, 1, Record, this, env);
  }
  ~ListBrowser() {
    ServerBrowser::Free(browser);
    query::Random::Seed(savedRandom);
  }
  static void Record(ServerBrowser* b, int event, ServerRecord* server, void* user) {
    auto* self = static_cast<ListBrowser*>(user);
    self->events.push_back({event, server, b->ListError()});
    if (self->onEvent) self->onEvent(event);
  }
  int CountOf(int event) const {
    int n = 0;
    for (const Event& e : events) n += e.event == event;
    return n;
  }
  net::SocketHandle Socket() const { return browser->List().socket; }
  // Sends the list request and reads it back as the list server would; keys the stream.
  int Start(bool disconnectOnComplete = true, uint32_t options = 0) {
    const int error = browser->Update(true, disconnectOnComplete, kNetCommKeys, 7, "", options);
    if (error != 0) return error;
    const std::vector<net::MemorySockets::Sent> sent = sockets.TakeSent(Socket());
    EXPECT_EQ(sent.size(), 1u);
    request = ListRequest::Parse(sent.empty() ? std::vector<uint8_t>() : sent[0].bytes);
    stream = ListStream();
    return 0;
  }
  std::vector<uint8_t> Header() { return stream.Header(request.challenge, query::HostReport::SecretKey(), "srv-chal"); }
  // Bytes arriving on the connection, then a step.
  int Deliver(const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) sockets.PutStream(Socket(), bytes);
    return browser->Think();
  }
  std::vector<uint8_t> TakeSent() {
    std::vector<uint8_t> out;
    for (const auto& s : sockets.TakeSent(Socket())) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    return out;
  }
};

// Three listed servers: popular and inline names, ports by flag and by default.
std::vector<ListedServer> ThreeServers() {
  ListedServer a = Server(0x7F000011, 30028, 0x50);
  a.values = Values(0, "", 3, 8);
  ListedServer b = Server(0x7F000012, 0, 0x40);
  b.values = Values(255, "Night Race", 10, 10);
  ListedServer c = Server(0x7F000013, 30031, 0xD0);
  c.values = Values(1, "", 0, 4);
  c.rules = {{"gamemode", "openplaying"}};
  return {a, b, c};
}

std::vector<uint8_t> ListBody(const std::vector<ListedServer>& servers, uint8_t endFlags = 0) {
  std::vector<uint8_t> body = Join({ListStream::Prelude(0x0A000001, 30029), ListStream::KeyList(kKeys),
                                    ListStream::PopularValues(kPopular)});
  for (const ListedServer& s : servers) {
    const std::vector<uint8_t> r = ListStream::Record(s);
    body.insert(body.end(), r.begin(), r.end());
  }
  const std::vector<uint8_t> end = ListStream::EndMarker(endFlags);
  body.insert(body.end(), end.begin(), end.end());
  return body;
}

TEST(ServerListStream, TheRequestAsTheListServerSeesIt) {
  ListBrowser b;
  ASSERT_EQ(b.Start(), 0);
  const ListRequest& r = b.request;
  ASSERT_TRUE(r.valid);
  EXPECT_EQ(r.length, r.bytes.size());
  EXPECT_EQ(r.head[0], 0);
  EXPECT_EQ(r.head[1], 1);
  EXPECT_EQ(r.head[2], 3);
  EXPECT_EQ(r.creationWord, 0u);
  EXPECT_EQ(r.queryFor, "kvortrek2004d");
  EXPECT_EQ(r.queryFrom, "kvortrek2004d");
  EXPECT_EQ(r.filter, "");
  EXPECT_EQ(r.fields, "\\hostname\\hostport\\mapname\\numplayers\\maxplayers\\gamemode\\password");
  EXPECT_EQ(r.options, 0u);
  EXPECT_EQ(r.bytes.size(), 9u + 14 + 14 + 8 + 1 + r.fields.size() + 1 + 4);
  // The challenge: printable, and each character's parity as the rule makes it.
  const uint8_t* c = r.challenge;
  int parity = 0;
  for (int i = 0; i < 8; ++i) {
    EXPECT_GE(c[i], '!');
    EXPECT_LE(c[i], '~');
    if (i == 0) continue;
    parity ^= ((c[i - 1] ^ c[0]) & 1) ^ (i & 1) ^ (static_cast<signed char>(c[i - 1]) < static_cast<signed char>(c[0])) ^
              (c[0] < 79);
    EXPECT_EQ(c[i] & 1, parity) << i;
  }
  EXPECT_EQ(b.browser->List().state, query::kListReceiving);

  // A field list or filter past 256 characters sends nothing.
  ListBrowser refused;
  const std::string filter(257, 'x');
  EXPECT_EQ(refused.browser->Update(true, true, kNetCommKeys, 7, filter.c_str()), query::kBrowserTooLong);
  EXPECT_EQ(refused.browser->List().socket, net::kNoSocket);
}

TEST(ServerListStream, NoListServerConfiguredIsAResolveErrorWithoutALookup) {
  ListBrowser none("", "");
  // The environment names none; Config.ini's keys are empty by default.
  EXPECT_EQ(none.browser->Update(true, true, kNetCommKeys, 7, ""), query::kBrowserResolve);
  EXPECT_EQ(none.resolutions, 0);
  EXPECT_EQ(none.browser->List().socket, net::kNoSocket);
  // A domain makes "<game>.ms<N>.<domain>", which is looked up.
  ListBrowser domain("", "example.invalid");
  EXPECT_EQ(domain.browser->Update(true, true, kNetCommKeys, 7, ""), query::kBrowserResolve);
  EXPECT_EQ(domain.resolutions, 1);
}

// The same three servers whatever byte the stream is split at.
TEST(ServerListStream, AListSplitAtEveryOffsetGivesTheSameServers) {
  for (size_t split = 1;; ++split) {
    ListBrowser b;
    ASSERT_EQ(b.Start(), 0);
    const std::vector<uint8_t> all = Join({b.Header(), b.stream.Seal(ListBody(ThreeServers()))});
    if (split >= all.size()) break;
    SCOPED_TRACE(split);
    ASSERT_EQ(b.Deliver({all.begin(), all.begin() + static_cast<long>(split)}), 0);
    ASSERT_EQ(b.Deliver({all.begin() + static_cast<long>(split), all.end()}), 0);
    ASSERT_EQ(b.browser->Count(), 3);
    EXPECT_EQ(b.CountOf(query::kBrowserServerAdded), 3);
    const ServerRecord* a = b.browser->GetServer(0);
    const ServerRecord* n = b.browser->GetServer(1);
    const ServerRecord* c = b.browser->GetServer(2);
    EXPECT_EQ(a->Public(), (net::Endpoint{0x7F000011, 30028}));
    EXPECT_STREQ(a->GetStringValue("hostname", ""), "Demo Oval");
    EXPECT_STREQ(a->GetStringValue("numplayers", ""), "3");
    EXPECT_STREQ(a->GetStringValue("maxplayers", ""), "8");
    EXPECT_EQ(n->Public(), (net::Endpoint{0x7F000012, 30029})) << "the list's default port";
    EXPECT_STREQ(n->GetStringValue("hostname", ""), "Night Race");
    EXPECT_STREQ(c->GetStringValue("hostname", ""), "Evening");
    EXPECT_STREQ(c->GetStringValue("gamemode", ""), "openplaying");
    EXPECT_EQ(c->state & query::kServerHasKeys, query::kServerHasKeys);
    EXPECT_EQ(b.browser->Engine().publicAddress, 0x0A000001u);
    EXPECT_EQ(b.browser->List().state, query::kListDisconnected) << "complete, and disconnect-on-complete";
    if (split > 80) split += 2;  // past the header and the key list, every third byte
  }
}

TEST(ServerListStream, RecordLayoutsByFlag) {
  const struct {
    uint8_t flags;
    net::Endpoint publicEnd, privateEnd;
    uint32_t third;
    uint8_t state;
  } cases[] = {
      {0x00, {0x7F000021, 30029}, {0, 30029}, 0, 0},
      {0x10, {0x7F000021, 4000}, {0, 30029}, 0, 0},
      {0x02, {0x7F000021, 30029}, {0xC0A80005, 30029}, 0, 0},
      {0x22, {0x7F000021, 30029}, {0xC0A80005, 5000}, 0, 0},
      {0x08, {0x7F000021, 30029}, {0, 30029}, 0x01020304, 0},
      {0x40, {0x7F000021, 30029}, {0, 30029}, 0, query::kServerBasicKeys},
      {0x80, {0x7F000021, 30029}, {0, 30029}, 0, query::kServerFullKeys},
      {0xFA, {0x7F000021, 4000}, {0xC0A80005, 5000}, 0x01020304, query::kServerHasKeys},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.flags));
    ListBrowser b;
    ASSERT_EQ(b.Start(false), 0);
    ListedServer s = Server(0x7F000021, 4000, k.flags);
    s.privateAddress = 0xC0A80005;
    s.privatePort = 5000;
    s.third = 0x01020304;
    s.values = Values(0, "", 2, 6);
    s.rules = {{"password", "1"}};
    ASSERT_EQ(b.Deliver(Join({b.Header(), b.stream.Seal(ListBody({s}))})), 0);
    ASSERT_EQ(b.browser->Count(), 1);
    const ServerRecord* r = b.browser->GetServer(0);
    EXPECT_EQ(r->Public(), k.publicEnd);
    EXPECT_EQ(r->Private(), k.privateEnd);
    EXPECT_EQ(r->thirdAddress, k.third);
    EXPECT_EQ(r->state & query::kServerHasKeys, k.state);
    EXPECT_EQ(r->flags, k.flags);
    EXPECT_STREQ(r->GetStringValue("hostname", "-"), (k.flags & 0x40) != 0 ? "Demo Oval" : "-");
    EXPECT_STREQ(r->GetStringValue("password", "-"), (k.flags & 0x80) != 0 ? "1" : "-");
  }
}

// A record with rules is taken once its rules end; the end marker takes five bytes whatever
// its flags, so a message right after it is read as one.
TEST(ServerListStream, RulesCompleteAndTheEndMarkerTakesFiveBytes) {
  ListBrowser b;
  ASSERT_EQ(b.Start(false), 0);
  ListedServer s = Server(0x7F000031, 0, 0x80);
  s.rules = {{"mapname", "Demo Oval"}, {"gamemode", "closedplaying"}};
  const std::vector<uint8_t> body = ListBody({s}, 0xFF);
  const std::vector<uint8_t> keepAlive = ListStream::Message(3, {9, 8, 7});
  const std::vector<uint8_t> all = Join({b.Header(), b.stream.Seal(Join({body, keepAlive}))});
  const size_t beforeEnd = all.size() - keepAlive.size() - 5 - 1;  // the rules' last 0 missing
  ASSERT_EQ(b.Deliver({all.begin(), all.begin() + static_cast<long>(beforeEnd)}), 0);
  EXPECT_EQ(b.browser->Count(), 0) << "the rules are not complete";
  ASSERT_EQ(b.Deliver({all.begin() + static_cast<long>(beforeEnd), all.end()}), 0);
  ASSERT_EQ(b.browser->Count(), 1);
  EXPECT_STREQ(b.browser->GetServer(0)->GetStringValue("gamemode", ""), "closedplaying");
  EXPECT_EQ(b.browser->List().state, query::kListConnected);
  EXPECT_EQ(b.TakeSent(), keepAlive) << "echoed byte for byte";
}

TEST(ServerListStream, AnErrorTextEndsTheList) {
  ListBrowser b;
  ASSERT_EQ(b.Start(), 0);
  const std::vector<uint8_t> all =
      Join({b.Header(), b.stream.Seal(Join({ListStream::Prelude(0x7F000001, 0xFFFF), ListStream::Text("Service down")}))});
  EXPECT_EQ(b.Deliver(all), query::kBrowserMalformed) << "the text read as a message is too long";
  ASSERT_EQ(b.CountOf(query::kBrowserQueryError), 1);
  for (const Event& e : b.events) {
    if (e.event == query::kBrowserQueryError) {
      EXPECT_EQ(e.listError, "Service down");
    }
  }
  EXPECT_EQ(b.browser->Count(), 0);
  EXPECT_EQ(b.browser->List().state, query::kListDisconnected);
  EXPECT_STREQ(b.browser->ListError(), "Service down") << "kept until the next request";
  ASSERT_EQ(b.Start(), 0);
  EXPECT_STREQ(b.browser->ListError(), "");
}

// Messages after a list of one server; each case starts a new exchange.
TEST(ServerListStream, MessagesAfterTheList) {
  const uint32_t listed = 0x7F000041;
  const std::vector<uint8_t> listedAddress = {0x7F, 0, 0, 0x41, 0x75, 0x4D};  // port 30029
  const std::vector<uint8_t> listedRecord = {0x50, 0x7F, 0, 0, 0x41, 0x75, 0x4D};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // plain, enciphered by the case
    int error;
    int count;
    std::vector<int> events;  // the browser's events after the list's own
  };
  const std::vector<uint8_t> pushedKeys = Join({ListStream::Text("Renamed"), {0, 5}, {9}});
  std::vector<Case> cases = {
      {"key list", ListStream::Message(1, ListStream::KeyList({{0, "mapname"}})), 0, 1, {}},
      {"pushed, listed", ListStream::Message(2, Join({listedRecord, pushedKeys})), 0, 1, {1}},
      {"pushed, new", ListStream::Message(2, Join({{0x50, 0x7F, 0, 0, 0x42, 0x75, 0x50}, pushedKeys})), 0, 2, {0, 1}},
      {"pushed without keys", ListStream::Message(2, {0x00, 0x7F, 0, 0, 0x43}), 0, 2, {0, 2}},
      {"delete", ListStream::Message(4, listedAddress), 0, 0, {3}},
      {"delete, short", ListStream::Message(4, {0x7F, 0, 0, 0x41, 0x75}), 4, 1, {}},
      {"pushed, short", ListStream::Message(2, {0x40, 0x7F, 0, 0}), 4, 1, {}},
      {"length 2", {0, 2, 1, 0, 0}, 4, 1, {}},
      {"length 5000", {0x13, 0x88, 3}, 4, 1, {}},
      {"key type 7", ListStream::Message(1, ListStream::KeyList({{7, "odd"}})), 4, 1, {}},
      {"other type", ListStream::Message(9, {1, 2, 3}), 0, 1, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ListBrowser b;
    ASSERT_EQ(b.Start(false), 0);
    ListedServer s = Server(listed, 0, 0x40);
    s.values = Values(0, "", 1, 8);
    ASSERT_EQ(b.Deliver(Join({b.Header(), b.stream.Seal(ListBody({s}))})), 0);
    ASSERT_EQ(b.browser->Count(), 1);
    b.events.clear();
    EXPECT_EQ(b.Deliver(b.stream.Seal(k.bytes)), k.error);
    EXPECT_EQ(b.browser->Count(), k.count);
    std::vector<int> got;
    for (const Event& e : b.events) got.push_back(e.event);
    EXPECT_EQ(got, k.events);
    EXPECT_EQ(b.browser->List().state, k.error == 0 ? query::kListConnected : query::kListDisconnected);
    if (std::string(k.name) == "key list") {
      ASSERT_EQ(b.browser->List().keyList.size(), 1u);
      EXPECT_STREQ(b.browser->List().keyList[0].name, "mapname");
    }
    if (std::string(k.name) == "pushed, listed") {
      EXPECT_STREQ(b.browser->GetServer(0)->GetStringValue("hostname", ""), "Renamed");
      EXPECT_STREQ(b.browser->GetServer(0)->GetStringValue("numplayers", ""), "5");
    }
  }
}

// A popular index beyond the values received, or a key of an unknown type, is malformed.
TEST(ServerListStream, MalformedListsEndTheConnection) {
  ListBrowser beyond;
  ASSERT_EQ(beyond.Start(), 0);
  ListedServer s = Server(0x7F000051, 0, 0x40);
  s.values = Values(2, "", 1, 1);  // two popular values: index 2 is beyond
  EXPECT_EQ(beyond.Deliver(Join({beyond.Header(), beyond.stream.Seal(ListBody({s}))})), query::kBrowserMalformed);
  EXPECT_EQ(beyond.browser->Count(), 0);
  EXPECT_EQ(beyond.browser->List().state, query::kListDisconnected);

  ListBrowser odd;
  ASSERT_EQ(odd.Start(), 0);
  const std::vector<uint8_t> body = Join({ListStream::Prelude(0, 30029), ListStream::KeyList({{7, "odd"}})});
  EXPECT_EQ(odd.Deliver(Join({odd.Header(), odd.stream.Seal(body)})), query::kBrowserMalformed);

  // A record that could never fit the buffer.
  ListBrowser huge;
  ASSERT_EQ(huge.Start(), 0);
  ListedServer big = Server(0x7F000052, 0, 0x80);
  big.rules = {{"motd", std::string(5000, 'm')}};
  const std::vector<uint8_t> all = Join({huge.Header(), huge.stream.Seal(ListBody({big}))});
  int error = 0;
  for (size_t at = 0; at < all.size() && error == 0; at += 1000) {
    error = huge.Deliver({all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(std::min(all.size(), at + 1000))});
  }
  if (error == 0) error = huge.Deliver({});
  EXPECT_EQ(error, query::kBrowserMalformed);
}

// One server's keys through the list server: a connection asking for no list, then the 9-byte
// request; a failed send reconnects and sends again; the pushed record answers.
TEST(ServerListStream, ServerInformationRequest) {
  ListBrowser b;
  const std::vector<uint8_t> nine = {0, 9, 1, 0x7F, 0, 0, 0x61, 0x75, 0x4C};
  EXPECT_EQ(b.browser->AuxUpdate("127.0.0.97", 30028, true, true, true), 0);
  std::vector<net::MemorySockets::Sent> sent = b.sockets.TakeSent(b.Socket());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(ListRequest::Parse(sent[0].bytes).options, query::kRequestNoServerList);
  EXPECT_EQ(sent[1].bytes, nine);

  // Connected already: the request alone; a failed send reconnects once.
  EXPECT_EQ(b.browser->AuxUpdate("127.0.0.97", 30028, true, true, true), 0);
  EXPECT_EQ(b.TakeSent(), nine);
  net::FailNextSends(1);
  EXPECT_EQ(b.browser->AuxUpdate("127.0.0.97", 30028, true, true, true), 0);
  sent = b.sockets.TakeSent(b.Socket());
  ASSERT_EQ(sent.size(), 2u);
  b.request = ListRequest::Parse(sent[0].bytes);
  EXPECT_EQ(b.request.options, query::kRequestNoServerList);
  EXPECT_EQ(sent[1].bytes, nine);
  net::FailNextSends(2);
  EXPECT_EQ(b.browser->AuxUpdate("127.0.0.97", 30028, true, true, true), query::kBrowserConnection);
  EXPECT_EQ(net::PendingSendFailures(), 0);

  // The answer: the prelude (no list asked), then the pushed record.
  ASSERT_EQ(b.Start(false, query::kRequestNoServerList), 0);
  const std::vector<uint8_t> pushed =
      ListStream::Message(2, Join({{0x50, 0x7F, 0, 0, 0x61, 0x75, 0x4C}, ListStream::Text("Host 97")}));
  ASSERT_EQ(b.Deliver(Join({b.Header(), b.stream.Seal(ListStream::Prelude(0, 30029))})), 0);
  EXPECT_EQ(b.browser->List().state, query::kListConnected) << "no list follows";
  ASSERT_EQ(b.Deliver(b.stream.Seal(Join({ListStream::Message(1, ListStream::KeyList({{0, "hostname"}})), pushed}))), 0);
  ASSERT_EQ(b.browser->Count(), 1);
  EXPECT_STREQ(b.browser->GetServer(0)->GetStringValue("hostname", ""), "Host 97");
  EXPECT_EQ(b.CountOf(query::kBrowserServerAdded), 1);
  EXPECT_EQ(b.CountOf(query::kBrowserServerUpdated), 1);
}

}  // namespace

// The synchronous form waits (bounded) for the pushed record that answers it: it returns
// with the server listed, or with error 3 when no answer comes or the connection ends.
TEST(ServerListStream, ASynchronousServerInformationRequestWaitsForItsAnswer) {
  const std::vector<uint8_t> pushed =
      ListStream::Message(2, Join({{0x50, 0x7F, 0, 0, 0x61, 0x75, 0x4C}, ListStream::Text("Host 97")}));
  struct Case {
    const char* what;
    int answerAtPause;  // the pause at which the list server answers (0: never)
    bool closeInstead;  // the list server closes the connection instead
    int result;
    int servers;
  };
  const Case cases[] = {
      {"answered at the third pause", 3, false, 0, 1},
      {"never answered", 0, false, query::kBrowserConnection, 0},
      {"the connection closed", 2, true, query::kBrowserConnection, 0},
  };
  for (const Case& k : cases) {
    ListBrowser b;
    b.onSleep = [&] {
      if (b.sleeps != k.answerAtPause) return;
      if (k.closeInstead) {
        b.sockets.PutPeerClose(b.Socket());
        return;
      }
      // The request the connection began with keys the stream; the answer follows the prelude.
      const std::vector<net::MemorySockets::Sent> sent = b.sockets.TakeSent(b.Socket());
      ASSERT_FALSE(sent.empty());
      b.request = ListRequest::Parse(sent[0].bytes);
      b.stream = ListStream();
      b.sockets.PutStream(b.Socket(), Join({b.Header(), b.stream.Seal(Join({ListStream::Prelude(0, 30029),
                                                                            ListStream::Message(1, ListStream::KeyList({{0, "hostname"}})),
                                                                            pushed}))}));
    };
    EXPECT_EQ(b.browser->AuxUpdate("127.0.0.97", 30028, true, false, true), k.result) << k.what;
    EXPECT_EQ(b.browser->Count(), k.servers) << k.what;
    if (k.servers > 0) {
      EXPECT_STREQ(b.browser->GetServer(0)->GetStringValue("hostname", ""), "Host 97") << k.what;
      EXPECT_EQ(b.sleeps, k.answerAtPause) << "the wait ends with the answer";
    }
    if (k.answerAtPause == 0) {
      EXPECT_EQ(b.sleeps, query::kAuxAnswerWaitMs / query::kSyncPauseMs) << k.what;
    }
  }
}
