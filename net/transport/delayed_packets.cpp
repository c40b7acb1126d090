// Holding packets back and releasing them to their queues.
#include "net/transport/delayed_packets.h"

#include <cmath>
#include <memory>
#include <new>

int32_t DelayStepMs(double dt) {
  const double ms = dt * 1000.0 + 0.5;
  if (!(ms >= 0.0)) return 0;
  if (ms >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(ms);
}

bool DelayedPacketList::Put(Packet* packet, int32_t countdownMs) {
  if (packet == nullptr) return false;
  std::unique_ptr<DelayedPacket> entry(new (std::nothrow) DelayedPacket{packet, countdownMs});
  if (!entry || !entries_.Append(entry.get(), true)) return false;
  entry.release();
  return true;
}

uint32_t DelayedPacketList::Release(double dt, PacketQueue& queue) {
  const int32_t step = DelayStepMs(dt);
  // The due entries leave this list under its lock and join the queue after it is released:
  // no two list locks are held at once.
  LinkedList<DelayedPacket> due;
  {
    LockedList<DelayedPacket>::Guard g(entries_);
    if (!g) return 0;
    for (DelayedPacket* d = g->First(); d != nullptr; d = g->Next()) {
      const int64_t left = static_cast<int64_t>(d->countdownMs) - step;
      d->countdownMs = left < INT32_MIN ? INT32_MIN : static_cast<int32_t>(left);
    }
    g->MoveIf([](const DelayedPacket& d) { return d.countdownMs < 1; }, due);
  }
  uint32_t moved = 0;
  while (DelayedPacket* raw = due.PopHead()) {
    std::unique_ptr<DelayedPacket> d(raw);
    if (queue.Push(d->packet)) {
      ++moved;
    } else {
      // The queue could not take it now: it stays due and is tried at the next step.
      Put(d->packet, 0);
    }
  }
  return moved;
}

Packet* DelayedPacketList::Pop() {
  std::unique_ptr<DelayedPacket> d(entries_.Pop());
  return d ? d->packet : nullptr;
}

int32_t DelayedPacketList::GetCountdown(uint32_t n) {
  LockedList<DelayedPacket>::Guard g(entries_);
  if (!g) return -1;
  const DelayedPacket* d = g->GetEntry(n);
  return d != nullptr ? d->countdownMs : -1;
}

void ReleaseDelayedPackets(double dt, DelayedPacketList& delayedIncoming, PacketQueue& incoming,
                           DelayedPacketList& delayedOutgoing, PacketQueue& outgoing) {
  delayedIncoming.Release(dt, incoming);
  delayedOutgoing.Release(dt, outgoing);
}
