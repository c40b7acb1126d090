// Conduct on track judged from the live game: cars are put where the rule bites (scraping
// the outer wall, across the infield, a lap down in front of the leader, into the back of
// another car) and the game's own contact pass, track position and race status do the rest.
// The rules' edges are tabled in vehicle_conduct_test.cpp; these runs show what feeds them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "race/tests/harness_track_script.h"
#include "race/vehicle_status.h"
#include "shell/message_log.h"

namespace {

using namespace track_script;

// `seconds` of car `id` scraping the outer wall at 30 m/s from distance s, pressed into it
// at 1 m/s; then a second of driving down the middle of the track.
void RideWall(RaceHarness& h, int id, double s, double seconds) {
  const double wall = -Track().HalfWidth(s);
  const int frames = static_cast<int>(std::lround(seconds / kFrame));
  int frame = 0;
  Drive(h, frames, [&] {
    const double at = s + 30.0 * kFrame * frame++;
    Put(id, at, wall + 0.9, Along(at, 30.0f) - ToF(Track().Left(at)) * 1.0f);
    ParkExcept(id);
  });
  frame = 0;
  Drive(h, 40, [&] {
    const double at = s + 30.0 * (seconds + kFrame * frame++);
    Put(id, at, 0.0, Along(at, 30.0f));
    ParkExcept(id);
  });
}

TEST(HarnessConduct, RidingTheWallIsWarnedThenPenalisedInARaceAndCostsTheLapInQualifying) {
  RaceHarness h(PassFrames());
  ASSERT_TRUE(h.Start());
  Begin(h, kRace, 2);
  // Too short an episode is no offence.
  RideWall(h, 0, kBackStraight, 1.5);
  RideWall(h, 1, kBackStraight, 1.5);
  EXPECT_EQ(Status(0).GetWallOffences(), 0);
  EXPECT_EQ(Status(1).GetWallOffences(), 0);
  // The first episode of 2 s or more warns, the second stops the car; the computer car is
  // judged the same without a message.
  RideWall(h, 0, kBackStraight, 2.5);
  RideWall(h, 1, kBackStraight, 2.5);
  EXPECT_EQ(Status(0).GetWallOffences(), 1);
  EXPECT_EQ(Status(1).GetWallOffences(), 1);
  EXPECT_TRUE(Shown("Warning: Riding Wall"));
  EXPECT_EQ(Outcome(0), "");
  RideWall(h, 0, kBackStraight, 2.5);
  Seen().clear();
  RideWall(h, 1, kBackStraight, 2.5);
  Drive(h, 2);
  EXPECT_EQ(Outcome(0), "stop-and-go 0");
  EXPECT_EQ(Outcome(1), "stop-and-go 0");
  EXPECT_FALSE(Shown("Riding Wall")) << "the computer car's penalty is silent";
  End(h);

  // Qualifying: the timed lap is lost.
  Begin(h, kQualifying, 2);
  Status(0).ApplyCountdown(0.0f);
  ASSERT_EQ(Status(0).GetTimingState(), VehicleStatus::kTiming);
  RideWall(h, 0, kBackStraight, 2.5);
  EXPECT_EQ(Status(0).GetTimingState(), VehicleStatus::kLapWillNotCount);
  EXPECT_TRUE(Shown("Lap Time Will Not Count: Riding Wall"));
  EXPECT_EQ(Outcome(0), "");
  End(h);

  // Flag rules off: the race lets it go.
  Begin(h, kRace, 0);
  RideWall(h, 0, kBackStraight, 2.5);
  RideWall(h, 0, kBackStraight, 2.5);
  EXPECT_EQ(Outcome(0), "");
  EXPECT_FALSE(Shown("Riding Wall"));
  End(h);
  h.Finish();
}

TEST(HarnessConduct, CuttingAcrossTheInfield) {
  struct Case {
    int session;
    double seconds;  // driven more than 2 m inside the track's inner edge
    const char* outcome;
    bool warned;
    bool lapLost;
  };
  const Case kCases[] = {
      {kRace, 1.5, "", false, false},
      {kRace, 2.0, "", true, false},
      {kRace, 3.0, "stop-and-go 0", false, false},
      {kPractice, 2.0, "", true, true},
      {kPractice, 3.0, "stop-and-go 0", false, true},
  };
  RaceHarness h(PassFrames());
  ASSERT_TRUE(h.Start());
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.session) + ": " + std::to_string(c.seconds) + " s");
    Begin(h, c.session, 2);
    Status(1).ApplyCountdown(0.0f);
    // Along the back straight on the infield grass, 6 m beyond the racing surface (the
    // rumble strip and the apron are part of the track), then back on the track.
    const double inside = Track().HalfWidth(kBackStraight) + Track().layout().rumbleWidth +
                          Track().layout().apronWidth + 6.0;
    int frame = 0;
    const int frames = static_cast<int>(std::lround(c.seconds / kFrame));
    Drive(h, frames + 20, [&] {
      const double at = kBackStraight + 30.0 * kFrame * frame;
      Put(1, at, frame < frames ? inside : 0.0, Along(at, 30.0f));
      ParkExcept(1);
      ++frame;
    });
    Drive(h, 2);
    EXPECT_EQ(Outcome(1), c.outcome);
    EXPECT_EQ(Status(1).GetCutOffences(), c.warned || c.outcome[0] != '\0' ? 1 : 0);
    EXPECT_EQ(Status(1).GetTimingState() == VehicleStatus::kLapWillNotCount, c.lapLost);
    EXPECT_FALSE(Shown("Cut Track")) << "a computer car is judged silently";
    End(h);
  }
  h.Finish();
}

TEST(HarnessConduct, ALappedCarHoldingUpTheLeaderIsShownTheBlueFlag) {
  struct Case {
    const char* name;
    int session;
    float behind;    // metres the leader runs behind the lapped car
    double seconds;  // how long
    const char* outcome;
  };
  const Case kCases[] = {
      {"29 s in a race", kRace, 20.0f, 29.0, ""},
      {"31 s in a race", kRace, 20.0f, 31.0, "stop-and-go 0"},
      {"26 m back in a race", kRace, 26.0f, 31.0, ""},
      {"45 m back in practice", kPractice, 45.0f, 31.0, "stop-and-go 0"},
  };
  // Frames of 0.1 s: the cars are put every frame and the rule needs half a minute.
  constexpr double kLongFrame = 0.1;
  HarnessOptions o;
  o.frameStep = kLongFrame;
  RaceHarness h(o);
  ASSERT_TRUE(h.Start());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Begin(h, c.session, 2);
    // Car 1 a lap down, car 2 the leader; both at 10 m/s down the back straight in lanes of
    // their own, the player's car far behind.
    Status(1).laps = 3;
    Status(2).laps = 4;
    Status(0).laps = 3;
    int frame = 0;
    const int frames = static_cast<int>(std::lround(c.seconds / kLongFrame));
    Drive(h, frames, [&] {
      const double at = 500.0 + 10.0 * kLongFrame * frame++;
      Put(1, at, 3.0, Along(at, 10.0f));
      Put(2, at - c.behind, -3.0, Along(at - c.behind, 10.0f));
      ParkExcept(1, 2);
    });
    Drive(h, 2);
    EXPECT_EQ(Status(1).laps, 3) << "no line crossed";
    EXPECT_EQ(Outcome(1), c.outcome);
    EXPECT_EQ(Outcome(0), "");
    End(h);
  }
  h.Finish();
}

// Race control on this machine scores its own driver's touches only, and a car run into
// from behind is not the one to answer.
TEST(HarnessConduct, DrivingIntoTheBackOfAnotherCar) {
  struct Case {
    const char* name;
    int session;
    int flagRules;
    int striker;  // the car driven into the other, which stands
    float speed;
    const char* outcome;  // of the player's car
    bool warned;
  };
  const Case kCases[] = {
      {"the player at 12 m/s in a race", kRace, 2, 0, 12.0f, "stop-and-go 10", false},
      {"the player at 7 m/s in a race", kRace, 2, 0, 7.0f, "", true},
      {"the player at 12 m/s in practice", kPractice, 2, 0, 12.0f, "", true},
      {"flag rules off", kRace, 0, 0, 12.0f, "", false},
      {"a computer car into the player's back", kRace, 2, 1, 12.0f, "", false},

  };
  RaceHarness h(PassFrames());
  ASSERT_TRUE(h.Start());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Begin(h, c.session, c.flagRules, 1.0f);
    // Outside a race a computer car is solid once it has left its garage.
    Slot(1).SetCollidable(true);
    const int struck = 1 - c.striker;
    const double target = kBackStraight + 10.0;
    // The hit: the standing car's speed jumps by more than its own engine could give it in
    // a frame.
    bool touched = false;
    float before = 0.0f;
    int frame = 0;
    Drive(h, 160, [&] {
      const float speed = Length(Slot(struck).GetVehicle().GetVelocity());
      touched = touched || speed - before > 2.0f;
      before = speed;
      if (frame++ == 0) {
        Put(c.striker, target - 7.0, 0.0, Along(target - 7.0, c.speed));
        Put(struck, target, 0.0, Vec3f());
        before = 0.0f;
      }
      ParkExcept(0, 1);
    });
    EXPECT_TRUE(touched);
    EXPECT_EQ(Outcome(0), c.outcome);
    EXPECT_EQ(Shown("Warning: Dangerous Driving"), c.warned);
    EXPECT_EQ(Status(0).GetDangerousOffences(), c.outcome[0] != '\0' || c.warned ? 1 : 0);
    EXPECT_EQ(Outcome(1), "") << "a computer car's touches are its own machine's to judge";
    End(h);
  }
  h.Finish();
}

}  // namespace
