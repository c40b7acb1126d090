// Round-trip times by IPv4 address: the last sample, their sum and their count, one entry per
// address made at its first sample. The table holds at most kMaxEntries addresses.
#pragma once

#include <cstdint>

#include "net/transport/connection_record.h"
#include "net/transport/locked_list.h"

struct PingEntry {
  uint32_t address = 0;
  // Milliseconds.
  uint32_t last = 0;
  uint32_t sum = 0;
  uint32_t count = 0;
};

class PingTable {
 public:
  // As many as a session has nodes at most.
  static constexpr uint32_t kMaxEntries = 64;

  // Sets the address's last value, adds it to the sum (held at the largest u32 rather than
  // wrapping) and counts it. False, nothing recorded, when a new address finds the table full
  // or the lock or an entry cannot be had.
  bool Record(uint32_t address, uint32_t roundTripMs);
  // The last value; 0 for an address without entry.
  uint32_t GetLast(uint32_t address);
  // Copies the address's entry; false when it has none.
  bool GetEntry(uint32_t address, PingEntry* out);
  // Zeroes the entry's three values (the entry stays). False when the address has none.
  bool ClearEntry(uint32_t address);
  uint32_t GetCount() { return entries_.GetCount(); }

  LockedList<PingEntry>& List() { return entries_; }

 private:
  static PingEntry* Find(LinkedList<PingEntry>& items, uint32_t address);

  // Owned entries.
  LockedList<PingEntry> entries_;
};

// The ping of session member n: the last value of the address of the member's connection;
// 0 when there is no such member, it has no connection or its address no sample. Takes the
// member list's lock, releases it, then the table's.
uint32_t GetMemberPing(LockedList<SessionMember>& members, PingTable& table, uint32_t n);
