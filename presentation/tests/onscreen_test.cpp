// The in-race display: value formatters, the icon strip's rules, flashes and slide, name
// tags, the network icon, the function keys, the info pages it owns and the lifecycle on a
// recording context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/tests/font_fixture.h"
#include "presentation/display_values.h"
#include "presentation/icon_strip.h"
#include "presentation/name_tags.h"
#include "presentation/onscreen.h"
#include "presentation/onscreen_context.h"
#include "presentation/info_pages.h"
#include "presentation/tests/recording_info_context.h"
#include "race/race_control.h"
#include "shell/trace_log.h"

namespace {

// ---------------------------------------------------------------- formatters

std::string Format(DisplayValue value, const DisplayCarValues& car) {
  // Returned as a string so that EXPECT_EQ compares the text and not the address of the buffer.
  char out[64];
  FormatDisplayValue(value, car, out, sizeof(out));
  return out;
}

TEST(DisplayValues, FormattersWriteTheirGoldenStrings) {
  struct Case {
    const char* name;
    DisplayValue value;
    // A plain function pointer; the lambdas in the table convert to it because they capture
    // nothing.
    void (*set)(DisplayCarValues&);
    // Compared in full, including leading blanks such as the one in " -1 LAP".
    const char* expected;
  };
  // Some numbers behind the texts: 20.0 against a best of 20.25 gives -0.250. 45 litres times 0.27
  // is 12.15, shown as 12 laps, and 45 litres are 11.9 US gallons. The lap shown is the completed
  // laps plus one, so 2 gives 3, but 10 completed of 10 stays at 10. The completed count runs to
  // one less than the race length, hence "4/9". A session ending at 130 has 125 s left at time 5,
  // shown as 02:05.000.
  const Case cases[] = {
      {"last lap 61.5 s", DisplayValue::kLastLapTime, [](DisplayCarValues& c) { c.lastLap = 61.5f; }, "01:01.500"},
      {"no last lap", DisplayValue::kLastLapTime, [](DisplayCarValues&) {}, "--:--.---"},
      {"current lap running", DisplayValue::kCurrentLapTime,
       [](DisplayCarValues& c) {
         // 100.0 less the lap start at 38.75 is 61.25 s, shown as one minute and 1.250.
         c.timingState = 2, c.sessionPhase = 5, c.now = 100.0, c.lapStart = 38.75f;
       },
       "01:01.250"},
      {"current lap before the line", DisplayValue::kCurrentLapTime,
       [](DisplayCarValues& c) {
         // Same state and time as the case above, but a car that has not yet crossed the line has
         // no lap to time, so dashes win over the running clock.
         c.timingState = 2, c.sessionPhase = 5, c.now = 100.0, c.notYetCrossed = true;
       },
       "--:--.---"},
      {"split ahead of best", DisplayValue::kSplit,
       [](DisplayCarValues& c) { c.timingState = 2, c.sectorTime = 20.0f, c.bestSector = 20.25f; }, "-00:00.250"},
      {"split behind best", DisplayValue::kSplit,
       [](DisplayCarValues& c) { c.timingState = 2, c.sectorTime = 21.5f, c.bestSector = 20.25f; }, "+00:01.250"},
      {"gap ahead one lap", DisplayValue::kGapAhead, [](DisplayCarValues& c) { c.carAhead = "A", c.gapAheadLaps = 1; },
       " -1 LAP"},
      {"gap ahead two laps", DisplayValue::kGapAhead,
       [](DisplayCarValues& c) { c.carAhead = "A", c.gapAheadLaps = 2; }, " -2 LAPS"},
      {"gap ahead time", DisplayValue::kGapAhead,
       [](DisplayCarValues& c) { c.carAhead = "A", c.gapAheadSeconds = 1.234f; }, "-00:01.234"},
      {"gap behind one lap", DisplayValue::kGapBehind,
       [](DisplayCarValues& c) { c.carBehind = "B", c.gapBehindLaps = 1; }, " +1 LAP"},
      {"gap behind time", DisplayValue::kGapBehind,
       [](DisplayCarValues& c) { c.carBehind = "B", c.gapBehindSeconds = 1.234f; }, "+00:01.234"},
      {"no car ahead", DisplayValue::kCarAhead, [](DisplayCarValues&) {}, "--------"},
      {"car ahead upper-cased", DisplayValue::kCarAhead, [](DisplayCarValues& c) { c.carAhead = "Ann Lee"; },
       "ANN LEE:"},
      {"car ahead of a retired car", DisplayValue::kCarAhead,
       [](DisplayCarValues& c) { c.carAhead = "Ann", c.finishState = 2; }, "--------"},
      {"best holder", DisplayValue::kLeaderName, [](DisplayCarValues& c) { c.bestHolder = "Bo"; }, " BO"},
      {"fuel litres", DisplayValue::kFuel, [](DisplayCarValues& c) { c.fuelLitres = 45.0f, c.fuelLapFactor = 0.27f; },
       "45L/12"},
      {"fuel US gallons", DisplayValue::kFuel,
       [](DisplayCarValues& c) { c.fuelLitres = 45.0f, c.fuelLapFactor = 0.27f, c.usUnits = true; }, "11.9gal/12"},
      {"fuel without factor", DisplayValue::kFuel, [](DisplayCarValues& c) { c.fuelLitres = 45.0f; }, "45L/-"},
      {"lap before green", DisplayValue::kLap, [](DisplayCarValues& c) { c.raceLength = 10, c.sessionPhase = 3; },
       "0/10"},
      {"lap three", DisplayValue::kLap,
       [](DisplayCarValues& c) { c.raceLength = 10, c.sessionPhase = 5, c.lapsCompleted = 2; }, "3/10"},
      {"lap capped at the length", DisplayValue::kLap,
       [](DisplayCarValues& c) { c.raceLength = 10, c.sessionPhase = 8, c.lapsCompleted = 10; }, "10/10"},
      {"unlimited race", DisplayValue::kLap,
       [](DisplayCarValues& c) { c.unlimitedRace = true, c.sessionPhase = 5, c.lapsCompleted = 2; }, "3/--"},
      {"laps completed none", DisplayValue::kLapsCompleted, [](DisplayCarValues& c) { c.raceLength = 10; }, "-/9"},
      {"laps completed none, open count", DisplayValue::kLapsCompleted,
       [](DisplayCarValues& c) { c.unlimitedRace = true; }, "-/--"},
      {"laps completed, open count", DisplayValue::kLapsCompleted,
       [](DisplayCarValues& c) { c.unlimitedRace = true, c.lapsCompleted = 7; }, "7/--"},
      {"no time limit", DisplayValue::kSessionTimeLeft,
       [](DisplayCarValues& c) { c.sessionType = 2, c.sessionStarted = true, c.sessionEnd = 3.4028235e38f; },
       "--:--.---"},
      {"laps completed", DisplayValue::kLapsCompleted,
       [](DisplayCarValues& c) { c.raceLength = 10, c.lapsCompleted = 4; }, "4/9"},
      {"position none", DisplayValue::kPosition, [](DisplayCarValues& c) { c.carCount = 10; }, "-/10"},
      {"position", DisplayValue::kPosition, [](DisplayCarValues& c) { c.carCount = 10, c.place = 3; }, "3/10"},
      {"planned stop", DisplayValue::kPlannedStop, [](DisplayCarValues& c) { c.plannedStop = 42; }, "42"},
      {"no planned stop", DisplayValue::kPlannedStop, [](DisplayCarValues&) {}, "-"},
      {"time left in practice", DisplayValue::kSessionTimeLeft,
       [](DisplayCarValues& c) { c.sessionType = 2, c.sessionStarted = true, c.sessionEnd = 130.0f, c.now = 5.0; },
       "02:05.000"},
      {"no time left in a race", DisplayValue::kSessionTimeLeft,
       [](DisplayCarValues& c) { c.sessionType = 7, c.sessionStarted = true, c.sessionEnd = 130.0f; }, "--:--.---"},
      {"gear reverse", DisplayValue::kGear, [](DisplayCarValues& c) { c.gear = -1; }, "R"},
      {"gear neutral", DisplayValue::kGear, [](DisplayCarValues& c) { c.gear = 0; }, "N"},
      {"gear three", DisplayValue::kGear, [](DisplayCarValues& c) { c.gear = 3; }, "3"},
      {"gear eight shows neutral", DisplayValue::kGear, [](DisplayCarValues& c) { c.gear = 8; }, "N"},
      {"sector label wraps", DisplayValue::kSectorLabel, [](DisplayCarValues& c) { c.sector = 2; }, "SECTOR 3:"},
      {"label", DisplayValue::kPositionLabel, [](DisplayCarValues&) {}, "POSITION:"},
  };
  for (const Case& c : cases) {
    // A fresh car for each case, so an empty setter such as that of "no last lap" tests the
    // default values and nothing leaks from one case into the next.
    DisplayCarValues car;
    c.set(car);
    EXPECT_EQ(Format(c.value, car), c.expected) << c.name;
  }
}

TEST(DisplayValues, APracticesLapCountIsOpen) {
  // Two values mean an open count, zero and race::kNoLapLimit; a single lap is already a real
  // limit.
  EXPECT_TRUE(LapCountIsOpen(0));
  EXPECT_TRUE(LapCountIsOpen(race::kNoLapLimit));  // the steward's practice and timed races
  EXPECT_FALSE(LapCountIsOpen(1));
  EXPECT_FALSE(LapCountIsOpen(200));
}

TEST(DisplayValues, FlagTextFollowsItsPrecedence) {
  DisplayCarValues car;
  // With only the session type set, no condition applies and the text is empty, not a default
  // flag.
  car.sessionType = 7;
  EXPECT_EQ(Format(DisplayValue::kFlagText, car), "");
  // Each condition turned on in reverse order of precedence takes over the text.
  car.sessionPhase = 5;
  EXPECT_EQ(Format(DisplayValue::kFlagText, car), "Green");
  car.lastLapRunning = true;
  EXPECT_EQ(Format(DisplayValue::kFlagText, car), "White");
  car.cautionOut = true;
  EXPECT_EQ(Format(DisplayValue::kFlagText, car), "Yellow");
  car.blueFlag = true;
  EXPECT_EQ(Format(DisplayValue::kFlagText, car), "Blue");
  car.penaltyPending = true;
  EXPECT_EQ(Format(DisplayValue::kFlagText, car), "Black");
  // Nothing has been switched off on the way, so phase 5, the last lap, the caution, the blue flag
  // and the penalty all still hold here, and the finished leader outranks them together.
  car.leaderFinished = true;
  EXPECT_EQ(Format(DisplayValue::kFlagText, car), "Checkered");
}

TEST(DisplayValues, OrdinalsUnitsAndShiftLights) {
  // 11, 12 and 13 take "th" despite their last digit, and so do 111 and 112, so the last two
  // digits decide. 21 and 101 follow their last digit again.
  const std::pair<int, const char*> ordinals[] = {{1, "st"},  {2, "nd"},  {3, "rd"},  {4, "th"},   {11, "th"},
                                                  {12, "th"}, {13, "th"}, {21, "st"}, {22, "nd"},  {23, "rd"},
                                                  {111, "th"}, {112, "th"}, {101, "st"}};
  for (const auto& [place, suffix] : ordinals) EXPECT_STREQ(OrdinalSuffix(place), suffix) << place;

  EXPECT_EQ(SpeedForDisplay(44.704f, false), 100);  // 100 mph
  // Truncated, not rounded: 44.704 times 3.6 is 160.93.
  EXPECT_EQ(SpeedForDisplay(44.704f, true), 160);   // 160.9 km/h
  // The argument is in radians per second: 100 times 60 divided by two pi is 954.93 turns a
  // minute.
  EXPECT_NEAR(EngineRpm(100.0f), 954.93f, 0.01f);

  // Fractions of the highest engine speed. Of 8000, 0.89 is 7120 and lights nothing (-1), while
  // 0.9 is 7200 and already gives level 0. The level stays at 3 even when the engine runs past its
  // limit.
  const std::pair<float, int> levels[] = {{0.89f, -1}, {0.9f, 0}, {0.93f, 1}, {0.96f, 2}, {0.977f, 3}, {1.2f, 3}};
  for (const auto& [fraction, level] : levels) EXPECT_EQ(ShiftLightLevel(fraction * 8000.0f, 8000.0f), level) << fraction;

  int hours = 0, minutes = 0;
  float rest = 0.0f;
  // 3723.5 s is 3600 + 120 + 3.5.
  SplitHoursMinutesSeconds(3723.5f, &hours, &minutes, &rest);
  EXPECT_EQ(hours, 1);
  EXPECT_EQ(minutes, 2);
  EXPECT_FLOAT_EQ(rest, 3.5f);
}

TEST(DisplayValues, BlinkMixesByAOneSecondTriangle) {
  // At the start of the second the first colour stands alone, and half a second later the second
  // one does. Alpha is mixed like the other channels.
  EXPECT_EQ(DisplayBlink(0x00000000u, 0xFFFFFFFFu, 0.0f, 0.0), 0x00000000u);
  EXPECT_EQ(DisplayBlink(0x00000000u, 0xFFFFFFFFu, 0.0f, 0.5), 0xFFFFFFFFu);
  EXPECT_EQ(DisplayBlink(0x00000000u, 0xFFFFFFFFu, 0.25f, 0.0), 0x7F7F7F7Fu);  // 127.5 truncated
  // Only the fraction of the second counts: at 0.75 the triangle is halfway down again, so the mix
  // equals the one at 0.25.
  EXPECT_EQ(DisplayBlink(0x00000000u, 0xFFFFFFFFu, 0.0f, 10.75), 0x7F7F7F7Fu);
}

// ---------------------------------------------------------------- icon strip

TEST(IconStrip, SlotRulesChooseEachLinesIcon) {
  struct Case {
    const char* name;
    void (*set)(IconStripInputs&);
    // The icon expected in each slot, from the top of the strip down.
    int icons[IconStrip::kSlots];
  };
  // Short for a hidden slot, to keep the table readable.
  const int N = kIconNone;
  // Slot 0 follows the session phase, slot 1 the car's own state, slot 2 pictures the penalty,
  // slot 3 is pit road, slot 4 low fuel and slot 5 the follow line. Pit road has an icon in every
  // case, open or closed. Penalty kinds 1, 2 and 3 give stop-and-go, pass-through and longest
  // line. For fuel, 5 times 0.29 is 1.45 laps and warns, while 6 times 0.29 is 1.74 and does not.
  const Case cases[] = {
      {"green, running", [](IconStripInputs& in) { in.sessionPhase = 5; },
       {kIconFlagGreen, N, N, kIconPitOpen, N, N}},
      {"formation: yellow, follow", [](IconStripInputs& in) { in.sessionPhase = 3, in.statusWord = 3; },
       {kIconFlagYellow, N, N, kIconPitOpen, N, kIconFollow}},
      {"red phase", [](IconStripInputs& in) { in.sessionPhase = 7; }, {kIconFlagDis, kIconFlagGreen, N, kIconPitOpen, N, N}},
      {"checkered phase, car finished", [](IconStripInputs& in) { in.sessionPhase = 8, in.statusWord = 8; },
       {kIconFlagCheck, N, N, kIconPitOpen, N, N}},
      {"retired car", [](IconStripInputs& in) { in.sessionPhase = 5, in.finishState = 2; },
       {kIconFlagGreen, kIconFlagDis, N, kIconPitOpen, N, N}},
      {"disqualified car", [](IconStripInputs& in) { in.sessionPhase = 5, in.finishState = 3; },
       {kIconFlagGreen, kIconFlagDis, N, kIconPitOpen, N, N}},
      {"pass-through penalty",
       [](IconStripInputs& in) { in.sessionPhase = 5, in.penaltyPending = true, in.firstPenaltyKind = 2; },
       {kIconFlagGreen, kIconFlagBlack, kIconPassThrough, kIconPitOpen, N, N}},
      {"end-of-line penalty",
       [](IconStripInputs& in) { in.sessionPhase = 5, in.penaltyPending = true, in.firstPenaltyKind = 3; },
       {kIconFlagGreen, kIconFlagBlack, kIconLongestLine, kIconPitOpen, N, N}},
      {"stop-and-go penalty",
       [](IconStripInputs& in) { in.sessionPhase = 5, in.penaltyPending = true, in.firstPenaltyKind = 1; },
       {kIconFlagGreen, kIconFlagBlack, kIconStopGo, kIconPitOpen, N, N}},
      {"blue flag", [](IconStripInputs& in) { in.sessionPhase = 5, in.statusWord = 11; },
       {kIconFlagGreen, kIconFlagBlue, N, kIconPitOpen, N, N}},
      {"counting caution laps", [](IconStripInputs& in) { in.sessionPhase = 5, in.statusWord = 10; },
       {kIconFlagGreen, kIconFlagYellow, N, kIconPitOpen, N, kIconFollow}},
      {"last lap: green turns white", [](IconStripInputs& in) { in.sessionPhase = 5, in.lastLapRunning = true; },
       {kIconFlagGreen, kIconFlagWhite, N, kIconPitOpen, N, N}},
      {"last lap under yellow", [](IconStripInputs& in) { in.sessionPhase = 6, in.statusWord = 6, in.lastLapRunning = true; },
       {kIconFlagYellow, kIconFlagWhite, N, kIconPitOpen, N, N}},
      {"pit road closed", [](IconStripInputs& in) { in.sessionPhase = 5, in.pitClosed = true; },
       {kIconFlagGreen, N, N, kIconPitClosed, N, N}},
      {"low fuel", [](IconStripInputs& in) { in.sessionPhase = 5, in.fuel = 5.0f, in.fuelLapFactor = 0.29f; },
       {kIconFlagGreen, N, N, kIconPitOpen, kIconLowFuel, N}},
      {"enough fuel", [](IconStripInputs& in) { in.sessionPhase = 5, in.fuel = 6.0f, in.fuelLapFactor = 0.29f; },
       {kIconFlagGreen, N, N, kIconPitOpen, N, N}},
  };
  for (const Case& c : cases) {
    IconStripInputs in;
    c.set(in);
    int icons[IconStrip::kSlots];
    // Choosing the icons is a static step that needs no layout and no time, so the rules are
    // tested apart from flashes and movement.
    IconStrip::DecideIcons(in, icons);
    for (int i = 0; i < IconStrip::kSlots; ++i) EXPECT_EQ(icons[i], c.icons[i]) << c.name << ", slot " << i;
  }
}

// A strip on its own, with no display or device, laid out for one fixed screen size and then
// stepped by hand.
struct StripRun {
  IconStrip strip;
  static constexpr int kW = 800, kH = 600;
  // Layout comes before any step and uses the same size that Frames passes on, so no test sees the
  // screen change size.
  StripRun() { strip.Layout(kW, kH); }
  // At the default step 60 frames are one second; tests that need coarser time pass their own
  // `dt`.
  void Frames(const IconStripInputs& in, int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) strip.Step(in, dt, kW, kH);
  }
};

TEST(IconStrip, ChangedIconsFlashAndReshownSameIconsDoNot) {
  StripRun run;
  IconStripInputs in;
  in.sessionPhase = 5;
  run.Frames(in, 1);
  // The step that first shows the icon also counts down its flash, so one frame is already gone.
  EXPECT_FLOAT_EQ(run.strip.Slot(0).flashTime, IconStrip::kFlashTime - 1.0f / 60.0f);  // first show
  EXPECT_GE(IconStrip::SlotColour(run.strip.Slot(0)) >> 24, 0xF8u);                  // nearly opaque red
  // The shift binds tighter than the mask, so this picks out the red byte of an alpha-first
  // colour.
  EXPECT_EQ(IconStrip::SlotColour(run.strip.Slot(0)) >> 16 & 0xFFu, 0xFFu);
  run.Frames(in, 120);
  // Two seconds later the flash is over and the icon rests at plain white with an alpha of 0x88.
  EXPECT_EQ(IconStrip::SlotColour(run.strip.Slot(0)), 0x88FFFFFFu);

  // The icon of a shown slot changes: it flashes again.
  in.pitClosed = true;
  run.Frames(in, 1);
  // The flash of the first show ran out in the 120 frames before, so a value this high can only
  // come from a new one.
  EXPECT_GT(run.strip.Slot(3).flashTime, 1.2f);
  run.Frames(in, 120);

  // Slot 1 hidden, then shown again with the same icon: pops in, no flash.
  in.statusWord = 11;
  // Long enough for the blue flag's own first flash to end; any time left over would spoil the
  // check for zero below.
  run.Frames(in, 120);
  // Status 5 has no flag for slot 1, so the slot hides, but it must remember its last icon for the
  // comparison when it is shown again.
  in.statusWord = 5;
  run.Frames(in, 10);
  EXPECT_FALSE(run.strip.Slot(1).shown);
  in.statusWord = 11;
  run.Frames(in, 1);
  EXPECT_TRUE(run.strip.Slot(1).shown);
  EXPECT_FLOAT_EQ(run.strip.Slot(1).flashTime, 0.0f);
  // The scale grows by about 2.994 a second, so one frame gives roughly 0.05. It restarts from
  // nothing even though the flash does not.
  EXPECT_LT(run.strip.Slot(1).scaleX, 0.1f);  // growing in again

  // Slot 4 flashes on its first show only (from a visible time of 0).
  in.fuel = 1.0f;
  // With a factor of 1 the fuel figure is the number of laps left: 1 warns and 5 does not.
  in.fuelLapFactor = 1.0f;
  run.Frames(in, 1);
  EXPECT_GT(run.strip.Slot(4).flashTime, 1.2f);
  run.Frames(in, 120);
  in.fuel = 5.0f;
  run.Frames(in, 5);
  in.fuel = 1.0f;
  run.Frames(in, 1);
  // The low-fuel icon came back after five hidden frames and still did not flash.
  EXPECT_FLOAT_EQ(run.strip.Slot(4).flashTime, 0.0f);
}

TEST(IconStrip, ShownSlotsPackAndSlideExactlyToTheirTargets) {
  StripRun run;
  // For a height of 600 these come to 200 and 32 pixels, both cut to whole numbers as the strip's
  // own positions are.
  const int top = static_cast<int>(600 * 0.3334f), h = static_cast<int>(600 * 0.053333335f);
  // Before its first show a slot waits beyond the left edge of the screen, which is why its x is
  // negative.
  EXPECT_EQ(run.strip.Slot(0).x, -static_cast<int>(800 * 0.04f));
  IconStripInputs in;
  in.sessionPhase = 5;
  in.penaltyPending = true;
  in.firstPenaltyKind = 1;
  in.fuel = 1.0f;
  in.fuelLapFactor = 1.0f;
  // Ten seconds, so that every slide is certainly finished.
  run.Frames(in, 600);
  // Slots 0-4 shown, stacked from a third of the height; the indented ones further in.
  for (int i = 0; i < 5; ++i) {
    // The rows lie at 200, 232, 264, 296 and 328.
    EXPECT_EQ(run.strip.Slot(i).y, top + i * h) << i;
    // The black flag and the penalty picture belong together and are indented by 10 more pixels
    // than the rest.
    EXPECT_EQ(run.strip.Slot(i).x, i == 1 || i == 2 ? 15 : 5) << i;
    EXPECT_FLOAT_EQ(run.strip.Slot(i).speedY, 0.0f);
  }
  // The penalty is served: slots 1 and 2 go, 3 and 4 slide up and stop on their targets.
  in.penaltyPending = false;
  // Two rows have gone, so slot 3 is on its way from 296 to 232; after three frames it must still
  // be moving and not have jumped.
  run.Frames(in, 3);
  EXPECT_GT(run.strip.Slot(3).y, top + h);
  run.Frames(in, 600);
  // An exact comparison: a slot that overshot or stopped a pixel short of its target would fail.
  EXPECT_EQ(run.strip.Slot(3).y, top + h);
  EXPECT_EQ(run.strip.Slot(4).y, top + 2 * h);
}

TEST(IconStrip, PopInScaleReachesOneAtAThirdOfASecond) {
  StripRun run;
  IconStripInputs in;
  in.sessionPhase = 5;
  // The scale is the time shown divided by 0.334 s: 0.1 s gives 0.2994 and 0.3 s gives 0.8982.
  run.Frames(in, 1, 0.1f);
  EXPECT_NEAR(run.strip.Slot(0).scaleX, 0.2994f, 1e-4f);
  run.Frames(in, 2, 0.1f);
  EXPECT_NEAR(run.strip.Slot(0).scaleX, 0.8982f, 1e-4f);
  // Brings the total to 0.334 s, where the icon reaches full size.
  run.Frames(in, 1, 0.034f);
  EXPECT_FLOAT_EQ(run.strip.Slot(0).scaleX, 1.0f);
}

// ---------------------------------------------------------------- name tags

TagCar Car(int slot, float distance, float x = 400.0f, float y = 300.0f) {
  // A tag candidate in the middle of an 800 by 600 screen unless told otherwise. The number is the
  // slot plus 10, so slot 0 reads as "#10 Driver0".
  TagCar c;
  c.slot = slot;
  c.present = true;
  c.projected = true;
  c.distance = distance;
  c.screenX = x;
  c.screenY = y;
  c.number = std::to_string(slot + 10);
  c.name = "Driver" + std::to_string(slot);
  return c;
}

TEST(NameTags, CandidatesAreInViewOutsideThreeMetresAndSortedStably) {
  // The list is deliberately not in slot order, and slots 0 and 3 are both at 50 m to test that
  // the sort is stable.
  std::vector<TagCar> cars = {Car(0, 50.0f), Car(1, 3.0f),  Car(2, 20.0f), Car(3, 50.0f), Car(4, 180.0f),
                              Car(5, 10.0f, 900.0f),        Car(6, 10.0f, 400.0f, 10.0f), Car(12, 5.0f), Car(7, 8.0f)};
  // An index into the list, not a slot: the ninth entry is the car in slot 7.
  cars[8].isPlayer = true;
  TagView view;
  // Puts the limit below the car at y = 10, which would otherwise be on screen.
  view.topMargin = 20.0f;
  NameTags tags;
  std::vector<int> slots;
  for (const NameTag& t : tags.Collect(cars, view)) slots.push_back(t.slot);
  // 3 m is too near, 180 m beyond 175 m, one off-screen, one above the margin, slot 12
  // not tagged, the player's own car left out; equal distances keep their order.
  EXPECT_EQ(slots, (std::vector<int>{2, 0, 3}));

  // From trackside the range doubles to 350 m, which brings in slot 4 at 180 m, and the player's
  // own car in slot 7 may be tagged. The car at 3 m, the two out of view and slot 12 stay out.
  view.trackside = true;
  slots.clear();
  for (const NameTag& t : tags.Collect(cars, view)) slots.push_back(t.slot);
  EXPECT_EQ(slots, (std::vector<int>{7, 2, 0, 3, 4}));
}

TEST(NameTags, TextsAndFontScale) {
  // Car and view are built up step by step and keep what was set before, so each text adds one
  // part to the previous one: place, then round trip, then speed.
  TagView view;
  TagCar car = Car(1, 20.0f);
  car.number = "7";
  car.name = "Ann Lee";
  EXPECT_EQ(NameTags::Text(car, view), "#7 Ann Lee");
  view.race = true;
  EXPECT_EQ(NameTags::Text(car, view), "#7 Ann Lee");  // no lap completed yet
  car.lapsCompleted = 1;
  car.place = 12;
  EXPECT_EQ(NameTags::Text(car, view), "#7 Ann Lee (12th)");
  // The round trip is wanted only for a networked car in a network game, so both flags are set
  // here.
  view.networkGame = true;
  car.networked = true;
  // 83.4 ms, shown in whole milliseconds as 83.
  car.roundTripSeconds = 0.0834f;
  EXPECT_EQ(NameTags::Text(car, view), "#7 Ann Lee (12th) [83 ms]");
  view.trackside = true;
  car.speed = 44.704f;
  EXPECT_EQ(NameTags::Text(car, view), "#7 Ann Lee (12th) [83 ms] 100.0 mph");
  car.number.clear();
  car.speed = 0.2f;
  EXPECT_EQ(NameTags::Text(car, view), "Ann Lee");

  // Text shrinks with distance, from 0.55 right at the eye to 0.216 at the end of the range.
  EXPECT_FLOAT_EQ(NameTags::FontScale(0.0f, 175.0f), 0.55f);
  EXPECT_FLOAT_EQ(NameTags::FontScale(175.0f, 175.0f), 0.55f - 0.334f);
  // Twice the 175 m that applies to the other cameras.
  EXPECT_FLOAT_EQ(NameTags::Range(true), 350.0f);
}

// ---------------------------------------------------------------- network icon

TEST(OnScreenNetwork, IconByModePlayersAndWaits) {
  struct Case {
    const char* name;
    DisplayNetState net;
    int icon;
  };
  auto Net = [](int mode, int players, bool dedicated, bool track, float countdown, float wait) {
    DisplayNetState n;
    // Set for every state built here; the single-player case uses a default state instead.
    n.networkGame = true;
    n.mode = mode;
    n.activePlayers = players;
    n.dedicatedHost = dedicated;
    n.changingTrack = track;
    n.changeCountdown = countdown;
    n.waitingTime = wait;
    return n;
  };
  DisplayNetState single;
  // Modes 1 to 4 are dedicated host, host, client and joining client. The order of the checks
  // shows where several conditions hold: a track change wins over a countdown of 5, and that
  // countdown wins over a wait of 30 s. A host needs 20 s of waiting and a client more than 1 s,
  // and the joining client shows nothing even after 5 s. A dedicated host with two players is
  // still quiet and needs a third.
  const Case cases[] = {
      {"single player", single, kIconNone},
      {"host alone", Net(2, 1, false, true, 0, 0), kIconNone},
      {"host with two, track change", Net(2, 2, false, true, 5, 30), kIconNextTrack},
      {"session countdown", Net(2, 2, false, false, 5, 30), kIconNextSession},
      {"host waited 20 s", Net(2, 2, false, false, 0, 20), kIconNetProblem},
      {"host waited 19 s", Net(2, 2, false, false, 0, 19), kIconNone},
      {"dedicated host with two", Net(1, 2, true, false, 0, 30), kIconNone},
      {"dedicated host with three", Net(1, 3, true, false, 0, 30), kIconNetProblem},
      {"client waited 1.25 s, alone", Net(3, 0, false, false, 0, 1.25f), kIconNetProblem},
      {"client waited 1 s", Net(3, 0, false, false, 0, 1.0f), kIconNone},
      {"joining client alone", Net(4, 1, false, false, 0, 5.0f), kIconNone},
  };
  // The choice depends on the network state alone, so no display or context is needed.
  for (const Case& c : cases) EXPECT_EQ(OnScreen::NetworkIcon(c.net), c.icon) << c.name;
}

// ---------------------------------------------------------------- the display on a recording context

struct RecordingContext : OnScreenContext {
  bool dedicated = false;
  int session = 7, phase = 5;
  bool paused = false, replay = false, busy = false, tabs = true, hudPage = false, finished = false;
  bool trackside = false;
  // Scan codes that count as pressed in the current frame.
  std::vector<int> keys;
  IconStripInputs strip;
  std::vector<TagCar> cars;
  DisplayNetState net;
  std::vector<std::string> messages;
  // The numbers of the icons drawn; like `texts`, cleared by the fixture's Frame() before each
  // update.
  std::vector<int> drawnIcons;
  std::vector<std::string> texts;
  // Runs on over the whole test, unlike the icon and text records, so tests compare it with a
  // running total.
  int messageDraws = 0;

  bool IsDedicatedServer() override { return dedicated; }
  int ScreenWidth() override { return 800; }
  int ScreenHeight() override { return 600; }
  float FrameTime() override { return 1.0f / 60.0f; }
  double SessionClock() override { return 0.0; }
  int SessionType() override { return session; }
  int SessionPhase() override { return phase; }
  bool IsPaused() override { return paused; }
  bool IsReplayPlayback() override { return replay; }
  bool HasPlayerCar() override { return true; }
  bool KeyboardBusy() override { return busy; }
  bool KeyPressed(int scanCode) override {
    for (int k : keys) {
      if (k == scanCode) return true;
    }
    return false;
  }
  bool NameTagControlPressed() override { return false; }
  bool ShowStatusTabs() override { return tabs; }
  void SetShowStatusTabs(bool on) override { tabs = on; }
  bool StripInputs(IconStripInputs* out) override {
    *out = strip;
    // Keeps the strip on the same phase as SessionPhase(), so a test has to change only one field.
    out->sessionPhase = phase;
    return true;
  }
  void ViewedCarValues(DisplayCarValues*) override {}
  bool FollowTarget(float*, float*) override { return false; }
  bool TracksideCamera() override { return trackside; }
  bool AllCarsFinished() override { return finished; }
  bool HudPageCurrent() override { return hudPage; }
  void TagCars(std::vector<TagCar>* out) override { *out = cars; }
  float TopMargin() override { return 0.0f; }
  DisplayNetState NetState() override { return net; }
  void ResetFader() override {}
  void UpdateFader() override {}
  void ShowPitPrompt() override {}
  void DrawMessageLines() override { ++messageDraws; }
  void AddMessage(const char* text) override { messages.push_back(text); }
  void ClearMessages() override { messages.clear(); }
  void RaceOverlayStep() override {}
  // Only the icon number is kept. The picture is never looked up, so the strip can be followed
  // with no icons loaded.
  void DrawIcon(int icon, float, float, float, float, uint32_t) override { drawnIcons.push_back(icon); }
  void DrawLine(float, float, float, float, uint32_t) override {}
  // Eight pixels a character and a fixed height, so tag layout needs no font.
  void MeasureTagText(const char* text, float, int* w, int* h) override {
    *w = static_cast<int>(std::string(text).size()) * 8;
    *h = 16;
  }
  void DrawTagText(const char* text, float, float, float) override { texts.push_back(text); }
};

// The context is declared before the display and so outlives it. Init is not called by the
// fixture, which means the tests run without icons or info pages loaded.
struct OnScreenTest : ::testing::Test {
  RecordingContext ctx;
  OnScreen display;
  void SetUp() override {
    // The context must be in place before Restart, as it is the display's only way to the game.
    display.SetContext(&ctx);
    display.Restart();
  }
  // One update with exactly these keys pressed. Calling it with none releases the keys of the
  // frame before, and the cleared records then hold this frame's drawing alone.
  void Frame(std::vector<int> keys = {}) {
    ctx.keys = std::move(keys);
    ctx.drawnIcons.clear();
    ctx.texts.clear();
    display.Update();
  }
  // A few frames (the icons grow in first); whether the last drew the pit-road icon.
  bool StripDrawn() {
    for (int i = 0; i < 10; ++i) Frame();
    for (int icon : ctx.drawnIcons) {
      // Pit road open stands for the whole strip, because these tests never close pit road and its
      // slot is then filled whenever the strip runs.
      if (icon == kIconPitOpen) return true;
    }
    return false;
  }
};

TEST_F(OnScreenTest, InfoPageKeysOpenCloseAndRespectTheSession) {
  // Scan codes 62 to 66 are F4 to F8 and select pages 0 to 4, so the page is the code less 62.
  Frame({62});
  EXPECT_EQ(display.GetSelectedInfoPage(), 0);
  Frame({66});
  EXPECT_EQ(display.GetSelectedInfoPage(), 4);
  // The key of the page already open closes it; -1 means no page.
  Frame({66});
  EXPECT_EQ(display.GetSelectedInfoPage(), -1);
  Frame({64});
  EXPECT_EQ(display.GetSelectedInfoPage(), 2);  // Current Positions in a race

  // The page closes by an update alone, without a key.
  ctx.session = 2;  // practice: the open Current Positions page closes, F6 does nothing
  Frame();
  EXPECT_EQ(display.GetSelectedInfoPage(), -1);
  Frame({64});
  EXPECT_EQ(display.GetSelectedInfoPage(), -1);

  ctx.busy = true;
  // While the keyboard is busy the key is ignored, not kept for later: the page opens only when F5
  // is pressed again below.
  Frame({63});
  EXPECT_EQ(display.GetSelectedInfoPage(), -1);
  ctx.busy = false;
  Frame({63});
  EXPECT_EQ(display.GetSelectedInfoPage(), 1);

  // Opens the page in place of page 1, which was still selected.
  display.ShowInfoPage(4, true);
  EXPECT_EQ(display.GetSelectedInfoPage(), 4);
  display.ShowInfoPage(1, false);  // another page: nothing
  EXPECT_EQ(display.GetSelectedInfoPage(), 4);
  display.ShowInfoPage(4, false);
  EXPECT_EQ(display.GetSelectedInfoPage(), -1);
}

TEST_F(OnScreenTest, StripRunsOnlyInARaceFromFormationAndF9TogglesIt) {
  EXPECT_TRUE(StripDrawn());
  struct Case {
    const char* name;
    int session, phase;
    bool replay;
  };
  // Each row breaks one condition of an otherwise running strip: the session type, the phase (2 is
  // one short of formation) or live play.
  const Case off[] = {{"practice", 2, 5, false}, {"before formation", 7, 2, false}, {"replay", 7, 5, true}};
  for (const Case& c : off) {
    ctx.session = c.session, ctx.phase = c.phase, ctx.replay = c.replay;
    EXPECT_FALSE(StripDrawn()) << c.name;
  }
  // Phase 3, formation, is the earliest phase in which the strip runs.
  ctx.session = 7, ctx.phase = 3, ctx.replay = false;
  EXPECT_TRUE(StripDrawn());
  ctx.busy = true;
  // 67 is F9.
  Frame({67});
  EXPECT_TRUE(ctx.tabs);  // busy keyboard: F9 ignored
  ctx.busy = false;
  Frame({67});
  // The key writes its setting through the context, so the context's own flag shows the toggle.
  EXPECT_FALSE(ctx.tabs);
  EXPECT_FALSE(StripDrawn());
  Frame({67});
  EXPECT_TRUE(ctx.tabs);
  EXPECT_TRUE(StripDrawn());
}

TEST_F(OnScreenTest, NameTagsAtMostThreeAndNotWhenBlocked) {
  // All six are within range, at 10 to 15 m and in the same spot on the screen, so only the limit
  // of three can thin them out.
  for (int i = 0; i < 6; ++i) ctx.cars.push_back(Car(i, 10.0f + static_cast<float>(i), 400.0f, 300.0f));
  Frame();
  EXPECT_TRUE(ctx.texts.empty());  // the toggle starts off
  // The toggle comes from the name-tag control; flip it through a context that presses it.
  struct Pressing : RecordingContext {
    bool NameTagControlPressed() override { return true; }
  } pressing;
  // The second context starts out empty and needs its own copy of the cars.
  pressing.cars = ctx.cars;
  display.SetContext(&pressing);
  // Called directly, since Frame() sets up and clears the fixture's context and not this one.
  display.Update();
  EXPECT_TRUE(display.NameTagsOn());
  // The three nearest cars, in order of distance.
  EXPECT_EQ(pressing.texts, (std::vector<std::string>{"#10 Driver0", "#11 Driver1", "#12 Driver2"}));
  // `pressing` lives only in this test body, so the display goes back to the fixture's context.
  // The toggle itself is kept by the display and stays on.
  display.SetContext(&ctx);

  struct Block {
    const char* name;
    // A pointer to a member, so one loop can switch each blocking flag in turn.
    bool RecordingContext::*flag;
  };
  const Block blocks[] = {{"paused", &RecordingContext::paused},
                          {"HUD page current", &RecordingContext::hudPage},
                          {"all finished", &RecordingContext::finished}};
  for (const Block& b : blocks) {
    ctx.*(b.flag) = true;
    Frame();
    EXPECT_TRUE(ctx.texts.empty()) << b.name;
    // Cleared again so that the next round tests its own flag alone.
    ctx.*(b.flag) = false;
  }
  // The tags come back without another press, which shows that blocking hides them and leaves the
  // toggle alone.
  Frame();
  EXPECT_EQ(ctx.texts.size(), 3u);
}

TEST_F(OnScreenTest, ConnectionLostIsAddedOnceAndMessagesDrawnOutsideReplay) {
  Frame();
  EXPECT_EQ(ctx.messageDraws, 1);
  EXPECT_TRUE(display.DrewMessageLinesThisFrame());
  // Ends the frame that drew the lines, before the replay frame is checked.
  display.EndFrame();
  ctx.replay = true;
  Frame();
  EXPECT_EQ(ctx.messageDraws, 1);
  EXPECT_FALSE(display.DrewMessageLinesThisFrame());

  // Replay is still on from above, so the message is added even in a frame that draws no message
  // lines.
  ctx.net.networkGame = true;
  ctx.net.mode = 3;
  ctx.net.linkLost = true;
  Frame();
  // The link is still lost in the second frame, but the message must not be added again.
  Frame();
  EXPECT_EQ(ctx.messages, (std::vector<std::string>{"Connection lost"}));
}

TEST_F(OnScreenTest, InitOnADedicatedServerLoadsNothing) {
  ctx.dedicated = true;
  // A dedicated server gets a nonzero result, and no icon is loaded.
  EXPECT_NE(display.Init(), 0);
  EXPECT_EQ(display.LoadedIconCount(), 0);
}

TEST(OnScreenIcons, MissingArchiveIsTracedAndTheGeneratedOneGivesEveryIcon) {
  FontFixture fx;  // the recording device and a search folder without "ingame.mas"
  RecordingContext ctx;
  OnScreen display;
  display.SetContext(&ctx);
  // A missing archive is reported by the result and leaves the display usable.
  EXPECT_EQ(display.Init(), 1);
  EXPECT_EQ(display.LoadedIconCount(), 0);
  display.Restart();
  ctx.session = 7;
  display.Update();  // the race runs on without icons

  // With the folder added, a second Init on the same display succeeds; the failed one left nothing
  // in its way.
  EngineCore::AddSearchPath(VORTREK_DEMO_DIR);
  EXPECT_EQ(display.Init(), 0);
  EXPECT_EQ(display.LoadedIconCount(), kIconCount);
  EXPECT_NE(display.GetIcon(kIconLogo), nullptr);
  display.Post();
  EXPECT_EQ(display.LoadedIconCount(), 0);
  display.Exit();  // freeing twice is harmless
}

TEST(OnScreenInfoPages, InitKeepsTheLoadedPagesAndStepsTheSelectedOneWhileTheBarsAreIn) {
  FontFixture fx;
  RecordingContext ctx;
  info_test::RecordingInfoContext info;
  info.cars = info_test::Field(3);  // Current Positions: 4 rows
  info.failRows = 8;                // Tire Information's window cannot be made
  OnScreen display;
  display.SetContext(&ctx);
  display.SetInfoPageContext(&info);
  // The result is not checked, since this test is about the pages and not the icons.
  display.Init();
  display.Restart();
  // A page whose window could not be made is left null, and the others keep their index, so key
  // and page still match.
  for (int i = 0; i < OnScreen::kInfoPages; ++i) EXPECT_EQ(display.GetInfoPage(i) != nullptr, i != 3) << i;
  EXPECT_EQ(display.GetInfoPage(2)->GetRowCount(), 4);

  // F4: Vehicle Information, not drawn while the bars are out.
  info.fader = 0.25f;
  ctx.keys = {OnScreen::kKeyFirstInfoPage};
  display.Update();
  EXPECT_EQ(display.GetSelectedInfoPage(), 0);
  EXPECT_EQ(info.windowDraws, 0);
  info.fader = 0.0f;
  // Without this the next update would see F4 pressed again and close the page.
  ctx.keys.clear();
  display.Update();
  EXPECT_EQ(info.windowDraws, 1);
  EXPECT_EQ(info.Row(0), "Vehicle Information");

  // F7 selects the page that was not kept: nothing is drawn.
  ctx.keys = {OnScreen::kKeyFirstInfoPage + 3};
  info.ClearFrame();
  display.Update();
  EXPECT_EQ(display.GetSelectedInfoPage(), 3);
  // Still the one draw from the earlier frame.
  EXPECT_EQ(info.windowDraws, 1);
  EXPECT_TRUE(info.rowTexts.empty());

  // Counted before Post, so that releases made earlier, while pages were being set up, don't enter
  // the difference.
  const int releases = info.releases;
  display.Post();
  // One release for each of the four pages that were kept; the one that failed has none to give
  // back.
  EXPECT_EQ(info.releases, releases + 4);
  for (int i = 0; i < OnScreen::kInfoPages; ++i) EXPECT_EQ(display.GetInfoPage(i), nullptr);
}

}  // namespace
