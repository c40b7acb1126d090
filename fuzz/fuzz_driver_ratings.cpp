// Fuzzes the drivers' ratings: the game database built from arbitrary text, then the
// ratings loaded in a race with the season's scripted failures for drivers named in it
// (its first top-level records and the season race's "RaceEvents" records).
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
  }
  db.Clear();
  return 0;
}
