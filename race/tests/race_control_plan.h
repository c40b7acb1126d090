// The race-control harness races: ten computer cars with the demo's race cars, every start
// option off (the countdown at once, then the pace lap behind the pace car), "Flag Rules" 2
// and the results file on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "player/plrfile.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace race_control_plan {

constexpr int kCars = 10;

// The demo's ten race cars, one per slot.
inline std::vector<std::string> DemoRaceCars() {
  return {"CAR03", "CAR08", "CAR11", "CAR17", "CAR24", "CAR31", "CAR42", "CAR48", "CAR55", "CAR88"};
}

inline harness::SessionPlan TenCarRace(int laps) {
  harness::SessionPlan plan{std::vector<int>(kCars, kModeSimplified)};
  plan.sessionType = race::kRace;
  plan.raceControl = true;
  plan.definitions = DemoRaceCars();
  plan.beforeInit = [laps] {
    PlayerFile& p = GetPlayerFile();
    p.game.raceLaps[0].Set(laps);
    p.raceConditions.reconnaissance[0].Set(0);
    p.raceConditions.gridWalkthrough[0].Set(0);
    p.raceConditions.formationLap[0].Set(0);
    p.raceConditions.flagRules[0].Set(2);
    p.game.outputRaceStatistics.Set(true);
  };
  return plan;
}

// Runs frames until `done` holds or `seconds` of game time pass.
inline void RunUntil(harness::RaceHarness& h, double seconds, const std::function<bool()>& done,
                     const harness::FrameCallback& each = {}) {
  const double end = GetVidMan().GetGameTime() + seconds;
  bool finished = false;
  h.RunWhile([&] { return !finished && GetVidMan().GetGameTime() < end; },
             [&](harness::RaceHarness& game) {
               finished = done();
               return each ? each(game) : harness::RaceHarness::kGoOn;
             });
}

inline VehicleSlot& Slot(int id) { return *GetDynMan().GetSlotById(id); }
inline VehicleStatus& Status(int id) { return Slot(id).GetStatus(); }

// Whether a race-control light's box and glow are both in the scene and both show the light's
// state as their texture's frame (the first section of each: the lamps, the glow quad).
inline testing::AssertionResult ShowsItsState(const StewardLight& light) {
  for (const Instance* instance : {light.GetLight(), light.GetGlow()}) {
    if (instance == nullptr) return testing::AssertionFailure() << "an instance is missing";
    const Mesh* mesh = instance->FirstMesh();
    if (mesh == nullptr || mesh->sections.empty()) return testing::AssertionFailure() << "no mesh";
    const int frame = mesh->sections[0].textureFrame;
    if (frame != light.GetState() || instance->GetDisplayState() != light.GetState()) {
      return testing::AssertionFailure() << "state " << light.GetState() << " shown as frame " << frame;
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace race_control_plan
