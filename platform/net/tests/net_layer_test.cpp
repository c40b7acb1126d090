// The socket layer over this machine's loopback and over its in-memory back end. Every wait
// is a poll with a deadline; nothing leaves 127.0.0.0/8.
#include "platform/net/net_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace net;
using Clock = std::chrono::steady_clock;

// The limit for a wait that goes wrong; one that succeeds returns as soon as the socket is ready.
constexpr int kWaitMs = 3000;

// The view leaves out the terminating zero and does not own the text, which is a string literal
// wherever the tests use it.
std::span<const uint8_t> Bytes(const char* text) {
  return {reinterpret_cast<const uint8_t*>(text), std::strlen(text)};
}

// Every test runs in the test mode and ends with nothing refused that it did not expect.
class NetLayerTest : public ::testing::Test {
 protected:
  // The mode and the refusal count outlive a single test, so both are noted here: the mode to be
  // put back, the count to be subtracted in TearDown.
  void SetUp() override {
    wasTestMode_ = IsTestMode();
    SetTestMode(true);
    refusedAtStart_ = RefusedCount();
  }
  void TearDown() override {
    // Compares just this test's share. If the count stood at 7 and the test caused 4 refusals, 11
    // - 7 must equal expectedRefusals_.
    EXPECT_EQ(RefusedCount() - refusedAtStart_, expectedRefusals_);
    // A test that stopped at a failed ASSERT may have left send failures pending; they must not
    // reach the next test.
    FailNextSends(0);
    // A test that closes a socket itself must erase it from open_. The system reuses descriptor
    // numbers, so a second close could hit a newer socket.
    for (SocketHandle s : open_) sockets_.Close(s);
    SetTestMode(wasTestMode_);
  }

  // Sockets of the fixture's own layer are noted for TearDown. A test that opens one on another
  // layer closes it itself or lets it go with that layer.
  SocketHandle Open(bool tcp, Sockets& layer) {
    SocketHandle s = kNoSocket;
    EXPECT_EQ(tcp ? layer.OpenTcp(&s) : layer.OpenUdp(&s), SocketError::Ok);
    if (&layer == &sockets_) open_.push_back(s);
    return s;
  }
  SocketHandle Open(bool tcp) { return Open(tcp, sockets_); }

  // The tests bind to port 0, so this is how they learn the port the system chose.
  Endpoint Local(SocketHandle s) {
    Endpoint e;
    EXPECT_EQ(sockets_.LocalAddress(s, &e), SocketError::Ok);
    return e;
  }

  // Polls one socket until it is readable (or writable), at most kWaitMs.
  bool WaitFor(SocketHandle s, bool write = false) {
    const auto end = Clock::now() + std::chrono::milliseconds(kWaitMs);
    // The deadline is the usual end: waits of 100 ms use up 3000 ms in about 30 rounds. The limit
    // of 100 rounds covers polls that return at once with nothing ready.
    for (int i = 0; i < 100 && Clock::now() < end; ++i) {
      PollEntry e;
      e.socket = s;
      e.wantRead = !write;
      e.wantWrite = write;
      PollResult r = sockets_.Poll({&e, 1}, nullptr, 100);
      // A failed socket counts as ready too, so true means there is something to find out, not
      // that it went well. The refused connect below depends on this.
      if (r.ready > 0) return true;
    }
    return false;
  }

  // Reads a stream until `want` bytes came, the stream ended or the deadline passed.
  std::string ReadStream(SocketHandle s, size_t want, SocketError* last) {
    std::string got;
    *last = SocketError::Ok;
    // TCP may deliver the text in pieces of any size, so the loop collects them. It can return
    // more than want, since each read takes up to 64 bytes. A time-out leaves *last as the
    // previous read set it, so short text with Ok means nothing more came in time.
    for (int i = 0; i < 100 && got.size() < want; ++i) {
      if (!WaitFor(s)) break;
      uint8_t buffer[64];
      size_t n = 0;
      *last = sockets_.Recv(s, buffer, &n);
      if (*last != SocketError::Ok) break;
      got.append(reinterpret_cast<const char*>(buffer), n);
    }
    return got;
  }

  SystemSockets sockets_;
  // Handles that TearDown must close. Accepted sockets do not come through Open, so a test adds
  // them by hand.
  std::vector<SocketHandle> open_;
  // A test that provokes refusals sets this to their exact number before it ends.
  uint64_t expectedRefusals_ = 0;

 private:
  bool wasTestMode_ = false;
  uint64_t refusedAtStart_ = 0;
};

TEST_F(NetLayerTest, UdpDatagramArrivesWithItsSender) {
  SocketHandle a = Open(false);
  SocketHandle b = Open(false);
  // Port 0 avoids a clash with whatever else is running on the machine.
  ASSERT_EQ(sockets_.Bind(a, {kLoopbackAddress, 0}), SocketError::Ok);
  ASSERT_EQ(sockets_.Bind(b, {kLoopbackAddress, 0}), SocketError::Ok);
  uint8_t buffer[32];
  // Starts at a wrong value, so the check for 0 below proves that RecvFrom resets it even when it
  // has nothing to give.
  size_t n = 99;
  Endpoint from;
  const auto before = Clock::now();
  EXPECT_EQ(sockets_.RecvFrom(b, buffer, &n, &from), SocketError::WouldBlock);
  // The result alone would not show whether the call had waited, so the time is checked as well.
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
  EXPECT_EQ(n, 0u);

  ASSERT_EQ(sockets_.SendTo(a, Bytes("lap"), Local(b)), SocketError::Ok);
  ASSERT_TRUE(WaitFor(b));
  ASSERT_EQ(sockets_.RecvFrom(b, buffer, &n, &from), SocketError::Ok);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "lap");
  EXPECT_EQ(from, Local(a));

  // A datagram longer than the buffer is reported, not handed out cut.
  ASSERT_EQ(sockets_.SendTo(a, Bytes("0123456789"), Local(b)), SocketError::Ok);
  ASSERT_TRUE(WaitFor(b));
  // The span offers 4 of the 32 bytes, so the 10-byte datagram cannot fit.
  EXPECT_EQ(sockets_.RecvFrom(b, std::span<uint8_t>(buffer, 4), &n, &from),
            SocketError::MessageTooBig);
  EXPECT_EQ(n, 0u);
}

TEST_F(NetLayerTest, TcpCarriesAStreamInOrderAndSeesThePeersClose) {
  SocketHandle listener = Open(true);
  ASSERT_EQ(sockets_.Bind(listener, {kLoopbackAddress, 0}), SocketError::Ok);
  ASSERT_EQ(sockets_.Listen(listener, 4), SocketError::Ok);
  SocketHandle server = kNoSocket;
  Endpoint peer;
  // No client exists yet, so a non-blocking accept must come back empty-handed.
  EXPECT_EQ(sockets_.Accept(listener, &server, &peer), SocketError::WouldBlock);

  SocketHandle client = Open(true);
  SocketError started = sockets_.Connect(client, Local(listener));
  // On loopback the connect may be complete before the call returns, so both answers are right.
  EXPECT_TRUE(started == SocketError::InProgress || started == SocketError::Ok)
      << SocketErrorName(started);
  ASSERT_TRUE(WaitFor(listener));
  ASSERT_EQ(sockets_.Accept(listener, &server, &peer), SocketError::Ok);
  open_.push_back(server);
  EXPECT_EQ(peer, Local(client));
  // Writability is the sign that the connect has ended; ConnectResult then says how.
  ASSERT_TRUE(WaitFor(client, true));
  EXPECT_EQ(sockets_.ConnectResult(client), SocketError::Ok);

  size_t sent = 0;
  // The chunks are 6, 5 and 3 bytes long. The reader waits for their sum, 14, and not for three
  // messages, because a stream keeps no boundaries.
  for (const char* chunk : {"green ", "flag ", "lap"}) {
    ASSERT_EQ(sockets_.Send(client, Bytes(chunk), &sent), SocketError::Ok);
    EXPECT_EQ(sent, std::strlen(chunk));
  }
  SocketError last;
  EXPECT_EQ(ReadStream(server, 14, &last), "green flag lap");

  sockets_.Close(client);
  std::erase(open_, client);
  // Asks for one byte that never comes, which makes the loop read until it meets the end of the
  // stream.
  EXPECT_EQ(ReadStream(server, 1, &last), "");
  EXPECT_EQ(last, SocketError::Closed);
}

// A listener closed with its connection (the host's side closing first leaves the port's
// connection in TIME_WAIT) can be opened again on the same port at once, but never twice.
TEST_F(NetLayerTest, AListenerPortIsFreeAgainAfterItsConnectionsCloseButNotShared) {
  SocketHandle listener = Open(true);
  ASSERT_EQ(sockets_.Bind(listener, {kLoopbackAddress, 0}), SocketError::Ok);
  ASSERT_EQ(sockets_.Listen(listener, 4), SocketError::Ok);
  // Noted while the listener is open, since the port is needed after its close.
  const Endpoint port = Local(listener);
  SocketHandle client = Open(true);
  const SocketError started = sockets_.Connect(client, port);
  ASSERT_TRUE(started == SocketError::InProgress || started == SocketError::Ok) << SocketErrorName(started);
  ASSERT_TRUE(WaitFor(listener));
  SocketHandle server = kNoSocket;
  Endpoint peer;
  ASSERT_EQ(sockets_.Accept(listener, &server, &peer), SocketError::Ok);
  ASSERT_TRUE(WaitFor(client, true));
  // The host's side closes first, then the peer; the listener goes too.
  sockets_.Close(server);
  SocketError last;
  // Waits until the server's close has reached the client. If the client closed before that, the
  // lingering state might not end up on the host's side, which is the case under test.
  EXPECT_EQ(ReadStream(client, 1, &last), "");
  for (SocketHandle s : {client, listener}) {
    sockets_.Close(s);
    std::erase(open_, s);
  }

  SocketHandle again = Open(true);
  ASSERT_EQ(sockets_.Bind(again, port), SocketError::Ok);
  ASSERT_EQ(sockets_.Listen(again, 4), SocketError::Ok);
  SocketHandle second = Open(true);
  const SocketError shared = sockets_.Bind(second, port);
  // Either step may be the one that refuses: if Bind gives Ok, Listen must fail, otherwise Bind's
  // own error counts.
  EXPECT_NE(shared == SocketError::Ok ? sockets_.Listen(second, 4) : shared, SocketError::Ok)
      << "a second listener on the same port";
}

TEST_F(NetLayerTest, ConnectToAClosedPortFails) {
  // A port that was just free: nothing listens there.
  SocketHandle probe = Open(true);
  // Binding without listening finds a port that nobody uses; after the close a connect to it has
  // no one to answer.
  ASSERT_EQ(sockets_.Bind(probe, {kLoopbackAddress, 0}), SocketError::Ok);
  Endpoint unused = Local(probe);
  sockets_.Close(probe);
  std::erase(open_, probe);

  SocketHandle client = Open(true);
  SocketError started = sockets_.Connect(client, unused);
  SocketError result = started;
  // The refusal may come straight from Connect or later through the poll, and both paths must lead
  // to the same result.
  if (started == SocketError::InProgress) {
    ASSERT_TRUE(WaitFor(client, true));
    result = sockets_.ConnectResult(client);
  }
  EXPECT_EQ(result, SocketError::ConnectionRefused) << SocketErrorName(result);
}

// A socket closed while bytes wait unread resets the connection; the graceful close reads
// them first, so the peer sees an orderly end of the stream.
TEST_F(NetLayerTest, GracefulCloseReadsWhatWaitsSoThePeerSeesAnOrderlyEnd) {
  struct Case {
    bool graceful;
    SocketError peerSees;
  };
  // The same exchange runs twice and differs only in how the client closes, so a difference in
  // what the server sees comes from that.
  for (Case c : {Case{true, SocketError::Closed}, Case{false, SocketError::ConnectionReset}}) {
    SCOPED_TRACE(c.graceful ? "graceful" : "plain");
    SocketHandle listener = Open(true);
    ASSERT_EQ(sockets_.Bind(listener, {kLoopbackAddress, 0}), SocketError::Ok);
    ASSERT_EQ(sockets_.Listen(listener, 4), SocketError::Ok);
    SocketHandle client = Open(true);
    sockets_.Connect(client, Local(listener));
    ASSERT_TRUE(WaitFor(listener));
    SocketHandle server = kNoSocket;
    ASSERT_EQ(sockets_.Accept(listener, &server, nullptr), SocketError::Ok);
    open_.push_back(server);
    ASSERT_TRUE(WaitFor(client, true));

    size_t sent = 0;
    ASSERT_EQ(sockets_.Send(server, Bytes("unread"), &sent), SocketError::Ok);
    // The bytes must have arrived at the client before it closes. Closed earlier, it would have
    // nothing unread, and the two cases could look alike.
    ASSERT_TRUE(WaitFor(client));
    if (c.graceful) {
      sockets_.CloseGracefully(client);
    } else {
      sockets_.Close(client);
    }
    std::erase(open_, client);
    SocketError last;
    EXPECT_EQ(ReadStream(server, 1, &last), "");
    EXPECT_EQ(last, c.peerSees) << SocketErrorName(last);
  }
}

// Sets no option itself: a freshly opened socket must already have them on. For the real back end
// that is the work of DoOpen.
TEST_F(NetLayerTest, OptionsReadBackAsSet) {
  struct Case {
    bool tcp;
    SocketOption option;
  };
  MemorySockets memory;
  for (Sockets* layer : {static_cast<Sockets*>(&sockets_), static_cast<Sockets*>(&memory)}) {
    for (Case c : {Case{true, SocketOption::NoDelay}, Case{true, SocketOption::KeepAlive},
                   Case{false, SocketOption::Broadcast}}) {
      SocketHandle s = Open(c.tcp, *layer);
      bool on = false;
      EXPECT_EQ(layer->GetOption(s, c.option, &on), SocketError::Ok);
      EXPECT_TRUE(on) << static_cast<int>(c.option);
      // Open does not track the memory layer's sockets, so they are closed here.
      if (layer == &memory) memory.Close(s);
    }
  }
}

TEST_F(NetLayerTest, PollEndsOnReadinessOnWakeUpOrAtItsTimeOut) {
  enum class Trigger { Readable, WakeFromThread, Nothing };
  struct Case {
    Trigger trigger;
    int timeoutMs;
    bool ready;
    bool woken;
  };
  // Each row gives the trigger, the time-out and the expected ready and woken. The first two have
  // a long time-out, so an early end can only come from the trigger.
  const Case cases[] = {
      {Trigger::Readable, 5000, true, false},
      {Trigger::WakeFromThread, 5000, false, true},
      {Trigger::Nothing, 40, false, false},
  };
  MemorySockets memory;
  for (Sockets* layer : {static_cast<Sockets*>(&sockets_), static_cast<Sockets*>(&memory)}) {
    for (const Case& c : cases) {
      // The trace number is the trigger's, plus 10 for the memory layer: 1 is the wake-up on real
      // sockets, 11 the same in memory.
      SCOPED_TRACE(static_cast<int>(c.trigger) + (layer == &memory ? 10 : 0));
      WakeUp wake;
      ASSERT_TRUE(wake.IsValid());
      SocketHandle a = Open(false, *layer);
      SocketHandle b = Open(false, *layer);
      ASSERT_EQ(layer->Bind(a, {kLoopbackAddress, 0}), SocketError::Ok);
      ASSERT_EQ(layer->Bind(b, {kLoopbackAddress, 0}), SocketError::Ok);
      Endpoint to;
      ASSERT_EQ(layer->LocalAddress(b, &to), SocketError::Ok);
      std::thread waker;
      if (c.trigger == Trigger::Readable) {
        // The memory layer keeps what is sent for the test to take out, so an arriving datagram
        // has to be put in by hand.
        if (layer == &memory) {
          memory.PutDatagram(b, {kLoopbackAddress, 9}, Bytes("x"));
        } else {
          ASSERT_EQ(layer->SendTo(a, Bytes("x"), to), SocketError::Ok);
        }
      } else if (c.trigger == Trigger::WakeFromThread) {
        // The thread may set the wake-up before or after Poll begins to wait. Both orders must end
        // the wait, so the test needs no sleep to line them up.
        waker = std::thread([&wake] { wake.Set(); });
      }
      PollEntry e;
      e.socket = b;
      const auto before = Clock::now();
      PollResult r = layer->Poll({&e, 1}, &wake, c.timeoutMs);
      const auto took = Clock::now() - before;
      // Joined before the checks, because the thread uses wake, and a std::thread destroyed while
      // joinable ends the program.
      if (waker.joinable()) waker.join();
      EXPECT_EQ(r.error, SocketError::Ok);
      EXPECT_EQ(r.ready > 0, c.ready);
      EXPECT_EQ(e.readable, c.ready);
      EXPECT_EQ(r.woken, c.woken);
      // Clear tells whether the wake-up was set. It still is after a woken Poll, which shows that
      // Poll reports it without using it up.
      EXPECT_EQ(wake.Clear(), c.woken);
      if (c.trigger == Trigger::Nothing) {
        // Allows 5 ms for timer rounding, so the 40 ms case must last at least 35 ms.
        EXPECT_GE(took, std::chrono::milliseconds(c.timeoutMs - 5));
      } else {
        // Far below the time-out; loose enough for a loaded machine.
        EXPECT_LT(took, std::chrono::milliseconds(1000));
      }
      if (layer == &memory) {
        memory.Close(a);
        memory.Close(b);
      }
    }
  }
}

TEST(NetAddress, ParsesFormatsAndResolves) {
  struct Case {
    const char* text;
    bool asEndpoint;
    bool asAddress;
  };
  // A text is an endpoint, a bare address or neither, never both. Ports run from 1 to 65535, so 0
  // and 65536 fail, and signs, blanks, leading zeros and trailing characters are turned down
  // instead of skipped.
  const Case cases[] = {
      {"127.0.0.1:3397", true, false},
      {"127.0.0.1", false, true},
      {"0.0.0.0", false, true},
      {"255.255.255.255:65535", true, false},
      {"10.1.2.3:1", true, false},
      {"256.0.0.1", false, false},
      {"256.0.0.1:3397", false, false},
      {"1.2.3", false, false},
      {"1.2.3:3397", false, false},
      {"1.2.3.4.5", false, false},
      {"127.0.0.1:0", false, false},
      {"127.0.0.1:65536", false, false},
      {"127.0.0.1:", false, false},
      {"127.0.0.1::3397", false, false},
      {"127.0.0.1:33:97", false, false},
      {"127.0.0.1:3397x", false, false},
      {"127.0.0.1 ", false, false},
      {" 127.0.0.1", false, false},
      {"127.0.0.1x", false, false},
      {"127.0.0.-1", false, false},
      {"127.0.0.+1", false, false},
      {"1..2.3", false, false},
      {"0127.0.0.1", false, false},
      {"127.0.0.1:003397", false, false},
      {"127.0.0.01", false, false},
      {"127.0.0.1:03397", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Endpoint e;
    uint32_t a = 0;
    EXPECT_EQ(ParseEndpoint(c.text, &e), c.asEndpoint);
    EXPECT_EQ(ParseAddress(c.text, &a), c.asAddress);
    if (c.asEndpoint) {
      // Formatting must give back the very same text. This works because leading zeros are
      // refused, which leaves one spelling for each value.
      EXPECT_EQ(FormatEndpoint(e), c.text);
    }
    if (c.asAddress) {
      EXPECT_EQ(FormatAddress(a), c.text);
    }
  }
  Endpoint e;
  ASSERT_TRUE(ParseEndpoint("127.0.0.1:3397", &e));
  EXPECT_EQ(e, (Endpoint{kLoopbackAddress, 3397}));

  uint32_t resolved = 0;
  ASSERT_TRUE(ResolveName("localhost", &resolved));
  EXPECT_EQ(resolved, kLoopbackAddress);
  EXPECT_FALSE(ResolveName("", &resolved));
  std::vector<uint32_t> local = InterfaceAddresses();
  // Looks for loopback alone, since the other addresses depend on the machine.
  EXPECT_NE(std::find(local.begin(), local.end(), kLoopbackAddress), local.end());
}

TEST_F(NetLayerTest, TestModeRefusesOutsideDestinationsAndCountsThem) {
  SocketHandle udp = Open(false);
  ASSERT_EQ(sockets_.Bind(udp, {kAnyAddress, 0}), SocketError::Ok);
  // In the test mode a bind to any address is narrowed to loopback, and Bind still answers Ok
  // without counting a refusal.
  EXPECT_EQ(Local(udp).address, kLoopbackAddress);

  const uint64_t before = RefusedCount();
  struct Case {
    uint32_t address;
    SocketError result;
  };
  const Case cases[] = {
      {0x0A000001, SocketError::Refused},          // 10.0.0.1
      {kBroadcastAddress, SocketError::Refused},   // 255.255.255.255
      {0x7F000002, SocketError::Ok},               // 127.0.0.2
  };
  for (const Case& c : cases) {
    // Nobody needs to listen on port 9: a UDP send succeeds once the system has taken the
    // datagram.
    EXPECT_EQ(sockets_.SendTo(udp, Bytes("x"), {c.address, 9}), c.result) << FormatAddress(c.address);
  }
  SocketHandle tcp = Open(true);
  EXPECT_EQ(sockets_.Connect(tcp, {0x0A000001, 9}), SocketError::Refused);
  SocketHandle other = Open(false);
  EXPECT_EQ(sockets_.Bind(other, {0xC0A80001, 0}), SocketError::Refused);  // 192.168.0.1
  EXPECT_EQ(RefusedCount() - before, 4u);
  // TearDown compares the whole test with this number, so it also proves that the injected
  // failures below are not counted as refusals.
  expectedRefusals_ = 4;

  // The next three sends fail when asked, the fourth goes.
  FailNextSends(3);
  for (int i = 0; i < 3; ++i) {
    // The destination is the socket's own loopback address, which is allowed, so the failure can
    // come only from the injection.
    EXPECT_EQ(sockets_.SendTo(udp, Bytes("x"), Local(udp)), SocketError::Injected);
  }
  EXPECT_EQ(sockets_.SendTo(udp, Bytes("x"), Local(udp)), SocketError::Ok);
  EXPECT_EQ(PendingSendFailures(), 0);
}

TEST_F(NetLayerTest, MemorySocketsQueueWhatATestPutsInAndTakesOut) {
  MemorySockets memory;
  SocketHandle udp = Open(false, memory);
  ASSERT_EQ(memory.Bind(udp, {kAnyAddress, 3397}), SocketError::Ok);
  Endpoint local;
  ASSERT_EQ(memory.LocalAddress(udp, &local), SocketError::Ok);
  // The any address turns into loopback here as well, while the chosen port is kept.
  EXPECT_EQ(local, (Endpoint{kLoopbackAddress, 3397}));

  uint8_t buffer[16];
  size_t n = 0;
  Endpoint from;
  EXPECT_EQ(memory.RecvFrom(udp, buffer, &n, &from), SocketError::WouldBlock);
  const Endpoint sender{0x7F000005, 4000};
  ASSERT_TRUE(memory.PutDatagram(udp, sender, Bytes("ping")));
  ASSERT_EQ(memory.RecvFrom(udp, buffer, &n, &from), SocketError::Ok);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "ping");
  EXPECT_EQ(from, sender);
  ASSERT_EQ(memory.SendTo(udp, Bytes("pong"), sender), SocketError::Ok);
  // Hands over what the socket sent, with the destination of each piece, so a test can check
  // traffic that never touched a network.
  std::vector<MemorySockets::Sent> out = memory.TakeSent(udp);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].to, sender);
  EXPECT_EQ(std::string(out[0].bytes.begin(), out[0].bytes.end()), "pong");

  SocketHandle listener = Open(true, memory);
  ASSERT_EQ(memory.Bind(listener, {kLoopbackAddress, 3398}), SocketError::Ok);
  ASSERT_EQ(memory.Listen(listener, 4), SocketError::Ok);
  SocketHandle conn = kNoSocket;
  EXPECT_EQ(memory.Accept(listener, &conn, nullptr), SocketError::WouldBlock);
  // Plays the part of a remote client; the address given here is the one Accept reports as the
  // peer.
  ASSERT_TRUE(memory.PutIncoming(listener, sender));
  Endpoint peer;
  ASSERT_EQ(memory.Accept(listener, &conn, &peer), SocketError::Ok);
  EXPECT_EQ(peer, sender);
  ASSERT_TRUE(memory.PutStream(conn, Bytes("green ")));
  ASSERT_TRUE(memory.PutStream(conn, Bytes("flag")));
  ASSERT_TRUE(memory.PutPeerClose(conn));
  std::string got;
  SocketError last = SocketError::Ok;
  // The text is 10 bytes and each read takes at most 4, so it needs at least three reads and one
  // more to see the close. The limit of 10 rounds keeps a fault from looping forever.
  for (int i = 0; i < 10 && last == SocketError::Ok; ++i) {
    last = memory.Recv(conn, std::span<uint8_t>(buffer, 4), &n);
    // Runs after the last read too, so the text comes out right only if Recv sets n to 0 when it
    // reports Closed.
    got.append(reinterpret_cast<char*>(buffer), n);
  }
  EXPECT_EQ(got, "green flag");
  EXPECT_EQ(last, SocketError::Closed);

  SocketHandle client = Open(true, memory);
  // The connect starts as pending, as it may on a real socket, so callers go through the same two
  // steps. No listener has to be there for it to succeed.
  EXPECT_EQ(memory.Connect(client, sender), SocketError::InProgress);
  EXPECT_EQ(memory.ConnectResult(client), SocketError::Ok);
  size_t sent = 0;
  ASSERT_EQ(memory.Send(client, Bytes("abc"), &sent), SocketError::Ok);
  out = memory.TakeSent(client);
  ASSERT_EQ(out.size(), 1u);
  // Send takes no address, so the destination recorded is the one given to Connect.
  EXPECT_EQ(out[0].to, sender);

  // The graceful close shuts sending, drains and closes.
  ASSERT_TRUE(memory.PutStream(client, Bytes("late")));
  memory.CloseGracefully(client);
  // The unread bytes must not keep the socket open.
  EXPECT_FALSE(memory.IsOpen(client));
}

}  // namespace
