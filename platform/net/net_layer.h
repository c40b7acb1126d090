// The socket layer: IPv4 UDP and TCP sockets made non-blocking, a poll over them with a
// wake-up, dotted-address text, name resolution and this machine's interface addresses.
// Two back ends: the real one over Linux sockets and an in-memory one whose sockets are
// queues a test fills and reads. The loopback-only test mode guards both.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// Every call's result. `Closed` is the end of a stream (the peer closed); `Refused` is a
// destination the test mode turned away; `Injected` a failure a test asked for.
enum class SocketError {
  Ok,
  WouldBlock,
  InProgress,
  Closed,
  ConnectionReset,
  ConnectionRefused,
  ConnectionAborted,
  AddressInUse,
  AddressNotAvailable,
  NetworkDown,
  NetworkUnreachable,
  HostUnreachable,
  TimedOut,
  NotConnected,
  NotSocket,
  Shutdown,
  Invalid,
  MessageTooBig,
  NoResources,
  Refused,
  Injected,
  Unknown,
};

// A short lower-case name for traces ("would block", "connection reset").
const char* SocketErrorName(SocketError error);

// An IPv4 address and port, both in host order (0x7F000001 is 127.0.0.1).
struct Endpoint {
  uint32_t address = 0;
  uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

constexpr uint32_t kLoopbackAddress = 0x7F000001;
constexpr uint32_t kAnyAddress = 0;
constexpr uint32_t kBroadcastAddress = 0xFFFFFFFF;

// True for 127.0.0.0/8.
constexpr bool IsLoopback(uint32_t address) { return (address >> 24) == 127; }

// Strict dotted text: four decimal octets 0-255 ("a.b.c.d"), each one to three digits,
// nothing before or after. False for anything else.
bool ParseAddress(std::string_view text, uint32_t* address);
// "a.b.c.d:port" with a port 1-65535 after exactly one colon and nothing after it.
bool ParseEndpoint(std::string_view text, Endpoint* endpoint);
std::string FormatAddress(uint32_t address);
std::string FormatEndpoint(Endpoint endpoint);

// The first IPv4 address of a host name (dotted text resolves to itself). False when the
// name has none.
bool ResolveName(const char* name, uint32_t* address);
// The IPv4 addresses of this machine's interfaces that are up, loopback included.
std::vector<uint32_t> InterfaceAddresses();

// ---- The loopback-only test mode ----------------------------------------------------
// Switched on by the test environment (VORTREK_UNATTENDED or VORTREK_NET_TEST_MODE set to
// anything but "0") or by SetTestMode. In it, every send or connect to a destination outside
// 127.0.0.0/8 is refused and counted, a bind to a non-loopback address is refused, and a
// bind to every interface binds 127.0.0.1 instead.
bool IsTestMode();
void SetTestMode(bool on);
uint64_t RefusedCount();
// Makes the next `count` sends (send and sendto) fail with `Injected`.
void FailNextSends(int count);
int PendingSendFailures();

// ---- Sockets ---------------------------------------------------------------------------
using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

enum class SocketOption { NoDelay, KeepAlive, Broadcast };

// A wake-up another thread sets to end a poll early: an eventfd, readable while set.
class WakeUp {
 public:
  WakeUp();
  ~WakeUp();
  WakeUp(const WakeUp&) = delete;
  WakeUp& operator=(const WakeUp&) = delete;
  bool IsValid() const { return fd_ >= 0; }
  // Safe from any thread.
  void Set();
  // Takes the wake-up back; true when it was set.
  bool Clear();
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

struct PollEntry {
  SocketHandle socket = kNoSocket;
  bool wantRead = true;
  bool wantWrite = false;
  // Results.
  bool readable = false;
  bool writable = false;
  bool failed = false;  // an error or hang-up is pending
};

struct PollResult {
  SocketError error = SocketError::Ok;
  int ready = 0;       // entries with a result set
  bool woken = false;  // the wake-up was set (and is still set; Clear takes it)
};

// One back end. The public calls apply the test mode, then hand over to the back end.
class Sockets {
 public:
  virtual ~Sockets() = default;

  // Non-blocking sockets: UDP gets SO_BROADCAST, TCP gets TCP_NODELAY and SO_KEEPALIVE.
  SocketError OpenUdp(SocketHandle* out) { return DoOpen(false, out); }
  SocketError OpenTcp(SocketHandle* out) { return DoOpen(true, out); }
  SocketError Bind(SocketHandle socket, Endpoint local);
  SocketError Listen(SocketHandle socket, int backlog) { return DoListen(socket, backlog); }
  // `WouldBlock` when no connection waits.
  SocketError Accept(SocketHandle socket, SocketHandle* out, Endpoint* peer) {
    return DoAccept(socket, out, peer);
  }
  // `InProgress` counts as started; ConnectResult then tells when it stands.
  SocketError Connect(SocketHandle socket, Endpoint remote);
  // Ok once connected, InProgress while still connecting, else the failure.
  SocketError ConnectResult(SocketHandle socket) { return DoConnectResult(socket); }
  SocketError Send(SocketHandle socket, std::span<const uint8_t> bytes, size_t* sent);
  // `Closed` at the end of the stream.
  SocketError Recv(SocketHandle socket, std::span<uint8_t> into, size_t* received) {
    return DoRecv(socket, into, received);
  }
  SocketError SendTo(SocketHandle socket, std::span<const uint8_t> bytes, Endpoint to);
  // A datagram longer than `into` is dropped and reported as `MessageTooBig`.
  SocketError RecvFrom(SocketHandle socket, std::span<uint8_t> into, size_t* received,
                       Endpoint* from) {
    return DoRecvFrom(socket, into, received, from);
  }
  SocketError LocalAddress(SocketHandle socket, Endpoint* local) {
    return DoLocalAddress(socket, local);
  }
  SocketError GetOption(SocketHandle socket, SocketOption option, bool* on) {
    return DoGetOption(socket, option, on);
  }
  // Waits at most `timeoutMs` (0: just looks) until an entry is ready or the wake-up (may be
  // null) is set.
  virtual PollResult Poll(std::span<PollEntry> entries, WakeUp* wake, int timeoutMs) = 0;
  virtual void Close(SocketHandle socket) = 0;
  // Shuts down sending, reads and discards what is waiting until the peer closes, an error
  // comes or nothing more waits, then closes.
  void CloseGracefully(SocketHandle socket);

 protected:
  virtual SocketError DoOpen(bool tcp, SocketHandle* out) = 0;
  virtual SocketError DoBind(SocketHandle socket, Endpoint local) = 0;
  virtual SocketError DoListen(SocketHandle socket, int backlog) = 0;
  virtual SocketError DoAccept(SocketHandle socket, SocketHandle* out, Endpoint* peer) = 0;
  virtual SocketError DoConnect(SocketHandle socket, Endpoint remote) = 0;
  virtual SocketError DoConnectResult(SocketHandle socket) = 0;
  virtual SocketError DoSend(SocketHandle socket, std::span<const uint8_t> bytes,
                             size_t* sent) = 0;
  virtual SocketError DoRecv(SocketHandle socket, std::span<uint8_t> into, size_t* received) = 0;
  virtual SocketError DoSendTo(SocketHandle socket, std::span<const uint8_t> bytes,
                               Endpoint to) = 0;
  virtual SocketError DoRecvFrom(SocketHandle socket, std::span<uint8_t> into, size_t* received,
                                 Endpoint* from) = 0;
  virtual SocketError DoLocalAddress(SocketHandle socket, Endpoint* local) = 0;
  virtual SocketError DoGetOption(SocketHandle socket, SocketOption option, bool* on) = 0;
  virtual SocketError DoShutdownSend(SocketHandle socket) = 0;
};

// The real back end over Linux sockets.
class SystemSockets final : public Sockets {
 public:
  PollResult Poll(std::span<PollEntry> entries, WakeUp* wake, int timeoutMs) override;
  void Close(SocketHandle socket) override;

 protected:
  SocketError DoOpen(bool tcp, SocketHandle* out) override;
  SocketError DoBind(SocketHandle socket, Endpoint local) override;
  SocketError DoListen(SocketHandle socket, int backlog) override;
  SocketError DoAccept(SocketHandle socket, SocketHandle* out, Endpoint* peer) override;
  SocketError DoConnect(SocketHandle socket, Endpoint remote) override;
  SocketError DoConnectResult(SocketHandle socket) override;
  SocketError DoSend(SocketHandle socket, std::span<const uint8_t> bytes, size_t* sent) override;
  SocketError DoRecv(SocketHandle socket, std::span<uint8_t> into, size_t* received) override;
  SocketError DoSendTo(SocketHandle socket, std::span<const uint8_t> bytes, Endpoint to) override;
  SocketError DoRecvFrom(SocketHandle socket, std::span<uint8_t> into, size_t* received,
                         Endpoint* from) override;
  SocketError DoLocalAddress(SocketHandle socket, Endpoint* local) override;
  SocketError DoGetOption(SocketHandle socket, SocketOption option, bool* on) override;
  SocketError DoShutdownSend(SocketHandle socket) override;
};

// The process's real sockets.
Sockets& SystemSocketLayer();

// The in-memory back end: each socket is a set of queues. A test (or fuzz target) puts in
// what the network would deliver and takes out what the code sent. Safe across threads.
class MemorySockets final : public Sockets {
 public:
  struct Sent {
    Endpoint to;  // the destination of a datagram; the peer of a stream
    std::vector<uint8_t> bytes;
  };

  MemorySockets();
  ~MemorySockets() override;

  // A datagram arriving from `from`.
  bool PutDatagram(SocketHandle socket, Endpoint from, std::span<const uint8_t> bytes);
  // A chunk of stream arriving on a connected TCP socket.
  bool PutStream(SocketHandle socket, std::span<const uint8_t> bytes);
  // The peer closes: once the queued chunks are read, Recv reports `Closed`.
  bool PutPeerClose(SocketHandle socket);
  // A connection arriving on a listening socket; Accept hands it out.
  bool PutIncoming(SocketHandle listening, Endpoint peer);
  // What a pending connect ends with (Ok by default).
  bool SetConnectOutcome(SocketHandle socket, SocketError outcome);
  // Takes everything sent on the socket so far.
  std::vector<Sent> TakeSent(SocketHandle socket);
  bool IsOpen(SocketHandle socket) const;
  bool IsSendShutDown(SocketHandle socket) const;

  PollResult Poll(std::span<PollEntry> entries, WakeUp* wake, int timeoutMs) override;
  void Close(SocketHandle socket) override;

 protected:
  SocketError DoOpen(bool tcp, SocketHandle* out) override;
  SocketError DoBind(SocketHandle socket, Endpoint local) override;
  SocketError DoListen(SocketHandle socket, int backlog) override;
  SocketError DoAccept(SocketHandle socket, SocketHandle* out, Endpoint* peer) override;
  SocketError DoConnect(SocketHandle socket, Endpoint remote) override;
  SocketError DoConnectResult(SocketHandle socket) override;
  SocketError DoSend(SocketHandle socket, std::span<const uint8_t> bytes, size_t* sent) override;
  SocketError DoRecv(SocketHandle socket, std::span<uint8_t> into, size_t* received) override;
  SocketError DoSendTo(SocketHandle socket, std::span<const uint8_t> bytes, Endpoint to) override;
  SocketError DoRecvFrom(SocketHandle socket, std::span<uint8_t> into, size_t* received,
                         Endpoint* from) override;
  SocketError DoLocalAddress(SocketHandle socket, Endpoint* local) override;
  SocketError DoGetOption(SocketHandle socket, SocketOption option, bool* on) override;
  SocketError DoShutdownSend(SocketHandle socket) override;

 private:
  struct Socket;
  Socket* Find(SocketHandle socket);
  const Socket* Find(SocketHandle socket) const;
  bool Ready(const Socket& s, const PollEntry& e, PollEntry* result) const;
  void Signal();

  mutable std::mutex mutex_;
  std::map<SocketHandle, std::unique_ptr<Socket>> sockets_;
  SocketHandle next_ = 1;
  uint16_t nextPort_ = 40000;
  WakeUp changed_;  // set whenever a test puts something in, so a waiting poll looks again
};

}  // namespace net
