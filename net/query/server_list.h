// The browser's list of servers: the records themselves, the dead chain that keeps removed
// records valid until the next step, and the search of the local network by a UDP probe to
// every query port of a range. (The list server's TCP exchange shares this state.)
#pragma once

#include <cstdint>
#include <functional>

#include "platform/net/net_layer.h"

namespace query {

class DynArray;
struct ServerRecord;
class ServerList;

enum ServerListState : int {
  kListLanWindow = 0,  // a LAN probe went out; replies are taken
  kListDisconnected = 1,
  kListConnected = 2,  // the list server's list is complete
  kListReceiving = 3,  // the list server's list is arriving
};

enum ServerListEvent : int {
  kListAdded = 0,
  kListUpdated = 1,
  kListDeleted = 2,
  kListComplete = 3,
  kListDisconnectedEvent = 4,
  kListErrorText = 5,
  kListPublicAddress = 6,
};

// The errors of the browser's operations.
enum BrowserError : int {
  kBrowserOk = 0,
  kBrowserSocket = 1,
  kBrowserResolve = 2,
  kBrowserConnection = 3,
  kBrowserMalformed = 4,
  kBrowserMemory = 5,
  kBrowserTooLong = 6,
};

inline constexpr int kListInitialCapacity = 100;
inline constexpr int kLanMaxPorts = 501;  // the first port and 500 more
inline constexpr uint64_t kLanWindowMs = 2000;
inline constexpr int kLanReceiveSize = 500;  // 499 bytes and a 0 after them
// Datagrams read in one step, so that a flood cannot hold a frame.
inline constexpr int kLanMaxRepliesPerStep = 256;
inline constexpr int kGameNameSize = 32;

using ServerListCallback = void (*)(ServerList* list, int event, ServerRecord* server, void* user);

class ServerList {
 public:
  // Disconnected, with an empty server array; null when memory is short. The clock gives
  // milliseconds (empty: the monotonic clock).
  static ServerList* New(const char* queryForGame, const char* queryFromGame, const char* secretKey,
                         uint32_t creationWord, net::Sockets& sockets, std::function<uint64_t()> clockMs,
                         ServerListCallback callback, void* user);
  // Disconnects, frees every server and the list; frees this thread's text pool once empty.
  static void Free(ServerList* list);

  // Closes the connection or the LAN window; the servers stay.
  void Disconnect();
  // Once a frame: frees the dead chain, then reads what the LAN probe brought. An error
  // number (BrowserError).
  int Step();
  // Opens the LAN window: a probe to `broadcastAddress` on every port from `firstPort` to
  // `lastPort` (at most 501 ports, never past 65535). kBrowserOk or kBrowserSocket.
  int LanProbe(int queryVersion, uint32_t broadcastAddress, int firstPort, int lastPort);

  // Appends a new server and raises kListAdded. kBrowserMemory when it could not be stored
  // (the record stays the caller's).
  int Add(ServerRecord* server);
  // Raises kListDeleted, then moves the server from the array to the dead chain.
  void Delete(ServerRecord* server);
  // Every server to the dead chain, which is freed at once. No events.
  void Clear();
  // Frees the servers of the dead chain.
  void FreeDead();

  int Count() const;
  ServerRecord* Server(int index) const;
  ServerRecord* Find(uint32_t address, uint16_t port) const;
  // Sorts the array by `key` (stable): kind 0 integer, 1 real, 2 text with letter case,
  // anything else text without. Keeps the key and the direction.
  void Sort(bool ascending, const char* key, int kind);

  int state = kListDisconnected;
  char queryForGame[kGameNameSize] = {};
  char queryFromGame[kGameNameSize] = {};
  char secretKey[kGameNameSize] = {};
  uint32_t creationWord = 0;
  uint32_t publicAddress = 0;  // host order; 0 until the list server tells it
  const char* sortKey = nullptr;  // pooled
  bool sortAscending = true;
  net::SocketHandle socket = net::kNoSocket;  // the list server's stream, or the LAN probe's socket
  uint64_t lanOpenedMs = 0;
  ServerRecord* dead = nullptr;

  ~ServerList();
  ServerList(const ServerList&) = delete;
  ServerList& operator=(const ServerList&) = delete;

 private:
  ServerList(net::Sockets& sockets, std::function<uint64_t()> clockMs, ServerListCallback callback, void* user);
  uint64_t Now() const;
  void Raise(int event, ServerRecord* server);
  int LanStep();

  DynArray* servers_ = nullptr;  // ServerRecord pointers, no free function
  net::Sockets& sockets_;
  std::function<uint64_t()> clock_;
  ServerListCallback callback_;
  void* user_;
  uint8_t lanReceive_[kLanReceiveSize] = {};
};

}  // namespace query
