// NetComm's send side: one record to the library, the send step (this machine's events to
// the other players, the library flushed), a client's time-sync requests and the host's
// time-sync messages.
#include <algorithm>

#include "net/netcomm.h"
#include "net/netcomm_impl.h"
#include "net/netcomm_messages.h"
#include "race/event_queue.h"
#include "shell/vidman.h"

namespace netcomm_send {

// The library's delivery channels: 1 for datagrams and guaranteed messages (the guarantee is
// the reliable flag), 0 for everything else.
constexpr int kPlainChannel = 0;
constexpr int kMessageChannel = 1;
constexpr int kMaxTimeToLive = 0xFFFE;

bool HostsSession(int mode) { return mode == NetComm::kModeDedicatedHost || mode == NetComm::kModeHost; }

}  // namespace netcomm_send

bool NetComm::SendMessage(const EventRecord& record, int delivery, int32_t node, int timeToLiveMs) {
  Impl& s = *impl_;
  if (!s.libraryStarted || !s.link) return false;
  // A full vehicle state travels in its 40-byte form; the caller's record stays full.
  EventRecord compact;
  const EventRecord* out = &record;
  if (record.GetClass() == netmsg::kClassVehicleState && record.GetType() == netmsg::kStateFull &&
      record.GetSize() == netmsg::kFullStateSize) {
    compact.CopyFrom(record);
    compact.CompactVehicleState();
    out = &compact;
  }
  const bool reliable = delivery == netmsg::kDeliveryGuaranteed;
  const int channel = reliable || delivery == netmsg::kDeliveryDatagram ? netcomm_send::kMessageChannel
                                                                         : netcomm_send::kPlainChannel;
  const uint32_t value = timeToLiveMs < 0 ? NetLink::kNoValue
                                          : static_cast<uint32_t>(std::min(timeToLiveMs, netcomm_send::kMaxTimeToLive));
  const uint32_t to = node < 0 ? NetLink::kAllNodes : static_cast<uint32_t>(node);
  return s.link->SendOnChannel(out->Bytes(), static_cast<size_t>(out->WireLength()), to, channel, reliable,
                               value) == 0;
}

void NetComm::SendMessages() { SendMessages(GetVidMan().GetFrameTime()); }

void NetComm::SendMessages(double frameTime) {
  Impl& s = *impl_;
  EventQueue& local = GetSecondRaceEventQueue();
  s.sentRecords.clear();
  local.Rewind();
  EventRecord r;
  while (local.GetNext(r)) s.sentRecords.push_back(r);

  const int mode = SessionMode();
  if (mode == kModeNone || !s.link) return;
  const bool host = netcomm_send::HostsSession(mode);
  const int ownSlot = s.OwnSlot();
  // A host with the state buffers sends each player its own list instead.
  const bool buffered = host && s.UsesStateBuffers();
  if (buffered) s.SendStateBuffers(frameTime);
  for (const EventRecord& record : s.sentRecords) {
    if (buffered || record.GetFlags() == netmsg::kRouteLocalOnly) continue;
    if (!host) {
      // A client speaks only for its own car, and only to the host, which relays.
      EventRecord mine = record;
      if (mine.GetSubIndex() < EventRecord::kPaceCarIndex) {
        if (ownSlot < 0) continue;
        mine.SetHeaderBits((mine.GetHeader() & ~63u) | static_cast<uint32_t>(ownSlot));
      }
      SendMessage(mine, netmsg::kDeliveryDatagram, static_cast<int32_t>(NetLink::kHostNode),
                  netmsg::kSendStepTimeToLive);
      continue;
    }
    const bool everyone = record.GetFlags() == netmsg::kRouteEveryone;
    for (int i = 0; i < Impl::kPlayers; ++i) {
      const int32_t node = s.playerNodes[i];
      if (node == Impl::kNoNode || node == static_cast<int32_t>(s.localNodeId)) continue;
      if (!everyone && !s.IsActivePlayer(i)) continue;
      SendMessage(record, netmsg::kDeliveryDatagram, node, netmsg::kSendStepTimeToLive);
    }
  }

  if (host) {
    s.SendHostTimeSync(frameTime);
  } else {
    s.resyncDelay -= static_cast<float>(frameTime);
    if (s.resyncDelay <= 0.0f) {
      s.link->RequestTimeSync();
      s.resyncDelay = s.resyncInterval;
    }
  }
  s.link->FlushBundles(0);
}

void NetComm::Impl::SendHostTimeSync(double frameTime) {
  hostTimeSyncTimer += static_cast<float>(frameTime);
  if (hostTimeSyncTimer < kHostTimeSyncSeconds) return;
  hostTimeSyncTimer = 0.0f;
  // To every ready client bound to a player index and already active.
  for (int i = 0; i < kPlayers; ++i) {
    const int32_t node = playerNodes[i];
    if (node == kNoNode || node == static_cast<int32_t>(localNodeId)) continue;
    const uint32_t flags = players[i].flags;
    if ((flags & (kPlayerBound | kPlayerReady)) != (kPlayerBound | kPlayerReady) || (flags & kPlayerNotActive) != 0) {
      continue;
    }
    double lag = 0.0;
    clock.GetLag(players[i].slot, &lag, false);
    EventRecord message;
    message.SetHeader(netmsg::kClassControl, netmsg::kTimeSync, 2, EventRecord::kNoCar,
                      static_cast<float>(GetVidMan().GetGameTime()), netmsg::kRouteNormal);
    message.SetU16(0, static_cast<uint16_t>(netmsg::EncodeTimeSync(lag)));
    owner->SendMessage(message, netmsg::kDeliveryGuaranteed, node, netmsg::kNoTimeToLive);
  }
}
