// The bundles the transport is filling, one per destination. A packet for a destination goes
// to the bundle already bound to it, else to the first free bundle (which is bound to it),
// else to a new bundle from the bundle pool. The list's lock guards which bundle belongs to
// which destination; a bundle's bytes are written by the network thread alone.
#pragma once

#include <cstdint>

#include "net/transport/bundle_writer.h"
#include "net/transport/locked_list.h"
#include "net/transport/socket_address.h"

template <class T>
class ObjectPool;

struct Bundle {
  BundleWriter writer;
  // Meaningful while bound.
  SocketAddress destination;
  bool bound = false;

  // Empty and bound to no destination.
  void Free() {
    writer.Clear();
    destination = SocketAddress();
    bound = false;
  }
};

class BundlesInUse {
 public:
  // The bundle for `destination`: the one bound to it, else the first free one, else a new
  // one from `pool` added at the tail. Null when the lock or a new bundle cannot be had.
  Bundle* Acquire(const SocketAddress& destination, ObjectPool<Bundle>& pool);
  // Unbinds and empties the bundle of `destination`; it stays in use for the next new
  // destination. False when no bundle is bound to it.
  bool Free(const SocketAddress& destination);
  // Bundles in use, bound or free.
  uint32_t GetCount() { return bundles_.GetCount(); }
  // Bundle n in list order (null outside 0..count-1).
  Bundle* GetEntry(uint32_t n) { return bundles_.GetEntry(n); }
  // Gives every bundle back to the pool, leaving the list empty.
  void ReturnAll(ObjectPool<Bundle>& pool);

  LockedList<Bundle>& List() { return bundles_; }

 private:
  // Under the lock: the bound or first free bundle for `destination` (binding it), or null.
  Bundle* FindLocked(LinkedList<Bundle>& items, const SocketAddress& destination);

  // Not owned: the bundles belong to their pool.
  LockedList<Bundle> bundles_;
};
