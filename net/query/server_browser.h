// The server browser of the multiplayer screens: finds game servers (on the local network
// by a probe; through the outside list service) and asks each one for its keys. It runs on
// the caller's thread, a step a frame, and tells its owner everything through one routine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "net/query/query_engine.h"
#include "net/query/server_list.h"
#include "net/query/server_record.h"
#include "platform/net/net_layer.h"

namespace query {

class ServerBrowser;

// What the owner hears.
enum BrowserEvent : int {
  kBrowserServerAdded = 0,
  kBrowserServerUpdated = 1,
  kBrowserServerFailed = 2,
  kBrowserServerDeleted = 3,
  kBrowserUpdateComplete = 4,  // the last query ended; no server
  kBrowserQueryError = 5,      // the list server sent an error text; no server
};

enum BrowserState : int {
  kBrowserIdle = 0,
  kBrowserListing = 1,  // the list arrives, or the LAN window is open
  kBrowserQuerying = 2,
  kBrowserConnected = 3,
};

enum SortKind : int { kSortInteger = 0, kSortReal = 1, kSortText = 2, kSortTextNoCase = 3 };

using BrowserCallback = void (*)(ServerBrowser* browser, int event, ServerRecord* server, void* user);

// What the browser runs on. Defaults: the system's sockets, the monotonic clock, a real
// pause, and Config.ini's [NETWORK] BROADCAST for the LAN probe.
struct BrowserEnvironment {
  net::Sockets* sockets = nullptr;
  std::function<uint64_t()> clockMs;
  // The pause of the synchronous forms between two steps.
  std::function<void(int milliseconds)> sleep;
  // Where the LAN probe goes: dotted text or a host name.
  std::string broadcastAddress;
  // The list server ("name" or "name:port") and the service domain its name is made under;
  // both empty: Config.ini's [NETWORK] LISTSERVER and SERVICEDOMAIN at each request.
  std::string listServer;
  std::string serviceDomain;
  // Name resolution of the list server (empty: the socket layer's).
  std::function<bool(const char*, uint32_t*)> resolve;
};

inline constexpr int kSyncPauseMs = 10;
// The longest a synchronous update through the list server waits for its answer.
inline constexpr int kAuxAnswerWaitMs = 5000;

class ServerBrowser {
 public:
  // Null when memory is short. Query version 1 asks in the binary form, anything else in
  // the text form; `limit` queries at most are out at once.
  static ServerBrowser* New(const char* queryForGame, const char* queryFromGame, const char* secretKey,
                            uint32_t creationWord, int limit, int queryVersion, BrowserCallback callback, void* user,
                            const BrowserEnvironment& environment = {});
  // Disconnects, frees every server (no events) and the browser. Null is accepted.
  static void Free(ServerBrowser* browser);

  // Asks the list server for the list: the basic keys `keyIds` (the field list stops before
  // it would reach 256 characters), a filter, request options and a result limit (option
  // 0x80). Synchronous: returns once the list arrived and its queries ended.
  int Update(bool async, bool disconnectOnComplete, const uint8_t* keyIds, int keyCount, const char* filter,
             uint32_t options = 0, uint32_t resultLimit = 0);
  // The list server's error text ("" when none).
  const char* ListError() const { return list_->ErrorText(); }
  // Stops what runs, then probes the query ports `firstPort`..`lastPort` of the local
  // network. Synchronous: returns once the window closed and the queries ended.
  int LanUpdate(bool async, int firstPort, int lastPort);
  // Queries one server now (basic or full): a listed one is queued first in line, a new
  // address is added (event 0). Synchronous: returns once its update ended.
  int AuxUpdate(const char* address, uint16_t port, bool viaListServer, bool async, bool full);
  // Once a frame: the queries, then the list.
  int Think();
  // Disconnects the list and drops every queued query; the servers stay.
  void Halt();
  // Halt, and frees every server at once (no events).
  void Clear();
  int State() const;
  int Count() const { return list_->Count(); }
  // Null outside 0..Count()-1.
  ServerRecord* GetServer(int index) const { return list_->Server(index); }
  void Sort(bool ascending, const char* key, int kind) { list_->Sort(ascending, key, kind); }

  QueryEngine& Engine() { return *engine_; }
  ServerList& List() { return *list_; }

  ~ServerBrowser();
  ServerBrowser(const ServerBrowser&) = delete;
  ServerBrowser& operator=(const ServerBrowser&) = delete;

 private:
  ServerBrowser(BrowserCallback callback, void* user, const BrowserEnvironment& environment);
  static void OnListEvent(ServerList* list, int event, ServerRecord* server, void* user);
  static void OnEngineEvent(QueryEngine* engine, int event, ServerRecord* server, void* user);
  void Raise(int event, ServerRecord* server);
  void ClearTriggerFor(const ServerRecord* server);
  void Pause();
  uint32_t BroadcastAddress(bool* resolved) const;
  void ApplyListServerSetting();

  QueryEngine* engine_ = nullptr;
  ServerList* list_ = nullptr;
  bool disconnectOnComplete_ = false;
  bool noAutoQuery_ = false;
  net::Endpoint trigger_;  // the server a synchronous auxiliary update waits for; address 0: none
  BrowserCallback callback_;
  void* user_;
  BrowserEnvironment environment_;
};

}  // namespace query
