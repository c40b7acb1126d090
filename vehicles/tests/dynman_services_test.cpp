// DynMan's services for the player: the standings text of a car and the telemetry channel
// files of every vehicle definition.
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "race/vehicle_status.h"
#include "replay/telemetry_log.h"
#include "shell/config.h"
#include "tests/unit_support/temp_data_home.h"
#include "vehicles/tests/dynman_fixture.h"
#include "vehicles/vehicle_list.h"

namespace {

constexpr int kRace = 7;
constexpr int kPractice = 1;

// One car's standing for a row; each member is copied by hand into that car's VehicleStatus before
// the text is asked for. Times are in seconds, and a best lap of -1 stands for no lap set.
struct CarState {
  int place;
  int laps;
  int finish;
  float raceTime;
  float bestLap;
  int outReason;
};

TEST_F(DynManTest, FormatRaceTime) {
  // The car the gaps are measured against: place 1, ten laps, 3725.5 s, which formats as
  // 1:02:05.500. A second car on the same lap with 3790.75 s is 65.25 s behind, hence "+1:05.250";
  // with fewer laps only the lap difference shows.
  const CarState leader = {1, 10, VehicleStatus::kRunning, 3725.5f, 92.1f, 0};
  struct Case {
    const char* name;
    int session;
    std::vector<CarState> field;
    int index;
    const char* text;
    int result;
  };
  // The result is 3 for a car shown as a word, disqualified or out, and 0 otherwise, even for a
  // bad index. Disqualification shows in practice too, while being out of the race only counts in
  // the race session. Rounding comes before the split into minutes: 119.9996 s becomes 2:00.000
  // and not 1:60.000.
  const Case kCases[] = {
      {"one lap down", kRace, {leader, {2, 9, VehicleStatus::kRunning, 3600.0f, 93.0f, 0}}, 1, "+1 Lap", 0},
      {"two laps down", kRace, {leader, {2, 8, VehicleStatus::kRunning, 3600.0f, 93.0f, 0}}, 1, "+2 Laps", 0},
      {"on the lead lap", kRace, {leader, {2, 10, VehicleStatus::kRunning, 3790.75f, 93.0f, 0}}, 1, "+1:05.250", 0},
      {"the leader", kRace, {leader}, 0, "1:02:05.500", 0},
      {"best lap outside the race", kPractice, {leader}, 0, "1:32.100", 0},
      {"no best lap", kPractice, {{1, 0, VehicleStatus::kRunning, 0.0f, -1.0f, 0}}, 0, "--:--.---", 0},
      {"rounded to the millisecond", kPractice, {{1, 0, VehicleStatus::kRunning, 0.0f, 119.9996f, 0}}, 0, "2:00.000", 0},
      {"no leader", kRace, {{2, 3, VehicleStatus::kRunning, 300.0f, 93.0f, 0}, {3, 3, VehicleStatus::kRunning, 310.0f, 93.0f, 0}}, 1, "--:--.---", 0},
      {"no lap yet", kRace, {{1, 0, VehicleStatus::kRunning, 0.0f, -1.0f, 0}}, 0, "--:--.---", 0},
      {"disqualified", kPractice, {{1, 5, VehicleStatus::kDisqualified, 0.0f, 90.0f, 0}}, 0, "DQ", 3},
      {"out of the race", kRace, {leader, {2, 4, VehicleStatus::kOutOfRace, 400.0f, 93.0f, 1}}, 1,
       VehicleStatus::GetOutReasonWord(1), 3},
      {"out outside the race", kPractice, {{1, 4, VehicleStatus::kOutOfRace, 400.0f, 93.0f, 1}}, 0, "1:33.000",
       0},
      {"index out of range", kRace, {leader}, 1, "untouched", 0},
      {"negative index", kRace, {leader}, -1, "untouched", 0},
  };
  for (const Case& c : kCases) {
    // One mode-1 car per entry makes list index i the same as slot i, and the vehicle count equals
    // the row's field size. That is why index 1 is out of range in a field of one.
    Field(std::vector<int>(c.field.size(), 1));
    for (size_t i = 0; i < c.field.size(); ++i) {
      VehicleStatus& s = dyn().GetSlot(static_cast<int>(i))->GetStatus();
      s.SetPlace(c.field[i].place);
      s.laps = c.field[i].laps;
      s.finishState = c.field[i].finish;
      s.totalRaceTime = c.field[i].raceTime;
      s.bestLap = c.field[i].bestLap;
      s.outReason = c.field[i].outReason;
    }
    GetGame().SetSession(c.session);
    // Filled beforehand so that the rows with a bad index can show that the buffer was left alone.
    char text[32] = "untouched";
    EXPECT_EQ(dyn().FormatRaceTime(c.index, text, sizeof text), c.result) << c.name;
    EXPECT_STREQ(text, c.text) << c.name;
  }
  // A small buffer is cut with its terminator.
  GetGame().SetSession(kPractice);
  Field({1});
  dyn().GetSlot(0)->GetStatus().bestLap = 92.1f;
  // Five bytes hold four characters and the terminator, so "1:32.100" ends up as "1:32".
  char small[5];
  EXPECT_EQ(dyn().FormatRaceTime(0, small, sizeof small), 0);
  EXPECT_STREQ(small, "1:32");
  GetGame().SetSession(kPractice);
}

TEST_F(DynManTest, TelemetryFilesForEveryDefinition) {
  const TempDataHome home;
  const std::string saved = GetConfig().GetVehiclesDir();
  GetConfig().SetVehiclesDir(VORTREK_DEMO_PATH("/Vehicles/"));
  VehicleList& list = GetVehicleList();
  ASSERT_EQ(list.LoadAll(), 13);
  PlayerFile& profile = GetPlayerFile();
  // The player's own file name here and definition 3 below are values that the generation has to
  // leave as they were; both are compared again after the files are read.
  profile.drivingAids.telemetryFile.Set("mine.spt");
  profile.drivingAids.telemetryRate.Set(20);
  GetDataLogger() = DataLogger();
  dyn().SetTelemetryState(DynMan::kTelemetryRequested);
  Field({0});
  dyn().GetSlotById(0)->SetDefinition(3);
  dyn().Init();
  EXPECT_EQ(dyn().GetTelemetryState(), DynMan::kTelemetryDue);
  // The state goes from requested to due in Init and back to requested in Restart, so a later
  // session start would generate the files again.
  dyn().Restart();
  EXPECT_EQ(dyn().GetTelemetryState(), DynMan::kTelemetryRequested);
  // One closed channel file per definition, named after its vehicle file and the scene,
  // holding that car's header and the channel table; of two definitions with the same file
  // name, the later one's file stays.
  std::map<std::string, int> last;
  // Assigning by name lets a later definition overwrite an earlier index, so each file is compared
  // with the last definition that shares its name.
  for (int n = 0; n < list.GetCount(); ++n) {
    const std::string base = list.GetDefinition(n)->fileName;
    last[base.substr(0, base.rfind('.')) + ".Oval.spt"] = n;
  }
  EXPECT_EQ(last.count("PACECAR.Oval.spt"), 1u);
  for (const auto& [name, n] : last) {
    const VehicleDefinition& definition = *list.GetDefinition(n);
    telemetry_log::Log log;
    std::string error;
    ASSERT_TRUE(telemetry_log::ReadLogFile((home.GameFolder() + name).c_str(), &log, &error)) << name << ": " << error;
    EXPECT_EQ(log.verdict, telemetry_log::Verdict::kValid) << name;
    EXPECT_EQ(log.vehicleFile, definition.filePath) << name;
    EXPECT_EQ(log.channels, telemetry_log::ChannelNames()) << name;
    EXPECT_TRUE(log.records.empty()) << name;
  }
  EXPECT_FALSE(GetDataLogger().IsOpen());
  EXPECT_EQ(dyn().GetSlotById(0)->GetDefinitionIndex(), 3);
  EXPECT_STREQ(dyn().GetSlotById(0)->GetVehicleFile(), list.GetDefinition(3)->filePath.c_str());
  EXPECT_STREQ(profile.drivingAids.telemetryFile.Get(), "mine.spt");
  dyn().SetTelemetryState(DynMan::kTelemetryOff);

  // Without a player nothing is written.
  std::filesystem::remove_all(home.GameFolder());
  GetDataLogger() = DataLogger();
  // Init is deliberately not run: with no mode-0 car it would make slot 0 the player, and this
  // part needs a field without one.
  Field({1});
  dyn().GenerateTelemetryFiles();
  EXPECT_FALSE(std::filesystem::exists(home.GameFolder()));
  profile.drivingAids.telemetryFile.Reset();
  profile.drivingAids.telemetryRate.Reset();
  GetConfig().SetVehiclesDir(saved.c_str());
}

}  // namespace
