// The in-memory socket back end: sockets as queues that tests and fuzz targets fill and read.
#include "platform/net/net_layer.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace net {

// One struct serves every role. A TCP socket goes from Open to Listening, or from Open through
// Connecting to Connected, while an accepted one starts out Connected; a UDP socket stays Open.
// The fields are read and written under the owner's mutex_.
struct MemorySockets::Socket {
  enum class State { Open, Listening, Connecting, Connected };
  bool tcp = false;
  State state = State::Open;
  bool bound = false;
  Endpoint local;
  Endpoint peer;
  // What DoConnectResult reports while the state is Connecting.
  SocketError connectOutcome = SocketError::Ok;
  bool sendShutDown = false;
  bool peerClosed = false;
  // Datagrams keep their sender and their boundaries; `stream` is a plain run of bytes, so chunks
  // put in separately can be read as one.
  std::deque<std::pair<Endpoint, std::vector<uint8_t>>> datagrams;
  std::deque<uint8_t> stream;
  std::deque<Endpoint> incoming;
  std::vector<Sent> sent;
};

MemorySockets::MemorySockets() = default;
MemorySockets::~MemorySockets() = default;

// The caller must hold mutex_ and keep it while using the pointer, since Close frees the socket.
MemorySockets::Socket* MemorySockets::Find(SocketHandle socket) {
  auto it = sockets_.find(socket);
  return it == sockets_.end() ? nullptr : it->second.get();
}

const MemorySockets::Socket* MemorySockets::Find(SocketHandle socket) const {
  auto it = sockets_.find(socket);
  return it == sockets_.end() ? nullptr : it->second.get();
}

void MemorySockets::Signal() { changed_.Set(); }

// The bytes are copied, so the caller's buffer may go away. The socket need not be bound, but a
// TCP socket is refused.
bool MemorySockets::PutDatagram(SocketHandle socket, Endpoint from, std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  Socket* s = Find(socket);
  if (!s || s->tcp) return false;
  s->datagrams.emplace_back(from, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  Signal();
  return true;
}

bool MemorySockets::PutStream(SocketHandle socket, std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  Socket* s = Find(socket);
  // A connecting socket takes no bytes until DoConnectResult has moved it to Connected, and
  // nothing can follow a peer close.
  if (!s || !s->tcp || s->state != Socket::State::Connected || s->peerClosed) return false;
  s->stream.insert(s->stream.end(), bytes.begin(), bytes.end());
  Signal();
  return true;
}

bool MemorySockets::PutPeerClose(SocketHandle socket) {
  std::lock_guard lock(mutex_);
  Socket* s = Find(socket);
  if (!s || !s->tcp) return false;
  s->peerClosed = true;
  Signal();
  return true;
}

bool MemorySockets::PutIncoming(SocketHandle listening, Endpoint peer) {
  std::lock_guard lock(mutex_);
  Socket* s = Find(listening);
  if (!s || s->state != Socket::State::Listening) return false;
  // The backlog given to Listen is not applied, so this queue has no limit.
  s->incoming.push_back(peer);
  Signal();
  return true;
}

// No Signal is needed: Ready reports a connecting socket as writable whatever the outcome, so a
// change here makes no difference to a waiting poll.
bool MemorySockets::SetConnectOutcome(SocketHandle socket, SocketError outcome) {
  std::lock_guard lock(mutex_);
  Socket* s = Find(socket);
  if (!s || !s->tcp) return false;
  s->connectOutcome = outcome;
  return true;
}

std::vector<MemorySockets::Sent> MemorySockets::TakeSent(SocketHandle socket) {
  std::lock_guard lock(mutex_);
  Socket* s = Find(socket);
  if (!s) return {};
  std::vector<Sent> out;
  // The swap leaves the socket's list empty, so each send is handed out once.
  out.swap(s->sent);
  return out;
}

bool MemorySockets::IsOpen(SocketHandle socket) const {
  std::lock_guard lock(mutex_);
  return Find(socket) != nullptr;
}

bool MemorySockets::IsSendShutDown(SocketHandle socket) const {
  std::lock_guard lock(mutex_);
  const Socket* s = Find(socket);
  return s && s->sendShutDown;
}

// Handles count up from 1 and a closed one is not given out again, so a stale handle is reported
// as NotSocket instead of reaching a newer socket.
SocketError MemorySockets::DoOpen(bool tcp, SocketHandle* out) {
  std::lock_guard lock(mutex_);
  auto s = std::make_unique<Socket>();
  s->tcp = tcp;
  *out = next_++;
  sockets_[*out] = std::move(s);
  return SocketError::Ok;
}

SocketError MemorySockets::DoBind(SocketHandle socket, Endpoint local) {
  std::lock_guard lock(mutex_);
  Socket* s = Find(socket);
  if (!s) return SocketError::NotSocket;
  if (s->bound) return SocketError::Invalid;
  // Ports are compared within UDP or within TCP and without regard to the address: UDP and TCP may
  // both hold 5000, but two UDP sockets may not, even on different addresses. Port 0 skips the
  // test because it asks for an automatic port.
  for (const auto& [handle, other] : sockets_) {
    if (other->bound && other->tcp == s->tcp && local.port != 0 && other->local.port == local.port)
      return SocketError::AddressInUse;
  }
  // The counter is shared with the implicit binds in DoConnect and DoSendTo; the first automatic
  // port is 40000, the next 40001.
  if (local.port == 0) local.port = nextPort_++;
  s->local = local;
  s->bound = true;
  return SocketError::Ok;
}

SocketError MemorySockets::DoListen(SocketHandle socket, int) {
  std::lock_guard lock(mutex_);
  Socket* s = Find(socket);
  if (!s) return SocketError::NotSocket;
  if (!s->tcp || s->state != Socket::State::Open) return SocketError::Invalid;
  s->state = Socket::State::Listening;
  return SocketError::Ok;
}

SocketError MemorySockets::DoAccept(SocketHandle socket, SocketHandle* out, Endpoint* peer) {
  std::lock_guard lock(mutex_);
  *out = kNoSocket;
  Socket* s = Find(socket);
  if (!s) return SocketError::NotSocket;
  if (s->state != Socket::State::Listening) return SocketError::Invalid;
  if (s->incoming.empty()) return SocketError::WouldBlock;
  auto c = std::make_unique<Socket>();
  c->tcp = true;
  c->state = Socket::State::Connected;
  // The accepted socket shares the listener's local endpoint, as in real TCP. Being marked bound,
  // it keeps that port taken in DoBind even after the listener is closed.
  c->bound = true;
  c->local = s->local;
  c->peer = s->incoming.front();
  s->incoming.pop_front();
  if (peer) *peer = c->peer;
  *out = next_++;
  sockets_[*out] = std::move(c);
  return SocketError::Ok;
}

// Never connects at once, even when the outcome is already set: the caller gets InProgress and
// must ask DoConnectResult, which makes the move to Connected.
SocketError MemorySockets::DoConnect(SocketHandle socket, Endpoint remote) {
  std::lock_guard lock(mutex_);
  Socket* s = Find(socket);
  if (!s) return SocketError::NotSocket;
  if (!s->tcp || s->state != Socket::State::Open) return SocketError::Invalid;
  if (!s->bound) {
    s->local = Endpoint{kLoopbackAddress, nextPort_++};
    s->bound = true;
  }
  s->peer = remote;
  s->state = Socket::State::Connecting;
  return SocketError::InProgress;
}

SocketError MemorySockets::DoConnectResult(SocketHandle socket) {
  std::lock_guard lock(mutex_);
  Socket* s = Find(socket);
  if (!s) return SocketError::NotSocket;
  if (s->state == Socket::State::Connected) return SocketError::Ok;
  if (s->state != Socket::State::Connecting) return SocketError::NotConnected;
  // Only Ok changes the state. Any other outcome leaves the socket Connecting, so it is reported
  // again on each call until SetConnectOutcome changes it; an outcome of InProgress thus holds the
  // connect open.
  if (s->connectOutcome == SocketError::Ok) s->state = Socket::State::Connected;
  return s->connectOutcome;
}

SocketError MemorySockets::DoSend(SocketHandle socket, std::span<const uint8_t> bytes,
                                  size_t* sent) {
  std::lock_guard lock(mutex_);
  *sent = 0;
  Socket* s = Find(socket);
  if (!s) return SocketError::NotSocket;
  if (!s->tcp || s->state != Socket::State::Connected) return SocketError::NotConnected;
  // The socket's own shutdown is tested first, so after both sides have closed the result is
  // Shutdown and not ConnectionReset.
  if (s->sendShutDown) return SocketError::Shutdown;
  if (s->peerClosed) return SocketError::ConnectionReset;
  // Each call becomes one entry and is taken whole, so a test sees the sender's own chunks; this
  // back end has no partial sends.
  s->sent.push_back(Sent{s->peer, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  *sent = bytes.size();
  return SocketError::Ok;
}

SocketError MemorySockets::DoRecv(SocketHandle socket, std::span<uint8_t> into, size_t* received) {
  std::lock_guard lock(mutex_);
  *received = 0;
  Socket* s = Find(socket);
  if (!s) return SocketError::NotSocket;
  // An empty buffer would otherwise give Ok with 0 bytes, which a caller could take for the end of
  // the stream.
  if (into.empty()) return SocketError::Invalid;
  if (!s->tcp || s->state != Socket::State::Connected) return SocketError::NotConnected;
  // Bytes queued before the peer closed are delivered first; Closed appears only once they are
  // gone.
  if (s->stream.empty()) return s->peerClosed ? SocketError::Closed : SocketError::WouldBlock;
  // With 300 bytes queued and a 256-byte buffer, the first call returns 256 and the next 44.
  size_t n = std::min(into.size(), s->stream.size());
  std::copy_n(s->stream.begin(), n, into.begin());
  s->stream.erase(s->stream.begin(), s->stream.begin() + static_cast<std::ptrdiff_t>(n));
  *received = n;
  return SocketError::Ok;
}

SocketError MemorySockets::DoSendTo(SocketHandle socket, std::span<const uint8_t> bytes,
                                    Endpoint to) {
  std::lock_guard lock(mutex_);
  Socket* s = Find(socket);
  if (!s) return SocketError::NotSocket;
  if (s->tcp) return SocketError::Invalid;
  // A first send gives an unbound socket a local port, as a real UDP socket would get, so
  // LocalAddress has an answer afterwards.
  if (!s->bound) {
    s->local = Endpoint{kLoopbackAddress, nextPort_++};
    s->bound = true;
  }
  s->sent.push_back(Sent{to, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  return SocketError::Ok;
}

SocketError MemorySockets::DoRecvFrom(SocketHandle socket, std::span<uint8_t> into,
                                      size_t* received, Endpoint* from) {
  std::lock_guard lock(mutex_);
  *received = 0;
  Socket* s = Find(socket);
  if (!s) return SocketError::NotSocket;
  if (s->tcp) return SocketError::Invalid;
  if (s->datagrams.empty()) return SocketError::WouldBlock;
  // Taken off the queue before its size is checked, so an oversized datagram is lost and the next
  // call sees the one behind it. For 300 bytes into a 256-byte buffer the sender is still filled
  // in, but `received` stays 0 and nothing is copied.
  auto datagram = std::move(s->datagrams.front());
  s->datagrams.pop_front();
  if (from) *from = datagram.first;
  if (datagram.second.size() > into.size()) return SocketError::MessageTooBig;
  std::copy(datagram.second.begin(), datagram.second.end(), into.begin());
  *received = datagram.second.size();
  return SocketError::Ok;
}

SocketError MemorySockets::DoLocalAddress(SocketHandle socket, Endpoint* local) {
  std::lock_guard lock(mutex_);
  Socket* s = Find(socket);
  if (!s) return SocketError::NotSocket;
  *local = s->local;
  return SocketError::Ok;
}

// The comparison yields true for Broadcast on UDP and for NoDelay and KeepAlive on TCP, and false
// for the other pairings.
SocketError MemorySockets::DoGetOption(SocketHandle socket, SocketOption option, bool* on) {
  std::lock_guard lock(mutex_);
  Socket* s = Find(socket);
  if (!s) return SocketError::NotSocket;
  // The options the real back end sets on each kind of socket.
  *on = (option == SocketOption::Broadcast) != s->tcp;
  return SocketError::Ok;
}

SocketError MemorySockets::DoShutdownSend(SocketHandle socket) {
  std::lock_guard lock(mutex_);
  Socket* s = Find(socket);
  if (!s) return SocketError::NotSocket;
  if (!s->tcp || s->state != Socket::State::Connected) return SocketError::NotConnected;
  // Only sending ends; DoRecv still delivers, which CloseGracefully relies on to drain the stream.
  s->sendShutDown = true;
  return SocketError::Ok;
}

// Frees the queues with the socket, so a test must call TakeSent before the close to see what was
// sent. An unknown handle has no effect.
void MemorySockets::Close(SocketHandle socket) {
  std::lock_guard lock(mutex_);
  sockets_.erase(socket);
}

// A peer close counts as readable, since the next Recv then returns Closed, but as failed only
// once the stream is drained. Poll passes the same entry as `e` and `result`, so this may write
// only the result fields and must leave the want flags alone.
bool MemorySockets::Ready(const Socket& s, const PollEntry& e, PollEntry* result) const {
  bool readable = !s.datagrams.empty() || !s.stream.empty() || !s.incoming.empty() ||
                  (s.tcp && s.peerClosed);
  bool writable = !s.tcp || s.state == Socket::State::Connected ||
                  s.state == Socket::State::Connecting;
  result->readable = e.wantRead && readable;
  result->writable = e.wantWrite && writable;
  result->failed = s.tcp && s.peerClosed && s.stream.empty();
  return result->readable || result->writable || result->failed;
}

PollResult MemorySockets::Poll(std::span<PollEntry> entries, WakeUp* wake, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so being woken for nothing does not lengthen the wait. A negative timeout means a
  // single look, unlike in the system's poll, where it waits without limit.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    PollResult result;
    {
      std::lock_guard lock(mutex_);
      for (PollEntry& e : entries) {
        e.readable = e.writable = e.failed = false;
        const Socket* s = Find(e.socket);
        // A closed or unknown handle counts as ready, so the call returns at once instead of
        // waiting on a socket that cannot change.
        if (!s) {
          e.failed = true;
          ++result.ready;
        } else if (Ready(*s, e, &e)) {
          ++result.ready;
        }
      }
    }
    if (wake && wake->IsValid()) {
      pollfd p{wake->Descriptor(), POLLIN, 0};
      // Looks with a zero timeout and does not read the descriptor, so the wake-up stays set until
      // its owner calls Clear.
      result.woken = poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    }
    // Rounded up, so that with 0.3 ms left it sleeps 1 ms instead of taking the time as already
    // up.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (result.ready > 0 || result.woken || left <= 0) return result;
    // Sleep until the test puts something in, the wake-up is set or the time is up.
    pollfd fds[2] = {{changed_.Descriptor(), POLLIN, 0}, {-1, POLLIN, 0}};
    // Without a wake-up the second descriptor stays -1, which poll ignores.
    if (wake && wake->IsValid()) fds[1].fd = wake->Descriptor();
    poll(fds, 2, static_cast<int>(left));
    // Cleared before the next scan and not after it: what was put in earlier is already queued for
    // that scan, and what comes later sets it again.
    changed_.Clear();
  }
}

}  // namespace net
