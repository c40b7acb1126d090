// The server browser: the list and the query engine under one owner, their events turned
// into the owner's.
#include "net/query/server_browser.h"

#include <new>

#include "net/query/query_report.h"
#include "net/query/query_sockets.h"
#include "net/query/string_pool.h"
#include "shell/config.h"
#include "shell/trace_log.h"

namespace query {

// Joins a server list, which finds servers, to a query engine, which asks them for their keys, and
// reports both to one owner callback. A server the list adds is queued in the engine, and the
// engine's result comes back through OnEngineEvent as an updated or failed event. Nothing moves
// unless Think runs: the owner calls it after asynchronous requests, while the synchronous ones
// loop over Pause and Think themselves. The handlers and AuxUpdate share trigger_, the address of
// the one server a synchronous update waits for.
ServerBrowser::ServerBrowser(BrowserCallback callback, void* user, const BrowserEnvironment& environment)
    : callback_(callback), user_(user), environment_(environment) {}

ServerBrowser::~ServerBrowser() {
  // The engine's queues run through the servers: emptied before the list frees them.
  if (engine_ != nullptr) engine_->Halt();
  // The engine is deleted after the list, because a kListDeleted event raised while the list is
  // being freed would still call engine_->Remove.
  if (list_ != nullptr) ServerList::Free(list_);
  delete engine_;
}

ServerBrowser* ServerBrowser::New(const char* queryForGame, const char* queryFromGame, const char* secretKey,
                                  uint32_t creationWord, int limit, int queryVersion, BrowserCallback callback,
                                  void* user, const BrowserEnvironment& environment) {
  auto* browser = new (std::nothrow) ServerBrowser(callback, user, environment);
  if (browser == nullptr) return nullptr;
  net::Sockets& sockets = environment.sockets != nullptr ? *environment.sockets : net::SystemSocketLayer();
  browser->list_ = ServerList::New(queryForGame, queryFromGame, secretKey, creationWord, sockets, environment.clockMs,
                                   OnListEvent, browser);
  browser->engine_ =
      new (std::nothrow) QueryEngine(sockets, environment.clockMs, queryVersion, limit, OnEngineEvent, browser);
  // The destructor copes with either half being null, so one delete cleans up whichever of the two
  // was created.
  if (browser->list_ == nullptr || browser->engine_ == nullptr) {
    delete browser;
    StringPool::FreeIfEmpty();
    return nullptr;
  }
  return browser;
}

void ServerBrowser::Free(ServerBrowser* browser) { delete browser; }

void ServerBrowser::Raise(int event, ServerRecord* server) {
  if (callback_ != nullptr) callback_(this, event, server, user_);
}

// Ends AuxUpdate's wait when an event names the awaited server. Address 0 means that nothing is
// awaited, and events without a server leave the trigger alone. The handlers call this after the
// owner's callback has returned, so the record must still be readable then.
void ServerBrowser::ClearTriggerFor(const ServerRecord* server) {
  if (server != nullptr && trigger_.address != 0 && server->Public() == trigger_) trigger_ = {};
}

void ServerBrowser::OnListEvent(ServerList* list, int event, ServerRecord* server, void* user) {
  auto* self = static_cast<ServerBrowser*>(user);
  switch (event) {
    case kListAdded:
      self->Raise(kBrowserServerAdded, server);
      // A server that arrives with its keys needs no query. noAutoQuery_ is set while AuxUpdate
      // adds a server that it has queued itself.
      if ((server->state & kServerHasKeys) == 0 && !self->noAutoQuery_) {
        // Servers from the list server get the registered basic keys; LAN finds get all.
        const bool basic = list->state != kListLanWindow && self->engine_->BasicKeyCount() > 0;
        self->engine_->Queue(server, !basic, false);
      }
      break;
    case kListUpdated:
      // The list reports an update either way; a record still without keys counts as a failure for
      // the owner.
      self->Raise((server->state & kServerHasKeys) != 0 ? kBrowserServerUpdated : kBrowserServerFailed, server);
      break;
    case kListDeleted:
      // The engine drops the server before the owner hears of the deletion, so its queues no
      // longer hold the record by then.
      self->engine_->Remove(server);
      self->Raise(kBrowserServerDeleted, server);
      break;
    case kListComplete:
      if (self->disconnectOnComplete_) list->Disconnect();
      break;
    case kListErrorText:
      self->Raise(kBrowserQueryError, nullptr);
      break;
    case kListPublicAddress:
      self->engine_->publicAddress = list->publicAddress;
      break;
    default:  // disconnected: nothing to do
      break;
  }
  self->ClearTriggerFor(server);
}

void ServerBrowser::OnEngineEvent(QueryEngine*, int event, ServerRecord* server, void* user) {
  auto* self = static_cast<ServerBrowser*>(user);
  switch (event) {
    case kEngineSucceeded:
      self->Raise(kBrowserServerUpdated, server);
      break;
    case kEngineFailed:
      self->Raise(kBrowserServerFailed, server);
      break;
    default:
      self->Raise(kBrowserUpdateComplete, nullptr);
      break;
  }
  self->ClearTriggerFor(server);
}

void ServerBrowser::Pause() {
  if (environment_.sleep) {
    environment_.sleep(kSyncPauseMs);
  } else {
    Sleep(kSyncPauseMs);
  }
}

uint32_t ServerBrowser::BroadcastAddress(bool* resolved) const {
  // A broadcast address in the environment wins over the configured one. The text is tried as a
  // numeric address first, and looked up as a name only if that fails.
  const std::string& text =
      environment_.broadcastAddress.empty() ? GetConfig().GetBroadcastAddress() : environment_.broadcastAddress;
  uint32_t address = 0;
  *resolved = net::ParseAddress(text, &address) || net::ResolveName(text.c_str(), &address);
  if (!*resolved) TRACE(1, "LAN search: the broadcast address \"%s\" does not resolve", text.c_str());
  return address;
}

// The engine steps before the list, and only the list's error is returned; failed queries show up
// as events instead.
int ServerBrowser::Think() {
  engine_->Think();
  return list_->Step();
}

void ServerBrowser::Halt() {
  list_->Disconnect();
  engine_->Halt();
}

void ServerBrowser::Clear() {
  Halt();
  list_->Clear();
}

int ServerBrowser::State() const {
  // Queries in flight take precedence, so a list that is still receiving reports kBrowserQuerying
  // as soon as one server is being asked.
  if (engine_->InFlight() > 0) return kBrowserQuerying;
  if (list_->state == kListReceiving || list_->state == kListLanWindow) return kBrowserListing;
  if (list_->state == kListConnected) return kBrowserConnected;
  return kBrowserIdle;
}

void ServerBrowser::ApplyListServerSetting() {
  ListServerSetting setting;
  // One value set in the environment switches both away from the configuration: with only
  // serviceDomain given, listServer stays empty even if the configuration names one.
  const bool own = !environment_.listServer.empty() || !environment_.serviceDomain.empty();
  setting.listServer = own ? environment_.listServer : GetConfig().GetListServer();
  setting.serviceDomain = own ? environment_.serviceDomain : GetConfig().GetServiceDomain();
  setting.resolve = environment_.resolve;
  list_->SetListServer(setting);
}

int ServerBrowser::Update(bool async, bool disconnectOnComplete, const uint8_t* keyIds, int keyCount,
                          const char* filter, uint32_t options, uint32_t resultLimit) {
  disconnectOnComplete_ = disconnectOnComplete;
  engine_->ClearBasicKeys();
  std::string fields;
  for (int i = 0; i < keyCount && keyIds != nullptr; ++i) {
    const std::string field = std::string("\\") + QueryReport::KeyName(keyIds[i]);
    // The text stays strictly shorter than kMaxRequestText. The first field that does not fit ends
    // the loop, so later, shorter ones are dropped too. A key becomes basic only once its name is
    // in the text, which keeps the list request and the engine's queries on the same keys.
    if (fields.size() + field.size() >= static_cast<size_t>(kMaxRequestText)) break;
    fields += field;
    engine_->AddBasicKey(keyIds[i]);
  }
  ApplyListServerSetting();
  int error = list_->Request(filter, fields.c_str(), options, resultLimit);
  if (error != kBrowserOk || async) return error;
  // The list's state alone prolongs the wait while it is receiving; after that, servers in flight
  // do so only as long as the last Think returned no error.
  while (list_->state == kListReceiving || (engine_->InFlight() > 0 && error == kBrowserOk)) {
    Pause();
    error = Think();
  }
  return error;
}

int ServerBrowser::LanUpdate(bool async, int firstPort, int lastPort) {
  // Halting comes first, so earlier list traffic and queries have stopped even when the broadcast
  // address then fails to resolve. The servers already listed stay, as only Clear empties the
  // list.
  Halt();
  bool resolved = false;
  const uint32_t broadcast = BroadcastAddress(&resolved);
  if (!resolved) return kBrowserResolve;
  int error = list_->LanProbe(engine_->Version(), broadcast, firstPort, lastPort);
  if (error != kBrowserOk || async) return error;
  while (list_->state == kListLanWindow || (engine_->InFlight() > 0 && error == kBrowserOk)) {
    Pause();
    error = Think();
  }
  return error;
}

// Updates a single server, through the list server or by querying it directly. The address must be
// numeric, since names are not looked up here. A synchronous call sets trigger_ and runs Think
// until an event naming the server clears it.
int ServerBrowser::AuxUpdate(const char* address, uint16_t port, bool viaListServer, bool async, bool full) {
  uint32_t ip = 0;
  if (address == nullptr || !net::ParseAddress(address, &ip)) {
    TRACE(1, "server update: \"%s\" is not an address", address != nullptr ? address : "");
    return kBrowserResolve;
  }
  if (viaListServer) {
    // The answer comes as a pushed record on the list server's connection.
    ApplyListServerSetting();
    int error = list_->RequestServerInfo(ip, port);
    if (error != kBrowserOk || async) return error;
    // The synchronous form waits for that record (any list event naming the server ends the
    // wait), for the connection's end, or at most kAuxAnswerWaitMs: a list server that never
    // answers is a connection error, not a finished update.
    trigger_ = {ip, port};
    // The waited time is the sum of the pauses, not a clock reading, so time spent inside Think is
    // not counted towards the limit.
    for (int waited = 0; trigger_.address != 0 && error == kBrowserOk; waited += kSyncPauseMs) {
      if (list_->state == kListDisconnected || waited >= kAuxAnswerWaitMs) {
        error = kBrowserConnection;
        break;
      }
      Pause();
      error = Think();
    }
    // Also needed after a timeout or an error, when the trigger is still set and would otherwise
    // match a later event.
    trigger_ = {};
    return error;
  }
  // Keeps OnListEvent from queuing the new server a second time if Add raises kListAdded, which
  // could replace the requested kind of query.
  noAutoQuery_ = true;
  int error = kBrowserOk;
  // A server already in the list is queried again through its existing record, so no duplicate is
  // added.
  if (ServerRecord* server = list_->Find(ip, port)) {
    engine_->Queue(server, full, true);
  } else if (ServerRecord* added = ServerRecord::New(ip, port, kServerFlagUnsolicited)) {
    engine_->Queue(added, full, true);
    error = list_->Add(added);
    // When Add fails the record still belongs to this function, and the engine must let go of it
    // before it is freed.
    if (error != kBrowserOk) {
      engine_->Remove(added);
      ServerRecord::Free(added);
    }
  } else {
    error = kBrowserMemory;
  }
  noAutoQuery_ = false;
  if (error != kBrowserOk || async) return error;
  trigger_ = {ip, port};
  // Until the server's update ended; a halted engine (the owner stopped everything from its
  // event routine) ends the wait too.
  while (trigger_.address != 0 && error == kBrowserOk && engine_->InFlight() + engine_->Waiting() > 0) {
    Pause();
    error = Think();
  }
  trigger_ = {};
  return error;
}

}  // namespace query
