// The real socket back end over Linux BSD sockets, every socket non-blocking.
#include "platform/net/net_layer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace net {

namespace {

// Folds errno values into the layer's smaller set of results, so several causes share one answer:
// EPIPE and ECONNRESET both read as a reset. Zero is listed because DoConnectResult passes in a
// SO_ERROR value, where 0 means the connect succeeded. A value not listed becomes Unknown.
SocketError FromErrno(int e) {
  switch (e) {
    case 0: return SocketError::Ok;
    // Linux gives both names the same number, and two equal case labels would not compile, so the
    // second label exists only where the numbers differ.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return SocketError::WouldBlock;
    case EINPROGRESS:
    case EALREADY: return SocketError::InProgress;
    case ECONNRESET:
    case EPIPE: return SocketError::ConnectionReset;
    case ECONNREFUSED: return SocketError::ConnectionRefused;
    case ECONNABORTED: return SocketError::ConnectionAborted;
    case EADDRINUSE: return SocketError::AddressInUse;
    case EADDRNOTAVAIL: return SocketError::AddressNotAvailable;
    case ENETDOWN: return SocketError::NetworkDown;
    case ENETUNREACH: return SocketError::NetworkUnreachable;
    case EHOSTUNREACH: return SocketError::HostUnreachable;
    case ETIMEDOUT: return SocketError::TimedOut;
    case ENOTCONN: return SocketError::NotConnected;
    case ENOTSOCK:
    case EBADF: return SocketError::NotSocket;
    case ESHUTDOWN: return SocketError::Shutdown;
    case EINVAL:
    case EAFNOSUPPORT:
    case EISCONN:
    case EFAULT: return SocketError::Invalid;
    case EMSGSIZE: return SocketError::MessageTooBig;
    case ENOBUFS:
    case ENOMEM:
    case EMFILE:
    case ENFILE: return SocketError::NoResources;
    default: return SocketError::Unknown;
  }
}

// Call this straight after the failing call: a later library call may overwrite errno.
SocketError LastError() { return FromErrno(errno); }

// An Endpoint holds its address and port in host byte order, the kernel wants network order. Port
// 3397 is 0x0D45 and goes out as the bytes 0D 45.
sockaddr_in ToSockaddr(Endpoint e) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(e.port);
  in.sin_addr.s_addr = htonl(e.address);
  return in;
}

Endpoint FromSockaddr(const sockaddr_in& in) {
  return Endpoint{ntohl(in.sin_addr.s_addr), ntohs(in.sin_port)};
}

// On failure errno is left as setsockopt set it, so DoOpen can still turn it into a result.
bool SetFlag(int fd, int level, int name) {
  int one = 1;
  return setsockopt(fd, level, name, &one, sizeof one) == 0;
}

}  // namespace

// The one shared instance is built at the first call, and C++ makes that first call thread-safe.
// Callers get a reference and must not delete it.
Sockets& SystemSocketLayer() {
  static SystemSockets sockets;
  return sockets;
}

SocketError SystemSockets::DoOpen(bool tcp, SocketHandle* out) {
  *out = kNoSocket;
  // Both flags go into the call itself, so the descriptor never exists in a blocking state or in
  // one that a concurrent fork and exec could inherit.
  int fd = socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return LastError();
  // A TCP socket may bind a port whose last connections still linger after their close
  // (TIME_WAIT), so a host that hosts again on its fixed port gets its listener back at once.
  // On Linux this never lets two sockets listen on one port. UDP keeps the plain rule: there
  // the flag would let two sockets share a port.
  bool ok = tcp ? SetFlag(fd, IPPROTO_TCP, TCP_NODELAY) && SetFlag(fd, SOL_SOCKET, SO_KEEPALIVE) &&
                      SetFlag(fd, SOL_SOCKET, SO_REUSEADDR)
                : SetFlag(fd, SOL_SOCKET, SO_BROADCAST);
  // The && chain stops at the first option that fails, so errno still belongs to that one. The
  // half-prepared socket is closed and the caller keeps kNoSocket.
  if (!ok) {
    // Taken before close, which may change errno.
    SocketError e = LastError();
    close(fd);
    return e;
  }
  *out = fd;
  return SocketError::Ok;
}

// Port 0 lets the kernel pick a free port; DoLocalAddress then tells which one it was.
SocketError SystemSockets::DoBind(SocketHandle socket, Endpoint local) {
  sockaddr_in in = ToSockaddr(local);
  if (bind(socket, reinterpret_cast<const sockaddr*>(&in), sizeof in) != 0) return LastError();
  return SocketError::Ok;
}

SocketError SystemSockets::DoListen(SocketHandle socket, int backlog) {
  return listen(socket, backlog) == 0 ? SocketError::Ok : LastError();
}

SocketError SystemSockets::DoAccept(SocketHandle socket, SocketHandle* out, Endpoint* peer) {
  *out = kNoSocket;
  sockaddr_in in{};
  socklen_t length = sizeof in;
  // On Linux an accepted socket does not inherit the listener's non-blocking state, so it is asked
  // for here. With no connection waiting the call fails with WouldBlock.
  int fd = accept4(socket, reinterpret_cast<sockaddr*>(&in), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return LastError();
  // Options set on the listening socket carry over, but not on every kernel: set them again.
  SetFlag(fd, IPPROTO_TCP, TCP_NODELAY);
  SetFlag(fd, SOL_SOCKET, SO_KEEPALIVE);
  *out = fd;
  if (peer) *peer = FromSockaddr(in);
  return SocketError::Ok;
}

// A non-blocking connect usually answers InProgress. The caller then polls for writability and
// asks DoConnectResult how it ended.
SocketError SystemSockets::DoConnect(SocketHandle socket, Endpoint remote) {
  sockaddr_in in = ToSockaddr(remote);
  if (connect(socket, reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0) return SocketError::Ok;
  return LastError();
}

// Polls with no wait first, because SO_ERROR also reads 0 while a connect is still pending, and
// that would look like success. Reading SO_ERROR clears it, so a failure is reported once.
SocketError SystemSockets::DoConnectResult(SocketHandle socket) {
  pollfd p{socket, POLLOUT, 0};
  int n = poll(&p, 1, 0);
  if (n < 0) return LastError();
  if (n == 0) return SocketError::InProgress;
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return LastError();
  return FromErrno(error);
}

// A stream socket may take fewer bytes than offered. That is still Ok, and the caller must send
// the rest from *sent onwards.
SocketError SystemSockets::DoSend(SocketHandle socket, std::span<const uint8_t> bytes,
                                  size_t* sent) {
  *sent = 0;
  // MSG_NOSIGNAL: a closed peer gives an error, not SIGPIPE.
  ssize_t n = send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (n < 0) return LastError();
  *sent = static_cast<size_t>(n);
  return SocketError::Ok;
}

SocketError SystemSockets::DoRecv(SocketHandle socket, std::span<uint8_t> into, size_t* received) {
  *received = 0;
  // A read into no space would return 0, the same as the end of the stream, so it is turned away
  // before it can look like a close.
  if (into.empty()) return SocketError::Invalid;
  ssize_t n = recv(socket, into.data(), into.size(), 0);
  if (n < 0) return LastError();
  if (n == 0) return SocketError::Closed;
  *received = static_cast<size_t>(n);
  return SocketError::Ok;
}

SocketError SystemSockets::DoSendTo(SocketHandle socket, std::span<const uint8_t> bytes,
                                    Endpoint to) {
  sockaddr_in in = ToSockaddr(to);
  ssize_t n = sendto(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&in), sizeof in);
  if (n < 0) return LastError();
  return static_cast<size_t>(n) == bytes.size() ? SocketError::Ok : SocketError::MessageTooBig;
}

// Unlike in DoRecv, a length of 0 is a valid empty datagram and gives Ok.
SocketError SystemSockets::DoRecvFrom(SocketHandle socket, std::span<uint8_t> into,
                                      size_t* received, Endpoint* from) {
  *received = 0;
  sockaddr_in in{};
  socklen_t length = sizeof in;
  // MSG_TRUNC gives the datagram's whole length, so a cut datagram is seen and not used.
  ssize_t n = recvfrom(socket, into.data(), into.size(), MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&in), &length);
  if (n < 0) return LastError();
  if (from) *from = FromSockaddr(in);
  // With a 10-byte datagram and a 4-byte buffer n is 10, so the result is MessageTooBig and
  // *received stays 0. The datagram has left the queue by then, and the sender is already filled
  // in.
  if (static_cast<size_t>(n) > into.size()) return SocketError::MessageTooBig;
  *received = static_cast<size_t>(n);
  return SocketError::Ok;
}

SocketError SystemSockets::DoLocalAddress(SocketHandle socket, Endpoint* local) {
  sockaddr_in in{};
  socklen_t length = sizeof in;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&in), &length) != 0) return LastError();
  *local = FromSockaddr(in);
  return SocketError::Ok;
}

SocketError SystemSockets::DoGetOption(SocketHandle socket, SocketOption option, bool* on) {
  // Broadcast is the starting choice, and the two branches below replace it. KeepAlive lives at
  // the same socket level, so it changes just the name.
  int level = SOL_SOCKET;
  int name = SO_BROADCAST;
  if (option == SocketOption::NoDelay) {
    level = IPPROTO_TCP;
    name = TCP_NODELAY;
  } else if (option == SocketOption::KeepAlive) {
    name = SO_KEEPALIVE;
  }
  int value = 0;
  socklen_t length = sizeof value;
  if (getsockopt(socket, level, name, &value, &length) != 0) return LastError();
  *on = value != 0;
  return SocketError::Ok;
}

// Ends the sending half alone; bytes from the peer can still be read.
SocketError SystemSockets::DoShutdownSend(SocketHandle socket) {
  return shutdown(socket, SHUT_WR) == 0 ? SocketError::Ok : LastError();
}

void SystemSockets::Close(SocketHandle socket) {
  if (socket >= 0) close(socket);
}

// Builds a pollfd array parallel to the entries, so fds[i] belongs to entries[i], with the
// wake-up's descriptor last. The wake-up is reported in woken, not counted in ready, and stays set
// until the caller clears it.
PollResult SystemSockets::Poll(std::span<PollEntry> entries, WakeUp* wake, int timeoutMs) {
  PollResult result;
  std::vector<pollfd> fds;
  fds.reserve(entries.size() + 1);
  for (PollEntry& e : entries) {
    // Cleared before the wait, so an early return on error leaves no flags from an earlier call.
    e.readable = e.writable = e.failed = false;
    short events = static_cast<short>((e.wantRead ? POLLIN : 0) | (e.wantWrite ? POLLOUT : 0));
    fds.push_back(pollfd{e.socket, events, 0});
  }
  if (wake && wake->IsValid()) fds.push_back(pollfd{wake->Descriptor(), POLLIN, 0});
  // poll takes a negative time-out as forever; here it becomes 0, a check without waiting.
  int n = poll(fds.data(), fds.size(), timeoutMs < 0 ? 0 : timeoutMs);
  if (n < 0) {
    // An interrupted wait ends early like a time-out; the caller loops on its own clock.
    result.error = errno == EINTR ? SocketError::Ok : LastError();
    return result;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    short r = fds[i].revents;
    entries[i].readable = (r & POLLIN) != 0;
    entries[i].writable = (r & POLLOUT) != 0;
    // poll reports these three even when they were not asked for, so an entry that wants neither
    // reading nor writing can still come back as failed.
    entries[i].failed = (r & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    // Counts entries, not flags: a socket both readable and writable adds one.
    if (entries[i].readable || entries[i].writable || entries[i].failed) ++result.ready;
  }
  // The condition must match the one that added the descriptor, or back() would be an ordinary
  // entry's slot.
  if (wake && wake->IsValid()) result.woken = (fds.back().revents & POLLIN) != 0;
  return result;
}

}  // namespace net
