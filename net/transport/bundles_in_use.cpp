// Choosing the bundle a packet goes to.
#include "net/transport/bundles_in_use.h"

#include "net/transport/object_pool.h"

// Picks the bundle for a destination by searching the list under its lock, and falls back to the
// pool when the list has nothing to offer. A bound match wins even when a free bundle stands
// before it, so the whole list is walked before a free one is taken; otherwise one destination
// could hold two bundles. Free only unbinds a bundle and leaves it listed, which is what gives
// later searches their free entries.
Bundle* BundlesInUse::FindLocked(LinkedList<Bundle>& items, const SocketAddress& destination) {
  Bundle* firstFree = nullptr;
  for (Bundle* b = items.First(); b != nullptr; b = items.Next()) {
    if (b->bound && b->destination == destination) return b;
    if (!b->bound && firstFree == nullptr) firstFree = b;
  }
  if (firstFree != nullptr) {
    firstFree->bound = true;
    firstFree->destination = destination;
  }
  return firstFree;
}

Bundle* BundlesInUse::Acquire(const SocketAddress& destination, ObjectPool<Bundle>& pool) {
  {
    LockedList<Bundle>::Guard g(bundles_);
    if (!g) return nullptr;
    if (Bundle* b = FindLocked(g.Items(), destination)) return b;
  }
  // The pool's lock is taken only after this list's is released.
  Bundle* fresh = pool.Take();
  if (fresh == nullptr) return nullptr;
  Bundle* chosen = nullptr;
  bool added = false;
  {
    LockedList<Bundle>::Guard g(bundles_);
    if (g) {
      // Another caller may have bound or freed one meanwhile.
      chosen = FindLocked(g.Items(), destination);
      // The fresh bundle is appended only when the second search also found nothing, and it is
      // bound while the lock is still held, so no other search sees it free.
      if (chosen == nullptr && g->Append(fresh, false)) {
        fresh->bound = true;
        fresh->destination = destination;
        chosen = fresh;
        added = true;
      }
    }
  }
  // Reached with the fresh bundle unused when the lock failed, the second search found one, or the
  // append failed. The guard's scope has ended, so the two locks are not held together.
  if (!added) pool.GiveBack(fresh);
  return chosen;
}

bool BundlesInUse::Free(const SocketAddress& destination) {
  LockedList<Bundle>::Guard g(bundles_);
  if (!g) return false;
  for (Bundle* b = g->First(); b != nullptr; b = g->Next()) {
    if (b->bound && b->destination == destination) {
      b->Free();
      return true;
    }
  }
  return false;
}

// Pops one bundle at a time, so the list's lock is not held by this loop while the pool takes the
// bundle back.
void BundlesInUse::ReturnAll(ObjectPool<Bundle>& pool) {
  while (Bundle* b = bundles_.Pop()) pool.GiveBack(b);
}
