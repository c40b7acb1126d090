// EventQueue: append, read, process and clear, and the frame step in which every car
// posts its state.
#include "race/event_queue.h"

#include <algorithm>

#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_iterator.h"
#include "vehicles/vehicle_slot.h"

EventQueue::EventQueue() : slots_(new EventRecord[kSlots]) {}

EventQueue& GetFirstRaceEventQueue() {
  // Never destroyed: cars torn down at program end may still post.
  static EventQueue* queue = new EventQueue;
  return *queue;
}

EventQueue& GetSecondRaceEventQueue() {
  static EventQueue* queue = new EventQueue;
  return *queue;
}

EventRecord& EventQueue::Append() {
  // count_ falls as ProcessAll consumes records, but end_ returns to 0 only in Clear, so end_ is
  // what bounds appends made by handlers: with 1000 appended and 400 processed, only 23 more fit.
  if (count_ < kCapacity && end_ < kCapacity) {
    ++count_;
    return slots_[end_++];
  }
  ++drops_;
  if (!dropTraced_) {
    dropTraced_ = true;
    TRACE(1, "Race event queue full (%d events): events are lost this frame", count_);
  }
  // end_ is 1023 here, still a valid index, and since it does not advance, no reader or dispatch
  // loop reaches this record.
  return slots_[end_];
}

bool EventQueue::GetNext(EventRecord& out) {
  if (cursor_ != end_) {
    out.CopyFrom(slots_[cursor_]);
    ++cursor_;
    return true;
  }
  cursor_ = first_;
  return false;
}

void EventQueue::ProcessAll() {
  while (first_ != end_) {
    // With dispatched_ at 3 and end_ at 5, records 0 to 2 are only dropped, while 3 and 4 reach
    // the handler.
    if (first_ >= dispatched_) Dispatch(slots_[first_]);
    ++first_;
    --count_;
  }
  Clear();
}

void EventQueue::DispatchPending() {
  // The index advances before the handler runs, so a nested call starts at the next record.
  for (dispatched_ = std::max(dispatched_, first_); dispatched_ != end_;) Dispatch(slots_[dispatched_++]);
}

void EventQueue::Dispatch(const EventRecord& record) {
  if (handler_) {
    handler_(record);
  } else {
    record.Dispatch();
  }
}

void EventQueue::Clear() {
  // drops_ is kept because it totals the whole run.
  count_ = first_ = end_ = cursor_ = dispatched_ = 0;
  dropTraced_ = false;
}

void EventQueue::PostVehicleStates() {
  DynMan& dyn = GetDynMan();
  VehicleIterator it;
  for (int id = it.First(); !it.AtEnd(); id = it.Next()) {
    if (VehicleSlot* slot = dyn.GetSlotById(id)) slot->QueueStateRecord(*this);
  }
}
