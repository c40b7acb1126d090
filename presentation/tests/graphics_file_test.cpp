// The vehicle graphics file preprocessor: golden outputs of small templates, the detail
// selection, the failures that leave no file, and the whole path from a vehicle-list entry
// and a slot's car.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/util/data_file.h"
#include "engine/util/tests/temp_folder.h"
#include "player/plrfile.h"
#include "presentation/graphics_file.h"
#include "presentation/tests/error_capture.h"
#include "shell/config.h"
#include "shell/game.h"
#include "tests/unit_support/test_files.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

// A path below a plain file counts as not found, so the blocked-output case further down gets
// false here instead of an exception.
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Gives each test its own scratch folder. `out` is built from `folder`, so `folder` has to stay
// declared first.
struct GraphicsFileTest : ::testing::Test {
  TempFolder folder;
  std::string out = folder / "vehgen.scn";

  // Writes the template text to car.gen and returns inputs that point at it. Each call overwrites
  // the same file, so inputs from an earlier call then read the newer text. The .veh file is never
  // created; the cases only use its folder, which <TEAMDIR> turns into "Vehicles\Team Red\" with
  // the closing backslash.
  GraphicsFileInputs Inputs(const std::string& text, int detail = 3, int inCar = 1, int slot = 7) {
    test_files::Write(folder / "car.gen", text);
    GraphicsFileInputs in;
    in.templatePath = folder / "car.gen";
    in.vehiclePath = "Vehicles\\Team Red\\Car07.veh";
    in.slotId = slot;
    in.detailLevel = detail;
    in.inCar = inCar;
    return in;
  }
};

TEST_F(GraphicsFileTest, TemplatesBecomeSceneText) {
  // Taken from the live configuration, season folder first, so the expected text follows whatever
  // folders are set when the test runs.
  const std::string vehdir = std::string(GetConfig().GetSeasonDir()) + GetConfig().GetVehiclesDir();
  // A detail token that applies vanishes, and one that does not becomes "//", which comments out
  // the rest of its line. For "<HIGH><DASHHIGH>X=1", an opponent at level 3 meets the first but
  // not the second, giving "//X=1"; at level 2 it meets neither, giving "////X=1". Every expected
  // text also ends with one extra line end, even for the empty template.
  struct Case {
    const char* what;
    std::string text;
    int detail, inCar, slot;
    const char* prefix;  // null: none
    std::string expected;
    const char* trace;  // expected in the level-1 traces, or "" for none
  } cases[] = {
      {"empty template", "", 3, 1, 7, nullptr, "\n", ""},
      {"slot id", "INSTANCE=SLOT<ID>\n", 3, 1, 7, nullptr, "INSTANCE=SLOT007\n\n", ""},
      {"slot id 10, token in lower case", "instance=slot<id>\n", 3, 1, 10, nullptr, "INSTANCE=SLOT010\n\n", ""},
      {"team folder keeps its case", "meshfile=<TEAMDIR>body.mts\n", 3, 1, 7, nullptr,
       "MESHFILE=Vehicles\\Team Red\\BODY.MTS\n\n", ""},
      {"season vehicles folder", "SEARCHPATH=<VEHDIR>\n", 3, 1, 7, nullptr, "SEARCHPATH=" + vehdir + "\n\n", ""},
      {"comment-only line dropped, blank kept", "A=1\n// note\n   \n\nB=2 // tail\n", 3, 1, 7, nullptr,
       "A=1\n\n\nB=2\n\n", ""},
      {"normalised: blanks, tuples, line ends", "  pos=( 1, 2 ,3 )  \r\n", 3, 1, 7, nullptr, "POS=(1,2,3)\n\n", ""},
      {"two tokens in place", "A<ID>B<TEAMDIR>C\n", 3, 1, 7, nullptr, "A007BVehicles\\Team Red\\C\n\n", ""},
      {"high and dash-high: player at level 3", "<HIGH><DASHHIGH>X=1\n", 3, 1, 7, nullptr, "X=1\n\n", ""},
      {"high and dash-high: opponent at level 3", "<HIGH><DASHHIGH>X=1\n", 3, 0, 7, nullptr, "//X=1\n\n", ""},
      {"high and dash-high: opponent at level 2", "<HIGH><DASHHIGH>X=1\n", 2, 0, 7, nullptr, "////X=1\n\n", ""},
      {"high and dash-high: player at level 2", "<HIGH><DASHHIGH>X=1\n", 2, 1, 7, nullptr, "//X=1\n\n", ""},
      {"each level keeps its own line", "L<LOW>\nM<MED>\nH<HIGH>\nX<MAX>\n", 2, 0, 7, nullptr,
       "L//\nM\nH//\nX//\n\n", ""},
      {"dash-low for another car", "D<DASHLOW>\nE<DASHHIGH>\n", 4, 0, 7, nullptr, "D\nE//\n\n", ""},
      {"spin lines in a session", "S<SPIN>\nN<NOTSPIN>\n", 1, 0, 7, nullptr, "S//\nN\n\n", ""},
      {"viewer: spin kept, notspin and levels dropped", "S<SPIN>\nN<NOTSPIN>\nL<LOW>\nX<MAX>\n", 0, 0, 7,
       "// viewer\n  view=main <ID>\n", "VIEW=MAIN <ID>\nS\nN//\nL//\nX//\n\n", ""},
      {"token inside quotes", "NAME=\"a<id>b\"\n", 3, 1, 7, nullptr, "NAME=\"a007b\"\n\n", ""},
      {"unmatched <", "A=<ID>B<rest\n", 3, 1, 7, nullptr, "A=007B<REST\n\n", "< does not have matching > in "},
      {"unknown token writes nothing", "A<FOO>B\n", 3, 1, 7, nullptr, "AB\n\n", "Unknown token <FOO> in "},
      {"line too long is left out whole", "A=1\nB=" + std::string(500, 'x') + "<LOW>\nC=2\n", 3, 1, 7, nullptr,
       "A=1\nC=2\n\n", "Line too long in "},
      {"last line without a line end", "A=<ID>", 3, 1, 7, nullptr, "A=007\n\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GraphicsFileInputs in = Inputs(c.text, c.detail, c.inCar, c.slot);
    const std::string prefix = folder / "prefix.scn";
    // The prefix is put ahead of the template's lines and normalised like them, but its tokens are
    // not replaced: <ID> stays as it is in the viewer row.
    if (c.prefix != nullptr) test_files::Write(prefix, c.prefix);
    // Made afresh for each row, so a trace from one row cannot satisfy or spoil the next.
    ErrorCapture errors;
    // True is expected for the faulty templates too: an unmatched <, an unknown token or an
    // overlong line is traced, and the remaining lines are still written.
    EXPECT_TRUE(PreprocessGraphicsFile(out.c_str(), in, c.prefix != nullptr ? prefix.c_str() : nullptr));
    EXPECT_EQ(test_files::ReadText(out), c.expected);
    if (c.trace[0] == '\0') {
      EXPECT_EQ(errors.Text(), "");
    } else {
      // The trace has to name the template straight after the message, so the two are searched for
      // as one string.
      EXPECT_NE(errors.Text().find(std::string(c.trace) + in.templatePath), std::string::npos) << errors.Text();
    }
  }
}

TEST_F(GraphicsFileTest, AGzipTemplateGivesItsPlainOutput) {
  const std::string text = "INSTANCE=SLOT<ID>\n{\n  MESHFILE=<TEAMDIR>BODY.MTS <MED>\n}\n";
  // Level 2 makes <MED> apply, so the token disappears and the mesh line stays live.
  const GraphicsFileInputs plain = Inputs(text, 2, 0);
  ASSERT_TRUE(PreprocessGraphicsFile(out.c_str(), plain, nullptr));
  // Read now because the second run writes to the same output path.
  const std::string expected = test_files::ReadText(out);

  // Only the template path differs between the runs. The vehicle path, and with it <TEAMDIR>,
  // stays the same, so any difference in output comes from the compression.
  GraphicsFileInputs packed = plain;
  packed.templatePath = folder / "packed.gen";
  DataFile gz;
  ASSERT_TRUE(gz.OpenWrite(packed.templatePath.c_str(), DataFile::kGzipBest, true, false));
  ASSERT_TRUE(gz.WriteString(text.c_str()));
  // The packed file has to be finished before it is read back and used as a template.
  ASSERT_TRUE(gz.Close());
  ASSERT_NE(test_files::ReadText(packed.templatePath).substr(0, 2), text.substr(0, 2));  // stored compressed
  ASSERT_TRUE(PreprocessGraphicsFile(out.c_str(), packed, nullptr));
  EXPECT_EQ(test_files::ReadText(out), expected);
}

TEST_F(GraphicsFileTest, FailuresLeaveNoOutputFile) {
  struct Case {
    const char* what;
    bool missingTemplate;
    bool oldOutput;
  } cases[] = {{"missing template", true, false},
               {"missing template over another car's output", true, true},
               {"output that cannot be created", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphicsFileInputs in = Inputs("A=<ID>\n");
    if (c.missingTemplate) in.templatePath = folder / "nothing.gen";
    // An output that cannot be created: its folder is a file.
    test_files::Write(folder / "blocked", "");
    // The parent of this path is the plain file written just above, so opening it for writing must
    // fail.
    const std::string target = c.missingTemplate ? out : folder / "blocked/vehgen.scn";
    // A leftover scene for slot 3 must be removed on failure, or it could be loaded as this car's
    // graphics.
    if (c.oldOutput) test_files::Write(target, "INSTANCE=SLOT003\n");
    ErrorCapture errors;
    EXPECT_FALSE(PreprocessGraphicsFile(target.c_str(), in, nullptr));
    EXPECT_FALSE(Exists(target));
    // The trace names the file that failed to open: the template when it is missing, otherwise the
    // output.
    const std::string named = c.missingTemplate ? in.templatePath : target;
    EXPECT_NE(errors.Text().find("Could not open " + named), std::string::npos) << errors.Text();
  }
}

TEST(GraphicsFileDetail, LevelAndInCarFlagByCaller) {
  // Without a prefix, modes 0 and 3 take the player's detail and set the in-car flag, while modes
  // 1 and 2 take the opponents' detail. The level is that detail plus one, held within 1 to 4: 2
  // gives 3, 9 gives 4 and -4 gives 1. A prefix gives level 0 and clears the flag, even in mode 0.
  struct Case {
    bool prefix;
    int updateMode, player, opponent;
    int level, inCar;
  } cases[] = {
      {true, 0, 3, 3, 0, 0},  {false, 0, 2, 0, 3, 1}, {false, 3, 0, 3, 1, 1}, {false, 1, 3, 0, 1, 0},
      {false, 2, 0, 3, 4, 0}, {false, 0, 9, 0, 4, 1}, {false, 1, 0, -4, 1, 0},
  };
  for (const Case& c : cases) {
    // Starting at -1, which no row expects, shows up an output that was never set.
    int level = -1, inCar = -1;
    SelectGraphicsDetail(c.prefix, c.updateMode, c.player, c.opponent, &level, &inCar);
    EXPECT_EQ(level, c.level) << c.prefix << " " << c.updateMode;
    EXPECT_EQ(inCar, c.inCar) << c.prefix << " " << c.updateMode;
  }
}

// From a vehicle-list entry and a slot's car: only the player's car at player-car detail 2
// keeps a line tagged for level 3 and the driver's dash.
TEST(GraphicsFilePreprocessor, EntryAndSlotChooseTheLines) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "Vehicles/Red");
  test_files::Write(folder / "Vehicles/Red/Car07.veh", "Number=\"7\"\nGraphics=\"Red07\"\n");
  test_files::Write(folder / "Vehicles/Red/Red07.gen", "INSTANCE=SLOT<ID> <HIGH><DASHHIGH>\nM=<TEAMDIR>\n");
  VehicleList& list = GetVehicleList();
  ASSERT_EQ(list.LoadFrom((folder / "Vehicles").c_str()), 1);
  const std::string veh = list.GetDefinition(0)->filePath;
  // The expected <TEAMDIR> is cut from the path the list itself stored, keeping the last
  // backslash.
  const std::string teamdir = veh.substr(0, veh.rfind('\\') + 1);
  PlayerFile& profile = GetPlayerFile();
  // The profile, the slot and the vehicle list are shared by the whole process, so the old values
  // are kept here and put back at the end.
  const int oldPlayer = profile.graphics.playerDetail.Get(), oldOpponent = profile.graphics.opponentDetail.Get();
  VehicleSlot* slot = GetDynMan().GetSlotById(4);
  ASSERT_NE(slot, nullptr);
  const int oldMode = slot->GetVehicle().GetControlMode();
  // Player detail 2 becomes level 3, which satisfies both tokens in mode 0. Player detail 1
  // becomes level 2 and fails both. In modes 1 and 2 opponent detail 2 also gives level 3, so
  // <HIGH> applies, but <DASHHIGH> still comments out the line.
  struct Case {
    int controlMode, player, opponent;
    bool kept;
  } cases[] = {{0, 2, 0, true}, {0, 1, 2, false}, {1, 2, 2, false}, {2, 2, 2, false}};
  const std::string out = folder / "vehgen.scn";
  for (const Case& c : cases) {
    slot->GetVehicle().SetControlMode(c.controlMode, 0);
    profile.graphics.playerDetail.Set(c.player);
    profile.graphics.opponentDetail.Set(c.opponent);
    GraphicsFilePreprocessor(out.c_str(), 0, 4, nullptr);
    // The blank before the tokens survives, so a kept line ends in "SLOT004 " and a dropped one
    // goes on with "//".
    const std::string first = c.kept ? "INSTANCE=SLOT004 \n" : "INSTANCE=SLOT004 //";
    EXPECT_EQ(test_files::ReadText(out).substr(0, first.size()), first) << c.controlMode << " " << c.player;
    EXPECT_NE(test_files::ReadText(out).find("M=" + teamdir + "\n"), std::string::npos);
  }
  // The viewer's prefix makes it level 0 whoever drives.
  test_files::Write(folder / "vview.scn", "VIEW=V\n");
  GraphicsFilePreprocessor(out.c_str(), 0, 4, (folder / "vview.scn").c_str());
  EXPECT_EQ(test_files::ReadText(out).substr(0, 7), "VIEW=V\n");
  // Level 0 satisfies neither token, so each leaves its own "//".
  EXPECT_NE(test_files::ReadText(out).find("SLOT004 ////"), std::string::npos);
  // An index without an entry has no template to open.
  {
    // The block ends this capture before the next one begins: the trace log has one error stream,
    // and the destructor resets it.
    ErrorCapture errors;
    // The list holds one entry, so index 5 is past its end. The viewer run above left a file at
    // `out`, which this failure must remove.
    GraphicsFilePreprocessor(out.c_str(), 5, 4, nullptr);
    EXPECT_FALSE(Exists(out));
    EXPECT_NE(errors.Text().find("Could not open"), std::string::npos);
  }
  // While the frame loop runs, failures are not traced.
  {
    const int32_t phase = GetGame().GetPhase();
    // The same failing call as above, with only the phase changed. The old phase is put back
    // before the check.
    GetGame().SetPhase(kPhaseFrame);
    ErrorCapture errors;
    GraphicsFilePreprocessor(out.c_str(), 5, 4, nullptr);
    GetGame().SetPhase(phase);
    EXPECT_EQ(errors.Text(), "");
  }
  slot->GetVehicle().SetControlMode(oldMode, 0);
  profile.graphics.playerDetail.Set(oldPlayer);
  profile.graphics.opponentDetail.Set(oldOpponent);
  // Replaces this test's entry in the shared list by loading from a folder that was never created.
  list.LoadFrom((folder / "none").c_str());
}

}  // namespace
