// RecordPool: the event records the recorder stages, carved from blocks (32 records in the
// shared pool, 8 in the small one) and handed out from a free list, so recording allocates
// only when a pool grows by a whole block. The pools live until the program exits.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "race/event_record.h"

class RecordPool {
 public:
  explicit RecordPool(int blockSize) : blockSize_(blockSize) {}
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // A record from the free list; the pool grows by a block when the list is empty.
  EventRecord* Take();
  // Returns a record taken from this pool.
  void Give(EventRecord* record);

  size_t GetBlockCount() const { return blocks_.size(); }
  size_t GetFreeCount() const { return free_.size(); }
  // Records handed out and not yet returned.
  size_t GetInUse() const { return blocks_.size() * static_cast<size_t>(blockSize_) - free_.size(); }
  int GetBlockSize() const { return blockSize_; }

 private:
  int blockSize_;
  std::vector<std::unique_ptr<EventRecord[]>> blocks_;
  std::vector<EventRecord*> free_;
};

// The shared pool (blocks of 32) and the small pool (blocks of 8).
RecordPool& GetRecordPool();
RecordPool& GetSmallRecordPool();
