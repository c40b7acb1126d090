// The transport library's API over 127.0.0.1: start and stop with the registry, the result
// codes, the session description, member records, session search and time synchronisation.
// Transports are stepped by the test with a driven clock; every wait is bounded.
#include "net/transport/driftwire_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/timer/tick_clock.h"
#include "net/transport/address_list.h"
#include "net/transport/control_payloads.h"

namespace {

using namespace driftwire;

// Shared by each transport started here, whether through Open or constructed directly.
constexpr const char* kApiAppName = "Vortrek Api 1.000";

// A clock that stands still until a test moves it, so round trips and reply ages are exact however
// long the real network takes. At 1000000 ticks per second one tick is a microsecond.
class ApiClock final : public TickClock {
 public:
  uint64_t Frequency() const override { return 1000000; }
  uint64_t ReadCounter() const override { return now_.load(); }
  uint64_t ReadTimeStamp() const override { return now_.load(); }
  // Fractions of a microsecond are cut off: 0.0125 s adds 12500 ticks. The step must not be
  // negative, because the count is unsigned.
  void AdvanceSeconds(double s) { now_ += static_cast<uint64_t>(s * 1e6); }

 private:
  std::atomic<uint64_t> now_{1000};
};

// Records what the transport told its owner; a time request is answered with three bytes.
struct ApiSink : TransportEventSink {
  std::thread::id ownerThread = std::this_thread::get_id();
  int started = 0, stopping = 0, timeRequests = 0, queriesAnswered = 0;
  std::vector<std::string> found;
  std::map<uint32_t, std::vector<uint8_t>> memberData;  // by node identifier
  std::vector<uint32_t> memberRemoved;
  void OnStarted() override { ++started; }
  void OnStopping() override { ++stopping; }
  // The counter lets a test wait until the host has handled a given request before it moves the
  // clock. The three bytes travel with the reply and come out of TakeTimeSync.
  bool OnTimeRequest(TimeReply& reply) override {
    ++timeRequests;
    reply.extra = {1, 2, 3};
    return true;
  }
  // Each report is appended, repeats included, so a second search shows up here even when the
  // transport's own list of found sessions does not grow.
  void OnSessionFound(const SessionDesc& desc, uint32_t, const char* address) override {
    found.push_back(std::string(desc.name) + "@" + address);
  }
  void OnSessionQueryAnswered(const char*) override { ++queriesAnswered; }
  void OnMemberData(uint32_t, uint32_t nodeId, const uint8_t* data, size_t length) override {
    // A length of zero means that the node's data is gone. The entry is erased, not left empty, so
    // a lookup by identifier then fails.
    if (length == 0) {
      memberRemoved.push_back(nodeId);
      memberData.erase(nodeId);
    } else {
      memberData[nodeId].assign(data, data + length);
    }
  }
};

// Runs several transports in one process on one shared clock. Open starts them without threads,
// Host and Join build a session, and Pump is what makes them move. TearDown stops those still
// running and checks that the registry and the refused count are back at their starting values.
class TransportApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Test mode is process-wide, so the old value is kept for TearDown. The two counts are taken
    // as baselines because neither has to be zero when a test begins.
    wasTestMode_ = net::IsTestMode();
    net::SetTestMode(true);
    refusedAtStart_ = net::RefusedCount();
    registeredAtStart_ = RegisteredHandleCount();
  }
  void TearDown() override {
    for (DriftwireHandle& h : handles_) {
      // Stop nulls the handle it is given, so a slot that a test has already stopped is skipped
      // here.
      if (h != nullptr) Stop(&h);
    }
    EXPECT_EQ(RegisteredHandleCount(), registeredAtStart_);
    EXPECT_EQ(net::RefusedCount(), refusedAtStart_);
    net::SetTestMode(wasTestMode_);
  }

  // The result refers to an element of handles_, and a later Open may reallocate that vector.
  // Tests that open more than one transport therefore copy the handle. A reference is kept only
  // where the fixture's own slot must become null. Port 0 lets the system choose a free port.
  DriftwireHandle& Open(uint16_t port = 0) {
    StartParams params;
    InitStartParams(&params);
    params.SetApplicationName(kApiAppName);
    params.port = port;
    // Sink and handle share one index, which SinkOf relies on. The sink is held by pointer so that
    // its address, passed to Start, stays valid while the vector grows.
    sinks_.push_back(std::make_unique<ApiSink>());
    handles_.push_back(nullptr);
    TransportEnvironment env;
    env.clock = &clock_;
    env.threaded = false;
    EXPECT_TRUE(Start(params, sinks_.back().get(), &handles_.back(), env));
    return handles_.back();
  }
  // Finds the sink by the handle's position. A stopped handle is null in its slot and no longer
  // matches, so a test must take its sink before calling Stop. An unknown handle falls back to the
  // first sink.
  ApiSink& SinkOf(DriftwireHandle h) {
    for (size_t i = 0; i < handles_.size(); ++i) {
      if (handles_[i] == h) return *sinks_[i];
    }
    return *sinks_.front();
  }
  DriftwireHandle Host(const char* password = "", uint8_t maxNodes = 8) {
    DriftwireHandle h = Open();
    SessionDesc desc;
    desc.SetName("Api Race");
    desc.maxNodes = maxNodes;
    StartParams params;
    EXPECT_EQ(HostSession(h, params, desc, password), 0);
    SetSessionFlag(h, 1);
    return h;
  }
  // Hosts are opened on port 0, so the real port has to be read back from the socket.
  static std::string AddressOf(DriftwireHandle host) {
    return "127.0.0.1:" + std::to_string(host->GetLocalUdpEndpoint().port);
  }
  // Each round moves the clock if asked, steps the listed transports, tests the condition and then
  // waits briefly on the first one, so the list must not be empty. Transports left out do not
  // move, which the time test uses to hold a reply back. The condition runs once per round and may
  // have side effects such as draining a queue.
  bool Pump(const std::vector<DriftwireHandle>& hs, const std::function<bool()>& done, int rounds = 3000,
            double advance = 0.0) {
    for (int i = 0; i < rounds; ++i) {
      if (advance > 0.0) clock_.AdvanceSeconds(advance);
      for (DriftwireHandle h : hs) h->Step();
      if (done()) return true;
      hs.front()->WaitForNetwork(1);
    }
    return false;
  }
  // Waits until the joiner's request has been decided either way, then tells acceptance from
  // refusal by the final state. Only the joiner's side is checked; the host's count may need
  // further steps.
  bool Join(DriftwireHandle host, DriftwireHandle joiner, const char* password = "") {
    if (ConnectTo(joiner, AddressOf(host).c_str(), password) != 0) return false;
    return Pump({host, joiner}, [&] { return GetConnectionState(joiner) != SocketTransport::kStateRequestSent; }) &&
           GetConnectionState(joiner) == SocketTransport::kStateConnected;
  }

  ApiClock clock_;
  std::vector<std::unique_ptr<ApiSink>> sinks_;
  std::vector<DriftwireHandle> handles_;
  bool wasTestMode_ = false;
  uint64_t refusedAtStart_ = 0;
  uint32_t registeredAtStart_ = 0;
};

TEST_F(TransportApiTest, StartStopAndTheRegistry) {
  StartParams params;
  InitStartParams(&params);
  EXPECT_EQ(params.kind, 1u);
  EXPECT_EQ(params.port, 3397);
  EXPECT_EQ(params.second, 472);
  params.kind = 2;
  // Starts as a non-null value that is never dereferenced, so the check below proves that a failed
  // Start writes null.
  DriftwireHandle h = reinterpret_cast<DriftwireHandle>(&params);
  EXPECT_FALSE(Start(params, nullptr, &h));
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(RegisteredHandleCount(), registeredAtStart_);

  DriftwireHandle& started = Open();
  EXPECT_EQ(SinkOf(started).started, 1);
  EXPECT_EQ(RegisteredHandleCount(), registeredAtStart_ + 1);

  // A transport the registry does not list is neither stopped nor destroyed.
  StartParams own;
  own.SetApplicationName(kApiAppName);
  SocketTransport unlisted(own, nullptr, TransportEnvironment{nullptr, &clock_, false});
  DriftwireHandle u = &unlisted;
  EXPECT_FALSE(Stop(&u));
  EXPECT_EQ(u, &unlisted);

  // Taken before Stop, which nulls the slot that SinkOf searches.
  ApiSink& sink = SinkOf(started);
  EXPECT_TRUE(Stop(&started));
  EXPECT_EQ(started, nullptr);
  EXPECT_EQ(sink.stopping, 1);
  EXPECT_EQ(RegisteredHandleCount(), registeredAtStart_);
}

TEST_F(TransportApiTest, ResultCodes) {
  DriftwireHandle host = Host("abcdefghijklmnopqrst");
  DriftwireHandle joiner = Open();
  // An address without a port is turned down with 1.
  EXPECT_EQ(ConnectTo(joiner, "127.0.0.1", ""), 1);
  // The size is capped, and the call returns the value now in effect: 5000 becomes 1024.
  EXPECT_EQ(SetBundleSize(host, 5000), 1024);
  EXPECT_EQ(host->GetBundleSize(), 1024u);
  // The password keeps 16 characters: the joiner's first 16 are enough.
  ASSERT_TRUE(Join(host, joiner, "abcdefghijklmnop"));

  char buffer[10];
  // The length is the buffer's capacity going in and the message size coming out, so it is set
  // again before each call.
  size_t length = sizeof buffer;
  EXPECT_EQ(ReceiveMessage(joiner, buffer, &length), kNothingWaiting);
  // The result reads the other way round from its name: 1 means nothing is waiting, 0 means a
  // message is.
  EXPECT_EQ(HasPendingIncoming(joiner), 1);
  const uint8_t twenty[20] = {9};
  EXPECT_EQ(SendMessage(host, twenty, sizeof twenty, nullptr, true, 0, 0xFFFF, false), kOk);
  ASSERT_TRUE(Pump({host, joiner}, [&] { return HasPendingIncoming(joiner) == 0; }));
  length = sizeof buffer;
  // Twenty bytes do not fit into ten. The message is dropped, not kept for a larger buffer, so the
  // next call finds nothing waiting.
  EXPECT_EQ(ReceiveMessage(joiner, buffer, &length), kBufferTooSmall);
  EXPECT_EQ(length, 0u);
  length = sizeof buffer;
  EXPECT_EQ(ReceiveMessage(joiner, buffer, &length), kNothingWaiting);

  std::vector<uint8_t> big(kMaxMessageSize + 1);
  EXPECT_EQ(SendMessage(host, big.data(), big.size(), nullptr, true, 0, 0, false), kFailed);

  SessionDesc desc;
  ASSERT_EQ(GetSessionDesc(host, &desc), 0);
  EXPECT_STREQ(desc.name, "Api Race");
  EXPECT_EQ(desc.udpPort, host->GetLocalUdpEndpoint().port);
  // Leaving gives 1 here, not 0. The description can still be read afterwards, but its name and
  // user data are empty.
  EXPECT_EQ(LeaveSession(host), 1);
  ASSERT_EQ(GetSessionDesc(host, &desc), 0);
  EXPECT_STREQ(desc.name, "");
  EXPECT_EQ(desc.userDataLength, 0);
  EXPECT_EQ(GetConnectionState(host), 0);
}

TEST_F(TransportApiTest, MessagesReachTheListedNodesWithTheirSender) {
  DriftwireHandle host = Host();
  DriftwireHandle a = Open();
  DriftwireHandle b = Open();
  ASSERT_TRUE(Join(host, a));
  ASSERT_TRUE(Join(host, b));
  AddressList* onlyB = AllocAddressList(host);
  // Identifiers follow the order of joining: the host is 0, a is 1 and b is 2.
  onlyB->AddNodeId(2);
  const uint8_t all[4] = {1}, one[4] = {2};
  EXPECT_EQ(SendMessage(host, all, 4, nullptr, false, 1, 7, false), kOk);
  EXPECT_EQ(SendMessage(host, one, 4, onlyB, true, 1, 7, false), kOk);
  // Freed before the receivers are stepped, so delivery must not depend on the list still
  // existing.
  FreeAddressList(host, onlyB);
  FlushBundles(host, 0);
  std::map<DriftwireHandle, std::vector<uint8_t>> got;
  // The condition itself drains both queues into got. The result of Pump is not asserted, because
  // the checks below show which node is short of a message.
  Pump({host, a, b}, [&] {
    for (DriftwireHandle h : {a, b}) {
      uint8_t buffer[16];
      size_t length = sizeof buffer;
      uint32_t sender = 99;
      while (ReceiveMessage(h, buffer, &length, &sender) == kOk) {
        EXPECT_EQ(sender, 0u);
        got[h].push_back(buffer[0]);
        length = sizeof buffer;
      }
    }
    return got[a].size() == 1 && got[b].size() == 2;
  }, 300);
  EXPECT_EQ(got[a], std::vector<uint8_t>{1});
  // Only the number is checked for b; the order of the two messages is left open.
  ASSERT_EQ(got[b].size(), 2u);
}

TEST_F(TransportApiTest, DescriptionAndRecordsReachEveryNode) {
  DriftwireHandle host = Host();
  DriftwireHandle a = Open();
  DriftwireHandle b = Open();
  ASSERT_TRUE(Join(host, a));
  ASSERT_TRUE(Join(host, b));

  SessionDesc desc;
  desc.SetName("Renamed");
  desc.maxNodes = 8;
  const uint8_t data[3] = {5, 6, 7};
  SetSessionDescData(&desc, data, sizeof data);
  EXPECT_EQ(SetSessionDesc(host, desc), 0);
  // Only the host set the description, so both joiners are polled until the new name has reached
  // them.
  ASSERT_TRUE(Pump({host, a, b}, [&] {
    SessionDesc seenA, seenB;
    GetSessionDesc(a, &seenA);
    GetSessionDesc(b, &seenB);
    return std::strcmp(seenA.name, "Renamed") == 0 && std::strcmp(seenB.name, "Renamed") == 0;
  }));
  SessionDesc seen;
  GetSessionDesc(b, &seen);
  uint8_t out[8];
  size_t outLength = sizeof out;
  ASSERT_TRUE(GetSessionDescData(&seen, out, &outLength));
  EXPECT_EQ(outLength, 3u);
  EXPECT_EQ(out[2], 7);
  EXPECT_EQ(GetLocalStatus(a), SocketTransport::kStatusInSession);

  // Each node's record, then a second one that replaces it; the send step runs every
  // 0.333 s of the driven clock, so 0.5 s is two updates.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::vector<DriftwireHandle> all{host, a, b};
    for (size_t i = 0; i < all.size(); ++i) {
      // The second byte carries the round, which is how the condition below tells the replacing
      // record from the first one.
      const uint8_t record[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(round)};
      EXPECT_EQ(PutSessionRecord(all[i], record, sizeof record), 0);
    }
    // Holds once every node's sink has the current round's record of all three nodes, its own
    // included.
    auto complete = [&] {
      for (DriftwireHandle h : all) {
        const ApiSink& s = SinkOf(h);
        for (uint32_t id = 0; id < 3; ++id) {
          auto it = s.memberData.find(id);
          if (it == s.memberData.end() || it->second.size() != 2 || it->second[1] != round) return false;
        }
      }
      return true;
    };
    // Loopback delivery takes a few passes; the clock moves 0.5 s in all.
    ASSERT_TRUE(Pump(all, complete, 40, 0.5 / 40));
    for (DriftwireHandle h : all) {
      MemberRecord r;
      // The loop ends at the first index without a record. It checks the size of each record, not
      // how many there are.
      for (uint32_t n = 0; GetSessionRecord(h, n, &r); ++n) EXPECT_EQ(r.data.size(), 2u);
    }
  }
}

TEST_F(TransportApiTest, SearchFindsTheHostOverTheBroadcastSetting) {
  DriftwireHandle host = Host();
  // SearchSessions takes no port, so the searcher is opened on the host's port number for the
  // query to reach it.
  DriftwireHandle searcher = Open(host->GetLocalUdpEndpoint().port);
  EXPECT_FALSE(SetBroadcastAddress(searcher, "127.0.0"));
  ASSERT_TRUE(SetBroadcastAddress(searcher, "127.0.0.1"));
  clock_.AdvanceSeconds(1.0);
  ASSERT_TRUE(SearchSessions(searcher));
  // These 20 ms pass between the query and its reply, and the clock then stands still. The ping is
  // half the round trip, hence the 10 expected below.
  clock_.AdvanceSeconds(0.02);
  ASSERT_TRUE(Pump({host, searcher}, [&] { return GetFoundSessionCount(searcher) == 1; }));
  SessionDesc found;
  ASSERT_TRUE(GetFoundSession(searcher, 0, &found));
  EXPECT_STREQ(found.name, "Api Race");
  EXPECT_EQ(found.address, net::kLoopbackAddress);
  uint32_t ping = 0;
  searcher->GetFoundSession(0, &found, &ping);
  EXPECT_EQ(ping, 10u);
  EXPECT_EQ(SinkOf(searcher).found, std::vector<std::string>{"Api Race@127.0.0.1"});
  EXPECT_EQ(SinkOf(host).queriesAnswered, 1);
  // A second search keeps one entry per host.
  ASSERT_TRUE(SearchSessions(searcher));
  // The sink has heard of the host twice by now, while the transport's own list still holds it
  // once.
  ASSERT_TRUE(Pump({host, searcher}, [&] { return SinkOf(searcher).found.size() == 2; }));
  EXPECT_EQ(GetFoundSessionCount(searcher), 1u);
}

TEST_F(TransportApiTest, TimeSyncTakesOnlyTheLastRequestsTimelyReply) {
  DriftwireHandle host = Host();
  DriftwireHandle a = Open();
  ASSERT_TRUE(Join(host, a));
  SetNetworkTime(host, 500.0f);
  float time = 0;
  uint8_t extra[8];
  size_t extraLength = sizeof extra;
  EXPECT_FALSE(TakeTimeSync(a, &time, extra, &extraLength));

  // Request 1 is answered after request 2 went out: ignored.
  ASSERT_EQ(RequestTimeSync(a), 0);
  // Only the host is stepped, so its first reply stays unread at a until the second request has
  // gone out.
  ASSERT_TRUE(Pump({host}, [&] { return SinkOf(host).timeRequests == 1; }));
  ASSERT_EQ(RequestTimeSync(a), 0);
  // The condition never holds, so all 30 rounds run and a has time to read the late reply and
  // discard it.
  Pump({a}, [] { return false; }, 30);
  EXPECT_FALSE(TakeTimeSync(a, &time, extra, &extraLength));
  // Request 2's reply, 0.1 s round trip: the host's time plus half of it.
  ASSERT_TRUE(Pump({host}, [&] { return SinkOf(host).timeRequests == 2; }));
  // The clock has not moved since the host answered, so this equals the time in its reply. The 0.1
  // s added next is the whole round trip, and a ends up at hostTime + 0.05.
  const float hostTime = GetNetworkTime(host);
  clock_.AdvanceSeconds(0.1);
  ASSERT_TRUE(Pump({a}, [&] { return TakeTimeSync(a, &time, extra, &extraLength); }));
  EXPECT_NEAR(time, hostTime + 0.05f, 1e-3);
  ASSERT_EQ(extraLength, 3u);
  EXPECT_EQ(extra[2], 3);

  // A reply 2.0 s after its request is ignored.
  ASSERT_EQ(RequestTimeSync(a), 0);
  ASSERT_TRUE(Pump({host}, [&] { return SinkOf(host).timeRequests == 3; }));
  // The reply is already on its way and waits while the clock moves. Its age counts from the
  // request, so exactly 2.0 s is already too old.
  clock_.AdvanceSeconds(2.0);
  Pump({a}, [] { return false; }, 30);
  EXPECT_FALSE(TakeTimeSync(a, &time, extra, &extraLength));
}

TEST_F(TransportApiTest, ExitHookStopsListedHandlesAndPeersSeeTheLeave) {
  // The host is not listed, so that it outlives the hook.
  StartParams params;
  params.SetApplicationName(kApiAppName);
  params.port = 0;
  SocketTransport host(params, nullptr, TransportEnvironment{nullptr, &clock_, false});
  ASSERT_EQ(host.Start(), 0);
  ASSERT_EQ(host.CreateSession("Unlisted", 8), 0);
  // A reference to the fixture's slot, because the test has to clear that slot itself further
  // down.
  DriftwireHandle& a = Open();
  ASSERT_TRUE(Join(&host, a));
  // The joiner can be connected before the host has counted it, so the host is stepped until it
  // has.
  ASSERT_TRUE(Pump({&host}, [&] { return host.GetConnectionCount() == 1; }));
  ASSERT_EQ(RegisteredHandleCount(), registeredAtStart_ + 1);

  StopAllRegistered();  // as at process exit
  // StopAllRegistered is given no handle to null. Without this line TearDown would call Stop on a
  // transport that has already been stopped.
  a = nullptr;
  EXPECT_EQ(RegisteredHandleCount(), 0u);
  // The clock stands still during this wait, so the connection goes because of the leave and not
  // through a timeout on that clock. The one member left is the host itself.
  ASSERT_TRUE(Pump({&host}, [&] { return host.GetConnectionCount() == 0; }));
  EXPECT_EQ(host.GetMemberCount(), 1u);
  // The hook empties the whole registry, including anything listed before this test, so the
  // baseline that TearDown compares with becomes zero.
  registeredAtStart_ = 0;
}

}  // namespace
