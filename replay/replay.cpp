// Replay, least form: every call the lifecycle makes, with no work yet.
#include "replay/replay.h"

#include "presentation/vehgfx.h"
#include "race/event_queue.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

Replay& GetReplay() {
  static Replay manager;
  return manager;
}

void Replay::Setup() {}
void Replay::Init() {}
// A session starts: the tape's sampling stopwatch reads the frame clock's tick source, so in
// play it measures real time and in a harness, whose clock moves one frame step per frame, it
// moves with the frames (one seed records one replay).
void Replay::Restart() { tape_.SetSamplingClock(GetVidMan().GetClock()); }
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

void Replay::SeekTo(double time) {
  DynMan& dyn = GetDynMan();
  const float t = static_cast<float>(time);
  for (int i = 0; i < dyn.GetPaceCarCount(); ++i) {
    if (VehicleSlot* slot = dyn.GetPaceCar(i)) slot->GetVehicle().GetGraphics().ReplayDamage(t);
  }
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    if (VehicleSlot* slot = dyn.GetSlot(i)) slot->GetVehicle().GetGraphics().ReplayDamage(t);
  }
}

bool Replay::GetVehicleState(int slot, double /*time*/, EventRecord* out) const {
  if (slot < 0 || slot >= kStateSlots || !hasState_[slot] || out == nullptr) return false;
  *out = stateRecords_[slot];
  return true;
}

void Replay::SetVehicleState(int slot, const EventRecord* record) {
  if (slot < 0 || slot >= kStateSlots) return;
  hasState_[slot] = record != nullptr;
  if (record != nullptr) stateRecords_[slot] = *record;
}
