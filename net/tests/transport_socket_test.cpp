// The socket transport between transports of this process over 127.0.0.1: the join and its
// refusals, delivery, retries, maintenance by a driven clock, dropping and leaving, the
// thread's pause, and hostile input. Transports run without their thread (the test steps
// them) unless the thread is what is tested; every wait is a poll with a deadline.
#include "net/transport/socket_transport.h"

#include <gtest/gtest.h>
#include <random>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/timer/tick_clock.h"
#include "engine/util/byte_io.h"
#include "net/transport/address_list.h"
#include "net/transport/control_payloads.h"
#include "net/transport/handshake_text.h"
#include "net/transport/record_framing.h"
#include "net/transport/transport_event_sink.h"

namespace {

constexpr const char* kAppName = "Vortrek Test 1.000";
// One tick is one microsecond, so advancing by 0.75 s adds 750,000 to the counter.
constexpr uint64_t kTicksPerSecond = 1000000;

// Time stands still until a test calls AdvanceSeconds, so idle times and retry delays come out the
// same however long the real polling takes. Both counters return the same value, and the atomic
// lets another thread read it while the test moves it.
class DrivenClock final : public TickClock {
 public:
  uint64_t Frequency() const override { return kTicksPerSecond; }
  uint64_t ReadCounter() const override { return now_.load(); }
  uint64_t ReadTimeStamp() const override { return now_.load(); }
  // The product is cut to whole ticks, and the argument must not be negative, because converting a
  // negative double to an unsigned type is undefined.
  void AdvanceSeconds(double s) { now_ += static_cast<uint64_t>(s * kTicksPerSecond); }

 private:
  std::atomic<uint64_t> now_{1000};
};

// The callbacks store what they are told under the mutex, since a threaded transport calls them
// from its own thread. Tests that step the transport themselves read the vectors without the lock,
// because the callbacks then run inside Step() on the test's thread.
struct RecordingSink : TransportEventSink {
  std::mutex mutex;
  std::vector<std::string> joinSteps;
  std::vector<std::string> pings;
  std::vector<uint32_t> removed;
  void OnJoinStep(const char* text) override {
    std::lock_guard<std::mutex> l(mutex);
    joinSteps.emplace_back(text);
    joinStepThread = std::this_thread::get_id();
  }
  // Holds the default id until the first join step arrives, so comparing it with std::thread::id()
  // tells whether one has been heard of.
  std::thread::id joinStepThread;
  void OnPingRequest(const char* text) override {
    std::lock_guard<std::mutex> l(mutex);
    pings.emplace_back(text);
  }
  void OnNodeRemoved(uint32_t id) override {
    std::lock_guard<std::mutex> l(mutex);
    removed.push_back(id);
  }
};

// True when any line contains the text as a substring; an empty list gives false.
bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The span points into the string and copies nothing. A temporary passed inside a SendTo call
// lives until that whole expression ends, which is long enough; storing the span of a temporary
// would leave it dangling.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Owns everything a test creates: Make adds transports with their sinks, RawUdp adds plain
// sockets, and TearDown releases them. Unthreaded transports share the driven clock and move only
// when stepped, so tests work through Pump, Settle and Join, which step the transports they are
// given and leave the others frozen. That is how a test makes a peer fall silent: it leaves the
// peer out of the list.
class TransportSocketTest : public ::testing::Test {
 protected:
  // Test mode and the refusal count belong to the process, not to one test, so both are remembered
  // here for TearDown to restore or compare.
  void SetUp() override {
    wasTestMode_ = net::IsTestMode();
    net::SetTestMode(true);
    refusedAtStart_ = net::RefusedCount();
  }
  void TearDown() override {
    // Transports go first, while the sinks they point to and the clock they read still exist.
    transports_.clear();
    for (net::SocketHandle s : raw_) layer_.Close(s);
    // Clears injected failures that a test left unused, which would otherwise hit the sends of the
    // next test; the retry test ends with one pending.
    net::FailNextSends(0);
    // Compared with the starting value and not with zero, as earlier tests in the same process may
    // have raised the count.
    EXPECT_EQ(net::RefusedCount(), refusedAtStart_);
    net::SetTestMode(wasTestMode_);
  }

  // Builds and starts a transport that the fixture owns; the returned pointer is good until
  // TearDown. With port 0 the caller reads the port in use from GetLocalUdpEndpoint. A failed
  // Start is recorded as a test failure but the pointer is still returned, because ASSERT macros
  // need a void function.
  SocketTransport* Make(const char* name = kAppName, uint16_t port = 0, bool threaded = false) {
    StartParams params;
    params.SetApplicationName(name);
    params.port = port;
    // The sink and its transport are added together, so both have the same index, which SinkOf
    // relies on. Each sink is allocated on its own so that its address stays put when the vector
    // grows.
    sinks_.push_back(std::make_unique<RecordingSink>());
    TransportEnvironment env;
    // A threaded transport gets no driven clock, so the test does not control its time.
    env.clock = threaded ? nullptr : &clock_;
    env.threaded = threaded;
    transports_.push_back(std::make_unique<SocketTransport>(params, sinks_.back().get(), env));
    SocketTransport* t = transports_.back().get();
    EXPECT_EQ(t->Start(), 0);
    return t;
  }
  // Finds the sink by the transport's position. A pointer that did not come from Make yields the
  // first sink, so at least one transport must have been made.
  RecordingSink& SinkOf(SocketTransport* t) {
    for (size_t i = 0; i < transports_.size(); ++i) {
      if (transports_[i].get() == t) return *sinks_[i];
    }
    return *sinks_.front();
  }
  // The host counts towards the limit: with a limit of 1 the session is full before anyone joins,
  // and with 8 there is room for seven joiners.
  SocketTransport* Host(uint32_t limit = 8) {
    SocketTransport* h = Make();
    EXPECT_EQ(h->CreateSession("Test Session", limit), 0);
    return h;
  }
  static std::string AddressOf(SocketTransport* host) {
    return "127.0.0.1:" + std::to_string(host->GetLocalUdpEndpoint().port);
  }

  // Steps every transport until `done` holds; bounded in rounds and by a 1 ms poll each.
  bool Pump(const std::vector<SocketTransport*>& ts, const std::function<bool()>& done, int rounds = 3000) {
    for (int i = 0; i < rounds; ++i) {
      for (SocketTransport* t : ts) t->Step();
      // Asked once per round, after all the given transports have stepped, so a predicate may have
      // side effects such as draining packets into a list.
      if (done()) return true;
      // Only the first transport waits, so the list must not be empty. Traffic for the others is
      // picked up in the next round, at most about a millisecond later.
      ts.front()->WaitForNetwork(1);
    }
    return false;
  }
  // Steps a fixed number of rounds: long enough for loopback traffic to land.
  void Settle(const std::vector<SocketTransport*>& ts, int rounds = 40) {
    // The predicate never holds, so all the rounds run. Tests use this to give an unwanted message
    // or a second copy time to show up before they check that none came.
    Pump(ts, [] { return false; }, rounds);
  }
  bool Join(SocketTransport* host, SocketTransport* joiner, const char* password = "") {
    if (joiner->ConnectTo(AddressOf(host).c_str(), password) != 0) return false;
    // Waits for the request to end either way, then tells success from refusal by the final state.
    // Only the joiner's state is checked, so the host may still have traffic to handle; tests that
    // need quiet call Settle afterwards.
    return Pump({host, joiner}, [&] { return joiner->GetState() != SocketTransport::kStateRequestSent; }) &&
           joiner->GetState() == SocketTransport::kStateConnected;
  }

  // Sends a payload whose first four bytes are the number, which Drain reads back; the rest is
  // filler. Sizes below 4 are raised to 4, and an empty node list means all nodes.
  static void SendNumbered(SocketTransport* from, uint32_t number, bool reliable, size_t size = 4,
                           std::vector<uint32_t> nodeIds = {}) {
    Packet* p = from->AllocPacket();
    ASSERT_NE(p, nullptr);
    p->SetHeader(1, 0, reliable ? 1 : 0, 0, 0xFFFF);
    std::vector<uint8_t> payload(std::max<size_t>(size, 4), 0xAB);
    std::memcpy(payload.data(), &number, 4);
    p->AppendPayload(payload.data(), payload.size());
    if (nodeIds.empty()) {
      p->GetDestinations()->SetAllNodes(true);
    } else {
      for (uint32_t id : nodeIds) p->GetDestinations()->AddNodeId(id);
    }
    // The packet belongs to the transport from here on and must not be touched again.
    ASSERT_TRUE(from->RoutePacket(p));
  }
  // Takes every received packet: {number, sender node, payload size}.
  struct Received {
    uint32_t number;
    uint32_t sender;
    size_t size;
  };
  static std::vector<Received> Drain(SocketTransport* t) {
    std::vector<Received> out;
    while (Packet* p = t->TakeIncoming()) {
      // Stays 0 for a payload shorter than four bytes, which random records can produce, so the
      // copy never reads past the payload.
      uint32_t n = 0;
      if (p->GetPayloadSize() >= 4) std::memcpy(&n, p->GetPayloadData(), 4);
      // The values are copied out before FreePacket, after which the packet may be reused. Leaving
      // out the free would upset the tests that compare pool counts.
      out.push_back({n, p->GetSenderNodeId(), p->GetPayloadSize()});
      t->FreePacket(p);
    }
    return out;
  }

  net::SocketHandle RawUdp() {
    // Binding to port 0 lets the system choose a free port, which LocalOf reads back; the handle
    // is kept so that TearDown closes it.
    net::SocketHandle s = net::kNoSocket;
    EXPECT_EQ(layer_.OpenUdp(&s), net::SocketError::Ok);
    EXPECT_EQ(layer_.Bind(s, {net::kLoopbackAddress, 0}), net::SocketError::Ok);
    raw_.push_back(s);
    return s;
  }
  net::Endpoint LocalOf(net::SocketHandle s) {
    net::Endpoint e;
    layer_.LocalAddress(s, &e);
    return e;
  }
  // The next datagram on a raw socket while stepping the transports; empty when none came.
  std::string RawReceive(net::SocketHandle s, const std::vector<SocketTransport*>& ts, net::Endpoint* from = nullptr) {
    std::vector<uint8_t> buffer(2048);
    std::string got;
    Pump(ts, [&] {
      size_t n = 0;
      net::Endpoint f;
      // Any result but Ok counts as nothing yet, so an error shows up as an empty string after
      // 1000 rounds.
      if (layer_.RecvFrom(s, buffer, &n, &f) != net::SocketError::Ok) return false;
      got.assign(reinterpret_cast<const char*>(buffer.data()), n);
      if (from != nullptr) *from = f;
      return true;
    }, 1000);
    return got;
  }

  // Members are destroyed in reverse order, so the clock and the sinks, declared before the
  // transports, outlive them even without TearDown. Keep this order.
  DrivenClock clock_;
  net::Sockets& layer_ = net::SystemSocketLayer();
  std::vector<std::unique_ptr<RecordingSink>> sinks_;
  std::vector<std::unique_ptr<SocketTransport>> transports_;
  std::vector<net::SocketHandle> raw_;
  bool wasTestMode_ = false;
  uint64_t refusedAtStart_ = 0;
};

// The host holds identifier 0 and counts as a member but not as a connection, so two joiners give
// identifiers 1 and 2, two connections and three members.
TEST_F(TransportSocketTest, JoinersGetIdentifiersInTurnAndBothStay) {
  SocketTransport* host = Host();
  SocketTransport* a = Make();
  SocketTransport* b = Make();
  ASSERT_TRUE(Join(host, a));
  ASSERT_TRUE(Join(host, b));
  EXPECT_EQ(a->GetLocalNodeId(), 1u);
  EXPECT_EQ(b->GetLocalNodeId(), 2u);
  EXPECT_EQ(host->GetLocalNodeId(), 0u);
  for (SocketTransport* j : {a, b}) {
    EXPECT_TRUE(HasLine(j->TakeLogLines(), "Added Node"));
    EXPECT_EQ(SinkOf(j).joinSteps, std::vector<std::string>{"Added Node"});
  }
  Settle({host, a, b});
  // Two joiners from 127.0.0.1 with different ports are two connections.
  EXPECT_EQ(host->GetConnectionCount(), 2u);
  EXPECT_EQ(host->GetMemberCount(), 3u);
}

TEST_F(TransportSocketTest, RefusalsReachTheJoinerAsItsConnectionResult) {
  struct Case {
    const char* what;
    const char* joinerName;
    uint32_t limit;
    uint8_t flag;
    const char* hostPassword;
    const char* password;
    int code;
  };
  // Each row spoils one condition and leaves the rest acceptable, so just one refusal can apply.
  // The limit of 1 is used up by the host itself, and flag 0 closes the session to joiners.
  const Case cases[] = {
      {"another application", "Other Game 2.000", 8, 1, "", "", SocketTransport::kRefuseWrongApplication},
      {"joins closed", kAppName, 8, 0, "", "", SocketTransport::kRefuseJoinsClosed},
      {"node limit reached", kAppName, 1, 1, "", "", SocketTransport::kRefuseFull},
      {"wrong password", kAppName, 8, 1, "secret", "guess", SocketTransport::kRefuseWrongPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SocketTransport* host = Host(c.limit);
    host->SetSessionFlag(c.flag);
    host->SetPassword(c.hostPassword);
    SocketTransport* joiner = Make(c.joinerName);
    ASSERT_EQ(joiner->ConnectTo(AddressOf(host).c_str(), c.password), 0);
    ASSERT_TRUE(Pump({host, joiner}, [&] { return joiner->GetState() == SocketTransport::kStateNone; }));
    EXPECT_EQ(joiner->TakeConnectResult(nullptr), c.code);
    // Taking the result clears it: the first call gives the refusal code and the second gives 0.
    EXPECT_EQ(joiner->TakeConnectResult(nullptr), 0);
    EXPECT_EQ(joiner->GetLocalNodeId(), SocketTransport::kNoNodeId);
    EXPECT_EQ(host->GetMemberCount(), 1u);
  }
}

// A plain socket stands in for the joiner so that the exact text of the answer can be checked; it
// carries the host's own name, not the one that was asked for.
TEST_F(TransportSocketTest, RequestWithAnotherNameIsDeniedWithTheHostsName) {
  SocketTransport* host = Host();
  net::SocketHandle raw = RawUdp();
  ASSERT_EQ(layer_.SendTo(raw, Bytes(HandshakeText::FormatRequest("Another")), host->GetLocalUdpEndpoint()),
            net::SocketError::Ok);
  EXPECT_EQ(RawReceive(raw, {host}), std::string("<<DWWsock>> TCPDeny2 (") + kAppName + ")");
}

TEST_F(TransportSocketTest, OfferIsTakenOnlyFromTheAskedHostAndOnlyForItsPort) {
  // The test plays the host: a UDP socket and a TCP listener.
  net::SocketHandle hostUdp = RawUdp();
  net::SocketHandle listener = net::kNoSocket;
  ASSERT_EQ(layer_.OpenTcp(&listener), net::SocketError::Ok);
  raw_.push_back(listener);
  ASSERT_EQ(layer_.Bind(listener, {net::kLoopbackAddress, 0}), net::SocketError::Ok);
  ASSERT_EQ(layer_.Listen(listener, 4), net::SocketError::Ok);
  // The listener has a port of its own, unrelated to the UDP socket's, so the joiner can learn it
  // only from the offer.
  const uint16_t listenPort = LocalOf(listener).port;

  SocketTransport* joiner = Make();
  ASSERT_EQ(joiner->ConnectTo(net::FormatEndpoint(LocalOf(hostUdp)).c_str(), ""), 0);
  net::Endpoint joinerUdp;
  // Receiving the request also reveals the joiner's UDP endpoint, which the offers below are sent
  // to.
  EXPECT_EQ(RawReceive(hostUdp, {joiner}, &joinerUdp), HandshakeText::FormatRequest(kAppName));

  // An offer from a third socket is ignored.
  net::SocketHandle third = RawUdp();
  // This offer carries the real listener port, so nothing but its sender gives a reason to ignore
  // it.
  ASSERT_EQ(layer_.SendTo(third, Bytes(HandshakeText::FormatInfo(0, net::kLoopbackAddress, listenPort)), joinerUdp),
            net::SocketError::Ok);
  Settle({joiner});
  EXPECT_EQ(joiner->GetConnectionCount(), 0u);
  EXPECT_EQ(joiner->GetState(), SocketTransport::kStateRequestSent);

  // The host's offer names another address: the joiner still connects to the host.
  ASSERT_EQ(layer_.SendTo(hostUdp, Bytes(HandshakeText::FormatInfo(3, 0x0A010203, listenPort)), joinerUdp),
            net::SocketError::Ok);
  net::SocketHandle accepted = net::kNoSocket;
  net::Endpoint peer;
  ASSERT_TRUE(Pump({joiner}, [&] { return layer_.Accept(listener, &accepted, &peer) == net::SocketError::Ok; }));
  raw_.push_back(accepted);
  EXPECT_EQ(peer.address, net::kLoopbackAddress);
  EXPECT_EQ(joiner->GetConnectionCount(), 1u);
}

TEST_F(TransportSocketTest, ReliableMessagesArriveCompleteAndInOrder) {
  SocketTransport* host = Host();
  SocketTransport* a = Make();
  ASSERT_TRUE(Join(host, a));
  // All 1000 messages are queued before anything is stepped, so the test covers a backlog and not
  // just one message at a time.
  for (uint32_t i = 0; i < 1000; ++i) SendNumbered(host, i, true);
  SendNumbered(a, 7, true);
  std::vector<Received> got;
  ASSERT_TRUE(Pump({host, a}, [&] {
    for (const Received& r : Drain(a)) got.push_back(r);
    // The joiner is drained while waiting, but the host's one message is left in its queue to be
    // counted here and inspected afterwards. The exact count checked next also catches duplicates
    // that have arrived by then.
    return got.size() >= 1000 && host->GetIncomingCount() == 1;
  }));
  ASSERT_EQ(got.size(), 1000u);
  for (uint32_t i = 0; i < 1000; ++i) {
    EXPECT_EQ(got[i].number, i);
    EXPECT_EQ(got[i].sender, 0u);
  }
  const std::vector<Received> atHost = Drain(host);
  ASSERT_EQ(atHost.size(), 1u);
  EXPECT_EQ(atHost[0].sender, 1u);
}

TEST_F(TransportSocketTest, UnreliableMessagesGoToTheirDestinationsBundledOrAlone) {
  SocketTransport* host = Host();
  SocketTransport* a = Make();
  SocketTransport* b = Make();
  ASSERT_TRUE(Join(host, a));
  ASSERT_TRUE(Join(host, b));
  Settle({host, a, b});

  // Every node, then node 2 alone.
  SendNumbered(host, 1, false);
  // Goes to node 2 alone, so a should end with message 1 and b with messages 1 and 2.
  SendNumbered(host, 2, false, 4, {2});
  host->FlushBundles(0);
  std::vector<Received> atA, atB;
  ASSERT_TRUE(Pump({host, a, b}, [&] {
    for (const Received& r : Drain(a)) atA.push_back(r);
    for (const Received& r : Drain(b)) atB.push_back(r);
    return atB.size() == 2;
  }));
  // By now b has both messages; the extra rounds give a wrongly addressed copy of message 2 time
  // to reach a, where the count of one would catch it.
  Settle({host, a, b});
  for (const Received& r : Drain(a)) atA.push_back(r);
  ASSERT_EQ(atA.size(), 1u);
  EXPECT_EQ(atA[0].number, 1u);
  EXPECT_EQ(atB[1].number, 2u);

  // 255 bytes travel in a bundle, 256 alone.
  struct Case {
    size_t size;
    uint64_t bundles;
  };
  for (const Case& c : {Case{255, 1}, Case{256, 0}}) {
    SCOPED_TRACE(c.size);
    // The counters run for the host's whole life, so the check uses differences: 255 bytes add one
    // bundle and one datagram, 256 bytes add one datagram and no bundle.
    const TransportCounters before = host->GetCounters();
    SendNumbered(host, 9, false, c.size, {1});
    host->FlushBundles(0);
    std::vector<Received> got;
    ASSERT_TRUE(Pump({host, a}, [&] {
      for (const Received& r : Drain(a)) got.push_back(r);
      return !got.empty();
    }));
    EXPECT_EQ(got[0].size, c.size);
    const TransportCounters after = host->GetCounters();
    EXPECT_EQ(after.bundlesSent - before.bundlesSent, c.bundles);
    EXPECT_EQ(after.datagramsSent - before.datagramsSent, 1u);
  }
}

TEST_F(TransportSocketTest, TwoNodesBehindOneConnectionReceiveOneCopy) {
  SocketTransport* host = Host();
  SocketTransport* a = Make();
  ASSERT_TRUE(Join(host, a));
  // On a joiner every member is reached through the host's connection.
  MemberRecord other;
  other.nodeId = 2;
  other.status = 2;
  // Places node 2 behind the joiner's single connection, so that nodes 0 and 2 share one route.
  // The messages below name both nodes and should still cross once each.
  ASSERT_NE(a->CreateMember(other, a->Lists().connections.GetEntry(0)), nullptr);
  SendNumbered(a, 5, true, 4, {0, 2});
  SendNumbered(a, 6, false, 4, {0, 2});
  a->FlushBundles(0);
  std::vector<Received> got;
  Pump({host, a}, [&] {
    for (const Received& r : Drain(host)) got.push_back(r);
    return got.size() >= 2;
  });
  Settle({host, a});
  for (const Received& r : Drain(host)) got.push_back(r);
  ASSERT_EQ(got.size(), 2u);
  // The reliable and the unreliable message may arrive in either order, so the sum 5 + 6 = 11 is
  // checked instead of positions. The count of two before it rules out second copies.
  EXPECT_EQ(got[0].number + got[1].number, 11u);
}

TEST_F(TransportSocketTest, FailedSendIsTriedSixTimesThenFreed) {
  SocketTransport* host = Host();
  SocketTransport* a = Make();
  ASSERT_TRUE(Join(host, a));
  // A second of the session first, so that the member records have been exchanged and
  // nothing else is sending.
  for (int i = 0; i < 10; ++i) {
    clock_.AdvanceSeconds(0.1);
    Settle({host, a}, 4);
  }
  // The baseline for the leak check at the end; it must be read after the exchanges have settled
  // and before SendNumbered takes a packet.
  const uint32_t packetsFree = a->Pools().Packets().GetFreeCount();
  // One failure more than the six tries, so that a seventh try would be visible. The failures are
  // not tied to a transport, which is why only a is stepped from here on: a send by the host could
  // use one up.
  net::FailNextSends(7);
  SendNumbered(a, 1, true);
  for (int attempt = 1; attempt <= 6; ++attempt) {
    SCOPED_TRACE(attempt);
    a->Step();
    // Each step uses up one failure: 6 remain after the first try and 1 after the sixth. The
    // packet waits in the delayed list between tries and is gone from it after the last.
    EXPECT_EQ(net::PendingSendFailures(), 7 - attempt);
    EXPECT_EQ(a->Lists().delayedOutgoing.GetCount(), attempt < 6 ? 1u : 0u);
    // Long enough for the next step to find the retry due; without the advance the clock would
    // stand still and no further try would come.
    clock_.AdvanceSeconds(0.75);
  }
  // Another 3 s of steps, in which a further try would use up the seventh failure.
  for (int i = 0; i < 4; ++i) {
    a->Step();
    clock_.AdvanceSeconds(0.75);
  }
  EXPECT_EQ(net::PendingSendFailures(), 1);
  EXPECT_EQ(a->Pools().Packets().GetFreeCount(), packetsFree);
  EXPECT_TRUE(HasLine(a->TakeLogLines(), "Error (injected"));
}

TEST_F(TransportSocketTest, StepTimeAndMaintenanceDecisions) {
  struct DtCase {
    double in, out;
  };
  // Steps are limited to 0 to 10 s. NaN needs a case of its own because it fails all ordered
  // comparisons and could slip through a plain clamp.
  for (const DtCase& c : {DtCase{12.0, 10.0}, DtCase{-1.0, 0.0}, DtCase{std::nan(""), 0.0}, DtCase{0.5, 0.5}}) {
    EXPECT_EQ(SocketTransport::ClampStepDt(c.in), c.out) << c.in;
  }
  using A = SocketTransport::MaintenanceAction;
  struct Case {
    double idle, sincePing;
    A action;
  };
  // With a time-out of 90 s, a ping needs both a long idle time (46 does, 44 does not) and a gap
  // since the last ping (20 does, 10 does not). Dropping needs more than the time-out: exactly 90
  // still pings, while 91 drops even right after a ping.
  const Case cases[] = {{46, 20, A::kPing}, {46, 10, A::kNone}, {44, 30, A::kNone}, {91, 0, A::kDrop}, {90, 50, A::kPing}};
  for (const Case& c : cases) {
    EXPECT_EQ(SocketTransport::DecideMaintenance(c.idle, c.sincePing, 90.0), c.action) << c.idle << " " << c.sincePing;
  }
}

TEST_F(TransportSocketTest, DrivenClockPingsAnIdleConnectionAndDropsADeadOne) {
  SocketTransport* host = Host();
  SocketTransport* a = Make();
  ASSERT_TRUE(Join(host, a));
  Settle({host, a});
  host->TakeLogLines();

  // Idle 46 s, last ping as old: the host pings and the joiner answers.
  clock_.AdvanceSeconds(46.0);
  host->Step();
  // The step length is capped at 10 s although 46 s went by. The ping that follows shows that idle
  // time is not added up from capped steps, or the connection would look only 10 s idle.
  EXPECT_EQ(host->GetLastStepDt(), 10.0);
  ASSERT_TRUE(Pump({host, a}, [&] { return host->GetPingValue(net::kLoopbackAddress) != 0 || !SinkOf(a).pings.empty(); }));
  Settle({host, a});
  ASSERT_EQ(SinkOf(a).pings.size(), 1u);
  EXPECT_EQ(SinkOf(a).pings[0], "Ping Request from 127.0.0.1");

  // The joiner falls silent for 91 s.
  clock_.AdvanceSeconds(91.0);
  // Only the host is stepped, so the joiner has no chance to answer before it is judged.
  host->Step();
  EXPECT_EQ(host->GetConnectionCount(), 0u);
  EXPECT_TRUE(HasLine(host->TakeLogLines(), "Maint Drop - conET=("));
  EXPECT_EQ(host->GetMemberCount(), 1u);
}

// An operator's shorter time-out frees a frozen joiner's seat in its time, not the default's,
// and the lines about it name the node and the address it came from.
TEST_F(TransportSocketTest, ASetTimeOutDropsASilentJoinerAndTheLinesNameIt) {
  SocketTransport* host = Host();
  SocketTransport* a = Make();
  ASSERT_TRUE(Join(host, a));
  Settle({host, a});
  ASSERT_EQ(host->SetConnectionTimeoutMs(20000), 0);
  const uint32_t node = a->GetLocalNodeId();
  const std::string address = host->GetNodeAddress(node);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
  EXPECT_EQ(host->GetNodeAddress(node + 100), "");
  host->TakeLogLines();

  // The limit is 20 s: at 19 s the seat is kept, and 2 s later the silence is 21 s, the figure the
  // log line must show. The joiner is not stepped in between, so nothing resets its silence.
  clock_.AdvanceSeconds(19.0);
  host->Step();
  EXPECT_EQ(host->GetConnectionCount(), 1u);
  clock_.AdvanceSeconds(2.0);
  host->Step();
  EXPECT_EQ(host->GetConnectionCount(), 0u);
  const std::vector<std::string> lines = host->TakeLogLines();
  // Built from the address read before the drop, since the host no longer knows it afterwards.
  const std::string who = "node " + std::to_string(node) + " at " + address;
  EXPECT_TRUE(HasLine(lines, "Maint Drop - conET=(")) << testing::PrintToString(lines);
  EXPECT_TRUE(HasLine(lines, who + " silent for 21.0 s")) << testing::PrintToString(lines);
  EXPECT_TRUE(HasLine(lines, "Dropping connection " + address + " of node " + std::to_string(node) + " (Maint Drop)"))
      << testing::PrintToString(lines);
  EXPECT_EQ(host->GetNodeAddress(node), "");
}

TEST_F(TransportSocketTest, ReturningJoinerReplacesItsStaleConnection) {
  SocketTransport* host = Host();
  SocketTransport* a = Make();
  ASSERT_TRUE(Join(host, a));
  Settle({host, a});
  const uint16_t port = a->GetLocalUdpEndpoint().port;
  a->Stop();  // as after a crash: no leave notice
  // Reusing the port makes the newcomer look to the host like the old connection. From another
  // port it would count as a second joiner, and the stale connection would remain beside it.
  SocketTransport* again = Make(kAppName, port);
  ASSERT_TRUE(Join(host, again));
  Settle({host, again});
  EXPECT_EQ(host->GetConnectionCount(), 1u);
  EXPECT_TRUE(HasLine(host->TakeLogLines(), "Duplicate connection"));
  // Identifiers are never reused within a session.
  EXPECT_EQ(again->GetLocalNodeId(), 2u);
}

TEST_F(TransportSocketTest, LeavingJoinerIsDroppedAtOnceAndRemovalsReachTheOthers) {
  SocketTransport* host = Host();
  SocketTransport* a = Make();
  SocketTransport* b = Make();
  ASSERT_TRUE(Join(host, a));
  ASSERT_TRUE(Join(host, b));
  Settle({host, a, b});

  EXPECT_EQ(a->LeaveSession(), 1);
  EXPECT_EQ(a->GetState(), SocketTransport::kStateNone);
  EXPECT_EQ(a->GetConnectionCount(), 0u);
  // The leaver is not stepped any more, so what the host learns of the leave must have gone out
  // within LeaveSession itself.
  ASSERT_TRUE(Pump({host, b}, [&] { return host->GetConnectionCount() == 1 && !SinkOf(b).removed.empty(); }));
  EXPECT_EQ(SinkOf(b).removed, std::vector<uint32_t>{1});

  // The host removes the other joiner: it is told to go.
  ASSERT_TRUE(host->RemoveNode(2));
  ASSERT_TRUE(Pump({host, b}, [&] { return b->GetState() == SocketTransport::kStateNone; }));
  EXPECT_EQ(b->GetConnectionCount(), 0u);
}

TEST_F(TransportSocketTest, ParkedThreadMovesNothingUntilResumed) {
  SocketTransport* host = Make(kAppName, 0, true);
  ASSERT_EQ(host->CreateSession("Threaded", 8), 0);
  SocketTransport* a = Make(kAppName, 0, true);
  ASSERT_EQ(a->ConnectTo(AddressOf(host).c_str(), ""), 0);
  // Waits in real time without calling Step, since the transports' own threads do the work here.
  // Polling no sockets serves as a 1 ms pause, and the condition is asked once more after the
  // deadline.
  auto waitFor = [&](const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) layer_.Poll({}, nullptr, 1);
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return a->GetState() == SocketTransport::kStateConnected; }, 5000));
  // Checked apart from the joiner's state because two threads are at work, and either side may
  // finish first.
  ASSERT_TRUE(waitFor([&] { return host->GetMemberCount() >= 2; }, 5000));
  // The sink hears of the join on the network thread, which may come a moment after the
  // state it reports.
  EXPECT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> l(SinkOf(a).mutex);
    return SinkOf(a).joinStepThread != std::thread::id();
  }, 5000));
  {
    // The sink hears of the join on the network thread, never on the owner's.
    std::lock_guard<std::mutex> l(SinkOf(a).mutex);
    EXPECT_NE(SinkOf(a).joinStepThread, std::this_thread::get_id());
    EXPECT_NE(SinkOf(a).joinStepThread, std::thread::id());
  }

  ASSERT_TRUE(host->SuspendNetworkThread());
  // Suspending a parked thread succeeds again and does not nest: the single resume below sets it
  // moving.
  EXPECT_TRUE(host->SuspendNetworkThread());
  SendNumbered(a, 1, true);
  SendNumbered(host, 2, true);
  // Expected to run its full 100 ms. The joiner's thread is still running, but the parked host
  // neither reads its message nor sends its own.
  EXPECT_FALSE(waitFor([&] { return host->GetIncomingCount() != 0 || a->GetIncomingCount() != 0; }, 100));
  host->ResumeNetworkThread();
  EXPECT_TRUE(waitFor([&] { return host->GetIncomingCount() == 1 && a->GetIncomingCount() == 1; }, 5000));
  Drain(host);
  Drain(a);
  // Stopping joins a parked thread.
  ASSERT_TRUE(a->SuspendNetworkThread());
  a->Stop();
  EXPECT_EQ(a->GetState(), SocketTransport::kStateNone);
}

TEST_F(TransportSocketTest, HostileInputDropsOnlyTheOffenderAndServiceGoesOn) {
  SocketTransport* host = Host();
  SocketTransport* good = Make();
  ASSERT_TRUE(Join(host, good));
  Settle({host, good});
  // A fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(155);

  // Random datagrams to the session port, some with the handshake tag or a record's shape.
  net::SocketHandle rogue = RawUdp();
  for (int burst = 0; burst < 100; ++burst) {
    for (int i = 0; i < 100; ++i) {
      std::vector<uint8_t> d(rng() % 300);
      for (uint8_t& b : d) b = static_cast<uint8_t>(rng());
      // A third of the datagrams start with the handshake tag, a third look like records if long
      // enough, and the rest stay pure noise.
      if (i % 3 == 0) {
        const std::string tag = HandshakeText::kTag;
        d.insert(d.begin(), tag.begin(), tag.end());
      } else if (i % 3 == 1 && d.size() >= 8) {
        d[0] = 4;
        d[1] = 0;
        // The record shape is a two-byte header length (4), a two-byte payload length, then the
        // header, which leaves size minus 8 for the payload. The length is cut to one byte: 108
        // bytes announce 100, but 299 bytes announce 35 instead of 291, so long ones carry surplus
        // bytes.
        d[2] = static_cast<uint8_t>(d.size() - 8);
        d[3] = 0;
      }
      layer_.SendTo(rogue, d, host->GetLocalUdpEndpoint());
    }
    Settle({host}, 3);
    Drain(host);
  }

  // A connected peer sends random records, then one announcing 65,535 bytes.
  net::SocketHandle stream = net::kNoSocket;
  ASSERT_EQ(layer_.OpenTcp(&stream), net::SocketError::Ok);
  raw_.push_back(stream);
  // The host accepts streams on the same port number as its datagrams.
  net::Endpoint listener{net::kLoopbackAddress, host->GetLocalUdpEndpoint().port};
  // The result is not checked here; the connection is taken as made when the host counts two.
  layer_.Connect(stream, listener);
  ASSERT_TRUE(Pump({host}, [&] { return host->GetConnectionCount() == 2; }));
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> payload(rng() % 1025);
    for (uint8_t& b : payload) b = static_cast<uint8_t>(rng());
    ByteWriter w;
    w.U16(4);
    w.U16(static_cast<uint16_t>(payload.size()));
    w.U8(static_cast<uint8_t>(rng() | 1));  // application packets
    w.U8(static_cast<uint8_t>(rng()));
    w.U8(static_cast<uint8_t>(rng()));
    w.U8(static_cast<uint8_t>(rng()));
    w.Bytes().insert(w.Bytes().end(), payload.begin(), payload.end());
    size_t sent = 0;
    // A full send buffer makes Send fail, so it is tried again while the host steps and reads.
    ASSERT_TRUE(Pump({host}, [&] { return layer_.Send(stream, w.Bytes(), &sent) == net::SocketError::Ok; }, 100));
    // A partial send would shift the record boundaries, and all later records would be read from
    // the wrong place.
    ASSERT_EQ(sent, w.Size());
    if (i % 20 == 0) {
      Settle({host}, 2);
      Drain(host);
    }
  }
  // Only the prefix and header are sent, with FF FF as the payload length. The connection must
  // therefore fall on the announced size, without waiting for 65,535 bytes to arrive.
  const uint8_t huge[] = {4, 0, 0xFF, 0xFF, 1, 0, 0, 0};
  size_t sent = 0;
  ASSERT_EQ(layer_.Send(stream, huge, &sent), net::SocketError::Ok);
  ASSERT_TRUE(Pump({host}, [&] {
    Drain(host);
    // One connection left means that the good joiner's has survived.
    return host->GetConnectionCount() == 1;
  }));
  EXPECT_TRUE(HasLine(host->TakeLogLines(), "Oversized record"));
  EXPECT_GT(host->GetCounters().malformed, 0u);

  // The good joiner is still served both ways.
  for (uint32_t i = 0; i < 10; ++i) SendNumbered(good, i, true);
  std::vector<Received> got;
  ASSERT_TRUE(Pump({host, good}, [&] {
    for (const Received& r : Drain(host)) got.push_back(r);
    return got.size() == 10;
  }));
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(got[i].number, i);
  EXPECT_EQ(good->GetState(), SocketTransport::kStateConnected);
}

// Two games on one computer with one "Port Start": the second's session and a joiner's socket
// take the next free ports of the range, and a range with nothing free refuses at once.
TEST_F(TransportSocketTest, APortHeldByAnotherGameGivesTheNextFreeOne) {
  SocketTransport* first = Host();
  const uint16_t held = first->GetLocalUdpEndpoint().port;
  ASSERT_NE(held, 0);
  SocketTransport* second = Make(kAppName, held);
  ASSERT_EQ(second->CreateSession("Second Session", 8), 0);
  const uint16_t taken = second->GetLocalUdpEndpoint().port;
  EXPECT_GT(taken, held);
  // The range starts at the requested port and covers kPortRange ports, so the last candidate is
  // held + kPortRange - 1.
  EXPECT_LT(taken, held + SocketTransport::kPortRange);
  EXPECT_TRUE(HasLine(second->TakeLogLines(), "is in use: using port"));

  // A joiner from the same start port joins the first game from a port of its own.
  SocketTransport* joiner = Make(kAppName, held);
  ASSERT_TRUE(Join(first, joiner));
  EXPECT_NE(joiner->GetLocalUdpEndpoint().port, held);

  // Every port of a range held: the session is refused, and says why.
  std::vector<net::SocketHandle> holders;
  net::Sockets& sockets = net::SystemSocketLayer();
  uint16_t base = 0;
  // The system picks a port and the test then tries to hold the rest of the range above it. Any of
  // those may be in use by another program, so it starts over with a new port up to 20 times; base
  // stays 0 until a whole range is held.
  for (int attempt = 0; attempt < 20 && base == 0; ++attempt) {
    for (net::SocketHandle s : holders) sockets.Close(s);
    holders.clear();
    net::SocketHandle probe = net::kNoSocket;
    ASSERT_EQ(sockets.OpenUdp(&probe), net::SocketError::Ok);
    net::Endpoint local;
    ASSERT_EQ(sockets.Bind(probe, net::Endpoint{net::kAnyAddress, 0}), net::SocketError::Ok);
    sockets.LocalAddress(probe, &local);
    holders.push_back(probe);
    // Such a range would run past the highest port number, so another start is tried; the probe is
    // closed at the top of the next attempt.
    if (local.port + SocketTransport::kPortRange > 0xFFFF) continue;
    bool all = true;
    // The counter is 32 bits wide, so it can pass 65,535 without wrapping round to 0.
    for (uint32_t p = local.port + 1u; p < local.port + SocketTransport::kPortRange && all; ++p) {
      net::SocketHandle s = net::kNoSocket;
      all = sockets.OpenUdp(&s) == net::SocketError::Ok &&
            sockets.Bind(s, net::Endpoint{net::kAnyAddress, static_cast<uint16_t>(p)}) == net::SocketError::Ok;
      // Kept even when the bind failed, so that an opened socket is closed in any case.
      if (s != net::kNoSocket) holders.push_back(s);
    }
    if (all) base = local.port;
  }
  ASSERT_NE(base, 0) << "no range of free ports to hold";
  SocketTransport* crowded = Make(kAppName, base);
  EXPECT_NE(crowded->CreateSession("Crowded", 8), 0);
  EXPECT_TRUE(HasLine(crowded->TakeLogLines(), "No free port"));
  // These handles are not in raw_, so TearDown would not close them.
  for (net::SocketHandle s : holders) sockets.Close(s);
}
// Every packet read gives back what it took from the pools: junk, truncated and bit-flipped
// records and a joiner's real messages alike leave the pools' object counts as they were, all
// free again (a reader that dropped a packet's address list made a flood grow the server's
// memory by its blocks, never to come back).
TEST_F(TransportSocketTest, ReadingPacketsTakesNothingLastingFromThePools) {
  SocketTransport* host = Host();
  SocketTransport* a = Make();
  ASSERT_TRUE(Join(host, a));
  Settle({host, a});
  net::SocketHandle raw = RawUdp();
  const net::Endpoint to = host->GetLocalUdpEndpoint();
  std::mt19937 rng(184);
  // A well-formed record to cut and flip: a four-byte prefix, a one-byte header, a payload.
  const std::vector<uint8_t> real = {1, 0, 8, 0, 0x81, 1, 2, 3, 4, 5, 6, 7, 8};
  std::vector<uint8_t> d(700);
  size_t received = 0;
  // Cycles through noise of 1 to 600 bytes, the record cut to 1 to 13 bytes, and the whole record
  // with one bit flipped. A cut to 13 leaves it whole, so some of these are valid.
  auto flood = [&](int count) {
    for (int i = 0; i < count; ++i) {
      size_t n = 0;
      if (i % 3 == 0) {
        n = 1 + rng() % 600;
        for (size_t k = 0; k < n; ++k) d[k] = static_cast<uint8_t>(rng());
      } else {
        n = i % 3 == 1 ? 1 + rng() % real.size() : real.size();
        std::copy(real.begin(), real.begin() + static_cast<long>(n), d.begin());
        if (i % 3 == 2) d[rng() % n] ^= static_cast<uint8_t>(1u << (rng() % 8));
      }
      layer_.SendTo(raw, std::span<const uint8_t>(d.data(), n), to);
      // Each 50 datagrams a real message is sent and both transports step, so the host reads as it
      // goes and the socket's queue does not grow without end. For 30,000 datagrams that makes 600
      // real messages, half of them reliable.
      if (i % 50 == 49) {
        SendNumbered(a, static_cast<uint32_t>(i), i % 100 == 99);
        for (SocketTransport* t : {host, a}) t->Step();
        received += Drain(host).size();
      }
    }
    // The remaining traffic has to be read and drained before the pools are counted, as packets
    // still waiting in the host's queue would not be free.
    Settle({host, a});
    received += Drain(host).size();
  };
  flood(30000);
  EXPECT_GT(host->GetCounters().malformed, 10000u);
  EXPECT_GT(received, 550u);  // the real messages came through the junk (a few unreliable lost)
  // Nothing is held once the traffic is read, and the pools are no larger than a busy
  // moment's peak: 20,000 junk datagrams leaked 20,000 address lists.
  TransportPools& pools = host->Pools();
  // Equal counts mean that no object is in use. Growth by a leak would show as more objects than
  // free ones.
  EXPECT_EQ(pools.Packets().GetFreeCount(), pools.Packets().GetObjectCount());
  EXPECT_EQ(pools.AddressLists().GetFreeCount(), pools.AddressLists().GetObjectCount());
  EXPECT_LT(pools.AddressLists().GetObjectCount(), 512u);
}

}  // namespace
