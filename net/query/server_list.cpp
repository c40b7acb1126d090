// The browser's server list and the search of the local network.
#include "net/query/server_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "net/query/dyn_array.h"
#include "net/query/query_engine.h"
#include "net/query/query_sockets.h"
#include "net/query/server_record.h"
#include "net/query/string_pool.h"
#include "shell/trace_log.h"

namespace query {
namespace {

// An echo request in the binary query form, and its older text form.
constexpr uint8_t kLanProbeBinary[8] = {0xFE, 0xFD, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr char kLanProbeText[] = "\\echo\\test";
constexpr int kHighestPort = 65535;

// Cuts a long name to 31 characters, as snprintf keeps the last of the 32 bytes for the 0; null
// gives an empty name. Taking the array by reference makes sizeof the array's size, not a
// pointer's.
void CopyName(char (&into)[kGameNameSize], const char* text) {
  std::snprintf(into, sizeof into, "%s", text != nullptr ? text : "");
}

template <class T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// A value that is not a number sorts before every number, and equal to another such value,
// so that the order stays consistent.
int OrderReal(double a, double b) {
  const bool aNan = std::isnan(a);
  const bool bNan = std::isnan(b);
  if (aNan || bNan) return aNan == bNan ? 0 : (aNan ? -1 : 1);
  return Order(a, b);
}

int Sign(int n) { return n < 0 ? -1 : (n > 0 ? 1 : 0); }

// The kind numbers are those of SortKind. A kind outside 0..2 falls to the comparison without
// letter case. 0 or "" is handed to the getters as the fallback value.
int CompareServers(const ServerRecord* a, const ServerRecord* b, const char* key, int kind) {
  switch (kind) {
    case 0:
      return Order(a->GetIntValue(key, 0), b->GetIntValue(key, 0));
    case 1:
      return OrderReal(a->GetFloatValue(key, 0.0), b->GetFloatValue(key, 0.0));
    case 2:
      return Sign(std::strcmp(a->GetStringValue(key, ""), b->GetStringValue(key, "")));
    default:
      return Sign(CompareNoCase(a->GetStringValue(key, ""), b->GetStringValue(key, "")));
  }
}

}  // namespace

ServerList::ServerList(net::Sockets& sockets, std::function<uint64_t()> clockMs, ServerListCallback callback,
                       void* user)
    : sockets_(sockets), clock_(std::move(clockMs)), callback_(callback), user_(user) {}

// Also runs on a list that New could not finish, so servers_ may still be null; Count and Clear
// check for that. The socket is closed before the socket layer's cleanup.
ServerList::~ServerList() {
  Disconnect();
  Clear();
  StringPool::Release(sortKey);
  DynArray::Free(servers_);
  SocketCleanup();
}

ServerList* ServerList::New(const char* queryForGame, const char* queryFromGame, const char* secretKey,
                            uint32_t creationWord, net::Sockets& sockets, std::function<uint64_t()> clockMs,
                            ServerListCallback callback, void* user) {
  auto* list = new (std::nothrow) ServerList(sockets, std::move(clockMs), callback, user);
  if (list == nullptr) return nullptr;
  SocketStartup();  // paired with the destructor's cleanup
  // The array gets no free function because it holds plain pointers; the records are freed through
  // the dead chain.
  list->servers_ = DynArray::New(sizeof(ServerRecord*), kListInitialCapacity, nullptr);
  list->sortKey = StringPool::Add("");
  if (list->servers_ == nullptr || list->sortKey == nullptr) {
    Free(list);
    return nullptr;
  }
  CopyName(list->queryForGame, queryForGame);
  CopyName(list->queryFromGame, queryFromGame);
  CopyName(list->secretKey, secretKey);
  list->creationWord = creationWord;
  return list;
}

// The pool is looked at after the delete, since the destructor releases the last texts the list
// holds.
void ServerList::Free(ServerList* list) {
  if (list == nullptr) return;
  delete list;
  StringPool::FreeIfEmpty();
}

uint64_t ServerList::Now() const { return clock_ ? clock_() : MonotonicMilliseconds(); }

void ServerList::Raise(int event, ServerRecord* server) {
  if (callback_ != nullptr) callback_(this, event, server, user_);
}

// Raises no event; EndConnection raises one before it calls this. Serves the LAN window and the
// list stream alike, and a second call finds nothing left to close.
void ServerList::Disconnect() {
  if (socket != net::kNoSocket) {
    sockets_.Close(socket);
    socket = net::kNoSocket;
  }
  state = kListDisconnected;
  // The list server's stream state goes with its connection; the servers stay.
  buffer_.reset();
  fill_ = 0;
  ReleaseKeys();
  // -1 makes the next key list start with its count byte, even if this one broke off halfway.
  expected = -1;
}

int ServerList::Count() const { return servers_ != nullptr ? servers_->Length() : 0; }

ServerRecord* ServerList::Server(int index) const {
  void* slot = servers_ != nullptr ? servers_->Nth(index) : nullptr;
  return slot != nullptr ? *static_cast<ServerRecord**>(slot) : nullptr;
}

ServerRecord* ServerList::Find(uint32_t address, uint16_t port) const {
  for (int i = 0; i < Count(); ++i) {
    ServerRecord* server = Server(i);
    if (server->publicAddress == address && server->publicPort == port) return server;
  }
  return nullptr;
}

// The event follows the append, so the owner can already find the server in the array. Duplicates
// are not looked for here; LanStep calls Find before it.
int ServerList::Add(ServerRecord* server) {
  if (servers_ == nullptr || !servers_->Append(&server)) return kBrowserMemory;
  Raise(kListAdded, server);
  return kBrowserOk;
}

// The event comes first, while the server still has its place in the array. The index is searched
// afterwards, as the callback may have changed the array. The record is not freed here, so
// pointers to it hold until FreeDead runs, as it does in Step and Clear.
void ServerList::Delete(ServerRecord* server) {
  Raise(kListDeleted, server);
  for (int i = 0; i < Count(); ++i) {
    if (Server(i) != server) continue;
    servers_->Remove(i);
    server->next = dead;
    dead = server;
    return;
  }
}

void ServerList::FreeDead() {
  while (dead != nullptr) {
    ServerRecord* server = dead;
    dead = server->next;
    ServerRecord::Free(server);
  }
}

void ServerList::Clear() {
  for (int i = 0; i < Count(); ++i) {
    ServerRecord* server = Server(i);
    server->next = dead;
    dead = server;
  }
  if (servers_ != nullptr) servers_->Clear();
  FreeDead();
}

void ServerList::Sort(bool ascending, const char* key, int kind) {
  // Added before the old key is released: the caller may pass sortKey itself, whose text the
  // release could otherwise free. If Add fails, the earlier key stays and is the one sorted by.
  const char* pooled = StringPool::Add(key != nullptr ? key : "");
  if (pooled != nullptr) {
    StringPool::Release(sortKey);
    sortKey = pooled;
  }
  sortAscending = ascending;
  std::vector<ServerRecord*> order;
  order.reserve(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) order.push_back(Server(i));
  const char* by = sortKey != nullptr ? sortKey : "";
  // Three-way comparisons throughout (no subtraction of remote values, which could
  // overflow), reversed for the descending direction; equal servers keep their order.
  std::stable_sort(order.begin(), order.end(), [&](const ServerRecord* a, const ServerRecord* b) {
    const int c = CompareServers(a, b, by, kind);
    return ascending ? c < 0 : c > 0;
  });
  for (int i = 0; i < Count(); ++i) std::memcpy(servers_->Nth(i), &order[static_cast<size_t>(i)], sizeof(ServerRecord*));
}

int ServerList::LanProbe(int queryVersion, uint32_t broadcastAddress, int firstPort, int lastPort) {
  if (state != kListDisconnected) Disconnect();
  net::SocketHandle probe = net::kNoSocket;
  net::SocketError error = sockets_.OpenUdp(&probe);
  bool broadcast = false;
  // The option is read, not set: the socket has to come from OpenUdp with broadcasting on.
  if (error == net::SocketError::Ok) error = sockets_.GetOption(probe, net::SocketOption::Broadcast, &broadcast);
  if (error != net::SocketError::Ok || !broadcast) {
    TRACE(1, "LAN search: no broadcast socket (%s)", net::SocketErrorName(error));
    if (probe != net::kNoSocket) sockets_.Close(probe);
    return kBrowserSocket;
  }
  socket = probe;
  // Ports counted in 32 bits so that a range near the top cannot wrap.
  const int first = std::clamp(firstPort, 0, kHighestPort);
  // Ports 6500 to 7500 are cut to 6500..7000, and 65400 to 70000 become 65400..65535. A last port
  // below the first sends nothing, yet the window still opens.
  const int last = std::min({lastPort, first + kLanMaxPorts - 1, kHighestPort});
  const bool binary = queryVersion == kQueryVersionBinary;
  const std::span<const uint8_t> datagram =
      binary ? std::span<const uint8_t>(kLanProbeBinary, sizeof kLanProbeBinary)
             : std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kLanProbeText), sizeof kLanProbeText - 1);
  for (int port = first; port <= last; ++port) {
    sockets_.SendTo(socket, datagram, {broadcastAddress, static_cast<uint16_t>(port)});
  }
  state = kListLanWindow;
  lanOpenedMs = Now();
  return kBrowserOk;
}

int ServerList::LanStep() {
  // The state is tested on each turn because Add's callback may disconnect, which closes the
  // socket.
  for (int n = 0; n < kLanMaxRepliesPerStep && state == kListLanWindow; ++n) {
    if (!SocketReadable(sockets_, socket)) {
      // Time is checked once nothing is waiting, so replies already queued are taken first. The
      // window closes at 2001 ms, without an event.
      if (Now() - lanOpenedMs > kLanWindowMs) Disconnect();
      return kBrowserOk;
    }
    size_t received = 0;
    net::Endpoint from;
    const net::SocketError error =
        sockets_.RecvFrom(socket, {lanReceive_, static_cast<size_t>(kLanReceiveSize - 1)}, &received, &from);
    if (error == net::SocketError::MessageTooBig) continue;  // longer than any echo reply
    if (error != net::SocketError::Ok) return kBrowserOk;
    // Any answer counts: the reply's content is not examined.
    if (Find(from.address, from.port) != nullptr) continue;
    ServerRecord* server = ServerRecord::New(from.address, from.port, kServerFlagsLan);
    if (server == nullptr) return kBrowserMemory;
    if (Add(server) != kBrowserOk) {
      ServerRecord::Free(server);
      return kBrowserMemory;
    }
  }
  return kBrowserOk;
}

// Records deleted since the last step have stayed readable until now. A connected list is still
// read, for the messages that follow it.
int ServerList::Step() {
  FreeDead();
  if (state == kListLanWindow) return LanStep();
  if (state == kListConnected || state == kListReceiving) return StreamStep();
  return kBrowserOk;
}

}  // namespace query
