// The shared telemetry page in the headless harness: while the player's car laps the demo oval
// under the oval driver, the page reader, started as an outside program on the harness's page,
// sees the car move and its laps count up, while a second game started beside it has a page of
// its own; after the game's Exit the page is gone. A dedicated server makes no page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "dynamics/hdvehicle.h"
#include "net/netcomm.h"
#include "platform/os/os_shared_memory.h"
#include "race/vehicle_status.h"
#include "replay/shared_telemetry.h"
#include "replay/telemetry_page.h"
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

harness::HarnessOptions WithPage() {
  harness::HarnessOptions options;
  options.telemetryPage = true;
  return options;
}

TEST(HarnessTelemetryPage, AnOutsideReaderFollowsThePlayersCar) {
  RaceHarness h(WithPage());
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
  EXPECT_GT(Number(lapped, "rpm"), 1000.0);
  EXPECT_LT(Number(lapped, "rpm"), Number(lapped, "maxrpm"));
  EXPECT_GE(Number(lapped, "current"), 0.0);
  // The full model's values: the player's car.
  EXPECT_GT(Number(lapped, "oil"), 0.0);
  EXPECT_NE(Number(lapped, "status"), -1);

  // A second game started beside this one: its page is the name with "-2", and each reader
  // reads its own game.
  SharedTelemetry second;
  second.Create();
  ASSERT_EQ(second.GetObjectName(), telemetry_page::NthPageName(name, 2));
  TelemetryCar other;
  other.present = true;
  other.position[0] = 1234.5f;
  ASSERT_TRUE(second.Publish(SharedTelemetry::BuildFrame(other)));
  h.RunFrames(2, lap.Drive());
  const auto mine = ReadPage(name);
  const auto theirs = ReadPage(second.GetObjectName());
  EXPECT_GT(Number(mine, "speed"), 30.0);
  EXPECT_NE(mine.at("pos").rfind("1234.500,", 0), 0u);
  EXPECT_EQ(theirs.at("pos").rfind("1234.500,", 0), 0u) << theirs.at("pos");
  EXPECT_EQ(Number(theirs, "speed"), 0.0);

  h.EndSession();
  h.Finish();
  EXPECT_EQ(RunProgram({TelemetryProgram(), "page", name}).status, 1);
  // The first game's end left the second's page alone.
  EXPECT_EQ(RunProgram({TelemetryProgram(), "page", second.GetObjectName()}).status, 0);
  second.Destroy();
}

// A dedicated server drives no car: it makes no page, and a game beside it has the name.
TEST(HarnessTelemetryPage, ADedicatedServerMakesNoPage) {
  GetNetComm().SetRoleForTest(true, true, true);
  RaceHarness h(WithPage());
  const bool started = h.Start();
  GetNetComm().SetRoleForTest(false, false, false);
  ASSERT_TRUE(started);
  const std::string name = h.GetTelemetryPageName();
  EXPECT_FALSE(os::SharedMemory::Exists(name.c_str()));
  EXPECT_NE(h.ReadTrace().find("Telemetry page: none on a dedicated server"), std::string::npos);
  SharedTelemetry game;
  game.Create();
  EXPECT_EQ(game.GetObjectName(), name);
  game.Destroy();
  h.Finish();
}

}  // namespace
