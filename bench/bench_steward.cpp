// Race control: one Steward frame of a ten-car race in the green with the running-order sort
// due, which includes every car's rule check (target at most 20 us median).
#include <benchmark/benchmark.h>

#include "player/plrfile.h"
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

void BM_StewardFrameWithSort(benchmark::State& state) {
  MakeRace();
  Steward& steward = GetSteward();
  EventQueue& local = GetSecondRaceEventQueue();
  int shift = 0;
  for (auto _ : state) {
    // A different order each time, so the sort has work and the order event is posted.
    GetDynMan().GetSlotById(shift)->GetStatus().laps += 1;
    shift = (shift + 1) % 10;
    steward.Update();
    steward.UpdateRunningOrder(true);
    state.PauseTiming();
    local.Clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StewardFrameWithSort)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
