// A car's race status in whole harness sessions: the wrong-way rule on the player's car
// driven backwards round the oval, and the player's penalties shown while a computer car's
// stay silent.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "race/tests/harness_track_script.h"
#include "race/vehicle_status.h"

namespace {

using namespace track_script;

// The player's car facing against the track and driven backwards at 10 m/s from 60 m past
// the start line, `back` metres, then `forward` metres the right way and `back2` metres
// backwards again; then held standing.
void DriveWrongWay(RaceHarness& h, double back, double forward, double back2) {
  constexpr double kStart = 60.0, kSpeed = 10.0;
  const double step = kSpeed * kFrame;
  double s = kStart;
  const auto leg = [&](double metres, bool reversed) {
    const int frames = static_cast<int>(std::lround(metres / step));
    Drive(h, frames, [&] {
      s += reversed ? -step : step;
      Put(0, s, 0.0, Along(s, reversed ? -float(kSpeed) : float(kSpeed)), reversed);
      ParkExcept(0);
    });
  };
  leg(back, true);
  if (forward > 0.0) leg(forward, false);
  if (back2 > 0.0) leg(back2, true);
  // Stopped where it got to, for race control to see it standing.
  const bool reversed = back2 > 0.0 || forward <= 0.0;
  Drive(h, 4, [&] {
    Put(0, s, 0.0, Vec3f(), reversed);
    ParkExcept(0);
  });
}

TEST(HarnessStatusRules, DrivingTheWrongWay) {
  struct Case {
    const char* name;
    int flagRules;
    double back, forward, back2;
    bool warned, disqualified;
  };
  const Case kCases[] = {
      {"9 m", 2, 9.0, 0.0, 0.0, false, false},
      {"past 10 m", 2, 20.0, 0.0, 0.0, true, false},
      {"past 125 m, over the line", 2, 130.0, 0.0, 0.0, true, true},
      {"driving forward starts the measure again", 2, 100.0, 5.0, 100.0, true, false},
      {"flag rules off", 0, 130.0, 0.0, 0.0, false, false},
  };
  RaceHarness h(PassFrames());
  ASSERT_TRUE(h.Start());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Begin(h, kRace, c.flagRules);
    const int laps = Status(0).laps;
    DriveWrongWay(h, c.back, c.forward, c.back2);
    EXPECT_EQ(Shown("Wrong Way"), c.warned);
    EXPECT_EQ(Status(0).finishState == VehicleStatus::kDisqualified, c.disqualified);
    EXPECT_EQ(Shown("Disqualified: Wrong Way"), c.disqualified);
    EXPECT_EQ(Status(0).laps, laps) << "a crossing made backwards counts no lap";
    End(h);
  }
  h.Finish();
}

TEST(HarnessStatusRules, ThePlayersPenaltiesAreShownAndAComputerCarsAreNot) {
  struct Case {
    const char* name;
    std::function<void(VehicleStatus&)> give;
    const char* shown;
  };
  const Case kCases[] = {
      {"warning", [](VehicleStatus& s) { s.Warn("Riding Wall"); }, "Warning: Riding Wall"},
      {"stop-and-go", [](VehicleStatus& s) { s.Penalize("Cut Track", VehicleStatus::kStopAndGo, 0); },
       "Stop/Go Penalty: Cut Track"},
      {"pass-through", [](VehicleStatus& s) { s.Penalize("Speeding", VehicleStatus::kPassThrough, 0); },
       "Pass Through Penalty: Speeding"},
      {"disqualification", [](VehicleStatus& s) { s.Disqualify("Dangerous Driving"); },
       "Disqualified: Dangerous Driving"},
  };
  RaceHarness h(PassFrames());
  ASSERT_TRUE(h.Start());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Begin(h, kRace, 2);
    c.give(Status(1));
    Drive(h, 2);
    EXPECT_FALSE(Shown(c.shown));
    c.give(Status(0));
    Drive(h, 2);
    EXPECT_TRUE(Shown(c.shown));
    End(h);
  }
  // The penalties reached both cars alike.
  Begin(h, kRace, 2);
  for (int id : {0, 1}) Status(id).Penalize("Cut Track", VehicleStatus::kStopAndGo, 0);
  Drive(h, 2);
  EXPECT_EQ(Outcome(0), "stop-and-go 0");
  EXPECT_EQ(Outcome(1), "stop-and-go 0");
  End(h);
  h.Finish();
}

}  // namespace
