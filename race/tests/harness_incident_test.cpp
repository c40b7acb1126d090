// Incident detection in harness races: three cars held by the scripted caution field from
// the skip's green, one of them stopped, put off the track, on pit road or sliding by the
// script at a set time after the green; each row of the table is a session of its own and
// says whether race control brings out the yellow and when. The first row also reads the
// scene's caution lights through the caution's phases.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "player/plrfile.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/caution_field.h"
#include "race/tests/harness_pit_visit.h"
#include "race/tests/race_control_plan.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "tests/harness/pit_race_plan.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"

namespace {

using harness::RaceHarness;
using race_control_plan::Slot;
using race_control_plan::Status;

constexpr int kCars = harness::kPitRaceCars;
constexpr int kCar = 2;  // the car the script stops
constexpr double kNever = 1e9;
constexpr double kStopAt = 700.0;  // the back straight

enum class Act {
  kStop,           // stopped on the inside edge of the track beside where it is
  kStopOffTrack,   // stopped on the infield apron `offset` metres beyond the racing surface
  kStopOnPitRoad,  // stopped on pit road after its pit-in line
  kHoldField,      // every car held standing on its teleport spot, short of the line
  kSlide,          // moving sideways across its heading for a quarter of a second
};

struct Row {
  const char* name;
  Act act;
  double at;          // seconds after the green the script acts
  int flagRules;
  double offset;      // kStopOffTrack: beyond the racing surface's inside edge (m)
  double quietUntil;  // no yellow before this time after the green
  double yellowBy;    // the yellow by then (kNever: none until `watch`)
  double watch;       // how long after the green the row runs
};

const Row kRows[] = {
    {"stopped 11 s after the green", Act::kStop, 11.0, 2, 0.0, 11.0, 12.5, 12.5},
    {"stopped 1 s after the green: not in the first 10 s", Act::kStop, 1.0, 2, 0.0, 9.9, 10.5, 10.5},
    {"no car has crossed the line since the green", Act::kHoldField, 0.0, 2, 0.0, kNever, kNever, 12.5},
    {"stopped 5 m outside the track", Act::kStopOffTrack, 11.0, 2, 5.0, kNever, kNever, 13.0},
    {"stopped 1 m outside the track", Act::kStopOffTrack, 11.0, 2, 1.0, 11.0, 12.5, 12.5},
    {"stopped, flag rules 1", Act::kStop, 11.0, 1, 0.0, kNever, kNever, 13.0},
    {"stopped, flag rules 0", Act::kStop, 11.0, 0, 0.0, kNever, kNever, 13.0},
    {"sliding sideways at 3 m/s within the first 10 s", Act::kSlide, 8.0, 2, 0.0, 8.0, 8.5, 8.5},
    // Last: the car's pit-lane flag stays set into the next session.
    {"stopped on pit road", Act::kStopOnPitRoad, 11.0, 2, 0.0, kNever, kNever, 13.0},
};

harness::HarnessOptions Frames() {
  harness::HarnessOptions o = harness::PitRaceFrames();
  o.frameStep = 1.0 / 20.0;
  return o;
}

// Puts the car where the row's act stops it, standing with its brakes on: on the back
// straight, away from the pit lane's waypoints (whose widths take in pit road), or halfway
// along pit road after its pit-in line.
void Place(const track::TrackDescription& track, const Row& row, Vehicle& car) {
  double s = kStopAt, t = 0.0;
  Vec3d at;
  if (row.act == Act::kStop) {
    at = track.SurfacePoint(s, track.HalfWidth(s) - caution_field::kStoppedInset);
  } else if (row.act == Act::kStopOffTrack) {
    at = track.GroundPoint(s, track.HalfWidth(s) + row.offset);
  } else {
    const pit_visit::PitLane lane;
    const Vec3f p = lane.At(0.5f * lane.length)->racingPoint;
    at = Vec3d(p.x, p.y, p.z);
    track.Project(at, &s, &t);
  }
  // Upright on the flat apron: tilted to the track's bank it rocks as it settles, moving
  // sideways across its heading, which race control rightly takes for a slide.
  Mat3f heading = caution_field::HeadingAt(track, s);
  if (row.act == Act::kStopOffTrack) {
    const Vec3d h = track.Heading(s), left = track.Left(s);
    heading = Mat3f::FromRows(Vec3f(float(-left.x), 0.0f, float(-left.z)), Vec3f(0.0f, 1.0f, 0.0f),
                              Vec3f(float(-h.x), 0.0f, float(-h.z)))
                  .Transposed();
  }
  car.Teleport(Vec3f(float(at.x), float(at.y) + 0.3f, float(at.z)), heading);
  car.SetControls(0.0f, 1.0f, 0.0f);
  car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f(0.0f, 0.0f, 0.0f));
  if (row.act == Act::kStopOnPitRoad) GetSteward().OnPitCrossing(Slot(kCar), Steward::kPitInLine);
}

// The caution lights' states, one per light.
std::string LightStates() {
  std::string states;
  for (int i = 0; i < GetSteward().GetCautionLightCount(); ++i) states += std::to_string(GetSteward().GetCautionLight(i).GetState());
  return states;
}

TEST(HarnessIncident, WhatBringsTheYellowAndWhatDoesNot) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  const track::TrackDescription track;
  Steward& steward = GetSteward();
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    harness::SessionPlan plan = harness::PitRacePlan(20);
    plan.beforeInit = [base = plan.beforeInit, rules = row.flagRules] {
      base();
      GetPlayerFile().raceConditions.flagRules[0].Set(rules);
      GetPlayerFile().game.tireWearMultiplier[0].Set(0);
    };
    ASSERT_TRUE(h.BeginSession(plan));
    // The scene's two caution lights are found, off before any caution.
    ASSERT_EQ(steward.GetCautionLightCount(), 2);
    EXPECT_EQ(LightStates(), "00");
    harness::SkipToGreen(h, 1);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const float green = steward.GetGreenTime();
    caution_field::CautionField field(track, kCars);
    bool acted = false, farOff = false, onPitRoad = false, crossed = false;
    double yellowAt = kNever;
    double slideUntil = -1.0;
    while (race::Now() - green < row.watch && yellowAt == kNever) {
      h.RunFrames(1, [&](RaceHarness& g) {
        const double now = race::Now() - green;
        if (steward.GetCautionPhase() != 0 && yellowAt == kNever) yellowAt = now;
        for (int id = 0; id < kCars; ++id) crossed = crossed || !Status(id).HasNotCrossed();
        Vehicle& car = Slot(kCar).GetVehicle();
        if (!acted && now >= row.at) {
          acted = true;
          if (row.act == Act::kSlide) {
            slideUntil = now + 0.25;
          } else if (row.act != Act::kHoldField) {
            Place(track, row, car);
          }
        }
        if (row.act == Act::kHoldField) {
          // Every car stands where the skip put it.
          for (int id = 0; id < kCars; ++id) {
            Vehicle& v = Slot(id).GetVehicle();
            v.SetControls(0.0f, 1.0f, 0.0f);
            v.SetMotion(v.GetPosition(), v.GetOrientation(), Vec3f(0.0f, 0.0f, 0.0f));
          }
          return RaceHarness::kGoOn;
        }
        if (now < slideUntil) {
          // Across its heading at 3 m/s, driving on along the track as it goes.
          const Vec3f right = car.GetOrientation().Column(0);
          car.SetMotion(car.GetPosition(), car.GetOrientation(), Vec3f(right.x, 0.0f, right.z) * 3.0f);
        }
        if (acted && row.act != Act::kSlide) {
          farOff = car.IsFarOffTrack();
          onPitRoad = car.GetPitLaneFlag() != 0;
        }
        field.Drive(g.GetFrameStep(), [&](int id) { return id == kCar && acted && row.act != Act::kSlide ? -1.0 : 1.0; });
        return RaceHarness::kGoOn;
      });
    }
    // The script did what the row says, and the row tells the rule it is about apart.
    EXPECT_EQ(farOff, row.act == Act::kStopOffTrack && row.offset > 2.0);
    EXPECT_EQ(onPitRoad, row.act == Act::kStopOnPitRoad);
    EXPECT_EQ(crossed, row.act != Act::kHoldField);
    EXPECT_GE(yellowAt, row.quietUntil);
    if (row.yellowBy == kNever) {
      EXPECT_EQ(yellowAt, kNever) << "car " << steward.GetCautionCar();
    } else {
      EXPECT_LE(yellowAt, row.yellowBy);
      EXPECT_EQ(steward.GetCautionCar(), kCar);
      // The caution lights show the yellow from the incident.
      EXPECT_EQ(LightStates(), "11");
      for (int i = 0; i < steward.GetCautionLightCount(); ++i) {
        EXPECT_TRUE(race_control_plan::ShowsItsState(steward.GetCautionLight(i))) << i;
      }
    }
    if (&row == &kRows[0]) {
      // Through the caution's phases: green in the withheld green and after it, red under a
      // red flag, yellow in every other phase. Read as each change is applied: the stopped
      // car brings the next yellow in the frames after the green.
      const std::pair<int, const char*> phases[] = {{2, "11"}, {6, "11"}, {7, "33"}, {0, "33"}, {8, "22"}};
      for (const auto& [phase, states] : phases) {
        std::string shown;
        h.RunFrames(1, [&, phase = phase](RaceHarness&) {
          steward.PostCautionPhase(phase, -1);
          shown = LightStates();
          return RaceHarness::kGoOn;
        });
        EXPECT_EQ(shown, states) << "phase " << phase;
      }
      EXPECT_TRUE(race_control_plan::ShowsItsState(steward.GetCautionLight(0)));
      EXPECT_TRUE(race_control_plan::ShowsItsState(steward.GetCautionLight(1)));
    }
    GetPlayerFile().raceConditions.flagRules[0].Reset();
    GetPlayerFile().game.tireWearMultiplier[0].Reset();
    h.EndSession();
  }
  h.Finish();
}

}  // namespace
