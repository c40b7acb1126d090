// The session flow between a host and its clients: the next session and its settings record,
// the database step, the next track, opening and closing the track, the race's places from
// qualifying, and the front end's resume and end-of-session steps.
// docs/network-protocol.md describes the messages and the record.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <cstring>

#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "net/netcomm_impl.h"
#include "net/netcomm_messages.h"
#include "net/shown_text.h"
#include "player/plrfile.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/call_log.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_slot.h"

namespace netcomm_flow {

// The profile's game mode whose race rules a multiplayer session shares, and the mode of the
// settings the game reads for the session being run.
constexpr int kMultiplayerMode = 5;
constexpr int kCurrentMode = 0;
// Session types a host can move its clients into.
constexpr int kLastSessionType = 8;
// The driving aids the record carries: bits 0-11 of "Multi Allowed Aids".
constexpr uint32_t kAidBits = 0xFFFu;
constexpr int kRaceCars = 10;

bool HostsSession(int mode) { return mode == NetComm::kModeDedicatedHost || mode == NetComm::kModeHost; }

// The record's words in order.
enum Word {
  kSessionType = 0,
  kMove,
  kRaceLength,
  kFlagRules,
  kFuelUse,
  kTyreWear,
  kFailures,
  kWeather,
  kDamage,
  kComputerCars,
};

void EncodeSettings(const NetComm::SessionSettings& settings, EventRecord& record) {
  for (int i = 0; i < 10; ++i) record.SetI32(4 * i, settings.words[i]);
  record.SetU16(40, static_cast<uint16_t>(settings.last));
}

NetComm::SessionSettings DecodeSettings(const EventRecord& record) {
  NetComm::SessionSettings settings;
  for (int i = 0; i < 10; ++i) settings.words[i] = record.GetI32(4 * i);
  settings.last = static_cast<int16_t>(record.GetU16(40));
  return settings;
}

int32_t FloatWord(float value) {
  int32_t word = 0;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

float WordFloat(int32_t word) {
  float value = 0.0f;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

// The host's rules become this machine's for the session: a client running other race lengths
// or flag rules would score a different race from the one the host's race control decides.
void ApplyRules(const NetComm::SessionSettings& settings) {
  PlayerFile& profile = GetPlayerFile();
  const float length = WordFloat(settings.words[kRaceLength]);
  // The running session's keys, and the multiplayer game mode's own, which the monitors' rule
  // read-outs show.
  for (const int mode : {kCurrentMode, kMultiplayerMode}) {
    // Every value is held within its key's own range by Set; a length that is no number is not.
    if (std::isfinite(length)) profile.game.raceLength[mode].Set(length);
    profile.raceConditions.flagRules[mode].Set(settings.words[kFlagRules]);
    profile.game.fuelConsumptionMultiplier[mode].Set(settings.words[kFuelUse]);
    profile.game.tireWearMultiplier[mode].Set(settings.words[kTyreWear]);
    profile.mechanicalFailures.failureRate[mode].Set(settings.words[kFailures]);
    profile.raceConditions.weather[mode].Set(settings.words[kWeather]);
  }
  profile.game.damageMultiplier.Set(settings.words[kDamage]);
  const auto aids = static_cast<uint32_t>(profile.multiplayer.multiAllowedAids.Get());
  const uint32_t shared = static_cast<uint16_t>(settings.last) & kAidBits;
  profile.multiplayer.multiAllowedAids.Set(static_cast<int32_t>((aids & ~kAidBits) | shared));
}

// The race cars of the field (the pace car is no race car).
std::vector<VehicleSlot*> RaceCars() {
  std::vector<VehicleSlot*> cars;
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    VehicleSlot* car = dyn.GetSlot(i);
    if (car != nullptr && car->GetSlotId() >= 0 && car->GetSlotId() < kRaceCars) cars.push_back(car);
  }
  return cars;
}

// Cars the order did not place go after the placed ones, in slot order, so no two cars share
// a start place.
void PlaceTheRest(const std::vector<VehicleSlot*>& cars, const std::vector<bool>& placed, int next) {
  for (size_t i = 0; i < cars.size(); ++i) {
    if (!placed[i]) cars[i]->GetStatus().SetStartPlace(next++);
  }
}

}  // namespace netcomm_flow

// ===== The next session =====

void NetComm::Impl::FillSettingsFromProfile(int type) {
  using namespace netcomm_flow;
  const PlayerFile& profile = GetPlayerFile();
  SessionSettings next;
  next.words[kSessionType] = type;
  next.words[kMove] = ++sessionMoves;
  next.words[kRaceLength] = FloatWord(profile.game.raceLength[kMultiplayerMode].Get());
  next.words[kFlagRules] = profile.raceConditions.flagRules[kMultiplayerMode].Get();
  next.words[kFuelUse] = profile.game.fuelConsumptionMultiplier[kMultiplayerMode].Get();
  next.words[kTyreWear] = profile.game.tireWearMultiplier[kMultiplayerMode].Get();
  next.words[kFailures] = profile.mechanicalFailures.failureRate[kMultiplayerMode].Get();
  next.words[kWeather] = profile.raceConditions.weather[kMultiplayerMode].Get();
  next.words[kDamage] = profile.game.damageMultiplier.Get();
  // A multiplayer session runs no computer cars.
  next.words[kComputerCars] = 0;
  next.last = static_cast<int16_t>(static_cast<uint32_t>(profile.multiplayer.multiAllowedAids.Get()) & kAidBits);
  settings = next;
}

bool NetComm::AdvanceSession(int type) {
  Impl& s = *impl_;
  if (!netcomm_flow::HostsSession(SessionMode())) return false;
  s.FillSettingsFromProfile(type);
  EventRecord record;
  record.SetHeader(netmsg::kClassControl, netmsg::kNextSession, kSettingsWireSize, EventRecord::kNoCar,
                   static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteEveryone);
  netcomm_flow::EncodeSettings(s.settings, record);
  SendMessage(record, netmsg::kDeliveryGuaranteed, Impl::kNoNode, netmsg::kNoTimeToLive);
  s.noticeTimer = Impl::kNoticeTimerSeconds;
  NETCOMM_TRACE(1, "NetComm::AdvanceSession(): moving the clients to session %d (move %d)", type,
                static_cast<int>(s.sessionMoves));
  return true;
}

void NetComm::Impl::SendRulesTo(int32_t node) {
  const SessionSettings kept = settings;
  const int32_t moves = sessionMoves;
  FillSettingsFromProfile(GetGame().GetSession());
  // Not a move to another session: the count of moves stays.
  sessionMoves = moves;
  settings.words[netcomm_flow::kMove] = moves;
  EventRecord record;
  record.SetHeader(netmsg::kClassControl, netmsg::kSessionRules, kSettingsWireSize, EventRecord::kNoCar,
                   static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteEveryone);
  netcomm_flow::EncodeSettings(settings, record);
  settings = kept;
  owner->SendMessage(record, netmsg::kDeliveryGuaranteed, node, netmsg::kNoTimeToLive);
}

void NetComm::Impl::HandleSessionRules(const EventRecord& record) {
  if (netcomm_flow::HostsSession(owner->GetMode())) return;
  netcomm_flow::ApplyRules(netcomm_flow::DecodeSettings(record));
  TRACE(2, "NetComm: the host's rules taken for the session");
}

void NetComm::Impl::FollowHostSession(int type) {
  if (type < 0 || type > netcomm_flow::kLastSessionType || type == GetGame().GetSession()) return;
  NETCOMM_TRACE(1, "NetComm: following the host into session %d", type);
  GetGame().SetSession(type);
  // In a multiplayer game the frame decision restarts at once on this request.
  GetOptions().RequestRestart();
}

void NetComm::Impl::HandleNextSession(const EventRecord& record) {
  // Only a connected client follows; a host or a client still joining changes nothing.
  if (owner->GetMode() != kModeClient) return;
  settings = netcomm_flow::DecodeSettings(record);
  netcomm_flow::ApplyRules(settings);
  FollowHostSession(settings.words[netcomm_flow::kSessionType]);
  resyncDelay = kNextSessionResyncDelay;
  owner->ShowNotice("Next session");
  noticeTimer = kNoticeTimerSeconds;
}

// ===== The database step =====

void NetComm::Impl::HandleDatabaseStep(const EventRecord& record) {
  databaseStepsReceived[0] = record.GetU8(0);
  databaseStepsReceived[1] = record.GetU8(1);
  // A client that joined in another session than the host's runs the host's.
  if (netcomm_flow::HostsSession(owner->GetMode())) return;
  FollowHostSession(databaseStepsReceived[0]);
}

// ===== The next track =====

bool NetComm::ChangeTrack(const char* sceneFile) {
  Impl& s = *impl_;
  if (!netcomm_flow::HostsSession(SessionMode())) return false;
  // The description first, so a client that takes the next-track message finds the new track.
  SessionInfo info = s.sessionInfo;
  const char* name = sceneFile != nullptr ? sceneFile : "";
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  info.SetTrack(name);
  if (!UpdateSessionInfo(info)) NETCOMM_TRACE(2, "NetComm::ChangeTrack(): the session description was not published");
  s.SendTrackState(false);
  EventRecord next;
  next.SetHeader(netmsg::kClassControl, netmsg::kNextTrack, 0, 0, static_cast<float>(GetVidMan().GetGameTime()),
                 netmsg::kRouteEveryone);
  SendMessage(next, netmsg::kDeliveryGuaranteed, Impl::kNoNode, netmsg::kNoTimeToLive);
  // The new track opens once the opening delay has run down, not at its first synchronisation.
  s.firstOpening = true;
  s.trackChangeDelay = Impl::kTrackChangeSeconds;
  s.trackChangeRunning = true;
  return true;
}

void NetComm::Impl::HandleNextTrack(const EventRecord& /*record*/) {
  if (netcomm_flow::HostsSession(owner->GetMode())) return;
  if (!nextTrackSeen) {
    nextTrackSeen = true;
    trackChangeDelay = kTrackChangeSeconds;
    trackChangeRunning = true;
  }
  owner->ShowNotice("Next Track");
  SessionInfo info;
  if (owner->GetSessionInfo(&info) && info.track[0] != '\0') {
    SceneList& scenes = GetSceneList();
    if (scenes.SelectByFile(info.track)) {
      scenes.ApplyCurrent();
    } else {
      NETCOMM_TRACE(1, "NetComm: the host's track \"%s\" is not installed here", ShownText(info.track).c_str());
    }
  }
  // The session ends at the next frame, and the next one starts on the new track at once.
  GetOptions().RequestSessionEnd();
}

void NetComm::Impl::RunTrackChangeDelay(double dt) {
  if (!trackChangeRunning) return;
  const bool host = netcomm_flow::HostsSession(owner->GetMode());
  trackChangeDelay -= static_cast<float>(dt);
  if (host) {
    NETCOMM_TRACE(1, "Applying frame time %.3f toward opening track (%.3f)", dt,
                  static_cast<double>(std::max(0.0f, trackChangeDelay)));
  }
  if (trackChangeDelay > 0.0f) return;
  trackChangeDelay = 0.0f;
  trackChangeRunning = false;
  if (host) {
    firstOpening = false;
    SendTrackState(true);
  }
}

float NetComm::GetTrackChangeDelay() const { return impl_->trackChangeRunning ? impl_->trackChangeDelay : 0.0f; }

// ===== Opening and closing the track =====

void NetComm::Impl::SendTrackState(bool open) {
  if (open) {
    const char* track = GetSceneList().GetCurrentName();
    if (track == nullptr || *track == '\0') track = sessionInfo.track;
    NETCOMM_TRACE(1, "*** Opening %s", track);
  } else {
    NETCOMM_TRACE(1, "*** Closing track");
  }
  EventRecord record;
  record.SetHeader(netmsg::kClassControl, open ? netmsg::kOpeningTrack : netmsg::kClosingTrack, 0, EventRecord::kNoCar,
                   static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteEveryone);
  owner->SendMessage(record, netmsg::kDeliveryGuaranteed, kNoNode, netmsg::kNoTimeToLive);
  // The clients switch when their race event queue dispatches the message; the host here.
  owner->SwitchSession(open ? 1 : 0);
}

void NetComm::SwitchSession(int which) {
  LogCall("NetComm::SwitchSession");
  Impl& s = *impl_;
  s.lastSessionSwitch = which;
  s.trackOpen = which == 1;
  NETCOMM_TRACE(1, "*** The server %s %s", s.trackOpen ? "opened" : "closed", "track");
}

int NetComm::GetLastSessionSwitch() const { return impl_->lastSessionSwitch; }
bool NetComm::IsTrackOpen() const { return impl_->trackOpen; }

// ===== The race's places =====

void NetComm::HostPlaceCarsForRace() {
  const std::vector<VehicleSlot*> cars = netcomm_flow::RaceCars();
  std::vector<bool> placed(cars.size(), false);
  const Steward& steward = GetSteward();
  int next = 1;
  for (int place = 0; place < Steward::kPlaces; ++place) {
    const int id = steward.GetRunningOrderEntry(place);
    for (size_t i = 0; i < cars.size(); ++i) {
      if (placed[i] || cars[i]->GetSlotId() != id) continue;
      cars[i]->GetStatus().SetStartPlace(next++);
      placed[i] = true;
    }
  }
  netcomm_flow::PlaceTheRest(cars, placed, next);
}

void NetComm::ApplyServerQualifyOrder() {
  Impl& s = *impl_;
  const std::vector<VehicleSlot*> cars = netcomm_flow::RaceCars();
  std::vector<bool> placed(cars.size(), false);
  const Steward& steward = GetSteward();
  const auto self = static_cast<int32_t>(s.localNodeId);
  int32_t nodes[Impl::kPlayers];
  {
    auto lock = std::unique_lock<std::timed_mutex>(s.playerTableMutex, std::defer_lock);
    (void)lock.try_lock_for(std::chrono::milliseconds(kPlayerTableWaitMs));
    std::copy(std::begin(s.slotNodes), std::begin(s.slotNodes) + Impl::kPlayers, nodes);
  }
  // The host's order names its slots; each is matched to a car here through the node that
  // drives it, whose car sits in the slot loaded for that node.
  int next = 1;
  bool selfPlaced = false;
  for (int place = 0; place < Steward::kPlaces; ++place) {
    const int id = steward.GetRunningOrderEntry(place);
    if (id < 0 || id >= Impl::kPlayers) continue;
    const int32_t node = nodes[id];
    if (node == Impl::kNoNode) continue;
    for (size_t i = 0; i < cars.size(); ++i) {
      const int slot = cars[i]->GetSlotId();
      const int32_t driver = s.loadedNodes[slot] != Impl::kNoNode ? s.loadedNodes[slot] : nodes[slot];
      if (placed[i] || driver != node) continue;
      NETCOMM_TRACE(1, "--Set slot %d to place %d %s", slot, next, node == self ? "(local)" : "");
      cars[i]->GetStatus().SetStartPlace(next++);
      placed[i] = true;
      selfPlaced = selfPlaced || node == self;
      break;
    }
  }
  // Cars the order did not name go next; this machine's own car goes last of all.
  VehicleSlot* own = nullptr;
  for (size_t i = 0; i < cars.size(); ++i) {
    const int slot = cars[i]->GetSlotId();
    const int32_t driver = s.loadedNodes[slot] != Impl::kNoNode ? s.loadedNodes[slot] : nodes[slot];
    if (!placed[i] && driver == self && driver != Impl::kNoNode) {
      own = cars[i];
      placed[i] = true;
    }
  }
  for (size_t i = 0; i < cars.size(); ++i) {
    if (!placed[i]) cars[i]->GetStatus().SetStartPlace(next++);
  }
  if (!selfPlaced && own != nullptr) {
    NETCOMM_TRACE(1, "!!!!!  Could not find self in server's qualification view, setting self in last position (%d)",
                  next);
    own->GetStatus().SetStartPlace(next);
  }
}

// ===== The front end's steps =====

void NetComm::OnEnterRealtime() {
  Impl& s = *impl_;
  const int mode = SessionMode();
  if (mode != kModeClient || !LibraryConnected()) return;
  // The time spent in the menus is unknown: the clock is set again from the host's.
  s.link->RequestTimeSync();
  s.resyncDelay = s.resyncInterval;
  NETCOMM_TRACE(1, "NetComm::OnEnterRealtime(): asking the host for its clock");
}

void NetComm::OnSessionEnd() { NETCOMM_TRACE(1, "NetComm::OnSessionEnd(): the session is over"); }
