// EventQueue, least form: the frame loop's calls, with no events yet.
#include "race/event_queue.h"

EventQueue& GetFirstRaceEventQueue() {
  static EventQueue queue;
  return queue;
}

EventQueue& GetSecondRaceEventQueue() {
  static EventQueue queue;
  return queue;
}

void EventQueue::ProcessAll() {}
void EventQueue::Flush() {}
