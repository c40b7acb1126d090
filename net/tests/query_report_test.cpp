// The query and reporting engine: sockets, the binary and backslash queries, the challenge,
// the master's packets, heartbeat timing, the reply limit, and a host reporting over loopback
// to the master-server stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/query/host_report.h"
#include "net/query/query_random.h"
#include "net/query/query_report.h"
#include "net/tests/master_stand_in.h"

namespace {

using query::HostReport;
using query::HostReportInfo;
using query::QueryEnvironment;
using query::QueryReport;
using query::QueryReportState;

// Drives a host's query engine with hand-built datagrams and checks the bytes it sends back,
// mostly on in-memory sockets with a clock that the test sets. A packet is queued on the engine's
// socket, one Think call reads it and steps the timers, and whatever was sent is taken off the
// socket and compared. The tests make each of these steps themselves, so an answer is looked for
// only after a call into the engine. The port-range test and the loopback host test use the
// system's sockets, and there too the order is send, Think, receive.
constexpr net::Endpoint kBrowser{0x7F000005, 40123};

// An offset at or past the end gives an empty text, so a missing or short reply fails the caller's
// comparison instead of forming an iterator beyond the buffer.
std::string Text(const std::vector<uint8_t>& bytes, size_t from = 0) {
  return from < bytes.size() ? std::string(bytes.begin() + static_cast<long>(from), bytes.end()) : std::string();
}

// The 0-terminated texts of a reply after its 5-byte header, from `pos`.
std::vector<std::string> Strings(const std::vector<uint8_t>& d, size_t pos) {
  // Each 0 closes one text, so two zeros in a row give an empty entry: the bytes of "Ann", 0, 0
  // become {"Ann", ""}. Bytes after the last 0 are dropped, so an unterminated text shows up as a
  // missing entry.
  std::vector<std::string> out;
  std::string s;
  for (size_t i = pos; i < d.size(); ++i) {
    if (d[i] == 0) {
      out.push_back(s);
      s.clear();
    } else {
      s.push_back(static_cast<char>(d[i]));
    }
  }
  return out;
}

// The expected replies below spell these values out, so a change here must be made there too. The
// two names are what make the player count "2", and the port 6500 is deliberately not the port the
// query socket is bound to, which shows which of the two is reported.
HostReportInfo SampleInfo() {
  HostReportInfo info;
  info.hostName = "Evening Oval";
  info.hostPort = 6500;
  info.trackName = "Demo Oval";
  info.maxPlayers = 8;
  info.playerNames = {"Ann", "Bo"};
  return info;
}

// A host's engine on the in-memory sockets with a driven clock.
struct MemoryHost {
  // The engine is given the address of this member, and its clock captures `this`, so a MemoryHost
  // must stay where it was built and must not be copied while the engine lives.
  net::MemorySockets sockets;
  HostReportInfo info = SampleInfo();
  // Owned by this object. A test that calls Shutdown itself must set this to null afterwards, or
  // the destructor would shut the same engine down a second time.
  QueryReportState* state = nullptr;
  uint64_t now = 0;
  // Read by the member initialiser, before the constructor body starts the engine, so it holds the
  // generator as it was before the engine could draw from it.
  uint32_t savedRandom = query::Random::Current();
  // What the callbacks were given.
  int errors = 0;
  // Only the latest error's code and text are kept, while `errors` counts them all; the timing
  // test watches that count to see in which frame an error came.
  int code = 0;
  std::string text;
  uint32_t cookie = 0;
  std::vector<std::string> messages;

  // An empty master text leaves the engine without a master. Because the resolver below refuses
  // every name, a master given here has to be a dotted address.
  explicit MemoryHost(const std::string& master = "", bool announce = false) {
    QueryEnvironment env;
    env.sockets = &sockets;
    env.clockMs = [this] { return now; };
    env.masterServer = master;
    env.localAddresses = {0x7F000002};
    env.resolve = [](const char*, uint32_t*) { return false; };
    const std::string secret = HostReport::SecretKey();
    // EXPECT is needed here because gtest's ASSERT macros return from the function and cannot be
    // used in a constructor. Init is handed `info` as the user pointer together with HostReport's
    // own callbacks; the lines after it change both the pointer and three of the callbacks, and
    // these changes belong together since each callback casts the pointer back to a fixed type.
    EXPECT_EQ(QueryReport::Init(&state, nullptr, 30028, query::kOnlineGameName, secret.c_str(), announce, false,
                                HostReport::ServerKey, HostReport::PlayerKey, HostReport::TeamKey,
                                HostReport::KeyList, HostReport::Count, CountError, &info, env),
              0);
    // Every callback gets the host object; the key callbacks pass its `info` on.
    state->userData = this;
    state->serverKey = ServerKeyOfHost;
    state->playerKey = PlayerKeyOfHost;
    state->count = CountOfHost;
  }
  ~MemoryHost() {
    // The body runs before the members are destroyed, so the sockets still exist for whatever the
    // engine sends or closes while shutting down. The generator is put back last, which also
    // undoes any draw made by Shutdown.
    if (state != nullptr) QueryReport::Shutdown(state);
    query::Random::Seed(savedRandom);
  }
  static void CountError(int code, const char* text, void* user) {
    auto* host = static_cast<MemoryHost*>(user);
    ++host->errors;
    host->code = code;
    host->text = text;
  }
  // The engine passes one user pointer to its callbacks and it is now the MemoryHost, but
  // HostReport's functions expect the HostReportInfo, so this adapter and the two after it unwrap
  // it.
  static void ServerKeyOfHost(int key, query::ReplyBuffer* out, void* user) {
    HostReport::ServerKey(key, out, &static_cast<MemoryHost*>(user)->info);
  }
  static void PlayerKeyOfHost(int key, int index, query::ReplyBuffer* out, void* user) {
    HostReport::PlayerKey(key, index, out, &static_cast<MemoryHost*>(user)->info);
  }
  static int CountOfHost(int section, void* user) {
    return HostReport::Count(section, &static_cast<MemoryHost*>(user)->info);
  }

  // One packet, one engine step, then everything the engine sent, whoever it was for. Taking the
  // list empties it, so the next call sees only its own replies. The clock does not move here; a
  // test that needs time to pass sets `now` first.
  std::vector<net::MemorySockets::Sent> Send(const std::vector<uint8_t>& packet, net::Endpoint from = kBrowser) {
    sockets.PutDatagram(state->socket, from, packet);
    QueryReport::Think(state);
    return sockets.TakeSent(state->socket);
  }
};

// Seven header bytes come first: the two magic bytes, type 0 for a key query and the four key
// bytes 1 2 3 4. The requests follow as three sections, for server, players and teams, each a
// count and then that many ids. {2, 1, 8, 0, 0} thus asks for server ids 1 and 8 and for nothing
// about players or teams.
std::vector<uint8_t> Query(std::vector<uint8_t> requests) {
  std::vector<uint8_t> p = {0xFE, 0xFD, 0, 1, 2, 3, 4};
  p.insert(p.end(), requests.begin(), requests.end());
  return p;
}

TEST(QueryReportSocket, PortRangeSystemChoiceAndAnyForLoopback) {
  net::Sockets& system = net::SystemSocketLayer();
  // Two ports of a range taken: the third is bound.
  net::SocketHandle a = net::kNoSocket, b = net::kNoSocket, c = net::kNoSocket;
  // Port 0 lets the system pick a free port, and reading it back gives the start of a range whose
  // first port is certainly taken.
  ASSERT_EQ(system.OpenUdp(&a), net::SocketError::Ok);
  ASSERT_EQ(system.Bind(a, {net::kLoopbackAddress, 0}), net::SocketError::Ok);
  net::Endpoint first;
  ASSERT_EQ(system.LocalAddress(a, &first), net::SocketError::Ok);
  ASSERT_EQ(system.OpenUdp(&b), net::SocketError::Ok);
  // The limit of 65000 keeps the additions below from running past the highest 16-bit port. If
  // another program already holds the next port, this part is skipped, since the test could not
  // then arrange its two taken ports itself.
  if (first.port < 65000 && system.Bind(b, {net::kLoopbackAddress, static_cast<uint16_t>(first.port + 1)}) ==
                                net::SocketError::Ok) {
    // The port is passed by address: it goes in as the first port to try and comes out as the one
    // that was bound.
    uint16_t port = first.port;
    ASSERT_EQ(QueryReport::InitSocket(system, "127.0.0.1", &port, &c), 0);
    // At least two above the start, not exactly two, because another program may hold that port
    // and push the search further.
    EXPECT_GE(port, first.port + 2);
    system.Close(c);
  }
  // Port 0: the system's choice, read back.
  uint16_t port = 0;
  ASSERT_EQ(QueryReport::InitSocket(system, nullptr, &port, &c), 0);
  net::Endpoint chosen;
  ASSERT_EQ(system.LocalAddress(c, &chosen), net::SocketError::Ok);
  EXPECT_NE(port, 0);
  EXPECT_EQ(port, chosen.port);
  system.Close(a);
  system.Close(b);
  system.Close(c);

  // The whole range taken: error 2.
  net::MemorySockets memory;
  std::vector<net::SocketHandle> taken;
  // These are 100 ports, 50000 to 50099. The search started at 50000 must give up after them; if
  // it went on to 50100 it would find a free port and the error would not come.
  for (uint16_t p = 50000; p < 50100; ++p) {
    net::SocketHandle s = net::kNoSocket;
    ASSERT_EQ(memory.OpenUdp(&s), net::SocketError::Ok);
    ASSERT_EQ(memory.Bind(s, {net::kLoopbackAddress, p}), net::SocketError::Ok);
  }
  port = 50000;
  EXPECT_EQ(QueryReport::InitSocket(memory, "127.0.0.1", &port, &c), 2);
  EXPECT_EQ(c, net::kNoSocket);
  port = 50000;
  EXPECT_EQ(QueryReport::InitSocket(memory, "not an address", &port, &c), 2);

  // 127.0.0.1 asks for every interface (the test mode then keeps it on loopback).
  const bool testMode = net::IsTestMode();
  // Test mode is switched off just for the call, so that the address the engine itself asks for is
  // visible. The sockets are in memory, so no real interface is opened by this. Port 51000 lies
  // outside the range taken above.
  net::SetTestMode(false);
  port = 51000;
  ASSERT_EQ(QueryReport::InitSocket(memory, "127.0.0.1", &port, &c), 0);
  net::SetTestMode(testMode);
  net::Endpoint bound;
  ASSERT_EQ(memory.LocalAddress(c, &bound), net::SocketError::Ok);
  EXPECT_EQ(bound.address, net::kAnyAddress);
}

// One engine serves all the cases in turn, so a case also shows that the request before it left
// nothing behind. Each query must bring exactly one datagram, sent to the address that asked.
TEST(QueryReportBinary, KeyRequestsTable) {
  MemoryHost host;
  struct Case {
    const char* what;
    std::vector<uint8_t> request;
    std::vector<std::string> strings;  // the 0-terminated texts after the header
    // The players section opens with a two-byte count. Read as text, its bytes 0 and 2 would give
    // an empty entry and then "\x02Ann" in place of "Ann", so they are stepped over and checked as
    // a number instead.
    size_t skip = 0;                   // bytes after the header before the texts
  };
  // With 255 the engine writes names as well as values. For the server section they alternate and
  // an empty name ends the list. For players the names come first, closed by an empty one, and
  // then the values player by player, so the bytes after the count read "player_", "", "Ann",
  // "Bo".
  const Case cases[] = {
      {"the browser's server ids, in order",
       {7, 1, 4, 5, 8, 10, 11, 19, 0, 0},
       {"Evening Oval", "6500", "Demo Oval", "2", "8", "openplaying", "0"}},
      {"unknown ids give empty values in their places", {4, 1, 6, 200, 254, 0, 0}, {"Evening Oval", "", "", ""}},
      {"255 gives every name with its value",
       {255, 0, 0},
       {"hostname", "Evening Oval", "gamename", "kvortrek2004d", "gamever", "1.006", "hostport", "6500", "mapname",
        "Demo Oval", "numplayers", "2", "maxplayers", "8", "gamemode", "openplaying", "password", "0", ""}},
      {"the players section: count, then the names asked", {0, 1, 21, 0}, {"Ann", "Bo"}, 2},
      {"every player key", {0, 255, 0}, {"player_", "", "Ann", "Bo"}, 2},
      {"a count past the end stops there", {3, 1, 4}, {"Evening Oval", "6500"}},
      {"no section asked", {0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    const auto sent = host.Send(Query(c.request));
    ASSERT_EQ(sent.size(), 1u) << c.what;
    const auto& reply = sent[0].bytes;
    EXPECT_EQ(sent[0].to, kBrowser) << c.what;
    ASSERT_GE(reply.size(), 5u) << c.what;
    EXPECT_EQ(reply[0], 0) << c.what;
    EXPECT_EQ(std::memcmp(reply.data() + 1, host.state->instanceKey, 4), 0) << c.what;
    if (c.skip == 2) {
      ASSERT_GE(reply.size(), 7u) << c.what;
      EXPECT_EQ(reply[5] * 256 + reply[6], 2) << c.what << ": the players' count, big-endian";
    }
    EXPECT_EQ(Strings(reply, 5 + c.skip), c.strings) << c.what;
  }
  // Short and foreign packets get nothing.
  for (const std::vector<uint8_t>& p :
       {std::vector<uint8_t>{0xFE, 0xFD, 0, 1, 2, 3}, std::vector<uint8_t>{0xFE}, std::vector<uint8_t>{'x', 'y'},
        std::vector<uint8_t>{0xFE, 0xFD, 9, 1, 2, 3, 4, 5}}) {
    // The four packets are a header one byte short of seven, a lone magic byte, a packet without
    // the magic, and a full header with type 9. Silence is the required answer to each, which an
    // error reply would break.
    EXPECT_TRUE(host.Send(p).empty());
  }
}

// The challenge response written out from its description, independent of the code.
std::string ReferenceResponse(const std::string& challenge, const std::string& key) {
  // The table starts as 0 to 255 and is shuffled by the key in the way RC4 sets up its state. The
  // key is repeated to fill 256 steps, so it must not be empty. Bytes are read as unsigned because
  // a negative value would give a negative index.
  int s[256];
  for (int i = 0; i < 256; ++i) s[i] = i;
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + static_cast<unsigned char>(key[static_cast<size_t>(i) % key.size()])) % 256;
    std::swap(s[i], s[j]);
  }
  std::vector<int> bytes;
  for (int n = 0, i = 0, j = 0; n < static_cast<int>(challenge.size()); ++n) {
    const int b = static_cast<unsigned char>(challenge[static_cast<size_t>(n)]);
    // Here the scheme departs from plain RC4: the index advances by the challenge byte plus one,
    // not by one. Each output byte therefore depends on all the challenge bytes before it, and the
    // order of index, swap and exclusive-or cannot be changed.
    i = (b + i + 1) % 256;
    j = (j + s[i]) % 256;
    std::swap(s[i], s[j]);
    bytes.push_back(b ^ s[(s[i] + s[j]) % 256]);
  }
  while (bytes.size() % 3 != 0) bytes.push_back(0);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Three bytes become four characters of six bits each. The padding with zeros above replaces the
  // usual '=' signs: an 8-byte challenge is filled to 9 bytes and gives 12 characters, and the
  // last one is 'A' because the added byte leaves its six bits at 0.
  for (size_t n = 0; n < bytes.size(); n += 3) {
    const int g = bytes[n] * 65536 + bytes[n + 1] * 256 + bytes[n + 2];
    for (int shift : {18, 12, 6, 0}) out += alphabet[static_cast<size_t>((g >> shift) & 63)];
  }
  return out;
}

// The host's values are refreshed from the session only when a reply reads them, once per
// stale mark however many keys the reply has; frames without a query refresh nothing.
TEST(QueryReportBinary, StaleHostValuesAreRefreshedOnceWhenRead) {
  MemoryHost host;
  int refreshes = 0;
  // Numbering the name shows which refresh produced a reply, and adding one player each time makes
  // the count move from 2 to 3 and then 4. A refresh too many or too few would therefore show in
  // the text as well as in the counter.
  host.info.refresh = [&refreshes](HostReportInfo& info) {
    info.hostName = "Refresh " + std::to_string(++refreshes);
    info.playerNames.push_back("P" + std::to_string(refreshes));
  };
  // Two keys are asked for on purpose: if each key that is read caused a refresh, the first query
  // would already count two.
  const std::vector<uint8_t> nameAndCount = {2, 1, 8, 0, 0};
  const struct {
    const char* what;
    int staleFrames;  // frames marked stale and stepped before the step's query
    bool query;
    int refreshesAfter;
    std::vector<std::string> strings;
  } steps[] = {
      {"frames without a query", 3, false, 0, {}},
      {"the first query after them", 0, true, 1, {"Refresh 1", "3"}},
      {"a query with nothing marked stale", 0, true, 1, {"Refresh 1", "3"}},
      {"a query after another frame", 1, true, 2, {"Refresh 2", "4"}},
  };
  for (const auto& step : steps) {
    for (int i = 0; i < step.staleFrames; ++i) {
      // Marking three times without a query must still lead to one refresh later, because a mark
      // is a state and not a count.
      host.info.MarkStale();
      QueryReport::Think(host.state);
    }
    if (step.query) {
      const auto sent = host.Send(Query(nameAndCount));
      ASSERT_EQ(sent.size(), 1u) << step.what;
      EXPECT_EQ(Strings(sent[0].bytes, 5), step.strings) << step.what;
    }
    // Checked after every step, including the one without a query, where it shows that stepping
    // the engine alone never calls the refresh.
    EXPECT_EQ(refreshes, step.refreshesAfter) << step.what;
  }
}

TEST(QueryReportBinary, ChallengeEchoAddErrorClientMessages) {
  MemoryHost host;
  const std::string secret = HostReport::SecretKey();
  // Ties the reference function to a fixed result first, so a later mismatch in the engine's
  // answer cannot come from the reference. The loopback test expects the same text for the same
  // challenge.
  EXPECT_EQ(ReferenceResponse("Mq3Zr8Wx", secret), "laEpGHfxLpQA");

  auto challenge = [](const std::string& text, bool terminated) {
    std::vector<uint8_t> p = {0xFE, 0xFD, 1, 0, 0, 0, 0};
    p.insert(p.end(), text.begin(), text.end());
    if (terminated) p.push_back(0);
    return p;
  };
  auto sent = host.Send(challenge("Mq3Zr8Wx", true));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes[0], 1);
  EXPECT_EQ(Text(sent[0].bytes, 5), std::string("laEpGHfxLpQA") + '\0');
  EXPECT_EQ(host.Send(challenge(std::string(64, 'c'), true)).size(), 1u) << "64 characters and the 0: 65 bytes";
  // One character more makes 66 bytes with the 0, which is over the limit, and then no answer
  // comes at all instead of one for a shortened text. The line after shows the same for a
  // challenge whose closing 0 is missing.
  EXPECT_TRUE(host.Send(challenge(std::string(65, 'c'), true)).empty());
  EXPECT_TRUE(host.Send(challenge("Mq3Zr8Wx", false)).empty());

  std::vector<uint8_t> echo = {0xFE, 0xFD, 2, 0, 0, 0, 0};
  for (int i = 0; i < 40; ++i) echo.push_back(static_cast<uint8_t>(i));
  // Of the 40 bytes sent after the header only 32 come back behind the 5-byte reply header, so the
  // length of an echo is bounded whatever the sender puts in.
  sent = host.Send(echo);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes[0], 5);
  EXPECT_EQ(sent[0].bytes.size(), 5u + 32u);

  // Add-error: only with the host's own instance key.
  host.state->challengeState = 0;
  uint8_t own[4];
  std::memcpy(own, host.state->instanceKey, 4);
  // Changing one byte is enough to make the key foreign. The cast wraps 255 to 0, so the byte
  // differs for every possible key.
  const uint8_t other[4] = {static_cast<uint8_t>(own[0] + 1), own[1], own[2], own[3]};
  // The code travels as one signed byte: -3 is sent as 0xFD and must come out as -3 again, not as
  // 253.
  auto addError = [](const uint8_t key[4], int8_t code, const std::string& text) {
    std::vector<uint8_t> p = {0xFE, 0xFD, 4, key[0], key[1], key[2], key[3], static_cast<uint8_t>(code)};
    p.insert(p.end(), text.begin(), text.end());
    p.push_back(0);
    return p;
  };
  EXPECT_TRUE(host.Send(addError(other, -3, "Bad")).empty());
  EXPECT_EQ(host.state->challengeState, 0);
  EXPECT_EQ(host.errors, 0);
  EXPECT_TRUE(host.Send(addError(own, -3, "Bad key")).empty());
  EXPECT_EQ(host.state->challengeState, -1);
  EXPECT_EQ(host.code, -3);
  EXPECT_EQ(host.text, "Bad key");

  // Client messages: acknowledged with their key, delivered once among the last ten.
  QueryReport::SetClientMessageCallback(host.state, [](const uint8_t* data, int length, void* user) {
    // The data comes with a length and is not treated as 0-terminated, so the text is built from
    // both. The user pointer is the MemoryHost that the constructor stored in `userData`.
    static_cast<MemoryHost*>(user)->messages.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  });
  QueryReport::SetPublicAddressCallback(host.state,
                                        [](uint32_t cookie, void* user) { static_cast<MemoryHost*>(user)->cookie = cookie; });
  // After the type and the host's instance key come four bytes that identify the message, here 9 9
  // 9 and `id`, and then the body. Repeats are recognised by these four bytes.
  auto message = [&](uint8_t id, std::vector<uint8_t> body) {
    std::vector<uint8_t> p = {0xFE, 0xFD, 6, own[0], own[1], own[2], own[3], 9, 9, 9, id};
    p.insert(p.end(), body.begin(), body.end());
    return p;
  };
  // A sender that missed the acknowledgement will send again, so the second round must be
  // acknowledged just like the first even though nothing is delivered.
  for (int round = 0; round < 2; ++round) {
    sent = host.Send(message(1, {'h', 'i'}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{7, own[0], own[1], own[2], own[3], 9, 9, 9, 1}));
  }
  EXPECT_EQ(host.messages, std::vector<std::string>{"hi"}) << "a repeated key is not delivered again";
  // A body that starts with these six bytes goes to the public-address callback and not to the
  // message callback. The last four bytes are read high byte first, so 12 34 56 78 arrives as
  // 0x12345678, and the message count stays at 1.
  host.Send(message(2, {0xFD, 0xFC, 0x1E, 0x66, 0x6A, 0xB2, 0x12, 0x34, 0x56, 0x78}));
  EXPECT_EQ(host.cookie, 0x12345678u);
  EXPECT_EQ(host.messages.size(), 1u);
  // Ten newer keys push the first out of the ring: it is delivered again.
  for (uint8_t id = 3; id < 13; ++id) host.Send(message(id, {'x'}));
  host.Send(message(1, {'h', 'i'}));
  EXPECT_EQ(host.messages.back(), "hi");
  // The sum is one first "hi", ten "x" and the second "hi"; the public-address message is not
  // among them.
  EXPECT_EQ(host.messages.size(), 12u);

  // ';' packets go to the NAT handler when one is registered.
  static int natPackets = 0;
  // The handler is a plain function pointer, so its lambda cannot capture, and a static is what it
  // can reach. It is set to 0 here because a static keeps its value when the test is run again in
  // the same process.
  natPackets = 0;
  QueryReport::SetNatPacketHandler(host.state, [](const uint8_t*, int, net::Endpoint, void*) { ++natPackets; });
  host.Send({';', 1, 2});
  EXPECT_EQ(natPackets, 1);
}

TEST(QueryReportTiming, SilentMasterHeartbeatsKeepAlivesAndShutdown) {
  MemoryHost host("127.0.0.1:27950", true);
  ASSERT_TRUE(host.state->haveMaster);
  std::vector<query_test::Heartbeat> beats;
  std::vector<uint64_t> keepAlives;
  std::vector<uint64_t> errorsAt;
  int lastErrors = 0;
  // Steps of 100 ms give the timers their grain. The engine waits for more than the interval, so a
  // 10 s wait that begins at 0 is not over at 10000 and ends in the frame at 10100, and the next
  // one at 20200.
  for (host.now = 0; host.now <= 200000; host.now += 100) {
    QueryReport::Think(host.state);
    for (const auto& s : host.sockets.TakeSent(host.state->socket)) {
      EXPECT_EQ(s.to, (net::Endpoint{net::kLoopbackAddress, 27950}));
      if (s.bytes[0] == 3) {
        beats.push_back(query_test::MasterStandIn::ParseHeartbeat(s.bytes));
        // The frame's time is stored with the parsed heartbeat, as the packet itself is not asked
        // when it was sent.
        beats.back().atMs = host.now;
      } else if (s.bytes[0] == 8) {
        keepAlives.push_back(host.now);
      }
    }
    // Notes the frame in which the error count moved. Three heartbeats go unanswered, and the
    // error follows one more interval after the third, at 30300.
    if (host.errors != lastErrors) errorsAt.push_back(host.now);
    lastErrors = host.errors;
  }
  ASSERT_GE(beats.size(), 5u);
  const uint64_t expectedAt[] = {0, 10100, 20200};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(beats[static_cast<size_t>(i)].atMs, expectedAt[i]);
    EXPECT_EQ(beats[static_cast<size_t>(i)].Value("statechanged"), "3");
  }
  ASSERT_EQ(errorsAt.size(), 1u);
  EXPECT_EQ(errorsAt[0], 30300u);
  // Counted from the last heartbeat and not from the error: 20200 plus 60 s and one step is 80300,
  // and the same again gives 140400. The next would fall at 200500, after the loop has ended.
  EXPECT_EQ(beats[3].atMs, 80300u) << "then only the 60 s heartbeats";
  EXPECT_FALSE(beats[3].Has("statechanged"));
  EXPECT_EQ(beats[4].atMs, 140400u);
  // Keep-alives when 20 s passed without a heartbeat or keep-alive.
  ASSERT_GE(keepAlives.size(), 2u);
  // The last packet before it is the heartbeat at 20200, so 20 s and one step later is 40300. That
  // keep-alive restarts the wait, which gives 60400; the heartbeat at 80300 comes before a third
  // would be due.
  EXPECT_EQ(keepAlives[0], 40300u);
  EXPECT_EQ(keepAlives[1], 60400u);
  // The heartbeat's strings, in order.
  const auto& b = beats[0].pairs;
  const std::vector<std::string> names = {"localip0", "localport", "natneg", "statechanged", "gamename", "hostname"};
  ASSERT_GE(b.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(b[i].first, names[i]);
  EXPECT_EQ(beats[0].Value("localip0"), "127.0.0.2");
  EXPECT_EQ(beats[0].Value("localport"), std::to_string(host.state->queryPort));
  EXPECT_EQ(beats[0].Value("gamename"), "kvortrek2004d");

  // A session change within 10 s of a heartbeat sends nothing; after it, statechanged 1.
  host.now = beats.back().atMs + 5000;
  // The loop left the clock at 200100, so this sets it back to 5 s after the heartbeat at 140400.
  // The distance to the last heartbeat is what decides here.
  QueryReport::StateChanged(host.state);
  EXPECT_TRUE(host.sockets.TakeSent(host.state->socket).empty());
  host.now = beats.back().atMs + 10000;
  // Exactly 10,000 ms is enough for a session change, unlike the repeats in the loop, which needed
  // one step more.
  QueryReport::StateChanged(host.state);
  auto sent = host.sockets.TakeSent(host.state->socket);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(query_test::MasterStandIn::ParseHeartbeat(sent[0].bytes).Value("statechanged"), "1");

  // Shutdown: statechanged 2 and a single 0 byte after the game name.
  // (The socket is left open here so that what was sent on it can be taken; a socket the
  // engine owns is closed, below.)
  const net::SocketHandle socket = host.state->socket;
  host.state->socketOwned = false;
  QueryReport::Shutdown(host.state);
  host.state = nullptr;
  sent = host.sockets.TakeSent(socket);
  ASSERT_EQ(sent.size(), 1u);
  const auto last = query_test::MasterStandIn::ParseHeartbeat(sent[0].bytes);
  EXPECT_EQ(last.Value("statechanged"), "2");
  EXPECT_TRUE(last.exiting);
  EXPECT_EQ(sent[0].bytes.back(), 0);
  // The name has 13 characters, so the last 15 bytes hold it, the 0 that ends it and the extra 0
  // that closes the packet.
  EXPECT_EQ(Text(sent[0].bytes).substr(Text(sent[0].bytes).size() - 15), std::string("kvortrek2004d") + '\0' + '\0');
  EXPECT_TRUE(host.sockets.IsOpen(socket));
  host.sockets.Close(socket);

  MemoryHost owner;
  // The handle is copied out first because the state that holds it is gone after Shutdown.
  const net::SocketHandle owned = owner.state->socket;
  QueryReport::Shutdown(owner.state);
  owner.state = nullptr;
  EXPECT_FALSE(owner.sockets.IsOpen(owned));
}

TEST(QueryReportLimit, FloodFromOneSourceLeavesOthersAnswered) {
  MemoryHost host;
  const net::Endpoint flooder{0x7F000009, 5000};
  const net::Endpoint other{0x7F00000A, 5001};
  // All three sections ask for everything, so each small query calls for a full reply.
  const std::vector<uint8_t> q = Query({255, 255, 255});
  int answered = 0;
  for (int i = 0; i < 1000; ++i) {
    host.now = static_cast<uint64_t>(i);  // 1,000 queries within one second
    // Packets are handed straight to the engine, without the socket and Think, so the clock can be
    // set for each one. The limit has to sit inside HandlePacket for this test to see it.
    QueryReport::HandlePacket(host.state, q.data(), static_cast<int>(q.size()), flooder);
  }
  for (const auto& s : host.sockets.TakeSent(host.state->socket)) answered += s.to == flooder;
  EXPECT_LE(answered, 30) << "the burst and one second's refill";
  EXPECT_GE(answered, 20);
  // The clock still stands at 999 ms, when the flooder has used up its allowance, so an answer now
  // shows that the allowance is kept per source.
  EXPECT_EQ(host.Send(q, other).size(), 1u);
  // Many sources: the table forgets the oldest and stays bounded.
  for (uint32_t a = 0; a < 200; ++a) {
    QueryReport::HandlePacket(host.state, q.data(), static_cast<int>(q.size()), {0x7F010000 + a, 1});
  }
  // Each of the 200 sources asks once and each must be answered: a new source has to be let in
  // even when an older entry must go to make room for it.
  EXPECT_EQ(host.sockets.TakeSent(host.state->socket).size(), 200u);
}

TEST(QueryReportHost, NoMasterConfiguredSendsOnlyReplies) {
  MemoryHost host("", true);
  EXPECT_FALSE(host.state->haveMaster);
  EXPECT_EQ(host.state->namesResolved, 0u);
  // 300 steps of one second cover five minutes, well past the 10 s, 20 s and 60 s intervals, so a
  // timer running without a master would have sent something.
  for (int frame = 0; frame < 300; ++frame) {
    host.now += 1000;
    QueryReport::Think(host.state);
  }
  EXPECT_TRUE(host.sockets.TakeSent(host.state->socket).empty());
  EXPECT_EQ(host.Send(Query({255, 0, 0})).size(), 1u);
  EXPECT_EQ(host.state->heartbeatsSent, 0u);
  QueryReport::StateChanged(host.state);
  EXPECT_TRUE(host.sockets.TakeSent(host.state->socket).empty());

  // A master name that does not resolve fails the start with 3 and leaves nothing open.
  {
    net::MemorySockets memory;
    QueryEnvironment failing;
    failing.sockets = &memory;
    failing.masterServer = "master.example.invalid";
    failing.resolve = [](const char*, uint32_t*) { return false; };
    // Starts as a value that is not null, so the check below can only pass if the failed Init
    // writes null itself. The pointer is never followed.
    QueryReportState* none = reinterpret_cast<QueryReportState*>(1);
    EXPECT_EQ(QueryReport::Init(&none, nullptr, 0, "g", "k", true, false, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, failing),
              3);
    EXPECT_EQ(none, nullptr);
    // Init returned no state to read a handle from, so the handle is probed by its number.
    EXPECT_FALSE(memory.IsOpen(1));
  }

  // A domain without a master server names "<game>.master.<domain>", resolved once.
  QueryEnvironment env;
  env.serviceDomain = "example.invalid";
  std::string asked;
  env.resolve = [&asked](const char* name, uint32_t*) {
    asked = name;
    return false;
  };
  net::Endpoint master;
  int error = 0;
  uint64_t resolved = 0;
  EXPECT_FALSE(QueryReport::ResolveMaster(env, "kvortrek2004d", &master, &error, &resolved));
  EXPECT_EQ(error, 3);
  EXPECT_EQ(asked, "kvortrek2004d.master.example.invalid");
  // The lookup is counted although it failed, and the count of 1 shows that the name was not tried
  // a second time.
  EXPECT_EQ(resolved, 1u);
  env.masterServer = "127.0.0.1";
  // The service domain is still set, so this also shows that a configured master server goes
  // before the name built from the domain. Without a port in the text, 27900 is used.
  EXPECT_TRUE(QueryReport::ResolveMaster(env, "g", &master, &error, &resolved));
  EXPECT_EQ(master, (net::Endpoint{net::kLoopbackAddress, 27900}));
  EXPECT_EQ(resolved, 1u) << "a dotted address is parsed, not resolved";
}

// The host on real loopback sockets, queried and heartbeaten through the stand-in.
TEST(QueryReportHost, HostOverLoopbackAnswersTheStandIn) {
  net::Sockets& sockets = net::SystemSocketLayer();
  const uint64_t refusedBefore = net::RefusedCount();
  query_test::MasterStandIn master(sockets);
  ASSERT_TRUE(master.Start());
  HostReportInfo info = SampleInfo();
  // The sockets are real but time is still driven, so the 10 s wait before the session change
  // costs no real time.
  uint64_t now = 100000;
  QueryEnvironment env;
  env.clockMs = [&now] { return now; };
  env.masterServer = master.Setting();
  env.localAddresses = {net::kLoopbackAddress};
  const uint32_t savedRandom = query::Random::Current();
  QueryReportState* state = nullptr;
  ASSERT_EQ(HostReport::Start(&state, &info, 0, true, env), 0);
  const net::Endpoint host{net::kLoopbackAddress, state->queryPort};

  QueryReport::Think(state);  // the first heartbeat
  master.Pump(1000, now);
  ASSERT_EQ(master.Heartbeats().size(), 1u);
  EXPECT_EQ(master.Heartbeats()[0].Value("hostname"), "Evening Oval");

  // The master's challenge is answered with the keyed response.
  master.SendChallenge(host, "Mq3Zr8Wx");
  QueryReport::Think(state);
  const auto response = master.TakeReply(host, 1000);
  EXPECT_EQ(Text(response, 5), std::string("laEpGHfxLpQA") + '\0');
  EXPECT_EQ(state->challengeState, 0);

  // In the text form every player value carries its index in the key, and the reply closes with an
  // empty `final` followed by the query id. It is kept apart because the players stand after the
  // server keys.
  const std::string players = "player_0\\Ann\\player_1\\Bo\\final\\\\queryid\\1.1";
  master.QueryBackslash(host);
  QueryReport::Think(state);
  EXPECT_EQ(Text(master.TakeReply(host, 1000)),
            "\\hostname\\Evening Oval\\gamename\\kvortrek2004d\\gamever\\1.006\\hostport\\6500\\mapname\\Demo "
            "Oval\\numplayers\\2\\maxplayers\\8\\gamemode\\openplaying\\password\\0\\" +
                players);
  // The engine reads this object through the pointer given at Start, so a change is seen by the
  // next query without any further call.
  info.joinsOpen = false;
  info.hasPassword = true;
  master.QueryBackslash(host);
  QueryReport::Think(state);
  const std::string racing = Text(master.TakeReply(host, 1000));
  EXPECT_NE(racing.find("\\gamemode\\closedplaying\\password\\1\\"), std::string::npos) << racing;

  master.QueryBinary(host, {2, 1, 8, 0, 0});
  QueryReport::Think(state);
  EXPECT_EQ(Strings(master.TakeReply(host, 1000), 5), (std::vector<std::string>{"Evening Oval", "2"}));

  // A session change 10 s after the last heartbeat reaches the master as statechanged 1.
  now += 10000;
  QueryReport::StateChanged(state);
  master.Pump(1000, now);
  ASSERT_EQ(master.Heartbeats().size(), 2u);
  EXPECT_EQ(master.Heartbeats()[1].Value("statechanged"), "1");

  QueryReport::Shutdown(state);
  master.Pump(1000, now);
  ASSERT_EQ(master.Heartbeats().size(), 3u);
  EXPECT_TRUE(master.Heartbeats()[2].exiting);
  EXPECT_EQ(net::RefusedCount(), refusedBefore) << "nothing went anywhere but loopback";
  master.Stop();
  query::Random::Seed(savedRandom);
}

TEST(QueryReportBuffers, BufferAndKeyListLimits) {
  query::ReplyBuffer b;
  const std::string big(3000, 'x');
  QueryReport::BufferAdd(&b, "ab");
  // The closing 0 is stored and counted, so two characters take three bytes.
  EXPECT_EQ(b.length, 3);
  QueryReport::BufferAdd(&b, big.c_str());
  // The long text is cut to what fits and the last byte is still a 0, so a reader always finds the
  // end of the text. Once the buffer is full, a further add changes nothing.
  EXPECT_EQ(b.length, query::kReplyBufferSize);
  EXPECT_EQ(b.data[query::kReplyBufferSize - 1], 0);
  QueryReport::BufferAddInt(&b, 5);
  EXPECT_EQ(b.length, query::kReplyBufferSize);

  query::KeyBuffer keys;
  QueryReport::KeyBufferAdd(&keys, 0);
  QueryReport::KeyBufferAdd(&keys, 255);
  EXPECT_EQ(keys.count, 0);
  // The ids run from 1 to 254 and start again, so 0 and 255, which were refused above, never
  // occur. The 300 adds must stop at the limit instead of writing past the array.
  for (int i = 0; i < 300; ++i) QueryReport::KeyBufferAdd(&keys, 1 + i % 254);
  EXPECT_EQ(keys.count, query::kMaxRequestKeys);
  EXPECT_STREQ(QueryReport::KeyName(29), "score_t");
  // An id without a name gives an empty text and not null, so callers can use the result as a
  // string directly.
  EXPECT_STREQ(QueryReport::KeyName(254), "");
}

}  // namespace
