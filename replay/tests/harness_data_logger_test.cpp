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
#include "race/pit_stop.h"
#include "race/race_control.h"
#include "race/vehicle_status.h"
#include "replay/data_logger.h"
#include "replay/telemetry_log.h"
#include "replay/tests/run_program.h"
#include "tests/harness/full_car_oval_driver.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

namespace tl = telemetry_log;
using harness::RaceHarness;
using harness::SessionPlan;

SessionPlan Practice() {
  SessionPlan plan{{kModeFullModel}};
  plan.sessionType = 1;
  plan.sessionPhase = race::kPhaseGreen;
  plan.beforeInit = [] {
    PlayerFile& p = GetPlayerFile();
    p.game.crashRecovery.Set(0);
    p.drivingAids.telemetryRate.Set(20);
  };
  return plan;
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

  // A flying start 120 m before the line; the car times a lap from past the second sector line
  // once the lines have seen the move.
  const track::TrackDescription track;
  const double s0 = track.Length() - 120.0;
  Mat3d pose;
  pose.SetColumn(0, track.BankedLeft(s0));
  pose.SetColumn(1, track.SurfaceNormal(s0));
  pose.SetColumn(2, track.Heading(s0) * -1.0);
  VehicleSlot& slot = *GetDynMan().GetSlotById(0);
  slot.GetVehicle().GetPitStop().SetOnTrack();
  car.StopMotion();
  car.Teleport(track.SurfacePoint(s0, 0.0) + track.SurfaceNormal(s0) * (car.GetCentreOfGravity().y + 0.01), pose);
  car.SetVelocity(track.Heading(s0) * 45.0);
  car.StartEngine(true);
  const harness::OvalSpeedPlan speeds(track, 8.0, 0.95);
  harness::OvalDriver driver(track, speeds);
  const auto drive = [&](RaceHarness& game) {
    car.SetAid(HDVehicle::kShiftMode, 3);
    car.SetAid(HDVehicle::kAutoClutch, 1);
    driver.Drive(car, game.GetFrameStep());
    return RaceHarness::kGoOn;
  };
  h.RunFrames(3, drive);
  VehicleStatus& status = slot.GetStatus();
  status.ApplyCountdown(race::Now());
  status.SetLineState(2);
  // Past the line and on to the first sector line (at most 30 s).
  for (int i = 0; i < 60 && status.GetLineState() != 1; ++i) h.RunSeconds(0.5, drive);
  ASSERT_EQ(status.GetLineState(), 1);
  ASSERT_EQ(status.laps, 1);
  const float lapLine = status.GetLapStart();
  h.RunSeconds(0.2, drive);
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
