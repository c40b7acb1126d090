// The data logger in the headless harness: the player's car driven round the demo oval by the
// oval driver from a flying start before the line, the log opened at the session's first frame
// at 20 samples a second and closed at the session's end; the file read back whole, then by
// vortrek_telemetry, and replaced by the next session's log. A quick race logged as a player
// drives it: the pace lap in the computer's hands, then the player's own laps from the green.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "dynamics/hdvehicle.h"
#include "player/plrfile.h"
#include "race/race_control.h"
#include "race/tests/race_control_plan.h"
#include "race/vehicle_status.h"
#include "replay/data_logger.h"
#include "replay/telemetry_log.h"
#include "replay/tests/flying_lap.h"
#include "replay/tests/run_program.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"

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

// What the car was at the end of a frame, to compare the log's samples with.
struct CarAtFrame {
  double clock = 0.0;  // the physics clock: the end of the frame's last tick
  int mode = 0;
  Vec3f position;
  float speed = 0.0f;
  float rpm = 0.0f;
  int gear = 0;
};

// A quick race as the front end starts it, with "Telemetry In Race" on and the auto-pace-lap
// aid: the log opens at the hand-over to driving; the computer drives the player's car round
// the pace lap on the light model, and the player (the oval driver) drives it from the green
// on the full model. Every sample holds the car of its own moment, in both hands.
TEST(HarnessDataLogger, AQuickRaceIsLoggedFromThePaceLapToTheGreen) {
  harness::HarnessOptions options;
  options.frameStep = 1.0 / 40.0;  // one whole-field tick a frame
  RaceHarness h(options);
  ASSERT_TRUE(h.Start());
  // Race control's start: the countdown at once, then the pace lap behind the pace car.
  harness::SessionPlan plan = race_control_plan::TenCarRace(3);
  plan.modes = {kModeFullModel, kModeSimplified};
  plan.definitions.resize(2);
  plan.beforeInit = [base = plan.beforeInit] {
    base();
    PlayerFile& p = GetPlayerFile();
    p.game.crashRecovery.Set(0);
    p.drivingAids.telemetryRate.Set(20);
    p.drivingAids.telemetryInRace.Set(true);
    p.SetDrivingAidAllowed(HDVehicle::kAutoPaceLap, true);
    p.SetDrivingAid(HDVehicle::kAutoPaceLap, 1);
    GetHDVehicle().RefreshDrivingAids();
  };
  ASSERT_TRUE(h.BeginSession(plan));
  Vehicle& car = GetDynMan().GetPlayerSlot()->GetVehicle();
  std::vector<CarAtFrame> frames;
  const auto watch = [&](RaceHarness&) {
    CarAtFrame f;
    f.clock = GetDynMan().GetPhysicsTick() * DynMan::kTickLength;
    f.mode = car.GetControlMode();
    f.position = car.GetPosition();
    f.speed = Length(car.GetVelocity());
    f.rpm = car.GetEngineSpeed() * static_cast<float>(tl::kRadPerSecondToRpm);
    f.gear = car.GetGear();
    frames.push_back(f);
    return RaceHarness::kGoOn;
  };
  h.RunFrames(1, [&](RaceHarness& game) {
    GetDataLogger().Open();
    return watch(game);
  });
  ASSERT_TRUE(GetDataLogger().IsOpen());
  const std::string path = GetDataLogger().GetPath();

  // The pace lap: the computer has the player's car.
  for (int i = 0; i < 800 && GetGame().GetSessionPhase() != race::kPhaseFormation; ++i) h.RunFrames(1, watch);
  ASSERT_EQ(GetGame().GetSessionPhase(), race::kPhaseFormation);
  h.RunSeconds(8.0, watch);
  ASSERT_EQ(car.GetControlMode(), kModeSimplified);
  EXPECT_GT(Length(car.GetVelocity()), 5.0f);
  // The green (the skip key): the player's own car from here.
  h.RunFrames(1, [&](RaceHarness& game) {
    game.PressKey(57);
    return watch(game);
  });
  h.RunFrames(2, watch);
  ASSERT_EQ(GetGame().GetSessionPhase(), race::kPhaseGreen);
  ASSERT_EQ(car.GetControlMode(), kModeFullModel);
  telemetry_test::FlyingLap lap;
  const harness::FrameCallback drive = lap.Drive();
  h.RunSeconds(6.0, [&](RaceHarness& game) {
    drive(game);
    return watch(game);
  });
  GetHDVehicle().ClearScriptedInputs();
  h.EndSession();
  ASSERT_FALSE(GetDataLogger().IsOpen());

  tl::Log log;
  std::string error;
  ASSERT_TRUE(tl::ReadLogFile(path.c_str(), &log, &error)) << error;
  EXPECT_EQ(log.verdict, tl::Verdict::kValid);
  ASSERT_GT(log.samples.size(), 250u);
  // The elapsed time rises by the sample period from sample to sample.
  for (size_t i = 1; i < log.samples.size(); ++i) {
    ASSERT_NEAR(log.samples[i][tl::kElapsedTime] - log.samples[i - 1][tl::kElapsedTime], 0.05, 1e-4) << i;
  }
  // Each sample against the car at the end of its frame: a sample is taken at the frame's
  // whole-field tick, seven ticks before the frame's end.
  const double lag = 7 * DynMan::kTickLength;
  int compared[2] = {0, 0}, rpmApart = 0, moving = 0, forward = 0;
  for (const std::vector<float>& v : log.samples) {
    const double t = v[tl::kElapsedTime];
    const auto it = std::find_if(frames.begin(), frames.end(),
                                 [&](const CarAtFrame& f) { return std::fabs(f.clock - lag - t) < 1e-4; });
    if (it == frames.end() || it + 1 == frames.end() || (it + 1)->mode != it->mode) continue;
    const CarAtFrame& f = *it;
    SCOPED_TRACE(testing::Message() << "sample at " << t << " s, car mode " << f.mode);
    // Positions: the light car steps at the field tick only; the full model runs seven ticks on.
    const float reach = f.mode == kModeSimplified ? 0.01f : f.speed * static_cast<float>(lag) + 0.5f;
    const float dx = v[tl::kPosX] - f.position.x, dy = v[tl::kPosY] - f.position.y, dz = v[tl::kPosZ] - f.position.z;
    EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), reach);
    EXPECT_EQ(static_cast<int>(v[tl::kGear]), f.gear);
    // The engine turns as the car's (seven ticks apart, a shift may lie between).
    if (std::fabs(v[tl::kEngineRpm] - f.rpm) > 0.05f * f.rpm + 50.0f) ++rpmApart;
    if (f.speed > 5.0f) {
      ++moving;
      EXPECT_GT(v[tl::kEngineRpm], 1000.0f);
      if (v[tl::kGear] >= 1.0f) ++forward;  // neutral only for a moment in a shift
    }
    ++compared[f.mode == kModeSimplified ? 0 : 1];
  }
  EXPECT_LT(rpmApart, (compared[0] + compared[1]) / 20);
  EXPECT_GT(forward, moving * 9 / 10);
  EXPECT_GT(compared[0], 100) << "samples of the pace lap";
  EXPECT_GT(compared[1], 80) << "samples from the green";
  h.Finish();
  GetPlayerFile().drivingAids.telemetryRate.Reset();
  GetPlayerFile().drivingAids.telemetryInRace.Reset();
}

}  // namespace
