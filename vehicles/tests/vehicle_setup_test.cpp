// Garage setups: writing and reading back, the setting operations and the constraints, the
// basic sliders, display texts, corner weights, failing writes and the demo's setup files.
#include <signal.h>
#include <sys/resource.h>

#include <cmath>

#include "dynamics/tire_manager.h"
#include "shell/game_database.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/demo_car_physics.h"
#include "tools/lib/demo_setups.h"
#include "tools/lib/demo_tyres.h"
#include "vehicles/scene_list.h"
#include "vehicles/tests/car_file_fixture.h"

namespace {

using VS = VehicleSetup;

// Every index of a setup, wheels first.
std::vector<int> Indices(const VehicleSetup& s) {
  // The result is a plain list, so two setups or two moments of one setup compare with a single
  // EXPECT_EQ. Counts, minimums and sliders are not in it and need checks of their own.
  std::vector<int> out;
  for (const VehicleSetupValue& v : s.wheelRecords) out.push_back(v.index);
  for (const VehicleSetupValue& v : s.general) out.push_back(v.index);
  return out;
}

// Most tests start from the demo car and then change records by hand. Writing `index` directly
// skips the constraints until ApplyConstraints or one of the Set...Index calls runs, and the tests
// use this to build states the garage would not leave standing.
class VehicleSetupTest : public CarFileTest {
 protected:
  void SetUp() override {
    CarFileTest::SetUp();
    GetTireManager().LoadFrom(std::string(VORTREK_DEMO_DIR) + "/" + demo_tyres::kFolder);
  }
  // The game flags, the database and the scene list are global, so a full-tank flag or a
  // season-race limit left behind would change the constraints in the next test. The reset uses
  // `dir_` and therefore comes before the base class's TearDown.
  void TearDown() override {
    GetGame().SetFlags(0);
    GetGameDatabase().Clear();
    GetSceneList().LoadFrom((dir_ + "/none/").c_str());
    CarFileTest::TearDown();
  }

  // The demo car's description and setup.
  void LoadDemo(VehicleDescription& d, VehicleSetup& s) {
    // ASSERT_EQ works only in a function returning void, so the car is handed back through the two
    // references.
    ASSERT_EQ(d.Load(DemoPath("StockCar.hdv").c_str(), s, VehicleDescription::kVehicleFile), 0);
  }

  // A scene list of an oval and a road course whose season-race entries carry `ovalKeys`,
  // the oval being the current scene unless `road`.
  void Tracks(const std::string& ovalKeys, bool road = false) {
    // Cleared first because one test calls this several times, each time with other limits.
    GetGameDatabase().Clear();
    GetGameDatabase().LoadText("RaceOrder\n{\n  Oval=1\n  Road=2\n}\n", "game.gdb");
    for (const char* name : {"Oval", "Road"}) {
      const std::string folder = dir_ + "/Tracks/" + name;
      ASSERT_TRUE(os::MakeDirectories(folder.c_str()));
      Write(std::string("Tracks/") + name + "/" + name + ".scn", "x");
      // Both tracks get the same keys, and Road has its track type line in front of them. Each key
      // in `ovalKeys` must end with a newline, since the closing brace is appended directly after
      // it.
      const std::string keys = std::string(name) == "Road" ? "  Track Type=Road Course\n" + ovalKeys : ovalKeys;
      Write(std::string("Tracks/") + name + "/" + name + ".gdb", std::string(name) + "\n{\n" + keys + "}\n");
    }
    // The list must be loaded before a scene can be selected, and the selection decides whether
    // the oval or the road course rules apply in ApplyConstraints.
    ASSERT_EQ(GetSceneList().LoadFrom((dir_ + "/Tracks/").c_str()), 2);
    ASSERT_TRUE(GetSceneList().SelectByName(road ? "Road" : "Oval"));
  }
};

// Setting a record by hand in a fixture setup.
void Range(VehicleSetupValue& v, double minimum, double step, int count, int index) {
  // A record's value is minimum + step x index, with indices from 0 to count - 1: minimum 0, step
  // 1.4 and index 3 give 4.2. The baseline is set along with the index because the sliders measure
  // their moves from the baseline. `enabled` is left as it was.
  v.minimum = minimum;
  v.step = step;
  v.count = count;
  v.index = v.baseline = index;
}

TEST_F(VehicleSetupTest, WriteThenReadGivesTheSameSetup) {
  struct Case {
    const char* name;
    std::function<void(VehicleSetup&)> change;
  };
  // The 300 case drops the first 6 of these characters and puts the 6 of "Start " in their place,
  // so the note is again 300 long but its beginning can be told from the rest.
  const std::string longNote(300, 'n');
  const std::vector<Case> cases = {
      {"demo defaults", [](VehicleSetup&) {}},
      {"every record at its last index",
       [](VehicleSetup& s) {
         // This also puts all the gears on their last index, which breaks the rule that gears
         // increase. ApplyConstraints sorts that out before the file is written.
         for (VehicleSetupValue& v : s.wheelRecords) v.SetIndex(v.count - 1);
         for (VehicleSetupValue& v : s.general) v.SetIndex(v.count - 1);
         s.sliders[0] = 0.25f;
         s.sliders[3] = 1.0f;
         s.custom = 0;
       }},
      {"empty note", [](VehicleSetup& s) { s.notes = ""; }},
      {"127", [](VehicleSetup& s) { s.notes = std::string(127, 'a'); }},
      {"128", [](VehicleSetup& s) { s.notes = std::string(127, 'b') + "c"; }},
      {"300", [&](VehicleSetup& s) { s.notes = "Start " + longNote.substr(6); }},
      {"symmetric", [](VehicleSetup& s) {
         s.symmetric = 1;
         s.notes = "Mixed Case notes, with (brackets) and = signs";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VehicleDescription d;
    VehicleSetup s;
    LoadDemo(d, s);
    c.change(s);
    // The changes above write the fields directly, so the constraints are applied here and the
    // comparison below is with the settled indices, not with the ones first set.
    s.ApplyConstraints(VS::kAllRecords);
    const std::string path = dir_ + "/written.svm";
    // The 1 forces the write. Without it the "demo defaults" case, which changes nothing, could
    // depend on whether loading left `modified` set.
    ASSERT_EQ(s.Write(path.c_str(), 1), 0);
    EXPECT_FALSE(s.modified);

    VehicleDescription d2;
    VehicleSetup back;
    // A setup file holds indices, not ranges, so the car's vehicle file has to be loaded into
    // `back` first to give each record its minimum, step and count.
    LoadDemo(d2, back);
    ASSERT_EQ(d2.Load(path.c_str(), back, VehicleDescription::kSetupFile), 0);
    // Gears above the car's four are not in the file.
    for (int g = 4; g < VS::kMaxGears; ++g) back.general[VS::kGear1 + g].index = s.general[VS::kGear1 + g].index;
    EXPECT_EQ(Indices(back), Indices(s));
    // Exact comparison works because the slider values used here, such as 0.25, 0.5 and 1, lose
    // nothing in the six decimals of the file.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(back.sliders[i], s.sliders[i]);
    EXPECT_EQ(back.custom, s.custom);
    EXPECT_EQ(back.symmetric, s.symmetric);
    EXPECT_EQ(back.notes, s.notes);
    EXPECT_EQ(TakeTrace(), "");
  }

  // Line layout of the notes: one line each up to 127, a second (empty) line at exactly 128.
  VehicleSetup s;
  // The number of lines is the length divided by 128, rounded down, plus 1: 127 gives 1, 128 gives
  // 2, and 300 gives 2 full lines and one of 44, so 3.
  for (const auto& [note, lines] : std::vector<std::pair<std::string, int>>{{"", 1}, {std::string(127, 'x'), 1},
                                                                         {std::string(128, 'x'), 2},
                                                                         {std::string(300, 'x'), 3}}) {
    s.notes = note;
    const std::string text = s.WriteText();
    int count = 0;
    for (size_t at = text.find("Notes=\""); at != std::string::npos; at = text.find("Notes=\"", at + 1)) ++count;
    EXPECT_EQ(count, lines) << note.size();
  }
  s.notes = std::string(128, 'x');
  EXPECT_NE(s.WriteText().find("Notes=\"" + std::string(128, 'x') + "\"\nNotes=\"\"\nSymmetric=0\n"), std::string::npos);
}

TEST_F(VehicleSetupTest, WriteOrderGearsAndUnmodified) {
  VehicleDescription d;
  VehicleSetup s;
  LoadDemo(d, s);
  // Gears written in rising order and only the car's four gears.
  s.general[VS::kGear1 + 2].index = 0;
  // The indices set are 0, 1, 0, 3, and the text has 0, 1, 1, 3: gear 3 is lifted to gear 2's
  // index in the written text. The index was assigned directly, so no constraint had corrected it
  // beforehand.
  const std::string text = s.WriteText();
  EXPECT_NE(text.find("[DRIVELINE]\nFinalDriveSetting=0\nReverseSetting=0\nGear1Setting=0\nGear2Setting=1\n"
                      "Gear3Setting=1\nGear4Setting=3\nDiffPumpSetting=0\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Gear5Setting"), std::string::npos);
  EXPECT_NE(text.find("[FRONTLEFT]\nCamberSetting=8\nPressureSetting=7\nPackerSetting=0\nSpringSetting=6\n"
                      "RideHeightSetting=12\nSlowBumpSetting=8\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n\n[BASIC]\nDownforce=0.500000\nBalance=0.500000\nRide=0.500000\nGearing=0.500000\n"
                      "Custom=1\n\n"),
            std::string::npos);

  // Unmodified without force: nothing written, 0.
  const std::string path = dir_ + "/none.svm";
  s.modified = false;
  // A skipped write also returns 0, so the return value alone does not tell whether there is a
  // file. The FileExists checks make that difference.
  EXPECT_EQ(s.Write(path.c_str(), 0), 0);
  EXPECT_FALSE(os::FileExists(path.c_str()));
  s.modified = true;
  EXPECT_EQ(s.Write(path.c_str(), 0), 0);
  EXPECT_TRUE(os::FileExists(path.c_str()));
}

TEST_F(VehicleSetupTest, NotesKeepToTheDocumentedText) {
  VehicleDescription d;
  VehicleSetup s;
  LoadDemo(d, s);
  s.notes = "He said \"fast\" // see\r\nline two\tend";
  const std::string path = dir_ + "/notes.svm";
  ASSERT_EQ(s.Write(path.c_str(), 1), 0);
  VehicleSetup back;
  LoadDemo(d, back);
  ASSERT_EQ(d.Load(path.c_str(), back, VehicleDescription::kSetupFile), 0);
  // Double quotes become single ones, since a note is stored between double quotes in the file.
  // The slashes are split by a space, and carriage return, line feed and tab become one space
  // each, which is why two spaces follow "see".
  EXPECT_EQ(back.notes, "He said 'fast' / / see  line two end");
  // A record from elsewhere in the file still reads correctly, so the unusual note did not disturb
  // the rest.
  EXPECT_EQ(back.general[VS::kFuel].index, s.general[VS::kFuel].index);
}

TEST_F(VehicleSetupTest, FailedWritesKeepTheOldFileAndModified) {
  VehicleDescription d;
  VehicleSetup s;
  LoadDemo(d, s);
  const std::string old = Write("old.svm", "old text\n");

  // A folder that cannot exist: its parent is a file.
  const std::string blocked = Write("afile", "x") + "/sub/setup.svm";
  s.modified = true;
  EXPECT_EQ(s.Write(blocked.c_str(), 0), -1);
  EXPECT_NE(TakeTrace().find("Failed to open " + blocked + " for writing"), std::string::npos);
  EXPECT_TRUE(s.modified);

  // A file-size limit stops the write midway.
  s.notes = std::string(2000, 'q');
  // The note alone is 2000 characters, so the text is sure to pass the 512 bytes allowed below.
  // The old limit is kept to be put back afterwards.
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Passing the file-size limit raises SIGXFSZ, whose default action ends the process. With the
  // signal ignored, the write fails with an error instead and the setup code can report it.
  const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Only the soft limit is lowered. The hard limit stays, so an ordinary process may raise the
  // soft one again.
  small.rlim_cur = 512;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked later, because the limit holds for the whole process and would
  // also hit whatever the test itself writes to a file.
  const int result = s.Write(old.c_str(), 1);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(s.modified);
  // The failed write was forced onto an existing file, and its earlier content must still be there
  // in full, not cut short or partly replaced.
  EXPECT_EQ(test_files::ReadText(old), "old text\n");
  EXPECT_FALSE(TakeTrace().empty());
}

TEST_F(VehicleSetupTest, SymmetricMirrorsOnlyEqualRanges) {
  VehicleDescription d;
  VehicleSetup s;
  LoadDemo(d, s);
  s.symmetric = 1;
  s.modified = false;
  s.custom = 0;
  s.SetWheelSettingIndex(0, VS::kCamber, 5);
  EXPECT_EQ(s.Wheel(0, VS::kCamber).index, 5);
  EXPECT_EQ(s.Wheel(1, VS::kCamber).index, 5);
  EXPECT_TRUE(s.modified);
  EXPECT_EQ(s.custom, 1);

  // The ranges of the two front wheels now differ, so an index would no longer mean the same
  // camber on both sides. Wheel 0 goes to 7 and wheel 1 keeps the 5 mirrored before.
  s.Wheel(1, VS::kCamber).count = 20;
  s.SetWheelSettingIndex(0, VS::kCamber, 7);
  EXPECT_EQ(s.Wheel(0, VS::kCamber).index, 7);
  EXPECT_EQ(s.Wheel(1, VS::kCamber).index, 5);

  // Without symmetric the other side stays; an index beyond the range is clamped.
  s.symmetric = 0;
  s.SetWheelSettingIndex(2, VS::kCamber, 99);
  // The camber record has 25 indices, so 99 ends on the last one, 24. Wheel 3 still has the 12 it
  // was loaded with.
  EXPECT_EQ(s.Wheel(2, VS::kCamber).index, 24);
  EXPECT_EQ(s.Wheel(3, VS::kCamber).index, 12);

  // A general setting: custom only for records other than the strategy ones.
  s.custom = 0;
  s.SetCarSettingIndex(VS::kFuel, 10);
  s.SetCarSettingIndex(VS::kNumPitstops, 2);
  EXPECT_EQ(s.custom, 0);
  s.SetCarSettingIndex(VS::kSteerLock, 3);
  EXPECT_EQ(s.custom, 1);
}

TEST_F(VehicleSetupTest, SlidersMoveTheirRecords) {
  VehicleSetup s;
  Range(s.general[VS::kFrontWing], 0, 1, 11, 4);
  Range(s.general[VS::kRearWing], 0, 1, 11, 4);
  // Slider 1 moves the two wings in opposite directions, and its end position takes each only half
  // of the way to the end of its range: 4 + 6 x 0.5 = 7 and 4 - 4 x 0.5 = 2. The move does not
  // count as a custom change.
  s.SetBasicValue(1, 1.0f);
  EXPECT_EQ(s.general[VS::kFrontWing].index, 7);  // halfway from 4 to 10
  EXPECT_EQ(s.general[VS::kRearWing].index, 2);   // halfway from 4 to 0
  EXPECT_EQ(s.custom, 0);
  EXPECT_TRUE(s.modified);

  // Halves round to even: below the baseline 5 x 0.5 = 2.5 gives 2 and 3 x 0.5 = 1.5 gives
  // 2; above it 4 + round(5 x 0.5) = 6 and 1 + round(7 x 0.5) = 5.
  for (const auto& [baseline, count, expected] : std::vector<std::tuple<int, int, int>>{{5, 11, 2}, {3, 11, 2}}) {
    Range(s.general[VS::kRearWing], 0, 1, count, baseline);
    s.SetBasicValue(1, 1.0f);
    EXPECT_EQ(s.general[VS::kRearWing].index, expected) << baseline;
  }
  // The room above the baseline is count - 1 - baseline, here 9 - 4 = 5 and 8 - 1 = 7. The move is
  // rounded before it is added: 1 + 3.5 = 4.5 rounded as a whole would give 4, while 1 +
  // round(3.5) gives the expected 5.
  for (const auto& [baseline, count, expected] : std::vector<std::tuple<int, int, int>>{{4, 10, 6}, {1, 9, 5}}) {
    Range(s.general[VS::kFrontWing], 0, 1, count, baseline);
    s.SetBasicValue(1, 1.0f);
    EXPECT_EQ(s.general[VS::kFrontWing].index, expected) << baseline;
  }

  // Ride moves the springs and dampers of all four wheels.
  VehicleDescription d;
  VehicleSetup demo;
  LoadDemo(d, demo);
  // The sliders work from the baseline, so the loaded indices are stored as one before the first
  // move. RevertToBaseline below returns to them.
  demo.StoreBaseline();
  demo.SetBasicValue(2, 1.0f);
  for (int w = 0; w < 4; ++w) {
    EXPECT_EQ(demo.Wheel(w, VS::kSpring).index, 16) << w;
    EXPECT_EQ(demo.Wheel(w, VS::kSlowBump).index, 32) << w;
    EXPECT_EQ(demo.Wheel(w, VS::kSlowRebound).index, 32) << w;
    EXPECT_EQ(demo.Wheel(w, VS::kFastBump).index, 16) << w;
  }
  demo.SetBasicValue(2, 0.0f);
  // From a baseline of 6 the springs go all the way to index 0, not halfway as the wings do.
  for (int w = 0; w < 4; ++w) EXPECT_EQ(demo.Wheel(w, VS::kSpring).index, 0) << w;
  demo.RevertToBaseline();
  EXPECT_EQ(demo.Wheel(0, VS::kSpring).index, 6);
  EXPECT_EQ(demo.sliders[2], 0.5f);
}

TEST_F(VehicleSetupTest, GearingSearchPicksFinalDriveAndGears) {
  // Gear ratios 3, 2.5, 2, 1.5, 1.2, 1 and final drives 4, 3.5, 3 (bevel 1:1); four gears
  // on indices 0-3 and final drive 1 as the baseline: overall 10.5, 8.75, 7, 5.25.
  VehicleSetup s;
  s.gears.ratios = {{10, 30}, {10, 25}, {10, 20}, {10, 15}, {10, 12}, {10, 10}};
  s.gears.finalDrives = {{10, 40}, {10, 35}, {10, 30}};
  s.gears.bevel = {1, 1};
  Range(s.general[VS::kFinalDrive], 0, 0, 3, 1);
  Range(s.general[VS::kReverse], 0, 0, 6, 0);
  // For gears and final drives the index picks an entry of the tables in `s.gears`, so minimum and
  // step stay 0. Gears 5 to 7 are disabled and take no part in the search.
  for (int g = 0; g < 7; ++g) {
    Range(s.general[VS::kGear1 + g], 0, 0, 6, g < 4 ? g : 0);
    s.general[VS::kGear1 + g].enabled = g < 4;
  }
  struct Case {
    float gearing;
    int finalDrive;
    std::vector<int> gears;
  };
  // The 12 is the largest overall ratio the tables allow, 3 x 4, and the 3 is the smallest, 1 x 3.
  // Each gear then takes the ratio nearest its target: with final drive 2, a target of 5 lies 0.5
  // from 4.5 and 1 from 6, so gear 2 gets index 3.
  const std::vector<Case> cases = {
      // k = 12 / 10.5: targets 12, 10, 8, 6; only final drive 0 reaches gear 1's target.
      {0.0f, 0, {0, 1, 2, 3}},
      // k = 1: final drives 0 and 1 both reach; the tie goes to the baseline's.
      {0.5f, 1, {0, 1, 2, 3}},
      // k = 3 / 5.25: targets 6, 5, 4, 3 with final drive 2 (ratios 9, 7.5, 6, 4.5, 3.6, 3).
      {1.0f, 2, {2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gearing);
    // The search starts from the baseline and not from the indices the last case left, so the
    // cases need no reset between them. The middle position gives the baseline back.
    s.SetBasicValue(3, c.gearing);
    EXPECT_EQ(s.general[VS::kFinalDrive].index, c.finalDrive);
    for (int g = 0; g < 4; ++g) EXPECT_EQ(s.general[VS::kGear1 + g].index, c.gears[static_cast<size_t>(g)]) << g;
  }

}

TEST_F(VehicleSetupTest, Constraints) {
  VehicleDescription d;
  VehicleSetup demo;
  LoadDemo(d, demo);

  // Gears stay increasing after a change of each gear.
  for (int g = 0; g < 4; ++g) {
    // The two targets push from both ends. Gear 1 at 3 forces the gears above it up, and gear 4
    // cannot stay at 0, since three smaller indices must fit below it.
    for (const int target : {0, 3}) {
      VehicleSetup s = demo;
      s.SetCarSettingIndex(VS::kGear1 + g, target);
      for (int k = 1; k < 4; ++k)
        EXPECT_GT(s.general[VS::kGear1 + k].index, s.general[VS::kGear1 + k - 1].index) << g << " to " << target;
    }
  }

  // Damper pairs. Slow bump 2000 + 250 i, fast bump 500 + 250 i.
  {
    VehicleSetup s = demo;
    s.applySlowToFastDampers = 1;
    // The slow bump's index is copied to the fast bump only where both records have the same
    // count, so wheel 0 is made to match and wheel 1 is left as the counterexample.
    s.Wheel(0, VS::kFastBump).count = s.Wheel(0, VS::kSlowBump).count;
    s.custom = 0;
    s.ApplyConstraints(VS::kAllRecords);
    EXPECT_EQ(s.Wheel(0, VS::kFastBump).index, s.Wheel(0, VS::kSlowBump).index);
    EXPECT_EQ(s.custom, 1);
    EXPECT_EQ(s.Wheel(1, VS::kFastBump).index, 4);  // counts differ: left alone
  }
  {
    VehicleSetup s = demo;  // slow bump 0 (2000): the fast bump comes down to 6 (2000)
    s.SetWheelSettingIndex(0, VS::kSlowBump, 0);
    s.SetWheelSettingIndex(0, VS::kFastBump, 16);  // fast changed: the slow one goes up
    // Fast bump 16 is 500 + 4000 = 4500, and the slow bump reaches 4500 at 2000 + 250 x 10. The
    // fast value may not exceed the slow one; the record just changed stands and its partner gives
    // way.
    EXPECT_EQ(s.Wheel(0, VS::kFastBump).index, 16);
    EXPECT_EQ(s.Wheel(0, VS::kSlowBump).index, 10);
    s.SetWheelSettingIndex(0, VS::kSlowBump, 0);  // slow changed: the fast one comes down
    EXPECT_EQ(s.Wheel(0, VS::kSlowBump).index, 0);
    EXPECT_EQ(s.Wheel(0, VS::kFastBump).index, 6);
  }

  // Rules 1: the rear ride heights and the compound on an oval; one rear height on a road
  // course; nothing with rules 0.
  struct RideCase {
    const char* name;
    int rules;
    bool road;
    int left, right;  // rear ride heights set before (0.08 + 0.0025 i)
    int expectLeft, expectRight, expectCompound;
  };
  // Index 28 is 0.08 + 0.07 = 0.15 and falls short of the minimum, so 29 is the first that meets
  // it. The oval rule raises the right rear only, while on the road course one rear wheel at the
  // height is enough.
  const std::vector<RideCase> ride = {
      {"oval", 1, false, 20, 20, 20, 29, 0},        // 0.1523746 needs index 29 (0.1525)
      {"road, right higher", 1, true, 20, 24, 20, 29, 2},
      {"road, left higher", 1, true, 25, 20, 29, 20, 2},
      {"road, one already high", 1, true, 10, 30, 10, 30, 2},
      {"rules 0", 0, false, 20, 20, 20, 20, 2},
  };
  for (const RideCase& c : ride) {
    SCOPED_TRACE(c.name);
    Tracks("", c.road);
    VehicleSetup s = demo;
    s.rules = c.rules;
    s.general[VS::kTireCompound].count = 3;
    s.general[VS::kTireCompound].index = 2;
    s.Wheel(2, VS::kRideHeight).index = c.left;
    s.Wheel(3, VS::kRideHeight).index = c.right;
    // With kAllRecords no single record counts as just changed, so on a road course the higher
    // rear wheel is the one raised.
    s.ApplyConstraints(VS::kAllRecords);
    EXPECT_EQ(s.Wheel(2, VS::kRideHeight).index, c.expectLeft);
    EXPECT_EQ(s.Wheel(3, VS::kRideHeight).index, c.expectRight);
    EXPECT_EQ(s.general[VS::kTireCompound].index, c.expectCompound);
  }
  {
    // On a road course the height just changed is the one raised.
    Tracks("", true);
    VehicleSetup s = demo;
    s.rules = 1;
    s.Wheel(2, VS::kRideHeight).index = 10;
    s.Wheel(3, VS::kRideHeight).index = 10;
    s.SetWheelSettingIndex(2, VS::kRideHeight, 12);
    EXPECT_EQ(s.Wheel(2, VS::kRideHeight).index, 29);
    EXPECT_EQ(s.Wheel(3, VS::kRideHeight).index, 10);
    // The front right follows front left + right rear - left rear (ties to the lower):
    // 0.11 + 0.105 - 0.1525 = 0.0625, below the range: index 0.
    EXPECT_EQ(s.Wheel(1, VS::kRideHeight).index, 0);
    // The left rear is still at 29, so nothing needs raising. The target 0.125 is exactly the
    // front right's 0.08 + 0.0025 x 18.
    s.SetWheelSettingIndex(3, VS::kRideHeight, 35);  // 0.11 + 0.1675 - 0.1525 = 0.125
    EXPECT_EQ(s.Wheel(1, VS::kRideHeight).index, 18);
    // A target midway between two indices keeps the lower one: 1 + 1.125 - 1 between the
    // front right's 1 and 1.25.
    Range(s.Wheel(0, VS::kRideHeight), 0, 0.25, 10, 4);
    // Steps of a quarter and an eighth are exact in binary, so the target 1.125 is a true tie and
    // not settled by rounding error. The rear heights of 1 and 1.125 are far above the minimum,
    // which keeps that rule out of the result.
    Range(s.Wheel(2, VS::kRideHeight), 0, 0.125, 20, 8);
    Range(s.Wheel(3, VS::kRideHeight), 0, 0.125, 20, 9);
    Range(s.Wheel(1, VS::kRideHeight), 0, 0.25, 10, 0);
    s.ApplyConstraints(VS::kAllRecords);
    EXPECT_EQ(s.Wheel(1, VS::kRideHeight).index, 4);
  }

  // The season race's limits and the full tank.
  Tracks("  MinRearSpoilerAngle=5\n  MinRearSpring=65000\n  MaxRearWeight=0.47\n  MaxFuelCapacity=40.5\n");
  {
    VehicleSetup s = demo;
    s.rules = 1;
    Range(s.general[VS::kRearWing], 0, 1, 11, 2);
    s.ApplyConstraints(VS::kAllRecords);
    EXPECT_EQ(s.general[VS::kRearWing].index, 5);
    EXPECT_EQ(s.Wheel(2, VS::kSpring).index, 10);   // 40000 + 2500 x 10
    EXPECT_EQ(s.Wheel(3, VS::kSpring).index, 10);
    EXPECT_EQ(s.general[VS::kCGRear].index, 5);     // 0.465
    // Fuel is 1 litre plus the index, so 40.5 litres allows up to index 39, which is 40 litres.
    // The limit shortens the record itself, and the index of 67 from the full demo tank comes down
    // with it.
    EXPECT_EQ(s.general[VS::kFuel].count, 40);      // last value 40
    EXPECT_EQ(s.general[VS::kFuel].index, 39);
    s.SetCarSettingIndex(VS::kFuel, 3);
    EXPECT_EQ(s.general[VS::kFuel].index, 3);
    GetGame().SetFlags(Game::kFlagFullTank);
    s.SetCarSettingIndex(VS::kFuel, 3);
    // With the full-tank flag set, the request for index 3 is overruled and the fuel goes back to
    // the last index.
    EXPECT_EQ(s.general[VS::kFuel].index, 39);
    VehicleSetup rulesOff = demo;
    rulesOff.ApplyConstraints(VS::kAllRecords);
    EXPECT_EQ(rulesOff.general[VS::kFuel].index, 67);
    EXPECT_EQ(rulesOff.general[VS::kFuel].count, 68);
  }
  GetGame().SetFlags(0);
  Tracks("  MaxRearSpoilerAngle=3\n  MaxFuelCapacity=0\n");
  {
    VehicleSetup s = demo;
    s.rules = 1;
    Range(s.general[VS::kRearWing], 0, 1, 11, 8);
    s.ApplyConstraints(VS::kAllRecords);
    // An upper limit excludes its own value: index 3 is exactly 3 degrees and the wing ends on 2.
    // The lower limit of 5 in the case before was met by 5 itself.
    EXPECT_EQ(s.general[VS::kRearWing].index, 2);  // below 3
    // A capacity of 0 is below even the first value of 1 litre. One index is kept all the same, so
    // that index 0 remains valid.
    EXPECT_EQ(s.general[VS::kFuel].count, 1);      // never below 1
    EXPECT_EQ(s.general[VS::kFuel].index, 0);
  }
}

TEST_F(VehicleSetupTest, IsAdjustableLeavesTheSetupAsItWas) {
  VehicleDescription d;
  VehicleSetup s;
  LoadDemo(d, s);
  s.modified = false;
  s.custom = 0;
  const std::vector<int> before = Indices(s);
  struct Case {
    int group, record, index;
    bool expected;
  };
  const std::vector<Case> cases = {
      {0, VS::kCamber, 0, true},   {0, VS::kCamber, 24, true},
      {VS::kGeneralGroup, VS::kFrontWing, 0, false},  // one index only
      {VS::kGeneralGroup, VS::kSteerLock, 20, true},
      {VS::kGeneralGroup, VS::kGear1, 0, false},  // held between index 0 and gear 2
  };
  for (const Case& c : cases) {
    VehicleSetupValue& v = c.group == VS::kGeneralGroup ? s.general[c.record] : s.Wheel(c.group, c.record);
    const int old = v.index;
    // The index is assigned directly, here and when it is put back, because the Set...Index calls
    // would mark the setup as modified and custom. The checks after the loop therefore show what
    // IsAdjustable alone leaves behind.
    v.index = c.index;
    const std::vector<int> now = Indices(s);
    EXPECT_EQ(s.IsAdjustable(c.group, c.record), c.expected) << c.group << "/" << c.record << "@" << c.index;
    EXPECT_EQ(Indices(s), now);
    v.index = old;
  }
  EXPECT_FALSE(s.modified);
  EXPECT_EQ(s.custom, 0);
  EXPECT_EQ(Indices(s), before);
}

TEST_F(VehicleSetupTest, DisplayTexts) {
  VehicleDescription d;
  VehicleSetup s;
  LoadDemo(d, s);
  // The 68 litres of the demo tank give 68 x 0.2 = 13.6 laps, and the text shows only the 13 full
  // ones.
  s.fuelUseEstimate = 0.2;  // laps per litre
  s.general[VS::kBrakePressure].index = 9;  // 0.95
  s.Wheel(0, VS::kCamber).index = 14;
  struct Case {
    int wheel;  // -1: general
    int record;
    const char* metric;
    const char* imperial;
  };
  const std::vector<Case> cases = {
      {0, VS::kPressure, "175 kPa", "25.4 psi"},
      {0, VS::kRideHeight, "11.0 cm", "4.331 in"},
      {0, VS::kSpring, "90 N/mm", "514 lbs/in"},
      {0, VS::kCamber, "0.5 deg", "0.5 deg"},
      {0, VS::kSlowBump, "9", "9"},
      {0, VS::kBrakeDisc, "3.0 cm", "1.181 in"},
      {0, VS::kBrakePad, "2", "2"},
      {-1, VS::kRevLimit, "9000", "9000"},
      {-1, VS::kBrakePressure, "95%", "95%"},
      {-1, VS::kFinalDrive, "11/40 (bevel 10/10)", "11/40 (bevel 10/10)"},
      {-1, VS::kGear1, "12/35 (10.606)", "12/35 (10.606)"},
      {-1, VS::kReverse, "12/35 (-10.606)", "12/35 (-10.606)"},
      {-1, VS::kCGRight, "45.0:55.0", "45.0:55.0"},
      {-1, VS::kWedge, "0.00 turns", "0.00 turns"},
      {-1, VS::kFuel, "68 L (13 laps)", "18.0 gal (13 laps)"},
      {-1, VS::kPitstop1, "", ""},
      {-1, VS::kNumPitstops, "0", "0"},
      {-1, VS::kFrontToeIn, "0.00 deg", "0.00 deg"},
      {-1, VS::kLeftCaster, "3.0 deg", "3.0 deg"},
      {-1, VS::kSteerLock, "20.0 deg", "20.0 deg"},
      {-1, VS::kLeftTrackBar, "0.0 cm", "0.000 in"},
      {-1, VS::kTireCompound, "Dry Compound", "Dry Compound"},
      {-1, VS::kFrontAntiSway, "0.0 cm", "0.000 in"},
      {-1, VS::kFrontWing, "1", "1"},
      {-1, VS::kEngineBrakingMap, "0", "0"},
      {-1, VS::kDiffPower, "60%", "60%"},
      {-1, VS::kRearBrake, "40.0:60.0", "40.0:60.0"},
  };
  for (const int units : {0, 1}) {
    s.SetUnits(units);
    for (const Case& c : cases) {
      const char* text = c.wheel < 0 ? s.FormatCarSetting(c.record) : s.FormatWheelSetting(c.wheel, c.record);
      EXPECT_STREQ(text, units == 0 ? c.metric : c.imperial) << c.wheel << "/" << c.record;
    }
  }
  EXPECT_STREQ(s.GetUnitText(VS::kUnitDamperRate), "lbs/in/s");
  s.SetUnits(0);
  EXPECT_STREQ(s.GetUnitText(VS::kUnitDamperRate), "N/m/s");

  // Fuel with one lap, without an estimate, and a pit stop shown once the stops reach it.
  s.fuelUseEstimate = 1.0 / 68.0 + 1e-9;
  // The estimate is a hair above 1/68, so the product cannot fall just under 1 and be cut to 0
  // laps. Exactly one lap also takes the singular.
  EXPECT_STREQ(s.FormatCarSetting(VS::kFuel), "68 L (1 lap)");
  s.fuelUseEstimate = 0.0;
  EXPECT_STREQ(s.FormatCarSetting(VS::kFuel), "68 L (N/A)");
  s.general[VS::kNumPitstops].index = 1;
  EXPECT_STREQ(s.FormatCarSetting(VS::kPitstop1), "68 L (N/A)");
  EXPECT_STREQ(s.FormatCarSetting(VS::kPitstop2), "");

  // The rear wing and the radiator, as values and as setting numbers; a wedge's effect on
  // the ride heights; spring-based anti-sway.
  Range(s.general[VS::kRearWing], 0.0, 1.4, 11, 3);
  // Index 2 is a value of 25 and the text is 75%, so the display is 100 minus the value. The
  // wing's 4.2 degrees is shown as 4. With the display flags set below, both show index + 1
  // instead.
  Range(s.general[VS::kRadiator], 0.0, 12.5, 5, 2);
  EXPECT_STREQ(s.FormatCarSetting(VS::kRearWing), "4 deg");
  EXPECT_STREQ(s.FormatCarSetting(VS::kRadiator), "75%");
  s.garageDisplayFlags = 3;
  EXPECT_STREQ(s.FormatCarSetting(VS::kRearWing), "4");
  EXPECT_STREQ(s.FormatCarSetting(VS::kRadiator), "3");
  s.wedgePushrod = 0.01;
  s.general[VS::kWedge].index = 16;  // 2 turns
  EXPECT_STREQ(s.FormatWheelSetting(1, VS::kRideHeight), "10.0 cm");
  EXPECT_STREQ(s.FormatWheelSetting(2, VS::kRideHeight), "15.0 cm");
  s.springBasedAntiSway = 1;
  Range(s.general[VS::kRearAntiSway], 50000.0, 10000.0, 5, 2);
  // The value is 50000 + 10000 x 2 = 70000 N/m, shown as a spring rate. Without the spring-based
  // setting the anti-sway texts above are lengths.
  EXPECT_STREQ(s.FormatCarSetting(VS::kRearAntiSway), "70 N/mm");

  // Readings.
  char text[32];
  s.FormatTemperature(373.16f, text, sizeof text);
  // The literal is split after the degree sign because C is itself a hexadecimal digit and would
  // be read as part of the \xB0 escape. The same goes for the F below.
  EXPECT_STREQ(text, "100\xB0" "C");
  s.tyreTemperatures[0][1] = 353.16f;
  s.FormatTyreTemperatures(0, text, sizeof text);
  EXPECT_STREQ(text, " 20/ 80/ 20");
  s.FormatTyrePressure(0, text, sizeof text);
  EXPECT_STREQ(text, "155 kPa");
  s.SetUnits(1);
  s.FormatTemperature(373.16f, text, sizeof text);
  EXPECT_STREQ(text, "212\xB0" "F");
  s.FormatTyrePressure(0, text, sizeof text);
  EXPECT_STREQ(text, "22.5 psi");
  s.ResetTemperatures();
  EXPECT_EQ(s.tyreTemperatures[0][1], VS::kReadingTemperature);
}

TEST_F(VehicleSetupTest, CornerWeights) {
  VehicleDescription d;
  VehicleSetup s;
  LoadDemo(d, s);
  const double w = 15650.0;
  // The weight is split 52:48 front to rear and 55:45 left to right, and each corner is the
  // product of its two shares: 15650 x 0.52 x 0.55 = 4475.9 for the front left.
  const double expected[4] = {4475.9, 3662.1, 4131.6, 3380.4};
  const char* texts[4] = {"4475.9 N", "3662.1 N", "4131.6 N", "3380.4 N"};
  double sum = 0.0;
  char text[32];
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(s.CornerWeight(i, w), expected[i], 0.05) << i;
    s.FormatCornerWeight(i, w, text, sizeof text);
    EXPECT_STREQ(text, texts[i]);
    sum += s.CornerWeight(i, w);
  }
  EXPECT_NEAR(sum, w, 1e-9);
  // One turn of wedge moves 16.68 N across the diagonals.
  s.general[VS::kWedge].index = 12;
  // Wedge index 8 is no turn and each index a quarter turn, so 12 is one turn. Wheels 0 and 3 lose
  // what wheels 1 and 2 gain, which leaves the total of each axle and of each side unchanged.
  EXPECT_NEAR(s.CornerWeight(0, w), 4475.9 - 16.68, 0.05);
  EXPECT_NEAR(s.CornerWeight(1, w), 3662.1 + 16.68, 0.05);
  EXPECT_NEAR(s.CornerWeight(2, w), 4131.6 + 16.68, 0.05);
  EXPECT_NEAR(s.CornerWeight(3, w), 3380.4 - 16.68, 0.05);
  s.general[VS::kWedge].index = 8;
  s.SetUnits(1);
  s.FormatCornerWeight(0, w, text, sizeof text);
  EXPECT_STREQ(text, "1006.2 lbs");
}

TEST_F(VehicleSetupTest, DemoSetupFilesReadBackAsIntended) {
  const std::string hdv = DemoPath("StockCar.hdv");
  for (const demo_setups::DemoSetup& demo : demo_setups::DemoSetups()) {
    SCOPED_TRACE(demo.file);
    const std::string path = std::string(VORTREK_DEMO_DIR) + "/" + demo.folder + demo.file;
    VehicleDescription d;
    VehicleSetup s;
    LoadDemo(d, s);
    // Copied before the setup file is read over `s`, so the changes can be compared with the car's
    // own settings.
    const VehicleSetup defaults = s;
    ASSERT_EQ(d.Load(path.c_str(), s, VehicleDescription::kSetupFile), 0);
    EXPECT_EQ(TakeTrace(), "");
    int differing = 0;
    for (const demo_setups::Change& c : demo.changes) {
      const VehicleSetupValue& v = c.group == VS::kGeneralGroup ? s.general[c.record] : s.Wheel(c.group, c.record);
      const VehicleSetupValue& was =
          c.group == VS::kGeneralGroup ? defaults.general[c.record] : defaults.Wheel(c.group, c.record);
      EXPECT_EQ(v.index, c.index) << c.group << "/" << c.record;
      differing += v.index != was.index;
    }
    // A file that only repeated the car's defaults would pass the index checks too, so at least
    // three of the listed changes must differ from them.
    EXPECT_GE(differing, 3);
    EXPECT_EQ(s.notes, demo.notes);
    // Written again, the same bytes.
    const std::string again = dir_ + "/again.svm";
    ASSERT_EQ(s.Write(again.c_str(), 1), 0);
    EXPECT_EQ(test_files::ReadText(again), test_files::ReadText(path));
    // The same setup written by the shared writer.
    EXPECT_EQ(demo_setups::DemoSetupText(hdv.c_str(), demo), test_files::ReadText(path));
  }
}

}  // namespace
