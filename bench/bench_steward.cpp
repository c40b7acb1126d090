// Race control: one Steward frame of a ten-car race in the green with the running-order sort
// due, which includes every car's rule check (target at most 20 us median), and one under a
// caution's first phase with the order check of every car (target at most 30 us median).
#include <benchmark/benchmark.h>

#include "player/plrfile.h"
#include "race/caution_lineup.h"
#include "race/event_queue.h"
#include "race/steward.h"
#include "shell/game.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Ten computer-driven cars on different laps and lap distances.
void MakeRace() {
  DynMan& dyn = GetDynMan();
  dyn.ResetSlots();
  GetGame().SetSession(7);
  for (int i = 0; i < 10; ++i) {
    VehicleSlot& slot = *dyn.GetSlotById(i);
    slot.GetVehicle().SetControlMode(kModeSimplified, 0);
    VehicleStatus& s = slot.GetStatus();
    s.Reset();
    s.laps = i % 3;
    s.SetLineState(i % 3);
    s.SetLapDistance(100.0f * static_cast<float>(i));
    s.SetPlace(10 - i);
  }
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  GetGame().SetSessionPhase(5);
}

// Steward frames with the order sort forced; `change` moves car n first, so the sort has work
// and the order event is posted. The posted events are cleared outside the timing.
template <typename Change>
void RunStewardFrames(benchmark::State& state, Change change) {
  Steward& steward = GetSteward();
  EventQueue& local = GetSecondRaceEventQueue();
  int shift = 0;
  for (auto _ : state) {
    change(GetDynMan().GetSlotById(shift)->GetStatus(), shift);
    shift = (shift + 1) % 10;
    steward.Update();
    steward.Step();
    steward.UpdateRunningOrder(true);
    state.PauseTiming();
    local.Clear();
    state.ResumeTiming();
  }
}

void BM_StewardFrameWithSort(benchmark::State& state) {
  MakeRace();
  RunStewardFrames(state, [](VehicleStatus& s, int) { s.laps += 1; });
}
BENCHMARK(BM_StewardFrameWithSort)->Repetitions(5)->ReportAggregatesOnly(true);

// Caution phase 1: the incident scan drives the caution, the order is sorted every frame and
// every car, counting caution laps in the line-up, has its order checked.
void BM_StewardFrameUnderCaution(benchmark::State& state) {
  MakeRace();
  Steward& steward = GetSteward();
  GetGame().SetSessionPhase(6);
  steward.SetCautionPhase(Steward::kCautionDetected, 0);
  CautionLineup& lineup = GetCautionLineup();
  for (int place = 0; place < 10; ++place) {
    VehicleSlot& slot = *GetDynMan().GetSlotById(9 - place);
    slot.GetVehicle().SetMotion(slot.GetVehicle().GetPosition(), slot.GetVehicle().GetOrientation(),
                                Vec3f(0.0f, 0.0f, -30.0f));
    slot.GetStatus().SetCautionCount(true);
    lineup.AddCar(9 - place, 1.0f);
  }
  RunStewardFrames(state, [](VehicleStatus& s, int n) { s.SetLapDistance(100.0f * static_cast<float>(n) + 1.0f); });
  lineup.Clear();
  steward.SetCautionPhase(Steward::kCautionGreen, 0);
}
BENCHMARK(BM_StewardFrameUnderCaution)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
