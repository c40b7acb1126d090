// The transport's pools and the packet's paired take and give-back.
#include "net/transport/transport_pools.h"

namespace {
void ResetPacket(Packet& packet) { packet.Reset(); }
void ClearAddressList(AddressList& list) { list.Clear(); }
void ClearSessionDesc(SessionDesc& desc) { desc.Clear(); }
void ResetConnection(ConnectionRecord& record) { record.Reset(); }
void FreeBundleState(Bundle& bundle) { bundle.Free(); }
}  // namespace

TransportPools::TransportPools()
    : packets_(kPacketFirstBlock, kPacketNextBlock, false, ResetPacket),
      addressLists_(kAddressListFirstBlock, kAddressListNextBlock, false, ClearAddressList),
      sessionDescs_(kSessionDescFirstBlock, kSessionDescNextBlock, false, ClearSessionDesc),
      connections_(kConnectionFirstBlock, kConnectionNextBlock, false, ResetConnection),
      bundles_(kBundleFirstBlock, kBundleNextBlock, true, FreeBundleState) {}

Packet* TransportPools::AllocPacket() {
  // The packet pool's lock is released inside Take before the address-list pool's is taken.
  Packet* packet = packets_.Take();
  if (packet == nullptr) return nullptr;
  AddressList* destinations = addressLists_.Take();
  if (destinations == nullptr) {
    packets_.GiveBack(packet);
    return nullptr;
  }
  packet->SetDestinations(destinations);
  return packet;
}

bool TransportPools::FreePacket(Packet* packet) {
  if (packet == nullptr) return false;
  bool ok = true;
  if (AddressList* destinations = packet->GetDestinations()) {
    packet->SetDestinations(nullptr);
    ok = addressLists_.GiveBack(destinations);
  }
  return packets_.GiveBack(packet) && ok;
}

uint32_t TransportPools::FreeFoundSessions(LockedList<SessionDesc>& found) {
  // One lock at a time: each description leaves the list before the pool takes it.
  uint32_t freed = 0;
  while (SessionDesc* desc = found.Pop()) {
    if (sessionDescs_.GiveBack(desc)) ++freed;
  }
  return freed;
}
