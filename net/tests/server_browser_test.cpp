// The server browser: the text pool and server keys, the query engine against responders
// (in memory and host engines on loopback), sorting, the LAN search and single-server
// updates.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "net/query/host_report.h"
#include "net/query/query_random.h"
#include "net/query/server_browser.h"
#include "net/query/string_pool.h"
#include "shell/config.h"

namespace {

using query::ServerBrowser;
using query::ServerRecord;
using query::StringPool;

// Drives the server browser from outside: servers are added or searched for, the queries it sends
// are taken from its socket, made-up replies are put back, and Think turns them into events and
// stored keys. MemoryBrowser supplies the sockets, the clock and the event log, so time-outs and
// pings are exact numbers. Records and their texts are shared through a process-wide pool, so
// tests on it compare counts with those taken at their start. The final test replaces the made-up
// replies with two host engines on real loopback sockets, stepped whenever the browser sleeps.
constexpr uint32_t kHostA = 0x7F000011;  // 127.0.0.17

// The length comes from the string object, so zeros inside the text are kept.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A binary query reply: type 0, an instance key, then the body.
std::vector<uint8_t> Reply(const std::string& body, uint8_t type = 0) {
  // The four key bytes are fixed and do not repeat the send time that the query carried there.
  // Replies built this way are accepted all the same, because the browser matches them to a server
  // by address and port.
  std::vector<uint8_t> out = {type, 1, 2, 3, 4};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The pointer is borrowed from the browser's list and is null for the event that ends an update.
// Once the server is freed it may be compared at most, never followed.
struct Event {
  int event;
  ServerRecord* server;
};

// A browser on the in-memory sockets with a driven clock; it records the events.
struct MemoryBrowser {
  // The browser works on these sockets through a pointer, and its clock and sleep capture `this`,
  // so the object must not be moved or copied while the browser exists.
  net::MemorySockets sockets;
  uint64_t now = 50000;
  std::vector<Event> events;
  std::function<void()> onPause;  // what the "network" does while a synchronous form waits
  ServerBrowser* browser = nullptr;
  // The refusal count belongs to the whole process, so only its change is meaningful. The
  // destructor compares it, which makes every test on this fixture also check that nothing tried
  // to leave loopback.
  const uint64_t refusedBefore = net::RefusedCount();

  // The limit is the number of queries that may be out at once. Version 1 makes the browser use
  // the binary query and version 0 the backslash text.
  explicit MemoryBrowser(int limit = 10, int version = 1) {
    query::BrowserEnvironment env;
    env.sockets = &sockets;
    env.clockMs = [this] { return now; };
    env.sleep = [this](int ms) {
      // Sleeping only moves the clock, so a synchronous call takes no real time. The clock moves
      // before the hook runs, so a reply put in by the hook arrives after the pause and not before
      // it.
      now += static_cast<uint64_t>(ms);
      if (onPause) onPause();
    };
    env.broadcastAddress = "127.0.0.1";
    browser = ServerBrowser::New("kvortrek2004d", "kvortrek2004d", "key", 0, limit, version, Record, this, env);
  }
  ~MemoryBrowser() {
    // Done while the sockets and the event list still exist, since members are destroyed only
    // after this body.
    ServerBrowser::Free(browser);
    EXPECT_EQ(net::RefusedCount(), refusedBefore);
  }
  static void Record(ServerBrowser*, int event, ServerRecord* server, void* user) {
    static_cast<MemoryBrowser*>(user)->events.push_back({event, server});
  }
  int CountOf(int event) const {
    int n = 0;
    for (const Event& e : events) n += e.event == event ? 1 : 0;
    return n;
  }
  // A server added as the list adds one: event 0, and a query unless it has keys.
  ServerRecord* Add(uint32_t address, uint16_t port, uint8_t flags = 0) {
    // The list takes the record over once it is added: the tests do not free it, and clearing the
    // browser does. The returned pointer is good until the server is deleted or the list is
    // cleared.
    ServerRecord* server = ServerRecord::New(address, port, flags);
    EXPECT_EQ(browser->List().Add(server), 0);
    return server;
  }
  // Only the query engine's socket is read here. The LAN probes leave through the list's own
  // socket and have to be taken from there.
  std::vector<net::MemorySockets::Sent> Sent() { return sockets.TakeSent(browser->Engine().Socket()); }
  // Only queues the datagram; the browser sees it at its next Think.
  void Deliver(net::Endpoint from, const std::vector<uint8_t>& bytes) {
    sockets.PutDatagram(browser->Engine().Socket(), from, bytes);
  }
};

// The byte 0xE9 is taken as a signed character, -23, which as a 32-bit value is 4294967296 - 23 =
// 4294967273. Read as unsigned it would give 233 and put the key in another bucket.
TEST(ServerBrowserKeys, HashIgnoresCaseAndSignExtends) {
  struct Case {
    const char* text;
    uint32_t hash;
    int mod500;
  } cases[] = {{"ab", 1789312219u, 219}, {"AB", 1789312219u, 219}, {"hostname", 2562137935u, 435},
               {"\xE9", 4294967273u, 273}, {"", 0u, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(query::KeyHashValue(c.text), c.hash) << c.text;
    // The bucket is the hash modulo the table size, computed without a sign: 1789312219 leaves 219
    // for 500 buckets.
    EXPECT_EQ(query::KeyHash(c.text, 500), c.mod500) << c.text;
  }
}

TEST(ServerBrowserKeys, KeysIgnoreCaseAndShareOnePooledText) {
  // Other texts may already be in the pool, so the test looks at the difference and not at the
  // total.
  const int before = StringPool::Count();
  ServerRecord* a = ServerRecord::New(kHostA, 1, 0);
  ServerRecord* b = ServerRecord::New(kHostA, 2, 0);
  ASSERT_TRUE(a->AddKeyValue("hostname", "Evening Oval"));
  ASSERT_TRUE(b->AddKeyValue("HostName", "EVENING OVAL"));
  EXPECT_STREQ(a->GetStringValue("Hostname", "none"), "Evening Oval");
  // The first form of a text is the one both share.
  EXPECT_EQ(a->GetStringValue("hostname", nullptr), b->GetStringValue("HOSTNAME", nullptr));
  EXPECT_EQ(StringPool::References("evening oval"), 2);
  // Two records with one key each hold four texts, but the pool grows by two: one for the key's
  // name and one for the value.
  EXPECT_EQ(StringPool::Count(), before + 2);

  // Entering a key again replaces its value and lets go of the old one.
  ASSERT_TRUE(a->AddIntKeyValue("HOSTNAME", -12));
  EXPECT_EQ(a->KeyCount(), 1);
  EXPECT_EQ(a->GetIntValue("hostname", 0), -12);
  // Only the second record still uses the text, because replacing the first record's value gave up
  // its reference.
  EXPECT_EQ(StringPool::References("Evening Oval"), 1);
  EXPECT_EQ(a->GetIntValue("missing", 7), 7);
  EXPECT_DOUBLE_EQ(a->GetFloatValue("missing", 2.5), 2.5);
  EXPECT_STREQ(a->GetStringValue("missing", "d"), "d");

  // The time word is what the exact key "ping" reads. A stored key that differs only in case stays
  // reachable under any other spelling, as "PING" shows.
  a->time = 321;
  ASSERT_TRUE(a->AddKeyValue("Ping", "999"));
  EXPECT_EQ(a->GetIntValue("ping", 0), 321) << "the exact key \"ping\" is the time word";
  EXPECT_EQ(a->GetIntValue("PING", 0), 999);
  EXPECT_STREQ(a->GetAddress(), "127.0.0.17");

  // Releasing the last user frees the text.
  ServerRecord::Free(b);
  EXPECT_EQ(StringPool::References("Evening Oval"), 0);
  ServerRecord::Free(a);
  EXPECT_EQ(StringPool::Count(), before);
  StringPool::FreeIfEmpty();
}

TEST(ServerBrowserQueries, LimitInFlightTimeOutsAndOneIdleEvent) {
  MemoryBrowser mb(10);
  ServerBrowser& b = *mb.browser;
  std::vector<ServerRecord*> servers;
  for (int i = 0; i < 25; ++i) servers.push_back(mb.Add(0x7F000100 + static_cast<uint32_t>(i), 30028));
  // The last address byte runs from 0 to 24, so the servers 0, 5, 10, 15 and 20 never answer. That
  // makes 5 failures and 20 updates in the counts below.
  auto silent = [&](const ServerRecord* s) { return (s->publicAddress & 0xFF) % 5 == 0; };
  EXPECT_EQ(b.Engine().InFlight(), 10);
  // Adding a server starts its query by itself: ten go out at once and the other 15 wait for a
  // free place.
  EXPECT_EQ(b.Engine().Waiting(), 15);
  EXPECT_EQ(b.State(), query::kBrowserQuerying);
  auto first = mb.Sent();
  ASSERT_EQ(first.size(), 10u);
  // A full binary query: magic, type 0, the send time low byte first, all keys.
  const uint32_t t = static_cast<uint32_t>(mb.now);
  EXPECT_EQ(first[0].bytes, (std::vector<uint8_t>{0xFE, 0xFD, 0, uint8_t(t), uint8_t(t >> 8), uint8_t(t >> 16),
                                                  uint8_t(t >> 24), 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(first[0].to, servers[0]->Public());

  std::vector<net::MemorySockets::Sent> pending = first;
  uint32_t silentSendTime = 0;
  // The bound of 400 steps, or 40 s of driven time, ends the loop if the queue never empties, so a
  // fault shows as a failed check and not as a hang.
  for (int step = 0; step < 400 && (b.Engine().InFlight() > 0 || !pending.empty()); ++step) {
    for (const auto& sent : pending) {
      ServerRecord* s = b.List().Find(sent.to.address, sent.to.port);
      ASSERT_NE(s, nullptr);
      // While a query is out, the time word holds the moment it was sent. It is noted here to be
      // compared after the time-out.
      if (s == servers[0]) silentSendTime = s->time;
      // The literal needs its length of 10 because of the 0 inside it: eight letters, the 0 and
      // "H". The two zeros added after it end the value and then the list of keys.
      if (!silent(s)) mb.Deliver(sent.to, Reply(std::string("hostname\0H", 10) + std::string(1, '\0') + '\0'));
    }
    b.Think();
    EXPECT_LE(b.Engine().InFlight(), 10);
    // Queries sent in this step are answered in the next, 100 ms later, so they measure a ping of
    // 100. The very first ones are answered before the clock moves and measure 0. Both lie below
    // the 200 checked at the end.
    pending = mb.Sent();
    mb.now += 100;
  }
  EXPECT_EQ(b.Engine().InFlight() + b.Engine().Waiting(), 0);
  EXPECT_EQ(mb.CountOf(query::kBrowserServerUpdated), 20);
  EXPECT_EQ(mb.CountOf(query::kBrowserServerFailed), 5);
  // The completion event must come once for the whole batch, after the last server, and not each
  // time the number of queries in flight drops.
  ASSERT_EQ(mb.CountOf(query::kBrowserUpdateComplete), 1);
  EXPECT_EQ(mb.events.back().event, query::kBrowserUpdateComplete);
  EXPECT_EQ(mb.events.back().server, nullptr);
  EXPECT_EQ(b.State(), query::kBrowserIdle);
  for (ServerRecord* s : servers) {
    if (silent(s)) {
      // A failed server must also lose its pending bits, or it would look as if an answer were
      // still expected.
      EXPECT_EQ(s->state & query::kServerFailed, query::kServerFailed);
      EXPECT_EQ(s->state & query::kServerPending, 0);
    } else {
      EXPECT_EQ(s->state, query::kServerHasKeys);
      EXPECT_STREQ(s->GetStringValue("hostname", ""), "H");
      EXPECT_LT(s->GetIntValue("ping", -1), 200) << "the round trip";
    }
  }
  EXPECT_EQ(static_cast<uint32_t>(servers[0]->GetIntValue("ping", 0)), silentSendTime)
      << "a timed-out server keeps its send time";
}

TEST(ServerBrowserQueries, TimeOutComesAfter2500Ms) {
  MemoryBrowser mb(1);
  ServerRecord* s = mb.Add(kHostA, 30028);
  const uint32_t sent = s->time;
  // At exactly 2500 ms the query is still alive; one more millisecond ends it. With a single
  // server the failure and the completion event then come in the same step.
  mb.now += 2500;
  mb.browser->Think();
  EXPECT_TRUE(mb.events.size() == 1u) << "only event 0 so far";
  mb.now += 1;
  mb.browser->Think();
  ASSERT_EQ(mb.events.size(), 3u);
  EXPECT_EQ(mb.events[1].event, query::kBrowserServerFailed);
  EXPECT_EQ(mb.events[2].event, query::kBrowserUpdateComplete);
  EXPECT_EQ(s->time, sent);
}

TEST(ServerBrowserQueries, RepliesTable) {
  // A 0 cannot simply be written into a C string literal, as the conversion to std::string stops
  // there, so zeros are added through this one-character string or with an explicit length.
  const std::string nul(1, '\0');
  auto z = [&](const std::string& s) { return s + nul; };
  struct Case {
    const char* name;
    int version;
    bool full;
    // Each entry is delivered as its own datagram. In the oversized case the count bytes FF FF
    // claim 65535 players, but the data holds just "Ann", "12" and "Bo", so the parser has to stop
    // with three keys stored and not trust the count.
    std::vector<std::vector<uint8_t>> replies;
    bool fromElsewhere;
    bool completes;
    // Basic and full keys have separate bits, and kServerHasKeys covers both. A full binary reply
    // sets both, a basic reply only the basic bit, and a full text reply only the full bit.
    uint8_t keysBits;
    std::vector<std::pair<std::string, std::string>> keys;
    // The total is checked besides the listed keys, so a half-read value such as the "Tra" without
    // its closing 0 cannot slip in as an extra key.
    int keyCount;
  } cases[] = {
      {"basic values under the ids' names", 1, false, {Reply(z("Oval") + z("Demo Track") + z("3"))}, false, true,
       query::kServerBasicKeys, {{"hostname", "Oval"}, {"mapname", "Demo Track"}, {"numplayers", "3"}}, 3},
      {"full with two players and no teams", 1, true,
       {Reply(z("hostname") + z("Oval") + nul + std::string("\0\2", 2) + z("player_") + nul + z("Ann") + z("Bo") +
              std::string("\0\0", 2) + nul)},
       false, true, query::kServerHasKeys, {{"hostname", "Oval"}, {"player_0", "Ann"}, {"player_1", "Bo"}}, 3},
      {"a value past the end stops the parse", 1, true, {Reply(z("hostname") + z("Oval") + z("mapname") + "Tra")},
       false, true, query::kServerHasKeys, {{"hostname", "Oval"}}, 1},
      {"a player count larger than the data", 1, true,
       {Reply(nul + std::string("\xFF\xFF", 2) + z("player_") + z("ping_") + nul + z("Ann") + z("12") + z("Bo"))},
       false, true, query::kServerHasKeys, {{"player_0", "Ann"}, {"ping_0", "12"}, {"player_1", "Bo"}}, 3},
      {"a key name of 100 bytes ends the parse", 1, true,
       {Reply(nul + std::string("\0\1", 2) + z(std::string(100, 'k')) + nul + z("v"))}, false, true,
       query::kServerHasKeys, {}, 0},
      {"byte 0 not 0 completes nothing", 1, true, {Reply(z("hostname") + z("Oval") + nul, 5)}, false, false, 0, {}, 0},
      {"a reply shorter than its header", 1, true, {{0, 1, 2}}, false, false, 0, {}, 0},
      {"a server not in flight completes nothing", 1, true, {Reply(z("hostname") + z("Oval") + nul)}, true, false,
       0, {}, 0},
      {"text in two parts completes with final", 0, true,
       {Bytes("\\hostname\\Oval\\mapname\\Demo"), Bytes("\\numplayers\\2\\empty\\\\final\\\\queryid\\1.1")}, false,
       true, query::kServerFullKeys,
       {{"hostname", "Oval"}, {"mapname", "Demo"}, {"numplayers", "2"}, {"empty", ""}}, 4},
      {"text without final only adds keys", 0, false, {Bytes("\\hostname\\Oval\\queryid\\7")}, false, false, 0,
       {{"hostname", "Oval"}}, 1},
      {"text basic reply", 0, false, {Bytes("\\hostname\\Oval\\final\\")}, false, true, query::kServerBasicKeys,
       {{"hostname", "Oval"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBrowser mb(10, c.version);
    ServerBrowser& b = *mb.browser;
    // The basic query asks for these ids in this order, and the reply carries values alone, so the
    // order is what connects "Demo Track" with mapname.
    for (uint8_t id : {1, 5, 8}) b.Engine().AddBasicKey(id);
    ASSERT_EQ(b.AuxUpdate("127.0.0.17", 30028, false, true, c.full), 0);
    ServerRecord* s = b.GetServer(0);
    ASSERT_NE(s, nullptr);
    const auto sent = mb.Sent();
    ASSERT_EQ(sent.size(), 1u);
    if (c.version != 1) {
      EXPECT_EQ(sent[0].bytes, Bytes(c.full ? "\\status\\" : "\\basic\\\\info\\"));
    } else if (!c.full) {
      // After the seven header bytes come the count of 3, the three ids and two zeros for the
      // player and team sections.
      EXPECT_EQ(std::vector<uint8_t>(sent[0].bytes.begin() + 7, sent[0].bytes.end()),
                (std::vector<uint8_t>{3, 1, 5, 8, 0, 0}));
    }
    // One port higher on the same address is enough to make the sender unknown, so the reply is
    // ignored and the query stays in flight.
    const net::Endpoint from = c.fromElsewhere ? net::Endpoint{kHostA, 30029} : s->Public();
    // The clock moves once, before the first datagram, so a reply in two parts also measures 42
    // ms.
    mb.now += 42;
    for (const auto& reply : c.replies) {
      mb.Deliver(from, reply);
      b.Think();
    }
    EXPECT_EQ(mb.CountOf(query::kBrowserServerUpdated), c.completes ? 1 : 0);
    EXPECT_EQ(b.Engine().InFlight(), c.completes ? 0 : 1);
    EXPECT_EQ(s->state & query::kServerHasKeys, c.keysBits);
    if (c.completes) {
      EXPECT_EQ(s->GetIntValue("ping", 0), 42);
    }
    for (const auto& [key, value] : c.keys) {
      EXPECT_STREQ(s->GetStringValue(key.c_str(), "(none)"), value.c_str()) << key;
    }
    EXPECT_EQ(s->KeyCount(), c.keyCount);
  }
}

TEST(ServerBrowserQueries, SamePublicAddressUsesThePrivateOne) {
  MemoryBrowser mb;
  ServerBrowser& b = *mb.browser;
  // The browser's own public address now equals that of both servers, which puts them behind the
  // same router. Such a server is asked at its private address if its flags say that it has one.
  b.Engine().publicAddress = 0x7F000020;
  const net::Endpoint privateEnd{0x7F000030, 6000};
  ServerRecord* behind = ServerRecord::New(0x7F000020, 30028, query::kServerFlagPrivateAddress);
  behind->privateAddress = privateEnd.address;
  behind->privatePort = privateEnd.port;
  ServerRecord* noFlag = ServerRecord::New(0x7F000020, 30029, 0);
  noFlag->privateAddress = privateEnd.address;
  noFlag->privatePort = 6001;
  ASSERT_EQ(b.List().Add(behind), 0);
  ASSERT_EQ(b.List().Add(noFlag), 0);
  const auto sent = mb.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].to, privateEnd);
  EXPECT_EQ(sent[1].to, noFlag->Public());
  // The lengths count every byte, zeros included: 8 + 1 + 4 + 1 + 1 = 15 for "Home" and 16 for
  // "Stray".
  mb.Deliver(privateEnd, Reply(std::string("hostname\0Home\0\0", 15)));
  mb.Deliver({0x7F000030, 6001}, Reply(std::string("hostname\0Stray\0\0", 16)));
  b.Think();
  EXPECT_STREQ(behind->GetStringValue("hostname", ""), "Home");
  EXPECT_EQ(noFlag->KeyCount(), 0) << "without the flag its private address is not asked";
  // The second server was asked at its public address, so an answer from its private one matches
  // nothing and its query is still out.
  EXPECT_EQ(b.Engine().InFlight(), 1);
}

TEST(ServerBrowserSort, KindsDirectionsAndStability) {
  MemoryBrowser mb;
  ServerBrowser& b = *mb.browser;
  struct Row {
    uint32_t ping;
    const char* count;
    const char* real;
    const char* name;
  } rows[] = {
      {30, "2147483647", "1.5", "beta"}, {10, "-2147483648", "-2", "Charlie"}, {30, "0", "10", "alpha"},
      {20, "99999999999", "nan", "Delta"},
  };
  for (uint32_t i = 0; i < 4; ++i) {
    // The port repeats the row's index, so the order after a sort can be read back as a list of
    // row numbers.
    ServerRecord* s = ServerRecord::New(kHostA, static_cast<uint16_t>(i), 0);
    s->AddKeyValue("numplayers", rows[i].count);
    s->AddKeyValue("real", rows[i].real);
    s->AddKeyValue("hostname", rows[i].name);
    s->AddIntKeyValue("id", static_cast<int>(i));
    s->time = rows[i].ping;
    // Having keys already keeps the list from starting a query, which would overwrite the time
    // word used here as the ping.
    s->state = query::kServerHasKeys;  // no automatic query
    ASSERT_EQ(b.List().Add(s), 0);
  }
  auto order = [&] {
    std::vector<int> out;
    for (int i = 0; i < b.Count(); ++i) out.push_back(b.GetServer(i)->publicPort);
    return out;
  };
  // The value 99999999999 does not fit an int and counts as 2147483647, so rows 0 and 3 tie and
  // stay in that order in both directions. The smallest int is there because comparing by
  // subtraction would overflow. The text "nan" sorts before every real number.
  struct Case {
    const char* key;
    int kind;
    bool ascending;
    std::vector<int> expected;
  } cases[] = {
      {"ping", query::kSortInteger, true, {1, 3, 0, 2}},
      {"ping", query::kSortInteger, false, {0, 2, 3, 1}},  // equal pings keep their order
      {"numplayers", query::kSortInteger, true, {1, 2, 0, 3}},
      {"numplayers", query::kSortInteger, false, {0, 3, 2, 1}},
      {"real", query::kSortReal, true, {3, 1, 0, 2}},
      {"hostname", query::kSortText, true, {1, 3, 2, 0}},  // capitals first
      {"hostname", query::kSortTextNoCase, true, {2, 0, 1, 3}},
      {"hostname", query::kSortTextNoCase, false, {3, 1, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " kind " + std::to_string(c.kind) + (c.ascending ? " up" : " down"));
    // The sort is stable, so the order left by the previous case would decide the ties of the next
    // one. Sorting by the unique id first gives each case the same start.
    b.Sort(true, "id", query::kSortInteger);  // back to the order they were added in
    ASSERT_EQ(order(), (std::vector<int>{0, 1, 2, 3}));
    b.Sort(c.ascending, c.key, c.kind);
    EXPECT_EQ(order(), c.expected);
    EXPECT_STREQ(b.List().sortKey, c.key);
  }
}

TEST(ServerBrowserLan, ProbeRangesAreCut) {
  struct Case {
    int version;
    int first, last;
    size_t datagrams;
    int lastPort;
  } cases[] = {
      {1, 1000, 2000, 501, 1500},    // longer than 501 ports: the first + 500
      {1, 65500, 70000, 36, 65535},  // never past the highest port
      {0, 3000, 3001, 2, 3001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    MemoryBrowser mb(10, c.version);
    ServerBrowser& b = *mb.browser;
    // A range is cut to its first 501 ports and also at 65535: 1000 to 2000 becomes 1000 to 1500,
    // and 65500 to 70000 becomes 36 ports. Without the second cut the port would wrap round to low
    // numbers.
    ASSERT_EQ(b.LanUpdate(true, c.first, c.last), 0);
    EXPECT_EQ(b.State(), query::kBrowserListing);
    const auto sent = mb.sockets.TakeSent(b.List().socket);
    ASSERT_EQ(sent.size(), c.datagrams);
    EXPECT_EQ(sent.front().to, (net::Endpoint{net::kLoopbackAddress, static_cast<uint16_t>(c.first)}));
    EXPECT_EQ(sent.back().to.port, c.lastPort);
    // The binary probe is an echo request, type 2, with one byte to send back. It is answered by
    // any host engine, whatever keys it reports.
    EXPECT_EQ(sent.front().bytes, c.version == 1 ? (std::vector<uint8_t>{0xFE, 0xFD, 2, 0, 0, 0, 0, 0})
                                                 : Bytes("\\echo\\test"));
  }
}

TEST(ServerBrowserLan, RepliesAddServersUntilTheWindowCloses) {
  MemoryBrowser mb;
  ServerBrowser& b = *mb.browser;
  ASSERT_EQ(b.LanUpdate(true, 30028, 30127), 0);
  const net::Endpoint a{0x7F000031, 30028}, c{0x7F000032, 30029};
  // What a reply contains does not matter; its sender is the found server. The first host answers
  // twice and must be added once.
  for (const net::Endpoint& from : {a, a, c}) mb.sockets.PutDatagram(b.List().socket, from, Bytes("anything"));
  ASSERT_EQ(b.Think(), 0);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(mb.CountOf(query::kBrowserServerAdded), 2);
  EXPECT_EQ(b.GetServer(0)->Public(), a);
  EXPECT_EQ(b.GetServer(1)->flags, query::kServerFlagsLan);
  // Found on the LAN: a full query each.
  const auto sent = mb.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].bytes.size(), 10u);
  EXPECT_EQ(sent[1].bytes.back(), 0xFF);

  // The window is still open at exactly 2000 ms and closes one millisecond later. The queries were
  // sent at the start and run out only after 2500 ms, so the list is finished while the browser is
  // still querying.
  mb.now += 2000;
  b.Think();
  EXPECT_EQ(b.List().state, query::kListLanWindow);
  mb.now += 1;
  b.Think();
  EXPECT_EQ(b.List().state, query::kListDisconnected);
  EXPECT_EQ(b.List().socket, net::kNoSocket);
  EXPECT_EQ(b.State(), query::kBrowserQuerying) << "the queries are still out";
}

TEST(ServerBrowserAux, ListedNewAndSynchronous) {
  // With a limit of 1 the first server's query is out and everything else waits, which makes the
  // order of the waiting line visible.
  MemoryBrowser mb(1);
  ServerBrowser& b = *mb.browser;
  ServerRecord* a = mb.Add(0x7F000011, 1);
  mb.Add(0x7F000013, 3);
  ASSERT_EQ(b.Engine().Waiting(), 1);
  mb.events.clear();

  // A new address: one server, flags 0x01, event 0, one query first in line.
  ASSERT_EQ(b.AuxUpdate("127.0.0.18", 2, false, true, true), 0);
  ASSERT_EQ(b.Count(), 3);
  ServerRecord* added = b.GetServer(2);
  EXPECT_EQ(added->flags, query::kServerFlagUnsolicited);
  ASSERT_EQ(mb.events.size(), 1u);
  EXPECT_EQ(mb.events[0].event, query::kBrowserServerAdded);
  EXPECT_EQ(b.Engine().Waiting(), 2);
  // A listed one is queued again and nothing is added.
  mb.Sent();
  // Asking again for a server whose query is out takes it from the flight, changes it from a full
  // to a basic query and sends it at once. It must not be left in the queue twice, hence the total
  // of 3.
  ASSERT_EQ(b.AuxUpdate("127.0.0.17", 1, false, true, false), 0);
  EXPECT_EQ(b.Count(), 3);
  EXPECT_EQ(mb.events.size(), 1u);
  EXPECT_EQ(a->state & query::kServerPending, query::kServerBasicPending);
  EXPECT_EQ(b.Engine().InFlight() + b.Engine().Waiting(), 3) << "still queued once";
  ASSERT_EQ(mb.Sent().size(), 1u);
  // A reply with nothing after its header still completes the query, which frees the only place in
  // flight.
  mb.Deliver(a->Public(), Reply(""));
  b.Think();
  const auto next = mb.Sent();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].to, added->Public()) << "the auxiliary update went first in line";

  EXPECT_EQ(b.AuxUpdate("not an address", 1, false, true, true), query::kBrowserResolve);
  // Through the list server, with none configured: no connection is made.
  EXPECT_EQ(b.AuxUpdate("127.0.0.18", 2, true, true, true), query::kBrowserResolve);
}

TEST(ServerBrowserAux, SynchronousFormReturnsOnceTheUpdateEnded) {
  MemoryBrowser mb;
  ServerBrowser& b = *mb.browser;
  int pauses = 0;
  mb.onPause = [&] {
    // Counts how often the synchronous call sleeps. The answer is put in during the first pause
    // and read right after it, so a second pause would mean that the call waits longer than it has
    // to.
    ++pauses;
    for (const auto& sent : mb.Sent()) mb.Deliver(sent.to, Reply(std::string("hostname\0Q\0\0", 12)));
  };
  ASSERT_EQ(b.AuxUpdate("127.0.0.40", 5000, false, false, true), 0);
  EXPECT_EQ(pauses, 1);
  EXPECT_STREQ(b.GetServer(0)->GetStringValue("hostname", ""), "Q");
  // A silent server ends the wait when it times out.
  mb.onPause = [&] { ++pauses; };
  ASSERT_EQ(b.AuxUpdate("127.0.0.41", 5000, false, false, true), 0);
  EXPECT_EQ(mb.events.back().event, query::kBrowserUpdateComplete);
  EXPECT_EQ(b.GetServer(1)->state & query::kServerFailed, query::kServerFailed);
  // The wait has to cover a little more than 2500 ms, so 252 pauses are enough at 10 ms each. A
  // call that went on waiting after the time-out would exceed this.
  EXPECT_LE(pauses, 1 + 252);
}

TEST(ServerBrowserLifetime, DeletedServerLastsUntilTheNextStepAndClearFreesAll) {
  // Taken outside the inner block, so that the browser is already destroyed when the count is
  // compared at the end.
  const int poolBefore = StringPool::Count();
  {
    MemoryBrowser mb;
    ServerBrowser& b = *mb.browser;
    ServerRecord* a = mb.Add(0x7F000011, 1);
    ServerRecord* c = mb.Add(0x7F000012, 2);
    c->AddKeyValue("hostname", "Kept until cleared");
    ASSERT_EQ(b.Engine().InFlight(), 2);
    // Deleting takes the server out of the list and the queue but only parks the record, because
    // the handler of the deletion event, or the code that called it, may still be reading it.
    b.List().Delete(a);
    ASSERT_EQ(mb.events.back().event, query::kBrowserServerDeleted);
    EXPECT_EQ(mb.events.back().server, a);
    EXPECT_EQ(b.Count(), 1);
    EXPECT_EQ(b.Engine().InFlight(), 1) << "out of the engine's queue";
    EXPECT_EQ(b.List().dead, a);
    EXPECT_STREQ(a->GetAddress(), "127.0.0.17") << "still valid until the next step";
    // This step frees the parked record. The event log still holds the pointer, so from here on it
    // must not be followed.
    b.Think();
    EXPECT_EQ(b.List().dead, nullptr);

    // The remaining server has a query in flight, so clearing has to empty the engine's queue as
    // well as the list; otherwise the engine would keep a pointer to a freed record.
    b.Clear();
    EXPECT_EQ(b.Count(), 0);
    EXPECT_EQ(b.List().dead, nullptr);
    EXPECT_EQ(b.Engine().InFlight(), 0);
    EXPECT_EQ(b.State(), query::kBrowserIdle);
    EXPECT_EQ(StringPool::References("Kept until cleared"), 0);
  }
  EXPECT_EQ(StringPool::Count(), poolBefore);
}

// Two host engines on loopback answer the LAN probe and the queries that follow; one of
// them is then asked again in the text form.
TEST(ServerBrowserLoopback, LanFindsTwoHostsAndReadsTheirKeys) {
  const uint64_t refusedBefore = net::RefusedCount();
  const uint32_t savedRandom = query::Random::Current();
  uint64_t now = 700000;
  query::QueryEnvironment hostEnv;
  hostEnv.clockMs = [&now] { return now; };
  hostEnv.localAddresses = {net::kLoopbackAddress};
  query::HostReportInfo infoA, infoB;
  infoA.hostName = "North Oval";
  infoA.playerNames = {"Ann", "Bo"};
  infoB.hostName = "South Oval";
  query::QueryReportState* hostA = nullptr;
  query::QueryReportState* hostB = nullptr;
  ASSERT_EQ(query::HostReport::Start(&hostA, &infoA, 47150, false, hostEnv), 0);
  // Starting one above the first host's port keeps the second in a higher port, so the range from
  // p to q covers both. The check below keeps that range well within the 501 ports a probe may
  // cover.
  ASSERT_EQ(query::HostReport::Start(&hostB, &infoB, static_cast<uint16_t>(hostA->queryPort + 1), false, hostEnv), 0);
  const int p = hostA->queryPort;
  const int q = hostB->queryPort;
  ASSERT_LE(q - p, 100);

  std::vector<Event> events;
  query::BrowserEnvironment env;
  env.clockMs = [&now] { return now; };
  // The browser's call does not return until it is done, and the hosts have no thread here, so
  // they can answer only from inside its sleep. Without these two steps the probe and the queries
  // would find silence.
  env.sleep = [&](int ms) {
    query::QueryReport::Think(hostA);
    query::QueryReport::Think(hostB);
    now += static_cast<uint64_t>(ms);
  };
  auto record = [](ServerBrowser*, int event, ServerRecord* server, void* user) {
    static_cast<std::vector<Event>*>(user)->push_back({event, server});
  };
  const std::string savedBroadcast = GetConfig().GetBroadcastAddress();
  // The environment names no broadcast address, so the one from the configuration is used. It is
  // set to loopback for this call and put back before the checks that could end the test.
  GetConfig().SetBroadcastAddress("127.0.0.1");
  ServerBrowser* browser = ServerBrowser::New("kvortrek2004d", "kvortrek2004d", "key", 0, 10, 1, record, &events, env);
  ASSERT_NE(browser, nullptr);
  const int error = browser->LanUpdate(false, p, q);
  GetConfig().SetBroadcastAddress(savedBroadcast);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(browser->State(), query::kBrowserIdle);
  ASSERT_EQ(browser->Count(), 2);
  // Which host answers first is not fixed on real sockets, so the list is sorted before it is read
  // by position.
  browser->Sort(true, "hostname", query::kSortTextNoCase);
  EXPECT_STREQ(browser->GetServer(0)->GetStringValue("hostname", ""), "North Oval");
  EXPECT_STREQ(browser->GetServer(0)->GetStringValue("player_1", ""), "Bo");
  EXPECT_STREQ(browser->GetServer(1)->GetStringValue("hostname", ""), "South Oval");
  EXPECT_EQ(browser->GetServer(1)->flags, query::kServerFlagsLan);
  int complete = 0;
  for (const Event& e : events) complete += e.event == query::kBrowserUpdateComplete ? 1 : 0;
  EXPECT_EQ(complete, 1);
  ServerBrowser::Free(browser);

  // The text form against the same host, synchronously.
  events.clear();
  // Version 0 sends the backslash query to the same host, which recognises the form by itself and
  // needs no setting for it.
  ServerBrowser* text = ServerBrowser::New("kvortrek2004d", "kvortrek2004d", "key", 0, 10, 0, record, &events, env);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->AuxUpdate("127.0.0.1", static_cast<uint16_t>(p), false, false, true), 0);
  ASSERT_EQ(text->Count(), 1);
  EXPECT_STREQ(text->GetServer(0)->GetStringValue("player_0", ""), "Ann");
  EXPECT_EQ(text->GetServer(0)->state & query::kServerFullKeys, query::kServerFullKeys);
  // `final` only marks the end of a text reply and must not be stored as if it were one of the
  // server's keys.
  EXPECT_EQ(text->GetServer(0)->GetStringValue("final", nullptr), nullptr);
  ServerBrowser::Free(text);

  query::QueryReport::Shutdown(hostA);
  query::QueryReport::Shutdown(hostB);
  // Put back after both engines are shut down, so nothing they drew changes the numbers that later
  // tests get.
  query::Random::Seed(savedRandom);
  EXPECT_EQ(net::RefusedCount(), refusedBefore) << "nothing went anywhere but loopback";
}

}  // namespace
