// The socket helpers of the query code.
#include "net/query/query_sockets.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/net/net_host_name.h"
#include "platform/os/os_clock.h"

namespace query {

// Small helpers over the socket layer, the host name lookup, the heap and the clock; they share no
// state, so they can be called in any order.
bool SocketReadable(net::Sockets& sockets, net::SocketHandle socket) {
  if (socket == net::kNoSocket) return false;
  net::PollEntry entry;
  entry.socket = socket;
  entry.wantRead = true;
  const net::PollResult result = sockets.Poll({&entry, 1}, nullptr, 0);
  return result.error == net::SocketError::Ok && entry.readable;
}

bool HostEntryOfThisMachine(HostEntry* out) {
  out->name = net::HostName();
  out->addresses.clear();
  if (out->name.empty()) return false;
  uint32_t address = 0;
  // The lookup yields one address, so on success the list holds exactly one entry; on failure the
  // name stays filled and the list is empty.
  if (!net::ResolveName(out->name.c_str(), &address)) return false;
  out->addresses.push_back(address);
  return true;
}

char* CopyString(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t length = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}

void Sleep(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Dividing the ticks by the ticks per millisecond, rather than first multiplying them by 1000,
// keeps a large tick count from overflowing.
uint64_t MonotonicMilliseconds() { return os::MonotonicTicks() / (os::kMonotonicFrequency / 1000); }

int SocketStartup() { return 0; }
void SocketCleanup() {}

}  // namespace query
