// The socket helpers of the query code, over the project's socket layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/net_layer.h"

namespace query {

// True when a datagram (or a stream's data) waits on the socket; never waits itself.
bool SocketReadable(net::Sockets& sockets, net::SocketHandle socket);

struct HostEntry {
  std::string name;                 // this machine's host name, at most 256 characters
  std::vector<uint32_t> addresses;  // what the name resolves to (IPv4, host order)
};
// This machine's name and the address it resolves to; false when it has no name or the name
// does not resolve.
bool HostEntryOfThisMachine(HostEntry* out);

// A copy on the heap (release with std::free); null for null.
char* CopyString(const char* text);

void Sleep(int milliseconds);
// The monotonic clock in milliseconds.
uint64_t MonotonicMilliseconds();

// Nothing to start or end on this system; kept so that callers pair them as everywhere.
int SocketStartup();
void SocketCleanup();

}  // namespace query
