// The socket layer's common parts: error names, dotted-address text, name resolution,
// interface addresses, the wake-up, the test mode and the checks every back end goes through.
#include "platform/net/net_layer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace net {

// The switch has no default, so a compiler can warn when a new enumerator lacks a name; Unknown
// and values outside the enum reach the final return.
const char* SocketErrorName(SocketError error) {
  switch (error) {
    case SocketError::Ok: return "ok";
    case SocketError::WouldBlock: return "would block";
    case SocketError::InProgress: return "in progress";
    case SocketError::Closed: return "closed by peer";
    case SocketError::ConnectionReset: return "connection reset";
    case SocketError::ConnectionRefused: return "connection refused";
    case SocketError::ConnectionAborted: return "connection aborted";
    case SocketError::AddressInUse: return "address in use";
    case SocketError::AddressNotAvailable: return "address not available";
    case SocketError::NetworkDown: return "network down";
    case SocketError::NetworkUnreachable: return "network unreachable";
    case SocketError::HostUnreachable: return "host unreachable";
    case SocketError::TimedOut: return "timed out";
    case SocketError::NotConnected: return "not connected";
    case SocketError::NotSocket: return "not a socket";
    case SocketError::Shutdown: return "shut down";
    case SocketError::Invalid: return "invalid";
    case SocketError::MessageTooBig: return "message too big";
    case SocketError::NoResources: return "no resources";
    case SocketError::Refused: return "refused by test mode";
    case SocketError::Injected: return "injected failure";
    case SocketError::Unknown: break;
  }
  return "unknown";
}

// ---- Addresses -------------------------------------------------------------------------

namespace {

// One decimal number of one to `maxDigits` digits at the front of `text`, no sign, no
// spaces, no leading zero (elsewhere "010" may mean octal 8); advances `text` past it.
bool TakeNumber(std::string_view* text, size_t maxDigits, uint32_t* value) {
  size_t n = 0;
  uint32_t v = 0;
  // Reads up to one digit more than allowed, so that with a limit of 3 "1234" counts four digits
  // and is refused instead of leaving "4" behind. At most six digits are read, so v cannot
  // overflow.
  while (n < text->size() && n < maxDigits + 1 && (*text)[n] >= '0' && (*text)[n] <= '9') {
    v = v * 10 + static_cast<uint32_t>((*text)[n] - '0');
    ++n;
  }
  if (n == 0 || n > maxDigits || (n > 1 && (*text)[0] == '0')) return false;
  *value = v;
  text->remove_prefix(n);
  return true;
}

bool TakeAddress(std::string_view* text, uint32_t* address) {
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (text->empty() || text->front() != '.') return false;
      text->remove_prefix(1);
    }
    uint32_t octet = 0;
    if (!TakeNumber(text, 3, &octet) || octet > 255) return false;
    result = (result << 8) | octet;
  }
  *address = result;
  return true;
}

}  // namespace

bool ParseAddress(std::string_view text, uint32_t* address) {
  uint32_t a = 0;
  if (!TakeAddress(&text, &a) || !text.empty()) return false;
  *address = a;
  return true;
}

bool ParseEndpoint(std::string_view text, Endpoint* endpoint) {
  uint32_t a = 0;
  if (!TakeAddress(&text, &a) || text.empty() || text.front() != ':') return false;
  text.remove_prefix(1);
  uint32_t port = 0;
  // Five digits reach 99999, so the range must be checked before the cast to 16 bits, which would
  // turn 65537 into 1.
  if (!TakeNumber(&text, 5, &port) || !text.empty() || port < 1 || port > 65535) return false;
  endpoint->address = a;
  endpoint->port = static_cast<uint16_t>(port);
  return true;
}

std::string FormatAddress(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                (address >> 8) & 0xFF, address & 0xFF);
  return text;
}

std::string FormatEndpoint(Endpoint endpoint) {
  return FormatAddress(endpoint.address) + ":" + std::to_string(endpoint.port);
}

bool ResolveName(const char* name, uint32_t* address) {
  if (!name || !*name) return false;
  // Dotted text is settled here without asking the resolver, which may block on the network.
  if (ParseAddress(name, address)) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing the same address once for each type;
  // the address found is used without regard to it.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return false;
  bool found = false;
  for (addrinfo* i = list; i; i = i->ai_next) {
    if (i->ai_family == AF_INET && i->ai_addr && i->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in in{};
      // Copied out instead of cast, so neither alignment nor aliasing matters.
      std::memcpy(&in, i->ai_addr, sizeof in);
      *address = ntohl(in.sin_addr.s_addr);
      found = true;
      break;
    }
  }
  freeaddrinfo(list);
  return found;
}

std::vector<uint32_t> InterfaceAddresses() {
  std::vector<uint32_t> result;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return result;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface may be listed without an address, so the null check must come before the family
    // is read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
    sockaddr_in in{};
    std::memcpy(&in, i->ifa_addr, sizeof in);
    result.push_back(ntohl(in.sin_addr.s_addr));
  }
  freeifaddrs(list);
  return result;
}

// ---- Wake-up ---------------------------------------------------------------------------

WakeUp::WakeUp() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeUp::~WakeUp() {
  if (fd_ >= 0) close(fd_);
}

// Adds 1 to the eventfd counter, so several calls before a Clear merge into one wake-up.
void WakeUp::Set() {
  if (fd_ < 0) return;
  uint64_t one = 1;
  // A full counter (never reached in practice) still leaves the descriptor readable.
  [[maybe_unused]] ssize_t n = write(fd_, &one, sizeof one);
}

// Reading an eventfd returns the whole counter and resets it to zero. The descriptor is
// non-blocking, so with nothing set the read fails at once and the result is false.
bool WakeUp::Clear() {
  if (fd_ < 0) return false;
  uint64_t value = 0;
  return read(fd_, &value, sizeof value) == static_cast<ssize_t>(sizeof value) && value > 0;
}

// ---- Test mode -------------------------------------------------------------------------

namespace {

// Either variable is enough: "0" or an empty value in the first does not stop the second from
// switching the mode on.
bool TestModeFromEnvironment() {
  for (const char* name : {"VORTREK_NET_TEST_MODE", "VORTREK_UNATTENDED"}) {
    const char* v = std::getenv(name);
    if (v && *v && std::strcmp(v, "0") != 0) return true;
  }
  return false;
}

std::atomic<int>& TestModeState() {
  // -1: not yet read from the environment.
  static std::atomic<int> state{-1};
  return state;
}

std::atomic<uint64_t> gRefused{0};
std::atomic<int> gFailSends{0};

// Counts a refusal; true when the destination may be reached.
bool AllowDestination(uint32_t address) {
  if (!IsTestMode() || IsLoopback(address)) return true;
  gRefused.fetch_add(1);
  return false;
}

// Takes one pending injected failure, if any.
bool TakeInjectedFailure() {
  int n = gFailSends.load();
  while (n > 0) {
    // A failed exchange reloads n, and the loop then checks it again; so two threads cannot take
    // the same failure and the count does not drop below zero.
    if (gFailSends.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

}  // namespace

// The environment is read on first use and the answer kept. The exchange replaces only -1, so a
// SetTestMode that comes in between wins; the second load picks up whichever value was stored.
bool IsTestMode() {
  int s = TestModeState().load();
  if (s < 0) {
    int fromEnv = TestModeFromEnvironment() ? 1 : 0;
    TestModeState().compare_exchange_strong(s, fromEnv);
    s = TestModeState().load();
  }
  return s == 1;
}

// Called before the first IsTestMode, this keeps the environment from being consulted at all.
void SetTestMode(bool on) { TestModeState().store(on ? 1 : 0); }
uint64_t RefusedCount() { return gRefused.load(); }
// Replaces the pending count instead of adding to it; zero or a negative count cancels what is
// left.
void FailNextSends(int count) { gFailSends.store(count > 0 ? count : 0); }
int PendingSendFailures() { return gFailSends.load(); }

// ---- Checks every back end goes through -----------------------------------------------

SocketError Sockets::Bind(SocketHandle socket, Endpoint local) {
  if (IsTestMode()) {
    // No test listens on another interface: every interface means loopback here.
    if (local.address == kAnyAddress) {
      local.address = kLoopbackAddress;
    } else if (!AllowDestination(local.address)) {
      return SocketError::Refused;
    }
  }
  return DoBind(socket, local);
}

SocketError Sockets::Connect(SocketHandle socket, Endpoint remote) {
  if (!AllowDestination(remote.address)) return SocketError::Refused;
  return DoConnect(socket, remote);
}

// Takes no destination, so nothing is checked against the test mode here; for a socket that
// connects out, Connect has done that.
SocketError Sockets::Send(SocketHandle socket, std::span<const uint8_t> bytes, size_t* sent) {
  *sent = 0;
  if (TakeInjectedFailure()) return SocketError::Injected;
  return DoSend(socket, bytes, sent);
}

SocketError Sockets::SendTo(SocketHandle socket, std::span<const uint8_t> bytes, Endpoint to) {
  // Checked before the injected failure, so a refused datagram does not use up one that a test has
  // asked for.
  if (!AllowDestination(to.address)) return SocketError::Refused;
  if (TakeInjectedFailure()) return SocketError::Injected;
  return DoSendTo(socket, bytes, to);
}

// Sending is shut down first so that the peer can see the end of the stream. Waiting input is then
// drained because closing a TCP socket with unread data can send a reset, which may cost the peer
// data it has not read yet.
void Sockets::CloseGracefully(SocketHandle socket) {
  if (socket == kNoSocket) return;
  DoShutdownSend(socket);
  // Reads in 256-byte pieces; the bound keeps a peer that never stops sending from holding
  // the caller (what is left is discarded by the close).
  constexpr int kMaxPieces = 4096;
  uint8_t piece[256];
  for (int i = 0; i < kMaxPieces; ++i) {
    size_t n = 0;
    // WouldBlock ends the loop as well, so this takes what has arrived and does not wait for the
    // peer. The bound comes to 4096 x 256 bytes, or 1 MiB.
    if (DoRecv(socket, piece, &n) != SocketError::Ok || n == 0) break;
  }
  Close(socket);
}

}  // namespace net
