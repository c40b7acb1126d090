// The recorder's record pools.
#include "replay/record_pool.h"

// The free list is a stack: the record given back last goes out first, its contents uncleared.
EventRecord* RecordPool::Take() {
  if (free_.empty()) {
    blocks_.emplace_back(new EventRecord[static_cast<size_t>(blockSize_)]);
    EventRecord* block = blocks_.back().get();
    // Handed out from the block's start.
    for (int i = blockSize_ - 1; i >= 0; --i) free_.push_back(block + i);
  }
  EventRecord* r = free_.back();
  free_.pop_back();
  return r;
}

// Null is ignored; a record given twice would go out twice.
void RecordPool::Give(EventRecord* record) {
  if (record != nullptr) free_.push_back(record);
}

RecordPool& GetRecordPool() {
  static RecordPool pool(32);
  return pool;
}

// A record given to the other pool skews both GetInUse counts.
RecordPool& GetSmallRecordPool() {
  static RecordPool pool(8);
  return pool;
}
