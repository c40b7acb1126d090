// The browser's list of servers: the records themselves, the dead chain that keeps removed
// records valid until the next step, and the search of the local network by a UDP probe to
// every query port of a range. (The list server's TCP exchange shares this state.)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/query/stream_cipher.h"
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

// The list server's exchange.
inline constexpr uint16_t kListServerPort = 28910;
inline constexpr int kListBufferSize = 4096;
inline constexpr int kMaxRequestText = 256;  // a longer filter or field list is refused
inline constexpr int kChallengeSize = 8;
inline constexpr int kMaxPopularValues = 255;
inline constexpr int kListServerBuckets = 20;  // "<game>.ms<N>.<domain>", N = hash mod 20
inline constexpr int kConnectWaitMs = 5000;
inline constexpr int kMaxErrorText = 255;
inline constexpr uint16_t kErrorTextPort = 0xFFFF;

// Request options.
enum ListRequestOption : uint32_t {
  kRequestNoServerList = 0x02,  // the exchange ends after the prelude
  kRequestSecondAddress = 0x08,
  kRequestResultLimit = 0x80,
};

// The parse states of the list stream.
enum ListParseState : int {
  kParseHeader = 0,
  kParsePrelude = 1,
  kParseKeyList = 2,
  kParsePopularValues = 3,
  kParseServers = 4,
  kParseDone = 5,
};

// Message types after the list.
enum ListMessageType : uint8_t {
  kMessageKeyList = 1,
  kMessagePushedRecord = 2,
  kMessageKeepAlive = 3,
  kMessageDelete = 4,
};

// Key types of the list's key list.
enum ListKeyType : uint8_t { kKeyTypeText = 0, kKeyTypeByte = 1, kKeyTypeShort = 2 };

// Where the list server is and how its name is found.
struct ListServerSetting {
  std::string listServer;     // "name" or "name:port"; empty: made from the domain
  std::string serviceDomain;  // "<game>.ms<N>.<domain>"; both empty: no list server
  std::function<bool(const char*, uint32_t*)> resolve;  // empty: the socket layer's
};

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

  // ----- The list server -----
  void SetListServer(const ListServerSetting& setting) { listServer_ = setting; }
  // The list server's endpoint: kBrowserOk, or kBrowserResolve with none configured or a
  // name that does not resolve.
  int ListServerAddress(net::Endpoint* out);
  // Connects (when not connected) and sends the list request: kBrowserOk, or the error.
  int Request(const char* filter, const char* fields, uint32_t options, uint32_t resultLimit);
  // Asks the list server for one server's keys; the answer comes as a pushed record.
  int RequestServerInfo(uint32_t address, uint16_t port);
  // The list server's error text ("" when none), kept until the next request.
  const char* ErrorText() const { return errorText_.c_str(); }
  // Hands bytes to the stream as a read would (tests and the fuzz target): deciphered when
  // due, then parsed. An error number.
  int Feed(const uint8_t* data, size_t length);
  // The client challenge of the last request.
  const uint8_t* Challenge() const { return challenge_; }
  // The stream is taken as it comes, not deciphered (the fuzz target's switch).
  bool plainStreamForTest = false;

  int parseState = kParseHeader;
  uint16_t defaultPort = 0;  // host order
  uint32_t secondAddress = 0;
  uint32_t options = 0;
  int expected = -1;  // the count the current parse step reads, -1 before it is read
  struct ListKey {
    const char* name;  // pooled
    uint8_t type;
  };
  std::vector<ListKey> keyList;
  const char* popular[kMaxPopularValues] = {};
  int popularCount = 0;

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
  // The list server's stream (server_list_stream.cpp).
  int Connect();
  bool SendAll(const uint8_t* data, size_t length);
  int StreamStep();
  int Received(size_t from);
  int ParseList();
  int ParseHeader(size_t* pos);
  int ParsePrelude(size_t* pos, bool* stop);
  int ParseKeyList(const uint8_t* data, size_t size, size_t* pos, bool whole);
  int ParsePopular(size_t* pos);
  int ParseServers(size_t* pos, bool* stop);
  int HandleMessages();
  int HandleMessage(const uint8_t* data, size_t length);
  void ReleaseKeys();
  void Compact(size_t pos);
  int EndConnection(int error);

  ListServerSetting listServer_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t fill_ = 0;
  uint8_t challenge_[kChallengeSize] = {};
  StreamCipherState cipher_ = {};
  std::string errorText_;

  DynArray* servers_ = nullptr;  // ServerRecord pointers, no free function
  net::Sockets& sockets_;
  std::function<uint64_t()> clock_;
  ServerListCallback callback_;
  void* user_;
  uint8_t lanReceive_[kLanReceiveSize] = {};
};

}  // namespace query
