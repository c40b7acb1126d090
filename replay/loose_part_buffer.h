// LoosePartBuffer: the recorded states of loose parts (cones, detached wheels, debris: the
// dynamic-object records of class 1, types 1-6) during playback. One item per object, keyed
// by the record's type and the object's index, holds the two recorded states that bracket
// the buffer's time; each step every item with both states is interpolated at the time and
// handed on to be placed.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "race/event_record.h"

class LoosePartBuffer {
 public:
  // The buffer's time after a reset: before any recording.
  static constexpr float kNoTime = -1e37f;
  // An item missing one of its states is dropped once its last time lies this far away.
  static constexpr float kStaleDistance = 2.5f;

  LoosePartBuffer() = default;
  ~LoosePartBuffer();
  LoosePartBuffer(const LoosePartBuffer&) = delete;
  LoosePartBuffer& operator=(const LoosePartBuffer&) = delete;

  // Empties the buffer (its records back to the pool) and sets its time to kNoTime.
  void Reset();
  // Places a loose-part record by the buffer's time: at or before it, it may become the
  // item's earlier state; after it, its later state (the nearer one is kept). Other records
  // are ignored. False when it was not kept.
  bool Add(const EventRecord& record);
  // Moves the buffer to `time`: a state now on the wrong side of it takes the other's place
  // or is dropped; items missing a state whose last time lies 2.5 s or more away go; every
  // item with both states is interpolated at `time` and handed to `apply`.
  void MoveTo(float time, const std::function<void(const EventRecord&)>& apply);

  float GetTime() const { return time_; }
  int GetItemCount() const;
  // The item of an object: whether it exists and which of its states it holds.
  bool FindItem(int type, int object, bool* hasBefore, bool* hasAfter) const;

 private:
  struct Item {
    bool used = false;
    int type = 0;
    int object = 0;
    EventRecord* before = nullptr;  // from the small record pool
    EventRecord* after = nullptr;
    float lastTime = 0.0f;
  };
  Item* Find(int type, int object);
  void Release(Item& item);

  std::vector<Item> items_;
  std::vector<int> free_;  // indices of unused items
  float time_ = kNoTime;
};
