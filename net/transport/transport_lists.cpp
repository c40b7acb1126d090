// Emptying the transport's packet lists.
#include "net/transport/transport_lists.h"

#include "net/transport/transport_pools.h"

// Pops each list until null, so a packet has left its list before the pools take it; a failed
// give-back leaves it unlisted and uncounted.
uint32_t TransportLists::FreeAllPackets(TransportPools& pools) {
  uint32_t freed = 0;
  for (PacketQueue* queue : {&outgoing, &incoming}) {
    while (Packet* p = queue->Pop()) freed += pools.FreePacket(p) ? 1 : 0;
  }
  for (DelayedPacketList* delayed : {&delayedOutgoing, &delayedIncoming}) {
    while (Packet* p = delayed->Pop()) freed += pools.FreePacket(p) ? 1 : 0;
  }
  return freed;
}
