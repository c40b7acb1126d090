// Fuzzes the Steward's session set-up: the game database built from arbitrary text (session
// keys, "Start" times, speeds, day names), then Restart for the session type and race-start
// options the first byte picks. The Steward's values must stay sound.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/util/record_tree.h"
#include "player/plrfile.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "shell/game.h"
#include "shell/game_database.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  RecordTree& db = GetGameDatabase();
  db.Clear();
  db.LoadText(text.c_str(), "fuzz.gdb");
  PlayerFile& profile = GetPlayerFile();
  profile.raceConditions.reconnaissance[0].Set((pick >> 4) & 1);
  profile.raceConditions.gridWalkthrough[0].Set((pick >> 5) & 1);
  profile.raceConditions.formationLap[0].Set((pick >> 6) & 1);
  GetGame().SetSession(pick % 9);
  Steward& steward = GetSteward();
  steward.Restart();
  const float* pit = steward.GetPitRoadSpeedLimit();
  Check(std::isfinite(*pit) && *pit > 0.0f);
  Check(std::isfinite(steward.GetFormationSpeed()) && steward.GetFormationSpeed() > 0.0f);
  Check(std::strlen(steward.GetDayName()) <= 11);
  Check(std::isfinite(steward.GetTimeOfDay()) && steward.GetTimeOfDay() >= 0.0f);
  Check(std::isfinite(steward.GetRaceLengthFactor()));
  Check(steward.GetRaceLength() >= 0);
  Check(steward.GetEndTime() >= steward.GetStartTime() || steward.GetStartTime() == race::kNever);
  Check(GetGame().GetSessionPhase() >= 0 && GetGame().GetSessionPhase() <= Steward::kMaxSessionPhase);
  db.Clear();
  return 0;
}
