// The AI's pit strategy: the plans by session and option, the green and caution checks, the
// final stop, the crew's work chosen at the stall, what follows the stop, the disabled car,
// cancelling and clearing a request, and the per-lap decision.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "ai/tests/oval_driver_fixture.h"
#include "race/pit_menu.h"
#include "race/pit_stop.h"
#include "race/steward.h"
#include "engine/util/record_tree.h"
#include "shell/random.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_drivers.h"

namespace {

using oval_fixture::OvalDriverTest;

// ===== Plans =====

struct PlanCase {
  const char* name;
  int session;
  int raceLength;
  int fuelMult, tireMult;
  const char* strategy;  // null: no record
  // Expected stopCount, which is the number of stops the plan keeps after its cuts and not the
  // number the strategy text lists.
  int count;
  std::vector<int> laps;  // entries 0.. (the rest unchecked)
  int endFlagAt;          // the entry with the end-of-run flag, -1 unchecked
  float startingFuel;     // <0: (entry 0 + 2) x fuel per lap
};

// Builds the planner's input from a table row, with the fuel figures held fixed so that rows
// differ only in session, length, multipliers and strategy. A null strategy turns into hasStrategy
// false plus an empty text, so the null pointer itself is never handed on.
Driver::PitPlanInputs Inputs(const PlanCase& c) {
  Driver::PitPlanInputs in;
  in.session = c.session;
  in.raceLength = c.raceLength;
  in.fuelMult = c.fuelMult;
  in.tireMult = c.tireMult;
  in.baseFuelPerLap = 0.8f;
  in.trackFuelUse = 1;
  in.tankCapacity = 68.0f;
  in.hasStrategy = c.strategy != nullptr;
  in.strategy = c.strategy != nullptr ? c.strategy : "";
  return in;
}

TEST(PitPlan, PlansBySessionStrategyAndMultipliers) {
  // Two rows traced: "2: 40,80" at fuel multiplier 2 becomes stops at 20 and 40, followed by an
  // entry holding the race length, 100. "3: 8,16,18" over 20 laps keeps only lap 8, because 16 and
  // 18 fall within the last five laps. The entry after the last kept stop carries the end-of-run
  // flag, so endFlagAt equals count in the rows that check it.
  const PlanCase cases[] = {
      {"both multipliers 0: no stop, 1.0 to start", 7, 100, 0, 0, "2: 40,80", 0, {100}, 0, 1.0f},
      {"laps divided by the fuel multiplier", 7, 100, 2, 1, "2: 40,80", 2, {20, 40, 100}, 2, -1.0f},
      {"a stop in the last five laps dropped with the later ones", 7, 20, 1, 1, "3: 8,16,18", 1, {8, 20, 20, 20}, 1, -1.0f},
      {"fuel multiplier 0, tyres 1: no fuel stops", 7, 50, 0, 1, "1: 10", 0, {50}, 0, 1.0f},
      {"a one-character text has no laps", 7, 50, 1, 1, "1", 0, {50, 50}, 0, -1.0f},
      {"no strategy record", 7, 50, 1, 1, nullptr, 0, {50}, 0, -1.0f},
      {"the demo's one stop, dropped in 10 laps", 7, 10, 1, 1, "1: 10", 0, {10}, 0, -1.0f},
      {"the demo's one stop at lap 10 of 20", 7, 20, 1, 1, "1: 10", 1, {10, 20}, 1, -1.0f},
      {"any other count digit plans four", 7, 100, 1, 1, "9: 10,20,30,40", 4, {10, 20, 30, 40, 100}, 4, -1.0f},
      {"qualifying", 5, 50, 1, 1, nullptr, 0, {3}, 0, -1.0f},
      {"driving school", 8, 50, 1, 1, nullptr, 0, {999}, -1, 4.0f},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    Random random;
    Driver::PitPlan p;
    Driver::BuildPitPlan(Inputs(c), random, p);
    EXPECT_EQ(p.stopCount, c.count);
    // Only the entries a row lists are compared, so a row can stop at the values that matter to
    // it.
    for (size_t i = 0; i < c.laps.size(); ++i) EXPECT_EQ(p.entries[i].lap, c.laps[i]) << i;
    if (c.endFlagAt >= 0) {
      // Walks the whole plan and not just the flagged entry, so a second end-of-run flag anywhere
      // would fail too.
      for (int i = 0; i < Driver::kPlanEntries; ++i)
        EXPECT_EQ(p.entries[i].flags, i == c.endFlagAt ? Driver::kEndOfRun : 0) << i;
    }
    // The start fuel covers the run to the first entry plus two laps in hand. A first stop at lap
    // 10 with 1.2 per lap gives 12 x 1.2 = 14.4. Rows with a fixed figure, such as 1.0 when no
    // fuel is used, bypass the formula.
    const float expected = c.startingFuel >= 0.0f ? c.startingFuel : (p.entries[0].lap + 2) * p.fuelPerLap;
    EXPECT_FLOAT_EQ(p.startingFuel, std::min(expected, 68.0f));
    // Fuel taken at a stop covers just the distance to the next entry, without the two laps in
    // hand of the start. For stops at 20 and 40 in a 100-lap race that is 20 laps' worth, then 60.
    for (int i = 0; i < p.stopCount; ++i)
      EXPECT_FLOAT_EQ(p.entries[i].fuel, (p.entries[i + 1].lap - p.entries[i].lap) * p.fuelPerLap) << i;
  }
}

// A driver's plan record lives through the weekend: the race planned without a strategy
// record right after a practice plan keeps nothing of the practice runs (their stops, laps,
// fuel or end-of-run flags).
TEST(PitPlan, ARaceWithoutAStrategyAfterAPracticePlanKeepsNoneOfIt) {
  Random random;
  // One record is deliberately reused for both plans and both sessions; a fresh one for the race
  // would hide anything the planner fails to overwrite.
  Driver::PitPlan p;
  for (int session : {1, 3}) {
    SCOPED_TRACE(session);
    Driver::BuildPitPlan(Inputs({"", session, 60, 1, 1, nullptr, 0, {}, -1, 0.0f}), random, p);
    // The practice plan has to hold several stops first, otherwise there would be nothing left
    // over for the race plan to clear.
    ASSERT_GE(p.stopCount, 3);
    // Puts the record in the state of a driver part-way through practice, since the planner's own
    // output might leave these two at zero anyway.
    p.nextStop = 2;
    p.lastStopLap = p.entries[1].lap;
    Driver::BuildPitPlan(Inputs({"", 7, 50, 1, 1, nullptr, 0, {}, -1, 0.0f}), random, p);
    EXPECT_EQ(p.stopCount, 0);
    EXPECT_EQ(p.nextStop, 0);
    EXPECT_EQ(p.lastStopLap, 0);
    // Every entry must read the race length, including those beyond the first, because later code
    // may index past stopCount. With 1.2 per lap the start fuel checked below is 52 x 1.2 = 62.4,
    // still under the 68 tank.
    for (int i = 0; i < Driver::kPlanEntries; ++i) {
      EXPECT_EQ(p.entries[i].lap, 50) << i;
      EXPECT_EQ(p.entries[i].flags, i == 0 ? Driver::kEndOfRun : 0) << i;
    }
    // The race starts on a full tank and plans no stop to come.
    EXPECT_FLOAT_EQ(p.startingFuel, std::min((50 + 2) * p.fuelPerLap, 68.0f));
  }
}

TEST(PitPlan, FuelPerLapIsAtLeastOneAndFollowsTheMultiplier) {
  Random random;
  Driver::PitPlan p;
  PlanCase c{"", 7, 100, 3, 1, nullptr, 0, {}, -1, 0.0f};
  Driver::BuildPitPlan(Inputs(c), random, p);
  // Multiplier 3 gives 3.6 and multiplier 1 gives 1.2, a straight threefold step. The same record
  // is planned twice, so the second figure also shows that the rate is computed afresh and not
  // scaled from the previous one.
  EXPECT_FLOAT_EQ(p.fuelPerLap, 3.6f);
  c.fuelMult = 1;
  Driver::BuildPitPlan(Inputs(c), random, p);
  EXPECT_FLOAT_EQ(p.fuelPerLap, 1.2f);
}

TEST(PitPlan, PracticeRunsAndTheirFuel) {
  Random random;
  // Sessions 3 and 4 come last because they follow a fixed schedule, while the others draw the
  // length of each run.
  for (int session : {0, 1, 2, 6, 3, 4}) {
    SCOPED_TRACE(session);
    // Run lengths are random, so the limits are tried over twenty plans that continue one random
    // stream.
    for (int run = 0; run < 20; ++run) {
      Driver::PitPlan p;
      Driver::BuildPitPlan(Inputs({"", session, 60, 1, 1, nullptr, 0, {}, -1, 0.0f}), random, p);
      const bool late = session == 3 || session == 4;
      // These limits are asserts because the loop below reads entry i + 1 up to stopCount; a wild
      // count would otherwise run off the plan.
      ASSERT_GE(p.stopCount, 3);
      ASSERT_LE(p.stopCount, 4);
      // Starts at zero so that the first run is measured from the start of the session, and each
      // later one from the stop before it.
      int before = 0;
      for (int i = 0; i < p.stopCount; ++i) {
        EXPECT_EQ(p.entries[i].flags, Driver::kEndOfRun);
        if (late) {
          // The fixed schedule is laps 11, 23, 35 and, when there is a fourth stop, 47.
          EXPECT_EQ(p.entries[i].lap, 11 + 12 * i);
        } else {
          EXPECT_GE(p.entries[i].lap - before, 3);
          EXPECT_LE(p.entries[i].lap - before, 7);
        }
        before = p.entries[i].lap;
        // Unlike a race stint, a practice run gets two laps in hand at each stop: from lap 11 to
        // lap 23 the fuel is for 12 + 2 = 14 laps.
        EXPECT_FLOAT_EQ(p.entries[i].fuel, (p.entries[i + 1].lap - p.entries[i].lap + 2) * p.fuelPerLap);
      }
    }
  }
}

TEST(PitPlan, TheWindowIsDrawnAroundTheSeasonsAndDroppedOffTheStandardRates) {
  Random random;
  // One mark for each window that may be drawn, 84, 85 and 86, indexed by the window minus 84. The
  // asserts on the range must come before the mark is set, since they keep that index between 0
  // and 2.
  bool seen[3] = {};
  for (int run = 0; run < 60; ++run) {
    Driver::PitPlanInputs in = Inputs({"", 7, 100, 1, 1, nullptr, 0, {}, -1, 0.0f});
    in.hasWindow = true;
    in.window = 85;
    Driver::PitPlan p;
    Driver::BuildPitPlan(in, random, p);
    ASSERT_GE(p.pitWindow, 84);
    ASSERT_LE(p.pitWindow, 86);
    seen[p.pitWindow - 84] = true;
    // The second plan reuses the record that has just received a valid window, so -1 must be
    // written over it and cannot be a mere default.
    in.tireMult = 2;
    Driver::BuildPitPlan(in, random, p);
    EXPECT_EQ(p.pitWindow, -1);
  }
  // If the three values are drawn evenly, the chance that sixty draws miss one of them is about 3
  // x (2/3)^60, under one in a billion, so this does not fail by bad luck.
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// The generated season race: the window is the laps a full tank lasts (68 L at 0.8 L a
// lap), and every demo driver's record plans one stop at lap 10, which the last-five-laps
// cut drops in a ten-lap race.
TEST(PitPlan, TheDemoSeasonRaceCarriesTheWindowAndEachDriversStop) {
  // The figure 85 has to agree in three places: the demo car's physics, the PitWindow record of
  // the generated track, and the window given to the planner below. A change to the tank or the
  // fuel use must reach all of them.
  EXPECT_EQ(demo_car_physics::OvalTankLaps(), 85);
  RecordTree tree;
  ASSERT_TRUE(tree.Load(VORTREK_DEMO_PATH("/Tracks/Oval/Oval.gdb")));
  const RecordNode* race = tree.Find("Oval");
  ASSERT_NE(race, nullptr);
  const RecordNode* window = race->FindChild("PitWindow");
  ASSERT_TRUE(window != nullptr && window->HasValue());
  EXPECT_STREQ(window->GetValue(), "85");
  const RecordNode* strategies = race->FindChild("PitStopStrategies");
  ASSERT_NE(strategies, nullptr);
  for (const demo_drivers::Driver& d : demo_drivers::kDrivers) {
    // Strategies are filed under the driver's first and last name joined by one space, so the
    // lookup depends on that exact spelling.
    const std::string name = std::string(d.first) + " " + d.last;
    SCOPED_TRACE(name);
    const RecordNode* own = strategies->FindChild(name.c_str());
    ASSERT_TRUE(own != nullptr && own->HasValue());
    // The same text is planned for two lengths. Lap 10 of 10 lies in the last five laps and is
    // dropped; lap 10 of 20 is clear of them and stays.
    for (const int length : {10, 20}) {
      Driver::PitPlanInputs in = Inputs({"", 7, length, 1, 1, own->GetValue(), 0, {}, -1, 0.0f});
      in.hasWindow = true;
      in.window = 85;
      Random random;
      Driver::PitPlan p;
      Driver::BuildPitPlan(in, random, p);
      EXPECT_EQ(p.stopCount, length == 10 ? 0 : 1) << length;
      // Lap 10 is right for both lengths but for different reasons: in the 20-lap race it is the
      // stop, in the 10-lap race it is the race length that fills the plan once the stop is gone.
      EXPECT_EQ(p.entries[0].lap, 10) << length;
      EXPECT_GE(p.pitWindow, 84);
      EXPECT_LE(p.pitWindow, 86);
    }
  }
}

// ===== Decisions on a car =====

class PitDecisionTest : public OvalDriverTest {
 protected:
  // Puts the car in a known state: lap 20 of 100 under green, on the lead lap, one stop planned at
  // lap 50, nothing due. The table tests call this again before each case, without TearDown in
  // between, so whatever a case may change in the inputs or the plan has to be set here.
  void SetUp() override {
    OvalDriverTest::SetUp();
    const Waypoint* w = FirstMainWaypoint();
    ASSERT_NE(w, nullptr);
    Put(w->racingPoint, w->direction, 40.0f);
    in_ = Driver::PitInputs();
    in_.session = 7;
    in_.raceLength = 100;
    in_.laps = 20;
    in_.leaderLaps = 20;
    in_.fuel = 68.0f;  // 84 laps: the race's 80 left
    in_.tankCapacity = 68.0f;
    in_.lapsPerFuel = 1.25f;
    // The car is given a pointer, not a snapshot: tests alter in_ afterwards and expect the next
    // decision to see it.
    slot_.SetPitInputs(&in_);
    slot_.pit = Driver::PitPlan();
    slot_.pit.stopCount = 1;
    slot_.pit.entries[0].lap = 50;
    // Entries after the single stop hold the race length, the same shape the planner produces,
    // with the end-of-run flag on the first of them.
    for (int i = 1; i < Driver::kPlanEntries; ++i) slot_.pit.entries[i].lap = 100;
    slot_.pit.entries[1].flags = Driver::kEndOfRun;
    slot_.SetAIMode(Driver::kModeRacing);
    slot_.lines.routeBranch = 0;
    slot_.GetVehicle().GetPitStop().SetOwner(&slot_);
    PitStop& stop = slot_.GetVehicle().GetPitStop();
    stop.Reset();
    // Sets how many choices the menu offers for fuel and tyres, so that the service chosen at the
    // stall has something to select from.
    stop.GetMenu()[PitMenu::kFuel].choices = PitMenu::kFuelChoices;
    stop.GetMenu()[PitMenu::kTires].choices = PitMenu::kTireChoices;
    SetCaution(0);
  }
  void TearDown() override {
    // The inputs are a member of the fixture, so the car must let go of the pointer before the
    // fixture is destroyed.
    slot_.SetPitInputs(nullptr);
    SetCaution(0);
    OvalDriverTest::TearDown();
  }
  // Writes the phase both to the inputs and to the steward, so the two sources cannot disagree
  // within a test. Changing only one of them would leave a test with a mixed state.
  void SetCaution(int phase) {
    in_.cautionPhase = phase;
    GetSteward().SetCautionPhase(phase, 0);
  }
  bool Requested() { return slot_.GetVehicle().GetPitStop().GetState() == PitStop::kRequested; }
  // Undoes a request completely: the stop's state, the driving mode and the route. The green check
  // returns 0 for a car that already has a route, so a loop of repeated checks needs all three
  // restored.
  void Unrequest() {
    slot_.GetVehicle().GetPitStop().Reset();
    slot_.SetAIMode(Driver::kModeRacing);
    slot_.lines.routeBranch = 0;
  }

  Driver::PitInputs in_;
};

TEST_F(PitDecisionTest, TheSevenGreenReasons) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything; they reach
    // the inputs and the plan through their parameters.
    void (*change)(Driver::PitInputs&, Driver::PitPlan&);
    int reason;
  };
  const Case cases[] = {
      {"nothing due", [](Driver::PitInputs&, Driver::PitPlan&) {}, 0},
      {"1: the planned lap", [](Driver::PitInputs& in, Driver::PitPlan&) { in.laps = 50; }, 1},
      {"2: a penalty to serve", [](Driver::PitInputs& in, Driver::PitPlan&) { in.penaltyState = 1; }, 2},
      {"2: a failed part", [](Driver::PitInputs& in, Driver::PitPlan&) { in.failedParts = 1; }, 2},
      {"3: dry tyres on a wet track", [](Driver::PitInputs& in, Driver::PitPlan&) { in.wetness = 0.25f; }, 3},
      {"3: wet tyres on a dry track", [](Driver::PitInputs& in, Driver::PitPlan&) { in.compoundCode = 5; }, 3},
      {"3 not for wets the pit menu cannot fit",
       [](Driver::PitInputs& in, Driver::PitPlan&) {
         // The wet track alone would give reason 3, as the earlier row shows; the flag on the next
         // line is what suppresses it.
         in.wetness = 0.25f;
         in.wantedOffered = false;
       },
       0},
      {"4: one worn wheel", [](Driver::PitInputs& in, Driver::PitPlan&) { in.wear[2] = 0.74f; }, 4},
      {"4: worn on average", [](Driver::PitInputs& in, Driver::PitPlan&) { in.wear[0] = in.wear[1] = in.wear[2] = in.wear[3] = 0.84f; }, 4},
      // Worn tyres as the fuel: a stop when they would not last the laps left, at the rate the
      // stint wore them (from new at the last stop) down to the floor of the tread.
      {"4: worn tyres that would not last the laps left",
       [](Driver::PitInputs& in, Driver::PitPlan& p) {
         // Moves the planned stop to the finish so that the planned-lap reason cannot answer in
         // place of the tyres. The other rows near the end of the race do the same.
         p.entries[0].lap = 100;
         p.lastStopLap = 60;
         in.laps = 95;  // 0.3 in 35 laps: one lap more to the floor, five left
         in.wear[1] = 0.7f;
       },
       4},
      {"4 not on the last lap for tyres that last it",
       [](Driver::PitInputs& in, Driver::PitPlan& p) {
         p.entries[0].lap = 100;
         p.lastStopLap = 60;
         in.laps = 99;  // 0.26 in 39 laps: seven laps more to the floor
         in.wear[2] = 0.74f;
       },
       0},
      {"4 not for tyres worn on average that last the last laps",
       [](Driver::PitInputs& in, Driver::PitPlan& p) {
         p.entries[0].lap = 100;
         p.lastStopLap = 50;
         // 0.2 lost in the 47 laps since the last stop is about 0.004 a lap, so the three laps
         // left take only about 0.013 more.
         in.laps = 97;
         in.wear[0] = in.wear[1] = in.wear[2] = in.wear[3] = 0.8f;
       },
       0},
      {"6: window, damaged soon after a stop",
       [](Driver::PitInputs& in, Driver::PitPlan& p) {
         // Lap 20 is ten laps after the stop at lap 10, well inside the 30-lap window. Without a
         // window the same damage would lead to reason 5, which is drawn at random.
         p.pitWindow = 30;
         p.lastStopLap = 10;
         in.damageState = 1;
       },
       6},
      {"6: window, fuel short after w - 1 laps",
       [](Driver::PitInputs& in, Driver::PitPlan& p) {
         p.pitWindow = 30;
         p.lastStopLap = 0;
         // Lap 29 is exactly w - 1 laps after lap 0, the first lap at which the rule applies. Fuel
         // of 20 gives 20 x 1.25 - 0.2 = 24.8, so 24 laps against the 71 left; the next row is one
         // lap earlier and gets nothing.
         in.laps = 29;
         in.fuel = 20.0f;
       },
       6},
      {"window, fuel short before w - 1 laps: nothing",
       [](Driver::PitInputs& in, Driver::PitPlan& p) {
         p.pitWindow = 30;
         p.lastStopLap = 0;
         in.laps = 28;
         in.fuel = 20.0f;
       },
       0},
      {"7: under three laps of fuel", [](Driver::PitInputs& in, Driver::PitPlan&) { in.fuel = 2.0f; }, 7},
      {"7 not when the fuel lasts the race",
       [](Driver::PitInputs& in, Driver::PitPlan& p) {
         in.fuel = 2.0f;
         // Fuel of 2 gives 2 x 1.25 - 0.2 = 2.3, so two laps. That is under three but covers the
         // single lap left.
         in.laps = 99;
         p.entries[0].lap = 100;
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.change(in_, slot_.pit);
    // The returned reason, the request on the pit stop and the driving mode must tell the same
    // story; a reason without a request, or the reverse, fails here.
    EXPECT_EQ(slot_.CheckPitUnderGreen(), c.reason);
    EXPECT_EQ(Requested(), c.reason != 0);
    EXPECT_EQ(slot_.GetAIMode(), c.reason != 0 ? Driver::kModePitRequested : Driver::kModeRacing);
  }
}

TEST_F(PitDecisionTest, ReasonFiveDrawsForADamagedCarWithoutAWindow) {
  in_.damageState = 1;
  int asked = 0;
  for (int i = 0; i < 40; ++i) {
    Unrequest();
    if (slot_.CheckPitUnderGreen() == 5) ++asked;
  }
  // The limits are wide on purpose: they show only that the draw sometimes asks and sometimes does
  // not, without fixing its odds.
  EXPECT_GT(asked, 5);
  EXPECT_LT(asked, 35);
}

// Damage is a reason to stop when the stop mends it: the crew repairs it, and a car whose
// damage came with a stuck gearbox (no stop mends that) asks for no stop for it, under green
// or caution.
TEST_F(PitDecisionTest, DamageCallsForTheStopThatMendsIt) {
  PitStop& stop = slot_.GetVehicle().GetPitStop();
  // A reference into the live menu, so the expectations below see what each later call to
  // ChoosePitService writes.
  const PitMenuItem& repair = stop.GetMenu()[PitMenu::kDamage];
  in_.damageState = 1;
  slot_.ChoosePitService();
  EXPECT_EQ(repair.choices, 2);
  EXPECT_EQ(repair.current, 1) << "the damage is repaired";
  // The repair must be withdrawn again when the damage is gone; a choice left over from the
  // previous call would fail here.
  in_.damageState = 0;
  slot_.ChoosePitService();
  EXPECT_EQ(repair.current, 0) << "nothing to repair";

  in_.damageState = 1;
  in_.gearboxStuck = true;
  // Repeated because reason 5 is random: a single 0 could be a lucky draw, forty in a row show
  // that the stuck gearbox rules it out.
  for (int i = 0; i < 40; ++i) {
    Unrequest();
    EXPECT_EQ(slot_.CheckPitUnderGreen(), 0);
  }
  // The same window and last stop that give reason 6 for a damaged car in the table of green
  // reasons.
  slot_.pit.pitWindow = 30;
  slot_.pit.lastStopLap = 10;
  EXPECT_EQ(slot_.CheckPitUnderGreen(), 0) << "nor by the window's damage rule";
  SetCaution(4);
  EXPECT_FALSE(slot_.CheckPitUnderCaution());
  EXPECT_FALSE(Requested());
}

TEST_F(PitDecisionTest, TheGreenCheckWaitsForGreenAndAnUnroutedCar) {
  // The planned stop is due, so without the caution or the route each check below would return 1.
  in_.laps = 50;
  SetCaution(4);
  EXPECT_EQ(slot_.CheckPitUnderGreen(), 0);
  SetCaution(0);
  slot_.lines.routeBranch = 1;
  EXPECT_EQ(slot_.CheckPitUnderGreen(), 0);
}

TEST_F(PitDecisionTest, TheCautionRules) {
  struct Case {
    const char* name;
    int phase;
    bool lapped;
    void (*change)(Driver::PitInputs&, Driver::PitPlan&);
    bool request;
  };
  const auto worn = [](Driver::PitInputs& in, Driver::PitPlan&) { in.wear[0] = in.wear[1] = in.wear[2] = in.wear[3] = 0.8f; };
  const auto window = [](Driver::PitInputs&, Driver::PitPlan& p) { p.pitWindow = 30; };
  const auto penalty = [](Driver::PitInputs& in, Driver::PitPlan&) { in.penaltyState = 1; };
  const auto damage = [](Driver::PitInputs& in, Driver::PitPlan&) { in.damageState = 1; };
  // 3 x 1.25 - 0.2 = 3.55, so three laps of fuel with 80 to run.
  const auto lowFuel = [](Driver::PitInputs& in, Driver::PitPlan&) { in.fuel = 3.0f; };
  const auto wetCall = [](Driver::PitInputs&, Driver::PitPlan& p) { p.wetTireRequest = true; };
  const auto wetCallOnWets = [](Driver::PitInputs& in, Driver::PitPlan& p) {
    p.wetTireRequest = true;
    in.wetCompound = true;
  };
  const auto oneTank = [](Driver::PitInputs& in, Driver::PitPlan&) {
    in.laps = 40;
    in.fuel = 40.0f;  // 49 laps of 60 left; a full tank lasts 84
  };
  // The rows for phase 3 separate wants from needs. A lapped car is let in for a penalty, damage,
  // low fuel or a tank that reaches the end, while tyres, the window and the wet-tyre call wait
  // for phase 4 or 5. A car on the lead lap may use phase 3 for those as well.
  const Case cases[] = {
      {"phase 2 refuses a penalty", 2, false, penalty, false},
      {"phase 2 refuses low fuel", 2, false, lowFuel, false},
      {"phase 3, lead lap, tyres", 3, false, worn, true},
      {"phase 3, lead lap, window", 3, false, window, true},
      {"phase 3, lapped, tyres", 3, true, worn, false},
      {"phase 3, lapped, window", 3, true, window, false},
      {"phase 3, lapped, penalty", 3, true, penalty, true},
      {"phase 3, lapped, damage", 3, true, damage, true},
      {"phase 3, lapped, low fuel", 3, true, lowFuel, true},
      {"phase 3, lapped, one tank to the end", 3, true, oneTank, true},
      {"phase 4, lapped, tyres", 4, true, worn, true},
      {"phase 5, lapped, window", 5, true, window, true},
      {"phase 4, fresh and fuelled", 4, false, [](Driver::PitInputs&, Driver::PitPlan&) {}, false},
      // The weather's call for wet tyres, withdrawn when the pits closed, once they open.
      {"phase 2 keeps a wet-tyre call waiting", 2, false, wetCall, false},
      {"phase 3, lead lap, wet-tyre call", 3, false, wetCall, true},
      {"phase 3, lapped, wet-tyre call", 3, true, wetCall, false},
      {"phase 4, lapped, wet-tyre call", 4, true, wetCall, true},
      {"phase 4, wet-tyre call already on wets", 4, false, wetCallOnWets, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Has to follow SetUp, which puts the caution back to green.
    SetCaution(c.phase);
    slot_.SetAIMode(Driver::kModeCautionOutside);
    c.change(in_, slot_.pit);
    // Comes after the change because one row moves the car to lap 40; the leader is then at 41,
    // one lap up whatever lap the row chose.
    if (c.lapped) in_.leaderLaps = in_.laps + 1;
    EXPECT_EQ(slot_.CheckPitUnderCaution(), c.request);
    EXPECT_EQ(Requested(), c.request);
    EXPECT_EQ(slot_.GetAIMode(), c.request ? Driver::kModeCautionPitIn : Driver::kModeCautionOutside);
  }
}

TEST_F(PitDecisionTest, AForcedRequestIsRefusedWhileThePitsAreClosed) {
  SetCaution(2);
  slot_.RequestPitStop(true);
  EXPECT_FALSE(Requested());
  SetCaution(4);
  // The counter is shared by all drivers and keeps earlier requests, so only its increase is
  // checked.
  const int before = Driver::pitRequestCount;
  slot_.RequestPitStop(true);
  EXPECT_TRUE(Requested());
  EXPECT_EQ(Driver::pitRequestCount, before + 1);
}

TEST_F(PitDecisionTest, TheFinalStopInAndOutsideTheRace) {
  struct Case {
    const char* name;
    int session;
    void (*change)(Driver::PitInputs&, Driver::PitPlan&);
    bool final;
  };
  // Under the checkered flag the phase alone does not end the race for a car: it must have been
  // flagged itself. In practice the end-of-run flag of the current entry decides instead.
  const Case cases[] = {
      {"race, running", 7, [](Driver::PitInputs&, Driver::PitPlan&) {}, false},
      {"race, damaged", 7, [](Driver::PitInputs& in, Driver::PitPlan&) { in.damage[1] = 0.5f; }, true},
      {"race, engine failure", 7, [](Driver::PitInputs& in, Driver::PitPlan&) { in.engineFailure = true; }, true},
      {"race, distance run", 7, [](Driver::PitInputs& in, Driver::PitPlan&) { in.laps = 100; }, true},
      {"race, checkered, the car flagged",
       7,
       [](Driver::PitInputs& in, Driver::PitPlan&) {
         in.sessionPhase = 8;
         in.flagged = true;
       },
       true},
      {"race, checkered, the car's flag still to come", 7, [](Driver::PitInputs& in, Driver::PitPlan&) { in.sessionPhase = 8; }, false},
      {"race, black flag", 7, [](Driver::PitInputs& in, Driver::PitPlan&) { in.penaltyState = 3; }, true},
      {"practice, run goes on", 1, [](Driver::PitInputs&, Driver::PitPlan&) {}, false},
      {"practice, end of run", 1, [](Driver::PitInputs&, Driver::PitPlan& p) { p.entries[0].flags = Driver::kEndOfRun; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    in_.session = c.session;
    c.change(in_, slot_.pit);
    EXPECT_EQ(slot_.IsFinalStop(), c.final);
  }
}

TEST_F(PitDecisionTest, TheServiceByWornSidesCompoundAndPlan) {
  struct Case {
    const char* name;
    // Ordered left front, right front, left rear, right rear. 1 is a new tyre and the figure falls
    // with use.
    float wear[4];
    float wetness;
    bool wetRequest;
    int tyres;
    int compoundCode;  // of the menu's compound choice afterwards
  };
  // The limit lies between two rows: 0.94 still counts as fresh and 0.93 is worn. One worn wheel
  // is enough to change both tyres on its side, and a switch to wets takes all four even at 1.0.
  const Case cases[] = {
      {"all fresh", {0.95f, 0.95f, 0.95f, 0.95f}, 0.0f, false, PitMenu::kNoTires, 7},
      {"at 0.94 still fresh", {0.94f, 0.94f, 0.94f, 0.94f}, 0.0f, false, PitMenu::kNoTires, 7},
      {"left rear worn", {0.95f, 0.95f, 0.93f, 0.95f}, 0.0f, false, PitMenu::kLeftTires, 7},
      {"right front worn", {0.95f, 0.9f, 0.95f, 0.95f}, 0.0f, false, PitMenu::kRightTires, 7},
      {"both sides worn", {0.9f, 0.9f, 0.95f, 0.95f}, 0.0f, false, PitMenu::kBothTires, 7},
      {"wet track: four wet tyres", {1.0f, 1.0f, 1.0f, 1.0f}, 0.25f, false, PitMenu::kBothTires, 5},
      {"wet-tyre request", {1.0f, 1.0f, 1.0f, 1.0f}, 0.0f, true, PitMenu::kBothTires, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // A road course's menu offers the brand's compounds.
    PitStop& stop = slot_.GetVehicle().GetPitStop();
    const TireBrand* brand = slot_.GetVehicle().GetTireBrand();
    ASSERT_NE(brand, nullptr);
    stop.GetMenu()[PitMenu::kCompound].choices = brand->GetCompoundCount();
    int dry = -1;
    for (int i = 0; i < brand->GetCompoundCount(); ++i)
      if (PitMenu::GetCompoundCode(brand->compounds[static_cast<size_t>(i)].name.c_str()) == 7) dry = i;
    // Without a compound of code 7 the index would stay at -1 and the next line would select a
    // choice that does not exist.
    ASSERT_GE(dry, 0);
    // Starting from the dry compound means that code 5 afterwards can only come from the service
    // choice, and code 7 shows it was left alone.
    stop.GetMenu()[PitMenu::kCompound].SetChoice(dry);
    for (int w = 0; w < 4; ++w) in_.wear[w] = c.wear[w];
    in_.wetness = c.wetness;
    slot_.pit.wetTireRequest = c.wetRequest;
    slot_.ChoosePitService();
    EXPECT_EQ(stop.GetMenu()[PitMenu::kTires].current, c.tyres);
    const int chosen = stop.GetMenu()[PitMenu::kCompound].current;
    EXPECT_EQ(PitMenu::GetCompoundCode(brand->compounds[static_cast<size_t>(chosen)].name.c_str()), c.compoundCode);
    // The request is used up by choosing the service, so it cannot force another set of wets at
    // the following stop.
    EXPECT_FALSE(slot_.pit.wetTireRequest);
  }
}

TEST_F(PitDecisionTest, TheServiceFuelsForTheNextStintAndRetiresABrokenCar) {
  PitStop& stop = slot_.GetVehicle().GetPitStop();
  // Stop 0 of 1 at lap 20: fuel to lap 100 + 1.5 laps, more than any can.
  slot_.pit.fuelPerLap = 1.2f;
  // From lap 20 to lap 100 is 80 laps, plus 1.5 in hand: 81.5 x 1.2 = 97.8 against a tank of 68.
  slot_.ChoosePitService();
  EXPECT_EQ(stop.GetMenu()[PitMenu::kFuel].current, PitMenu::FuelChoiceFor(81.5 * 1.2));
  EXPECT_FALSE(slot_.pit.retireAtStop);
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeRacing);
  // Past its plan: to the end, marked so that the index stays.
  slot_.pit.nextStop = 1;
  in_.laps = 95;
  // Five laps are left, so with 1.5 in hand the fuel is 6.5 x 1.2 = 7.8.
  slot_.ChoosePitService();
  EXPECT_EQ(stop.GetMenu()[PitMenu::kFuel].current, PitMenu::FuelChoiceFor(6.5 * 1.2));
  EXPECT_TRUE(slot_.pit.retireAtStop);
  // A damaged car's stop is its last: retired in its pit.
  in_.damage[0] = 1.0f;
  // Back to the planned stop, so that the retirement comes from the damage and not from having run
  // past the plan.
  slot_.pit.nextStop = 0;
  slot_.ChoosePitService();
  // The planned lap 50 is overwritten with the current lap, which turns this entry into the end of
  // the run.
  EXPECT_EQ(slot_.pit.entries[0].lap, 95);
  EXPECT_EQ(slot_.pit.entries[0].flags, Driver::kEndOfRun);
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeRetired);
}

TEST_F(PitDecisionTest, AfterTheStopBySession) {
  struct Case {
    int session;
    int mode;
    float hold;
  };
  const Case cases[] = {{7, Driver::kModeRacing, 0.0f}, {1, Driver::kModeIdle, 50.0f}, {6, Driver::kModeIdle, 50.0f},
                        {5, Driver::kModeRetired, 50.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session);
    SetUp();
    in_.session = c.session;
    // A value other than zero, so that the race clearing the hold can be told from the other
    // sessions keeping it.
    slot_.pit.garageHoldTime = 50.0f;
    slot_.CompletePitStop();
    EXPECT_EQ(slot_.GetAIMode(), c.mode);
    EXPECT_EQ(slot_.pit.lastStopLap, 20);
    EXPECT_EQ(slot_.pit.nextStop, 1);
    EXPECT_EQ(slot_.pit.stopsMade, 1);
    EXPECT_FLOAT_EQ(slot_.pit.garageHoldTime, c.hold);
  }
  // An extra stop past the plan keeps the index.
  SetUp();
  // This flag stands for a stop beyond the plan; advancing the index for it would skip an entry
  // that was never used.
  slot_.pit.retireAtStop = true;
  slot_.CompletePitStop();
  EXPECT_EQ(slot_.pit.nextStop, 0);
}

TEST_F(PitDecisionTest, ADisabledCarGoesToModeFourFirst) {
  for (int mode : {Driver::kModeCautionOutside, Driver::kModeCautionInside, Driver::kModeRacing}) {
    SCOPED_TRACE(mode);
    SetUp();
    slot_.SetAIMode(mode);
    in_.damageState = 2;
    slot_.HandleDisabledCar();
    EXPECT_EQ(slot_.GetAIMode(), Driver::kModeDisabled);
    // Only a move away from lateral zero is required; the side is left open.
    EXPECT_NE(slot_.lines.fixedLateral, 0.0f);
  }
  // An empty tank disables a car too; a retired car stays retired.
  SetUp();
  in_.fuel = 0.0f;
  slot_.HandleDisabledCar();
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeDisabled);
  SetUp();
  slot_.SetAIMode(Driver::kModeRetired);
  in_.damageState = 2;
  slot_.HandleDisabledCar();
  EXPECT_EQ(slot_.GetAIMode(), Driver::kModeRetired);
  // A damaged car with a failed engine and laps to go asks for a stop.
  SetUp();
  in_.damageState = 1;
  in_.engineFailure = true;
  slot_.HandleDisabledCar();
  EXPECT_TRUE(Requested());
}

TEST_F(PitDecisionTest, CancellingUnderGreenAndUnderCaution) {
  for (int phase : {0, 1, 4}) {
    SCOPED_TRACE(phase);
    SetUp();
    slot_.RequestPitStop(false);
    ASSERT_TRUE(Requested());
    // Cancelling acts only on a car that already has a route, as the last part of this test shows,
    // so the route is set by hand.
    slot_.lines.routeBranch = 1;
    // The caution is raised after the request, because one made under closed pits could be refused
    // and leave nothing to cancel.
    SetCaution(phase);
    slot_.CancelPitStop();
    EXPECT_FALSE(Requested());
    EXPECT_EQ(slot_.lines.routeBranch, 0);
    EXPECT_EQ(slot_.GetAIMode(), phase == 0 ? Driver::kModeRacing : Driver::kModeCautionOutside);
  }
  // Without a route there is nothing to cancel.
  SetUp();
  slot_.RequestPitStop(false);
  slot_.CancelPitStop();
  EXPECT_TRUE(Requested());
}

TEST_F(PitDecisionTest, ClearingThePitStateAtAHandOver) {
  slot_.RequestPitStop(false);
  slot_.lines.routeBranch = 1;
  slot_.pit.serviceBegun = slot_.pit.targetTaken = true;
  slot_.ClearPitState();
  EXPECT_FALSE(Requested());
  EXPECT_EQ(slot_.lines.routeBranch, 0);
  EXPECT_FALSE(slot_.pit.serviceBegun);
  EXPECT_FALSE(slot_.pit.targetTaken);
}

TEST_F(PitDecisionTest, ThePerLapDecisionArmsTheAlarm) {
  in_.laps = 50;  // the planned stop is due
  // FLT_MAX means that no check is pending, since no update time reaches it.
  EXPECT_EQ(slot_.pit.checkAlarm, FLT_MAX);
  slot_.CheckPitThisLap();
  // An alarm at or before the last update is already due, so the very next UpdatePitChecks acts on
  // it and then disarms it.
  EXPECT_LE(slot_.pit.checkAlarm, slot_.track.lastUpdateTime);
  slot_.UpdatePitChecks();
  EXPECT_TRUE(Requested());
  EXPECT_EQ(slot_.pit.checkAlarm, FLT_MAX);
  // At the checkered flag the alarm brings any car in.
  SetUp();
  // The phase is set on the game itself and not on the inputs. The car is on lap 20 with its stop
  // at 50, so the flag is the only reason to come in.
  GetGame().SetSessionPhase(8);
  slot_.CheckPitThisLap();
  slot_.UpdatePitChecks();
  EXPECT_TRUE(Requested());
  // The game outlives the test, so the phase, and further down the session and the car's finish
  // state, are put back by hand.
  GetGame().SetSessionPhase(5);
  // Outside the race a car that has run the session's laps comes in at its next crossing,
  // its planned stop not due (its laps stop counting there).
  for (const int finish : {VehicleStatus::kRunning, VehicleStatus::kFinished}) {
    SCOPED_TRACE(finish);
    SetUp();
    GetGame().SetSession(5);
    in_.laps = 1;
    slot_.GetStatus().finishState = finish;
    slot_.CheckPitThisLap();
    slot_.UpdatePitChecks();
    EXPECT_EQ(Requested(), finish == VehicleStatus::kFinished);
    slot_.GetStatus().finishState = VehicleStatus::kRunning;
    GetGame().SetSession(7);
  }
}

TEST_F(PitDecisionTest, FuelRangeAndTheLastPlannedLap) {
  EXPECT_EQ(slot_.GetFuelLapsLeft(), 84);  // 68 L x 1.25 - 0.2
  in_.fuelMult = 0;
  // With fuel use switched off the tank no longer limits the range, so the result rises from 84 to
  // 100.
  EXPECT_EQ(slot_.GetFuelLapsLeft(), 100);
  EXPECT_EQ(slot_.GetLastPlannedPitLap(), 50);
  // Even with no stops the first entry is read; stopping at stopCount - 1 would index before the
  // start of the plan.
  slot_.pit.stopCount = 0;
  EXPECT_EQ(slot_.GetLastPlannedPitLap(), 50);
}

TEST_F(PitDecisionTest, WetTyresAreAskedForOnlyOffAWetCompound) {
  slot_.PitForWetTiresIfNeeded();
  EXPECT_TRUE(Requested());
  EXPECT_TRUE(slot_.pit.wetTireRequest);
  SetUp();
  in_.wetCompound = true;
  slot_.PitForWetTiresIfNeeded();
  EXPECT_FALSE(Requested());
  // Under the yellow thrown for the rain, while its pits are closed, the call waits (the car
  // is not sent into closed pits); once they are open the car comes in at once.
  for (const int phase : {1, 2, 8, 4}) {
    SCOPED_TRACE(phase);
    SetUp();
    SetCaution(phase);
    slot_.SetAIMode(Driver::kModeCautionOutside);
    slot_.PitForWetTiresIfNeeded();
    EXPECT_TRUE(slot_.pit.wetTireRequest);
    // The call is remembered in all four phases, but only phase 4 turns it into a request at once.
    EXPECT_EQ(Requested(), phase == 4);
  }
}

TEST_F(PitDecisionTest, ACarNotDrivenByTheComputerGetsNoPlan) {
  slot_.SetPitInputs(nullptr);
  // Marker values that the planner would not leave in place, so an untouched plan can be
  // recognised.
  slot_.pit.stopCount = 3;
  slot_.pit.entries[0].lap = 77;
  slot_.GetVehicle().SetControlMode(kModeFullModel, 0);
  slot_.PlanPitStrategy();
  EXPECT_EQ(slot_.pit.stopCount, 3);
  EXPECT_EQ(slot_.pit.entries[0].lap, 77);
  // The same car under computer control is the counter-check: the marker has to go, which shows
  // that the control mode was what held the planner back.
  slot_.GetVehicle().SetControlMode(kModeSimplified, 0);
  slot_.PlanPitStrategy();
  EXPECT_NE(slot_.pit.entries[0].lap, 77);
  // The race starts on a full tank.
  EXPECT_FLOAT_EQ(slot_.GetVehicle().GetFuel(), slot_.GetVehicle().GetTankCapacity());
}

}  // namespace
