// NetComm: the session's state, the lifecycle phases and the queries the game asks.
#include "net/netcomm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/ai_db.h"
#include "frontend/toolkit/options.h"
#include "net/netcomm_impl.h"
#include "platform/net/net_layer.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "race/event_queue.h"
#include "shell/call_log.h"
#include "shell/dictionary.h"
#include "shell/message_log.h"
#include "shell/osman.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

bool NetSlotValid(int slot) { return slot >= 0 && slot < NetComm::kSlots; }

bool IsHostMode(int mode) { return mode == NetComm::kModeDedicatedHost || mode == NetComm::kModeHost; }
bool IsClientMode(int mode) { return mode == NetComm::kModeClient || mode == NetComm::kModeJoining; }

// The front end's game mode of the multiplayer pages ("Settings Type").
constexpr int kMultiplayerGameMode = 5;
// The fewest messages per second a send interval is made from.
constexpr int kMinMessageRate = 4;
// Messages per second for each "Net Connection Type" (1-4); anything else gets kSlowestRate.
constexpr int kRateByConnection[] = {6, 8, 12, 14, 32};
constexpr int kSlowestRate = 6;
// A translation or key shown in the message log is cut to this many characters.
constexpr size_t kMessageSize = 512;
constexpr const char* kConnectionLost = "Connection lost";

std::string CutText(const char* text, size_t length) {
  if (text == nullptr) return std::string();
  return std::string(text, strnlen(text, length));
}

}  // namespace

NetComm& GetNetComm() {
  static NetComm net;
  return net;
}

NetComm::NetComm() : impl_(std::make_unique<Impl>(this)) {
  // The socket layer is made first, so that it outlives a manager that lives to the end of
  // the program: a browser or query engine still open then closes its sockets through it.
  net::SystemSocketLayer();
}

NetComm::~NetComm() = default;

// ===== Lifecycle =====

std::string NetComm::MakeIdentityText(const char* title, float version) {
  char number[32];
  std::snprintf(number, sizeof number, "%.3f", static_cast<double>(version));
  const std::string versionText = number;
  const std::string whole = std::string(title != nullptr ? title : "") + " " + versionText;
  if (whole.size() <= kIdentitySize) return whole;
  // The title gives way: "<title cut> <version>" in exactly kIdentitySize characters (a
  // version too long for any title is itself cut).
  if (versionText.size() + 1 >= kIdentitySize) return versionText.substr(0, kIdentitySize);
  const size_t titleLength = kIdentitySize - versionText.size() - 1;
  return std::string(title).substr(0, titleLength) + " " + versionText;
}

void NetComm::UseLink(std::unique_ptr<NetLink> link) {
  Impl& s = *impl_;
  if (s.link) s.link->Stop();
  s.libraryStarted = false;
  s.link = std::move(link);
}

void NetComm::Enter() {
  Impl& s = *impl_;
  if (s.libraryStarted) return;
  // The server list works without a library too: it only queries.
  s.CreateBrowser();
  if (!s.link) s.link = MakeTransportLink();
  StartParams params;
  params.port = static_cast<uint16_t>(GetPlayerFile().multiplayer.portStart.Get());
  params.SetApplicationName(MakeIdentityText(kProductTitle, GetGame().GetVersion()).c_str());
  s.sink.Attach(&s);
  s.startParams = params;
  s.libraryStarted = s.link->Start(params, &s.sink);
  if (!s.libraryStarted) {
    s.mode = kModeNone;
    NETCOMM_TRACE(2, "NetComm: the network library did not start");
    return;
  }
  s.localNodeId = s.link->GetLocalNodeId();
}

void NetComm::Setup() {
  Impl& s = *impl_;
  if (!s.libraryStarted) {
    s.mode = kModeNone;
    return;
  }
  // No race option is reset for the multiplayer pages yet: the front end names none.
  if (GetPlayerFile().game.settingsType.Get() != kMultiplayerGameMode) s.mode = kModeNone;
}

void NetComm::Init() {
  Impl& s = *impl_;
  s.updateTime = 0.0;
  s.receivedCount = 0;
  const int mode = SessionMode();
  if (mode == kModeNone) return;
  PlayerFile& profile = GetPlayerFile();
  // This machine's player record: a dedicated server has no player.
  if (!IsDedicatedServer()) {
    const PlayerInfo before = s.ownInfo;
    s.ownInfo = s.MakeOwnInfo();
    s.ownInfo.slot = -1;
    s.ownInfo.flags = PlayerInfo::kNotActive;
    // A client the host has already given an index keeps it, with its car's slot, through a
    // new session's Init: the host answers its next server OK request with -1 ("already
    // known"), so a record put unbound here would stay unbound on every other peer (its car's
    // slot never loaded there, its chat without a sender, its race place lost). A new join
    // is a new node and starts unbound.
    if (IsClientMode(mode) && (before.flags & PlayerInfo::kBound) != 0 && before.slot >= 0 &&
        before.slot < kMaxPlayers && before.nodeId == s.ownInfo.nodeId) {
      s.ownInfo.slot = before.slot;
      s.ownInfo.flags |= PlayerInfo::kBound;
    }
    s.PutOwnRecord();
  }
  s.connectionLostCountdown = Impl::kConnectionLostSeconds;
  s.firstSynchronisation = true;
  s.restartedSinceInit = false;
  s.settings = SessionSettings();
  s.nextTrackSeen = false;
  // A client's track-change delay ends with the session it was for; a host's opening delay
  // runs on into the new track's session.
  if (IsClientMode(mode)) {
    s.trackChangeDelay = 0.0f;
    s.trackChangeRunning = false;
  }

  const int type = profile.multiplayer.netConnectionType.Get();
  const int rate = type >= 1 && type <= 4 ? kRateByConnection[type] : kSlowestRate;
  profile.multiplayer.netDataRate.Set(rate);

  if (IsHostMode(mode)) {
    SessionInfo& info = s.sessionInfo;
    info.SetHostName(s.gameName.c_str());
    if (s.gamePassword.empty()) {
      info.flags &= ~SessionInfo::kFlagPassword;
    } else {
      info.flags |= SessionInfo::kFlagPassword;
    }
    // The race conditions a client follows: those of the multiplayer game mode.
    const PlayerFile::RaceConditions& race = profile.raceConditions;
    info.raceSettings[0] = static_cast<uint32_t>(race.runSessions[kMultiplayerGameMode].Get());
    info.raceSettings[1] = static_cast<uint32_t>(race.flagRules[kMultiplayerGameMode].Get());
    info.raceSettings[2] = static_cast<uint32_t>(race.weather[kMultiplayerGameMode].Get());
    info.raceSettings[3] = static_cast<uint32_t>(race.formationLap[kMultiplayerGameMode].Get());
    // Published, so that a player joining now reads the session's name and conditions.
    if (!UpdateSessionInfo(info)) TRACE(2, "NetComm::Init(): the session description was not published");
    s.ConfigureStateBuffers();
  }
  s.link->SetBundleSize(static_cast<size_t>(std::max(0, profile.multiplayer.netFlushThreshold.Get())));
  s.connectionLostShown = false;
  if (IsHostMode(mode)) s.StartReporting();
  PublishFrameSnapshot();
}

void NetComm::SynchronizeWithServer() {
  Impl& s = *impl_;
  const int mode = SessionMode();
  if (mode == kModeNone) return;
  if (!s.restartedSinceInit) {
    s.restartedSinceInit = true;
    ClearRemoteStatesForTest();
  } else if (IsClientMode(mode)) {
    NETCOMM_TRACE(1, "Entering \"SynchronizeWithServer()\"");
    RefreshSlots();
  }
  PlayerFile& profile = GetPlayerFile();
  if (IsClientMode(mode)) {
    s.resyncDelay = Impl::kClientResyncDelay;
    s.syncTolerance = Impl::kDefaultSyncTolerance;
  } else {
    s.link->SetSessionFlag(s.JoinsClosed() ? 0 : 1);
  }
  const int a = profile.multiplayer.netDataRate.Get();
  const int b = profile.multiplayer.netDataRateMax.Get();
  const int messagesPerSecond = std::max(1, std::min(b, std::max(a, kMinMessageRate)));
  s.sendInterval = 1.0 / messagesPerSecond;
  std::fill(std::begin(s.slotSendInterval), std::end(s.slotSendInterval), s.sendInterval);
  s.sinceLastMessage = 0.0f;
  s.noticeTimer = 0.0f;
  s.clock.Reset(true);
  PublishFrameSnapshot();
  s.ReportStateChanged();
}

void NetComm::Update() { Update(GetVidMan().GetFrameTime()); }

void NetComm::Update(double dt) {
  Impl& s = *impl_;
  const int mode = SessionMode();
  if (mode == kModeNone) return;
  if (!IsHostMode(mode) || s.playerCount > 1) s.sinceLastMessage += static_cast<float>(dt);
  // The client's track-change delay, or the host's countdown to opening its new track.
  s.RunTrackChangeDelay(dt);
  if (LibraryConnected()) {
    s.clock.Advance(dt);
    if (s.firstSynchronisation) {
      s.firstSynchronisation = false;
      SendServerOkRequest();
      // A host's first track opens at its first synchronisation; a later one after its delay.
      if (IsHostMode(mode) && !s.firstOpening) s.SendTrackState(true);
    }
    RefreshSlots();
  } else {
    DynMan& dyn = GetDynMan();
    for (int id = 0; id < kSlots; ++id) {
      VehicleSlot* car = dyn.GetSlotById(id);
      if (car == nullptr || car->GetVehicle().GetControlMode() != kModeNetworked) continue;
      car->SetCollidable(false);
      car->SetInputControl(false);
    }
    AddConnectionLostLine(1);
    // Out of any scripted view: the camera follows what is left on the track.
    GetCameraManager().SetMode(false);
    s.connectionLostCountdown -= static_cast<float>(dt);
    if (s.connectionLostCountdown < 0.0f || !(dt > 0.0)) {
      GetGame().SetPaused(1);
      GetOptions().RequestEnd();
    }
  }
  s.updateTime += dt;
  for (const std::string& line : s.pendingChat) GetOptions().AddChatMessage(line.c_str());
  s.pendingChat.clear();
  if (IsHostMode(mode)) s.ReportThink();
}

void NetComm::FrontEndStep(double dt) {
  Impl& s = *impl_;
  const int mode = SessionMode();
  if (mode == kModeNone || mode == kModeJoining || !s.link) return;
  ReceiveMessages();
  if (s.claimState == kClaimPending && dt > 0.0) {
    s.claimWait += dt;
    if (s.claimWait >= Impl::kClaimRetrySeconds) {
      TRACE(2, "NetComm: no answer to the claim of \"%s\" yet: asking again", s.claimedVehicle.c_str());
      const std::string name = s.claimedVehicle;
      SendVehicleClaim(name.c_str());
    }
  }
  // No race runs between sessions: its records (the cars' states among them) have nowhere to
  // go, and the next session starts from its own.
  GetFirstRaceEventQueue().Clear();
  for (const std::string& line : s.pendingChat) GetOptions().AddChatMessage(line.c_str());
  s.pendingChat.clear();
  if (IsHostMode(mode)) s.ReportThink();
  s.link->FlushBundles(0);
  if (!LibraryConnected()) {
    TRACE(2, "NetComm: the connection was lost between sessions");
    LeaveSession();
    FailJoin(kConnectionLost);
  }
}

void NetComm::CheckConnection() { CheckConnection(GetVidMan().GetFrameTime()); }

void NetComm::CheckConnection(double frameTime) {
  Impl& s = *impl_;
  const int mode = GetMode();
  if (mode < kModeDedicatedHost || mode > kModeClient) return;
  s.noticeTimer = std::max(0.0f, s.noticeTimer - static_cast<float>(frameTime));
  if (IsConnectionLost() && !s.connectionLostShown) {
    AddConnectionLostLine(3);
    s.connectionLostShown = true;
  }
}

void NetComm::AddConnectionLostLine(int level) {
  char text[kMessageSize];
  if (GetDictionary().Translate(kConnectionLost, text, sizeof text) != 0) {
    std::snprintf(text, sizeof text, "%s", kConnectionLost);
  }
  GetMessageLog().AddMessage(text, level);
}

void NetComm::Post() {
  Impl& s = *impl_;
  // The chat input (the front end's services) ends here once it exists.
  if (!IsDedicatedServer()) GetPlayerFile().RestoreVehicleChoice();
  // A dedicated server's session outlives its events: its own loop posts one event before
  // it loads the next, and the clients stay and the server goes on answering queries (Exit
  // ends the session and the reporting with the library).
  const bool keepSession = IsDedicatedServerRunning();
  // DynMan's Post has posted every car and emptied the slots: no slot holds a player's car
  // any more. Players who stay in the session get theirs back at the next slot refresh, once
  // the next event runs; a table still naming them loaded would never load them again.
  for (int slot = 0; slot < Impl::kPlayers; ++slot) {
    s.carriedNodes[slot] = keepSession ? s.loadedNodes[slot] : Impl::kNoNode;
    s.loadedNodes[slot] = Impl::kNoNode;
    s.loadedNames[slot].clear();
  }
  if (!keepSession) {
    if (SessionMode() != kModeNone) LeaveSession();
    s.StopReporting();
  }
  if (s.autoJoin || s.autoHost) GetOptions().SetAutoFrontEnd(true);
}

void NetComm::Exit() {
  Impl& s = *impl_;
  s.StopReporting();
  s.FreeBrowser();
  if (s.link && s.libraryStarted) {
    s.link->RemoveNode(s.localNodeId);
    s.link->Stop();
  }
  s.libraryStarted = false;
  s.mode = kModeNone;
}

// ===== Modes and queries =====

int NetComm::SessionMode() const {
  const Impl& s = *impl_;
  if (!s.libraryStarted) return kModeNone;
  if (s.mode == kModeJoining && LibraryConnected()) {
    // The host gave this node its id on joining.
    impl_->mode = kModeClient;
    impl_->localNodeId = s.link->GetLocalNodeId();
  }
  return s.mode;
}

bool NetComm::LibraryConnected() const {
  const Impl& s = *impl_;
  if (!s.libraryStarted || !s.link) return false;
  const int state = s.link->GetConnectionState();
  return state == NetLink::kStateConnected || state == NetLink::kStateHosting;
}

int NetComm::GetMode() const {
  const Impl& s = *impl_;
  if (s.testRole) {
    const Impl::TestRole& r = *s.testRole;
    if (!r.networkGame && !r.dedicated) return kModeNone;
    if (r.host || r.dedicated) return r.dedicated ? kModeDedicatedHost : kModeHost;
    return kModeClient;
  }
  if (s.mode == kModeJoining && s.libraryStarted && s.link &&
      s.link->GetConnectionState() == NetLink::kStateConnected) {
    impl_->mode = kModeClient;
    impl_->localNodeId = s.link->GetLocalNodeId();
  }
  return s.libraryStarted ? s.mode.load() : kModeNone;
}

bool NetComm::IsNetworkGame() const {
  if (impl_->testRole) return impl_->testRole->networkGame;
  return GetMode() != kModeNone;
}

bool NetComm::IsHost() const {
  if (impl_->testRole) return impl_->testRole->host;
  return IsHostMode(GetMode());
}

bool NetComm::IsDedicatedServer() const {
  if (impl_->testRole) return impl_->testRole->dedicated;
  return GetMode() == kModeDedicatedHost || impl_->dedicatedRequest;
}

bool NetComm::IsConnected() const { return SessionMode() != kModeNone && LibraryConnected(); }

bool NetComm::IsSessionOnDedicatedServer() const {
  return (impl_->sessionInfo.flags & SessionInfo::kFlagDedicatedHost) != 0;
}

bool NetComm::IsAutoMode() const { return impl_->autoJoin || impl_->autoHost; }

void NetComm::SetRoleForTest(bool networkGame, bool host, bool dedicated) {
  if (!networkGame && !host && !dedicated) {
    impl_->testRole.reset();
  } else {
    impl_->testRole = Impl::TestRole{networkGame, host, dedicated};
  }
}

void NetComm::SetSessionMode(int mode) { impl_->mode = std::clamp(mode, 0, 4); }
void NetComm::SetDedicatedServerRequest(bool on) { impl_->dedicatedRequest = on; }
void NetComm::SetAutoHost(bool on) { impl_->autoHost = on; }
void NetComm::SetAutoJoin(bool on) { impl_->autoJoin = on; }
const char* NetComm::GetGamePassword() const { return impl_->gamePassword.c_str(); }
void NetComm::SetGamePassword(const char* password) { impl_->gamePassword = CutText(password, Impl::kPasswordLength); }
const char* NetComm::GetGameName() const { return impl_->gameName.c_str(); }
void NetComm::SetGameName(const char* name) { impl_->gameName = CutText(name, Impl::kGameNameLength); }
// One request flag: the relaunch at exit and the dedicated-server role both read it.
void NetComm::SetLaunchDedicatedServer(bool on) { impl_->dedicatedRequest = on; }
const SessionInfo& NetComm::GetSessionInfo() const { return impl_->sessionInfo; }
void NetComm::SetSessionInfo(const SessionInfo& info) { impl_->sessionInfo = info; }

const char* NetComm::GetMultiplayerName() const { return impl_->playerName.c_str(); }
void NetComm::SetMultiplayerNameForTest(const char* name) { impl_->playerName = CutText(name, Impl::kNameSize - 1); }

// ===== The link as the display shows it =====

int NetComm::GetActivePlayerCount() const {
  const Impl& s = *impl_;
  if (s.testLink) return s.testLink->activePlayers;
  return std::max(1, s.playerCount);
}

bool NetComm::IsChangingTrack() const {
  const Impl& s = *impl_;
  return s.testLink ? s.testLink->changingTrack : s.trackChangeRunning;
}

float NetComm::GetSessionChangeCountdown() const {
  const Impl& s = *impl_;
  return s.testLink ? s.testLink->changeCountdown : s.noticeTimer;
}

float NetComm::GetLinkWaitingTime() const {
  const Impl& s = *impl_;
  return s.testLink ? s.testLink->waitingTime : s.sinceLastMessage;
}

bool NetComm::IsConnectionLost() const {
  const Impl& s = *impl_;
  if (s.testLink) return s.testLink->connectionLost;
  // The real session's link: a test role has none to lose.
  return SessionMode() != kModeNone && !LibraryConnected();
}

void NetComm::SetLinkStateForTest(const LinkState& link) { impl_->testLink = link; }
void NetComm::ClearLinkStateForTest() { impl_->testLink.reset(); }

double NetComm::GetRoundTripTime(int slot) const {
  const Impl& s = *impl_;
  if (!NetSlotValid(slot)) return 0.0;
  if (s.testRoundTrip[slot]) return *s.testRoundTrip[slot];
  const int32_t node = s.slotNodes[slot];
  if (!s.libraryStarted || !s.link || node == Impl::kNoNode || static_cast<uint32_t>(node) == s.localNodeId) {
    return 0.0;
  }
  return s.link->GetNodePing(static_cast<uint32_t>(node)) * 0.001;
}

void NetComm::SetRoundTripTimeForTest(int slot, double seconds) {
  if (!NetSlotValid(slot)) return;
  if (seconds < 0.0) {
    impl_->testRoundTrip[slot].reset();
  } else {
    impl_->testRoundTrip[slot] = seconds;
  }
}

// ===== Per-slot state records =====

double NetComm::GetSendInterval(int slot) const { return NetSlotValid(slot) ? impl_->slotSendInterval[slot] : 0.0; }
void NetComm::SetSendInterval(int slot, double seconds) {
  if (NetSlotValid(slot)) impl_->slotSendInterval[slot] = seconds;
}
double NetComm::GetTimeSinceLastRecord(int slot) const { return impl_->clock.GetTimeSinceMessage(slot); }
void NetComm::SetTimeSinceLastRecord(int slot, double seconds) {
  impl_->clock.SetTimeSinceMessage(slot, static_cast<float>(seconds));
}

// ===== Race events =====
void NetComm::RecordRemoteState(int slot, const EventRecord& record, double time) {
  if (!NetSlotValid(slot)) return;
  Impl& s = *impl_;
  LogCall("NetComm::RecordRemoteState", slot);
  VehicleState& state = s.remoteStates[slot];
  if (!VehicleState::IsUsableSample(record)) return;
  const float t = record.GetArgumentFloat();
  if (state.HasEndTime()) {
    const float nextTime = state.GetNext().GetArgumentFloat();
    const bool late = t < nextTime && nextTime - t <= VehicleState::kTimeBaseGap &&
                      record.GetSessionType() == state.GetLastGameMode();
    if (late) return;
    if (t >= nextTime) {
      // The sample being replaced becomes the earlier one of the pair.
      const EventRecord replaced = state.GetNext();
      state.AddSample(t, replaced);
    } else {
      // A new time base: nothing of the old one pairs with it.
      state.Reset();
    }
  }
  if (!state.Receive(record)) return;
  s.newest[slot].time = time;
  s.newest[slot].record.CopyFrom(state.GetNext());
  s.clock.SetTimeSinceMessage(slot, 0.0f);
}

void NetComm::ClearRemoteStatesForTest() {
  Impl& s = *impl_;
  for (int slot = 0; slot < kSlots; ++slot) {
    s.remoteStates[slot].Reset();
    s.newest[slot] = BufferedState();
  }
}

int NetComm::GetBufferedStateCount(int slot) const {
  return NetSlotValid(slot) && impl_->remoteStates[slot].HasEndTime() ? 1 : 0;
}

const NetComm::BufferedState* NetComm::GetBufferedState(int slot, int i) const {
  if (i != 0 || GetBufferedStateCount(slot) == 0) return nullptr;
  return &impl_->newest[slot];
}

// A remote car's state carried past its newest sample falls by gravity only where the track's
// waypoint path gives the ground that holds it (the extrapolation's ground step): on a track
// without one, a car standing or driving on the ground would sink by up to three quarters of a
// metre between samples, so it keeps the height its samples give.
float NetComm::Impl::RemoteGravityFactor() { return GetAIDatabase().GetWaypointCount() > 0 ? 1.0f : 0.0f; }

bool NetComm::GetVehicleStateAt(int slot, double time, EventRecord* out) const {
  if (out == nullptr || GetBufferedStateCount(slot) == 0) return false;
  VehicleState& state = impl_->remoteStates[slot];
  state.SetGravityFactor(Impl::RemoteGravityFactor());
  return state.GetSampleAt(static_cast<float>(time), *out, 0.0f, false);
}

bool NetComm::StepNetworkCar(int slot, double time, EventRecord* out) {
  if (out == nullptr || !NetSlotValid(slot)) return false;
  VehicleState& state = impl_->remoteStates[slot];
  state.SetGravityFactor(Impl::RemoteGravityFactor());
  return state.StepNetworkCar(static_cast<float>(time), *out, 0.0f, false);
}

EventRecord* NetComm::GetRemoteVehicleState(int slot, double /*time*/) {
  return NetSlotValid(slot) ? impl_->remoteStates[slot].GetNextForChange() : nullptr;
}

void NetComm::HandReceivedRecords(const std::vector<EventRecord>& records) {
  impl_->handedRecords.insert(impl_->handedRecords.end(), records.begin(), records.end());
}

const std::vector<EventRecord>& NetComm::GetLastSentRecords() const { return impl_->sentRecords; }

// ===== The library, the sink and the clock =====

bool NetComm::IsLibraryStarted() const { return impl_->libraryStarted; }
uint32_t NetComm::GetLocalNodeId() const { return impl_->localNodeId; }
TransportEventSink& NetComm::GetEventSink() { return impl_->sink; }
std::timed_mutex& NetComm::GetPlayerTableMutex() { return impl_->playerTableMutex; }
SessionClock& NetComm::GetSessionClock() { return impl_->clock; }

const NetComm::SessionSettings& NetComm::GetSessionSettings() const { return impl_->settings; }
double NetComm::GetSessionSendInterval() const { return impl_->sendInterval; }
float NetComm::GetResyncDelay() const { return impl_->resyncDelay; }
float NetComm::GetSyncTolerance() const { return impl_->syncTolerance; }
float NetComm::GetConnectionLostCountdown() const { return impl_->connectionLostCountdown; }
bool NetComm::IsFirstSynchronisationDue() const { return impl_->firstSynchronisation; }
double NetComm::GetUpdateTime() const { return impl_->updateTime; }
