// EventQueue: race events (flags, passes, pit stops...) queued during a frame and handed
// to the managers that react to them.
// Least form: no events exist yet; the race-control subsystem puts the real queue here.
#pragma once

class EventQueue {
 public:
  // Dispatches every queued event in order, then empties the queue.
  void ProcessAll();
  // Hands the frame's events on between DynMan and NetComm.
  static void Flush();
};

// The two race event queues the frame loop processes: the first before the simulation
// steps, the second after them.
EventQueue& GetFirstRaceEventQueue();
EventQueue& GetSecondRaceEventQueue();
