// SocketTransport: the network thread, the handshake, delivery, pings, maintenance,
// dropping and leaving.
#include "net/transport/socket_transport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include <pthread.h>

#include "engine/timer/tick_clock.h"
#include "engine/util/byte_io.h"
#include "net/transport/address_list.h"
#include "net/transport/bundle_reader.h"
#include "net/transport/control_payloads.h"
#include "net/transport/handshake_text.h"
#include "net/transport/record_framing.h"
#include "net/transport/transport_event_sink.h"
#include "shell/trace_log.h"

namespace {

// Both conversions work with host-order numbers; the network byte order exists only inside
// SocketAddress's bytes.
SocketAddress ToSocketAddress(net::Endpoint e) { return SocketAddress::Ipv4(e.address, e.port); }
net::Endpoint ToEndpoint(const SocketAddress& a) { return net::Endpoint{a.GetAddress(), a.GetPort()}; }

// The names the receive step traces a stream's end or failure with.
const char* StreamErrorName(net::SocketError error) {
  using net::SocketError;
  switch (error) {
    case SocketError::Closed: return "Closed Gracefully";
    case SocketError::ConnectionReset: return "TCP connection reset";
    case SocketError::NetworkDown: return "Network Down";
    case SocketError::NotConnected: return "Not Connected";
    case SocketError::NotSocket: return "Not Socket";
    case SocketError::Shutdown: return "Shutdown";
    case SocketError::Invalid: return "Invalid";
    case SocketError::ConnectionAborted: return "Aborted";
    case SocketError::TimedOut: return "Timed Out";
    default: return net::SocketErrorName(error);
  }
}

std::string DottedAddress(uint32_t a) {
  char text[32];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (a >> 24) & 255, (a >> 16) & 255, (a >> 8) & 255, a & 255);
  return text;
}

}  // namespace

// A null socket layer or clock in `env` falls back to the system's. Construction opens no socket
// and starts no thread; that is left to Start.
SocketTransport::SocketTransport(const StartParams& params, TransportEventSink* sink, TransportEnvironment env)
    : params_(params),
      startWords_(params.ToWords()),
      applicationName_(params.GetApplicationName()),
      sink_(sink),
      sockets_(env.sockets != nullptr ? env.sockets : &net::SystemSocketLayer()),
      threaded_(env.threaded),
      networkClock_(env.clock != nullptr ? *env.clock : SystemTickClock()),
      tickWatch_(env.clock != nullptr ? *env.clock : SystemTickClock()),
      stepWatch_(env.clock != nullptr ? *env.clock : SystemTickClock()) {
  // A zero here keeps the bundle size the member was built with; a larger value than a bundle can
  // hold is cut to BundleWriter::kCapacity.
  if (params.second != 0) bundleSize_.store(std::min<size_t>(params.second, BundleWriter::kCapacity));
  networkClock_.Init(Timer::kModeCounter);
  tickWatch_.Init(Timer::kModeCounter);
  stepWatch_.Init(Timer::kModeCounter);
  // Room for the largest record a reader takes: 4 + 16 + 65535 = 65555 bytes. ReceiveDatagrams
  // uses this one buffer again for each datagram.
  datagramBuffer_.resize(kRecordPrefixSize + kMaxRecordHeaderSize + Packet::kMaxPayloadSize);
  // Marks the local member as outside a session until CreateSession or the host's kControlNodeId
  // gives it an identifier.
  localMember_.nodeId = kNoNodeId;
}

SocketTransport::~SocketTransport() { Stop(); }

// ---- Clock, state, log ------------------------------------------------------------------

double SocketTransport::GetNetworkTime() const {
  // The offset and the clock are read under one lock, because SetNetworkTime changes both. After
  // SetNetworkTime(100), a call 2.5 s later gives 102.5.
  std::lock_guard<std::mutex> lock(clockMutex_);
  return static_cast<double>(networkOffset_) + networkClock_.Elapsed();
}

void SocketTransport::SetNetworkTime(float seconds) {
  std::lock_guard<std::mutex> lock(clockMutex_);
  networkOffset_ = seconds;
  networkClock_.Reset();
}

int SocketTransport::GetState() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return state_;
}

void SocketTransport::SetState(int state) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  state_ = state;
}

uint32_t SocketTransport::GetLocalNodeId() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return localNodeId_;
}

void SocketTransport::SetConnectResult(int code, const std::string& text) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  connectResult_ = code;
  connectResultText_ = text;
}

// Reading the result clears it, so each result is handed out once. Code 0 with an empty text means
// that none is waiting.
int SocketTransport::TakeConnectResult(std::string* text) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  const int code = connectResult_;
  if (text != nullptr) *text = connectResultText_;
  connectResult_ = 0;
  connectResultText_.clear();
  return code;
}

// On a host this is the password expected from joiners, on a joiner the one AdvanceConnect sends.
// Null becomes the empty password, and a longer text is cut at kMaxPasswordLength characters.
void SocketTransport::SetPassword(const char* password) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  password_ = password == nullptr ? std::string() : std::string(password, strnlen(password, kMaxPasswordLength));
}

void SocketTransport::SetBundleSize(size_t size) { bundleSize_.store(std::min(size, BundleWriter::kCapacity)); }

// A value above the limit is refused with the old time-out kept. 30000 ms is stored as 30.0 s,
// which Maintenance reads on its next run.
int SocketTransport::SetConnectionTimeoutMs(uint64_t milliseconds) {
  const double seconds = static_cast<double>(milliseconds) / 1000.0;
  if (seconds > kMaxTimeoutSeconds) return kResultLimitExceeded;
  connectionTimeout_.store(static_cast<float>(seconds));
  return 0;
}

// The line is formatted on the caller's stack before the lock is taken, so the lock covers just
// the append. Text past 511 characters is cut.
void SocketTransport::Log(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(logMutex_);
  // A full log keeps its older lines and counts the new one as dropped, which bounds the memory
  // when nobody collects the lines.
  if (logLines_.size() >= kMaxLogLines) {
    ++logDropped_;
    return;
  }
  logLines_.emplace_back(line);
}

std::vector<std::string> SocketTransport::TakeLogLines(uint64_t* dropped) {
  std::lock_guard<std::mutex> lock(logMutex_);
  std::vector<std::string> lines(logLines_.begin(), logLines_.end());
  logLines_.clear();
  if (dropped != nullptr) *dropped = logDropped_;
  logDropped_ = 0;
  return lines;
}

void SocketTransport::FlushLogToTrace() {
  uint64_t dropped = 0;
  // Level 2: this trace log's level 1 is for errors, which also go to stderr.
  for (const std::string& line : TakeLogLines(&dropped)) TRACE(2, "%s", line.c_str());
  if (dropped != 0) TRACE(2, "Network log dropped %llu lines", static_cast<unsigned long long>(dropped));
}

// The sender comes from receivingFrom_, so a receive path must set that before it gets here.
void SocketTransport::NoteMalformed() {
  std::lock_guard<std::mutex> lock(countersMutex_);
  ++counters_.malformed;
  lastMalformedFrom_ = receivingFrom_;
}

TransportCounters SocketTransport::GetCounters() {
  std::lock_guard<std::mutex> lock(countersMutex_);
  return counters_;
}

// ---- Start, stop and the thread ---------------------------------------------------------

int SocketTransport::Start() {
  // Stop comes before the lock: it joins the network thread, and that thread needs ioMutex_ to
  // finish its step. Joining with the lock held would never end.
  Stop();
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  lists_.members.Clear();
  if (sockets_->OpenUdp(&udp_) != net::SocketError::Ok || !OpenTcp()) {
    CloseSockets();
    return 1;
  }
  if (!wake_.IsValid()) return 1;
  stopFlag_.store(false);
  if (threaded_) {
    {
      // The park request exists before the thread does and is taken back only after `thread_` is
      // assigned, so the thread's first step cannot run before that assignment.
      std::lock_guard<std::mutex> lock(parkMutex_);
      parkRequested_ = true;
    }
    thread_ = std::thread(&SocketTransport::ThreadMain, this);
    ResumeNetworkThread();
  }
  return 0;
}

// A fresh socket is neither bound nor listening, so the old one is closed and listening_ is
// cleared with it.
bool SocketTransport::OpenTcp() {
  if (tcp_ != net::kNoSocket) sockets_->Close(tcp_);
  tcp_ = net::kNoSocket;
  listening_ = false;
  return sockets_->OpenTcp(&tcp_) == net::SocketError::Ok;
}

void SocketTransport::StopThread() {
  if (!thread_.joinable()) return;
  // The flag is set before the two wake-ups: one ends the wait of a parked thread, the other the
  // wait for the sockets. A thread woken before the flag was up could go back to waiting and the
  // join would hang. The caller must not hold ioMutex_.
  stopFlag_.store(true);
  ResumeNetworkThread();
  wake_.Set();
  thread_.join();
  wake_.Clear();
}

void SocketTransport::Stop() {
  StopThread();
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  for (ConnectionRecord* c : SnapshotConnections()) DropConnection(c, "Transport Stopped");
  CloseSockets();
  // Comes after the connections are dropped: a host that drops them queues removal notices for the
  // remaining nodes, and those packets have to return to the pool as well.
  lists_.FreeAllPackets(pools_);
  lists_.bundles.ReturnAll(pools_.Bundles());
  lists_.members.Clear();
  requestPending_ = false;
  SetState(kStateNone);
  // No thread is left to deliver held notices; the owner was told that the transport stops.
  std::lock_guard<std::mutex> held(heldMutex_);
  heldRemovals_.clear();
  heldReport_ = false;
}

void SocketTransport::CloseSockets() {
  // Closes just the transport's own two sockets. A connection's socket belongs to its record and
  // is closed by DropConnection. Handles are set to kNoSocket, so a second call does nothing.
  if (udp_ != net::kNoSocket) sockets_->Close(udp_);
  if (tcp_ != net::kNoSocket) sockets_->CloseGracefully(tcp_);
  udp_ = tcp_ = net::kNoSocket;
  listening_ = false;
}

void SocketTransport::ThreadMain() {
  networkThread_.store(std::this_thread::get_id());
  while (!stopFlag_.load()) {
    {
      std::unique_lock<std::mutex> lock(parkMutex_);
      // The thread parks only between steps, when it does not hold ioMutex_. It reports `parked_`
      // to SuspendNetworkThread and sleeps until the request is taken back or the thread must
      // stop; `continue` then tests the stop flag before another step.
      if (parkRequested_) {
        parked_ = true;
        parkChanged_.notify_all();
        parkChanged_.wait(lock, [this] { return !parkRequested_ || stopFlag_.load(); });
        parked_ = false;
        continue;
      }
    }
    Step();
    WaitForNetwork(kWaitMs);
  }
}

// Without a running thread there is nothing to suspend, so the answer is true. Otherwise the
// request is set and the wake-up ends a wait for the sockets, so the thread reaches its parking
// place soon.
bool SocketTransport::SuspendNetworkThread() {
  if (!thread_.joinable()) return true;
  std::unique_lock<std::mutex> lock(parkMutex_);
  if (parked_) return true;
  parkRequested_ = true;
  wake_.Set();
  // Waits of 1, 2, ... 50 ms add up to 1275 ms at most. When the answer is false the request still
  // stands, and the thread parks later unless ResumeNetworkThread takes it back.
  for (int attempt = 1; attempt <= 50; ++attempt) {
    if (parkChanged_.wait_for(lock, std::chrono::milliseconds(attempt), [this] { return parked_; })) return true;
  }
  return parked_;
}

void SocketTransport::ResumeNetworkThread() {
  {
    std::lock_guard<std::mutex> lock(parkMutex_);
    parkRequested_ = false;
  }
  parkChanged_.notify_all();
}

// The CPU time the network thread itself has used, from its own POSIX clock. It is 0.0 without a
// thread or when the clock cannot be read.
double SocketTransport::GetThreadCpuSeconds() {
  if (!thread_.joinable()) return 0.0;
  clockid_t id;
  timespec ts{};
  if (pthread_getcpuclockid(thread_.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0) return 0.0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double SocketTransport::ClampStepDt(double dt) {
  // Written as a negated comparison so that NaN also gives 0, like a zero or negative time. The
  // upper bound keeps one long pause from counting as one huge step.
  if (!(dt > 0.0)) return 0.0;
  return std::min(dt, kMaxStepSeconds);
}

void SocketTransport::Step() {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  // Notices held for the sink go first, so a removal made on the owner's thread is told before
  // anything this pass receives.
  DeliverHeldNotices();
  double dt = 0.0;
  // The thread may pass here far more often than once per tick, since every wake-up causes a pass.
  // Between ticks dt stays 0: queues and sockets are still served, but the time for the periodic
  // work does not advance.
  if (tickWatch_.Elapsed() > kTickSeconds) {
    tickWatch_.Reset();
    dt = ClampStepDt(stepWatch_.Delta());
    lastStepDt_.store(dt);
  }
  // A requested flush covers the bundles as they are now. Entries that ServiceStep adds further
  // down wait for the next request or for an entry that no longer fits.
  QueuedWorkStep();
  lists_.ReleaseDelayed(dt);
  // Receiving and sending get at most three rounds each, so a busy socket cannot keep the outgoing
  // queue or the periodic work waiting.
  for (int i = 0; i < 3 && ReceiveStep(); ++i) {
  }
  for (int i = 0; i < 3 && ServiceStep(); ++i) {
  }
  accumulator_ += dt;
  // The whole gathered time is handed on, so setting it to 0 loses nothing: with a period of 0.333
  // s, a sum of 0.35 is passed as 0.35.
  if (accumulator_ > kUpdateSeconds) {
    PeriodicUpdate(accumulator_);
    Maintenance();
    accumulator_ = 0.0;
  }
}

// Collects the sockets under ioMutex_ but waits without it, so that other threads can send or
// change connections during the wait.
void SocketTransport::WaitForNetwork(int timeoutMs) {
  std::vector<net::PollEntry> entries;
  bool connected = false;
  {
    std::lock_guard<std::recursive_mutex> io(ioMutex_);
    if (udp_ != net::kNoSocket) entries.push_back(net::PollEntry{udp_});
    if (listening_) entries.push_back(net::PollEntry{tcp_});
    for (ConnectionRecord* c : SnapshotConnections()) {
      // Set before the skip below, so a connection that only waits for its drop still keeps the
      // shorter time-out, and Maintenance gets its turn soon.
      connected = true;
      if (c->dropFlag || c->tcpSocket == net::kNoSocket) continue;
      net::PollEntry e{c->tcpSocket};
      // Writability tells the end of a connect, or room for the backlog. Asking for it with
      // nothing to write would end each wait at once, as an idle stream is nearly always writable.
      e.wantWrite = c->connecting || !c->streamOut.empty();
      entries.push_back(e);
    }
  }
  connected_.store(connected, std::memory_order_relaxed);
  // A lone wait without sockets still ends at its time-out or the wake-up.
  const net::PollResult result = sockets_->Poll(entries, &wake_, connected ? timeoutMs : std::max(timeoutMs, kIdleWaitMs));
  if (result.woken) wake_.Clear();
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  // True only when the wait ended without error, ready socket or wake-up. ReceiveStep uses it to
  // skip one pass, so any doubt must leave it false.
  nothingReady_ = result.error == net::SocketError::Ok && result.ready == 0 && !result.woken;
}

void SocketTransport::QueuedWorkStep() {
  // The value -1 means no request. The exchange takes the request and clears it in one step, so
  // one made at the same moment is either served now or kept for the next pass.
  const int flush = flushRequest_.exchange(-1);
  if (flush >= 0) FlushBundlesNow(static_cast<size_t>(std::max(flush, 1)));
}

void SocketTransport::FlushBundles(int minBytes) {
  // Several requests before the thread runs keep the smallest threshold.
  int current = flushRequest_.load();
  const int wanted = std::max(minBytes, 0);
  // A failed exchange reloads `current` and the test runs again. With 500 pending, a request for
  // 200 replaces it; with 200 pending, one for 500 changes nothing.
  while ((current < 0 || wanted < current) && !flushRequest_.compare_exchange_weak(current, wanted)) {
  }
  // The game asks for a flush every frame; waking the thread for nothing new would cost an
  // idle server a wake-up per frame.
  if (queuedSinceFlush_.exchange(false)) wake_.Set();
}

// On success the queue has the packet and the network thread frees it after sending. On false it
// still belongs to the caller.
bool SocketTransport::QueuePacket(Packet* packet) {
  if (packet == nullptr) return false;
  if (!lists_.outgoing.Push(packet)) return false;
  queuedSinceFlush_.store(true);
  wake_.Set();
  return true;
}

// A reliable packet goes to the network thread's queue. An unreliable one is put into bundles or
// sent right here on the caller's thread, then freed; the answer is true even when a send failed,
// as no retry is made for it.
bool SocketTransport::RoutePacket(Packet* packet) {
  if (packet == nullptr) return false;
  if (packet->GetReliableFlag() != 0) return QueuePacket(packet);
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  for (ConnectionRecord* c : Destinations(*packet)) {
    // A payload too long for a bundle entry travels as a datagram of its own, and only to a node
    // whose UDP address is known.
    if (packet->GetPayloadSize() > BundleWriter::kMaxEntryPayload) {
      if (c->udpKnown) SendDatagram(*packet, c->nodeAddress);
    } else {
      SendUnreliable(*packet, c);
    }
  }
  FreePacket(packet);
  return true;
}

// ---- Connections and members --------------------------------------------------------------

SocketTransport::Connections SocketTransport::SnapshotConnections() {
  // A copy of the pointers, so that a caller may drop connections or call the sink while it loops.
  // The records stay valid only under ioMutex_, which DropConnection takes before it frees one.
  // The copy is empty when the list's lock cannot be had.
  Connections out;
  LockedList<ConnectionRecord>::Guard g(lists_.connections);
  if (!g) return out;
  const uint32_t n = g->GetCount();
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) out.push_back(g->GetEntry(i));
  return out;
}

// The caller holds ioMutex_. The node address counts only once udpKnown is set, because an
// accepted connection first carries the TCP peer's address there. The first match in list order
// wins.
ConnectionRecord* SocketTransport::FindConnectionLocked(const SocketAddress& address) {
  for (ConnectionRecord* c : SnapshotConnections()) {
    if ((c->udpKnown && c->nodeAddress == address) || c->alternativeAddress == address) return c;
  }
  return nullptr;
}

ConnectionRecord* SocketTransport::FindConnection(const SocketAddress& address) {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  return FindConnectionLocked(address);
}

net::SocketHandle SocketTransport::GetConnectionSocket(uint32_t n) {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  ConnectionRecord* c = lists_.connections.GetEntry(n);
  return c != nullptr ? c->tcpSocket : net::kNoSocket;
}

net::Endpoint SocketTransport::GetLocalUdpEndpoint() {
  net::Endpoint local;
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  if (udp_ != net::kNoSocket) sockets_->LocalAddress(udp_, &local);
  return local;
}

std::string SocketTransport::NodeAddressText(const SocketAddress& address) const {
  return DottedAddress(address.GetAddress());
}

uint32_t SocketTransport::GetMemberPing(uint32_t n) { return ::GetMemberPing(lists_.members, lists_.pings, n); }

// kNoSenderNode also means that a connection has not joined yet; the password handling relies on
// this to give a connection one identifier. With several members on one connection, the first in
// the list is taken.
uint32_t SocketTransport::MemberIdOf(const ConnectionRecord* connection) {
  LockedList<SessionMember>::Guard g(lists_.members);
  if (!g || connection == nullptr) return Packet::kNoSenderNode;
  for (uint32_t i = 0; i < g->GetCount(); ++i) {
    const SessionMember* m = g->GetEntry(i);
    if (m->connection == connection) return m->record.nodeId;
  }
  return Packet::kNoSenderNode;
}

std::string SocketTransport::GetNodeAddress(uint32_t nodeId) {
  LockedList<SessionMember>::Guard g(lists_.members);
  if (!g) return "";
  for (uint32_t i = 0; i < g->GetCount(); ++i) {
    const SessionMember* m = g->GetEntry(i);
    // The local member has no connection, so its own identifier gives an empty text.
    if (m->record.nodeId != nodeId || m->connection == nullptr) continue;
    // The connection stays whole while the member list's lock is held.
    const ConnectionRecord& c = *m->connection;
    return net::FormatEndpoint(ToEndpoint(c.udpKnown ? c.nodeAddress : c.alternativeAddress));
  }
  return "";
}

SessionMember* SocketTransport::CreateMember(const MemberRecord& record, ConnectionRecord* connection) {
  auto* member = new (std::nothrow) SessionMember{record, connection};
  if (member == nullptr) return nullptr;
  // A record the list did not take still belongs to this method and is deleted here.
  if (!lists_.members.Append(member, true)) {
    delete member;
    return nullptr;
  }
  return member;
}

bool SocketTransport::DeleteMember(uint32_t nodeId) {
  LockedList<SessionMember>::Guard g(lists_.members);
  if (!g) return false;
  for (uint32_t i = 0; i < g->GetCount(); ++i) {
    SessionMember* m = g->GetEntry(i);
    if (m->record.nodeId == nodeId) return g->Remove(m, false);
  }
  return false;
}

// Puts the drop off until DropPending runs, because the callers are often inside a loop over the
// connections or still use this record, which a drop returns to the pool. A second mark for the
// same connection is ignored, so the first reason is the one logged.
void SocketTransport::MarkForDrop(ConnectionRecord* connection, const char* reason) {
  for (const auto& pending : pendingDrops_) {
    if (pending.first == connection) return;
  }
  pendingDrops_.emplace_back(connection, reason);
}

void SocketTransport::DropPending() {
  // The list is moved out first, so a mark made during these drops goes to the next call and does
  // not disturb the loop.
  auto drops = std::move(pendingDrops_);
  pendingDrops_.clear();
  for (const auto& [connection, reason] : drops) DropConnection(connection, reason);
}

void SocketTransport::DropConnection(ConnectionRecord* connection, const char* reason) {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  std::vector<uint32_t> noted;
  {
    LockedList<ConnectionRecord>::Guard g(lists_.connections);
    // Being in the list is what makes a connection droppable: a second call for the same one ends
    // here. The connection list's lock is taken first and the member list's inside it, and the
    // links are cleared before the record goes back to the pool.
    if (!g || !g->Remove(connection, true)) return;
    LockedList<SessionMember>::Guard members(lists_.members);
    if (members) {
      for (uint32_t i = 0; i < members->GetCount(); ++i) {
        SessionMember* m = members->GetEntry(i);
        if (m->connection != connection) continue;
        m->connection = nullptr;
        noted.push_back(m->record.nodeId);
      }
    }
  }
  std::string nodes;
  for (uint32_t id : noted) nodes += (nodes.empty() ? " of node " : ", ") + std::to_string(id);
  Log("Dropping connection %s:%u%s (%s)", DottedAddress(connection->nodeAddress.GetAddress()).c_str(),
      connection->nodeAddress.GetPort(), nodes.c_str(), reason);
  // Another connection may use the same node address, as when a node joins again and its old
  // connection is dropped as a duplicate. The bundle is then still needed, so it is released only
  // when no other connection has that address.
  if (connection->udpKnown && FindConnectionLocked(connection->nodeAddress) == nullptr) {
    lists_.bundles.Free(connection->nodeAddress);
  }
  if (connection->tcpSocket != net::kNoSocket) sockets_->CloseGracefully(connection->tcpSocket);
  pools_.FreeConnection(connection);
  // Runs after the locks are released and the record is freed. The members' links are already
  // null, so a host tells all remaining connections and sends nothing to the one just dropped.
  for (uint32_t id : noted) RemoveNodeInternal(id, true);
  // A joiner without its host is out of the session.
  if (GetState() == kStateConnected && lists_.connections.GetCount() == 0) LoseHost();
}

void SocketTransport::LoseHost() {
  // The state changes before the members go, so no more member records are sent for a session that
  // has ended.
  SetState(kStateNone);
  lists_.members.Clear();
  std::lock_guard<std::mutex> lock(stateMutex_);
  localNodeId_ = kNoNodeId;
}

// The connection passed in is the newer claim to the address and stays. The others are only
// marked, because the caller is still handling a packet inside a receive loop.
void SocketTransport::DropDuplicatesOf(ConnectionRecord* connection) {
  for (ConnectionRecord* c : SnapshotConnections()) {
    if (c == connection || !c->udpKnown) continue;
    if (c->nodeAddress == connection->nodeAddress || c->alternativeAddress == connection->nodeAddress) {
      MarkForDrop(c, "Duplicate connection");
    }
  }
}

bool SocketTransport::RemoveNode(uint32_t nodeId) {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  // An identifier without a member is no error: nothing is removed or sent, and the answer is
  // still true.
  RemoveNodeInternal(nodeId, true);
  return true;
}

void SocketTransport::RemoveNodeInternal(uint32_t nodeId, bool notify) {
  ConnectionRecord* its = nullptr;
  bool found = false;
  {
    LockedList<SessionMember>::Guard g(lists_.members);
    if (!g) return;
    for (uint32_t i = 0; i < g->GetCount(); ++i) {
      SessionMember* m = g->GetEntry(i);
      if (m->record.nodeId != nodeId) continue;
      // The connection is noted before Remove, because the member record may not be used after it.
      // The lock ends with this block, so the log, the sink and the queue are used without it.
      its = m->connection;
      found = true;
      g->Remove(m, false);
      break;
    }
  }
  // A second removal of the same node stops here, so the sink and the other nodes hear of it once.
  if (!found) return;
  if (its != nullptr) {
    Log("Removed Node %u (at %s)", nodeId,
        net::FormatEndpoint(ToEndpoint(its->udpKnown ? its->nodeAddress : its->alternativeAddress)).c_str());
  } else {
    Log("Removed Node %u", nodeId);
  }
  NotifyMemberRemoved(nodeId);
  // Only a host spreads a removal, and never its own. Leaving with `notify` false, or a state
  // already set to kStateNone, keeps this quiet.
  if (notify && GetState() == kStateHosting && nodeId != kHostNodeId) {
    // The removed node is told to leave on its own connection; the others get its identifier. When
    // the connection is already gone, `its` is null and each connection left counts as one of the
    // others.
    if (its != nullptr) QueueControl(kControlLeave, {}, {its});
    Connections others;
    for (ConnectionRecord* c : SnapshotConnections()) {
      if (c != its) others.push_back(c);
    }
    ByteWriter w;
    EncodeRemoveNode(nodeId, w);
    if (!others.empty()) QueueControl(kControlRemoveNode, w.Bytes(), others);
  }
}

void SocketTransport::NodeAdded(const SessionMember& member) {
  Log("Node %u added", member.record.nodeId);
  // The newcomer needs every record, and the others need its own.
  LockedList<SessionMember>::Guard g(lists_.members);
  for (uint32_t i = 0; g && i < g->GetCount(); ++i) {
    SessionMember* m = g->GetEntry(i);
    // A count of 0 becomes 1 and a higher one stays. SendMemberRecords sends while the count is
    // above 0 and lowers it by one per pass, so each record goes out at least once more.
    m->changeCount = std::max<uint32_t>(m->changeCount, 1);
  }
}

// ---- Sessions -------------------------------------------------------------------------------

int SocketTransport::CreateSession(const char* name, uint32_t nodeLimit) {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  // Start must have opened both sockets; this method only binds them and begins to listen.
  if (udp_ == net::kNoSocket || tcp_ == net::kNoSocket) return 1;
  if (!BindSessionPort(true)) return 1;
  net::Endpoint local;
  sockets_->LocalAddress(udp_, &local);
  listening_ = true;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    state_ = kStateHosting;
    localNodeId_ = kHostNodeId;
    sessionName_ = name != nullptr ? name : "";
    localMember_.nodeId = kHostNodeId;
    localMember_.status = kStatusInSession;
  }
  // The host's own record counts as a member, so a limit of 8 leaves room for 7 joiners.
  nodeLimit_.store(nodeLimit);
  // Joiners are numbered 1, 2, 3 in the order they are taken in. The counter only goes up during a
  // session, so the number of a node that left is not given to another.
  nextNodeId_ = 1;
  MemberRecord own;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    own = localMember_;
  }
  // The local node has a member record without a connection. The count of 1 makes the next send
  // pass include it.
  if (SessionMember* member = CreateMember(own, nullptr)) member->changeCount = 1;
  Log("Session created on port %u", local.port);
  return 0;
}

int SocketTransport::ConnectTo(const char* address, const char* password) {
  net::Endpoint host;
  if (address == nullptr || !net::ParseEndpoint(address, &host)) return 1;
  // The address was parsed before this, so a malformed one leaves the current session as it is.
  // From here on it ends, as Start first stops everything. ioMutex_ is taken after Start, since
  // the thread must be joined without it.
  if (Start() != 0) return 1;
  SetPassword(password);
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  if (!BindSessionPort(false)) return 1;
  if (!SendRaw(HandshakeText::FormatRequest(applicationName_), host)) return 1;
  // Still under ioMutex_, which the network thread needs for receiving, so the host's answer
  // cannot be handled before the pending request, its target and the state are set. The TCP
  // connection is made later, when HandleHandshake gets the offer.
  requestPending_ = true;
  requestTarget_ = host;
  connectRetries_ = 0;
  SetState(kStateRequestSent);
  SetConnectResult(0, "");
  return 0;
}

bool SocketTransport::BindSessionPort(bool listen) {
  // Port 0 lets the system choose; the listener then takes the same number.
  const uint32_t first = params_.port;
  // The range ends at 65535, and port 0 makes one round. The counter is 32 bits wide, so going
  // past 65535 ends the loop instead of wrapping to 0.
  const uint32_t last = first == 0 ? 0 : std::min<uint32_t>(first + kPortRange - 1, 0xFFFF);
  for (uint32_t port = first; port <= last; ++port) {
    if (port != first) {
      // A socket stays bound to the number it took: a refused listener needs new sockets.
      sockets_->Close(udp_);
      udp_ = net::kNoSocket;
      if (sockets_->OpenUdp(&udp_) != net::SocketError::Ok || !OpenTcp()) {
        Log("Could not open the network sockets again");
        return false;
      }
    }
    const net::SocketError bound = sockets_->Bind(udp_, net::Endpoint{net::kAnyAddress, static_cast<uint16_t>(port)});
    // Only a port in use is worth another number; any other bind error would meet the next port
    // too and ends the search.
    if (bound == net::SocketError::AddressInUse) continue;
    if (bound != net::SocketError::Ok) {
      Log("Could not bind port %u (error %d)", port, static_cast<int>(bound));
      return false;
    }
    // A joiner needs just the UDP port: its TCP socket connects outwards and is not bound here.
    if (!listen) {
      if (port != first) Log("Port %u is in use: using port %u", first, port);
      return true;
    }
    net::Endpoint local;
    sockets_->LocalAddress(udp_, &local);
    const net::SocketError listened = sockets_->Bind(tcp_, net::Endpoint{net::kAnyAddress, local.port});
    if (listened == net::SocketError::Ok && sockets_->Listen(tcp_, 16) == net::SocketError::Ok) {
      if (port != first) Log("Port %u is in use: using port %u", first, local.port);
      return true;
    }
    // Reached with AddressInUse, the loop goes on: the UDP socket already holds this number, so
    // the next round replaces both sockets to keep UDP and TCP on one port.
    if (listened != net::SocketError::AddressInUse) {
      Log("Could not listen on port %u (error %d)", local.port, static_cast<int>(listened));
      return false;
    }
  }
  Log("No free port from %u to %u", first, last);
  return false;
}

int SocketTransport::LeaveSession() {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  const int state = GetState();
  if (state == kStateNone || state == kStateRequestSent) return 1;
  // Set before the removals and drops below: with this state neither of them queues notices as a
  // host, and dropping the last connection does not count as losing the host.
  SetState(kStateNone);
  // The notice goes into each connection now: the purge below would take it off the queue.
  for (ConnectionRecord* c : SnapshotConnections()) SendControlNow(kControlLeave, {}, c);
  lists_.FreeAllPackets(pools_);
  // Identifiers are collected first, because RemoveNodeInternal takes the list's lock itself and
  // changes the list that the loop would be walking.
  std::vector<uint32_t> ids;
  {
    LockedList<SessionMember>::Guard g(lists_.members);
    for (uint32_t i = 0; g && i < g->GetCount(); ++i) ids.push_back(g->GetEntry(i)->record.nodeId);
  }
  // No notice to other nodes here, as each connection has just been sent kControlLeave. The sink
  // is still told of each member.
  for (uint32_t id : ids) RemoveNodeInternal(id, false);
  for (ConnectionRecord* c : SnapshotConnections()) DropConnection(c, "Leaving Current Session");
  lists_.FreeAllPackets(pools_);
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    localMember_ = MemberRecord();
    localMember_.nodeId = kNoNodeId;
  }
  return 1;
}

// ---- Sending ----------------------------------------------------------------------------

bool SocketTransport::SendRaw(const std::string& text, net::Endpoint to) {
  // Handshake text travels bare, without the record's length words. The receiver tells it from a
  // record by its tag, before any framing is read.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const net::SocketError e = sockets_->SendTo(udp_, std::span<const uint8_t>(bytes, text.size()), to);
  if (e != net::SocketError::Ok) {
    Log("Error (%s) sending to %s:%d", net::SocketErrorName(e), DottedAddress(to.address).c_str(), to.port);
    return false;
  }
  return true;
}

// Sends one record straight from the UDP socket, past bundles and queue. The caller holds
// ioMutex_, which SendToNode takes for outside callers.
bool SocketTransport::SendDatagram(const Packet& packet, const SocketAddress& to) {
  ByteWriter w;
  ::WriteRecord(packet, w);
  const net::SocketError e = sockets_->SendTo(udp_, w.Bytes(), ToEndpoint(to));
  if (e != net::SocketError::Ok) {
    Log("Error (%s) sending to %s:%d", net::SocketErrorName(e), DottedAddress(to.GetAddress()).c_str(), to.GetPort());
    return false;
  }
  std::lock_guard<std::mutex> lock(countersMutex_);
  ++counters_.datagramsSent;
  return true;
}

bool SocketTransport::SendToNode(const Packet& packet, const SocketAddress& to) {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  return SendDatagram(packet, to);
}

// Writes as much of the backlog as the socket takes. WouldBlock is a success: of 1000 bytes with
// 600 taken, 400 stay in order at the front, and ServiceStep goes on with them once the socket has
// room. False means that the stream itself failed.
bool SocketTransport::FlushStream(ConnectionRecord* connection) {
  while (!connection->streamOut.empty()) {
    size_t sent = 0;
    const net::SocketError e = sockets_->Send(connection->tcpSocket, connection->streamOut, &sent);
    if (e == net::SocketError::WouldBlock) return true;
    if (e != net::SocketError::Ok) {
      const SocketAddress& to = connection->nodeAddress;
      Log("Error (%s) sending to %s:%d", net::SocketErrorName(e), DottedAddress(to.GetAddress()).c_str(), to.GetPort());
      return false;
    }
    connection->streamOut.erase(connection->streamOut.begin(), connection->streamOut.begin() + static_cast<long>(sent));
  }
  return true;
}

bool SocketTransport::WriteRecord(ConnectionRecord* connection, const Packet& packet) {
  // A stream that is not yet connected or is about to be dropped takes nothing; ServiceStep sees
  // the false and tries the packet again later.
  if (connection->connecting || connection->dropFlag) return false;
  ByteWriter w;
  ::WriteRecord(packet, w);
  const size_t before = connection->streamOut.size();
  // Tested before the bytes are added, so the backlog never passes kMaxStreamBacklog. A peer that
  // stops reading is dropped instead of filling memory.
  if (before + w.Size() > kMaxStreamBacklog) {
    MarkForDrop(connection, "Send backlog full");
    return false;
  }
  // The record goes behind what still waits, so records reach the peer whole and in the order
  // written. True therefore means accepted into the stream, not that each byte has left.
  connection->streamOut.insert(connection->streamOut.end(), w.Bytes().begin(), w.Bytes().end());
  if (!FlushStream(connection)) {
    // Nothing of a failed write stays queued, so that a retry does not send it twice.
    if (connection->streamOut.size() >= before + w.Size()) connection->streamOut.resize(before);
    return false;
  }
  std::lock_guard<std::mutex> lock(countersMutex_);
  ++counters_.recordsSent;
  return true;
}

bool SocketTransport::SendBundle(Bundle* bundle) {
  Packet packet;
  // An empty bundle makes no packet and counts as sent.
  if (!bundle->writer.MakePacket(&packet)) return true;
  const bool ok = SendDatagram(packet, bundle->destination);
  if (ok) {
    std::lock_guard<std::mutex> lock(countersMutex_);
    ++counters_.bundlesSent;
  }
  // Cleared even when the send failed. The entries are unreliable and may be lost, and
  // SendUnreliable needs the room at once for the packet that made it flush.
  bundle->writer.Clear();
  return ok;
}

bool SocketTransport::SendUnreliable(const Packet& packet, ConnectionRecord* connection) {
  // Counts as done, not as failed: a false would make ServiceStep put the packet aside and send it
  // again to its destinations.
  if (!connection->udpKnown) return true;
  const size_t bundleSize = bundleSize_.load();
  Bundle* bundle = lists_.bundles.Acquire(connection->nodeAddress, pools_.Bundles());
  // With no bundle to be had, the packet is not lost but goes out as its own datagram.
  if (bundle == nullptr) return SendDatagram(packet, connection->nodeAddress);
  switch (bundle->writer.CheckFit(packet, bundleSize)) {
    case BundleWriter::Fit::kFits:
      return bundle->writer.Append(packet, bundleSize);
    // The waiting entries leave first, then the packet opens the emptied bundle. If even that does
    // not take it, it goes alone.
    case BundleWriter::Fit::kFlushFirst:
      SendBundle(bundle);
      if (bundle->writer.Append(packet, bundleSize)) return true;
      return SendDatagram(packet, connection->nodeAddress);
    case BundleWriter::Fit::kSendAlone:
      return SendDatagram(packet, connection->nodeAddress);
  }
  return false;
}

// Sends each bound bundle with entries and at least `minBytes` used: with a threshold of 200, one
// holding 150 bytes waits for a later flush.
void SocketTransport::FlushBundlesNow(size_t minBytes) {
  const uint32_t n = lists_.bundles.GetCount();
  for (uint32_t i = 0; i < n; ++i) {
    Bundle* bundle = lists_.bundles.GetEntry(i);
    if (bundle == nullptr || !bundle->bound || bundle->writer.GetCount() == 0) continue;
    if (bundle->writer.GetUsed() < minBytes) continue;
    SendBundle(bundle);
    bundle->Free();
  }
}

// Turns a packet's destinations into connections when it is sent, not when it is queued, so a
// connection dropped in between is simply not found. No list, or one that names all nodes, gives
// every connection.
SocketTransport::Connections SocketTransport::Destinations(const Packet& packet) {
  const Connections all = SnapshotConnections();
  const AddressList* list = packet.GetDestinations();
  if (list == nullptr || list->IsAllNodes()) return all;
  Connections out;
  // An address and a node identifier can lead to the same connection; it is added once, so the
  // peer does not get the packet twice. Members without a connection, such as the local one, are
  // passed over.
  auto add = [&out](ConnectionRecord* c) {
    if (c != nullptr && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  };
  for (uint32_t i = 0; i < list->GetAddressCount(); ++i) add(FindConnectionLocked(*list->GetAddress(i)));
  if (list->GetNodeIdCount() != 0) {
    LockedList<SessionMember>::Guard g(lists_.members);
    for (uint32_t i = 0; g && i < g->GetCount(); ++i) {
      const SessionMember* m = g->GetEntry(i);
      if (list->ContainsNodeId(m->record.nodeId)) add(m->connection);
    }
  }
  return out;
}

bool SocketTransport::ServiceStep() {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  for (ConnectionRecord* c : SnapshotConnections()) {
    // Backlogs move first, even when no packet is queued. A stream that fails is only flagged
    // here; Maintenance turns the flag into a drop.
    if (!c->connecting && !c->dropFlag && !c->streamOut.empty() && !FlushStream(c)) c->dropFlag = 1;
  }
  Packet* packet = lists_.outgoing.Pop();
  if (packet == nullptr) {
    DropPending();
    return false;
  }
  bool ok = true;
  const Connections to = Destinations(*packet);
  for (ConnectionRecord* c : to) {
    if (packet->GetReliableFlag() != 0) {
      // The send stands on the left of &&, so it runs even after an earlier destination failed. In
      // the other order, one bad connection would keep the packet from those behind it.
      ok = WriteRecord(c, *packet) && ok;
    } else if (packet->GetPayloadSize() > BundleWriter::kMaxEntryPayload) {
      ok = (!c->udpKnown || SendDatagram(*packet, c->nodeAddress)) && ok;
    } else {
      ok = SendUnreliable(*packet, c) && ok;
    }
  }
  if (ok) {
    FreePacket(packet);
  } else {
    packet->SetSendAttempts(packet->GetSendAttempts() + 1);
    // The last allowed attempt frees the packet without trying the delayed list. When that list
    // refuses the packet it is freed as well, so it always ends in exactly one place.
    if (packet->GetSendAttempts() >= kMaxSendAttempts ||
        !lists_.delayedOutgoing.Put(packet, DelayedPacketList::kRetryDelayMs)) {
      Log("Packet dropped after %d send attempts", packet->GetSendAttempts());
      FreePacket(packet);
    }
  }
  DropPending();
  return lists_.outgoing.GetCount() != 0;
}

// The destinations are stored as addresses and not as pointers, because the packet is sent later
// and a connection may have gone back to the pool by then.
bool SocketTransport::QueueControl(uint32_t kind, const std::vector<uint8_t>& payload, const Connections& to) {
  Packet* packet = AllocPacket();
  if (packet == nullptr) return false;
  SetControlHeader(packet, kind);
  packet->AppendPayload(payload.data(), payload.size());
  for (ConnectionRecord* c : to) {
    packet->GetDestinations()->AddAddress(c->udpKnown ? c->nodeAddress : c->alternativeAddress);
  }
  return QueuePacket(packet);
}

// Writes to the connection at once, ahead of the queue. It is used where a message must leave
// before a following step, such as the leave notice before the purge in LeaveSession. The header
// set for the kind decides between stream and datagram; a datagram needs a known UDP address.
bool SocketTransport::SendControlNow(uint32_t kind, const std::vector<uint8_t>& payload, ConnectionRecord* connection) {
  Packet packet;
  SetControlHeader(&packet, kind);
  packet.AppendPayload(payload.data(), payload.size());
  if (packet.GetReliableFlag() != 0) return WriteRecord(connection, packet);
  return connection->udpKnown && SendDatagram(packet, connection->nodeAddress);
}

// ---- Receiving --------------------------------------------------------------------------

bool SocketTransport::ReceiveStep() {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  if (udp_ == net::kNoSocket) return false;
  if (nothingReady_) {
    // The wait just before found every socket quiet: an idle pass costs no socket calls.
    nothingReady_ = false;
    return false;
  }
  // New connections and finished connects come before the reading, so data that already waits on
  // them is read in the same pass.
  AcceptConnections();
  for (ConnectionRecord* c : SnapshotConnections()) {
    if (c->connecting) AdvanceConnect(c);
  }
  const bool moreDatagrams = ReceiveDatagrams();
  // Both results are stored before they are joined: with || around the calls, waiting datagrams
  // would keep the streams from being read.
  const bool moreStream = ReceiveStreams();
  DropPending();
  return moreDatagrams || moreStream;
}

void SocketTransport::AcceptConnections() {
  if (!listening_) return;
  // At most 16 connections per pass. Accept also ends the loop when nobody waits, which is the
  // usual way out.
  for (int i = 0; i < 16; ++i) {
    net::SocketHandle socket = net::kNoSocket;
    net::Endpoint peer;
    if (sockets_->Accept(tcp_, &socket, &peer) != net::SocketError::Ok) return;
    ConnectionRecord* c = pools_.AllocConnection();
    if (c == nullptr) {
      sockets_->Close(socket);
      return;
    }
    const float now = static_cast<float>(GetNetworkTime());
    c->tcpSocket = socket;
    // Both addresses start as the TCP peer. The node address becomes the peer's UDP address when
    // its kControlAddress arrives, which also sets udpKnown.
    c->nodeAddress = c->alternativeAddress = ToSocketAddress(peer);
    // Activity starts now, so a new connection begins with no idle time and Maintenance does not
    // drop it on its first look.
    c->lastActivity = c->lastPing = now;
    if (!lists_.connections.Append(c, false)) {
      sockets_->Close(socket);
      pools_.FreeConnection(c);
      return;
    }
    // The first record on the stream tells the peer this side's UDP port, which it cannot see from
    // the TCP connection.
    ByteWriter w;
    EncodeAddress(ToSocketAddress(GetLocalUdpEndpoint()), w);
    SendControlNow(kControlAddress, w.Bytes(), c);
  }
}

void SocketTransport::ConnectToHost(net::Endpoint host, uint16_t tcpPort) {
  ConnectionRecord* c = pools_.AllocConnection();
  if (c == nullptr) return;
  const float now = static_cast<float>(GetNetworkTime());
  // The transport's TCP socket moves into the connection, and tcp_ is emptied so that CloseSockets
  // does not close the same handle again.
  c->tcpSocket = tcp_;
  tcp_ = net::kNoSocket;  // the connection owns it now
  c->nodeAddress = ToSocketAddress(host);
  c->udpKnown = true;
  c->alternativeAddress = SocketAddress::Ipv4(host.address, tcpPort);
  c->lastActivity = c->lastPing = now;
  c->connecting = true;
  if (!lists_.connections.Append(c, false)) {
    sockets_->Close(c->tcpSocket);
    pools_.FreeConnection(c);
    return;
  }
  // A non-blocking connect normally answers InProgress. Even an immediate Ok leaves `connecting`
  // set, so AdvanceConnect finishes both cases in one place and sends the first records.
  const net::SocketError e = sockets_->Connect(c->tcpSocket, ToEndpoint(c->alternativeAddress));
  if (e != net::SocketError::Ok && e != net::SocketError::InProgress) {
    if (e == net::SocketError::AddressInUse) return;  // AdvanceConnect retries
    Log("Connect failed (%s)", net::SocketErrorName(e));
    SetConnectResult(kResultFailed, "Connect failed");
    SetState(kStateNone);
    MarkForDrop(c, "Connect failed");
  }
}

// Called on each receive pass while the connect is open. InProgress changes nothing; success sends
// the address and the password; failure stores the result for TakeConnectResult, resets the state
// and marks the connection.
void SocketTransport::AdvanceConnect(ConnectionRecord* c) {
  net::SocketError e = sockets_->ConnectResult(c->tcpSocket);
  if (e == net::SocketError::InProgress) return;
  // An address in use is tried again with a new socket, at most kMaxConnectRetries times for one
  // ConnectTo. If no socket can be opened, `e` still holds the old error and the code below treats
  // the connect as failed.
  if (e == net::SocketError::AddressInUse && connectRetries_ < kMaxConnectRetries) {
    ++connectRetries_;
    sockets_->Close(c->tcpSocket);
    c->tcpSocket = net::kNoSocket;
    if (sockets_->OpenTcp(&c->tcpSocket) == net::SocketError::Ok) {
      e = sockets_->Connect(c->tcpSocket, ToEndpoint(c->alternativeAddress));
      if (e == net::SocketError::Ok || e == net::SocketError::InProgress || e == net::SocketError::AddressInUse) return;
    }
  }
  if (e != net::SocketError::Ok) {
    Log("Connect failed (%s)", net::SocketErrorName(e));
    SetConnectResult(kResultFailed, "Connect failed");
    SetState(kStateNone);
    MarkForDrop(c, "Connect failed");
    return;
  }
  // Cleared before the sends below, because WriteRecord refuses a connection that is still
  // connecting.
  c->connecting = false;
  c->lastActivity = static_cast<float>(GetNetworkTime());
  ByteWriter address;
  EncodeAddress(ToSocketAddress(GetLocalUdpEndpoint()), address);
  SendControlNow(kControlAddress, address.Bytes(), c);
  std::string password;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    password = password_;
  }
  ByteWriter pw;
  EncodePassword(password, pw);
  // Sent after the address, so the host can know this node's UDP port by the time it accepts the
  // password and makes the member.
  SendControlNow(kControlPassword, pw.Bytes(), c);
}

// Reads until the socket is empty (false) or kMaxDatagramsPerStep have been handled (true, more
// may wait). A bad datagram is counted and skipped, so it does not end the pass.
bool SocketTransport::ReceiveDatagrams() {
  for (uint32_t i = 0; i < kMaxDatagramsPerStep; ++i) {
    size_t received = 0;
    net::Endpoint from;
    const net::SocketError e = sockets_->RecvFrom(udp_, datagramBuffer_, &received, &from);
    if (e == net::SocketError::WouldBlock) return false;
    // Set before any check of the content, because NoteMalformed takes the sender from here.
    receivingFrom_ = from;
    if (e == net::SocketError::MessageTooBig) {
      NoteMalformed();
      continue;
    }
    if (e != net::SocketError::Ok) return false;
    const std::span<const uint8_t> datagram(datagramBuffer_.data(), received);
    // Tested before a packet is taken from the pool and before the framing is read, as handshake
    // text has no length words.
    if (HandshakeText::HasTag(datagram)) {
      HandleHandshake(datagram, from);
      continue;
    }
    Packet* packet = AllocPacket();
    if (packet == nullptr) return false;
    if (ReadDatagram(datagram, packet) != WireStatus::kOk) {
      NoteMalformed();
      FreePacket(packet);
      continue;
    }
    packet->SetSender(ToSocketAddress(from));
    ConnectionRecord* c = FindConnectionLocked(ToSocketAddress(from));
    // A connection whose TCP connect has not finished is treated like an unknown address, so its
    // datagrams cannot act as those of a joined node.
    if (c == nullptr || c->connecting) {
      HandleStrangerPacket(*packet, from);
      FreePacket(packet);
      continue;
    }
    c->lastActivity = static_cast<float>(GetNetworkTime());
    if (packet->GetApplicationFlag() == 0 && packet->GetKind() == kControlBundle) {
      // The payload is copied because the bundle's packet goes back to the pool before its entries
      // are read. The copy lives longer than the reader that walks it.
      const std::vector<uint8_t> payload(packet->GetPayloadData(), packet->GetPayloadData() + packet->GetPayloadSize());
      FreePacket(packet);
      BundleReader reader(payload, ToSocketAddress(from));
      for (;;) {
        Packet* entry = AllocPacket();
        if (entry == nullptr) break;
        // A packet is taken before it is known whether another entry follows, so the last one is
        // given back unused.
        if (!reader.Next(entry)) {
          FreePacket(entry);
          break;
        }
        Dispatch(entry, c);
      }
      // Entries in front of a broken one have already been delivered; only the rest of the bundle
      // is lost.
      if (reader.GetStatus() != WireStatus::kOk) NoteMalformed();
      continue;
    }
    Dispatch(packet, c);
  }
  return true;
}

// Appends what each stream brings to its `streamIn`, cuts whole records off the front and
// dispatches them. A record may arrive in pieces over many passes, or several in one chunk. True
// means that the byte budget ran out and data may still wait.
bool SocketTransport::ReceiveStreams() {
  bool more = false;
  size_t budget = kMaxStreamBytesPerStep;
  uint8_t chunk[4096];
  for (ConnectionRecord* c : SnapshotConnections()) {
    if (c->connecting || c->dropFlag || c->tcpSocket == net::kNoSocket) continue;
    for (;;) {
      // One budget serves all connections in a pass. Once it is used up, those further down the
      // list wait for the next call.
      if (budget == 0) {
        more = true;
        break;
      }
      size_t received = 0;
      const net::SocketError e =
          sockets_->Recv(c->tcpSocket, std::span<uint8_t>(chunk, std::min(sizeof chunk, budget)), &received);
      if (e == net::SocketError::WouldBlock) break;
      if (e != net::SocketError::Ok) {
        Log("TCP receive from %s: %s", DottedAddress(c->alternativeAddress.GetAddress()).c_str(), StreamErrorName(e));
        // Only flagged, since the loop still runs over the snapshot. Maintenance makes the drop.
        c->dropFlag = 1;
        break;
      }
      budget -= received;
      receivingFrom_ = ToEndpoint(c->alternativeAddress);
      c->streamIn.insert(c->streamIn.end(), chunk, chunk + received);
      c->lastActivity = static_cast<float>(GetNetworkTime());
      // Whole records, each checked against the bounds before its bytes are awaited.
      size_t pos = 0;
      bool oversized = false;
      while (c->streamIn.size() - pos >= kRecordPrefixSize) {
        const uint8_t* p = c->streamIn.data() + pos;
        // Both lengths are little-endian: the bytes 04 00 0A 00 give h = 4 and m = 10, so the
        // whole record is 18 bytes.
        const size_t h = p[0] | (p[1] << 8);
        const size_t m = p[2] | (p[3] << 8);
        // Decided from the prefix alone. After a false length there is no telling where the next
        // record starts, so the connection is given up instead of waiting for the bytes.
        if (h > kMaxRecordHeaderSize || m > kMaxRecordPayload) {
          oversized = true;
          break;
        }
        const size_t whole = kRecordPrefixSize + h + m;
        // An incomplete record stays in `streamIn` until more bytes come. The same holds when the
        // pool has no packet: nothing is lost, the record is tried again after the next receive.
        if (c->streamIn.size() - pos < whole) break;
        Packet* packet = AllocPacket();
        if (packet == nullptr) break;
        ByteReader reader(p, whole);
        if (::ReadRecord(reader, packet) != WireStatus::kOk) {
          NoteMalformed();
          FreePacket(packet);
        } else {
          packet->SetSender(c->udpKnown ? c->nodeAddress : c->alternativeAddress);
          Dispatch(packet, c);
        }
        pos += whole;
      }
      // The bytes used are removed once, after the loop: `p` points into this buffer, and erasing
      // after each record would move the rest each time.
      c->streamIn.erase(c->streamIn.begin(), c->streamIn.begin() + static_cast<long>(pos));
      if (oversized) {
        NoteMalformed();
        MarkForDrop(c, "Oversized record");
        break;
      }
      // A drop asked for by a control packet (a leave) ends this connection's reading.
      bool dropping = false;
      for (const auto& pending : pendingDrops_) dropping = dropping || pending.first == c;
      if (dropping) break;
    }
  }
  return more;
}

void SocketTransport::HandleHandshake(std::span<const uint8_t> datagram, net::Endpoint from) {
  const std::optional<HandshakeText> text = HandshakeText::Parse(datagram);
  if (!text) {
    NoteMalformed();
    return;
  }
  switch (text->kind) {
    case HandshakeText::Kind::kRequest: {
      // The checks run from state to application name, joining flag and room, and the first that
      // fails gives the code sent back. Zero means that the request is accepted.
      int deny = 0;
      if (GetState() != kStateHosting) {
        deny = kRefuseJoinsClosed;
      } else if (text->applicationName != applicationName_) {
        deny = kRefuseWrongApplication;
      } else if (joiningFlag_.load() == 0) {
        deny = kRefuseJoinsClosed;
      } else if (lists_.members.GetCount() >= nodeLimit_.load()) {
        deny = kRefuseFull;
      }
      if (deny != 0) {
        Log("Join request from %s refused (%d)", DottedAddress(from.address).c_str(), deny);
        SendRaw(HandshakeText::FormatDeny(deny, applicationName_), from);
        return;
      }
      // The offer names the TCP listener and the number of members. Nothing is reserved for the
      // asker, so the joining flag and the room are tested again when its password arrives.
      net::Endpoint listener;
      sockets_->LocalAddress(tcp_, &listener);
      SendRaw(HandshakeText::FormatInfo(static_cast<int32_t>(lists_.members.GetCount()), listener.address, listener.port),
              from);
      return;
    }
    case HandshakeText::Kind::kInfo:
      // Only the host the request went to, and only while it is pending.
      if (!requestPending_ || !(from == requestTarget_)) return;
      // Cleared before the connect, so a repeated offer does not open a second connection.
      requestPending_ = false;
      Log("Join offer from %s (%d members)", DottedAddress(from.address).c_str(), text->number);
      // The listener's address in the text may be every interface; the host is where the
      // offer came from.
      ConnectToHost(from, text->port);
      return;
    case HandshakeText::Kind::kDeny:
      if (!requestPending_ || !(from == requestTarget_)) return;
      requestPending_ = false;
      Log("Join refused (%d)", text->denyCode);
      // The caller gets the whole refusal datagram as text beside the code.
      SetConnectResult(text->denyCode, std::string(reinterpret_cast<const char*>(datagram.data()), datagram.size()));
      SetState(kStateNone);
      return;
  }
}

void SocketTransport::HandleStrangerPacket(Packet& packet, net::Endpoint from) {
  // Strangers may only ask for sessions or answer our search; the session exchange takes
  // those. Everything else from an unknown address is ignored.
  if (packet.GetApplicationFlag() == 0 && packet.GetKind() == kControlSessionQuery) {
    HandleSessionQuery(packet, from);
    return;
  }
  if (packet.GetApplicationFlag() == 0 && packet.GetKind() == kControlSessionAnswer) {
    HandleSessionAnswer(packet, from);
    return;
  }
  NoteMalformed();
}

// Takes over the packet: an application packet ends in the incoming queue or is freed, a control
// packet is handled here and then freed. The caller must not touch it afterwards.
void SocketTransport::Dispatch(Packet* packet, ConnectionRecord* c) {
  if (packet->GetApplicationFlag() != 0) {
    // Bounds the queue when the game does not collect its packets; the newest is dropped and
    // counted.
    if (lists_.incoming.GetCount() >= kMaxIncoming) {
      {
        std::lock_guard<std::mutex> lock(countersMutex_);
        ++counters_.incomingDropped;
      }
      FreePacket(packet);
      return;
    }
    // Looked up now, because the connection may be gone by the time the game reads the packet.
    packet->SetSenderNodeId(MemberIdOf(c));
    if (!lists_.incoming.Push(packet)) FreePacket(packet);
    return;
  }
  HandleControlPacket(*packet, c);
  FreePacket(packet);
}

void SocketTransport::HandleControlPacket(Packet& packet, ConnectionRecord* c) {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  const std::span<const uint8_t> payload(packet.GetPayloadData(), packet.GetPayloadSize());
  const float now = static_cast<float>(GetNetworkTime());
  if (c == nullptr) return;
  const bool hosting = GetState() == kStateHosting;
  switch (packet.GetKind()) {
    case kControlPassword: {
      // A connection that already has a member is ignored, so sending the password again does not
      // bring a second identifier.
      if (!hosting || MemberIdOf(c) != Packet::kNoSenderNode) return;
      std::string given;
      if (DecodePassword(payload, &given) != WireStatus::kOk) {
        NoteMalformed();
        return;
      }
      std::string expected;
      {
        std::lock_guard<std::mutex> lock(stateMutex_);
        expected = password_;
      }
      int refuse = 0;
      // The password is judged first, so with a wrong one the answer says nothing about closed
      // joins or a full session. The latter two may have changed since the offer was sent.
      if (given != expected) {
        refuse = kRefuseWrongPassword;
      } else if (joiningFlag_.load() == 0) {
        refuse = kRefuseJoinsClosed;
      } else if (lists_.members.GetCount() >= nodeLimit_.load()) {
        refuse = kRefuseFull;
      }
      ByteWriter w;
      if (refuse != 0) {
        EncodeRefusal(static_cast<uint16_t>(refuse), w);
        SendControlNow(kControlRefusal, w.Bytes(), c);
        Log("Join refused (%d)", refuse);
        return;
      }
      MemberRecord record;
      record.nodeId = nextNodeId_++;
      record.status = 2;
      EncodeNodeId(static_cast<uint16_t>(record.nodeId), w);
      // The identifier goes out before NodeAdded marks the records for sending: a joiner that has
      // not got its identifier is not connected yet and ignores member records.
      SendControlNow(kControlNodeId, w.Bytes(), c);
      if (SessionMember* member = CreateMember(record, c)) NodeAdded(*member);
      return;
    }
    case kControlNodeId: {
      uint16_t id = 0;
      // Taken only while a request is open, so a connected node keeps the identifier it has.
      if (GetState() != kStateRequestSent || DecodeNodeId(payload, &id) != WireStatus::kOk) return;
      {
        std::lock_guard<std::mutex> lock(stateMutex_);
        localNodeId_ = id;
        state_ = kStateConnected;
        localMember_.nodeId = id;
        localMember_.status = kStatusInSession;
      }
      MemberRecord host;
      host.nodeId = kHostNodeId;
      host.status = kStatusInSession;
      // The host's record gets the connection, which is how RequestTimeSync later finds the host.
      // The joiner's own record below has none.
      CreateMember(host, c);
      MemberRecord own;
      {
        std::lock_guard<std::mutex> lock(stateMutex_);
        own = localMember_;
      }
      if (SessionMember* member = CreateMember(own, nullptr)) member->changeCount = 1;
      Log("Added Node");
      if (sink_ != nullptr) sink_->OnJoinStep("Added Node");
      return;
    }
    case kControlRefusal: {
      uint16_t code = 0;
      if (GetState() != kStateRequestSent || DecodeRefusal(payload, &code) != WireStatus::kOk) return;
      Log("Join refused by host (%u)", code);
      SetConnectResult(code, "Refused");
      SetState(kStateNone);
      MarkForDrop(c, "Join Refused");
      return;
    }
    case kControlAddress: {
      SocketAddress address;
      if (DecodeAddress(payload, &address) != WireStatus::kOk) return;
      // The port is what the sender's socket reports; the address is the connection's peer.
      c->nodeAddress = SocketAddress::Ipv4(c->alternativeAddress.GetAddress(), address.GetPort());
      c->udpKnown = true;
      // Runs after the new node address is stored, as it compares the other connections with that
      // address.
      DropDuplicatesOf(c);
      return;
    }
    case kControlLeave:
      MarkForDrop(c, "Node Left");
      return;
    case kControlRemoveNode: {
      uint32_t id = 0;
      if (hosting || DecodeRemoveNode(payload, &id) != WireStatus::kOk) return;
      // The member notice goes out only if there was such a member; OnNodeRemoved is called in
      // either case.
      if (DeleteMember(id)) NotifyMemberRemoved(id);
      Log("Host removed node %u", id);
      if (sink_ != nullptr) sink_->OnNodeRemoved(id);
      return;
    }
    case kControlPingRequest: {
      float time = 0.0f;
      if (DecodePingTime(payload, &time) != WireStatus::kOk) return;
      // A ping from the peer counts as one of ours, which keeps both sides from pinging each other
      // over the same silence.
      c->lastPing = now;
      ByteWriter w;
      // The peer's time goes back unchanged, so the peer measures with its own clock alone and the
      // two clocks need not agree.
      EncodePingTime(time, w);
      SendControlNow(kControlPingReply, w.Bytes(), c);
      char text[64];
      std::snprintf(text, sizeof text, "Ping Request from %s", DottedAddress(c->nodeAddress.GetAddress()).c_str());
      Log("%s", text);
      if (sink_ != nullptr) sink_->OnPingRequest(text);
      return;
    }
    case kControlPingReply: {
      float time = 0.0f;
      if (DecodePingTime(payload, &time) != WireStatus::kOk) return;
      // `time` is this node's own clock, echoed by the peer. Sent at 12.30 and back at 12.35 gives
      // about 50 ms. A clock set back meanwhile would give a negative time, so it is held at 0;
      // the upper bound of 4.0e9 still fits a u32.
      const double rtt = std::max(0.0, static_cast<double>(now) - time);
      SetPingValue(c->nodeAddress.GetAddress(), static_cast<uint32_t>(std::min(rtt * 1000.0, 4.0e9)));
      return;
    }
    case kControlSessionQuery:
      HandleSessionQuery(packet, ToEndpoint(c->nodeAddress));
      return;
    case kControlSessionAnswer:
      HandleSessionAnswer(packet, ToEndpoint(packet.GetSender()));
      return;
    case kControlMember:
      HandleMemberRecord(payload, c);
      return;
    case kControlSessionDesc: {
      SessionDesc desc;
      if (hosting || DecodeSessionDescPayload(payload, &desc) != WireStatus::kOk) return;
      std::lock_guard<std::mutex> lock(stateMutex_);
      sessionDesc_ = desc;
      return;
    }
    case kControlTimeRequest:
      HandleTimeRequest(packet, c);
      return;
    case kControlTimeReply:
      HandleTimeReply(packet);
      return;
    default:
      // Kinds this protocol does not have are ignored.
      return;
  }
}

// ---- Update and maintenance ----------------------------------------------------------------

void SocketTransport::PeriodicUpdate(double dt) {
  SessionRecordStep(dt);
  const TransportCounters counters = GetCounters();
  const double now = GetNetworkTime();
  // At most one line a second, however many bad packets come. With 10 already reported and 25
  // counted now, the line says 15.
  if (counters.malformed != malformedTraced_ && now - lastMalformedTrace_ >= 1.0) {
    net::Endpoint from;
    {
      std::lock_guard<std::mutex> lock(countersMutex_);
      from = lastMalformedFrom_;
    }
    Log("Refused %llu malformed packets (the last from %s)",
        static_cast<unsigned long long>(counters.malformed - malformedTraced_), net::FormatEndpoint(from).c_str());
    malformedTraced_ = counters.malformed;
    lastMalformedTrace_ = now;
  }
}

// With a time-out of 30 s, 31 s of silence drops the connection. After 16 s of silence it is
// pinged if the last ping is 7 s old, but not if it is 5 s old, as 5 is not above 0.2 * 30 = 6.
SocketTransport::MaintenanceAction SocketTransport::DecideMaintenance(double idle, double sinceLastPing,
                                                                    double timeout) {
  if (idle > timeout) return MaintenanceAction::kDrop;
  if (idle > timeout / 2.0 && sinceLastPing > 0.2 * timeout) return MaintenanceAction::kPing;
  return MaintenanceAction::kNone;
}

void SocketTransport::Maintenance() {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  const double timeout = connectionTimeout_.load();
  const float now = static_cast<float>(GetNetworkTime());
  for (ConnectionRecord* c : SnapshotConnections()) {
    // Here the flags set by ReceiveStreams and ServiceStep become drops. The drops themselves wait
    // until the loop is over.
    if (c->dropFlag) {
      Log("Drop Flag Set");
      MarkForDrop(c, "Drop Flag Set");
      continue;
    }
    const double idle = static_cast<double>(now) - c->lastActivity;
    switch (DecideMaintenance(idle, static_cast<double>(now) - c->lastPing, timeout)) {
      case MaintenanceAction::kDrop:
        Log("Maint Drop - conET=(%8.4f) lastActivity=(%8.4f) dt=(%8.4f): node %u at %s silent for %.1f s",
            static_cast<double>(now), static_cast<double>(c->lastActivity), idle, MemberIdOf(c),
            net::FormatEndpoint(ToEndpoint(c->udpKnown ? c->nodeAddress : c->alternativeAddress)).c_str(), idle);
        MarkForDrop(c, "Maint Drop");
        break;
      case MaintenanceAction::kPing: {
        ByteWriter w;
        EncodePingTime(now, w);
        SendControlNow(kControlPingRequest, w.Bytes(), c);
        // Set when the ping is sent and not when it is answered, so pings to a silent peer stay a
        // fifth of the time-out apart.
        c->lastPing = now;
        break;
      }
      case MaintenanceAction::kNone:
        break;
    }
  }
  DropPending();
}

// ---- The session exchange ---------------------------------------------------------------

int SocketTransport::SetSessionDesc(const SessionDesc& desc) {
  {
    // This lock is released before ioMutex_ is taken below. Elsewhere stateMutex_ is taken inside
    // ioMutex_, so holding them the other way round could block two threads for good.
    std::lock_guard<std::mutex> lock(stateMutex_);
    sessionDesc_ = desc;
  }
  // The description's node count replaces the limit CreateSession was given and is what later join
  // requests are measured against.
  nodeLimit_.store(desc.maxNodes);
  if (GetState() == kStateHosting) {
    ByteWriter w;
    EncodeSessionDescPayload(desc, w);
    std::lock_guard<std::recursive_mutex> io(ioMutex_);
    const Connections all = SnapshotConnections();
    if (!all.empty()) QueueControl(kControlSessionDesc, w.Bytes(), all);
  }
  return 0;
}

void SocketTransport::ClearSessionDesc() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  sessionDesc_.Clear();
}

void SocketTransport::NotifyStopping() {
  if (sink_ != nullptr) sink_->OnStopping();
}

int SocketTransport::GetSessionDesc(SessionDesc* out) {
  if (out == nullptr) return 1;
  // Asked before stateMutex_ is locked, because GetLocalUdpEndpoint takes ioMutex_ and that one
  // has to come first. The port reported is the one actually bound, not the one stored in the
  // description.
  const uint16_t port = GetLocalUdpEndpoint().port;
  std::lock_guard<std::mutex> lock(stateMutex_);
  *out = sessionDesc_;
  out->udpPort = port;
  return 0;
}

bool SocketTransport::SearchSessions() {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  // The found sessions and their pings are cleared together, since entry n of one belongs to entry
  // n of the other.
  pools_.FreeFoundSessions(lists_.foundSessions);
  foundPings_.clear();
  if (udp_ == net::kNoSocket) return false;
  SessionQuery query;
  std::memcpy(query.startRecord, params_.applicationName, StartParams::kNameSize);
  // Answers bring this time back, so the ping is measured with this node's clock alone.
  query.time = static_cast<float>(GetNetworkTime());
  Packet packet;
  SetControlHeader(&packet, kControlSessionQuery);
  ByteWriter w;
  EncodeSessionQuery(query, w);
  packet.AppendPayload(w.Bytes().data(), w.Size());
  searchPending_ = true;
  return SendDatagram(packet, SocketAddress::Ipv4(broadcastAddress_.load(), params_.port));
}

bool SocketTransport::GetFoundSession(uint32_t n, SessionDesc* out, uint32_t* pingMs) {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  SessionDesc* desc = lists_.foundSessions.GetEntry(n);
  if (desc == nullptr || out == nullptr) return false;
  *out = *desc;
  if (pingMs != nullptr) *pingMs = n < foundPings_.size() ? foundPings_[n] : 0;
  return true;
}

void SocketTransport::HandleSessionQuery(const Packet& packet, net::Endpoint from) {
  SessionQuery query;
  if (DecodeSessionQuery({packet.GetPayloadData(), packet.GetPayloadSize()}, &query) != WireStatus::kOk) {
    NoteMalformed();
    return;
  }
  if (GetState() != kStateHosting) return;
  // Only the first kApplicationIdSize bytes have to agree. A query from another application gets
  // no answer at all.
  if (std::memcmp(query.startRecord, params_.applicationName, SessionQuery::kApplicationIdSize) != 0) return;
  SessionAnswer answer;
  // Taken through GetSessionDesc so that the answer carries the UDP port in use now.
  GetSessionDesc(&answer.desc);
  answer.requestTime = query.time;
  Packet reply;
  SetControlHeader(&reply, kControlSessionAnswer);
  ByteWriter w;
  EncodeSessionAnswer(answer, w);
  reply.AppendPayload(w.Bytes().data(), w.Size());
  std::string text = from.address != 0 ? DottedAddress(from.address) : std::string("Unknown Node");
  if (!SendDatagram(reply, ToSocketAddress(from))) text += "--FAILED";
  if (sink_ != nullptr) sink_->OnSessionQueryAnswered(text.c_str());
}

void SocketTransport::HandleSessionAnswer(const Packet& packet, net::Endpoint from) {
  if (!searchPending_) return;
  SessionAnswer answer;
  if (DecodeSessionAnswer({packet.GetPayloadData(), packet.GetPayloadSize()}, &answer) != WireStatus::kOk) {
    NoteMalformed();
    return;
  }
  // The address the answer came from replaces the one in it, as a host may not know the address it
  // is reached by.
  answer.desc.address = from.address;
  const double roundTrip = std::max(0.0, GetNetworkTime() - static_cast<double>(answer.requestTime));
  // Half the round trip in milliseconds: 0.080 s there and back is stored as 40. The ping table,
  // in contrast, keeps the full round trip.
  const uint32_t ping = static_cast<uint32_t>(std::min(roundTrip / 2.0 * 1000.0, 4.0e9));
  // One entry per host address and port: a later answer replaces the earlier one.
  int32_t index = -1;
  {
    LockedList<SessionDesc>::Guard g(lists_.foundSessions);
    if (!g) return;
    for (uint32_t i = 0; i < g->GetCount(); ++i) {
      SessionDesc* d = g->GetEntry(i);
      if (d->address == answer.desc.address && d->udpPort == answer.desc.udpPort) {
        *d = answer.desc;
        index = static_cast<int32_t>(i);
        break;
      }
    }
    if (index < 0) {
      SessionDesc* d = pools_.AllocSessionDesc();
      if (d == nullptr) return;
      *d = answer.desc;
      // A description the list refuses goes back to the pool it came from.
      if (!g->Append(d, false)) {
        pools_.FreeSessionDesc(d);
        return;
      }
      index = static_cast<int32_t>(g->GetCount() - 1);
    }
  }
  // Grown to match the list, so GetFoundSession can use one index for both. The sink is called
  // after this, with the list's lock released.
  if (foundPings_.size() <= static_cast<size_t>(index)) foundPings_.resize(static_cast<size_t>(index) + 1);
  foundPings_[static_cast<size_t>(index)] = ping;
  const std::string text = from.address != 0 ? DottedAddress(from.address) : std::string("Unknown Address");
  if (sink_ != nullptr) sink_->OnSessionFound(answer.desc, ping, text.c_str());
}

int SocketTransport::PutSessionRecord(const void* data, size_t length) {
  // Null data with length 0 is valid and empties the record; too much data is refused before
  // anything changes.
  if (length > MemberRecord::kMaxData || (data == nullptr && length != 0)) return 1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t own;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // The data is kept twice: in localMember_, from which a later session's own record is made,
    // and in the member list, from which it is sent.
    localMember_.data.assign(bytes, bytes + length);
    own = localNodeId_;
  }
  {
    LockedList<SessionMember>::Guard g(lists_.members);
    for (uint32_t i = 0; g && i < g->GetCount(); ++i) {
      SessionMember* m = g->GetEntry(i);
      if (m->record.nodeId != own) continue;
      m->record.data.assign(bytes, bytes + length);
      ++m->changeCount;
    }
  }
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  // The record goes out at once and the countdown starts anew, so the regular send does not follow
  // right behind it.
  SendMemberRecords(false);
  recordCountdown_ = kRecordSendSeconds;
  ReportMembersFromThread();
  return 0;
}

bool SocketTransport::GetSessionRecord(uint32_t n, MemberRecord* out) {
  LockedList<SessionMember>::Guard g(lists_.members);
  if (!g || out == nullptr) return false;
  const SessionMember* m = g->GetEntry(n);
  if (m == nullptr) return false;
  *out = m->record;
  return true;
}

uint8_t SocketTransport::GetLocalStatus() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return static_cast<uint8_t>(localMember_.status);
}

void SocketTransport::SessionRecordStep(double dt) {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  // PeriodicUpdate passes the time gathered, and a send pass runs each time kRecordSendSeconds
  // have gone by.
  recordCountdown_ -= dt;
  if (recordCountdown_ > 0.0) return;
  recordCountdown_ = kRecordSendSeconds;
  SendMemberRecords(false);
}

void SocketTransport::SendMemberRecords(bool all) {
  const int state = GetState();
  if (state != kStateHosting && state != kStateConnected) return;
  const bool hosting = state == kStateHosting;
  const uint32_t own = GetLocalNodeId();
  const Connections to = SnapshotConnections();
  std::vector<std::vector<uint8_t>> payloads;
  {
    LockedList<SessionMember>::Guard g(lists_.members);
    if (!g) return;
    for (uint32_t i = 0; i < g->GetCount(); ++i) {
      SessionMember* m = g->GetEntry(i);
      // A host sends every changed record in the session; a joiner its own, which the host
      // forwards: it never speaks for another node.
      const bool mine = m->record.nodeId == own;
      if ((all || m->changeCount > 0) && m->record.status == kStatusInSession && (hosting || mine)) {
        // Records are encoded under the member list's lock but queued after it is released, so the
        // packet pool and the queue are not used inside it. One that cannot be encoded is left
        // out.
        ByteWriter w;
        if (EncodeMemberRecord(m->record, w)) payloads.push_back(w.Bytes());
      }
      // The count is the number of send passes still to make: with 2 a record goes out now and in
      // the next pass, then rests. It goes down here even for a record that this node may not
      // send.
      if (m->changeCount > 0) --m->changeCount;
    }
  }
  if (to.empty()) return;
  for (const auto& payload : payloads) QueueControl(kControlMember, payload, to);
}

void SocketTransport::HandleMemberRecord(std::span<const uint8_t> payload, ConnectionRecord* c) {
  MemberRecord record;
  if (DecodeMemberRecord(payload, &record) != WireStatus::kOk) {
    NoteMalformed();
    return;
  }
  const int state = GetState();
  const bool hosting = state == kStateHosting;
  // A host sends changed records to each connection, also back to the node they came from, so a
  // node's own record is dropped here to keep its local data.
  if (record.nodeId == GetLocalNodeId()) return;
  // A joiner speaks only for itself.
  if (hosting && record.nodeId != MemberIdOf(c)) return;
  if (!hosting && state != kStateConnected) return;
  // The flag is set by this node's role, whatever value arrived.
  record.flag = hosting ? 1 : 0;
  {
    LockedList<SessionMember>::Guard g(lists_.members);
    if (!g) return;
    SessionMember* found = nullptr;
    for (uint32_t i = 0; i < g->GetCount() && found == nullptr; ++i) {
      if (g->GetEntry(i)->record.nodeId == record.nodeId) found = g->GetEntry(i);
    }
    if (found == nullptr) {
      // A node not seen before gets its member record here; this is how a joiner learns of the
      // other joiners.
      found = new (std::nothrow) SessionMember{};
      if (found == nullptr || !g->Append(found, true)) {
        delete found;
        return;
      }
    }
    found->record = record;
    // On a host the higher count makes the next send pass forward the record to the others. A
    // joiner's pass only counts it down, as it sends no record but its own.
    ++found->changeCount;
    // On a joiner this is the host's connection, so a packet addressed to another joiner's node
    // goes to the host.
    if (record.status == kStatusInSession) found->connection = c;
  }
  ReportMembers();
}

void SocketTransport::ReportMembers() {
  if (sink_ == nullptr) return;
  // The records are copied under the lock and reported without it, so the sink may ask for members
  // or take its time. The index it gets is the position in the list at the moment of the copy.
  std::vector<MemberRecord> records;
  {
    LockedList<SessionMember>::Guard g(lists_.members);
    for (uint32_t i = 0; g && i < g->GetCount(); ++i) records.push_back(g->GetEntry(i)->record);
  }
  // A member without data yet is left out: a call with length 0 tells of a removal.
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].data.empty()) continue;
    sink_->OnMemberData(static_cast<uint32_t>(i), records[i].nodeId, records[i].data.data(), records[i].data.size());
  }
}

void SocketTransport::NotifyMemberRemoved(uint32_t nodeId) {
  if (sink_ == nullptr) return;
  // On the owner's thread the sink is not called from inside the owner's own call. The identifier
  // is held and the network thread is woken; its next Step delivers the notice.
  if (OnOwnersThread()) {
    {
      std::lock_guard<std::mutex> lock(heldMutex_);
      heldRemovals_.push_back(nodeId);
    }
    wake_.Set();
    return;
  }
  sink_->OnMemberData(0, nodeId, nullptr, 0);
}

void SocketTransport::ReportMembersFromThread() {
  if (sink_ == nullptr) return;
  // Held in the same way as a removal, but as one flag: several changes before the next Step lead
  // to one report, made from the list as it is then.
  if (OnOwnersThread()) {
    {
      std::lock_guard<std::mutex> lock(heldMutex_);
      heldReport_ = true;
    }
    wake_.Set();
    return;
  }
  ReportMembers();
}

void SocketTransport::DeliverHeldNotices() {
  std::vector<uint32_t> removals;
  bool report = false;
  {
    std::lock_guard<std::mutex> lock(heldMutex_);
    if (heldRemovals_.empty() && !heldReport_) return;
    // Both are taken out under the lock and delivered without it, so a notice added while the sink
    // runs is kept for the next pass. Removals go before the report, which shows the members still
    // there.
    removals.swap(heldRemovals_);
    report = std::exchange(heldReport_, false);
  }
  if (sink_ == nullptr) return;
  for (uint32_t id : removals) sink_->OnMemberData(0, id, nullptr, 0);
  if (report) ReportMembers();
}

int SocketTransport::RequestTimeSync() {
  std::lock_guard<std::recursive_mutex> io(ioMutex_);
  if (GetState() != kStateConnected) return 1;
  uint32_t number;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // A new number for each request lets HandleTimeReply ignore a late answer to an older one.
    number = ++timeSync_.counter;
    // GetNetworkTime locks clockMutex_ inside stateMutex_ here. Code that holds clockMutex_ must
    // therefore never ask for stateMutex_.
    timeSync_.sendTime = GetNetworkTime();
  }
  ByteWriter w;
  EncodeTimeRequest(number, w);
  Packet packet;
  SetControlHeader(&packet, kControlTimeRequest);
  packet.AppendPayload(w.Bytes().data(), w.Size());
  for (ConnectionRecord* c : SnapshotConnections()) {
    // The host is found by its member record. The request is a single datagram without a retry, so
    // a lost one needs a new call.
    if (MemberIdOf(c) == kHostNodeId) return SendDatagram(packet, c->nodeAddress) ? 0 : 1;
  }
  return 1;
}

void SocketTransport::HandleTimeRequest(const Packet& packet, ConnectionRecord* c) {
  uint32_t number = 0;
  if (GetState() != kStateHosting ||
      DecodeTimeRequest({packet.GetPayloadData(), packet.GetPayloadSize()}, &number) != WireStatus::kOk) {
    return;
  }
  TimeReply reply;
  reply.requestNumber = number;
  reply.hostTime = GetNetworkTime();
  // The sink gets the reply with the host time already filled in and may add extra bytes. Without
  // a sink, or when it says false, the request stays unanswered.
  if (sink_ == nullptr || !sink_->OnTimeRequest(reply)) return;
  // Extra bytes past TimeReply::kMaxExtra are cut off, not refused.
  if (reply.extra.size() > TimeReply::kMaxExtra) reply.extra.resize(TimeReply::kMaxExtra);
  ByteWriter w;
  EncodeTimeReply(reply, w);
  Packet answer;
  SetControlHeader(&answer, kControlTimeReply);
  answer.AppendPayload(w.Bytes().data(), w.Size());
  SendDatagram(answer, c->nodeAddress);
}

void SocketTransport::HandleTimeReply(const Packet& packet) {
  TimeReply reply;
  if (DecodeTimeReply({packet.GetPayloadData(), packet.GetPayloadSize()}, &reply) != WireStatus::kOk) return;
  const double now = GetNetworkTime();
  std::lock_guard<std::mutex> lock(stateMutex_);
  const double roundTrip = now - timeSync_.sendTime;
  // The reply must belong to the newest request. A slow round trip is refused because half of it
  // could be far from the true one-way time; the negated comparison also refuses NaN, and a clock
  // set back shows as a negative time.
  if (reply.requestNumber != timeSync_.counter || !(roundTrip < kMaxTimeSyncRoundTrip) || roundTrip < 0.0) return;
  // Assumes equal ways there and back: sent at 10.00, received at 10.20 with host time 55.00, the
  // host's clock is taken to read 55.10 at the moment of receipt.
  timeSync_.estimate = reply.hostTime + roundTrip / 2.0;
  timeSync_.receiveTime = now;
  timeSync_.pending = true;
  timeSync_.extra = reply.extra;
}

bool SocketTransport::TakeTimeSync(float* time, std::vector<uint8_t>* extra) {
  const double now = GetNetworkTime();
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (!timeSync_.pending) return false;
  timeSync_.pending = false;
  // The estimate is moved on by the time it has waited here: 55.10 collected 0.05 s after receipt
  // gives 55.15. Each reply is handed out once, as `pending` is cleared above.
  if (time != nullptr) *time = static_cast<float>(timeSync_.estimate + (now - timeSync_.receiveTime));
  if (extra != nullptr) *extra = timeSync_.extra;
  return true;
}
