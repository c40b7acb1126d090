// The option screens' spin boxes: the member table against the profile's records, what the
// members do beyond the protocol, the presets and "Custom", and the recommended-detail
// highlight.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "audio/audio_stream.h"
#include "audio/sound.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/screens/option_spin_boxes.h"
#include "frontend/screens/tests/option_spin_box_fixture.h"
#include "player/profile_keys.h"
#include "shell/config.h"

namespace {

// Checks the spin boxes of the option pages against a default profile that the fixture owns. A
// test sets profile records, screen values or context fields, calls Make to create and bind a box
// by its type name, then steps, refreshes or advances it by a frame and compares text, records and
// highlight. The first tests read the row table as data; the later ones cover special roles,
// copies between mode blocks, presets that fall back to "Custom" and the highlight by display
// tier. Values go in before Make wherever a test looks at what binding alone shows.
class OptionSpinBoxMembers : public OptionSpinBoxFixture {
 protected:
  // Steps the box once up (1) or down (0).
  static void Step(OptionSpinBox& box, int direction, int times = 1) {
    for (int i = 0; i < times; ++i) box.ChangeValue(direction);
  }
  // Copies the text, so comparisons go by content and a text kept from before a step does not
  // change with the box.
  static std::string Text(const OptionSpinBox& box) { return box.GetText(); }
};

// --- The member table as data ------------------------------------------------------------

TEST_F(OptionSpinBoxMembers, EveryRowBindsItsRecordAndKeepsInsideItsBounds) {
  std::set<std::string> names;
  for (const OptionSpinBoxRow& row : OptionSpinBoxRows()) {
    SCOPED_TRACE(row.typeName);
    EXPECT_TRUE(names.insert(row.typeName).second) << "the name is listed twice";
    EXPECT_LE(row.minimum, row.maximum);
    EXPECT_GE(row.step, 1);
    OptionSpinBox& box = Make(row.typeName);
    // The identifier is the row's index, found by pointer subtraction. It needs the loop variable
    // to be a reference into the table; a copied row would give a meaningless distance.
    EXPECT_EQ(box.GetIdentifier(), static_cast<int32_t>(&row - OptionSpinBoxRows().data()));
    // These rows store a float but count in tenths, so the record's bounds are multiplied by ten
    // before comparing: a limit of 5.9 is 59 for the box. Rounding is needed because a decimal
    // fraction is seldom exact in a float.
    if (row.role == OptionRole::kTenths) {
      auto* record = dynamic_cast<KeyValueFloat*>(profile_->FindKey(row.key));
      ASSERT_NE(record, nullptr);
      EXPECT_GE(box.GetMinimum(), std::lround(record->GetMin() * 10));
      EXPECT_LE(box.GetMaximum(), std::lround(record->GetMax() * 10));
      continue;
    }
    if (row.key != nullptr && row.role != OptionRole::kWeather) {
      // The record of the key in the block the row names.
      const int block = row.block == kBlockBySettingsType ? profile_->game.settingsType.Get() : row.block;
      // Without a block the key is the record's whole name; otherwise the name is built per mode.
      // The string copies the characters before the temporary key is destroyed at the end of the
      // statement.
      const std::string name = row.block == kNoBlock ? row.key : GameModeKey(block, row.key).CStr();
      ASSERT_TRUE(box.Value().IsBound());
      EXPECT_EQ(std::string(box.Value().GetKey()), name);
      // Two roles are exempt because their range is not that of the record: an allowed aid is one
      // bit of a larger number, and the start position adds "Qualifying", which is kept in the
      // race-grid setting.
      if (row.role != OptionRole::kAllowedAid && row.role != OptionRole::kStartPosition) {
        // The protocol's writes never meet the record's clamp, so the wrap stays the box's.
        EXPECT_GE(box.GetMinimum(), box.Value().GetMin());
        EXPECT_LE(box.GetMaximum(), box.Value().GetMax());
      }
    }
    if (row.text == OptionText::kItems && row.role != OptionRole::kEffectsLevel) {
      // Every value of the range has its own item, or the last one.
      EXPECT_GE(OptionRowItemCount(row), 1);
      // The fixture attaches no controller, so the basic controls box lists two items whatever its
      // row holds.
      EXPECT_EQ(box.ItemCount(), row.role == OptionRole::kBasicControls ? 2 : OptionRowItemCount(row));
    }
  }
  // An unknown name and a null one both yield null, not a default box.
  EXPECT_EQ(CreateOptionSpinBox("APP_SpinBox_NoSuchOption"), nullptr);
  EXPECT_EQ(CreateOptionSpinBox(nullptr), nullptr);
}

TEST_F(OptionSpinBoxMembers, SettledRangesAndItems) {
  struct Case {
    const char* type;
    int32_t minimum, maximum;
    std::vector<std::string> shown;  // the text of each value from the minimum up
  } cases[] = {
      {"APP_SpinBox_GraphOpt_VisibleVehicles", 5, 10, {"5", "6", "7", "8", "9", "10"}},
      {"APP_SpinBox_Video_TextureDetail", 1, 3, {"Low", "Medium", "High"}},
      {"APP_SpinBox_MultPlay_ConnectionType", 1, 4, {"Modem 56k", "ISDN", "Cable/DSL", "LAN"}},
      {"APP_SpinBox_GraphOpt_DustDetail", 0, 4, {"Low", "Medium", "High", "Full", "Full"}},
      {"APP_SpinBox_GraphOpt_CockPit", 0, 2, {"Low", "High", "High"}},
      {"APP_SpinBox_GraphOpt_Shadows", 0, 3, {"Off", "Low", "High", "High"}},
      {"App_SpinBox_GameOpt_MessageCenterDetail", 0, 3, {"Off", "On", "On", "On"}},
      {"APP_SpinBox_DrivingAid_ShiftMode", 0, 3, {"Off", "On", "On", "On"}},
      {"APP_SpinBox_GraphOpt_PitCrewAnimDetail", -1, 2, {"Off", "Low", "Medium", "High"}},
      {"APP_SpinBox_GraphOpt_MovingSWheel", 0, 2, {"Off", "Low", "High"}},
      {"APP_SpinBox_Replay_ReplayFidelity", 1, 4, {"Minimum", "Low", "Medium", "High"}},
      {"APP_spinBox_GraphOpt_OpponentsVisible", 5, 10, {"5", "6", "7", "8", "9", "10"}},
  };
  for (const Case& c : cases) {
    OptionSpinBox& box = Make(c.type);
    EXPECT_EQ(box.GetMinimum(), c.minimum) << c.type;
    EXPECT_EQ(box.GetMaximum(), c.maximum) << c.type;
    for (int32_t v = c.minimum; v <= c.maximum; ++v) {
      // Writes the record directly, so none of the work a step does, such as copies or preset
      // resets, takes part. The index below counts from the minimum: for the pit crew range of -1
      // to 2, the value -1 is entry 0, "Off".
      box.Value().Set(v);
      box.Show();
      EXPECT_EQ(Text(box), c.shown[static_cast<size_t>(v - c.minimum)]) << c.type << " at " << v;
    }
  }
}

// --- Behaviours beyond the protocol -----------------------------------------------------------

TEST_F(OptionSpinBoxMembers, TemperatureByUnits) {
  // Units 0 show Celsius with one decimal and units 1 whole Fahrenheit: (86 - 32) * 5 / 9 is 30.0
  // and (50 - 32) * 5 / 9 is 10.0. The value 39 is "Random" in either unit and is not converted.
  struct Case {
    int32_t fahrenheit;
    int32_t units;
    const char* shown;
  } cases[] = {{86, 0, "30.0 C"}, {39, 0, "Random"}, {39, 1, "Random"}, {86, 1, "86 F"}, {50, 0, "10.0 C"}};
  profile_->game.settingsType.Set(kBlockQuickRace);
  for (const Case& c : cases) {
    profile_->raceConditions.ambientTempFahr[kBlockQuickRace].Set(c.fahrenheit);
    profile_->game.measurementUnits.Set(c.units);
    OptionSpinBox& box = Make("APP_SpinBox_RaceCond_Temperature");
    EXPECT_EQ(Text(box), c.shown) << c.fahrenheit << " units " << c.units;
  }
  // "Random" is a value of the range: stepping down from 40 stores it.
  profile_->raceConditions.ambientTempFahr[kBlockQuickRace].Set(40);
  OptionSpinBox& box = Make("APP_SpinBox_RaceCond_Temperature");
  Step(box, 0);
  EXPECT_EQ(profile_->raceConditions.ambientTempFahr[kBlockQuickRace].Get(), 39);
  EXPECT_EQ(Text(box), "Random");
}

TEST_F(OptionSpinBoxMembers, SettingsTypeBlocksBindAgainWhenTheModeChanges) {
  profile_->game.settingsType.Set(kBlockQuickRace);
  profile_->raceConditions.formationLap[kBlockQuickRace].Set(1);
  profile_->raceConditions.formationLap[kBlockChampionship].Set(0);
  OptionSpinBox& box = Make("APP_SpinBox_RaceCond_FormationLap");
  EXPECT_EQ(Text(box), "One Formation Lap");
  // No wrap: a step up at the top stays there.
  Step(box, 1);
  EXPECT_EQ(profile_->raceConditions.formationLap[kBlockQuickRace].Get(), 1);

  profile_->game.settingsType.Set(kBlockChampionship);
  // The frame update is what notices the new mode and moves the box to the championship record.
  // The steps after it land there, while the quick-race record keeps its 1.
  box.OnFrame();
  EXPECT_EQ(Text(box), "No Formation Lap");
  // The range has no wrap at the bottom either: 0 stepped down stays 0.
  Step(box, 0);
  EXPECT_EQ(profile_->raceConditions.formationLap[kBlockChampionship].Get(), 0);
  Step(box, 1);
  EXPECT_EQ(profile_->raceConditions.formationLap[kBlockChampionship].Get(), 1);
  EXPECT_EQ(profile_->raceConditions.formationLap[kBlockQuickRace].Get(), 1);
}

// The sessions read the current column, which selecting a mode fills from the mode's block;
// a page that edits the selected mode's block afterwards must reach the current column too,
// or the race runs with the value the block held when the mode was selected.
TEST_F(OptionSpinBoxMembers, AChangeToTheSelectedModesBlockIsTheValueTheSessionsRead) {
  struct Case {
    const char* box;
    const char* key;
    int settingsType;
    int editedBlock;
    int32_t from;
    // The current column follows only if the step reaches the selected mode's block, directly or
    // by copy. Opponents go to quick race and grand prix, so with grand prix selected it becomes
    // 4; with championship selected it stays 3.
    bool currentFollows;
  } cases[] = {
      {"APP_SpinBox_RaceCond_FormationLap", "Formation Lap", kBlockQuickRace, kBlockQuickRace, 0, true},
      {"APP_SpinBox_RaceCond_FormationLap", "Formation Lap", kBlockChampionship, kBlockChampionship, 0, true},
      // Written to the quick-race block and copied into the grand-prix one.
      {"APP_SpinBox_GameOpt_Opponents", "Opponents", kBlockGrandPrix, kBlockQuickRace, 3, true},
      {"APP_SpinBox_GameOpt_Opponents", "Opponents", kBlockChampionship, kBlockQuickRace, 3, false},
      {"APP_SpinBox_CH_NumOpponents", "Opponents", kBlockQuickRace, kBlockChampionship, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " in mode " + std::to_string(c.settingsType));
    // Finds a record by block and key at run time, so one loop serves cases that edit different
    // blocks.
    const auto record = [&](int block) { return OptionValue::Find(*profile_, GameModeKey(block, c.key).CStr()); };
    profile_->game.settingsType.Set(c.settingsType);
    // Both records start equal, so afterwards the current column reads 4 if it followed and 3 if
    // it was left alone.
    record(c.editedBlock).Set(c.from);
    record(kBlockCurrent).Set(c.from);
    OptionSpinBox& box = Make(c.box);
    Step(box, 1);
    ASSERT_EQ(record(c.editedBlock).Get(), c.from + 1);
    EXPECT_EQ(record(kBlockCurrent).Get(), c.currentFollows ? c.from + 1 : c.from);
  }
}

TEST_F(OptionSpinBoxMembers, RunSessionsIsDisabledWhileTesting) {
  OptionSpinBox& box = Make("APP_SpinBox_RaceCond_RunSessions");
  // Mode 1 comes twice with another mode between, so the flag is seen set, cleared, set again and
  // cleared again on the same box.
  for (int mode : {1, 3, 1, 2}) {
    profile_->game.settingsType.Set(mode);
    box.OnFrame();
    EXPECT_EQ(box.IsDisabled(), mode == 1) << mode;
  }
}

// The places shown are the quick race field's (its opponents and the player); a stored place
// beyond the field (the rules preset writes the key's maximum) is the field's last place.
TEST_F(OptionSpinBoxMembers, StartPositionShowsAPlaceOfTheFieldOrQualifying) {
  struct Case {
    int32_t opponents;
    int32_t stored;
    int grid;
    const char* shown;
    // What the key holds after binding. A place beyond the field is written back, 43 with nine
    // opponents becoming 10, but with grid 44 the key is left alone, so 12 stays in a field of
    // four.
    int32_t held;
  } cases[] = {{9, 0, 0, "Random", 0},  {9, 7, 0, "7", 7},   {9, 43, 0, "10", 10},
               {3, 43, 0, "4", 4},      {3, 2, 0, "2", 2},   {3, 12, 44, "Qualifying", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " of " + std::to_string(c.opponents + 1) + " grid " +
                 std::to_string(c.grid));
    profile_->game.opponents[kBlockQuickRace].Set(c.opponents);
    profile_->game.quickRaceStartingPos.Set(c.stored);
    profile_->raceGridSetting = c.grid;
    OptionSpinBox& box = Make("APP_SpinBox_GameOpt_QRStartPos");
    EXPECT_EQ(Text(box), c.shown);
    EXPECT_EQ(profile_->game.quickRaceStartingPos.Get(), c.held);
  }
  // In a field of four: from the last place up to "Qualifying" (the key keeps its place), on
  // to "Random", and back down the same way.
  profile_->game.opponents[kBlockQuickRace].Set(3);
  // A nonzero rules preset, so that its fall to 0 at the end shows that the steps reset it.
  profile_->game.basicRules.Set(2);
  profile_->game.quickRaceStartingPos.Set(4);
  profile_->raceGridSetting = 0;
  OptionSpinBox& box = Make("APP_SpinBox_GameOpt_QRStartPos");
  // The rows run in order on one box, each from the state the last one left. "Qualifying" is grid
  // 44 over an untouched key: it holds 4 when reached from the last place and 0 when reached from
  // "Random". Leaving it in either direction puts the grid back to 0.
  struct StepCase {
    int direction;
    const char* shown;
    int grid;
    int32_t held;
  } steps[] = {{1, "Qualifying", 44, 4}, {1, "Random", 0, 0}, {0, "Qualifying", 44, 0}, {0, "4", 0, 4}, {0, "3", 0, 3}};
  for (const StepCase& s : steps) {
    Step(box, s.direction);
    EXPECT_EQ(Text(box), s.shown);
    EXPECT_EQ(profile_->raceGridSetting, s.grid) << s.shown;
    EXPECT_EQ(profile_->game.quickRaceStartingPos.Get(), s.held) << s.shown;
  }
  EXPECT_EQ(profile_->game.basicRules.Get(), 0);
}

TEST_F(OptionSpinBoxMembers, GameModeSelectCyclesAndShowsRaceForModesItDoesNotEdit) {
  // Stepping up goes round 5, 4, 3, 1 and back to 5, and stepping down goes the other way, so 2 is
  // passed over. A stored 6 is outside this ring and enters it at 3 when stepped up.
  struct StepCase {
    int32_t from;
    int direction;
    int32_t to;
  } steps[] = {{5, 0, 1}, {5, 1, 4}, {1, 0, 3}, {3, 0, 4}, {4, 0, 5}, {1, 1, 5}, {4, 1, 3}, {3, 1, 1}, {6, 1, 3}};
  for (const StepCase& s : steps) {
    profile_->game.settingsType.Set(s.from);
    OptionSpinBox& box = Make("APP_SpinBox_GameOpt_GameModeSelect");
    Step(box, s.direction);
    EXPECT_EQ(profile_->game.settingsType.Get(), s.to) << s.from << " direction " << s.direction;
  }
  // Modes outside the ring show as "RACE" but stay stored through a frame and a refresh; only a
  // step replaces them.
  for (int32_t stored : {0, 2, 7}) {
    profile_->game.settingsType.Set(stored);
    OptionSpinBox& box = Make("APP_SpinBox_GameOpt_GameModeSelect");
    box.OnFrame();
    box.Refresh();
    EXPECT_EQ(Text(box), "RACE") << stored;
    EXPECT_EQ(profile_->game.settingsType.Get(), stored);
    Step(box, 0);  // from the 3 shown
    EXPECT_EQ(profile_->game.settingsType.Get(), 4) << stored;
  }
  profile_->game.settingsType.Set(5);
  OptionSpinBox& box = Make("APP_SpinBox_GameOpt_GameModeSelect");
  EXPECT_EQ(Text(box), "MULTIPLAYER");
  // The first frame changes the text from "MULTIPLAYER" to "RACE" without touching the stored 5.
  box.OnFrame();
  EXPECT_EQ(Text(box), "RACE");
  EXPECT_EQ(profile_->game.settingsType.Get(), 5);
}

TEST_F(OptionSpinBoxMembers, WeatherOffersRainOnRoadCoursesAndWritesItsCodeOnlyWhenChanged) {
  const auto before = Snapshot();
  GetOptionBoxContext().roadCourse = 0;
  OptionSpinBox& oval = Make("APP_SpinBox_RaceCond_Weather");
  EXPECT_EQ(oval.GetMaximum(), 2);
  GetOptionBoxContext().roadCourse = 1;
  // The context is read when a box is made, so the same type offers one choice more here than on
  // the oval above.
  OptionSpinBox& road = Make("APP_SpinBox_RaceCond_Weather");
  EXPECT_EQ(road.GetMaximum(), 3);
  // The stored quick-race code 2 is "Clear"; showing the page writes nothing.
  EXPECT_EQ(Text(road), "Clear");
  road.OnFrame();
  road.Refresh();
  EXPECT_EQ(Snapshot(), before);

  Step(road, 0);  // Clear down to Rain
  EXPECT_EQ(Text(road), "Rain");
  for (int block = 0; block < PlayerFileKeys::kGameModes; ++block) {
    // A change of weather goes to all mode blocks but championship and career, which keep the
    // default 2. Rain is the box's value 3 but is stored as code 4, so choice and code must not be
    // mixed up.
    const bool written = block != kBlockChampionship && block != kBlockCareer;
    EXPECT_EQ(profile_->raceConditions.weather[block].Get(), written ? 4 : 2) << block;
  }
  // The track changes to an oval: rain is no longer offered, and the page shows the nearest.
  GetOptionBoxContext().roadCourse = 0;
  // The frame update reads the course again and lowers the maximum from 3 to 2; "Rain" was at 3,
  // so the box falls back to the item at 2.
  road.OnFrame();
  EXPECT_EQ(road.GetMaximum(), 2);
  EXPECT_EQ(Text(road), "Changing");

  // The career box takes its choice from the career block and writes only there.
  struct Stored {
    int32_t code;
    const char* shown;
  } stored[] = {{2, "Clear"}, {3, "Cloudy"}, {0, "Changing"}, {1, "Changing"}};
  for (const Stored& s : stored) {
    profile_->raceConditions.weather[kBlockCareer].Set(s.code);
    OptionSpinBox& career = Make("APP_SpinBox_RaceCond_Career_Weather");
    EXPECT_EQ(Text(career), s.shown) << s.code;
  }
  profile_->raceConditions.weather[kBlockCareer].Set(0);
  OptionSpinBox& career = Make("APP_SpinBox_RaceCond_Career_Weather");
  Step(career, 1);  // Changing up to Clear
  // The step wraps from "Changing" to "Clear" and stores 2 in the career block alone: the
  // quick-race block still holds the 4 that the road box wrote.
  EXPECT_EQ(profile_->raceConditions.weather[kBlockCareer].Get(), 2);
  EXPECT_EQ(profile_->raceConditions.weather[kBlockChampionship].Get(), 2);
  EXPECT_EQ(profile_->raceConditions.weather[kBlockQuickRace].Get(), 4);
}

TEST_F(OptionSpinBoxMembers, SiblingCopiesAndRulesPresetAreMadeAtAChange) {
  profile_->game.basicRules.Set(2);
  // The sibling blocks start with values unlike quick race's, so a copy made by merely showing a
  // page would alter the snapshot compared below.
  profile_->raceConditions.flagRules[kBlockQuickRace].Set(1);
  profile_->raceConditions.flagRules[kBlockGrandPrix].Set(2);
  profile_->mechanicalFailures.failureRate[kBlockQuickRace].Set(0);
  profile_->mechanicalFailures.failureRate[kBlockPractice].Set(3);
  const auto before = Snapshot();
  OptionSpinBox& flags = Make("APP_SpinBox_RaceCond_FlagRules");
  OptionSpinBox& failures = Make("APP_SpinBox_MechFail_MechFailure");
  OptionSpinBox& opponents = Make("APP_SpinBox_GameOpt_Opponents");
  OptionSpinBox& fuel = Make("APP_SpinBox_GameOpt_FuelUsage");
  OptionSpinBox& tyres = Make("APP_SpinBox_GameOpt_TireWear");
  for (OptionSpinBox* box : {&flags, &failures, &opponents, &fuel, &tyres}) box->Refresh();
  EXPECT_EQ(Snapshot(), before) << "showing copies nothing";

  Step(flags, 1);
  EXPECT_EQ(profile_->raceConditions.flagRules[kBlockGrandPrix].Get(), 2);
  // After the step up both blocks hold 2, which grand prix held already; only this step down,
  // taking it to 1, proves that the copy is made.
  Step(flags, 0);
  EXPECT_EQ(profile_->raceConditions.flagRules[kBlockGrandPrix].Get(), 1);
  EXPECT_EQ(profile_->game.basicRules.Get(), 2) << "flag rules reset no preset";

  Step(failures, 1);
  EXPECT_EQ(profile_->mechanicalFailures.failureRate[kBlockPractice].Get(), 1);
  EXPECT_EQ(profile_->mechanicalFailures.failureRate[kBlockGrandPrix].Get(), 1);
  EXPECT_EQ(profile_->game.basicRules.Get(), 0);

  // In championship settings the rules member resets the championship's preset.
  profile_->game.settingsType.Set(kBlockChampionship);
  // The ordinary rules preset is set to 1 so that its staying there shows that only the
  // championship's was reset. The tyre wear itself is still copied to practice and grand prix.
  profile_->game.basicRules.Set(1);
  Step(tyres, 1);
  EXPECT_EQ(profile_->game.championshipBasicRules.Get(), 0);
  EXPECT_EQ(profile_->game.basicRules.Get(), 1);
  EXPECT_EQ(profile_->game.tireWearMultiplier[kBlockPractice].Get(), 2);
  EXPECT_EQ(profile_->game.tireWearMultiplier[kBlockGrandPrix].Get(), 2);

  // The quick-race default 42 is shown as 9 and stepped from there.
  Step(opponents, 0);
  EXPECT_EQ(profile_->game.opponents[kBlockQuickRace].Get(), 8);
  EXPECT_EQ(profile_->game.opponents[kBlockGrandPrix].Get(), 8);

  Step(fuel, 1);
  for (int block : {kBlockPractice, kBlockQuickRace, kBlockGrandPrix}) {
    EXPECT_EQ(profile_->game.fuelConsumptionMultiplier[block].Get(), 2) << block;
  }
}

TEST_F(OptionSpinBoxMembers, ChampionshipOpponentsStopAtTheRecordsBoundsAndResetItsRules) {
  profile_->game.opponents[kBlockChampionship].Set(8);
  OptionSpinBox& box = Make("APP_SpinBox_CH_NumOpponents");
  EXPECT_EQ(box.GetMinimum(), 1);
  EXPECT_EQ(box.GetMaximum(), 9);
  // Three steps up from 8 reach 9 at the first and stay; if the range wrapped, the record would
  // end at 2.
  Step(box, 1, 3);
  EXPECT_EQ(profile_->game.opponents[kBlockChampionship].Get(), 9);
  EXPECT_EQ(Text(box), "9");
  EXPECT_EQ(profile_->game.championshipBasicRules.Get(), 0);
  Step(box, 0, 20);
  EXPECT_EQ(profile_->game.opponents[kBlockChampionship].Get(), 1);
}

// The four details take the new effects level but go no higher than 3: 1 stepped up gives 2, while
// 3 stepped up and 0 stepped down, which wraps to the top, both give 3.
TEST_F(OptionSpinBoxMembers, SpecialFxSetsTheFourParticleDetails) {
  struct Case {
    int32_t from;
    int direction;
    int32_t details;
  } cases[] = {{3, 1, 3}, {1, 0, 0}, {0, 0, 3}, {1, 1, 2}};
  for (const Case& c : cases) {
    profile_->graphics.specialFX.Set(c.from);
    OptionSpinBox& box = Make("APP_SpinBox_GraphOpt_SpecialFX");
    Step(box, c.direction);
    const auto& g = profile_->graphics;
    for (const KeyValueInt* detail : {&g.dustDetail, &g.smokeDetail, &g.skidDetail, &g.particleDetail}) {
      EXPECT_EQ(detail->Get(), c.details) << detail->GetKey() << " after " << c.from;
    }
    EXPECT_EQ(box.GetFontIndex(), OptionSpinBox::kTextNormal);
    EXPECT_EQ(profile_->game.basicDisplay.Get(), 0);
  }
}

// Sound channels and the refresh rate stop at their ends, while visible vehicles wrap, so an end
// in one box says nothing of another. Each count is stepped far past its limits: channels from 9
// down to 8, then up to 32.
TEST_F(OptionSpinBoxMembers, CountsStopAtTheirEnds) {
  profile_->sound.maximumEffects.Set(9);
  OptionSpinBox& channels = Make("APP_SpinBox_Sound_Channels");
  Step(channels, 0, 4);
  EXPECT_EQ(profile_->sound.maximumEffects.Get(), 8);
  Step(channels, 1, 40);
  EXPECT_EQ(profile_->sound.maximumEffects.Get(), 32);
  EXPECT_EQ(Text(channels), "32");
  EXPECT_EQ(profile_->game.basicAudio.Get(), 0);

  OptionSpinBox& rate = Make("APP_SpinBox_ForceFB_RefreshRate");
  EXPECT_EQ(Text(rate), "16");
  Step(rate, 1, 20);
  // The rate lives in the screen values, not in the profile, so it is read from there.
  EXPECT_EQ(GetOptionScreenValues().ffbRefreshRate, 32);
  Step(rate, 0, 40);
  EXPECT_EQ(GetOptionScreenValues().ffbRefreshRate, 0);

  OptionSpinBox& visible = Make("APP_SpinBox_GraphOpt_VisibleVehicles");
  profile_->graphics.maxVisibleVehicles.Set(5);
  // The record was written after the box was made, and the step still starts from it: 5 stepped
  // down wraps to 10.
  Step(visible, 0);
  EXPECT_EQ(profile_->graphics.maxVisibleVehicles.Get(), 10);

  OptionSpinBox& replay = Make("APP_SpinBox_Replay_InstantReplay_Length");
  EXPECT_EQ(Text(replay), "15 Seconds");
}

TEST_F(OptionSpinBoxMembers, MaxPlayersShowsTheNearestEndAndKeepsTheStoredValue) {
  profile_->multiplayer.maxMPPlayers.Set(10);
  OptionSpinBox& box = Make("APP_SpinBox_Multi_Max_Players");
  EXPECT_EQ(Text(box), "4");
  box.Refresh();
  box.Bind();
  box.OnFrame();
  EXPECT_EQ(profile_->multiplayer.maxMPPlayers.Get(), 10);
  // The step starts from the 4 shown, not the 10 stored, so it writes 3 and not 9.
  Step(box, 0);
  EXPECT_EQ(profile_->multiplayer.maxMPPlayers.Get(), 3);
}

// Steps move between 0 and 3 only, in either direction. The values 1 and 2 lie in the range and
// would show as "On", but stepping does not store them.
TEST_F(OptionSpinBoxMembers, ShiftModeIsOffOrTheAutomaticThree) {
  profile_->drivingAids.shiftMode.Set(0);
  OptionSpinBox& box = Make("APP_SpinBox_DrivingAid_ShiftMode");
  Step(box, 1);
  EXPECT_EQ(Text(box), "On");
  EXPECT_EQ(profile_->drivingAids.shiftMode.Get(), 3);
  Step(box, 1);
  EXPECT_EQ(Text(box), "Off");
  EXPECT_EQ(profile_->drivingAids.shiftMode.Get(), 0);
  Step(box, 0);
  EXPECT_EQ(profile_->drivingAids.shiftMode.Get(), 3);
}

TEST_F(OptionSpinBoxMembers, AllowedAidTogglesItsBitOfTheRecordInAnyMode) {
  profile_->game.settingsType.Set(kBlockQuickRace);
  // All bits set means that every aid is allowed. The pace lap aid is bit 11 and the throttle aid
  // bit 0, and each step must flip its own bit and leave the others. Both directions toggle: the
  // pace bit is cleared by a step up and set again by a step down.
  profile_->multiplayer.multiAllowedAids.Set(-1);
  OptionSpinBox& pace = Make("APP_SpinBox_MultiAllowedAid_AutoPaceLap");
  OptionSpinBox& throttle = Make("APP_SpinBox_MultiAllowedAid_Throttle");
  EXPECT_EQ(Text(pace), "Allowed");
  Step(pace, 1);
  EXPECT_EQ(Text(pace), "Disallowed");
  EXPECT_EQ(static_cast<uint32_t>(profile_->multiplayer.multiAllowedAids.Get()), ~(1u << 11));
  Step(throttle, 0);
  EXPECT_EQ(static_cast<uint32_t>(profile_->multiplayer.multiAllowedAids.Get()), ~((1u << 11) | 1u));
  Step(pace, 0);
  EXPECT_EQ(Text(pace), "Allowed");
  EXPECT_EQ(static_cast<uint32_t>(profile_->multiplayer.multiAllowedAids.Get()), ~1u);
}

TEST_F(OptionSpinBoxMembers, DeviceTypeWrapsAndReappliesTheControllerSettings) {
  profile_->controls.deviceType.Set(3);
  profile_->game.basicControls.Set(1);
  // A value that device type 0 does not use: after the step it reads 0, which shows that the
  // controller settings were applied again and not just the type stored.
  profile_->controls.springCoefficientPos[0][0].Set(0.7f);
  OptionSpinBox& box = Make("APP_SpinBox_ForceFB_ControlType");
  Step(box, 1);
  EXPECT_EQ(profile_->controls.deviceType.Get(), 0);
  EXPECT_EQ(Text(box), "None");
  EXPECT_EQ(profile_->game.basicControls.Get(), 0);
  EXPECT_FLOAT_EQ(profile_->controls.springCoefficientPos[0][0].Get(), 0.0f);
  Step(box, 0);
  EXPECT_EQ(profile_->controls.deviceType.Get(), 3);
}

TEST_F(OptionSpinBoxMembers, EffectsLevelShowsCustomOutsideItsLevels) {
  struct Case {
    const char* type;
    int32_t level;
    const char* shown;
  } cases[] = {
      {"APP_SpinBox_Control_ForceFeedbackFX", 0, "Off"},   {"APP_SpinBox_Control_ForceFeedbackFX", 4, "Full"},
      {"APP_SpinBox_Control_ForceFeedbackFX", 5, "Custom"}, {"APP_SpinBox_ForceFB_DetailLevel", 0, "Off"},
      {"APP_SpinBox_ForceFB_DetailLevel", 2, "Medium"},     {"APP_SpinBox_ForceFB_DetailLevel", 5, "Custom"},
  };
  for (const Case& c : cases) {
    profile_->controls.effectsLevel.Set(c.level);
    OptionSpinBox& box = Make(c.type);
    EXPECT_EQ(Text(box), c.shown) << c.type << " " << c.level;
    EXPECT_EQ(profile_->controls.effectsLevel.Get(), c.level);
  }
  profile_->controls.effectsLevel.Set(5);
  OptionSpinBox& box = Make("APP_SpinBox_Control_ForceFeedbackFX");
  // Level 5 shows "Custom" but is no stop of the box: stepping up from it gives 0. After that the
  // levels wrap between 0 and 4, so "Custom" is not reached by stepping.
  Step(box, 1);
  EXPECT_EQ(profile_->controls.effectsLevel.Get(), 0);
  Step(box, 0);
  EXPECT_EQ(profile_->controls.effectsLevel.Get(), 4);
  Step(box, 1);
  EXPECT_EQ(profile_->controls.effectsLevel.Get(), 0) << "the levels wrap";
  // The aid still has its default of 1 after all the steps on the effects level.
  EXPECT_EQ(profile_->drivingAids.antilockBrakes.Get(), 1) << "the anti-lock aid is not touched";
}

TEST_F(OptionSpinBoxMembers, TenthsStepWithinTheirRange) {
  profile_->options.toolTipDelay.Set(0.0f);
  profile_->game.basicDisplay.Set(3);
  OptionSpinBox& delay = Make("APP_SpinBox_Options_ToolTipDelay");
  EXPECT_EQ(Text(delay), "Off");
  Step(delay, 1);
  EXPECT_EQ(Text(delay), "0.1");
  EXPECT_NEAR(profile_->options.toolTipDelay.Get(), 0.1f, 1e-6);
  EXPECT_EQ(profile_->game.basicDisplay.Get(), 0);
  // From 0.1, a hundred steps would pass the top, and the delay stays at 5.9. The narrow tolerance
  // also catches rounding errors that pile up from step to step.
  Step(delay, 1, 100);
  EXPECT_EQ(Text(delay), "5.9");
  EXPECT_NEAR(profile_->options.toolTipDelay.Get(), 5.9f, 1e-6);
  Step(delay, 0, 100);
  EXPECT_EQ(Text(delay), "Off");

  // A stored delay above the range shows 5.9 and stays.
  profile_->options.toolTipDelay.Set(8.0f);
  // Refreshing limits what is shown, not what is stored.
  delay.Refresh();
  EXPECT_EQ(Text(delay), "5.9");
  EXPECT_FLOAT_EQ(profile_->options.toolTipDelay.Get(), 8.0f);

  profile_->sound.engineVolume.Set(0.9f);
  OptionSpinBox& engine = Make("APP_SpinBox_Sound_EngineVol");
  // 0.9 reaches 1.0 with the first step and the other two change nothing.
  Step(engine, 1, 3);
  EXPECT_EQ(Text(engine), "1.0");
  EXPECT_FLOAT_EQ(profile_->sound.engineVolume.Get(), 1.0f);
}

TEST_F(OptionSpinBoxMembers, MusicVolumeReachesTheMusicPlayerAtOnce) {
  // The configuration and the sound object are shared by the whole process, so the old setting is
  // kept here and put back at the end.
  const bool soundWas = GetConfig().GetSoundEnabled();
  GetConfig().SetSoundEnabled(true);
  Sound& sound = GetSound();
  ASSERT_EQ(sound.Enter(), 0);
  sound.PlayMusicFile(nullptr);
  AudioStream* music = sound.GetMusicStream();
  // The skip macro returns from the test at once, so the sound must be closed and the setting
  // restored before it.
  if (music == nullptr) {
    sound.Exit();
    GetConfig().SetSoundEnabled(soundWas);
    GTEST_SKIP() << "no sound device on this machine";
  }
  profile_->sound.musicVolume.Set(0.2f);
  OptionSpinBox& box = Make("APP_SpinBox_Sound_MusicVol");
  Step(box, 1, 3);
  // Three tenths added to 0.2 give 0.5, read from the stream itself: a volume that reached only
  // the profile would fail here.
  EXPECT_NEAR(music->Volume(), 0.5f, 1e-6);
  EXPECT_EQ(Text(box), "0.5");
  sound.Exit();
  GetConfig().SetSoundEnabled(soundWas);
}

TEST_F(OptionSpinBoxMembers, PitCrewOffIsStoredAndSurvivesSaveAndLoad) {
  TempFolder folder;
  const std::string path = folder.Path() + "/Crew.PLR";
  profile_->SetPath(path.c_str());
  profile_->graphics.pitcrewDetail.Set(0);
  OptionSpinBox& box = Make("APP_SpinBox_GraphOpt_PitCrewAnimDetail");
  // One step below "Low", stored as 0, is -1, so the file has to keep a negative number.
  Step(box, 0);
  EXPECT_EQ(Text(box), "Off");
  EXPECT_EQ(profile_->graphics.pitcrewDetail.Get(), -1);
  ASSERT_EQ(profile_->Save(), 0);
  // A second profile reads the file, so the check does not look at the object that the step wrote.
  PlayerFile loaded;
  loaded.ResetToDefaults();
  loaded.SetPath(path.c_str());
  ASSERT_EQ(loaded.Load(), 0);
  EXPECT_EQ(loaded.graphics.pitcrewDetail.Get(), -1);
}

TEST_F(OptionSpinBoxMembers, PlayMoviesRefreshClearsItsChangedFlag) {
  // The changed flag belongs to the table-driven class, hence the cast. Binding leaves it clear, a
  // step sets it and the refresh clears it; the manager reaches the box because Make gave it the
  // manager and bound it.
  auto* box = dynamic_cast<TableOptionSpinBox*>(&Make("APP_SpinBox_GameOpt_PlayMovies"));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->IsChanged());
  box->ChangeValue(1);
  EXPECT_TRUE(box->IsChanged());
  manager_->RefreshRegisteredGizmos();
  EXPECT_FALSE(box->IsChanged());
}

TEST_F(OptionSpinBoxMembers, JoystickLocksAreScreenValues) {
  const auto before = Snapshot();
  OptionSpinBox& lock = Make("APP_SpinBox_JoyTwoDeadzoneLock");
  EXPECT_EQ(Text(lock), "Off");
  Step(lock, 1);
  // The second joystick's lock is entry [1][1]; the first one's, [0][1], must stay 0. The snapshot
  // below shows that no profile record took the value.
  EXPECT_EQ(GetOptionScreenValues().joystickLock[1][1], 1);
  EXPECT_EQ(GetOptionScreenValues().joystickLock[0][1], 0);
  EXPECT_EQ(Snapshot(), before);
}

// --- Presets and "Custom" --------------------------------------------------------------------

// Every option box of the pages, shown, updated and bound again, changes no record.
TEST_F(OptionSpinBoxMembers, ShowingEveryPageAfterAnyDisplayPresetChangesNothing) {
  for (int preset = 0; preset <= 4; ++preset) {
    SCOPED_TRACE(preset);
    profile_->ResetToDefaults();
    // Preset 0 stands for the plain defaults, so it is not applied; 1 to 4 are.
    if (preset > 0) {
      profile_->game.basicDisplay.Set(preset);
      profile_->ApplyDisplayPreset(machine_);
    }
    for (int mode : {0, 2, 4, 5}) {
      profile_->game.settingsType.Set(mode);
      const auto before = Snapshot();
      // Boxes of the previous mode are dropped first, so the manager's refresh below works with
      // those made for this mode. The snapshot is taken before any box is made, so a write during
      // creation or binding would be caught too.
      boxes_.clear();
      for (const OptionSpinBoxRow& row : OptionSpinBoxRows()) Make(row.typeName);
      for (auto& box : boxes_) {
        box->OnFrame();
        box->Refresh();
        box->Bind();
        box->OnMouseUp();
      }
      manager_->RefreshRegisteredGizmos();
      EXPECT_EQ(Snapshot(), before) << "settings type " << mode;
    }
  }
}

TEST_F(OptionSpinBoxMembers, ChoosingADisplayPresetShowsItsValuesInThePagesOtherBoxes) {
  profile_->game.basicDisplay.Set(1);
  profile_->ApplyDisplayPreset(machine_);
  OptionSpinBox& display = Make("APP_SpinBox_GameOpt_BasicDisplay");
  OptionSpinBox& shadows = Make("APP_SpinBox_GraphOpt_Shadows");
  OptionSpinBox& visible = Make("APP_SpinBox_GraphOpt_VisibleVehicles");
  EXPECT_EQ(Text(display), "Low");
  for (int level = 2; level <= 4; ++level) {
    Step(display, 1);
    EXPECT_EQ(profile_->game.basicDisplay.Get(), level);
    // A separate profile given the same preset supplies the expected values, so the test does not
    // repeat the preset's numbers. The other two boxes are neither refreshed nor given a frame
    // here: the step on the preset box has to update them.
    PlayerFile expected;
    expected.ResetToDefaults();
    expected.game.basicDisplay.Set(level);
    expected.ApplyDisplayPreset(machine_);
    // Indexed by the stored level; 3 repeats "High" because the box shows its last item there.
    static const char* kShadows[] = {"Off", "Low", "High", "High"};
    EXPECT_EQ(Text(shadows), kShadows[expected.graphics.shadows.Get()]) << level;
    EXPECT_EQ(Text(visible), std::to_string(expected.graphics.maxVisibleVehicles.Get())) << level;
  }
}

TEST_F(OptionSpinBoxMembers, ChangingAnyDetailMemberTurnsTheDisplayPresetToCustom) {
  OptionSpinBox& display = Make("APP_SpinBox_GameOpt_BasicDisplay");
  int members = 0;
  for (const OptionSpinBoxRow& row : OptionSpinBoxRows()) {
    // Picks the rows with a recommended detail, the special effects row and the pit crew rows,
    // which are found by name. The preset box is left out below, since a step on it chooses a
    // preset instead of turning it to "Custom".
    if (row.detail == OptionDetail::kNone && row.role != OptionRole::kSpecialFx &&
        std::string(row.typeName).find("PitCrew") == std::string::npos) {
      continue;
    }
    if (row.role == OptionRole::kApplyPreset) continue;
    ++members;
    // Set anew for each member, so that each has to bring the preset from 3 to 0 by itself.
    profile_->game.basicDisplay.Set(3);
    display.Refresh();
    EXPECT_EQ(Text(display), "High");
    Step(Make(row.typeName), 1);
    EXPECT_EQ(profile_->game.basicDisplay.Get(), 0) << row.typeName;
    display.Refresh();
    EXPECT_EQ(Text(display), "Custom") << row.typeName;
  }
  // A lower limit on the count, so that a filter matching few or no rows cannot let the test pass.
  EXPECT_GE(members, 16);
}

// A box already shown follows its record on the page's next frame when something else wrote
// it: a member of its page, a box of another page, or the profile itself.
TEST_F(OptionSpinBoxMembers, AShownBoxFollowsItsRecordChangedElsewhereOnTheNextFrame) {
  struct Case {
    const char* what;
    const char* follower;
    // Runs only after the records are reset and the follower is bound. The lambdas capture by
    // reference, which holds because the table is used within this test.
    std::function<void()> change;
    const char* shown;
    bool highlighted;  // at tier 1
  } cases[] = {
      {"a detail member of the page", "APP_SpinBox_GameOpt_BasicDisplay",
       [&] { Step(Make("APP_SpinBox_GraphOpt_PlayerDetail"), 0); }, "Custom", false},
      {"the units on the game options page", "APP_SpinBox_GameOpt_BasicDisplay",
       [&] { Step(Make("APP_SpinBox_GameOpt_Units"), 1); }, "Custom", false},
      {"special effects", "APP_SpinBox_GraphOpt_DustDetail",
       [&] { Step(Make("APP_SpinBox_GraphOpt_SpecialFX"), 1); }, "Full", true},
      {"the units, for a temperature", "APP_SpinBox_RaceCond_Temperature",
       [&] { Step(Make("APP_SpinBox_GameOpt_Units"), 1); }, "86 F", false},
      {"the profile", "APP_SpinBox_Video_TextureDetail", [&] { profile_->graphics.textureDetail.Set(3); }, "High",
       true},
      {"the profile, for a volume", "APP_SpinBox_Sound_MusicVol", [&] { profile_->sound.musicVolume.Set(0.5f); },
       "0.5", false},
  };
  for (const Case& c : cases) {
    // The starting records are picked so that each follower first shows something other than the
    // expected text, and the assertion before the change confirms it. For example, special effects
    // at 2 step up to 3, which takes dust from 1 to 3, "Full".
    profile_->ResetToDefaults();
    profile_->game.settingsType.Set(kBlockQuickRace);
    profile_->game.basicDisplay.Set(2);
    profile_->graphics.specialFX.Set(2);
    profile_->graphics.dustDetail.Set(1);
    profile_->graphics.textureDetail.Set(1);
    profile_->raceConditions.ambientTempFahr[kBlockQuickRace].Set(86);
    profile_->game.measurementUnits.Set(0);
    OptionSpinBox& follower = Make(c.follower);
    ASSERT_NE(Text(follower), c.shown) << c.what;
    c.change();
    follower.OnFrame();
    EXPECT_EQ(Text(follower), c.shown) << c.follower << " after " << c.what;
    EXPECT_EQ(follower.GetFontIndex() == OptionSpinBox::kTextHighlighted, c.highlighted) << c.follower;
  }
}

TEST_F(OptionSpinBoxMembers, BeginnerWritesTheDifficultyPreset) {
  profile_->game.difficulty.Set(0);
  // Steering help 0 and driver strength 100 differ from the beginner values 2 and 80, so a preset
  // that was stored but not applied would be noticed.
  profile_->drivingAids.steeringHelp.Set(0);
  profile_->game.aiDriverStrength.Set(100);
  OptionSpinBox& box = Make("APP_SpinBox_GameOpt_Difficulty");
  EXPECT_EQ(Text(box), "Custom");
  Step(box, 1);
  EXPECT_EQ(Text(box), "Beginner");
  EXPECT_EQ(profile_->game.difficulty.Get(), 1);
  EXPECT_EQ(profile_->drivingAids.steeringHelp.Get(), 2);
  EXPECT_EQ(profile_->game.aiDriverStrength.Get(), 80);
}

TEST_F(OptionSpinBoxMembers, BasicControlsListsControllersOnlyWhileOneIsAttached) {
  struct Case {
    int controllers;
    std::vector<std::string> listed;
  } cases[] = {{0, {"Custom", "Keyboard"}}, {1, {"Custom", "Keyboard", "Controller 1", "Controller 2"}}};
  for (const Case& c : cases) {
    GetOptionBoxContext().controllerCount = c.controllers;
    profile_->game.basicControls.Set(0);
    OptionSpinBox& box = Make("APP_SpinBox_GameOpt_BasicControls");
    std::vector<std::string> listed;
    for (size_t i = 0; i < c.listed.size() + 2; ++i) {
      // The text is read before the step, so the first entry belongs to the stored value 0,
      // "Custom". The loop takes two readings more than there are items, and the surplus is cut
      // off before comparing.
      listed.push_back(Text(box));
      Step(box, 1);
    }
    listed.resize(c.listed.size());
    EXPECT_EQ(listed, c.listed) << c.controllers;
  }
  // Without a controller, a stored controller preset shows the last listed item and stays.
  GetOptionBoxContext().controllerCount = 0;
  profile_->game.basicControls.Set(2);
  OptionSpinBox& box = Make("APP_SpinBox_GameOpt_BasicControls");
  EXPECT_EQ(Text(box), "Keyboard");
  EXPECT_EQ(profile_->game.basicControls.Get(), 2);
}

// --- The recommended-detail highlight --------------------------------------------------------

TEST_F(OptionSpinBoxMembers, DetailAboveTheTiersRecommendationIsHighlighted) {
  struct Case {
    const char* type;
    int32_t level;
    // Indexed by tier. A level is highlighted while it is above what the tier recommends: shadows
    // at 2 are highlighted at tiers 0 and 1 but not at 2, and shadows at 3 at every tier. The pit
    // crew and special effects boxes are not highlighted at any tier.
    bool highlighted[4];  // at tiers 0..3
  } cases[] = {
      {"APP_SpinBox_GraphOpt_Shadows", 2, {true, true, false, false}},
      {"APP_SpinBox_GraphOpt_Shadows", 3, {true, true, true, true}},
      {"APP_SpinBox_GraphOpt_OpponentDetail", 2, {true, true, false, false}},
      {"APP_SpinBox_GraphOpt_PlayerDetail", 3, {true, true, true, false}},
      {"APP_SpinBox_GraphOpt_DustDetail", 2, {true, true, false, false}},
      {"APP_SpinBox_Video_TrackDetail", 1, {true, false, false, false}},
      {"APP_SpinBox_GraphOpt_PitCrewAnimDetail", 2, {false, false, false, false}},
      {"APP_SpinBox_GraphOpt_SpecialFX", 4, {false, false, false, false}},
      {"APP_SpinBox_GameOpt_BasicDisplay", 4, {true, true, true, false}},
      {"APP_SpinBox_GameOpt_BasicDisplay", 2, {true, false, false, false}},
  };
  for (const Case& c : cases) {
    for (int tier = 0; tier < 4; ++tier) {
      // The context points to this machine object, so a new tier counts for boxes made or
      // refreshed from here on.
      machine_.objectDetail = tier;
      OptionSpinBox& box = Make(c.type);
      box.Value().Set(c.level);
      box.Refresh();
      EXPECT_EQ(box.GetFontIndex() == OptionSpinBox::kTextHighlighted, c.highlighted[tier])
          << c.type << " level " << c.level << " tier " << tier;
    }
  }
  // Tiers outside 0..3 count as the nearest.
  machine_.objectDetail = 9;
  // Tier 9 counts as 3, where shadows at level 2 are within the recommendation, so the text stays
  // normal.
  OptionSpinBox& shadows = Make("APP_SpinBox_GraphOpt_Shadows");
  profile_->graphics.shadows.Set(2);
  shadows.Refresh();
  EXPECT_EQ(shadows.GetFontIndex(), OptionSpinBox::kTextNormal);
}

}  // namespace
