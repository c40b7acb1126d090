// The season folder: game.gdb with the season's race order, driver records ("*.rcd", one
// file per team folder) and the pit crews ("*.pit"), in the record syntax; and the demo
// oval's season race in the scene's own Oval.gdb.
#include <cstdio>
#include <string>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_championship_screens.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_drivers.h"
#include "tools/lib/demo_readouts.h"
#include "tools/lib/demo_waypoints.h"
#include "tools/lib/track_description.h"

namespace {

std::string DriverRecord(const demo_drivers::Driver& d, int qualifyingAbility) {
  char ability[48] = "";
  if (qualifyingAbility > 0) std::snprintf(ability, sizeof ability, "  QualifyingAbility=%.2f\n", qualifyingAbility / 100.0);
  return std::string(d.first) + " " + d.last + "\n{\n" + ability +
         "  Speed=" + std::to_string(d.speed) + "\n" +
         "  Aggression=" + std::to_string(d.aggression) + "\n" +
         "  Concentration=" + std::to_string(d.concentration) + "\n" +
         "  Fitness=" + std::to_string(d.fitness) + "\n" +
         "  Intimidation=50\n  Status=50\n  Courtesy=60\n  Crash=5\n  CompletedLaps%=95\n" +
         demo_readouts::DriverStatsKeys(d) + "}\n";
}

// The demo field's best lap in the ten-car ten-lap race (s) with the cars' descriptions in
// grid order, and the liveries the race names for some of the cars.
std::string QualifyingAndSchemes() {
  using namespace demo_drivers;
  std::string out = "  Qualifying=29.8\n  {\n";
  for (int i = 0; i < kDriverCount; ++i) out += "    " + Description(i) + "\n";
  out += "  }\n  PaintSchemes\n  {\n";
  for (int i = 0; i < kDriverCount; ++i) {
    if (kRaceSchemes[i] != nullptr) out += "    " + Description(i) + "=" + kRaceSchemes[i] + "\n";
  }
  return out + "  }\n";
}

// The computer drivers' pit plans: "PitWindow", the laps a full tank lasts, and in
// "PitStopStrategies" each demo driver's stops (the count, then the laps from the fourth
// character): one stop at half the season's 20 laps.
std::string PitPlans() {
  using namespace demo_drivers;
  std::string out = "  PitWindow=" + std::to_string(demo_car_physics::OvalTankLaps()) + "\n  PitStopStrategies\n  {\n";
  for (int i = 0; i < kDriverCount; ++i) out += std::string("    ") + kDrivers[i].first + " " + kDrivers[i].last + "=1: 10\n";
  return out + "  }\n";
}

// The oval's six segment keys: where the description's turns begin, are halfway and end.
std::string SegmentKeys() {
  static const char* const kKeys[] = {"Turn 1", "Turn 2", "Back Straight", "Turn 3", "Turn 4", "Front Straight"};
  const std::vector<double> fractions = demo_waypoints::SegmentFractions(track::TrackDescription());
  std::string out;
  for (size_t i = 0; i < fractions.size(); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "  %s=%.6f\n", kKeys[i], fractions[i]);
    out += line;
  }
  return out;
}

// The championship points of places 1 to 43: 180 for a win, then 5 fewer a place down to
// sixth, 4 fewer down to eleventh and 3 fewer after that.
std::string SeasonScoringInfo() {
  std::string out = "SeasonScoringInfo\n{\n";
  int points = 180;
  for (int place = 1; place <= 43; ++place) {
    out += "  Place" + std::to_string(place) + "=" + std::to_string(points) + "\n";
    points -= place < 6 ? 5 : (place < 11 ? 4 : 3);
  }
  return out + "}\n";
}

bool WriteSeason(GenContext& ctx) {
  const std::string gdb =
      "// Vortrek demo season: one race on the demo oval.\n"
      "DefaultScoring\n"
      "{\n"
      "  FormationSpeedMPH=80\n"
      "  RacePitMPH=55\n"
      "  NormalPitMPH=55\n"
      "  RaceLaps=20\n"
      "}\n"
      "RaceOrder\n"
      "{\n"
      "  Oval=1\n"
      "}\n" +
      SeasonScoringInfo() +
      // The setups a new track folder of the garage library starts with, from the save
      // folder (the demo setups, tools/lib/demo_setups.h).
      "Circuit_Settings_Folder_Create_Actions\n"
      "{\n"
      "  Oval\n"
      "  {\n"
      "    Copy=OvalQualify.svm\n"
      "    Default=OvalRace.svm\n"
      "    AI=OvalAI.svm\n"
      "  }\n"
      "}\n";
  if (!GenWriteFile(ctx.Path("Season04/game.gdb"), gdb)) return false;
  // The oval's season race lies in the scene's own ".gdb": the scene list merges it under
  // "SeasonRaces" and keeps its checksum.
  const std::string ovalGdb =
      std::string(
          "Oval\n"
          "{\n"
      "  EventName=Vortrek Demo 200\n"
      "  Location=Harbor Falls\n"
      "  TrackName=Demo Oval\n"
      "  VenueName=Harbor Falls Speedway\n"
      "  Track Type=Speedway\n"
      // The pre-race show's jets pass over the pit lane ("NO" would keep them away).
      "  Jet Flyover=Pair\n"
      "  Length=1.5 km\n"
      "  SettingsFolder=Oval\n"
      "  Average Day Temp=78\n"
      "  Average Rain=0.2\n"
      "  RestrictorPlate=0\n"
      "  TireWearToTakeHighLine=0.8\n"
      // The commentary's track introduction: the demo speech answers track 3, race 1.
      "  CommTrackID=3\n"
      "  CommRaceNum=1\n"
      // The full race (the profile's "Race Length" scales laps and minutes) and qualifying.
      "  QualifyLaps=2\n"
      "  QualifyTime=20\n"
      "  RaceLaps=200\n" + demo_readouts::OvalStatsKeys() + demo_championship::OvalSeasonKeys() +
      "  RaceTime=120\n"
      // The sessions' days and start times; practice 1 lasts 30 minutes. AIRaceTimeMid is
      // the demo field's mean lap in the harness's 10-lap race.
      "  Practice1Day=Friday\n"
      "  Practice1Start=10:30:00\n"
      "  Practice1Duration=30\n"
      "  QualifyDay=Friday\n"
      "  QualifyStart=16:00:00\n"
      "  RaceDay=Sunday\n"
      "  RaceStart=14:00:00\n"
      "  AIRaceTimeMid=32.5\n"
      // The simulated sessions' lap model without driven laps: slow above mid above fast
      // and the field's spread (s).
      "  AIRaceTimeSlow=34.0\n"
      "  AIRaceTimeFast=31.0\n"
      "  Variance=0.6\n"
      // The weather a race takes with the profile's "Weather" 1: the full race turns from
      // clear to rain over its first two minutes; a race of a quarter length or less starts
      // overcast and rains after one minute.
      "  Weather\n"
      "  {\n"
      "    Race\n"
      "    {\n"
      "      Conditions=Clear\n"
      "      AmbientTemp=Warm\n"
      "      Minute=2\n"
      "      {\n"
      "        Conditions=Rain\n"
      "      }\n"
      "    }\n"
      "    Race=25\n"
      "    {\n"
      "      Conditions=Overcast\n"
      "      TrackWetness=Dry\n"
      "      AmbientTemp=22\n"
      "      Minute=1\n"
      "      {\n"
      "        Conditions=Rain\n"
      "        AmbientTemp=19\n"
      "      }\n"
      "    }\n"
      "  }\n") +
      SegmentKeys() + QualifyingAndSchemes() + PitPlans() + "}\n";
  if (!GenMakeDirs(ctx.Path("Tracks/Oval")) || !GenWriteFile(ctx.Path("Tracks/Oval/Oval.gdb"), ovalGdb)) {
    return false;
  }

  // Two team folders, so the season scan merges files from subfolders too.
  std::string teamA, teamB;
  for (int i = 0; i < demo_drivers::kDriverCount; ++i) {
    const demo_drivers::Driver& d = demo_drivers::kDrivers[i];
    (std::string(d.team) == "Apex" ? teamA : teamB) += DriverRecord(d, demo_drivers::kQualifyingAbility[i]);
  }
  if (!GenWriteFile(ctx.Path("Season04/Teams/Apex/Apex.rcd"), teamA)) return false;
  if (!GenWriteFile(ctx.Path("Season04/Teams/Bolt/Bolt.rcd"), teamB)) return false;

  const std::string pit =
      "PitCrews\n"
      "{\n"
      "  Apex\n  {\n    TireChangeTime=13.5\n    FuelTime=11.0\n  }\n"
      "  Bolt\n  {\n    TireChangeTime=14.0\n    FuelTime=11.5\n  }\n"
      "}\n";
  return GenWriteFile(ctx.Path("Season04/Demo.pit"), pit);
}

}  // namespace

VORTREK_GEN_STEP("season", 20, WriteSeason);
