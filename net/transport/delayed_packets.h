// The packet queues between the game thread and the network thread, and the delayed lists
// that hold packets back for a countdown before they join a queue's tail.
#pragma once

#include <cstdint>

#include "net/transport/locked_list.h"
#include "net/transport/packet.h"

// First in, first out: Push to the tail, Pop from the head. The packets belong to the packet
// pool; a queue only points at them.
using PacketQueue = LockedList<Packet>;

struct DelayedPacket {
  Packet* packet = nullptr;
  // Milliseconds left; the packet is released once this is below 1.
  int32_t countdownMs = 0;
};

class DelayedPacketList {
 public:
  // How long a packet whose send failed waits before it is tried again.
  static constexpr int32_t kRetryDelayMs = 750;

  // Appends the packet with its countdown. False, the packet still the caller's, for null or
  // when the lock or a node cannot be had.
  bool Put(Packet* packet, int32_t countdownMs);
  // Lowers every countdown by trunc(dt x 1000 + 0.5) ms and moves each packet whose countdown
  // is then below 1 to the tail of `queue`, in list order. Gives how many moved.
  uint32_t Release(double dt, PacketQueue& queue);
  // Takes the head packet out (for emptying the list); null when empty.
  Packet* Pop();
  uint32_t GetCount() { return entries_.GetCount(); }
  // The countdown of entry n, or -1 outside 0..count-1.
  int32_t GetCountdown(uint32_t n);

  LockedList<DelayedPacket>& List() { return entries_; }

 private:
  // Owned entries; the packets in them are not.
  LockedList<DelayedPacket> entries_;
};

// The network thread's timer step: the delayed incoming packets first, then the delayed
// outgoing ones.
void ReleaseDelayedPackets(double dt, DelayedPacketList& delayedIncoming, PacketQueue& incoming,
                           DelayedPacketList& delayedOutgoing, PacketQueue& outgoing);

// Milliseconds a step of dt seconds takes off a countdown: trunc(dt x 1000 + 0.5); 0 for a
// negative or not-a-number step, and at most what a countdown can hold.
int32_t DelayStepMs(double dt);
