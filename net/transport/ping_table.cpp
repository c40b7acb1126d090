// The ping table.
#include "net/transport/ping_table.h"

#include <memory>
#include <new>

// Walks the list with its own First/Next cursor, so the caller must hold the list's lock. The
// entry returned may be used only as long as that guard lives.
PingEntry* PingTable::Find(LinkedList<PingEntry>& items, uint32_t address) {
  for (PingEntry* e = items.First(); e != nullptr; e = items.Next()) {
    if (e->address == address) return e;
  }
  return nullptr;
}

bool PingTable::Record(uint32_t address, uint32_t roundTripMs) {
  LockedList<PingEntry>::Guard g(entries_);
  if (!g) return false;
  PingEntry* e = Find(g.Items(), address);
  if (e == nullptr) {
    if (g->GetCount() >= kMaxEntries) return false;
    // `fresh` keeps the entry until Append has taken it; a refused append deletes it here.
    std::unique_ptr<PingEntry> fresh(new (std::nothrow) PingEntry{address, 0, 0, 0});
    if (!fresh || !g->Append(fresh.get(), true)) return false;
    e = fresh.release();
  }
  e->last = roundTripMs;
  // Compared before adding, as the sum itself would wrap: a sum of 4294967290 and a sample of 10
  // give 10 > 5, so the sum becomes 4294967295.
  e->sum = roundTripMs > UINT32_MAX - e->sum ? UINT32_MAX : e->sum + roundTripMs;
  ++e->count;
  return true;
}

uint32_t PingTable::GetLast(uint32_t address) {
  PingEntry entry;
  return GetEntry(address, &entry) ? entry.last : 0;
}

bool PingTable::GetEntry(uint32_t address, PingEntry* out) {
  LockedList<PingEntry>::Guard g(entries_);
  if (!g) return false;
  const PingEntry* e = Find(g.Items(), address);
  if (e == nullptr) return false;
  *out = *e;
  return true;
}

bool PingTable::ClearEntry(uint32_t address) {
  LockedList<PingEntry>::Guard g(entries_);
  if (!g) return false;
  PingEntry* e = Find(g.Items(), address);
  if (e == nullptr) return false;
  // The address stays, so the entry still fills one of the kMaxEntries places and the next sample
  // finds it again.
  e->last = 0;
  e->sum = 0;
  e->count = 0;
  return true;
}

uint32_t GetMemberPing(LockedList<SessionMember>& members, PingTable& table, uint32_t n) {
  uint32_t address = 0;
  {
    LockedList<SessionMember>::Guard g(members);
    if (!g) return 0;
    const SessionMember* member = g->GetEntry(n);
    // The link is cleared under this lock before a dropped connection is reset, so the
    // record it points at is still this member's.
    if (member == nullptr || member->connection == nullptr) return 0;
    address = member->connection->nodeAddress.GetAddress();
  }
  // The table is asked after the member guard has ended, so the two locks are never held together.
  return table.GetLast(address);
}
