// The server list of the multiplayer screens: the browser NetComm owns, the updates the
// front end starts, the status texts of its events, the entries as the game list reads them
// and their order.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "net/netcomm_impl.h"
#include "net/query/query_sockets.h"
#include "player/plrfile.h"
#include "shell/dictionary.h"

namespace {

// The keys the game list shows, asked of the list server.
constexpr uint8_t kListKeys[] = {1, 4, 5, 8, 10, 11, 19};
constexpr size_t kStatusSize = 512;  // 511 characters
// StartServerListUpdate searches this many consecutive ports, counted from QueryPortStart.
constexpr int kLanPorts = 100;
// SortServerList clamps its argument between kColumnHostName and kColumnPlayers, so these two must
// stay the lowest and highest column numbers.
constexpr int kColumnHostName = 0;
constexpr int kColumnPing = 1;
constexpr int kColumnMapName = 2;
constexpr int kColumnPlayers = 3;

// Fallback text for when the browser has no error text of its own. An unknown code gives an empty
// string, never null, so the result can go straight into a status text.
const char* ErrorDescription(int error) {
  switch (error) {
    case query::kBrowserSocket:
      return "no socket";
    case query::kBrowserResolve:
      return "no list server";
    case query::kBrowserConnection:
      return "connection failed";
    case query::kBrowserMalformed:
      return "malformed list";
    case query::kBrowserMemory:
      return "out of memory";
    case query::kBrowserTooLong:
      return "request too long";
    default:
      return "";
  }
}

// The profile's value is clamped before it is narrowed to 16 bits; without that, 65536 would wrap
// to port 0.
uint16_t QueryPortStart() {
  return static_cast<uint16_t>(std::clamp(static_cast<int>(GetPlayerFile().multiplayer.gamespyQueryPortStart.Get()), 1, 65535));
}

}  // namespace

// Does nothing if a browser already exists. The browser gets this object as its callback's user
// pointer, so the object must outlive it. If creation fails, browser stays null, which the list
// methods below check for.
void NetComm::Impl::CreateBrowser() {
  if (browser != nullptr) return;
  const std::string secret = query::HostReport::SecretKey();
  const int limit = GetPlayerFile().multiplayer.concurrentServerUpdates.Get();
  browser = query::ServerBrowser::New(query::kOnlineGameName, query::kOnlineGameName, secret.c_str(), 0, limit,
                                      query::kQueryVersionBinary, OnBrowserEvent, this,
                                      browserEnvironmentForTest.value_or(query::BrowserEnvironment()));
  if (browser == nullptr) NETCOMM_TRACE(2, "NetComm: no server browser (out of memory)");
}

// Clearing the pointer sends the list methods back to their no-browser paths and lets
// CreateBrowser make a new one.
void NetComm::Impl::FreeBrowser() {
  query::ServerBrowser::Free(browser);
  browser = nullptr;
}

void NetComm::Impl::SetBrowserStatus(const char* format, const char* value) {
  char translated[kStatusSize];
  // A nonzero result means there is no usable translation, so the untranslated text is shown
  // instead.
  if (GetDictionary().Translate(format, translated, sizeof translated) != 0) {
    std::snprintf(translated, sizeof translated, "%s", format);
  }
  char text[kStatusSize];
  // The format is a dictionary text: it is given exactly one text to fill.
  if (std::strstr(translated, "%s") != nullptr) {
    std::string out = translated;
    // The value goes in as plain text and is never used as a format: a server named "100%s" gives
    // "Updated 100%s". Only the first "%s" is filled.
    out.replace(out.find("%s"), 2, value != nullptr ? value : "");
    std::snprintf(text, sizeof text, "%s", out.c_str());
  } else {
    std::snprintf(text, sizeof text, "%s", translated);
  }
  browserStatus = text;
  serverListChanged = true;
  // In the trace with what a server sent made harmless: its name is another machine's text.
  std::string shown = browserStatus;
  // The cast matters where char is signed: bytes from 0x80 up would be negative there, and
  // accented letters would turn into "?".
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  TRACE(2, "Server list: %s", shown.c_str());
}

// Static callback: user is the Impl that CreateBrowser passed in. A null server still gives a
// status text, and an event not listed here changes neither the status nor the changed flag.
void NetComm::Impl::OnBrowserEvent(query::ServerBrowser* b, int event, query::ServerRecord* server, void* user) {
  auto* self = static_cast<Impl*>(user);
  switch (event) {
    case query::kBrowserServerAdded:
      self->SetBrowserStatus("Added %s", server != nullptr ? server->GetAddress() : "");
      break;
    case query::kBrowserServerUpdated:
      self->SetBrowserStatus("Updated %s", server != nullptr ? server->GetStringValue("hostname", "(NONE)") : "(NONE)");
      break;
    case query::kBrowserServerFailed:
      self->SetBrowserStatus("Couldn't update %s", server != nullptr ? server->GetAddress() : "");
      break;
    case query::kBrowserServerDeleted:
      self->SetBrowserStatus("Server deleted from list", nullptr);
      break;
    case query::kBrowserUpdateComplete:
      self->SetBrowserStatus("Update Complete", nullptr);
      break;
    case query::kBrowserQueryError:
      self->SetBrowserStatus("Query Error: %s", b->ListError());
      break;
    default:
      break;
  }
}

// Returns -1 without a browser, otherwise the browser's error code. While an update is running it
// returns success and leaves the list alone, so repeated calls don't restart it.
int NetComm::StartServerListUpdate() {
  Impl& s = *impl_;
  if (s.browser == nullptr) return -1;
  const int state = s.browser->State();
  if (state == query::kBrowserListing || state == query::kBrowserQuerying) return query::kBrowserOk;
  s.browser->Clear();
  int error = query::kBrowserOk;
  if (GetPlayerFile().multiplayer.multiplayerEnumType.Get() == 1) {
    error = s.browser->Update(true, true, kListKeys, static_cast<int>(sizeof kListKeys), "");
    NETCOMM_TRACE(1, "Starting Internet update... (err=%d)", error);
  } else {
    const int first = QueryPortStart();
    // The last port belongs to the span: a start of 6500 gives 6500 to 6599.
    const int last = first + kLanPorts - 1;
    error = s.browser->LanUpdate(true, first, last);
    NETCOMM_TRACE(1, "Starting LAN update on ports %d - %d... (err=%d)", first, last, error);
  }
  if (error != query::kBrowserOk) {
    const char* text = *s.browser->ListError() != '\0' ? s.browser->ListError() : ErrorDescription(error);
    s.SetBrowserStatus("Query Error: %s", text);
  }
  // Needed on success too: no status text has been set by then, but the list was cleared and the
  // screen must read it again.
  s.serverListChanged = true;
  return error;
}

void NetComm::StopServerListUpdate() {
  Impl& s = *impl_;
  if (s.browser == nullptr) return;
  s.browser->Halt();
  s.serverListChanged = true;
}

// Takes "host" or "host:port". A missing port, one that isn't a number, or one out of range such
// as 0 or 70000 becomes the profile's query port.
int NetComm::MatcherAddServer(const char* text) {
  Impl& s = *impl_;
  if (s.browser == nullptr || text == nullptr) return -1;
  std::string address = text;
  int port = QueryPortStart();
  const size_t colon = address.find(':');
  if (colon != std::string::npos) {
    port = std::atoi(address.c_str() + colon + 1);
    address.resize(colon);
  }
  if (port < 1 || port > 65535) port = QueryPortStart();
  NETCOMM_TRACE(1, "MatcherAddServer(): Adding \"%s\" @ port %d", address.c_str(), port);
  return s.browser->AuxUpdate(address.c_str(), static_cast<uint16_t>(port), false, true, true);
}

// False means the row is not to be listed, and then no output has been written. Each output
// pointer may be null.
bool NetComm::GetServerInfo(int index, SessionInfo* info, std::string* mapName, bool* inProgress) const {
  const Impl& s = *impl_;
  const query::ServerRecord* entry = s.browser != nullptr ? s.browser->GetServer(index) : nullptr;
  if (entry == nullptr) return false;
  const char* game = entry->GetStringValue("gamename", "");
  // An entry that reports no game name is kept; only a different name rules it out.
  if (*game != '\0' && strcasecmp(game, query::kOnlineGameName) != 0) return false;
  const char* mode = entry->GetStringValue("gamemode", "openplaying");
  if (strcasecmp(mode, "openstaging") == 0) return false;
  if (inProgress != nullptr) *inProgress = strcasecmp(mode, "openplaying") != 0;
  const char* map = entry->GetStringValue("mapname", "");
  if (info != nullptr) {
    SessionInfo out;
    if (entry->GetIntValue("password", 0) != 0) out.flags |= SessionInfo::kFlagPassword;
    out.SetHostName(entry->GetStringValue("hostname", ""));
    out.address = entry->publicAddress;
    out.hostPort = static_cast<uint16_t>(std::clamp(entry->GetIntValue("hostport", 0), 0, 65535));
    out.players = static_cast<uint8_t>(std::clamp(entry->GetIntValue("numplayers", 0), 0, 255));
    // Clamped before narrowing: a reported 300 becomes 255, where a bare cast would give 44.
    out.maxPlayers = static_cast<uint8_t>(std::clamp(entry->GetIntValue("maxplayers", 0), 0, 255));
    out.ping = entry->time;
    out.SetTrack(map);
    *info = out;
  }
  if (mapName != nullptr) *mapName = map;
  return true;
}

void NetComm::ServiceServerList() {
  Impl& s = *impl_;
  if (s.browser != nullptr) s.browser->Think();
}

// The pointer refers to browserStatus's own text, so it is good only until the next status is set.
const char* NetComm::GetBrowserStatus() const { return impl_->browserStatus.c_str(); }

// Nonzero only while an update runs; every other state, and having no browser, reads as 0.
int NetComm::GetBrowserState() const {
  const Impl& s = *impl_;
  if (s.browser == nullptr) return 0;
  const int state = s.browser->State();
  return state == query::kBrowserListing || state == query::kBrowserQuerying ? state : 0;
}

// Counts the browser's entries before GetServerInfo filters them, so a caller must expect some
// indexes to be refused.
int NetComm::GetServerCount() const { return impl_->browser != nullptr ? impl_->browser->Count() : 0; }

// The flag is cleared only when no update is running. During an update it stays set from poll to
// poll, and the first poll afterwards still returns true, so the final list is read.
bool NetComm::HasServerListChanged() {
  Impl& s = *impl_;
  const bool changed = s.serverListChanged;
  if (changed && GetBrowserState() == 0) s.serverListChanged = false;
  return changed;
}

void NetComm::SortServerList(int column) {
  Impl& s = *impl_;
  column = std::clamp(column, kColumnHostName, kColumnPlayers);
  // Choosing the same column again reverses the order, and a new column starts ascending. The
  // comparison needs the old sortColumn, so this must come before the assignment below.
  s.sortAscending = column == s.sortColumn ? !s.sortAscending : true;
  s.sortColumn = column;
  if (s.browser == nullptr) return;
  switch (column) {
    case kColumnPing:
      s.browser->Sort(s.sortAscending, "ping", query::kSortInteger);
      break;
    case kColumnPlayers:
      s.browser->Sort(s.sortAscending, "numplayers", query::kSortInteger);
      break;
    case kColumnMapName:
      s.browser->Sort(s.sortAscending, "mapname", query::kSortTextNoCase);
      break;
    default:
      s.browser->Sort(s.sortAscending, "hostname", query::kSortTextNoCase);
      break;
  }
  s.serverListChanged = true;
}

query::ServerBrowser* NetComm::GetServerBrowser() const { return impl_->browser; }

// Keeps a copy that the next CreateBrowser uses; an existing browser is not changed. Null brings
// back the default environment.
void NetComm::SetBrowserEnvironmentForTest(const query::BrowserEnvironment* environment) {
  if (environment != nullptr) {
    impl_->browserEnvironmentForTest = *environment;
  } else {
    impl_->browserEnvironmentForTest.reset();
  }
}
