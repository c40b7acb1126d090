// The shared telemetry page in the headless harness: while the player's car laps the demo oval
// under the oval driver, the page reader, started as an outside program on the harness's page,
// sees the car move and its laps count up; after the game's Exit the page is gone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "dynamics/hdvehicle.h"
#include "race/vehicle_status.h"
#include "replay/tests/flying_lap.h"
#include "replay/tests/run_program.h"
#include "tests/harness/race_harness.h"

namespace {

using harness::RaceHarness;
using telemetry_test::RunProgram;
using telemetry_test::TelemetryProgram;

// One copy of the page as the reader prints it: key=value pairs.
std::map<std::string, std::string> ReadPage(const std::string& name) {
  const telemetry_test::ProgramResult r = RunProgram({TelemetryProgram(), "page", name, "--count", "1"});
  EXPECT_EQ(r.status, 0) << r.out;
  std::map<std::string, std::string> fields;
  std::istringstream in(r.out.substr(0, r.out.find('\n')));
  std::string pair;
  while (in >> pair) {
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) fields[pair.substr(0, eq)] = pair.substr(eq + 1);
  }
  return fields;
}

double Number(const std::map<std::string, std::string>& page, const char* key) {
  const auto it = page.find(key);
  return it == page.end() ? std::nan("") : std::atof(it->second.c_str());
}

TEST(HarnessTelemetryPage, AnOutsideReaderFollowsThePlayersCar) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  const std::string name = h.GetTelemetryPageName();
  ASSERT_TRUE(h.BeginSession(telemetry_test::PracticeAlone()));
  HDVehicle& car = GetHDVehicle();
  ASSERT_TRUE(car.IsBuilt());
  h.RunFrames(5);
  const auto standing = ReadPage(name);
  EXPECT_EQ(Number(standing, "cars"), 1);
  EXPECT_EQ(Number(standing, "laps"), 0);
  EXPECT_EQ(Number(standing, "sessionlaps"), -1);  // practice has no lap limit

  telemetry_test::FlyingLap lap;
  lap.Start(h);
  const VehicleStatus& status = lap.Slot().GetStatus();
  h.RunSeconds(0.5, lap.Drive());
  const auto moving = ReadPage(name);
  for (int i = 0; i < 20 && status.laps < 1; ++i) h.RunSeconds(0.25, lap.Drive());
  h.RunSeconds(0.5, lap.Drive());
  const auto lapped = ReadPage(name);
  car.ClearScriptedInputs();

  EXPECT_GT(Number(moving, "speed"), 30.0);
  EXPECT_GT(Number(lapped, "speed"), 30.0);
  EXPECT_NE(moving.at("pos"), lapped.at("pos"));
  EXPECT_EQ(moving.at("pos"), moving.at("pos2"));
  EXPECT_NE(moving.at("pos"), standing.at("pos"));
  EXPECT_EQ(Number(moving, "laps"), 0);
  EXPECT_EQ(Number(lapped, "laps"), 1);
  EXPECT_GT(Number(lapped, "rpm"), 100.0);
  EXPECT_GE(Number(lapped, "current"), 0.0);
  // The full model's values: the player's car.
  EXPECT_GT(Number(lapped, "oil"), 0.0);
  EXPECT_NE(Number(lapped, "status"), -1);

  h.EndSession();
  h.Finish();
  EXPECT_EQ(RunProgram({TelemetryProgram(), "page", name}).status, 1);
}

}  // namespace
