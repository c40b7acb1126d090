// The AI driver record on the demo stock car: the order of the AI step, the hand-over,
// steering, gear selection, race events, restart constants, the state word and the pedal
// step's bands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "ai/driver.h"
#include "ai/running_order.h"
#include "ai/tests/straight_driver_fixture.h"
#include "ai/tests/waypoint_fixture.h"
#include "ai/track_info.h"
#include "race/caution_lineup.h"
#include "race/steward.h"
#include "shell/game.h"
#include "vehicles/dynman.h"
#include "vehicles/tests/simple_car_fixture.h"
#include "vehicles/vehicle_slot.h"

namespace {

using straight_fixture::kSlot;

class DriverTest : public straight_fixture::StraightDriverTest {
 protected:
  // The car's reference point at (x, 0, z) heading `yaw` from +x (positive toward +z),
  // standing still, its track position refreshed.
  void Place(float x, float z, float yaw = 0.0f) {
    const Vec3f f(std::cos(yaw), 0.0f, std::sin(yaw));
    Mat3f o;
    o.SetColumn(1, Vec3f(0, 1, 0));
    o.SetColumn(2, -f);
    o.SetColumn(0, Cross(Vec3f(0, 1, 0), -f));
    slot_.GetVehicle().Teleport(Vec3f(x, 0.45f, z), o);
    slot_.GetVehicle().SetMotion(slot_.GetVehicle().GetPosition(), o, Vec3f());
    slot_.track.lookAhead[0] = nullptr;
    slot_.track.forceRefresh = true;
    slot_.UpdateTrackPosition();
  }
};

TEST_F(DriverTest, TheAIStepRunsItsStepsInOrderAndWritesTheOutputs) {
  Place(0.0f, 0.0f);
  slot_.SetAIMode(Driver::kModeRacing);
  std::vector<const char*> log;
  const auto steps = [&] { return std::vector<std::string>(log.begin(), log.end()); };
  const std::vector<std::string> racing = {
      "Driver::UpdatePitChecks", "Driver::DriveByMode",   "Driver::FindNeighbours",   "Driver::PlanSpeed",
      "Driver::SetupLateralBounds", "Driver::UpdateTraffic", "Driver::ResolveLateralTarget", "Driver::UpdateSteering",
      "Driver::UpdatePedals",    "Driver::SelectGear",    "Driver::ChooseLine", "Driver::CheckStuck"};
  const std::vector<std::string> pace = {"Driver::DriveByMode",          "Driver::PlanSpeed",      "Driver::SetupLateralBounds",
                                         "Driver::ResolveLateralTarget", "Driver::UpdateSteering", "Driver::UpdatePedals",
                                         "Driver::SelectGear"};
  slot_.SetStepLog(&log);
  slot_.Update();
  EXPECT_EQ(steps(), racing);
  // Full throttle from the least planner reaches the car, the event word clears.
  EXPECT_EQ(slot_.GetVehicle().GetThrottle(), slot_.control.throttle);
  EXPECT_GT(slot_.GetVehicle().GetThrottle(), 0.0f);
  log.clear();
  slot_.SetPaceCarFlag(1);
  slot_.Update();
  EXPECT_EQ(steps(), pace);
  slot_.SetPaceCarFlag(0);
  slot_.SetStepLog(nullptr);

  // A retired car writes nothing; a parked car's mode step ends the step and the car keeps
  // last frame's inputs.
  for (int mode : {int(Driver::kModeRetired), int(Driver::kModeParked)}) {
    SCOPED_TRACE(mode);
    slot_.GetVehicle().SetControls(0.3f, 0.2f, 0.1f);
    slot_.SetAIMode(mode);
    slot_.Update();
    EXPECT_EQ(slot_.GetVehicle().GetThrottle(), 0.3f);
    EXPECT_EQ(slot_.GetVehicle().GetBrake(), 0.2f);
    EXPECT_EQ(slot_.GetVehicle().GetSteering(), 0.1f);
  }
  // An idle car holds the brake.
  slot_.SetAIMode(Driver::kModeIdle);
  slot_.Update();
  EXPECT_EQ(slot_.GetVehicle().GetBrake(), 1.0f);
  EXPECT_EQ(slot_.GetVehicle().GetThrottle(), 0.0f);
  // The player's car and a scripted car are not driven.
  slot_.GetVehicle().SetControls(0.3f, 0.2f, 0.1f);
  slot_.SetScriptedControl(true);
  slot_.Update();
  EXPECT_EQ(slot_.GetVehicle().GetBrake(), 0.2f);
}

TEST_F(DriverTest, TheHandOverTakesLineEightOnTheMainPathAndSevenOffIt) {
  // The car has seen the green already: it stays idle until it is handed over.
  slot_.control.sessionPhase = GetGame().GetSessionPhase();
  for (int branch : {0, 1}) {
    SCOPED_TRACE(branch);
    for (int i = 0; i < GetAIDatabase().GetWaypointCount(); ++i) GetAIDatabase().GetWaypoint(i)->branchId = branch;
    slot_.track.currentBranch = branch;
    Place(0.0f, 0.0f);
    Vehicle& car = slot_.GetVehicle();
    car.SetControlMode(kModeFullModel, 0);
    slot_.Update();  // the player drives
    car.SetControlMode(kModeSimplified, 0);
    slot_.Update();  // handed to the AI
    EXPECT_EQ(slot_.lines.handOverLine, branch == 0 ? 8 : 7);
    EXPECT_EQ(slot_.lines.previousLine, 13);
    EXPECT_EQ(slot_.lines.lineState, branch == 0 ? 8 : 7);
    EXPECT_FLOAT_EQ(slot_.lines.handOverValue,
                    slot_.track.projectedLateral - slot_.GetLineLateral(slot_.lines.handOverLine));
    EXPECT_EQ(slot_.lines.changeRate, 0.005f);
    // The blend starts where the car was heading: line 13 lies at the projected lateral.
    EXPECT_NEAR(slot_.GetLineLateral(13), slot_.track.projectedLateral, 1e-4f);
  }
}

// A slot's own restart keeps the control mode last seen, so no hand-over follows it. A
// session's full restart starts the record as a new one, so each session's first step runs
// the same hand-over the first session of the process runs.
TEST_F(DriverTest, ASessionsRestartForgetsTheLastSessionsControlMode) {
  slot_.control.sessionPhase = GetGame().GetSessionPhase();
  Place(0.0f, 0.0f);
  slot_.GetVehicle().SetControlMode(kModeSimplified, 0);
  slot_.Update();
  ASSERT_EQ(slot_.control.previousControlMode, kModeSimplified);
  slot_.Driver::Restart(0);
  EXPECT_EQ(slot_.control.previousControlMode, kModeSimplified);
  slot_.Driver::Restart(1);
  EXPECT_EQ(slot_.control.previousControlMode, kModeFullModel);
}

TEST_F(DriverTest, SteeringByForm) {
  const float lock = slot_.GetVehicle().GetSteeringLock();
  ASSERT_GT(lock, 0.0f);
  struct Case {
    const char* what;
    float x, z, yaw;
    int branch;
    int line;
    float target;
    float expected;  // NaN: only the sign and range checked below
  } cases[] = {
      {"on the line, straight ahead", 0, 0, 0, 0, 11, 0.0f, 0.0f},
      {"precise: a target 5 cm right", 0, 0, 0, 0, 11, 0.05f, NAN},
      {"precise: a target 5 cm left", 0, 0, 0, 0, 11, -0.05f, NAN},
      {"beyond the lock right", 0, 0, 0, 0, 11, 50.0f, 1.0f},
      {"beyond the lock left", 0, 0, 0, 0, 11, -50.0f, -1.0f},
      {"reverse line flips", 0, 0, 0, 0, 1, 50.0f, -1.0f},
      {"aim point on a pit lane, right", 0, 0, 0, 1, 11, 0.05f, NAN},
      {"aim point on a pit lane, left", 0, 0, 0, 1, 11, -0.05f, NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < GetAIDatabase().GetWaypointCount(); ++i) GetAIDatabase().GetWaypoint(i)->branchId = c.branch;
    slot_.Driver::Restart(0);
    slot_.track.currentBranch = c.branch;
    Place(c.x, c.z, c.yaw);
    slot_.lines.lineState = c.line;
    slot_.lines.targetLateral = c.target;
    slot_.UpdateSteering();
    const float steer = slot_.control.steer;
    ASSERT_TRUE(std::isfinite(steer));
    if (!std::isnan(c.expected)) {
      EXPECT_EQ(steer, c.expected);
      continue;
    }
    // Toward the target's side (perp is the right), within the lock.
    EXPECT_GT(steer * c.target, 0.0f);
    EXPECT_LT(std::fabs(steer), 1.0f);
    // The car stands on the line (t = 0) looking along it. Standing still on the main path it
    // aims at the first waypoint at least 10 m ahead (the current one lies under its nose); on
    // a pit lane at the current one.
    const Vec3f position = slot_.GetVehicle().GetPosition();
    const Waypoint* aim = slot_.track.lookAhead[slot_.track.lookAheadIndex];
    for (int k = 0; c.branch == 0 && k <= Driver::kChainLength && slot_.track.lookAhead[k] != nullptr; ++k) {
      aim = slot_.track.lookAhead[k];
      if (aim->racingPoint.x - position.x >= 10.0f) break;
    }
    const Waypoint& w = *aim;
    const float ahead = w.racingPoint.x - position.x;
    if (c.branch == 0) {
      EXPECT_GE(ahead, 10.0f);
    }
    const float expected = c.branch == 0 ? std::atan2(c.target, Length(w.racingPoint - position)) / (lock * 0.98f)
                                         : std::atan2(c.target, ahead) / lock;
    EXPECT_NEAR(steer, expected, 0.02f);
  }
  // Degenerate: the aim point on the car itself, and a lock of 0: finite, straight.
  for (int i = 0; i < GetAIDatabase().GetWaypointCount(); ++i) GetAIDatabase().GetWaypoint(i)->branchId = 1;
  slot_.track.currentBranch = 1;
  Place(0.0f, 0.0f);
  const Waypoint& w = *slot_.track.lookAhead[slot_.track.lookAheadIndex];
  slot_.GetVehicle().Teleport(w.racingPoint, slot_.GetVehicle().GetOrientation());
  slot_.lines.targetLateral = 0.0f;
  slot_.UpdateSteering();
  EXPECT_TRUE(std::isfinite(slot_.control.steer));
  slot_.control.steeringLock = 0.0f;
  slot_.lines.targetLateral = 3.0f;
  slot_.UpdateSteering();
  EXPECT_EQ(slot_.control.steer, 0.0f);
}

// The yaw damping's rate of turn with a game clock that ticks every step, or every other
// step as at 20 frames a second: a car turning steadily on the straight is measured at its
// rate on every step once the clock has moved, and damped against it. (Measured at a standing
// clock it read 0 on every other step and half the rate on the rest.) After a gap of 0.5 s
// or more there is no rate.
TEST_F(DriverTest, YawDampingMeasuresTheRateAcrossAStandingClock) {
  constexpr float kStep = 0.025f;
  constexpr float kYawStep = 0.01f;  // 0.4 rad/s
  constexpr float kSpeed = 30.0f;
  for (int stepsPerTick : {1, 2}) {
    SCOPED_TRACE(stepsPerTick);
    slot_.Driver::Restart(0);
    for (int i = 0; i < 8; ++i) {
      Place(0.0f, 0.0f, kYawStep * static_cast<float>(i));
      slot_.lines.lineState = 11;
      slot_.track.speed = kSpeed;
      slot_.track.lastUpdateTime = 10.0f + kStep * static_cast<float>(stepsPerTick * (i / stepsPerTick));
      const float damping = slot_.YawDamping(slot_.track.lookAhead[0]);
      if (i < stepsPerTick) continue;  // no tick since the first measurement yet
      SCOPED_TRACE(i);
      EXPECT_NEAR(std::fabs(slot_.control.yawRate), kYawStep / kStep, 1e-3f);
      // The straight does not turn: the whole rate is damped.
      EXPECT_NEAR(damping, -slot_.control.yawRate * 2.0f * 2.8f / kSpeed, 1e-5f);
    }
  }
  // Half a second on: the old yaw is too old to give a rate.
  Place(0.0f, 0.0f, 0.5f);
  slot_.track.speed = kSpeed;
  slot_.track.lastUpdateTime += 0.5f;
  EXPECT_EQ(slot_.YawDamping(slot_.track.lookAhead[0]), 0.0f);
  EXPECT_EQ(slot_.control.yawRate, 0.0f);
}

TEST_F(DriverTest, GearSelection) {
  Vehicle& car = slot_.GetVehicle();
  const int top = car.GetForwardGears();
  ASSERT_GE(top, 3);
  struct Case {
    const char* what;
    int gear;
    int line;
    float engine;  // x the upshift speed
    float rearTraction;
    int expectedTarget;
  } cases[] = {
      {"neutral: first", 0, 11, 0.5f, 1.0f, 1},
      {"reverse line: reverse", 2, 1, 0.5f, 1.0f, -1},
      {"above the upshift speed: up", 2, 11, 1.05f, 1.0f, 3},
      {"a driven wheel spinning: held", 2, 11, 1.05f, 0.7f, 2},
      {"top gear: held", top, 11, 1.05f, 1.0f, top},
      {"below the downshift speed: down", 3, 11, 0.05f, 1.0f, 2},
      {"first is never shifted down", 1, 11, 0.05f, 1.0f, 1},
      {"between the speeds: held", 3, 11, 0.99f, 1.0f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    car.ShiftGear(0);
    if (c.gear != 0) {
      car.ShiftGear(c.gear);
      car.SetControls(0.0f, 1.0f, 0.0f);
      double t = 0.0;
      Run(car, 1.0, &t);
      ASSERT_EQ(car.GetGear(), c.gear);
    }
    ASSERT_LE(car.GetShiftTimer(), 0.0f);
    car.SetEngineSpeed(c.engine * car.GetUpshiftSpeed());
    car.GetWheelRecord(2).frictionScale = c.rearTraction;
    car.GetWheelRecord(3).frictionScale = 1.0f;
    slot_.lines.lineState = c.line;
    slot_.SelectGear();
    EXPECT_EQ(car.GetTargetGear(), c.expectedTarget);
    // While the shift timer runs nothing more is asked.
    if (car.GetShiftTimer() > 0.0f) {
      const int target = car.GetTargetGear();
      car.SetEngineSpeed(0.0f);
      slot_.SelectGear();
      EXPECT_EQ(car.GetTargetGear(), target);
    }
  }
}

TEST_F(DriverTest, RaceEventsByCodeAndMode) {
  Place(0.0f, 0.0f);
  const float pitLimit = *GetSteward().GetPitRoadSpeedLimit();
  struct Case {
    const char* what;
    int code;
    int mode;
    int cautionPhase;
    int sessionPhase;
    int status;
    int expectedMode;
    float expectedLimit;  // NaN: unchanged (500 before)
    float expectedCeiling;
  } cases[] = {
      {"0 keeps a running car", 0, 5, 0, 5, 5, 5, NAN, 500},
      {"1 releases a rejoining car", 1, 6, 0, 5, 5, 5, NAN, 500},
      {"4 puts the car on pit road", 4, 5, 0, 5, 5, 8, pitLimit, 500},
      {"4 leaves an idle car", 4, 0, 0, 5, 5, 0, NAN, 500},
      {"5 below caution phase 2 races", 5, 8, 0, 5, 5, 5, 500, 500},
      {"5 from caution phase 2 follows the caution", 5, 8, 2, 5, 5, 18, 500, 500},
      {"5 keeps mode 14", 5, 14, 0, 5, 5, 14, 500, 500},
      {"5 keeps mode 17", 5, 17, 2, 5, 5, 17, 500, 500},
      {"5 in the formation lap limits to the caution speed", 5, 8, 0, 3, 5, 5, std::round(GetSteward().GetCautionSpeed()), 500},
      {"15 parks the car", 15, 8, 0, 5, 5, 10, pitLimit, 500},
      {"15 keeps a retired car", 15, 3, 0, 5, 5, 3, pitLimit, 500},
      {"16 status 9 releases a caution car", 16, 18, 0, 5, 9, 5, 500, 500},
      {"16 status 9 rejoins another", 16, 8, 0, 5, 9, 6, 500, 500},
      {"16 status 9 waits under phase 7", 16, 8, 7, 5, 9, 8, 500, 500},
      {"16 status 10 follows the caution", 16, 5, 0, 5, 10, 18, NAN, GetSteward().GetCautionSpeed()},
      {"16 status 10 keeps pit road", 16, 8, 0, 5, 10, 8, NAN, GetSteward().GetCautionSpeed()},
      {"16 status 11 copies the phase", 16, 5, 0, 5, 11, 5, NAN, 500},
      {"17 asks for a stop", 17, 5, 0, 5, 5, 5, NAN, 500},
      {"an unknown code", 99, 5, 0, 5, 5, 5, NAN, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetSteward().SetCautionPhase(c.cautionPhase, 0);
    GetGame().SetSessionPhase(c.sessionPhase);
    slot_.SetAIMode(c.mode);
    slot_.GetStatus().phaseWord = c.status;
    slot_.plan.speedLimit = 500.0f;
    slot_.plan.speedCeiling = 500.0f;
    slot_.track.lastUpdateTime = 10.0f;
    const int requests = slot_.pit.pitRequests;
    slot_.HandleRaceEvent(c.code, 0);
    EXPECT_EQ(slot_.GetAIMode(), c.expectedMode);
    EXPECT_EQ(slot_.plan.speedLimit, std::isnan(c.expectedLimit) ? 500.0f : c.expectedLimit);
    EXPECT_EQ(slot_.plan.speedCeiling, c.expectedCeiling);
    if (c.code == 1) {
      EXPECT_EQ(slot_.control.holdUntil, 12.0f);
    }
    if (c.code == 5 && c.expectedMode == 5) {
      EXPECT_EQ(slot_.lines.lineState, 7);  // no pit spot: the left line
    }
    if (c.code == 16 && c.expectedMode == 6) {
      EXPECT_EQ(slot_.GetStatus().phaseWord, 5);
    }
    EXPECT_EQ(slot_.pit.pitRequests, requests + (c.code == 17 ? 1 : 0));
  }
  // The pace car ignores speed limits.
  slot_.SetPaceCarFlag(1);
  slot_.plan.speedLimit = 500.0f;
  slot_.SetSpeedLimit(Driver::kPitRoadLimitCode);
  EXPECT_EQ(slot_.plan.speedLimit, 500.0f);
  slot_.SetPaceCarFlag(0);
  slot_.SetSpeedLimit(Driver::kPitRoadLimitCode);
  EXPECT_EQ(slot_.plan.speedLimit, pitLimit);
}

// A service that ends after the checkered flag: in the race a car that has not taken its flag
// yet is parked for release as any served car, to drive out and take it (sent to its garage it
// stayed running and the race never ended); one with its flag, or any car outside the race,
// goes to its garage.
TEST_F(DriverTest, AServiceEndingAfterTheCheckeredFlagLetsAnUnflaggedRaceCarGoOn) {
  Place(0.0f, 0.0f);
  const int session = GetGame().GetSession();
  struct Case {
    const char* what;
    int session, finishState;
    bool parked;
  } cases[] = {
      {"race, flag not taken", 7, VehicleStatus::kRunning, true},
      {"race, flag taken", 7, VehicleStatus::kFinished, false},
      {"practice, running", 1, VehicleStatus::kRunning, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetGame().SetSession(c.session);
    GetGame().SetSessionPhase(8);
    slot_.SetAIMode(Driver::kModeOnPitRoad);
    slot_.GetStatus().finishState = c.finishState;
    slot_.HandleRaceEvent(Driver::kEventHeldByCrew, 0);
    EXPECT_EQ(slot_.GetAIMode() == Driver::kModeParked, c.parked) << "AI mode " << slot_.GetAIMode();
  }
  slot_.GetStatus().finishState = VehicleStatus::kRunning;
  GetGame().SetSession(session);
}

// Every way into the caution's first mode (the status-10 crossing, a withdrawn pit request,
// a service ending under caution) leaves a disabled car in mode 4 and a retired car retired:
// in mode 18 a car that cannot drive was given a place to keep and a speed to hold.
TEST_F(DriverTest, ADisabledCarNeverTakesACautionMode) {
  Place(0.0f, 0.0f);
  enum Way { kStatusTen, kCancel, kServiceDone };
  struct Case {
    const char* what;
    int mode;
    int damage;
    float fuel;
    int expected;
  } cases[] = {
      {"a running car", Driver::kModeRacing, 0, 20.0f, Driver::kModeCautionOutside},
      {"a car in mode 4", Driver::kModeDisabled, 0, 20.0f, Driver::kModeDisabled},
      {"a wheel off, not yet in mode 4", Driver::kModeRacing, 2, 20.0f, Driver::kModeDisabled},
      {"an empty tank", Driver::kModeRacing, 0, 0.0f, Driver::kModeDisabled},
      {"a retired car", Driver::kModeRetired, 2, 20.0f, Driver::kModeRetired},
  };
  GetSteward().SetCautionPhase(2, 0);
  for (Way way : {kStatusTen, kCancel, kServiceDone}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "way " << way << ": " << c.what);
      slot_.GetVehicle().SetDamageState(c.damage);
      slot_.GetVehicle().SetFuel(c.fuel);
      if (way == kCancel) {
        slot_.SetAIMode(Driver::kModeRacing);
        slot_.RequestPitStop(false);
        slot_.lines.routeBranch = 1;
      }
      slot_.SetAIMode(c.mode);
      if (way == kStatusTen) {
        slot_.GetStatus().phaseWord = 10;
        slot_.HandleRaceEvent(Driver::kEventStatusChange, 0);
      } else if (way == kCancel) {
        slot_.CancelPitStop();
      } else {
        slot_.HandleRaceEvent(Driver::kEventServiceDone, 0);
      }
      EXPECT_EQ(slot_.GetAIMode(), c.expected);
    }
  }
  slot_.GetVehicle().SetDamageState(0);
  slot_.GetVehicle().SetFuel(20.0f);
}

TEST_F(DriverTest, RestartByTrackTypeAndTheStartPlace) {
  struct Case {
    int type;
    float brakeStrength, third, follow, followTime, followGain;
    int counts[2];
  } cases[] = {
      {TrackInfo::kSpeedway, 0.8f, 0.8f, 8.0f, 2.0f, 1.0f, {6, 8}},
      {TrackInfo::kSuperspeedway, 0.7f, 0.7f, 7.0f, 2.0f, 1.0f, {6, 9}},
      {TrackInfo::kShortTrack, 0.9f, 0.8f, 8.0f, 2.0f, 1.5f, {7, 8}},
      {TrackInfo::kRoadCourse, 1.0f, 0.8f, 8.0f, 3.0f, 2.0f, {7, 8}},
  };
  Place(0.0f, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    GetTrackInfo().SetTrackType(c.type);
    slot_.Driver::Restart(0);
    EXPECT_EQ(slot_.plan.brakeStrength, c.brakeStrength);
    EXPECT_EQ(slot_.plan.brakingFactor[2], c.third);
    EXPECT_EQ(slot_.followDistance, c.follow);
    EXPECT_EQ(slot_.lines.followTimeFactor, c.followTime);
    EXPECT_EQ(slot_.lines.followGain, c.followGain);
    EXPECT_EQ(slot_.plan.counts[0], c.counts[0]);
    EXPECT_EQ(slot_.plan.counts[1], c.counts[1]);
    EXPECT_EQ(slot_.plan.speedLimit, 500.0f);
    EXPECT_GE(slot_.control.reaction[0], 2.0f);
    EXPECT_LE(slot_.control.reaction[0], 9.0f);
    // Mode 7's values, then event 5 restores them.
    slot_.lines.followTimeFactor = 3.0f;
    slot_.lines.followGain = 2.0f;
    slot_.SetAIMode(Driver::kModeOnPitRoad);
    slot_.HandleRaceEvent(Driver::kEventServiceDone, 0);
    EXPECT_EQ(slot_.lines.followTimeFactor, c.followTime);
    EXPECT_EQ(slot_.lines.followGain, c.followGain);
  }
  // The start place: line 11, the start timer, pit lane 1 in a race, the run flags.
  slot_.ResetAtStart();
  EXPECT_EQ(slot_.lines.lineState, 11);
  EXPECT_GE(slot_.control.startTimer, 30.0f);
  EXPECT_LE(slot_.control.startTimer, 59.0f);
  EXPECT_EQ(slot_.pit.pitLane, 1);
  EXPECT_EQ(slot_.GetFlags() & VehicleSlot::kFlagPhysicsActive, VehicleSlot::kFlagPhysicsActive);
  // Outside a race an AI car is parked: engine stopped, flags cleared.
  GetGame().SetSession(1);
  slot_.GetVehicle().SetEngineSpeed(100.0f);
  slot_.ResetAtStart();
  EXPECT_EQ(slot_.GetVehicle().GetEngineSpeed(), 0.0f);
  EXPECT_EQ(slot_.GetFlags() & (VehicleSlot::kFlagCollidable | VehicleSlot::kFlagDriven | VehicleSlot::kFlagPhysicsActive), 0u);
}

TEST_F(DriverTest, TheStateWordThroughARaceARecoveryAndARetirement) {
  Place(0.0f, 0.0f);
  struct Case {
    int mode;
    int line;
    bool recovering;
    uint32_t state;
  } cases[] = {
      {Driver::kModeIdle, 11, false, 0},  {Driver::kModeRacing, 11, false, 2}, {Driver::kModeCautionOutside, 8, false, 2},
      {Driver::kModeRacing, 2, false, 3}, {Driver::kModeRacing, 11, true, 3},  {Driver::kModeDisabled, 11, false, 4},
      {Driver::kModeRetired, 11, false, 0},
  };
  for (const auto& c : cases) {
    slot_.SetAIMode(c.mode);
    slot_.lines.lineState = c.line;
    slot_.lines.recovering = c.recovering;
    EXPECT_EQ(slot_.GetStateWord() & 0xff, c.state) << c.mode << " " << c.line;
    EXPECT_EQ(slot_.GetStateWord() >> 8, uint32_t(slot_.track.currentBranch));
  }
  // An empty tank disables the car in the mode step.
  slot_.SetAIMode(Driver::kModeRacing);
  slot_.GetVehicle().SetFuel(0.0f);
  EXPECT_TRUE(slot_.DriveByMode());
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeDisabled);
  slot_.SetAIMode(Driver::kModeRetired);
  slot_.DriveByMode();
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeRetired);
}

TEST_F(DriverTest, PedalBands) {
  Place(0.0f, 0.0f);
  Vehicle& car = slot_.GetVehicle();
  car.ShiftGear(3);
  double t = 0.0;
  car.SetControls(0.0f, 1.0f, 0.0f);
  Run(car, 1.0, &t);
  car.SetMotion(car.GetPosition(), car.GetOrientation(), -car.GetOrientation().Column(2) * 30.0f);
  car.SetEngineSpeed(car.GetUpshiftSpeed() * 0.7f);
  Run(car, 0.025, &t);
  for (int w = 0; w < 4; ++w) car.GetWheelRecord(w).frictionScale = 1.0f;
  const float base = car.GetBaseThrottle(), steady = car.GetSteadyThrottle(), grip = car.GetGripLimit();
  ASSERT_GT(grip, 0.0f);
  const float strength = slot_.plan.brakeStrength;
  struct Case {
    const char* what;
    float over;  // speed - cap
    float brakeIn;
    float throttle, brake;
    bool pedalChange;
  } cases[] = {
      {"exactly at the cap keeps the steady throttle", 0.0f, 0.0f, steady, 0.0f, true},
      {"0.5 below: more than steady", -0.5f, 0.0f, 1.5f * steady, 0.0f, true},
      {"well below: unchanged", -5.0f, 0.0f, 1.0f, 0.0f, false},
      {"0.5 over: base throttle", 0.5f, 0.0f, base, 0.0f, true},
      {"0.5 over braking: unchanged", 0.5f, 0.2f, 1.0f, 0.2f, true},
      {"2 over: light brake", 2.0f, 0.0f, base, 0.1f, true},
      {"5 over: brake by the excess", 5.0f, 0.0f, base, grip * strength * 5.0f * 0.065f, true},
      {"11 over: full braking, no throttle", 11.0f, 0.0f, 0.0f, grip * strength, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slot_.SetAIMode(Driver::kModeRacing);
    slot_.track.speed = 30.0f;
    slot_.track.lastUpdateTime = 100.0f;
    slot_.plan.speedCap = 30.0f - c.over;
    slot_.plan.speedCeiling = 500.0f;
    slot_.plan.pedalChangeTime = 0.0f;
    slot_.plan.lightBrakingUntil = -1.0f;
    slot_.control.steer = 0.0f;
    slot_.control.throttle = 1.0f;
    slot_.control.brake = c.brakeIn;
    slot_.UpdatePedals();
    EXPECT_NEAR(slot_.control.throttle, c.throttle, 1e-5f);
    EXPECT_NEAR(slot_.control.brake, c.brake, 1e-5f);
    EXPECT_EQ(slot_.plan.pedalChangeTime, c.pedalChange ? 101.0f : 0.0f);
  }
  const auto pedals = [&](float speed, float cap, float throttleIn, float brakeIn) {
    slot_.track.speed = speed;
    slot_.plan.speedCap = cap;
    slot_.control.throttle = throttleIn;
    slot_.control.brake = brakeIn;
    slot_.UpdatePedals();
  };
  // Steering lift at speed.
  slot_.control.steer = 0.5f;
  pedals(30.0f, 100.0f, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(slot_.control.throttle, 0.75f);
  slot_.control.steer = 0.0f;
  // Toward a caution target within 5 m/s: the steady throttle blended.
  slot_.plan.speedCeiling = 32.0f;
  pedals(30.0f, 100.0f, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(slot_.control.throttle, 0.4f + 0.6f * steady);
  // Faster than the caution target.
  slot_.plan.speedCeiling = 25.0f;
  pedals(30.0f, 100.0f, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(slot_.control.throttle, 0.1f);
  EXPECT_FLOAT_EQ(slot_.control.brake, 0.025f);
  // In the line-up modes, beyond 5 m/s over the target the brake grows by 0.05 a m/s, to at
  // most 0.3; racing, the light touch only.
  {
    const float savedPace = GetSteward().paceSpeed;
    GetSteward().paceSpeed = 10.0f;  // the outside line's floor (0.85 x pace) below each target
    struct Over {
      int mode;
      float target, brake;
    } overs[] = {
        {Driver::kModeRacing, 15.0f, 0.025f},       {Driver::kModeCautionInside, 26.0f, 0.025f},
        {Driver::kModeCautionInside, 21.0f, 0.2f},  {Driver::kModeCautionOutside, 21.0f, 0.2f},
        {Driver::kModeCautionOutside, 10.0f, 0.3f}, {Driver::kModeCautionInside, 10.0f, 0.3f},
    };
    for (const Over& o : overs) {
      SCOPED_TRACE(testing::Message() << "mode " << o.mode << ", target " << o.target);
      slot_.SetAIMode(o.mode);
      slot_.plan.speedCeiling = o.target;
      pedals(30.0f, 100.0f, 1.0f, 0.0f);
      EXPECT_NEAR(slot_.control.brake, o.brake, 1e-5f);
    }
    slot_.SetAIMode(Driver::kModeRacing);
    GetSteward().paceSpeed = savedPace;
  }
  slot_.plan.speedCeiling = 500.0f;
  // A rear wheel sliding: the edge touch, base throttle at least 0.2, brake at least 0.1.
  car.GetWheelRecord(3).frictionScale = 0.7f;
  pedals(30.0f, 100.0f, 1.0f, 0.0f);
  EXPECT_EQ(slot_.plan.wheelTrouble, 1);
  EXPECT_TRUE(slot_.plan.edgeTouch);
  EXPECT_FLOAT_EQ(slot_.control.throttle, std::max(base, 0.2f));
  EXPECT_FLOAT_EQ(slot_.control.brake, 0.1f);
  car.GetWheelRecord(3).frictionScale = 1.0f;
  // A front wheel sliding: no more than the steady throttle, 0.8 of the brake.
  car.GetWheelRecord(0).frictionScale = 0.7f;
  pedals(30.0f, 100.0f, 1.0f, 0.5f);
  EXPECT_FLOAT_EQ(slot_.control.throttle, std::min(1.0f, steady));
  EXPECT_FLOAT_EQ(slot_.control.brake, 0.4f);
  EXPECT_TRUE(slot_.plan.traction);
  car.GetWheelRecord(0).frictionScale = 1.0f;
  // Light braking.
  slot_.plan.lightBrakingUntil = 200.0f;
  pedals(30.0f, 100.0f, 1.0f, 0.5f);
  EXPECT_FLOAT_EQ(slot_.control.brake, 0.45f);
  slot_.plan.lightBrakingUntil = -1.0f;
  // The slipstream push caps the throttle.
  slot_.plan.draftPush = 0.6f;
  pedals(30.0f, 100.0f, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(slot_.control.throttle, 0.6f);
  slot_.plan.draftPush = 1.0f;
  // Mode 18: +0.1 and -0.2 per step at most; its cap at least 0.85 x the pace speed.
  slot_.SetAIMode(Driver::kModeCautionOutside);
  slot_.plan.previousThrottle = 0.5f;
  pedals(10.0f, 100.0f, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(slot_.control.throttle, 0.6f);
  pedals(60.0f, 5.0f, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(slot_.control.throttle, 0.4f);
  EXPECT_FLOAT_EQ(slot_.plan.speedCap, 0.85f * GetSteward().GetPaceSpeed());
  // Mode 19: its cap at least the pace speed while the line-up still lists it in the outside
  // line (a higher cap kept, its caution target its own); not listed there, the cap is its
  // own.
  {
    const float pace = GetSteward().GetPaceSpeed();
    CautionLineup& lineup = GetCautionLineup();
    lineup.Clear();
    slot_.SetAIMode(Driver::kModeCautionInside);
    slot_.plan.speedCeiling = 20.0f;
    pedals(10.0f, 5.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(slot_.plan.speedCap, 5.0f);
    lineup.AddCar(kSlot, 1.0f);
    ASSERT_TRUE(lineup.IsInOutsideLine(kSlot));
    pedals(10.0f, 5.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(slot_.plan.speedCap, pace);
    EXPECT_FLOAT_EQ(slot_.plan.speedCeiling, 20.0f);
    pedals(10.0f, pace + 5.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(slot_.plan.speedCap, pace + 5.0f);
    lineup.Clear();
    slot_.plan.speedCeiling = 500.0f;
  }
  // The speed cap never falls below 5 m/s.
  slot_.plan.speedCap = Driver::kNoSpeedCap;
  slot_.SetSpeedCap(1.0f);
  EXPECT_EQ(slot_.plan.speedCap, 5.0f);
  slot_.SetSpeedCap(20.0f);
  EXPECT_EQ(slot_.plan.speedCap, 5.0f);
}

}  // namespace
