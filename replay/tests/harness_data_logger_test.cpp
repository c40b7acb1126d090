// The data logger in the headless harness: the player's car driven round the demo oval by the
// oval driver from a flying start before the line, the log opened at the session's first frame
// at 20 samples a second and closed at the session's end; the file read back whole, then by
// vortrek_telemetry, and replaced by the next session's log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "dynamics/hdvehicle.h"
#include "player/plrfile.h"
#include "race/vehicle_status.h"
#include "replay/data_logger.h"
#include "replay/telemetry_log.h"
#include "replay/tests/flying_lap.h"
#include "replay/tests/run_program.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"

namespace {

namespace tl = telemetry_log;
using harness::RaceHarness;

harness::SessionPlan Practice() {
  return telemetry_test::PracticeAlone([] { GetPlayerFile().drivingAids.telemetryRate.Set(20); });
}

// Opens the log on the session's first frame.
int OpenOnFirstFrame(RaceHarness& game) {
  if (game.GetFrame() == 1) GetDataLogger().Open();
  return RaceHarness::kGoOn;
}

TEST(HarnessDataLogger, ALogOfTheOvalReadsBackWhole) {
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(Practice()));
  HDVehicle& car = GetHDVehicle();
  ASSERT_TRUE(car.IsBuilt());
  h.RunFrames(5, OpenOnFirstFrame);
  ASSERT_TRUE(GetDataLogger().IsOpen());
  const std::string path = GetDataLogger().GetPath();
  EXPECT_EQ(path, h.GetDataFolder() + "/vortrek/telemetry/telemetry.spt");

  // A flying start before the line.
  telemetry_test::FlyingLap lap;
  lap.Start(h);
  const track::TrackDescription& track = lap.Track();
  const VehicleStatus& status = lap.Slot().GetStatus();
  // Past the line and on to the first sector line (at most 30 s).
  for (int i = 0; i < 60 && status.GetLineState() != 1; ++i) h.RunSeconds(0.5, lap.Drive());
  ASSERT_EQ(status.GetLineState(), 1);
  ASSERT_EQ(status.laps, 1);
  const float lapLine = status.GetLapStart();
  h.RunSeconds(0.2, lap.Drive());
  car.ClearScriptedInputs();
  h.EndSession();  // the session's end closes the log
  EXPECT_FALSE(GetDataLogger().IsOpen());

  tl::Log log;
  std::string error;
  ASSERT_TRUE(tl::ReadLogFile(path.c_str(), &log, &error)) << error;
  EXPECT_EQ(log.verdict, tl::Verdict::kValid);
  EXPECT_FLOAT_EQ(log.samplePeriod, 0.05f);
  ASSERT_GT(log.samples.size(), 100u);
  // A sample every 0.05 s of driving.
  for (size_t i = 1; i < log.samples.size(); ++i) {
    ASSERT_NEAR(log.samples[i][tl::kElapsedTime] - log.samples[i - 1][tl::kElapsedTime], 0.05, 1e-3) << i;
  }
  // One settings record a simulated second, each after a sample.
  const double seconds = log.samples.back()[tl::kElapsedTime] - log.samples.front()[tl::kElapsedTime];
  EXPECT_NEAR(static_cast<double>(log.settings.size()), seconds, 1.0);
  for (size_t i = 0; i < log.records.size(); ++i) {
    if (log.records[i].tag == tl::kTagSettings) {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(log.records[i - 1].tag, tl::kTagSample);
    }
  }
  // The lines in the order crossed: the lap line, then the first split; the lap line's time is
  // the lap's start.
  ASSERT_EQ(log.timingLines.size(), 2u);
  EXPECT_EQ(log.timingLines[0].tag, tl::kTagLapLine);
  EXPECT_EQ(log.timingLines[1].tag, tl::kTagFirstSplit);
  EXPECT_FLOAT_EQ(log.timingLines[0].time, lapLine);
  EXPECT_GT(log.timingLines[1].time, lapLine);
  // At speed the car is on the oval, its engine turning and in a forward gear.
  int moving = 0, forward = 0;
  for (size_t i = 1; i < log.samples.size(); ++i) {
    const std::vector<float>& v = log.samples[i];
    const std::vector<float>& before = log.samples[i - 1];
    const double dx = v[tl::kPosX] - before[tl::kPosX], dz = v[tl::kPosZ] - before[tl::kPosZ];
    if (std::sqrt(dx * dx + dz * dz) / 0.05 < 30.0) continue;
    double s = 0.0, t = 0.0;
    track.Project(Vec3d(v[tl::kPosX], v[tl::kPosY], v[tl::kPosZ]), &s, &t);
    EXPECT_LT(std::fabs(t), track.HalfWidth(s) + 1.0);
    EXPECT_GT(v[tl::kEngineRpm], 2000.0f);
    EXPECT_LT(v[tl::kEngineRpm], 12000.0f);
    // Neutral only for a moment in the middle of a shift.
    EXPECT_GE(v[tl::kGear], 0.0f);
    if (v[tl::kGear] >= 1.0f) ++forward;
    EXPECT_LE(v[tl::kGear], 6.0f);
    EXPECT_GT(v[tl::kWaterTemperature], 273.0f);
    ++moving;
  }
  EXPECT_GT(moving, 50);
  EXPECT_GT(forward, moving * 9 / 10);
  const telemetry_test::ProgramResult read = telemetry_test::RunProgram({telemetry_test::TelemetryProgram(), "log", path});
  EXPECT_EQ(read.status, 0) << read.out;
  EXPECT_NE(read.out.find("checksum valid"), std::string::npos) << read.out;

  // The next session's log replaces this one.
  ASSERT_TRUE(h.BeginSession(Practice()));
  h.RunFrames(30, OpenOnFirstFrame);
  h.EndSession();
  tl::Log next;
  ASSERT_TRUE(tl::ReadLogFile(path.c_str(), &next, &error)) << error;
  EXPECT_EQ(next.verdict, tl::Verdict::kValid);
  EXPECT_LT(next.samples.size(), 20u);
  EXPECT_TRUE(next.timingLines.empty());
  h.Finish();
  GetPlayerFile().drivingAids.telemetryRate.Reset();
}

}  // namespace
