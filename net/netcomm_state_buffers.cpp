// A host's use of the state buffers: with the profile's "Throttling" on, what the host would
// relay and send is collected in the buffers, and each player gets a list sized to its link.
#include "net/net_state_buffers.h"
#include "net/netcomm.h"
#include "net/netcomm_impl.h"
#include "net/netcomm_messages.h"
#include "player/plrfile.h"
#include "race/event_queue.h"

namespace netcomm_state_buffers {

// Records the buffers send live no longer than this on the way: a car's state is stale soon.
constexpr int kTimeToLive = 500;

}  // namespace netcomm_state_buffers

bool NetComm::Impl::UsesStateBuffers() const {
  const int m = mode.load();
  return (m == kModeDedicatedHost || m == kModeHost) && GetPlayerFile().multiplayer.throttling.Get();
}

void NetComm::Impl::ConfigureStateBuffers() {
  const auto& net = GetPlayerFile().multiplayer;
  NetStateBuffers& buffers = GetNetStateBuffers();
  buffers.Configure(net.netConnectionType.Get());
  buffers.SetUploadRate(net.throttleUpstreamOverride.Get());
}

void NetComm::Impl::BeginStateBufferStep() {
  NetStateBuffers& buffers = GetNetStateBuffers();
  buffers.BeginStep();
  for (int slot = 0; slot < kPlayers; ++slot) {
    if (loadedNodes[slot] != kNoNode) buffers.SetActive(slot);
  }
}

void NetComm::Impl::BufferReceivedRecords() {
  NetStateBuffers& buffers = GetNetStateBuffers();
  EventQueue& incoming = GetFirstRaceEventQueue();
  incoming.Rewind();
  EventRecord r;
  while (incoming.GetNext(r)) {
    // A record meant for its sender's machine alone is never passed on.
    if (r.GetFlags() != netmsg::kRouteLocalOnly) buffers.Add(r);
  }
}

void NetComm::Impl::SendStateBuffers(double frameTime) {
  NetStateBuffers& buffers = GetNetStateBuffers();
  for (const EventRecord& record : sentRecords) {
    if (record.GetFlags() != netmsg::kRouteLocalOnly) buffers.Add(record);
  }
  EventRecord r;
  for (int i = 0; i < kPlayers; ++i) {
    const int32_t node = playerNodes[i];
    if (node == kNoNode || node == static_cast<int32_t>(localNodeId) || !IsActivePlayer(i)) continue;
    const int slot = players[i].slot >= 0 && players[i].slot < kSlots ? players[i].slot : i;
    buffers.Build(slot, node, frameTime);
    while (buffers.Next(r)) owner->SendMessage(r, netmsg::kDeliveryDatagram, node, netcomm_state_buffers::kTimeToLive);
  }
}
