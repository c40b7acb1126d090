// The AI's lines on the demo oval: the line laterals with and without wander, the bounds and
// the lateral target, line changes and their blend, and the line choice.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/tests/oval_driver_fixture.h"
#include "tests/harness/ai_race.h"

namespace {

using LinesTest = oval_fixture::OvalDriverTest;

// A main-path waypoint on the back straight (half a lap from the line).
const Waypoint* BackStraight() { return harness::MainWaypointAt(GetAIDatabase().GetLapLength() * 0.5f); }

TEST_F(LinesTest, LineLateralsFromTheLanes) {
  const Waypoint& w = *BackStraight();
  Put(Near(w, 0.5f), w.direction);
  Waypoint& at = *slot_.track.lookAhead[0];
  // Known lanes at the car's waypoint.
  at.laneLateral[0] = -4.0f;
  at.laneLateral[1] = 0.5f;
  at.transitionLateral = -9.0f;
  at.transitionLateral2 = -12.0f;
  slot_.lines.storedLine = 8;
  slot_.lines.storedOffset = 1.25f;
  slot_.track.lateral = 3.0f;  // nearer the right edge
  struct Case {
    int line;
    float lateral;
  } cases[] = {
      {0, at.rightRoom}, {1, at.rightRoom}, {5, -10.5f}, {6, -7.5f}, {7, -4.0f},  {8, 0.5f},    {9, 4.0f},
      {10, -3.5f},       {11, 0.0f},        {12, -1.75f}, {13, 1.75f}, {14, 1.75f}, {15, -9.0f}, {16, -10.5f},
      {17, -12.0f},
  };
  // Qualifying: no wander.
  GetGame().SetSession(5);
  slot_.lines.wanderFactor = 1.0f;
  slot_.control.reaction[0] = 4.0f;
  slot_.control.reaction[1] = 0.3f;
  slot_.track.lastUpdateTime = 10.0f;
  for (const Case& c : cases) EXPECT_FLOAT_EQ(slot_.GetLineLateral(c.line), c.lateral) << c.line;
  // The left edge when the car is nearer it.
  slot_.track.lateral = -at.leftRoom + 1.0f;
  EXPECT_FLOAT_EQ(slot_.GetLineLateral(0), -at.leftRoom);
  slot_.track.lateral = 3.0f;
  // A race: every line wanders by (sin(now / period) x amplitude - amplitude) x factor.
  GetGame().SetSession(7);
  const float wander = (std::sin(10.0f / 4.0f) * 0.3f - 0.3f) * 1.0f;
  for (const Case& c : cases) EXPECT_NEAR(slot_.GetLineLateral(c.line), c.lateral + wander, 1e-5f) << c.line;
  slot_.lines.wanderFactor = 0.0f;
  // The high line drawn halfway (eased) toward lane 0 by a pit car near on side 1.
  slot_.traffic.pitCarSide = 1;
  slot_.traffic.pitCarCloseness = 0.5f;
  EXPECT_FLOAT_EQ(slot_.GetLineLateral(11), 0.5f * -4.0f);
  slot_.traffic.pitCarSide = 2;
  slot_.traffic.pitCarCloseness = 1.0f;
  EXPECT_FLOAT_EQ(slot_.GetLineLateral(11), 0.5f);
}

TEST_F(LinesTest, BoundsAndTarget) {
  const Waypoint& w = *BackStraight();
  Put(Near(w, 0.5f), w.direction);
  Driver::Lines& l = slot_.lines;
  // A request beyond the opposite bound sets both bounds equal and is refused.
  struct Bound {
    const char* what;
    bool cap, absolute;
    float value;
    bool accepted;
    float lower, upper;
  } bounds[] = {
      {"cap inward", true, true, 2.0f, true, -5.0f, 2.0f},
      {"cap outward does nothing", true, true, 7.0f, true, -5.0f, 5.0f},
      {"cap below the floor", true, true, -6.0f, false, -5.0f, -5.0f},
      {"floor inward", false, true, -1.0f, true, -1.0f, 5.0f},
      {"floor above the cap", false, true, 6.0f, false, 5.0f, 5.0f},
      {"relative cap: 1 m right of the desired lateral", true, false, 2.0f, true, -5.0f, 1.0f},
      {"relative floor beyond the relative cap", false, false, 7.0f, false, 5.0f, 5.0f},
  };
  for (const Bound& c : bounds) {
    SCOPED_TRACE(c.what);
    l.bounds[0] = l.relativeTargets[0] = -5.0f;
    l.bounds[1] = l.relativeTargets[1] = 5.0f;
    l.desiredLateral = 1.0f;
    const bool accepted = c.cap ? slot_.CapLateral(c.value, c.absolute) : slot_.FloorLateral(c.value, c.absolute);
    EXPECT_EQ(accepted, c.accepted);
    const float* b = c.absolute ? l.bounds : l.relativeTargets;
    EXPECT_EQ(b[0], c.lower);
    EXPECT_EQ(b[1], c.upper);
  }

  // No traffic: the track's range with 2 m more below, the target the desired lateral.
  slot_.track.bounds[0] = 6.0f;
  slot_.track.bounds[1] = -7.0f;
  l.desiredLateral = 1.5f;
  slot_.SetupLateralBounds();
  EXPECT_EQ(l.bounds[0], -9.0f);
  EXPECT_EQ(l.bounds[1], 6.0f);
  EXPECT_EQ(l.relativeTargets[0], -10.5f);
  EXPECT_EQ(l.relativeTargets[1], 4.5f);
  slot_.ResolveLateralTarget();
  EXPECT_EQ(l.targetLateral, 1.5f);
  EXPECT_EQ(l.cutFlag, 0);
  EXPECT_FALSE(l.edgeTouch);

  // The smoothed relative bounds step toward their targets.
  struct Smooth {
    const char* what;
    float lower, lowerTarget, upper, upperTarget;
    bool zone;
    float lowerAfter, upperAfter;
  } smooth[] = {
      {"targets above: lower up 0.05, upper up 0.025", -3.0f, -2.0f, 2.0f, 3.0f, false, -2.95f, 2.025f},
      {"targets below: lower down 0.025, upper down 0.05", -2.0f, -3.0f, 3.0f, 2.0f, false, -2.025f, 2.95f},
      {"crossing 0 stops at 0", -0.05f, 1.0f, 0.05f, -1.0f, false, 0.0f, 0.0f},
      {"with a zone, inward 0.1", -3.0f, -2.0f, 3.0f, 2.0f, true, -2.9f, 2.9f},
      {"close enough: the target", -2.0f, -2.01f, 2.0f, 2.02f, false, -2.01f, 2.02f},
  };
  for (const Smooth& c : smooth) {
    SCOPED_TRACE(c.what);
    slot_.plan.zone[0] = c.zone ? 0.0f : 1.0f;
    slot_.plan.zone[1] = c.zone ? 1.0f : -1.0f;
    l.smoothedBounds[0] = c.lower;
    l.smoothedBounds[1] = c.upper;
    l.bounds[0] = -20.0f;
    l.bounds[1] = 20.0f;
    l.relativeTargets[0] = c.lowerTarget;
    l.relativeTargets[1] = c.upperTarget;
    slot_.ResolveLateralTarget();
    EXPECT_NEAR(l.smoothedBounds[0], c.lowerAfter, 1e-6f);
    EXPECT_NEAR(l.smoothedBounds[1], c.upperAfter, 1e-6f);
  }
  slot_.plan.zone[0] = 1.0f;
  slot_.plan.zone[1] = -1.0f;

  // The clamp, the cut flag on the side the change goes to, the edge-touch byte.
  slot_.SetCurrentLine(7);
  ASSERT_TRUE(slot_.ChangeLine(8, 0.005f, true));  // toward the right
  l.smoothedBounds[0] = l.relativeTargets[0] = -20.0f;
  l.smoothedBounds[1] = l.relativeTargets[1] = 20.0f;
  l.bounds[0] = -7.0f;
  l.bounds[1] = 6.0f;
  l.desiredLateral = 8.0f;
  slot_.ResolveLateralTarget();
  EXPECT_EQ(l.targetLateral, 6.0f);
  EXPECT_EQ(l.cutFlag, 1);
  EXPECT_TRUE(l.edgeTouch);
  EXPECT_FLOAT_EQ(l.lateralResponse, 0.5f + 0.5f - 2.0f * 0.1f);  // 2 m over at 20 m/s
  l.bounds[0] = -7.0f;
  l.bounds[1] = 6.0f;
  l.desiredLateral = -8.0f;  // cut below, against the change's side
  slot_.ResolveLateralTarget();
  EXPECT_EQ(l.targetLateral, -7.0f);
  EXPECT_EQ(l.cutFlag, 0);
  // A fixed lateral is the target, held within the waypoint's widths.
  const Waypoint& at = *slot_.track.lookAhead[0];
  l.fixedLateral = 50.0f;
  slot_.ResolveLateralTarget();
  EXPECT_FLOAT_EQ(l.targetLateral, at.widths[1] - at.racingLateral);
  l.fixedLateral = 0.0f;
  slot_.SetCurrentLine(11);

  // An avoidance zone is passed on the nearer side: below it (capped), or above it (floored).
  struct Zone {
    float low, high;
    bool below;
  } zones[] = {{0.5f, 6.5f, true}, {-6.5f, -0.5f, false}};
  for (const Zone& c : zones) {
    SCOPED_TRACE(c.below);
    slot_.plan.zone[0] = c.low;
    slot_.plan.zone[1] = c.high;
    slot_.plan.zoneWaypoint = nullptr;  // measured from the car's lateral
    slot_.track.lateral = 0.0f;
    l.desiredLateral = 0.0f;
    slot_.SetupLateralBounds();
    EXPECT_TRUE(slot_.plan.zoneActive);
    if (c.below) {
      EXPECT_EQ(l.relativeTargets[1], c.low);
      EXPECT_EQ(l.relativeTargets[0], -9.0f);
    } else {
      EXPECT_EQ(l.relativeTargets[0], c.high);
      EXPECT_EQ(l.relativeTargets[1], 6.0f);
    }
  }
  slot_.plan.zone[0] = 1.0f;
  slot_.plan.zone[1] = -1.0f;
}

// Under caution on the inside line (mode 19) the target may go no further out than lane 0
// (plus 0.5 m). A car on the outside lane as it takes the mode is brought in by at most
// 0.1 m an AI step, not dropped onto the cap at once (4 m in one step at caution speed), and
// the cap holds there; out of the mode it no longer applies.
TEST_F(LinesTest, TheInsideCautionLineComesInAStepAtATime) {
  const Waypoint& w = *BackStraight();
  Put(Near(w, 0.5f), w.direction);
  Driver::Lines& l = slot_.lines;
  const Waypoint& at = *slot_.track.lookAhead[0];
  const float cap = at.GetLaneLateral(0) + 0.5f;
  const float outside = at.GetLaneLateral(1);
  ASSERT_GT(outside - cap, 2.0f);
  slot_.track.bounds[0] = 10.0f;
  slot_.track.bounds[1] = -10.0f;
  slot_.plan.zone[0] = 1.0f;
  slot_.plan.zone[1] = -1.0f;
  l.desiredLateral = l.targetLateral = outside;
  slot_.SetAIMode(Driver::kModeCautionInside);
  float last = l.targetLateral;
  int steps = 0;
  for (; steps < 200 && l.targetLateral > cap + 1e-4f; ++steps) {
    slot_.SetupLateralBounds();
    slot_.ResolveLateralTarget();
    EXPECT_LE(last - l.targetLateral, 0.1f + 1e-5f) << steps;
    EXPECT_GE(last - l.targetLateral, 0.0f) << steps;
    last = l.targetLateral;
  }
  EXPECT_NEAR(l.targetLateral, cap, 1e-4f);
  EXPECT_GE(steps, static_cast<int>((outside - cap) / 0.1f));
  slot_.SetupLateralBounds();
  slot_.ResolveLateralTarget();
  EXPECT_NEAR(l.targetLateral, cap, 1e-4f);
  // Racing again: no cap.
  slot_.SetAIMode(Driver::kModeRacing);
  slot_.SetupLateralBounds();
  slot_.ResolveLateralTarget();
  EXPECT_EQ(l.targetLateral, outside);
  // A car already inside the cap as it takes the mode keeps its target.
  l.desiredLateral = cap - 1.0f;
  slot_.SetAIMode(Driver::kModeCautionInside);
  slot_.SetupLateralBounds();
  slot_.ResolveLateralTarget();
  EXPECT_EQ(l.targetLateral, cap - 1.0f);
}

TEST_F(LinesTest, ChangeLine) {
  const Waypoint& w = *BackStraight();
  Put(Near(w, 0.5f), w.direction);
  Waypoint& at = *slot_.track.lookAhead[0];
  at.laneLateral[0] = -4.5f;
  at.laneLateral[1] = 0.0f;
  Driver::Lines& l = slot_.lines;
  Driver::Traffic& t = slot_.traffic;
  struct Case {
    const char* what;
    int from, to;
    bool force;
    float holdAhead;
    int changeState;
    bool leftFree, rightFree;
    float run0, run1;
    bool accepted;
  } cases[] = {
      {"a free change", 7, 8, false, -1, 0, true, true, 500, 500, true},
      {"the hold time ahead", 7, 8, false, 1, 0, true, true, 500, 500, false},
      {"line 18 never", 7, 18, true, -1, 0, true, true, 500, 500, false},
      {"a line-change state above 4", 7, 8, true, -1, 5, true, true, 500, 500, false},
      {"toward a right side not free", 7, 8, false, -1, 0, true, false, 500, 500, false},
      {"... unless forced", 7, 8, true, -1, 0, true, false, 500, 500, true},
      {"toward a left side not free", 8, 7, false, -1, 0, false, true, 500, 500, false},
      {"the other side does not matter", 8, 7, false, -1, 0, true, false, 500, 500, true},
      {"line 6 on a short lane-0 run", 7, 6, true, -1, 0, true, true, 399, 500, false},
      {"line 6 on a long run", 7, 6, true, -1, 0, true, true, 400, 500, true},
      {"line 9 on a short lane-1 run", 8, 9, true, -1, 0, true, true, 500, 399, false},
      {"line 10 clear of lane 0, on a short lane-0 run", 11, 10, true, -1, 0, true, true, 399, 500, true},
      {"right out of line 6 onto lane 0, on a short lane-0 run", 6, 7, true, -1, 0, true, true, 0, 500, true},
      {"line 12 on a short lane-0 run", 7, 12, true, -1, 0, true, true, 0, 500, true},
      {"the same line at once", 8, 8, false, -1, 0, false, false, 500, 500, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    slot_.SetCurrentLine(c.from);
    l.lineHoldUntil = slot_.track.lastUpdateTime + c.holdAhead;
    l.lineChangeState = c.changeState;
    t.sideFree[0] = c.leftFree;
    t.sideFree[1] = c.rightFree;
    at.laneRunLength[0] = c.run0;
    at.laneRunLength[1] = c.run1;
    l.desiredLateral = slot_.GetLineLateral(c.from);
    EXPECT_EQ(slot_.ChangeLine(c.to, 0.005f, c.force), c.accepted);
    EXPECT_EQ(l.lineState, c.accepted ? c.to : c.from);
    EXPECT_EQ(l.blend, c.accepted && c.to != c.from ? 1.0f : 0.0f);
  }
  // Line 10 over lane 0 (lane 0 - 1 m not left of it) needs lane 0's run.
  at.laneLateral[0] = -2.0f;
  slot_.SetCurrentLine(11);
  at.laneRunLength[0] = 399.0f;
  EXPECT_FALSE(slot_.ChangeLine(10, 0.005f, true));
  at.laneRunLength[0] = 400.0f;
  EXPECT_TRUE(slot_.ChangeLine(10, 0.005f, true));
  at.laneLateral[0] = -4.5f;
  t.sideFree[0] = t.sideFree[1] = true;
  l.lineHoldUntil = -1.0f;
  at.laneRunLength[0] = at.laneRunLength[1] = 500.0f;

  // A blend at 0.005 per step takes 200 AI steps from lane 0 to lane 1.
  slot_.SetCurrentLine(7);
  slot_.lines.wanderFactor = 0.0f;
  slot_.UpdateLineBlend();
  ASSERT_TRUE(slot_.ChangeLine(8, 0.005f, false));
  EXPECT_EQ(l.previousLine, 7);
  int steps = 0;
  float last = l.desiredLateral;
  for (; steps < 400 && l.blend > 0.0f; ++steps) {
    slot_.UpdateLineBlend();
    EXPECT_GE(l.desiredLateral, last);  // toward lane 1 all the way
    last = l.desiredLateral;
  }
  EXPECT_NEAR(steps, 200, 1);
  slot_.UpdateLineBlend();
  EXPECT_FLOAT_EQ(l.desiredLateral, 0.0f);
  // A change cut on its side for 2 s is undone: the lines swap and the blend turns round.
  ASSERT_TRUE(slot_.ChangeLine(7, 0.005f, false));
  for (int k = 0; k < 40; ++k) slot_.UpdateLineBlend();
  const float blend = l.blend;
  l.cutFlag = -1;
  for (int k = 0; k <= 80; ++k) slot_.UpdateLineBlend();
  EXPECT_EQ(l.lineState, 8);
  EXPECT_EQ(l.previousLine, 7);
  EXPECT_FLOAT_EQ(l.blend, 1.0f - blend);
  // A change begun away from the line being left blends from where the car aims (line 14).
  slot_.SetCurrentLine(8);
  l.desiredLateral = 2.0f;
  ASSERT_TRUE(slot_.ChangeLine(7, 0.005f, false));
  EXPECT_EQ(l.previousLine, 14);
  EXPECT_FLOAT_EQ(slot_.GetLineLateral(14), 2.0f);
  l.cutFlag = 0;
  slot_.UpdateLineBlend();
  EXPECT_NEAR(l.desiredLateral, 2.0f, 0.005f * 6.5f + 1e-5f);
}

TEST_F(LinesTest, ChooseLine) {
  const Waypoint& w = *BackStraight();
  Put(Near(w, 0.5f), w.direction, 30.0f);
  Driver::Lines& l = slot_.lines;
  Driver::Traffic& t = slot_.traffic;
  slot_.SetAIMode(Driver::kModeRacing);
  Vehicle& car = slot_.GetVehicle();
  const auto setWear = [&](float wear) {
    for (int i = 0; i < Vehicle::kWheels; ++i) car.GetWheelRecord(i).wear = wear;
  };
  struct Case {
    const char* what;
    int from;
    float wear;        // against the driver's 0.8
    int draftPartner;  // -1 none
    bool lapping;
    int besideLeft, besideRight;
    bool leftFree, rightFree;
    float speed;
    int mode, phase;
    bool blending;
    int expected;
  } cases[] = {
      {"8 to the high line", 8, 1.0f, -1, false, -1, -1, true, true, 30, 5, 5, false, 11},
      {"8 stays with worn tyres", 8, 0.5f, -1, false, -1, -1, true, true, 30, 5, 5, false, 8},
      {"8 stays behind a slipstream partner", 8, 1.0f, 3, false, -1, -1, true, true, 30, 5, 5, false, 8},
      {"8 to 7 with a car beside right", 8, 1.0f, 3, false, -1, 2, true, false, 30, 5, 5, false, 7},
      {"6 to 7 for a fast car", 6, 1.0f, -1, false, -1, -1, true, true, 55, 5, 5, false, 7},
      {"9 to 8 for a fast car", 9, 1.0f, -1, false, -1, -1, true, true, 55, 5, 5, false, 8},
      {"7 to 8 when lapping", 7, 1.0f, -1, true, -1, -1, true, true, 30, 5, 5, false, 8},
      {"7 to the high line", 7, 1.0f, -1, false, -1, -1, true, true, 30, 5, 5, false, 11},
      {"7 to 8 with a car beside left", 7, 1.0f, 3, false, 2, -1, false, true, 30, 5, 5, false, 8},
      {"7 to 8 on worn tyres", 7, 0.5f, 3, false, -1, -1, true, true, 30, 5, 5, false, 8},
      {"13 to 8 with the left side taken", 13, 1.0f, -1, false, 2, -1, false, true, 30, 5, 5, false, 8},
      {"13 to the high line", 13, 1.0f, -1, false, -1, -1, true, true, 30, 5, 5, false, 11},
      {"13 to 7 with the right side taken", 13, 1.0f, -1, false, -1, 2, true, false, 30, 5, 5, false, 7},
      {"10 to the high line", 10, 1.0f, -1, false, -1, -1, true, true, 30, 5, 5, false, 11},
      {"the high line back to 8 when lapping", 11, 1.0f, -1, true, -1, -1, true, true, 30, 5, 5, false, 8},
      {"the high line back to 7 with a car beside right", 11, 1.0f, -1, false, -1, 2, true, false, 30, 5, 5, false, 7},
      {"the high line back to 8 on worn tyres", 11, 0.5f, -1, false, -1, -1, true, true, 30, 5, 5, false, 8},
      {"the high line stays on fresh tyres", 11, 1.0f, -1, false, -1, -1, true, true, 30, 5, 5, false, 11},
      {"nothing during a blend", 8, 1.0f, -1, false, -1, -1, true, true, 30, 5, 5, true, 8},
      {"nothing on the formation lap", 8, 1.0f, -1, false, -1, -1, true, true, 30, 5, 3, false, 8},
      {"nothing in a pause", 8, 1.0f, -1, false, -1, -1, true, true, 30, 5, 6, false, 8},
      {"nothing rejoining", 8, 1.0f, -1, false, -1, -1, true, true, 30, 6, 5, false, 8},
      {"nothing on the way to the pits", 8, 1.0f, -1, false, -1, -1, true, true, 30, 7, 5, false, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(Near(w, 0.5f), w.direction, c.speed);
    slot_.SetCurrentLine(c.from);
    if (c.blending) l.blend = 0.5f;
    setWear(c.wear);
    t.draftPartner = c.draftPartner;
    t.lapping = c.lapping;
    t.beside[0] = c.besideLeft;
    t.beside[1] = c.besideRight;
    t.sideFree[0] = c.leftFree;
    t.sideFree[1] = c.rightFree;
    slot_.SetAIMode(c.mode);
    GetGame().SetSessionPhase(c.phase);
    slot_.ChooseLine();
    EXPECT_EQ(l.lineState, c.expected);
  }
  // Slow cars are switched straight between the lines outside the lanes.
  t = Driver::Traffic();
  slot_.SetAIMode(Driver::kModeRacing);
  GetGame().SetSessionPhase(5);
  const Waypoint& at = *slot_.track.lookAhead[0];
  Put(Near(w, 0.5f, at.GetLaneLateral(1)), w.direction, 20.0f);
  slot_.SetCurrentLine(6);
  slot_.ChooseLine();
  EXPECT_EQ(l.lineState, 9);
  EXPECT_EQ(l.blend, 0.0f);
  Put(Near(w, 0.5f, at.GetLaneLateral(0)), w.direction, 20.0f);
  slot_.ChooseLine();
  EXPECT_EQ(l.lineState, 6);
  // On pit road, the pit-side line the track gives.
  AIDatabase& db = GetAIDatabase();
  db.pitLanePaths[0] = 15;
  db.pitLanePaths[1] = 17;
  slot_.SetAIMode(Driver::kModeOnPitRoad);
  slot_.SetCurrentLine(11);
  slot_.ChooseLine();
  EXPECT_EQ(l.lineState, db.leftHandedPits ? 15 : 17);
  setWear(1.0f);
}

}  // namespace
