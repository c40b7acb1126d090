// A LinkedList shared between the game thread and the network thread, guarded by its own
// recursive lock. Every operation takes the lock for its whole run and releases it before it
// returns; when the lock cannot be had within the list's time-out the operation gives its
// empty value (0, false or null) and leaves the list untouched.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "net/transport/linked_list.h"

template <class T>
class LockedList {
 public:
  // The starting time-out: wait as long as it takes.
  static constexpr uint32_t kNoTimeLimit = 0xFFFFFFFFu;

  LockedList() : created_(true) {}
  LockedList(const LockedList&) = delete;
  LockedList& operator=(const LockedList&) = delete;

  // Waits for the lock up to the stored time-out. The same thread may lock again; each
  // successful Lock needs its Unlock.
  bool Lock() {
    if (!created_) return false;
    const uint32_t timeoutMs = timeoutMs_.load(std::memory_order_relaxed);
    if (timeoutMs == kNoTimeLimit) {
      mutex_.lock();
      return true;
    }
    return mutex_.try_lock_for(std::chrono::milliseconds(timeoutMs));
  }
  void Unlock() { mutex_.unlock(); }

  uint32_t GetTimeoutMs() const { return timeoutMs_.load(std::memory_order_relaxed); }
  void SetTimeoutMs(uint32_t timeoutMs) { timeoutMs_.store(timeoutMs, std::memory_order_relaxed); }
  bool IsCreated() const { return created_; }

  // Holds the lock for a scope (when it could be had) and gives the list itself: the way to
  // walk with the cursor or to run several list operations as one.
  class Guard {
   public:
    explicit Guard(LockedList& list) : list_(list), held_(list.Lock()) {}
    ~Guard() {
      if (held_) list_.Unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    bool Held() const { return held_; }
    explicit operator bool() const { return held_; }
    LinkedList<T>& Items() { return list_.items_; }
    LinkedList<T>* operator->() { return &list_.items_; }

   private:
    LockedList& list_;
    bool held_;
  };

  bool Append(T* item, bool owns) {
    Guard g(*this);
    return g && items_.Append(item, owns);
  }
  bool Remove(const T* item, bool keepItem) {
    Guard g(*this);
    return g && items_.Remove(item, keepItem);
  }
  bool RemoveHead() {
    Guard g(*this);
    return g && items_.RemoveHead();
  }
  T* GetEntry(uint32_t n) {
    Guard g(*this);
    return g ? items_.GetEntry(n) : nullptr;
  }
  uint32_t GetCount() {
    Guard g(*this);
    return g ? items_.GetCount() : 0;
  }
  bool Clear() {
    Guard g(*this);
    if (g) items_.Clear();
    return g.Held();
  }

  // Queue use: the item goes to the tail without being owned, and leaves from the head alive.
  bool Push(T* item) { return Append(item, false); }
  T* Pop() {
    Guard g(*this);
    return g ? items_.PopHead() : nullptr;
  }

 private:
  std::recursive_timed_mutex mutex_;
  std::atomic<uint32_t> timeoutMs_{kNoTimeLimit};
  const bool created_;
  LinkedList<T> items_;
};
