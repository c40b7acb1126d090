// The pit menu's vocabulary and PitMod.dat, and the pit-stop timing tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/util/tests/temp_folder.h"
#include "race/pit_menu.h"
#include "race/pit_timing.h"
#include "tests/unit_support/test_files.h"

namespace {

// A menu as a car's set-up leaves it: six fuel choices, four tyre choices, two compounds,
// pressure, wedge, track bar and grille-tape ranges; items 0 and 4 wrap.
PitMenu MakeMenu() {
  // The numbers in each brace list run: value of choice 0, step per choice, number of choices,
  // then two equal choice indices, with the wrap flag last. The left front pressure thus starts at
  // 140 + 4 x 5 = 160, and the wedge at -2 + 8 x 0.25 = 0.
  PitMenu m;
  // Items given no values below, such as kDamage, stay at a default PitMenuItem, and the text
  // tests rely on that.
  for (int i = 0; i < PitMenu::kItems; ++i) m[i] = PitMenuItem{};
  m[PitMenu::kServePenalty].wrap = 1;
  m[PitMenu::kFuel] = {0.0, 1.0 / 6.0, 6, 5, 5, 1, 0};
  m[PitMenu::kTires] = {0.0, 1.0, 4, 3, 3, 1, 0};
  m[PitMenu::kCompound] = {0.0, 1.0, 2, 0, 0, 1, 1};
  // One loop sets all the pressures, which needs their item indices to be consecutive.
  for (int i = PitMenu::kLeftFrontPressure; i <= PitMenu::kRightRearPressure; ++i) m[i] = {140.0, 5.0, 21, 4, 4, 1, 0};
  m[PitMenu::kWedge] = {-2.0, 0.25, 17, 8, 8, 1, 0};
  m[PitMenu::kTrackBar] = {-1.0, 0.05, 41, 20, 20, 1, 0};
  m[PitMenu::kGrilleTape] = {0.0, 10.0, 11, 10, 10, 1, 0};
  return m;
}

TEST(PitMenu, LabelsAndCompoundCodes) {
  EXPECT_STREQ(PitMenu::GetLabel(0), "Serve Penalty:");
  EXPECT_STREQ(PitMenu::GetLabel(2), "Tires:");
  EXPECT_STREQ(PitMenu::GetLabel(11), "Grille Tape:");
  EXPECT_STREQ(PitMenu::GetLabel(-1), "ERROR");
  EXPECT_STREQ(PitMenu::GetLabel(12), "ERROR");
  // The match is case-sensitive: "dry compound" gets 1, the same code as an empty or null name,
  // while "Dry Compound" gets 7.
  const struct {
    const char* name;
    int code;
  } kCodes[] = {{"Dry", 7}, {"Dry Compound", 7}, {"dry compound", 1}, {"Wet", 5}, {"Wet Compound", 5},
                {"Hard Compound", 2}, {"Soft Compound", 3}, {"Intermediate Compound", 4}, {"Monsoon Compound", 6},
                {"", 1}, {nullptr, 1}};
  for (const auto& c : kCodes) EXPECT_EQ(PitMenu::GetCompoundCode(c.name), c.code) << (c.name ? c.name : "null");
}

TEST(PitMenu, FuelChoiceCoversTheRequest) {
  // The request is rounded up to the next choice that holds it: 9.46353 litres is exactly choice
  // 1, so 9.5 already needs choice 2. Negative requests give 0, and requests above the largest
  // choice stay at 5.
  const struct {
    double litres;
    int choice;
  } kCases[] = {{0.0, 0}, {-3.0, 0}, {1.0, 1}, {9.46353, 1}, {9.5, 2}, {30.0, 3}, {62.4, 4}, {83.0, 5}, {500.0, 5}};
  for (const auto& c : kCases) EXPECT_EQ(PitMenu::FuelChoiceFor(c.litres), c.choice) << c.litres;
  EXPECT_DOUBLE_EQ(PitMenu::GetFuelLitres(1), 9.46353);
  EXPECT_DOUBLE_EQ(PitMenu::GetFuelLitres(5), 83.27906);
  // Index 6 is one past the last fuel choice and gives no fuel.
  EXPECT_DOUBLE_EQ(PitMenu::GetFuelLitres(6), 0.0);
}

TEST(PitMenu, SteppingWrapsOrStopsAtTheEnds) {
  PitMenu m = MakeMenu();
  // Choice 1 is the last of the two compounds, so the step up has to leave the range.
  m[PitMenu::kCompound].current = 1;
  m[PitMenu::kCompound].Step(1);
  EXPECT_EQ(m[PitMenu::kCompound].current, 0);  // wraps to the first compound
  m[PitMenu::kCompound].Step(-1);
  EXPECT_EQ(m[PitMenu::kCompound].current, 1);
  m[PitMenu::kFuel].Step(1);
  EXPECT_EQ(m[PitMenu::kFuel].current, 5);  // stays at "2 Cans"
  m[PitMenu::kGrilleTape].Step(1);
  EXPECT_EQ(m[PitMenu::kGrilleTape].current, 10);
  // The tyre item does not wrap, so its lower end must hold just as the upper ends do above.
  m[PitMenu::kTires].current = 0;
  m[PitMenu::kTires].Step(-1);
  EXPECT_EQ(m[PitMenu::kTires].current, 0);
}

TEST(PitMenu, ValueTexts) {
  PitMenu m = MakeMenu();
  char text[64];
  // Every call writes into the same buffer, so the lambda returns a copy that a later call cannot
  // overwrite.
  const auto fmt = [&](int item, const char* compound = nullptr, const char* penalty = nullptr, int laps = 0) {
    m.FormatValue(item, text, sizeof text, compound, penalty, laps);
    return std::string(text);
  };
  EXPECT_EQ(fmt(PitMenu::kFuel), "2 Cans");
  EXPECT_EQ(fmt(PitMenu::kTires), "Change Both");
  EXPECT_EQ(fmt(PitMenu::kDamage), "Do Not Repair");
  EXPECT_EQ(fmt(PitMenu::kServePenalty), "None");
  // With the default item the text was "None"; with two choices, the penalty's name and the laps
  // left go into it.
  m[PitMenu::kServePenalty].choices = 2;
  EXPECT_EQ(fmt(PitMenu::kServePenalty, nullptr, "Stop/Go", 2), "Stop/Go (2 Laps Left)");
  EXPECT_EQ(fmt(PitMenu::kServePenalty, nullptr, "Stop/Go", 1), "Stop/Go (1 Lap Left)");
  EXPECT_EQ(fmt(PitMenu::kCompound, "Dry Compound"), "Dry Compound");
  EXPECT_EQ(fmt(PitMenu::kLeftFrontPressure), "160.0");
  // Choice 6 is 140 + 6 x 5 = 170. The bracket holds the distance from the set-up's choice 4, (6 -
  // 4) x 5 = +10, and is left out when the two are equal.
  m[PitMenu::kLeftFrontPressure].current = 6;
  EXPECT_EQ(fmt(PitMenu::kLeftFrontPressure), "170.0 (+10.0)");
  m[PitMenu::kLeftFrontPressure].current = 3;
  EXPECT_EQ(fmt(PitMenu::kLeftFrontPressure), "155.0 (-5.0)");
  EXPECT_EQ(fmt(PitMenu::kWedge), "0.00 turns");
  // -2 + 9 x 0.25 = 0.25, one step above the set-up's zero; the unit follows the bracket.
  m[PitMenu::kWedge].current = 9;
  EXPECT_EQ(fmt(PitMenu::kWedge), "0.25 (+0.25) turns");
  m[PitMenu::kTrackBar].current = 18;
  EXPECT_EQ(fmt(PitMenu::kTrackBar), "-0.10 (-0.10)");
  // 8 x 10 = 80, measured against the set-up's 100 and not against zero.
  m[PitMenu::kGrilleTape].current = 8;
  EXPECT_EQ(fmt(PitMenu::kGrilleTape), "80% (-20%)");
  // An item past the end gives an empty text here, whereas GetLabel answers "ERROR" for the same
  // index.
  EXPECT_EQ(fmt(12), "");
}

TEST(PitMenu, ChoicesPathRule) {
  char out[PitMenu::kPathSize];
  // Only the last extension of the file name is cut before "PitMod.dat" is added, so
  // "Player.v2.PLR" keeps its ".v2". The dot in the folder ".local" must not count as an extension
  // when the file name has none.
  const struct {
    const char* profile;
    const char* expected;  // null: refused
  } kCases[] = {
      {"/home/a/.local/share/vortrek/Player/Player.PLR", "/home/a/.local/share/vortrek/Player/PlayerPitMod.dat"},
      {"/home/a/.local/share/vortrek/Player/Player", "/home/a/.local/share/vortrek/Player/PlayerPitMod.dat"},
      {"Player.v2.PLR", "Player.v2PitMod.dat"},
      {"", nullptr},
  };
  for (const auto& c : kCases) {
    const bool ok = PitMenu::GetChoicesPath(c.profile, out, sizeof out);
    EXPECT_EQ(ok, c.expected != nullptr) << c.profile;
    if (c.expected != nullptr) {
      EXPECT_STREQ(out, c.expected);
    }
  }
  const std::string longPath = "/" + std::string(599, 'a');
  EXPECT_FALSE(PitMenu::GetChoicesPath(longPath.c_str(), out, sizeof out));
  // A refused path leaves an empty string in the buffer, not a cut-off path.
  EXPECT_STREQ(out, "");
  const std::string justFits = "/" + std::string(500, 'a');  // 501 + "PitMod.dat" + 0 = 512
  EXPECT_TRUE(PitMenu::GetChoicesPath(justFits.c_str(), out, sizeof out));
}

TEST(PitMenu, SaveThenLoadRoundTrips) {
  TempFolder dir;
  const std::string path = dir / "PlayerPitMod.dat";
  PitMenu saved = MakeMenu();
  // These four choices differ from MakeMenu's 5, 3, 8 and 10, so the comparison after loading
  // fails if the file is not applied.
  saved[PitMenu::kFuel].current = 2;
  saved[PitMenu::kTires].current = 1;
  saved[PitMenu::kWedge].current = 12;
  saved[PitMenu::kGrilleTape].current = 0;
  ASSERT_TRUE(saved.SaveChoices(path.c_str()));
  const std::string text = test_files::ReadText(path);
  // Each line is the item's label, colon included, then "=" and the choice index rather than the
  // value it stands for.
  EXPECT_NE(text.find("Serve Penalty:=0\nFuel:=2\nTires:=1\n"), std::string::npos) << text;
  PitMenu loaded = MakeMenu();
  ASSERT_TRUE(loaded.LoadChoices(path.c_str()));
  for (int i = 0; i < PitMenu::kItems; ++i) EXPECT_EQ(loaded[i].current, saved[i].current) << i;
  EXPECT_FALSE(loaded.LoadChoices((dir / "missing.dat").c_str()));
  EXPECT_FALSE(saved.SaveChoices((dir / "no/such/folder/x.dat").c_str()));
}

TEST(PitMenu, LoadingIsForgivingAndClamped) {
  // A fresh menu has fuel 5, tyres 3 and wedge 8, so those numbers mean "unchanged"; `any` tells
  // whether some line was accepted. Numbers out of range are clamped: tyres 9 becomes 3, and the
  // huge wedge becomes 16, the last of 17 choices. Text that is no number leaves the choice alone.
  // Names match in any case and with spaces around them, but the label's colon and the "=" are
  // both required.
  const struct {
    const char* text;
    bool any;
    int fuel, tires, wedge;
  } kCases[] = {
      {"Tires:=9\n", true, 5, 3, 8},
      {"Tires:=-4\n", true, 5, 0, 8},
      {"  fuel:  = 2 \r\n", true, 2, 3, 8},
      {"// comment\n\n; other\nUnknown:=1\nTires=1\n", false, 5, 3, 8},
      {"Fuel:=abc\nWedge:=99999999999999999999\n", true, 5, 3, 16},
      {"Fuel:=1", true, 1, 3, 8},
      {"Fuel:1\n=\n==\n", false, 5, 3, 8},
  };
  for (const auto& c : kCases) {
    PitMenu m = MakeMenu();
    // The length is passed separately, and the "Fuel:=1" row shows that a last line without a
    // newline still counts.
    EXPECT_EQ(m.LoadChoicesFromText(c.text, std::string(c.text).size()), c.any) << c.text;
    EXPECT_EQ(m[PitMenu::kFuel].current, c.fuel) << c.text;
    EXPECT_EQ(m[PitMenu::kTires].current, c.tires) << c.text;
    EXPECT_EQ(m[PitMenu::kWedge].current, c.wedge) << c.text;
  }
}

TEST(PitTiming, TargetLengthsBySetTrackAndSide) {
  using pit_timing::GetTargetLength;
  // Some sets also depend on the pit side: away from a superspeedway, set 7 takes 13.5 with pits
  // on the left and 14 on the right, and set 10 the reverse. Sets outside 0 to 13 give 0.
  const struct {
    int set;
    bool superspeedway, pitsLeft;
    double target;
  } kCases[] = {
      {0, false, true, 0},      {1, true, false, 3},      {2, true, true, 6},       {2, false, true, 7},
      {3, false, false, 10.5},  {4, true, true, 10.5},    {4, false, true, 14},     {5, true, true, 9},
      {6, false, false, 9.5},   {7, true, false, 10.5},   {7, false, true, 13.5},   {7, false, false, 14},
      {8, true, true, 9.5},     {9, false, false, 9},     {10, false, true, 14},    {10, false, false, 13.5},
      {10, true, false, 10},    {11, true, true, 14.1},   {13, false, false, 14.1}, {-1, false, true, 0},
      {14, false, true, 0},
  };
  for (const auto& c : kCases)
    EXPECT_DOUBLE_EQ(GetTargetLength(c.set, c.superspeedway, c.pitsLeft), c.target) << c.set << c.superspeedway << c.pitsLeft;
  EXPECT_STREQ(pit_timing::GetCrewSetName(4), "GAS_2C");
  EXPECT_STREQ(pit_timing::GetCrewSetName(13), "BOTH_2C");
}

TEST(PitTiming, CrewSetFromTyresAndFuel) {
  using pit_timing::ChooseCrewSet;
  // The tyre choice picks the group of sets: 0 to 4 without tyres, 5 to 7 for choice 1, 8 to 10
  // for choice 2, and 11 to 13 for 3 or an unknown value. Fuel picks the set within the group
  // after limiting to the free space: 83 asked with 60 of 68 aboard leaves 8, hence set 1. A
  // capacity of zero leaves no room, hence set 0.
  const struct {
    int tires;
    double add, now, capacity;
    int set;
  } kCases[] = {
      {0, 0, 10, 68, 0},   {0, 10, 10, 68, 1},  {0, 20.8, 10, 68, 2}, {0, 41.6, 10, 68, 3}, {0, 83, 0, 68, 4},
      {0, 83, 60, 68, 1},  // limited to the empty part of the tank
      {1, 0, 68, 68, 5},   {1, 20.8, 10, 68, 6}, {1, 83, 0, 68, 7},   {2, 0, 0, 68, 8},     {2, 83, 0, 68, 10},
      {3, 0, 0, 68, 11},   {3, 20, 10, 68, 12},  {3, 83, 0, 68, 13},  {7, 0, 0, 68, 13},    {-1, 0, 0, 68, 13},
      {0, 10, 0, 0, 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(ChooseCrewSet(c.tires, c.add, c.now, c.capacity), c.set) << c.tires << " " << c.add;
}

TEST(PitTiming, ExtraTimeAndSpeedFactor) {
  // Values far outside the usual bell range must still keep the extra between zero and a fifth of
  // the target.
  for (double bell : {-10.0, -0.7, 0.0, 0.5, 1.3, 10.0}) {
    const double extra = pit_timing::GetExtraTime(14.1, bell);
    EXPECT_GE(extra, 0.0);
    EXPECT_LE(extra, 0.2 * 14.1 + 1e-12);
  }
  // A bell value of 0 gives 35% of the largest extra, here 0.7, not half of it.
  EXPECT_DOUBLE_EQ(pit_timing::GetExtraTime(10.0, 0.0), 10.0 * 0.2 * 0.35);
  EXPECT_DOUBLE_EQ(pit_timing::GetExtraTime(0.0, 1.0), 0.0);
  // The script plays so that its time fills target + extra.
  const double factor = pit_timing::GetSpeedFactor(14.1, 14.1, 1.41);
  // The length stretches from 14.1 to 15.51.
  EXPECT_DOUBLE_EQ(pit_timing::GetLength(14.1, factor), 14.1 + 1.41);
  // "GAS_0C": nothing to fill.
  EXPECT_DOUBLE_EQ(pit_timing::GetSpeedFactor(0.0, 0.0, 0.0), 1.0);
  EXPECT_DOUBLE_EQ(pit_timing::GetLength(0.0, 1.0), 0.0);
  // A zero factor returns the length unchanged instead of dividing by zero.
  EXPECT_DOUBLE_EQ(pit_timing::GetLength(5.0, 0.0), 5.0);
  EXPECT_FALSE(std::isnan(pit_timing::GetSpeedFactor(3.0, 0.0, 0.0)));
}

TEST(PitTiming, JackWindowsAndLift) {
  // With both sides changed, the car is lifted first on side 1 when the pits are on the left and
  // on side 0 otherwise; the second window opens only after the first has closed. With one side
  // changed, the other has no window.
  const struct {
    int tires;
    bool pitsLeft;
    int side;
    bool lifted;
    double from, to;
  } kCases[] = {
      {1, true, 0, true, 7.7, 14.26},   {1, true, 1, false, 0, 0},         {1, false, 0, true, 5.46, 12.166},
      {2, true, 1, true, 5.46, 12.166}, {2, false, 1, true, 7.7, 14.26},   {2, false, 0, false, 0, 0},
      {3, true, 1, true, 5.3, 11.2},    {3, true, 0, true, 16.7, 21.7},    {3, false, 0, true, 5.3, 11.2},
      {3, false, 1, true, 16.7, 21.7},  {0, true, 0, false, 0, 0},
  };
  for (const auto& c : kCases) {
    double from = -1, to = -1;
    EXPECT_EQ(pit_timing::GetJackWindow(c.tires, c.pitsLeft, c.side, &from, &to), c.lifted);
    // Without a window there are no times to compare, so the outputs are left unchecked.
    if (!c.lifted) continue;
    EXPECT_DOUBLE_EQ(from, c.from);
    EXPECT_DOUBLE_EQ(to, c.to);
    EXPECT_DOUBLE_EQ(pit_timing::GetJackLift(c.tires, c.pitsLeft, c.side, c.from - 0.01), 0.0);
    // A quarter second into the window the lift is 0.09, half of the full 0.18 reached by one
    // second.
    EXPECT_NEAR(pit_timing::GetJackLift(c.tires, c.pitsLeft, c.side, c.from + 0.25), 0.09, 1e-9);
    EXPECT_DOUBLE_EQ(pit_timing::GetJackLift(c.tires, c.pitsLeft, c.side, c.from + 1.0), 0.18);
    // The car is already down at the exact end of the window.
    EXPECT_DOUBLE_EQ(pit_timing::GetJackLift(c.tires, c.pitsLeft, c.side, c.to), 0.0);
  }
}

}  // namespace
