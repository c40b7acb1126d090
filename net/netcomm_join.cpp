// Hosting and joining: the player records and the sink's member-data slot, the join call and
// its failure texts, readiness (server OK request, server verify, the database step), player
// slot loading, vehicle claims, booting, votes and the session description services.
// docs/network-protocol.md describes the records and the rules.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "net/netcomm.h"
#include "net/netcomm_impl.h"
#include "net/net_state_buffers.h"
#include "net/netcomm_messages.h"
#include "net/shown_text.h"
#include "frontend/toolkit/options.h"
#include "player/plrfile.h"
#include "race/steward.h"
#include "shell/dictionary.h"
#include "shell/message_log.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace netcomm_join {

constexpr const char* kJoinFailureTexts[] = {
    "No join failure.",
    "Incompatible game versions.",
    "The game is full.",
    "Qualifying or Race session in progress,|wait for next session before attempting to join.",
    "Bad password.",
    "Join timed out.",
};
constexpr const char* kVoteTexts[] = {"/callvote nextsession", "/callvote nextevent", "/vote yes", "/vote no"};
constexpr int kServerVerifySize = 4 + 4 * NetComm::kMaxPlayers;
constexpr int kBootSize = 4;
constexpr int kClaimOwnerOffset = EventRecord::kPayloadCapacity - 4;
constexpr size_t kMessageSize = 512;
constexpr int kRemovedLevel = 3;
constexpr int kEnteredLevel = 0;
constexpr int kBootedLevel = 3;

bool HostsSession(int mode) { return mode == NetComm::kModeDedicatedHost || mode == NetComm::kModeHost; }

std::string Translated(const char* key) {
  char text[kMessageSize];
  if (GetDictionary().Translate(key, text, sizeof text) != 0) std::snprintf(text, sizeof text, "%s", key);
  return text;
}

// "<name> <translated text>" in the message log; the trace's line also names `who`, the
// player's node and address, when given.
void LogPlayerLine(const std::string& name, const char* key, int level, const std::string& who = "") {
  char line[kMessageSize];
  std::snprintf(line, sizeof line, "%s %s", name.c_str(), Translated(key).c_str());
  GetMessageLog().AddMessage(line, level);
  NETCOMM_TRACE(1, "Message log: %s%s%s%s", ShownText(line).c_str(), who.empty() ? "" : " (", who.c_str(),
                who.empty() ? "" : ")");
}

int ClampPlayers(int n) { return std::clamp(n, NetComm::kMinPlayers, NetComm::kMaxPlayers); }

bool SameNameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The player table is shared with the library's thread; the main thread waits as long as the
// sink does, and skips its step when the table stays taken.
std::unique_lock<std::timed_mutex> LockTable(std::timed_mutex& m) {
  std::unique_lock<std::timed_mutex> lock(m, std::defer_lock);
  (void)lock.try_lock_for(std::chrono::milliseconds(NetComm::kPlayerTableWaitMs));
  return lock;
}

}  // namespace netcomm_join

// ===== PlayerInfo =====

void PlayerInfo::SetText(char (&field)[kTextSize], const char* text) {
  std::memset(field, 0, sizeof field);
  if (text != nullptr) std::memcpy(field, text, strnlen(text, kTextSize - 1));
}

void PlayerInfo::Encode(uint8_t (&out)[kWireSize]) const {
  std::memset(out, 0, sizeof out);
  const auto put32 = [&out](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, kind);
  std::memcpy(out + 4, name, kTextSize - 1);
  std::memcpy(out + 36, vehicleName, kTextSize - 1);
  std::memcpy(out + 68, vehicleFile, kTextSize - 1);
  put32(100, static_cast<uint32_t>(nodeId));
  out[104] = static_cast<uint8_t>(slot);
  out[105] = connectionType;
  out[106] = flags;
}

bool PlayerInfo::Decode(const uint8_t* bytes, size_t length, PlayerInfo* out) {
  if (out == nullptr || (bytes == nullptr && length != 0)) return false;
  uint8_t in[kWireSize] = {};
  if (length > 0) std::memcpy(in, bytes, std::min(length, kWireSize));
  const auto get32 = [&in](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
    return v;
  };
  PlayerInfo p;
  p.kind = get32(0);
  std::memcpy(p.name, in + 4, kTextSize - 1);
  std::memcpy(p.vehicleName, in + 36, kTextSize - 1);
  std::memcpy(p.vehicleFile, in + 68, kTextSize - 1);
  p.nodeId = static_cast<int32_t>(get32(100));
  p.slot = static_cast<int8_t>(in[104]);
  p.connectionType = in[105];
  p.flags = static_cast<uint8_t>(in[106] & kKnownFlags);
  if (p.slot < -1 || p.slot >= NetComm::kMaxPlayers) return false;
  if (p.connectionType > kMaxConnectionType) return false;
  if ((p.flags & kReady) != 0 && p.connectionType == 0) return false;
  *out = p;
  return true;
}

// ===== The player table =====

void NetComm::Impl::FileRecord(int index, const PlayerInfo& info, int32_t node) {
  // A node holds one index: an earlier filing elsewhere goes.
  for (int i = 0; i < kPlayers; ++i) {
    if (i != index && playerNodes[i] == node) {
      players[i] = PlayerRecord();
      playerNodes[i] = kNoNode;
    }
  }
  PlayerRecord& p = players[index];
  p.name = info.name;
  p.vehicleName = info.vehicleName;
  p.vehicleFile = info.vehicleFile;
  p.nodeId = node;
  p.slot = info.slot;
  p.flags = info.flags;
  p.kind = info.kind;
  p.connectionType = info.connectionType;
  playerNodes[index] = node;
  joiningNodes.erase(std::remove(joiningNodes.begin(), joiningNodes.end(), node), joiningNodes.end());
  if ((info.flags & PlayerInfo::kReady) != 0 && info.slot >= 0 && info.slot < kPlayers) slotNodes[info.slot] = node;
  CountPlayers();
}

void NetComm::Impl::ResetNode(int32_t node) {
  for (int i = 0; i < kPlayers; ++i) {
    if (playerNodes[i] != node) continue;
    if (!players[i].name.empty()) {
      departedNames.emplace_back(node, players[i].name);
      if (departedNames.size() > kDepartedNames) departedNames.erase(departedNames.begin());
    }
    players[i] = PlayerRecord();
    playerNodes[i] = kNoNode;
  }
  joiningNodes.erase(std::remove(joiningNodes.begin(), joiningNodes.end(), node), joiningNodes.end());
  CountPlayers();
}

void NetComm::Impl::CountPlayers() {
  int n = static_cast<int>(joiningNodes.size());
  for (int i = 0; i < kPlayers; ++i) n += playerNodes[i] != kNoNode ? 1 : 0;
  playerCount = n;
}

void NetCommSink::OnMemberData(uint32_t index, uint32_t nodeId, const uint8_t* data, size_t length) {
  NetComm::Impl* owner = owner_.load();
  if (owner == nullptr) return;
  std::unique_lock<std::timed_mutex> lock = netcomm_join::LockTable(owner->playerTableMutex);
  if (!lock.owns_lock()) return;
  const auto node = static_cast<int32_t>(nodeId);
  if (length < 1 || data == nullptr) {
    owner->ResetNode(node);
    return;
  }
  if (index >= static_cast<uint32_t>(NetComm::Impl::kPlayers)) return;
  PlayerInfo info;
  if (!PlayerInfo::Decode(data, length, &info)) return;
  // A record lives under its player's index: the host's under 0, any other under the slot
  // its record names once bound. The library's member order shifts when a node leaves.
  int at = -1;
  if (nodeId == NetLink::kHostNode) {
    at = 0;
  } else if ((info.flags & PlayerInfo::kBound) != 0 && info.slot >= 0) {
    at = info.slot;
  }
  if (at < 0) {
    auto& joining = owner->joiningNodes;
    // A member the host bound already (its answer still on its way) stays under its index.
    if (owner->PlayerIndexOf(node) == EventRecord::kNoCar &&
        std::find(joining.begin(), joining.end(), node) == joining.end()) {
      joining.push_back(node);
    }
    owner->CountPlayers();
    return;
  }
  // An index held by another node is not taken over; on the host a record sits only where
  // the host itself bound its node.
  const int32_t holder = owner->playerNodes[at];
  if (holder != NetComm::Impl::kNoNode && holder != node) return;
  const int mode = owner->mode;
  if ((mode == NetComm::kModeHost || mode == NetComm::kModeDedicatedHost) && nodeId != NetLink::kHostNode &&
      holder != node) {
    return;
  }
  owner->FileRecord(at, info, node);
}

PlayerInfo NetComm::Impl::MakeOwnInfo() const {
  PlayerInfo info = ownInfo;
  PlayerFile& profile = GetPlayerFile();
  char text[PlayerInfo::kTextSize * 4];
  info.kind = PlayerInfo::kKindPlayer;
  // This NetComm's multiplayer name first (the profile's name reads the game's own NetComm).
  if (!playerName.empty()) {
    PlayerInfo::SetText(info.name, playerName.c_str());
  } else {
    profile.GetProfileName(text, sizeof text);
    PlayerInfo::SetText(info.name, text);
  }
  // The profile names its car by its vehicle file; the base name is the vehicle's name.
  profile.GetVehicleFileName(text, sizeof text);
  PlayerInfo::SetText(info.vehicleName, text);
  PlayerInfo::SetText(info.vehicleFile, text);
  info.nodeId = static_cast<int32_t>(localNodeId);
  return info;
}

void NetComm::Impl::PutOwnRecord() {
  uint8_t bytes[PlayerInfo::kWireSize];
  ownInfo.Encode(bytes);
  if (link) link->PutSessionRecord(bytes, sizeof bytes);
}

int NetComm::GetJoiningPlayerCount() const {
  auto lock = netcomm_join::LockTable(impl_->playerTableMutex);
  return static_cast<int>(impl_->joiningNodes.size());
}

std::string NetComm::GetOwnPlayerName() const {
  const PlayerInfo info = impl_->MakeOwnInfo();
  return std::string(info.name, strnlen(info.name, sizeof info.name));
}

int NetComm::GetOwnSlot() const {
  const Impl& s = *impl_;
  if (IsDedicatedServer()) return -1;
  if (IsHost()) return 0;
  if ((s.ownInfo.flags & PlayerInfo::kBound) == 0 || s.ownInfo.slot < 0 || s.ownInfo.slot >= kMaxPlayers) return -1;
  return s.ownInfo.slot;
}

bool NetComm::FindPlayer(int32_t node, PlayerInfo* out) const {
  const Impl& s = *impl_;
  auto lock = netcomm_join::LockTable(impl_->playerTableMutex);
  const int index = s.PlayerIndexOf(node);
  if (index == EventRecord::kNoCar) return false;
  if (out != nullptr) {
    const Impl::PlayerRecord& p = s.players[index];
    PlayerInfo info;
    info.kind = p.kind;
    PlayerInfo::SetText(info.name, p.name.c_str());
    PlayerInfo::SetText(info.vehicleName, p.vehicleName.c_str());
    PlayerInfo::SetText(info.vehicleFile, p.vehicleFile.c_str());
    info.nodeId = node;
    info.slot = static_cast<int8_t>(std::clamp(p.slot, -1, kMaxPlayers - 1));
    info.connectionType = p.connectionType;
    info.flags = static_cast<uint8_t>(p.flags & PlayerInfo::kKnownFlags);
    *out = info;
  }
  return true;
}

std::vector<PlayerInfo> NetComm::GetPlayers() const {
  std::vector<PlayerInfo> players;
  std::vector<int32_t> nodes;
  {
    auto lock = netcomm_join::LockTable(impl_->playerTableMutex);
    for (int i = 0; i < Impl::kPlayers; ++i) {
      if (impl_->playerNodes[i] != Impl::kNoNode) nodes.push_back(impl_->playerNodes[i]);
    }
  }
  for (int32_t node : nodes) {
    PlayerInfo info;
    if (FindPlayer(node, &info)) players.push_back(info);
  }
  return players;
}

void NetComm::SetOwnPlayerName(const char* name) {
  auto lock = netcomm_join::LockTable(impl_->playerTableMutex);
  impl_->players[0].name = name != nullptr ? name : "";
  impl_->players[0].name.resize(std::min(impl_->players[0].name.size(), PlayerInfo::kTextSize - 1));
}

int NetComm::GetSlotPlayerState(int slot) const {
  const Impl& s = *impl_;
  if (slot < 0 || slot >= kMaxPlayers) return 0;
  if (IsHost() && s.OwnSlot() == slot) return 2;
  auto lock = netcomm_join::LockTable(impl_->playerTableMutex);
  if (s.playerNodes[slot] == Impl::kNoNode) return 0;
  return s.IsActivePlayer(slot) ? 2 : 1;
}

// ===== Joining =====

bool NetComm::Join(const char* address, const char* password) {
  Impl& s = *impl_;
  if (!s.libraryStarted || !s.link || address == nullptr) return false;
  if (s.link->ConnectTo(address, password != nullptr ? password : "") != 0) return false;
  s.firstOpening = true;
  s.claimState = kClaimNone;
  s.TakeNewFileCheckSeed();
  GetPlayerFile().SaveVehicleChoice();
  s.resyncDelay = Impl::kClientResyncDelay;
  s.mode = kModeJoining;
  NETCOMM_TRACE(1, "NetComm::Join(): joining \"%s\"", address);
  return true;
}

int NetComm::GetJoinFailure() const {
  const Impl& s = *impl_;
  if (LibraryConnected()) return kJoinOk;
  if (!s.link) return kJoinOk;
  switch (s.link->GetJoinResult()) {
    case 0: return kJoinOk;
    case NetLink::kJoinWrongApplication: return kJoinIncompatible;
    case NetLink::kJoinFull: return kJoinFull;
    case NetLink::kJoinBadPassword: return kJoinBadPassword;
    default: return kJoinInProgress;
  }
}

const char* NetComm::GetJoinFailureText(int code) {
  if (code < kJoinIncompatible || code > kJoinTimedOut) return netcomm_join::kJoinFailureTexts[0];
  return netcomm_join::kJoinFailureTexts[code];
}

// ===== Readiness =====

void NetComm::SendServerOkRequest() {
  Impl& s = *impl_;
  if (IsHost()) {
    SetSelfAsReady(-1);
    return;
  }
  EventRecord request;
  request.SetHeader(netmsg::kClassControl, netmsg::kServerOkRequest, 0, 0,
                    static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteEveryone);
  const bool sent = SendMessage(request, netmsg::kDeliveryGuaranteed, Impl::kNoNode, netmsg::kNoTimeToLive);
  (void)s;
  NETCOMM_TRACE(1, "Sending server OK request (ret=%s)", sent ? "OK" : "ERR");
}

void NetComm::SetSelfAsReady(int playerId) {
  Impl& s = *impl_;
  const bool host = IsHost();
  PlayerInfo info = s.MakeOwnInfo();
  const int type = GetPlayerFile().multiplayer.netConnectionType.Get();
  info.connectionType = static_cast<uint8_t>(std::clamp(type, 1, PlayerInfo::kMaxConnectionType));
  info.flags = static_cast<uint8_t>((info.flags | PlayerInfo::kReady) & ~PlayerInfo::kNotActive);
  NETCOMM_TRACE(1, "NetComm::SetSelfAsReady(): Setting self as ready");
  int fileAt = -1;
  if (host) {
    NETCOMM_TRACE(1, "NetComm::SetSelfAsReady(): Setting self as server node");
    // The host is index 0; a dedicated host drives no car.
    info.slot = static_cast<int8_t>(IsDedicatedServer() ? -1 : 0);
    info.flags |= PlayerInfo::kBound;
    fileAt = 0;
  } else if (playerId < 0 || playerId >= kMaxPlayers) {
    NETCOMM_TRACE(1, "NetComm::SetSelfAsReady(): UNKNOWN NODE ID passed back from server.  No need to set slot");
    if ((info.flags & PlayerInfo::kBound) != 0 && info.slot >= 0) fileAt = info.slot;
  } else {
    // The index the host gave, which is also the car's slot on every peer.
    info.slot = static_cast<int8_t>(playerId);
    info.flags |= PlayerInfo::kBound;
    NETCOMM_TRACE(1, "NetComm::SetSelfAsReady(): Setting self as slot %d", playerId);
    fileAt = playerId;
  }
  s.ownInfo = info;
  if (fileAt >= 0) {
    auto lock = netcomm_join::LockTable(s.playerTableMutex);
    if (lock.owns_lock()) s.FileRecord(fileAt, info, info.nodeId);
  }
  s.PutOwnRecord();
  // Ready at every session's first synchronisation: the other peers check this car's files.
  SendFileCheck();
}

void NetComm::Impl::SendControl(int type, int32_t node) {
  EventRecord answer;
  answer.SetHeader(netmsg::kClassControl, type, 0, EventRecord::kNoCar, static_cast<float>(GetVidMan().GetGameTime()),
                   netmsg::kRouteEveryone);
  owner->SendMessage(answer, netmsg::kDeliveryGuaranteed, node, netmsg::kNoTimeToLive);
}

void NetComm::Impl::HandleServerOkRequest(const EventRecord& record) {
  if (!netcomm_join::HostsSession(owner->GetMode())) return;
  const int32_t sender = record.GetLink();
  // A node that left (closed its connection, timed out, was booted) may have sent its request
  // just before: the library's removal has already cleared it from the table, and an index
  // bound to it now would be held by nobody, with no removal left to free it.
  if (link && (sender < 0 || !link->IsMember(static_cast<uint32_t>(sender)))) {
    NETCOMM_TRACE(1, "NetComm: server OK request from node %d, which has left", static_cast<int>(sender));
    return;
  }
  int given = -1;
  float values[kPlayers];
  std::fill(std::begin(values), std::end(values), -1.0f);
  {
    auto lock = netcomm_join::LockTable(playerTableMutex);
    if (!lock.owns_lock()) return;
    if (PlayerIndexOf(sender) == EventRecord::kNoCar) {
      // The next free index 1-9; none left (ten players) binds nothing and answers -1.
      for (int i = 1; i < kPlayers && given < 0; ++i) {
        if (playerNodes[i] == kNoNode) given = i;
      }
      if (given > 0) {
        PlayerInfo bound;
        bound.slot = static_cast<int8_t>(given);
        bound.flags = PlayerInfo::kBound | PlayerInfo::kNotActive;
        FileRecord(given, bound, sender);
        DynMan& dyn = GetDynMan();
        for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
          VehicleSlot* car = dyn.GetSlot(i);
          if (car != nullptr && car->GetSlotId() >= 0 && car->GetSlotId() < kPlayers) {
            values[car->GetSlotId()] = car->GetLastMessageTime();
          }
        }
      }
    }
  }
  EventRecord verify;
  verify.SetHeader(netmsg::kClassControl, netmsg::kServerVerify, netcomm_join::kServerVerifySize, EventRecord::kNoCar,
                   static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteEveryone);
  verify.SetI32(0, given);
  for (int i = 0; i < kPlayers; ++i) verify.SetF32(4 + 4 * i, values[i]);
  owner->SendMessage(verify, netmsg::kDeliveryGuaranteed, sender, netmsg::kNoTimeToLive);

  databaseStepsSent[0] = static_cast<uint8_t>(GetGame().GetSession());
  databaseStepsSent[1] = static_cast<uint8_t>(GetGame().GetSessionPhase());
  EventRecord step;
  step.SetHeader(netmsg::kClassControl, netmsg::kDatabaseStep, 2, EventRecord::kNoCar,
                 static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteEveryone);
  step.SetU8(0, databaseStepsSent[0]);
  step.SetU8(1, databaseStepsSent[1]);
  owner->SendMessage(step, netmsg::kDeliveryGuaranteed, sender, netmsg::kNoTimeToLive);
  SendRulesTo(sender);
  // A newcomer learns whether the track is open: the message that opened it went out before
  // it came, and its monitor offers Drive only on an open track.
  if (trackOpen) {
    EventRecord open;
    open.SetHeader(netmsg::kClassControl, netmsg::kOpeningTrack, 0, EventRecord::kNoCar,
                   static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteEveryone);
    owner->SendMessage(open, netmsg::kDeliveryGuaranteed, sender, netmsg::kNoTimeToLive);
  }
  // The newcomer receives the race's state from the Steward's next step.
  GetSteward().RaiseStateChanged();
}

void NetComm::Impl::HandleServerVerify(const EventRecord& record) {
  NETCOMM_TRACE(1, "Received server verify, setting self as ready...");
  for (int i = 0; i < kPlayers; ++i) {
    if (VehicleSlot* car = GetDynMan().GetSlotById(i)) car->SetLastMessageTime(record.GetF32(4 + 4 * i));
  }
  owner->SetSelfAsReady(record.GetI32(0));
}

void NetComm::GetReceivedDatabaseStep(uint8_t out[2]) const {
  out[0] = impl_->databaseStepsReceived[0];
  out[1] = impl_->databaseStepsReceived[1];
}

// ===== Booting =====

bool NetComm::BootPlayer(int32_t node) {
  Impl& s = *impl_;
  if (!IsHost() || !s.link || node == static_cast<int32_t>(s.localNodeId) || node < 0) return false;
  EventRecord boot;
  boot.SetHeader(netmsg::kClassControl, netmsg::kBoot, netcomm_join::kBootSize, EventRecord::kNoCar,
                 static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteEveryone);
  boot.SetI32(0, node);
  SendMessage(boot, netmsg::kDeliveryGuaranteed, Impl::kNoNode, netmsg::kNoTimeToLive);
  s.link->FlushBundles(0);
  return s.link->RemoveNode(static_cast<uint32_t>(node));
}

void NetComm::Impl::HandleBoot(const EventRecord& record) {
  if (owner->IsHost()) return;
  const int32_t node = record.GetI32(0);
  if (node == static_cast<int32_t>(localNodeId)) {
    constexpr const char* kBooted = "You have been booted";
    const std::string text = netcomm_join::Translated(kBooted);
    pendingNotices.push_back(text);
    GetMessageLog().AddMessage(text.c_str(), netcomm_join::kBootedLevel);
    owner->LeaveSession();
    owner->ShowNotice(kBooted);
    // The booted player is told on the failure page, whose Back leads to the lobby; a session
    // it was driving in ends at the next frame.
    owner->FailJoin(kBooted);
    if (GetGame().GetPhase() == kPhaseFrame) GetOptions().RequestEnd();
    return;
  }
  std::string name;
  {
    auto lock = netcomm_join::LockTable(playerTableMutex);
    const int index = PlayerIndexOf(node);
    if (index != EventRecord::kNoCar) {
      name = players[index].name;
    } else {
      for (const auto& [gone, departed] : departedNames) {
        if (gone == node) name = departed;
      }
    }
  }
  if (!name.empty()) netcomm_join::LogPlayerLine(name, "was removed from the game", netcomm_join::kRemovedLevel);
}

const std::vector<std::string>& NetComm::GetPendingNotices() const { return impl_->pendingNotices; }

// ===== Vehicle claims =====

bool NetComm::SendVehicleClaim(const char* vehicleName) {
  Impl& s = *impl_;
  char name[Impl::kClaimNameSize] = {};
  if (vehicleName != nullptr) {
    std::snprintf(name, sizeof name, "%s", vehicleName);
  } else {
    GetPlayerFile().GetVehicleFileName(name, sizeof name);
  }
  EventRecord claim;
  claim.SetHeader(netmsg::kClassControl, netmsg::kVehicleClaim, EventRecord::kPayloadCapacity, EventRecord::kNoCar,
                  static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteEveryone);
  std::memcpy(claim.Bytes() + EventRecord::kPayloadOffset, name, sizeof name);
  claim.SetI32(netcomm_join::kClaimOwnerOffset, static_cast<int32_t>(s.localNodeId));
  const bool sent = SendMessage(claim, netmsg::kDeliveryGuaranteed, static_cast<int32_t>(NetLink::kHostNode),
                                netmsg::kNoTimeToLive);
  s.claimState = kClaimPending;
  TRACE(2, "NetComm: claiming the car \"%s\" (%s)", name, sent ? "sent" : "not sent");
  s.claimedVehicle = name;
  s.claimWait = 0.0;
  return sent;
}

int NetComm::GetClaimState() const { return impl_->claimState; }
std::vector<NetComm::VehicleClaim> NetComm::GetVehicleClaims() const { return impl_->claims; }

void NetComm::Impl::HandleVehicleClaim(const EventRecord& record) {
  if (!netcomm_join::HostsSession(owner->GetMode())) return;
  const int32_t sender = record.GetLink();
  const auto* text = reinterpret_cast<const char*>(record.Payload());
  const std::string name(text, strnlen(text, kClaimNameSize - 1));
  // A node holds one claim: its new one replaces the earlier.
  claims.erase(std::remove_if(claims.begin(), claims.end(),
                              [sender](const NetComm::VehicleClaim& c) { return c.owner == sender; }),
               claims.end());
  if (GetPlayerFile().multiplayer.uniqueVehicleCheck.Get()) {
    for (auto it = claims.begin(); it != claims.end(); ++it) {
      if (!netcomm_join::SameNameNoCase(it->vehicleName, name)) continue;
      if (std::find(std::begin(playerNodes), std::end(playerNodes), it->owner) != std::end(playerNodes)) {
        TRACE(2, "NetComm: node %d claimed \"%s\", which another player drives: refused", static_cast<int>(sender),
              ShownText(name).c_str());
        SendControl(netmsg::kClaimRefused, sender);
        return;
      }
      // Its owner is gone: the claim is stale.
      claims.erase(it);
      break;
    }
  }
  claims.push_back(NetComm::VehicleClaim{name, sender});
  SendControl(netmsg::kClaimAccepted, sender);
}

// ===== Chat and votes =====

bool NetComm::SendChatMessage(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  const size_t n = strnlen(text, netmsg::kMaxChatText);
  EventRecord chat;
  chat.SetHeader(netmsg::kClassControl, netmsg::kChat, static_cast<int>(n), 0,
                 static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteEveryone);
  std::memcpy(chat.Bytes() + EventRecord::kPayloadOffset, text, n);
  // A client speaks to the host, which relays the line to the others once.
  const int32_t to = IsHost() ? Impl::kNoNode : static_cast<int32_t>(NetLink::kHostNode);
  return SendMessage(chat, netmsg::kDeliveryPlain, to, netmsg::kNoTimeToLive);
}

bool NetComm::SendVoteCommand(int index) {
  if (index < 0 || index > 3) return false;
  return SendChatMessage(netcomm_join::kVoteTexts[index]);
}

// ===== Session services =====

bool NetComm::CreateGame(const SessionInfo& info) {
  Impl& s = *impl_;
  if (!s.libraryStarted || !s.link) return false;
  SessionDesc desc;
  desc.SetName(info.hostName);
  // The caller's own seats first (a dedicated server's settings), then the command line's,
  // then the profile's.
  const int asked = info.maxPlayers > 0              ? info.maxPlayers
                    : s.commandLineMaxPlayers > 0 ? s.commandLineMaxPlayers
                                                  : GetPlayerFile().multiplayer.maxMPPlayers.Get();
  desc.maxNodes = static_cast<uint8_t>(netcomm_join::ClampPlayers(asked));
  SessionInfo published = info;
  published.maxPlayers = desc.maxNodes;
  published.flags = s.gamePassword.empty() ? (published.flags & ~SessionInfo::kFlagPassword)
                                           : (published.flags | SessionInfo::kFlagPassword);
  uint8_t bytes[SessionInfo::kWireSize];
  published.Encode(bytes);
  desc.SetUserData(bytes, sizeof bytes);
  if (s.link->HostSession(s.startParams, desc, s.gamePassword.c_str()) != 0) {
    TRACE(1, "Could not host the game \"%s\": no free network port from %d (see trace.txt)", desc.name,
          static_cast<int>(s.startParams.port));
    return false;
  }
  // The port the session took, which the query answers give the joining players.
  if (const uint16_t port = s.link->GetLocalPort(); port != 0) published.hostPort = port;
  s.mode = (info.flags & SessionInfo::kFlagDedicatedHost) != 0 ? kModeDedicatedHost : kModeHost;
  s.sessionInfo = published;
  s.localNodeId = s.link->GetLocalNodeId();
  {
    auto lock = netcomm_join::LockTable(s.playerTableMutex);
    for (int i = 0; i < Impl::kPlayers; ++i) {
      s.players[i] = Impl::PlayerRecord();
      s.playerNodes[i] = Impl::kNoNode;
    }
    s.joiningNodes.clear();
    s.playerNodes[0] = static_cast<int32_t>(s.localNodeId);
    s.players[0].nodeId = static_cast<int32_t>(s.localNodeId);
    s.players[0].flags = PlayerInfo::kBound;
    s.CountPlayers();
  }
  s.claims.clear();
  // A host with a player drives its profile's car, which is then taken; a dedicated server
  // drives none (its profile's car would refuse every client's claim of the same car).
  if (s.mode != kModeDedicatedHost) {
    char own[Impl::kClaimNameSize] = {};
    GetPlayerFile().GetVehicleFileName(own, sizeof own);
    s.claims.push_back(VehicleClaim{own, static_cast<int32_t>(s.localNodeId)});
  }
  s.TakeNewFileCheckSeed();
  // The host's first track opens at its first synchronisation.
  s.firstOpening = false;
  s.trackOpen = false;
  NETCOMM_TRACE(1, "NetComm::CreateGame(): hosting \"%s\" for %d players", desc.name, desc.maxNodes);
  return true;
}

bool NetComm::UpdateSessionInfo(const SessionInfo& info) {
  Impl& s = *impl_;
  if (!s.libraryStarted || !s.link) return false;
  SessionDesc desc;
  if (!s.link->GetSessionDesc(&desc)) return false;
  SessionInfo published = info;
  published.maxPlayers = static_cast<uint8_t>(netcomm_join::ClampPlayers(info.maxPlayers));
  uint8_t bytes[SessionInfo::kWireSize];
  published.Encode(bytes);
  desc.SetUserData(bytes, sizeof bytes);
  desc.maxNodes = published.maxPlayers;
  if (s.link->SetSessionDesc(desc) != 0) return false;
  s.sessionInfo = published;
  return true;
}

bool NetComm::GetSessionInfo(SessionInfo* out) const {
  const Impl& s = *impl_;
  if (out == nullptr || !s.libraryStarted || !s.link) return false;
  SessionDesc desc;
  if (!s.link->GetSessionDesc(&desc)) return false;
  // The host's bytes: at most the record's size, the rest zero.
  uint8_t bytes[SessionInfo::kWireSize] = {};
  std::memcpy(bytes, desc.userData, std::min<size_t>(desc.userDataLength, sizeof bytes));
  SessionInfo info;
  if (!SessionInfo::Decode(bytes, &info)) return false;
  info.flags &= SessionInfo::kFlagPassword | SessionInfo::kFlagDedicatedHost;
  info.maxPlayers = static_cast<uint8_t>(std::min<int>(info.maxPlayers, kMaxPlayers));
  info.players = static_cast<uint8_t>(std::min<int>(info.players, info.maxPlayers));
  *out = info;
  return true;
}

void NetComm::LeaveSession() {
  Impl& s = *impl_;
  if (s.link && s.libraryStarted) s.link->LeaveSession();
  s.mode = kModeNone;
  s.claimState = kClaimNone;
  // The index the host gave is for this stay only.
  s.ownInfo.slot = -1;
  s.ownInfo.flags &= static_cast<uint8_t>(~PlayerInfo::kBound);
  auto lock = netcomm_join::LockTable(s.playerTableMutex);
  s.joiningNodes.clear();
  s.CountPlayers();
}

// ===== Player slots =====

void NetComm::RefreshSlots() {
  Impl& s = *impl_;
  const double et = GetVidMan().GetGameTime();
  Impl::PlayerRecord wanted[Impl::kPlayers];
  int32_t want[Impl::kPlayers];
  {
    auto lock = netcomm_join::LockTable(s.playerTableMutex);
    if (!lock.owns_lock()) return;
    for (int slot = 0; slot < Impl::kPlayers; ++slot) {
      const int32_t node = s.slotNodes[slot];
      want[slot] = Impl::kNoNode;
      if (node == Impl::kNoNode) continue;
      const int index = s.PlayerIndexOf(node);
      if (index == EventRecord::kNoCar) {
        NETCOMM_TRACE(1, "** Marking slot %d as unused, couldn't find nodeid %d in player list (et %8.3f)", slot,
                      static_cast<int>(node), et);
        s.slotNodes[slot] = Impl::kNoNode;
        continue;
      }
      want[slot] = node;
      wanted[slot] = s.players[index];
    }
    // A node gone from the session (left, timed out, booted) gives its car back: the host's
    // claim list holds only its players' and joining members' claims, however many nodes came
    // and went.
    if (netcomm_join::HostsSession(s.mode)) {
      const auto gone = [&s](const VehicleClaim& c) {
        return c.owner != static_cast<int32_t>(s.localNodeId) &&
               std::find(std::begin(s.playerNodes), std::end(s.playerNodes), c.owner) == std::end(s.playerNodes) &&
               std::find(s.joiningNodes.begin(), s.joiningNodes.end(), c.owner) == s.joiningNodes.end();
      };
      s.claims.erase(std::remove_if(s.claims.begin(), s.claims.end(), gone), s.claims.end());
    }
  }
  for (int slot = 0; slot < Impl::kPlayers; ++slot) {
    const int32_t loaded = s.loadedNodes[slot];
    if (s.carriedNodes[slot] != want[slot]) s.carriedNodes[slot] = Impl::kNoNode;
    if (loaded == want[slot]) continue;
    if (loaded != Impl::kNoNode) s.UnloadSlot(slot, et);
    if (want[slot] != Impl::kNoNode) s.LoadSlot(slot, wanted[slot], et);
  }
}

int32_t NetComm::GetLoadedSlotNode(int slot) const {
  return slot >= 0 && slot < Impl::kPlayers ? impl_->loadedNodes[slot] : Impl::kNoNode;
}

void NetComm::Impl::LoadSlot(int slot, const PlayerRecord& player, double et) {
  loadedNodes[slot] = player.nodeId;
  loadedNames[slot] = player.name;
  VehicleSlot* car = GetDynMan().GetSlotById(slot);
  NETCOMM_TRACE(1, "*** LOADING Slot (index %d, \"%s\") @ et=%8.4f", slot, ShownText(player.name).c_str(), et);
  const bool own = player.nodeId == static_cast<int32_t>(localNodeId);
  if (car != nullptr) {
    car->SetDefinitionByPrefix(player.vehicleFile.c_str());
    const char* file = car->GetVehicleFileName();
    if (player.vehicleFile.empty() || file == nullptr ||
        strncmp(file, player.vehicleFile.c_str(), player.vehicleFile.size()) != 0) {
      NETCOMM_TRACE(1, "NetComm: no vehicle here matches \"%s\" of slot %d; the first one stands in",
                    ShownText(player.vehicleFile).c_str(), slot);
    }
    car->SetDriverName(player.name.c_str());
    DynMan& dyn = GetDynMan();
    if (own) {
      // This machine's car, driven here: the field's player car and the one the cameras follow
      // (a car the field gave a mode already keeps it).
      if (car->GetVehicle().GetControlMode() == kModeUnused) car->GetVehicle().SetControlMode(kModeFullModel, 0);
      dyn.SetPlayerVehicleBySlot(slot);
      dyn.SetViewedVehicleBySlot(slot);
    } else {
      car->GetVehicle().SetControlMode(kModeNetworked, 1);
    }
    car->Init(0);
    // The field in use follows the players: the grids, race control and the drawing walk it.
    dyn.SetVehicleCount(dyn.BuildVehicleList());
  }
  clock.ResetSlot(slot);
  if (!own && owner->IsHost()) GetNetStateBuffers().SetSlotRate(slot, player.connectionType);
  if (own) NETCOMM_TRACE(1, "*** Slot is tagged as player slot");
  // A player carried over from the last event has entered once already.
  const bool carried = carriedNodes[slot] == player.nodeId;
  carriedNodes[slot] = kNoNode;
  if (!carried && !player.name.empty()) {
    netcomm_join::LogPlayerLine(player.name, "has entered the game.", netcomm_join::kEnteredLevel,
                                own ? "" : NodeText(player.nodeId, false));
  }
}

std::string NetComm::Impl::NodeText(int32_t node, bool forget) {
  std::string address = link ? link->GetNodeAddress(static_cast<uint32_t>(node)) : std::string();
  // One entry a node, and never more than two fields' worth.
  const auto kept = std::find_if(nodeAddresses.begin(), nodeAddresses.end(),
                                 [node](const auto& entry) { return entry.first == node; });
  if (kept != nodeAddresses.end()) {
    if (address.empty()) address = kept->second;
    nodeAddresses.erase(kept);
  }
  if (!forget && !address.empty()) {
    if (nodeAddresses.size() >= static_cast<size_t>(kPlayers) * 2) nodeAddresses.erase(nodeAddresses.begin());
    nodeAddresses.emplace_back(node, address);
  }
  return "node " + std::to_string(node) + (address.empty() ? "" : " at " + address);
}

void NetComm::Impl::UnloadSlot(int slot, double et) {
  NETCOMM_TRACE(1, "*** UNLOADING Slot (index %d) @ et=%8.4f", slot, et);
  NETCOMM_TRACE(1, "*** Unsetting Slot (index %d)", slot);
  DynMan& dyn = GetDynMan();
  if (VehicleSlot* car = dyn.GetSlotById(slot)) {
    // A player leaving a race under way keeps the car's line in the race's results.
    GetSteward().NoteCarLeaving(*car);
    car->Post();
    car->GetVehicle().SetControlMode(kModeUnused, 0);
    dyn.SetVehicleCount(dyn.BuildVehicleList());
  }
  const std::string name = loadedNames[slot];
  const int32_t node = loadedNodes[slot];
  loadedNodes[slot] = kNoNode;
  loadedNames[slot].clear();
  if (!name.empty()) {
    netcomm_join::LogPlayerLine(name, "left the game.", netcomm_join::kEnteredLevel,
                                node == static_cast<int32_t>(localNodeId) ? "" : NodeText(node, true));
  }
}
