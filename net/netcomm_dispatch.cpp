// NetComm's receive side: the receive step (the gate, the index rule, the session clock, the
// dispatcher, the host's relay, the client's clock), the dispatcher, chat, notices and the
// client's time-sync check.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "net/netcomm_impl.h"
#include "net/netcomm_messages.h"
#include "player/plrfile.h"
#include "race/event_queue.h"
#include "shell/dictionary.h"
#include "shell/message_log.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace netcomm_receive {

// A qualifying session: networked cars neither collide nor take input flags from states.
constexpr int kQualifyingSessionType = 5;
// The chat line as the message log and the front end show it.
constexpr size_t kChatLineSize = 256;
// A notice is cut to this many characters.
constexpr size_t kNoticeSize = 512;
constexpr float kNoticeSeconds = 2.0f;
constexpr int kNoticeWaitMs = 1000;
constexpr int kNoticeLevel = 3;
// The level race control writes its own texts at.
constexpr int kRaceControlLevel = 2;
// Payload byte 7 bit 0: bit 24 of the state's status word, the car's collide-and-control flag.
constexpr int kStatusFlagByte = 7;
constexpr double kDropTraceSeconds = 1.0;

bool HostsSession(int mode) { return mode == NetComm::kModeDedicatedHost || mode == NetComm::kModeHost; }

}  // namespace netcomm_receive

// ===== Helpers of the implementation =====

void NetComm::Impl::NoteDrop(int32_t node, const char* why) {
  ++droppedMessages;
  const double now = NetCommMonotonicSeconds();
  if (now - lastDropTrace < netcomm_receive::kDropTraceSeconds) return;
  lastDropTrace = now;
  TRACE(2, "NetComm: dropped a message from node %d: %s (%ld dropped so far)", static_cast<int>(node), why,
        droppedMessages);
}

int NetComm::Impl::PlayerIndexOf(int32_t node) const {
  if (node == kNoNode) return EventRecord::kNoCar;
  for (int i = 0; i < kPlayers; ++i) {
    if (playerNodes[i] == node) return i;
  }
  return EventRecord::kNoCar;
}

int NetComm::Impl::OwnSlot() const {
  const int index = PlayerIndexOf(static_cast<int32_t>(localNodeId));
  if (index == EventRecord::kNoCar) return -1;
  const int slot = players[index].slot;
  return slot >= 0 && slot < kSlots ? slot : -1;
}

bool NetComm::Impl::IsActivePlayer(int index) const {
  const uint32_t flags = players[index].flags;
  return (flags & kPlayerReady) != 0 && (flags & kPlayerNotActive) == 0;
}

bool NetComm::Impl::PassOn(const EventRecord& record) {
  if (record.GetFlags() != netmsg::kRouteEveryone) {
    if (trackChangeRunning && trackChangeDelay > 0.0f) return false;
    if (record.GetSessionType() != GetGame().GetSession()) return false;
  }
  // A full queue hands out its scratch slot: the record is lost and counted there.
  GetFirstRaceEventQueue().Append().CopyFrom(record);
  return true;
}

// ===== The receive step =====

void NetComm::Impl::ReceiveOne(const uint8_t* bytes, size_t length, int32_t node, bool fromLibrary) {
  const bool atHost = owner->IsHost();
  EventRecord record;
  const netmsg::GateResult gate =
      netmsg::CheckMessage(bytes, length, node, atHost, node == static_cast<int32_t>(NetLink::kHostNode), &record);
  if (gate != netmsg::GateResult::kTaken) {
    NoteDrop(node, netmsg::GateResultName(gate));
    return;
  }
  // On a host a peer's record speaks for that peer's player index only.
  if (atHost && fromLibrary) {
    const int index = PlayerIndexOf(node);
    // Sub index 63 is race control's own voice: a node that is no player has none.
    if (index == EventRecord::kNoCar && record.GetClass() == netmsg::kClassControl &&
        record.GetType() == netmsg::kChat) {
      NoteDrop(node, "chat from a node that is no player");
      return;
    }
    record.SetHeaderBits((record.GetHeader() & ~63u) | static_cast<uint32_t>(index));
  }
  ++receivedCount;
  clock.OnMessage(record, GetVidMan().GetGameTime());
  owner->DispatchMessage(record);
}

void NetComm::ReceiveMessages() {
  Impl& s = *impl_;
  PublishFrameSnapshot();
  // Records a test hands in come as from the host's node.
  std::vector<EventRecord> handed;
  handed.swap(s.handedRecords);
  for (const EventRecord& r : handed) {
    const size_t length = static_cast<size_t>(EventRecord::kHeaderBytes + r.PayloadSize());
    s.ReceiveOne(r.Bytes(), length, static_cast<int32_t>(NetLink::kHostNode), false);
  }
  const int mode = SessionMode();
  if (mode == kModeNone || !s.link) return;
  const bool buffered = s.UsesStateBuffers();
  if (buffered) s.BeginStateBufferStep();

  // At most kMaxRecordsPerFrame from the library: a flood waits for the next frames instead
  // of filling the first queue over this frame's own events.
  uint8_t buffer[netmsg::kMaxMessage + 1];
  for (int taken = 0; taken < netmsg::kMaxRecordsPerFrame; ++taken) {
    size_t length = sizeof buffer;
    uint32_t sender = NetLink::kAllNodes;
    const int result = s.link->ReceiveMessage(buffer, &length, &sender);
    if (result == 11) break;  // nothing waiting
    if (result != 0) {
      s.NoteDrop(static_cast<int32_t>(sender), "larger than any record");
      continue;
    }
    s.ReceiveOne(buffer, length, static_cast<int32_t>(sender), true);
  }

  if (buffered) {
    s.BufferReceivedRecords();
  } else if (netcomm_receive::HostsSession(mode)) {
    // The relay: what peers sent goes on to every other active player.
    EventQueue& incoming = GetFirstRaceEventQueue();
    incoming.Rewind();
    EventRecord r;
    int sends = 0;
    while (incoming.GetNext(r)) {
      if (r.GetFlags() == netmsg::kRouteLocalOnly) continue;
      const int32_t from = r.GetLink();
      for (int i = 0; i < Impl::kPlayers; ++i) {
        const int32_t node = s.playerNodes[i];
        if (node == Impl::kNoNode || node == from || node == static_cast<int32_t>(s.localNodeId)) continue;
        if (!s.IsActivePlayer(i)) continue;
        if (SendMessage(r, netmsg::kDeliveryDatagram, node, netmsg::kRelayTimeToLive)) ++sends;
      }
    }
    const auto& net = GetPlayerFile().multiplayer;
    if (sends > 0 && !net.netLazyFlush.Get() && net.netDataRate.Get() >= 9) s.link->FlushBundles(0);
  } else {
    // A client's clock follows the host's once a time-sync reply is in. The reply is the
    // host's precise time now (its frame's game time and what its frame timer counted since);
    // VidMan's game time is this frame's reading, and its precise time runs on from there by
    // the same timer. Setting the game time to the reply itself would put this peer ahead by
    // what its own timer has counted since its frame began, up to a whole frame.
    float hostTime = 0.0f;
    if (s.link->TakeTimeSync(&hostTime)) {
      VidMan& vidMan = GetVidMan();
      const double frameTime = hostTime - (vidMan.GetPreciseTime() - vidMan.GetGameTime());
      vidMan.SetGameTime(frameTime);
      GetDynMan().SetPhysicsTime(frameTime);
    }
  }
}

// ===== The dispatcher =====

bool NetComm::DispatchMessage(EventRecord& record) {
  Impl& s = *impl_;
  const int type = record.GetType();
  switch (record.GetClass()) {
    case netmsg::kClassVehicleState: {
      const int sub = record.GetSubIndex();
      if (type == netmsg::kStateFull) {
        if (record.GetSize() == netmsg::kWireStateSize) record.ExpandVehicleState();
        if (sub > EventRecord::kPaceCarIndex) {
          NETCOMM_TRACE(2, "received compressed ziploc from unknown or invalid owner");
          return false;
        }
        if (VehicleSlot* slot = GetDynMan().GetSlotById(sub)) {
          slot->SetLastMessageTime(record.GetArgumentFloat());
          if (slot->GetVehicle().GetControlMode() == kModeNetworked) {
            const bool on = (record.GetU8(netcomm_receive::kStatusFlagByte) & 1u) != 0 &&
                            GetGame().GetSession() != netcomm_receive::kQualifyingSessionType;
            slot->SetCollidable(on);
            slot->SetInputControl(on);
          }
        }
      } else if (type == netmsg::kStateCompact && sub <= EventRecord::kPaceCarIndex) {
        if (VehicleSlot* slot = GetDynMan().GetSlotById(sub)) slot->SetLastMessageTime(record.GetArgumentFloat());
      }
      return s.PassOn(record);
    }
    case netmsg::kClassControl:
      switch (type) {
        case netmsg::kNone0:
        case netmsg::kNone1:
          return true;
        case netmsg::kChat:
          s.HandleChat(record);
          return true;
        case netmsg::kTimeSync:
          s.CheckTimeSync(record);
          return true;
        // ===== Joining and readiness =====
        case netmsg::kServerOkRequest:
          s.HandleServerOkRequest(record);
          return true;
        case netmsg::kServerVerify:
          s.HandleServerVerify(record);
          return true;
        case netmsg::kBoot:
          s.HandleBoot(record);
          return true;
        case netmsg::kDatabaseStep:
          s.HandleDatabaseStep(record);
          return true;
        case netmsg::kVehicleClaim:
          s.HandleVehicleClaim(record);
          return true;
        case netmsg::kClaimAccepted:
          TRACE(2, "NetComm: the host accepted the car");
          s.claimState = kClaimAccepted;
          return true;
        case netmsg::kClaimRefused:
          s.claimState = kClaimRefused;
          return true;
        // ===== End of joining and readiness =====
        // ===== The session flow =====
        case netmsg::kNextSession:
          s.HandleNextSession(record);
          return true;
        case netmsg::kNextTrack:
          s.HandleNextTrack(record);
          return true;
        case netmsg::kSessionRules:
          s.HandleSessionRules(record);
          return true;
        case netmsg::kFileCheck:
          // Handled here, then passed on: a host relays a client's check to the others.
          s.HandleFileCheck(record);
          return s.PassOn(record);
        // ===== End of the session flow =====
        default:
          return s.PassOn(record);
      }
    default:
      return s.PassOn(record);
  }
}

// ===== Chat =====

void NetComm::Impl::HandleChat(EventRecord& record) {
  const std::string text = netmsg::ChatText(record);
  const int sender = record.GetSubIndex();
  std::string line;
  int level = 0;
  bool show = false;
  if (sender == netmsg::kRaceControlSender) {
    // Race control's own texts: no sender, shown as they are at race control's level.
    line = text;
    level = netcomm_receive::kRaceControlLevel;
    show = true;
  } else {
    const PlayerRecord* player = sender < kPlayers && playerNodes[sender] != kNoNode ? &players[sender] : nullptr;
    if (player == nullptr) NETCOMM_TRACE(1, "couldn't retrieve slot info to prefix chat message...");
    if (owner->GetMode() == kModeDedicatedHost && chatCommandHandler &&
        chatCommandHandler(text.c_str(), record.GetLink())) {
      return;
    }
    char formatted[netcomm_receive::kChatLineSize];
    if (player != nullptr) {
      MessageLog::FormatChatLine(player->name.c_str(), text.c_str(), formatted, sizeof formatted);
      line = formatted;
    } else {
      line = text;
    }
    show = !GetGame().IsPaused() && GetPlayerFile().multiplayer.allowChatInCar.Get();
  }
  if (line.empty()) return;
  if (show) GetMessageLog().AddMessage(line.c_str(), level);
  if (chatListener) chatListener(line);
  pendingChat.push_back(line);
  if (pendingChat.size() > kPendingChatLines) {
    pendingChat.erase(pendingChat.begin(), pendingChat.end() - static_cast<long>(kPendingChatLines));
  }
  PassOn(record);
}

// ===== Notices =====

void NetComm::ShowNotice(const char* key) {
  if (key == nullptr) return;
  char text[netcomm_receive::kNoticeSize];
  if (GetDictionary().Translate(key, text, sizeof text) != 0) std::snprintf(text, sizeof text, "%s", key);
  if (GetOptions().PostMessage(text, netcomm_receive::kNoticeSeconds, true)) {
    if (impl_->noticeWait) {
      impl_->noticeWait(netcomm_receive::kNoticeWaitMs);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(netcomm_receive::kNoticeWaitMs));
    }
  } else {
    GetMessageLog().AddMessage(text, netcomm_receive::kNoticeLevel);
  }
}

// ===== The client's time-sync check =====

void NetComm::Impl::CheckTimeSync(const EventRecord& record) {
  const double h = netmsg::DecodeTimeSync(record.GetI16(0));
  for (int i = 0; i < kPlayers; ++i) {
    if (playerNodes[i] == kNoNode || (players[i].flags & kPlayerBound) == 0) continue;
    const int slot = players[i].slot;
    if (slot < 0 || slot >= kSlots || clock.GetSampleCount(slot) == 0) continue;
    double t = 0.0;
    clock.GetLag(slot, &t, false);
    bool failed = false;
    syncTolerance = netmsg::NextSyncTolerance(syncTolerance, t, h, &failed);
    if (failed) resyncDelay = kFailedSyncResyncDelay;
  }
}

// ===== Settings and test hooks =====

void NetComm::SetNoticeWait(std::function<void(int)> wait) { impl_->noticeWait = std::move(wait); }
void NetComm::SetChatCommandHandler(ChatCommandHandler handler) { impl_->chatCommandHandler = std::move(handler); }
const std::vector<std::string>& NetComm::GetPendingChatLines() const { return impl_->pendingChat; }
void NetComm::SetChatListener(std::function<void(const std::string&)> listener) {
  impl_->chatListener = std::move(listener);
}
long NetComm::GetDroppedMessageCount() const { return impl_->droppedMessages; }
int NetComm::GetPlayerIndexOfNode(int32_t node) const { return impl_->PlayerIndexOf(node); }

void NetComm::SetPlayerForTest(int index, int32_t node, int slot, uint32_t flags, const char* name) {
  if (index < 0 || index >= Impl::kPlayers) return;
  Impl& s = *impl_;
  Impl::PlayerRecord& p = s.players[index];
  p = Impl::PlayerRecord();
  s.playerNodes[index] = node;
  if (node == Impl::kNoNode) return;
  p.nodeId = node;
  p.slot = slot;
  p.flags = flags;
  p.name = name != nullptr ? name : "";
  if (slot >= 0 && slot < kSlots) s.slotNodes[slot] = node;
}

void NetComm::SetTrackChangeDelayForTest(float seconds) {
  impl_->trackChangeDelay = seconds;
  impl_->trackChangeRunning = seconds > 0.0f;
}

void NetComm::SetResyncInterval(float seconds) { impl_->resyncInterval = seconds; }
void NetComm::SetConnectionTimeoutForTest(uint64_t milliseconds) {
  if (impl_->link && impl_->libraryStarted) impl_->link->SetConnectionTimeoutMs(milliseconds);
}

void NetComm::SetConnectionTimeout(int seconds) {
  constexpr uint64_t kMillisecondsPerSecond = 1000;
  SetConnectionTimeoutForTest(static_cast<uint64_t>(std::max(seconds, 1)) * kMillisecondsPerSecond);
}
