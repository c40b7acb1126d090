// EventQueue: race events collected during a frame and handed, oldest first, to the
// dispatcher. The incoming queue holds what the network delivers, processed before pit
// road, the AI and the Steward run; the local queue holds what this machine posts during the
// frame, read by the network send step and the replay recorder and processed last. A replay
// being played back queues its events into the local queue at the frame's start and has it
// processed at once.
//
// 1024 record slots of which 1023 are counted. Posters append and fill the record in place.
// A full queue hands out the uncounted slot at its end as scratch, so the event is lost; the
// end never moves past the last slot, even while handlers append during processing. Lost
// events are counted and the first of each frame is traced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "race/event_record.h"

class EventQueue {
 public:
  static constexpr int kSlots = 1024;
  static constexpr int kCapacity = kSlots - 1;

  EventQueue();
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // The slot to fill: the next counted slot, or the scratch slot at the end when the queue
  // is full.
  EventRecord& Append();
  // Copies the record at the readers' cursor into `out` and moves on: true. At the end the
  // cursor goes back to the first unprocessed record and the answer is false.
  bool GetNext(EventRecord& out);
  void Rewind() { cursor_ = first_; }
  // Dispatches every record, oldest first, reading the end again after each one, so records
  // that handlers append are dispatched in the same pass; then empties the queue. Records
  // DispatchPending already handed on are not dispatched again.
  void ProcessAll();
  // Dispatches the records not yet dispatched, as ProcessAll does, but keeps them for the
  // readers (the network's sender, the replay's recorder) until ProcessAll or Clear. A frame
  // that steps several whole-field ticks hands each tick's events on before the next.
  void DispatchPending();
  // Empties the queue without dispatching anything.
  void Clear();
  // Every car in the in-use list, then the pace car, posts its full state into this queue
  // (each car decides by its control mode and send interval whether it posts).
  void PostVehicleStates();

  int GetCount() const { return count_; }
  int GetFirstIndex() const { return first_; }
  int GetEndIndex() const { return end_; }
  int GetCursorIndex() const { return cursor_; }
  // Events lost to a full queue since the program started.
  long GetDropCount() const { return drops_; }
  const EventRecord& GetSlot(int i) const { return slots_[i & (kSlots - 1)]; }

  // Tests and tools may take the records instead of the dispatcher; null restores it.
  using Handler = std::function<void(const EventRecord&)>;
  void SetHandler(Handler handler) { handler_ = std::move(handler); }

 private:
  void Dispatch(const EventRecord& record);

  int count_ = 0;
  int first_ = 0;
  int end_ = 0;
  int cursor_ = 0;
  int dispatched_ = 0;  // records before this one were dispatched by DispatchPending
  long drops_ = 0;
  bool dropTraced_ = false;
  Handler handler_;
  std::unique_ptr<EventRecord[]> slots_;
};

// The incoming queue (what the network delivers) and the local queue (this machine's
// events, and a replay's while it plays back), both made on first use.
EventQueue& GetFirstRaceEventQueue();
EventQueue& GetSecondRaceEventQueue();
