// Fuzzes the drivers' ratings: the game database built from arbitrary text, then the
// ratings loaded in a race with the season's scripted failures for drivers named in it
// (its first top-level records and the season race's "RaceEvents" records), and each
// driver's pit plan in every session with fuel and tyre multipliers 0, 1 and 3 (the season
// race's "PitWindow" and "PitStopStrategies").
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/driver.h"
#include "engine/util/record_tree.h"
#include "player/plrfile.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kNamesPerPlace = 4;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RecordTree& db = GetGameDatabase();
  db.Clear();
  db.LoadText(text.c_str(), "fuzz.rcd");
  PlayerFile& profile = GetPlayerFile();
  profile.game.settingsType.Set(1);
  profile.mechanicalFailures.failureRate[1].Set(3);
  GetGame().SetSession(7);

  std::vector<std::string> names;
  for (int b = 0; b < RecordTree::kBuckets; ++b) {
    int n = 0;
    for (RecordNode* r = db.BucketHead(b); r != nullptr && n < kNamesPerPlace; r = r->NextSibling(), ++n)
      names.emplace_back(r->GetName());
  }
  if (const RecordNode* events = db.FindPath("SeasonRaces\\Oval\\RaceEvents")) {
    int n = 0;
    for (RecordNode* r = events->FirstChild(); r != nullptr && n < kNamesPerPlace; r = r->NextSibling(), ++n)
      names.emplace_back(r->GetName());
  }
  for (const std::string& name : names) {
    VehicleSlot car;
    car.SetDriverName(name.c_str());
    car.LoadRatings();
    for (float r : {car.speedRating, car.concentration, car.fitness, car.intimidation, car.status, car.courtesy})
      Check(r >= 0.0f && r <= 1.0f);
    Check(car.aggression >= 0.01f && std::isfinite(car.aggression));
    Check(std::isfinite(car.effectivePace) && car.effectivePace <= 1.0f);
    for (int i = 0; i < Driver::kScriptedEvents; ++i) Check(car.GetScriptedEvent(i).lap >= -1);
    car.GetVehicle().SetControlMode(kModeSimplified, 0);
    for (int session = 0; session <= 8; ++session) {
      GetGame().SetSession(session);
      for (int fuel : {0, 1, 3}) {
        for (int tyres : {0, 1, 3}) {
          profile.game.fuelConsumptionMultiplier[0].Set(fuel);
          profile.game.tireWearMultiplier[0].Set(tyres);
          car.PlanPitStrategy();
          Check(car.pit.stopCount >= 0 && car.pit.stopCount <= 4);
          Check(std::isfinite(car.pit.startingFuel) && std::isfinite(car.pit.fuelPerLap));
          for (const Driver::PlanEntry& e : car.pit.entries) Check(std::isfinite(e.fuel));
        }
      }
    }
    GetGame().SetSession(7);
  }
  db.Clear();
  return 0;
}
