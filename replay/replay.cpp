// Replay, least form: every call the lifecycle makes, with no work yet.
#include "replay/replay.h"

#include "race/event_queue.h"

Replay& GetReplay() {
  static Replay manager;
  return manager;
}

void Replay::Setup() {}
void Replay::Init() {}
void Replay::Restart() {}
void Replay::Post() {}
void Replay::Exit() {}
void Replay::FrameStart() {}
void Replay::AfterReceive() {}
void Replay::FrameEnd() {
  EventQueue& local = GetSecondRaceEventQueue();
  recorded_.clear();
  local.Rewind();
  EventRecord r;
  while (local.GetNext(r)) recorded_.push_back(r);
}
void Replay::GetRecordedKeys(uint8_t keys[256]) const {
  for (int i = 0; i < 256; ++i) keys[i] = 0;
}
