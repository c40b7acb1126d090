// SocketTransport: the transport over platform/net's sockets. One UDP socket carries the
// handshake texts, unreliable packets, bundles and pings; one TCP connection per peer carries
// the reliable records. A network thread moves packets between the sockets and the queues;
// the owner's thread calls the operations below. With `threaded` off no thread runs and the
// owner (a test or fuzz target) drives the loop body with Step().
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/timer/timer.h"
#include "net/transport/node_manager.h"
#include "net/transport/start_params.h"
#include "net/transport/transport_lists.h"
#include "net/transport/transport_pools.h"
#include "platform/net/net_layer.h"

class TransportEventSink;
class TickClock;

struct TransportEnvironment {
  net::Sockets* sockets = nullptr;      // null: the system's sockets
  const TickClock* clock = nullptr;     // null: the system's clock
  bool threaded = true;
};

// What the transport counted, for traces, tests and benchmarks.
struct TransportCounters {
  uint64_t datagramsSent = 0;   // every datagram, bundles and lone packets
  uint64_t bundlesSent = 0;
  uint64_t recordsSent = 0;     // records written into TCP connections
  uint64_t malformed = 0;       // datagrams, records and payloads refused
  uint64_t incomingDropped = 0; // application packets over the incoming limit
};

class SocketTransport final : public NodeManager {
 public:
  // The transport's states.
  static constexpr int kStateNone = 0;
  static constexpr int kStateRequestSent = 1;
  static constexpr int kStateConnected = 3;
  static constexpr int kStateHosting = 4;

  // Refusal codes of the handshake.
  static constexpr int kRefuseWrongApplication = 2;
  static constexpr int kRefuseFull = 3;
  static constexpr int kRefuseJoinsClosed = 4;
  static constexpr int kRefuseWrongPassword = 5;
  // TakeConnectResult's code for a join that failed on this side.
  static constexpr int kResultFailed = 1;
  // SetConnectionTimeoutMs's code for a time-out above the limit.
  static constexpr int kResultLimitExceeded = 5;

  static constexpr uint32_t kDefaultNodeLimit = 64;
  static constexpr float kDefaultConnectionTimeout = 90.0f;
  static constexpr double kMaxTimeoutSeconds = 100000.0;
  static constexpr uint32_t kHostNodeId = 0;
  static constexpr uint32_t kNoNodeId = 0xFFFFFFFFu;

  // The loop's pace.
  static constexpr double kTickSeconds = 1.0 / 128.0;
  static constexpr double kMaxStepSeconds = 10.0;
  static constexpr double kUpdateSeconds = 0.333;
  static constexpr int kWaitMs = 5;
  // The wait without any peer connection: nothing is paced then, and a joining peer's
  // packets, queued packets and requests wake the thread at once.
  static constexpr int kIdleWaitMs = 50;
  static constexpr int kMaxSendAttempts = 6;
  static constexpr int kMaxConnectRetries = 50;

  // Bounds against floods and hostile peers.
  static constexpr uint32_t kMaxDatagramsPerStep = 64;
  static constexpr size_t kMaxStreamBytesPerStep = 64 * 1024;
  static constexpr uint32_t kMaxIncoming = 4096;
  static constexpr size_t kMaxRecordPayload = 1024;
  static constexpr size_t kMaxStreamBacklog = 1024 * 1024;
  static constexpr size_t kMaxLogLines = 256;
  static constexpr double kRecordSendSeconds = 0.125;
  static constexpr double kMaxTimeSyncRoundTrip = 2.0;
  // Member status: in the session.
  static constexpr uint32_t kStatusInSession = 2;

  SocketTransport(const StartParams& params, TransportEventSink* sink, TransportEnvironment env = {});
  ~SocketTransport() override;
  SocketTransport(const SocketTransport&) = delete;
  SocketTransport& operator=(const SocketTransport&) = delete;

  // ---- NodeManager -------------------------------------------------------------------
  bool SendToNode(const Packet& packet, const SocketAddress& to) override;
  std::string NodeAddressText(const SocketAddress& address) const override;
  ConnectionRecord* FindConnection(const SocketAddress& address) override;
  void PeriodicUpdate(double dt) override;
  uint32_t GetPingValue(uint32_t address) override { return lists_.pings.GetLast(address); }
  bool SetPingValue(uint32_t address, uint32_t pingMs) override { return lists_.pings.Record(address, pingMs); }
  uint32_t GetMemberPing(uint32_t n) override;
  SessionMember* CreateMember(const MemberRecord& record, ConnectionRecord* connection) override;
  bool DeleteMember(uint32_t nodeId) override;
  void HandleControlPacket(Packet& packet, ConnectionRecord* connection) override;
  int Start() override;
  void Stop() override;
  bool ServiceStep() override;
  bool ReceiveStep() override;
  Packet* AllocPacket() override { return pools_.AllocPacket(); }
  bool FreePacket(Packet* packet) override { return pools_.FreePacket(packet); }
  AddressList* AllocAddressList() override { return pools_.AllocAddressList(); }
  bool FreeAddressList(AddressList* list) override { return pools_.FreeAddressList(list); }
  int CreateSession(const char* name, uint32_t nodeLimit) override;
  int ConnectTo(const char* address, const char* password) override;
  // How many ports from the start parameters' one a session or a join may take: a game whose
  // port another game on this machine holds takes the next free one.
  static constexpr uint32_t kPortRange = 100;
  int LeaveSession() override;
  bool RemoveNode(uint32_t nodeId) override;
  void NodeAdded(const SessionMember& member) override;
  void Lock() override { ioMutex_.lock(); }
  void Unlock() override { ioMutex_.unlock(); }

  // ---- The network thread --------------------------------------------------------------
  // One pass of the loop without its wait: the watches, the queued work, the delayed lists,
  // the receive and service steps and, every 0.333 s, the update and the maintenance.
  void Step();
  // The wait at the end of the loop: a poll over the sockets of at most `timeoutMs`, ended
  // early by the wake-up.
  void WaitForNetwork(int timeoutMs);
  // Asks the thread to park at the top of its loop; true once it has (at once when it
  // already is, or when no thread runs).
  bool SuspendNetworkThread();
  void ResumeNetworkThread();
  void WakeNetworkThread() { wake_.Set(); }
  // The owner's receive call: wakes the thread only while it has a peer connection. Without
  // one there is nothing of the owner's to pass on, and a peer's first packets wake the
  // thread's wait themselves.
  void WakeForReceive() {
    if (connected_.load(std::memory_order_relaxed)) wake_.Set();
  }
  // A step's dt: 0 when negative or not a number, at most kMaxStepSeconds.
  static double ClampStepDt(double dt);
  double GetLastStepDt() const { return lastStepDt_.load(); }
  // The processor time the network thread has used, in seconds (0 without a thread).
  double GetThreadCpuSeconds();

  // Maintenance's verdict on one connection.
  enum class MaintenanceAction { kNone, kPing, kDrop };
  static MaintenanceAction DecideMaintenance(double idle, double sinceLastPing, double timeout);

  // ---- Owner-side operations -----------------------------------------------------------
  // Queues the packet for the service step (the packet belongs to the transport from here).
  bool QueuePacket(Packet* packet);
  // The routing step: a reliable packet joins the outgoing queue; an unreliable one goes into
  // its destinations' bundles at once (alone when it is too large for one) and is freed.
  bool RoutePacket(Packet* packet);
  // Asks the thread to send every bound bundle holding at least max(minBytes, 1) bytes, then
  // wakes it.
  void FlushBundles(int minBytes);
  // The next received application packet, or null; give it back with FreePacket.
  Packet* TakeIncoming() { return lists_.incoming.Pop(); }
  uint32_t GetIncomingCount() { return lists_.incoming.GetCount(); }

  int GetState() const;
  uint32_t GetLocalNodeId() const;
  // Returns and clears the pending result code and its text.
  int TakeConnectResult(std::string* text);
  uint8_t GetSessionFlag() const { return joiningFlag_.load(); }
  void SetSessionFlag(uint8_t flag) { joiningFlag_.store(flag); }
  uint32_t GetNodeLimit() const { return nodeLimit_.load(); }
  void SetNodeLimit(uint32_t limit) { nodeLimit_.store(limit); }
  void SetPassword(const char* password);
  size_t GetBundleSize() const { return bundleSize_.load(); }
  void SetBundleSize(size_t size);
  float GetConnectionTimeout() const { return connectionTimeout_.load(); }
  // The address ("a.b.c.d:port") a member is reached at, "" for none (the local node, a
  // member gone, one without a connection).
  std::string GetNodeAddress(uint32_t nodeId);
  // 0, or kResultLimitExceeded (nothing changed) above kMaxTimeoutSeconds.
  int SetConnectionTimeoutMs(uint64_t milliseconds);
  // The network clock: the offset plus the seconds since it was set.
  double GetNetworkTime() const;
  void SetNetworkTime(float seconds);

  // The lines the network thread logged since the last call, oldest first, and how many it
  // had to drop since then because the queue was full.
  std::vector<std::string> TakeLogLines(uint64_t* dropped = nullptr);
  // Writes the queued lines into the trace log (level 2): the owner's thread calls this.
  void FlushLogToTrace();

  // ---- The session exchange -------------------------------------------------------------
  // The description: stored whole, its fourth byte the node limit; a host sends it to every
  // node (kind 10). Get fills it back with the local UDP port as the socket reports it.
  int SetSessionDesc(const SessionDesc& desc);
  int GetSessionDesc(SessionDesc* out);
  // Kind 0, no data: what a left session keeps.
  void ClearSessionDesc();
  // Calls the sink's stopping slot on the caller's thread.
  void NotifyStopping();
  SessionDesc* AllocSessionDesc() { return pools_.AllocSessionDesc(); }
  bool FreeSessionDesc(SessionDesc* desc) { return pools_.FreeSessionDesc(desc); }
  // Where a session search goes (host order); 255.255.255.255 unless the owner sets it.
  void SetBroadcastAddress(uint32_t address) { broadcastAddress_.store(address); }
  // Forgets the found sessions and sends kind 1 to the broadcast address and session port.
  bool SearchSessions();
  uint32_t GetFoundSessionCount() { return lists_.foundSessions.GetCount(); }
  // Copies found session n (with its ping in ms); false outside the range.
  bool GetFoundSession(uint32_t n, SessionDesc* out, uint32_t* pingMs = nullptr);
  // Replaces the local member's record data (at most MemberRecord::kMaxData bytes) and runs
  // the send step now.
  int PutSessionRecord(const void* data, size_t length);
  // The record of member n in list order; false outside the range.
  bool GetSessionRecord(uint32_t n, MemberRecord* out);
  uint8_t GetLocalStatus();
  // Time synchronisation with the host.
  int RequestTimeSync();
  bool TakeTimeSync(float* time, std::vector<uint8_t>* extra);
  // The send step: lowers the countdown by dt; when it runs out sends the changed records.
  void SessionRecordStep(double dt);

  TransportCounters GetCounters();
  uint32_t GetConnectionCount() { return lists_.connections.GetCount(); }
  uint32_t GetMemberCount() { return lists_.members.GetCount(); }
  // The sockets, for tests and fuzz targets that feed a memory back end.
  net::SocketHandle GetUdpSocket() const { return udp_; }
  net::SocketHandle GetListenSocket() const { return tcp_; }
  // The local UDP endpoint as the socket reports it.
  net::Endpoint GetLocalUdpEndpoint();
  // Connection n's socket (kNoSocket outside the range).
  net::SocketHandle GetConnectionSocket(uint32_t n);
  TransportLists& Lists() { return lists_; }
  TransportPools& Pools() { return pools_; }

 private:
  using Connections = std::vector<ConnectionRecord*>;

  void ThreadMain();
  void StopThread();
  void CloseSockets();
  void QueuedWorkStep();
  void Maintenance();
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void NoteMalformed();
  void SetState(int state);
  void SetConnectResult(int code, const std::string& text);

  Connections SnapshotConnections();
  ConnectionRecord* FindConnectionLocked(const SocketAddress& address);
  uint32_t MemberIdOf(const ConnectionRecord* connection);
  void DropConnection(ConnectionRecord* connection, const char* reason);
  void DropPending();
  void MarkForDrop(ConnectionRecord* connection, const char* reason);
  void DropDuplicatesOf(ConnectionRecord* connection);
  void RemoveNodeInternal(uint32_t nodeId, bool notify);
  void LoseHost();

  // Sending.
  Connections Destinations(const Packet& packet);
  bool SendDatagram(const Packet& packet, const SocketAddress& to);
  bool SendRaw(const std::string& text, net::Endpoint to);
  // Appends the packet's record to the connection's stream and writes what the socket takes;
  // false on a send error.
  bool WriteRecord(ConnectionRecord* connection, const Packet& packet);
  bool FlushStream(ConnectionRecord* connection);
  bool SendUnreliable(const Packet& packet, ConnectionRecord* connection);
  bool SendBundle(Bundle* bundle);
  void FlushBundlesNow(size_t minBytes);
  bool QueueControl(uint32_t kind, const std::vector<uint8_t>& payload, const Connections& to);
  bool SendControlNow(uint32_t kind, const std::vector<uint8_t>& payload, ConnectionRecord* connection);

  // Receiving.
  void AcceptConnections();
  void AdvanceConnect(ConnectionRecord* connection);
  bool ReceiveDatagrams();
  bool ReceiveStreams();
  void HandleHandshake(std::span<const uint8_t> datagram, net::Endpoint from);
  void Dispatch(Packet* packet, ConnectionRecord* connection);
  void HandleStrangerPacket(Packet& packet, net::Endpoint from);
  void ConnectToHost(net::Endpoint host, uint16_t tcpPort);
  bool OpenTcp();
  // Binds the datagram socket (and for a host the listener, on the same number) to the first
  // free port of the range from the start parameters' port; false when none is free or the
  // system refuses for another reason (traced).
  bool BindSessionPort(bool listen);
  void HandleMemberRecord(std::span<const uint8_t> payload, ConnectionRecord* connection);
  void HandleSessionQuery(const Packet& packet, net::Endpoint from);
  void HandleSessionAnswer(const Packet& packet, net::Endpoint from);
  void HandleTimeRequest(const Packet& packet, ConnectionRecord* connection);
  void HandleTimeReply(const Packet& packet);
  void SendMemberRecords(bool all);
  void ReportMembers();
  // The sink hears of a removed member (length 0) and of the member list on the network
  // thread only: a call on the owner's thread is held back for the thread's next pass.
  bool OnOwnersThread() const { return threaded_ && std::this_thread::get_id() != networkThread_.load(); }
  void NotifyMemberRemoved(uint32_t nodeId);
  void ReportMembersFromThread();
  void DeliverHeldNotices();

  // Settings and state.
  StartParams params_;
  std::array<uint32_t, StartParams::kWordCount> startWords_{};
  std::string applicationName_;
  TransportEventSink* sink_;
  net::Sockets* sockets_;
  const bool threaded_;

  mutable std::mutex stateMutex_;
  int state_ = kStateNone;
  uint32_t localNodeId_ = kNoNodeId;
  int connectResult_ = 0;
  std::string connectResultText_;
  std::string password_;
  std::string sessionName_;
  MemberRecord localMember_;

  std::atomic<uint32_t> nodeLimit_{kDefaultNodeLimit};
  std::atomic<uint8_t> joiningFlag_{1};
  std::atomic<size_t> bundleSize_{StartParams::kDefaultSecond};
  std::atomic<float> connectionTimeout_{kDefaultConnectionTimeout};
  uint32_t nextNodeId_ = 1;

  TransportPools pools_;
  TransportLists lists_;

  // Sockets and connection streams: the network thread holds this while it works.
  std::recursive_mutex ioMutex_;
  net::SocketHandle udp_ = net::kNoSocket;
  net::SocketHandle tcp_ = net::kNoSocket;
  bool listening_ = false;
  // A joiner's pending request: where the "TCPReq" went.
  bool requestPending_ = false;
  net::Endpoint requestTarget_;
  int connectRetries_ = 0;
  std::vector<uint8_t> datagramBuffer_;
  std::vector<std::pair<ConnectionRecord*, const char*>> pendingDrops_;

  // Clocks: the network clock and the thread's two watches.
  mutable std::mutex clockMutex_;
  Timer networkClock_;
  float networkOffset_ = 0.0f;
  Timer tickWatch_;
  Timer stepWatch_;
  double accumulator_ = 0.0;
  std::atomic<double> lastStepDt_{0.0};

  // The session exchange.
  SessionDesc sessionDesc_;
  std::atomic<uint32_t> broadcastAddress_{net::kBroadcastAddress};
  bool searchPending_ = false;
  std::vector<uint32_t> foundPings_;
  double recordCountdown_ = kRecordSendSeconds;
  struct TimeSync {
    uint32_t counter = 0;
    double sendTime = 0.0;
    bool pending = false;
    double estimate = 0.0;
    double receiveTime = 0.0;
    std::vector<uint8_t> extra;
  } timeSync_;  // under stateMutex_

  // The thread.
  std::thread thread_;
  std::atomic<std::thread::id> networkThread_{};
  // Sink notices held back from the owner's thread (see NotifyMemberRemoved).
  std::mutex heldMutex_;
  std::vector<uint32_t> heldRemovals_;
  bool heldReport_ = false;
  net::WakeUp wake_;
  std::mutex parkMutex_;
  std::condition_variable parkChanged_;
  bool parkRequested_ = false;
  bool parked_ = false;
  std::atomic<bool> stopFlag_{false};
  std::atomic<int> flushRequest_{-1};
  // A packet was queued since the last flush request: only then does a flush request wake the
  // thread at once (a request with nothing new waits for the thread's next step).
  std::atomic<bool> queuedSinceFlush_{false};
  // The thread's last wait had a peer connection to watch.
  std::atomic<bool> connected_{false};
  // Set by a wait whose poll found nothing ready and no wake-up: the next receive step has
  // no socket to read.
  bool nothingReady_ = false;

  // The log queue and the counters.
  std::mutex logMutex_;
  std::deque<std::string> logLines_;
  uint64_t logDropped_ = 0;
  std::mutex countersMutex_;
  TransportCounters counters_;
  // The source of the datagram or stream being read (network thread), and that of the last
  // malformed one (under countersMutex_), which the flood's trace line names.
  net::Endpoint receivingFrom_{};
  net::Endpoint lastMalformedFrom_{};
  uint64_t malformedTraced_ = 0;
  double lastMalformedTrace_ = -1.0;
};
