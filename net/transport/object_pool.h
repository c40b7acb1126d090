// A pool of objects made in blocks and handed out from a free stack (last given back, first
// taken). Taking from an empty stack first makes one more block; blocks live until the pool
// is destroyed, so a pool never shrinks and an object's address stays valid. The blocks and
// the free stack are guarded by the block list's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "net/transport/locked_list.h"

template <class T>
class ObjectPool {
 public:
  // Makes `count` default-built objects; null when they cannot be had.
  using BlockAllocator = std::function<std::unique_ptr<T[]>(uint32_t count)>;
  // Brings a given-back object to its fresh state.
  using Resetter = void (*)(T&);

  // The first block holds `firstBlock` objects (made now unless `fillLater`), every further
  // one `nextBlock`.
  ObjectPool(uint32_t firstBlock, uint32_t nextBlock, bool fillLater = false, Resetter reset = nullptr,
             BlockAllocator allocate = nullptr)
      : firstBlock_(firstBlock == 0 ? 1 : firstBlock),
        nextBlock_(nextBlock == 0 ? 1 : nextBlock),
        reset_(reset),
        allocate_(allocate ? std::move(allocate) : BlockAllocator(AllocateBlock)) {
    if (!fillLater) {
      typename LockedList<Block>::Guard g(blocks_);
      Grow();
    }
  }
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  // The object given back last, or a new block's first object when none is free. Null, the
  // pool as it was, when the lock or a new block cannot be had.
  T* Take() {
    typename LockedList<Block>::Guard g(blocks_);
    if (!g) return nullptr;
    if (free_.empty() && !Grow()) return nullptr;
    T* object = free_.back();
    free_.pop_back();
    return object;
  }

  // Resets the object and puts it on the free stack. False, the object not taken, for null,
  // when the lock cannot be had, or when every object is already free (a second give-back).
  bool GiveBack(T* object) {
    if (object == nullptr) return false;
    if (reset_ != nullptr) reset_(*object);
    typename LockedList<Block>::Guard g(blocks_);
    if (!g || free_.size() >= objectCount_) return false;
    // Never allocates: the stack's capacity was made for every object when its block was.
    free_.push_back(object);
    return true;
  }

  uint32_t GetBlockCount() { return blocks_.GetCount(); }
  uint32_t GetObjectCount() {
    typename LockedList<Block>::Guard g(blocks_);
    return g ? objectCount_ : 0;
  }
  uint32_t GetFreeCount() {
    typename LockedList<Block>::Guard g(blocks_);
    return g ? static_cast<uint32_t>(free_.size()) : 0;
  }

  uint32_t GetTimeoutMs() const { return blocks_.GetTimeoutMs(); }
  void SetTimeoutMs(uint32_t timeoutMs) { blocks_.SetTimeoutMs(timeoutMs); }

 private:
  struct Block {
    std::unique_ptr<T[]> objects;
  };

  static std::unique_ptr<T[]> AllocateBlock(uint32_t count) {
    try {
      return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
    } catch (const std::bad_alloc&) {
      // A constructor that could not get its own memory.
      return nullptr;
    }
  }

  // Adds one block and pushes all its objects; the caller holds the lock. False, nothing
  // changed, when any part of it cannot be had.
  bool Grow() {
    const uint32_t count = blocksMade_ == 0 ? firstBlock_ : nextBlock_;
    std::unique_ptr<T[]> objects = allocate_(count);
    if (!objects) return false;
    std::unique_ptr<Block> block(new (std::nothrow) Block{std::move(objects)});
    if (!block) return false;
    try {
      free_.reserve(static_cast<size_t>(objectCount_) + count);
    } catch (const std::bad_alloc&) {
      return false;
    }
    T* first = block->objects.get();
    if (!blocks_.Append(block.get(), true)) return false;
    block.release();
    ++blocksMade_;
    objectCount_ += count;
    // Pushed last to first, so that the block is handed out in order.
    for (uint32_t i = count; i-- > 0;) free_.push_back(first + i);
    return true;
  }

  const uint32_t firstBlock_;
  const uint32_t nextBlock_;
  const Resetter reset_;
  const BlockAllocator allocate_;
  LockedList<Block> blocks_;
  std::vector<T*> free_;
  uint32_t objectCount_ = 0;
  uint32_t blocksMade_ = 0;
};
