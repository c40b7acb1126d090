// The garage setup library: session classes, each car's setup file, auto-load rules and
// their file, the track folders with their default setups, the browser, display names and
// the player's setup loaded and saved.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/util/lasting_file.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/trace_log.h"
#include "tests/unit_support/test_files.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/setup_manager.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

using VS = VehicleSetup;

// Tests of the setup manager run against a throwaway save folder, with the process-wide objects it
// works with reset around each test. SetUp points the user data folder, save folder and profile
// path into a temporary directory, and the helpers then build tracks, demo setups and a field of
// cars there. Tests call the manager and check its rules, the files on disk and the setup file
// each slot received. Logged errors go to a temporary file that TakeErrors reads back, so a test
// can also require silence.
class SetupLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vortrek_setups_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The save folder lies below the per-user data folder, where names are escaped.
    previousDataHome_ = std::getenv("XDG_DATA_HOME") != nullptr ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    // Ends with a slash, so the tests append file names to it directly.
    save_ = dir_ + "/" + kSave;
    errors_ = std::tmpfile();
    GetTraceLog().SetErrorStream(errors_);
    GetConfig().SetSaveDir(save_.c_str());
    ASSERT_TRUE(os::MakeDirectories((save_ + "Player").c_str()));
    // The profile's path also decides where the rules file, the temporary setup and the Settings
    // folder lie: all are expected under "Player/".
    GetPlayerFile().SetPath((save_ + "Player/Player.PLR").c_str());
    GetSetupManager().Reset();
    GetGameDatabase().Clear();
    GetGameDatabase().LoadText("RaceOrder\n{\n  Oval=1\n  Road=2\n}\n", "game.gdb");
    GetDictionary().Clear();
    // Session type 7 belongs to class 7, the class the tests start from unless they set another.
    GetGame().SetSession(7);
    GetDynMan().ResetSlots();
    GetDynMan().SetVehicleCount(0);
  }
  void TearDown() override {
    // The log must let go of the stream before it is closed, or a later error would be written to
    // a closed file.
    GetTraceLog().SetErrorStream(nullptr);
    std::fclose(errors_);
    GetSetupManager().Reset();
    GetGameDatabase().Clear();
    GetDictionary().Clear();
    // Loading from a folder that does not exist empties the process-wide scene list; the vehicle
    // list is emptied the same way below.
    GetSceneList().LoadFrom((dir_ + "/none/").c_str());
    GetPlayerFile().SetPath("");
    GetPlayerFile().game.vehicleSpecificAISetups.Reset();
    GetDynMan().Post();
    GetDynMan().ResetSlots();
    GetDynMan().SetVehicleCount(0);
    GetVehicleList().LoadFrom((dir_ + "/none/").c_str());
    // Takes back a fault that a test set but did not reach the line to clear, so that later tests
    // can write their files.
    SetLastingFileFault(LastingFileFault::kNone);
    // Write permission is given back first, since rm cannot empty a folder that is read-only to
    // its user.
    const std::string cmd = "chmod -R u+w '" + dir_ + "'; rm -rf '" + dir_ + "'";
    (void)!std::system(cmd.c_str());
    os::FlushPathCache();
    // An empty string stands for a variable that was not set, so the variable is removed and not
    // set to an empty value.
    if (previousDataHome_.empty()) ::unsetenv("XDG_DATA_HOME");
    else ::setenv("XDG_DATA_HOME", previousDataHome_.c_str(), 1);
  }

  // Relative to the test folder, so that it can start a path given to Write as well as complete
  // save_.
  static constexpr char kSave[] = "data/vortrek/Save/";

  // Binary mode keeps the bytes as given. The path cache is flushed on each write, so a lookup
  // made before the file existed cannot hide it.
  std::string Write(const std::string& relative, const std::string& text) {
    const std::string path = dir_ + "/" + relative;
    os::MakeDirectories(path.substr(0, path.find_last_of('/')).c_str());
    std::ofstream(path, std::ios::binary) << text;
    os::FlushPathCache();
    return path;
  }

  // Returns what was logged since the last call and leaves the log empty, so each call covers only
  // the steps after the one before it.
  std::string TakeErrors() {
    std::fflush(errors_);
    std::rewind(errors_);
    std::string text;
    char buffer[1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, errors_)) > 0) text.append(buffer, n);
    // Reopening with no name and mode "w+" truncates the same file. The stream it returns has to
    // be given to the log again.
    errors_ = std::freopen(nullptr, "w+", errors_);
    GetTraceLog().SetErrorStream(errors_);
    return text;
  }

  // The oval (settings folder `folder`) and a road course as the scene list, the oval
  // current, and the game database's create actions for `actionsTrack`.
  void Tracks(const std::string& ovalExtra = "  SettingsFolder=Oval\n", const std::string& actions = "") {
    // Only Oval's record takes `ovalExtra`; Road is always a road course without a settings folder
    // of its own.
    for (const char* name : {"Oval", "Road"}) {
      Write(std::string("Tracks/") + name + "/" + name + ".scn", "x");
      Write(std::string("Tracks/") + name + "/" + name + ".gdb",
            std::string(name) + "\n{\n" + (std::string(name) == "Oval" ? ovalExtra : "  Track Type=Road Course\n") +
                "}\n");
    }
    if (!actions.empty()) GetGameDatabase().LoadText(actions.c_str(), "game.gdb");
    ASSERT_EQ(GetSceneList().LoadFrom((dir_ + "/Tracks/").c_str()), 2);
    // Oval is made current because rules, default setups and the browser's folder follow the
    // current track when none is named.
    ASSERT_TRUE(GetSceneList().SelectByName("Oval"));
  }

  // The demo's oval actions and its three save-folder setups.
  void DemoSaveFolder() {
    // The setups are copied from the demo installation, so a test can delete or replace them
    // without touching the originals.
    for (const char* name : {"OvalRace.svm", "OvalQualify.svm", "OvalAI.svm"})
      Write(kSave + std::string(name), test_files::ReadText(std::string(VORTREK_DEMO_DIR) + "/Save/" + name));
  }
  // The three keys are treated differently. "Copy" and "Default" files are copied to the track's
  // folder, and "Default" also becomes an auto-load rule. The "AI" file stays in the save folder,
  // where ChooseForCars takes it for cars without a setup of their own.
  static std::string DemoActions() {
    return "Circuit_Settings_Folder_Create_Actions\n{\n  Oval\n  {\n    Copy=OvalQualify.svm\n"
           "    Default=OvalRace.svm\n    AI=OvalAI.svm\n  }\n}\n";
  }

  // Slots 0..n-1 in use with the given modes; the player's car in slot 0 when its mode is 0.
  void Field(const std::vector<int>& modes) {
    DynMan& dyn = GetDynMan();
    // Resetting first drops the setup files and definitions of an earlier field, so a test can
    // call this again for a different one.
    dyn.ResetSlots();
    for (size_t i = 0; i < modes.size(); ++i) dyn.GetSlotById(static_cast<int>(i))->GetVehicle().SetControlMode(modes[i], 0);
    dyn.SetVehicleCount(dyn.BuildVehicleList());
    // A field whose first mode is not 0, such as {1, 1}, names no player's car. LoadSaveAndSliders
    // uses that to test Load without one.
    if (!modes.empty() && modes[0] == 0) dyn.SetPlayerVehicleBySlot(0);
  }

  // Ends in a backslash because the manager builds its paths that way; expected paths add a folder
  // or file name directly.
  std::string Settings() const { return save_ + "Player/Settings\\"; }

  std::string dir_;
  std::string save_;
  std::string previousDataHome_;
  FILE* errors_ = nullptr;
};

TEST_F(SetupLibraryTest, SessionClassOfEachSessionType) {
  // Types 3 to 5 fall in class 5, and the others from 0 to 8 in class 7. Rules store the class,
  // not the type.
  const int expected[9] = {7, 7, 7, 5, 5, 5, 7, 7, 7};
  for (int type = 0; type < 9; ++type) EXPECT_EQ(SetupManager::SessionClass(type), expected[type]) << type;
}

TEST_F(SetupLibraryTest, WordCasing) {
  // A letter is raised when the character before it is not a letter, and lowered otherwise. The
  // apostrophe and the digit therefore both start a word: "o'reilly" gives "O'Reilly" and "2nd"
  // gives "2Nd".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"OVAL", "Oval"}, {"oval speedway", "Oval Speedway"}, {"o'reilly", "O'Reilly"}, {"", ""}, {"2nd mile", "2Nd Mile"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(SetupManager::WordCase(in), out) << in;
}

TEST_F(SetupLibraryTest, ChooseForCarsWithAndWithoutVehicleSetups) {
  Tracks("  SettingsFolder=Oval\n", DemoActions());
  // A car folder with the oval's race and qualifying setups, and one with only "ai.svm".
  Write("Cars/A/Oval.race.svm", "x");
  Write("Cars/A/Oval.qual.svm", "x");
  Write("Cars/A/ai.svm", "x");
  Write("Cars/B/ai.svm", "x");
  Write("Cars/C/Oval.svm", "x");
  // Slot 0 is the player's car, slots 1 to 3 have mode 1 and slot 4 has mode 2; both of these
  // modes are given setups below.
  Field({0, 1, 1, 1, 2});
  DynMan& dyn = GetDynMan();
  const std::string a = dir_ + "\\Cars\\A\\", b = dir_ + "\\Cars\\B\\", c = dir_ + "\\Cars\\C\\";
  dyn.GetSlotById(0)->SetVehicleFile((a + "car.veh").c_str());
  dyn.GetSlotById(1)->SetVehicleFile((a + "car.veh").c_str());
  dyn.GetSlotById(2)->SetVehicleFile((b + "car.veh").c_str());
  dyn.GetSlotById(3)->SetVehicleFile((c + "car.veh").c_str());
  // No such folder is written, so this car has no setup of its own and falls back to the track's
  // default.
  dyn.GetSlotById(4)->SetVehicleFile((dir_ + "\\Cars\\None\\car.veh").c_str());
  // A name ChooseForCars would not pick itself, so any change to the player's slot would show.
  dyn.GetSlotById(0)->SetSetupFile("mine.svm");
  const std::string ai = save_ + "OvalAI.svm";
  struct Case {
    int session;
    bool own;
    std::vector<std::string> expected;  // slots 1..4
  };
  // For car A, session 4 is of class 5 and takes "Oval.qual.svm", while session 6 is of class 7
  // and takes "Oval.race.svm"; its "ai.svm" loses to both. B has only "ai.svm" and C only
  // "Oval.svm", so the session makes no difference to them. With the profile's option off, the
  // last case gives all four cars the default.
  const std::vector<Case> cases = {
      {3, true, {a + "Oval.qual.svm", b + "ai.svm", c + "Oval.svm", ai}},
      {4, true, {a + "Oval.qual.svm", b + "ai.svm", c + "Oval.svm", ai}},
      {5, true, {a + "Oval.qual.svm", b + "ai.svm", c + "Oval.svm", ai}},
      {6, true, {a + "Oval.race.svm", b + "ai.svm", c + "Oval.svm", ai}},
      {7, true, {a + "Oval.race.svm", b + "ai.svm", c + "Oval.svm", ai}},
      {1, true, {a + "Oval.race.svm", b + "ai.svm", c + "Oval.svm", ai}},
      {7, false, {ai, ai, ai, ai}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.session) + (k.own ? " own" : " default"));
    GetGame().SetSession(k.session);
    GetPlayerFile().game.vehicleSpecificAISetups.Set(k.own);
    GetSetupManager().ChooseForCars();
    for (int id = 1; id <= 4; ++id)
      EXPECT_EQ(dyn.GetSlotById(id)->GetSetupFile(), k.expected[static_cast<size_t>(id - 1)]) << id;
    EXPECT_STREQ(dyn.GetSlotById(0)->GetSetupFile(), "mine.svm");  // the car driven here
  }
  // Without "AI" the default is "Default"; without a record, empty.
  GetGameDatabase().Clear();
  GetGameDatabase().LoadText("Circuit_Settings_Folder_Create_Actions\n{\n  Oval\n  {\n    Default=Race.svm\n  }\n}\n",
                             "game.gdb");
  GetSetupManager().ChooseForCars();
  EXPECT_EQ(dyn.GetSlotById(1)->GetSetupFile(), save_ + "Race.svm");
  GetGameDatabase().Clear();
  GetSetupManager().ChooseForCars();
  EXPECT_STREQ(dyn.GetSlotById(1)->GetSetupFile(), "");
  char text[64] = "x";
  // The call gives 1 for no default and also empties the buffer, which held "x".
  EXPECT_EQ(GetSetupManager().GetDefaultSetup(text, sizeof text), 1);
  EXPECT_STREQ(text, "");
}

TEST_F(SetupLibraryTest, FindAddAndForgetRules) {
  Tracks();
  SetupManager& m = GetSetupManager();
  m.LoadRules();
  char file[256];
  EXPECT_EQ(m.FindRule(file, sizeof file), 1);  // no candidate
  EXPECT_STREQ(file, "");

  struct Case {
    std::vector<AutoLoadEntry> rules;
    int session;
    int result;
    const char* file;
  };
  // In the first case, session 5 takes "qual" although "race" stands before it: a rule of the same
  // session class wins over an earlier one of another class. In the third, no rule has class 7, so
  // the first rule for the track serves. Tracks compare without regard to case. A matching rule
  // with an empty file gives 0, while no match gives 1, and only the result tells the two apart.
  const std::vector<Case> cases = {
      {{{"Oval", "", 7, "race"}, {"oval", "", 5, "qual"}}, 5, 0, "qual"},
      {{{"Oval", "", 7, "race"}, {"oval", "", 5, "qual"}}, 7, 0, "race"},
      {{{"Oval", "", 5, "first"}, {"Oval", "", 5, "second"}}, 7, 0, "first"},
      {{{"Road", "", 7, "road"}, {"Oval", "", 7, "oval"}}, 7, 0, "oval"},
      {{{"Road", "", 7, "road"}}, 7, 1, ""},
      {{{"Oval", "", 7, ""}}, 7, 0, ""},
      // Without a player's definition any classes qualify.
      {{{"Oval", "GT", 7, "gt"}}, 7, 0, "gt"},
  };
  for (const Case& c : cases) {
    // Each case starts from no rules: nothing has been saved yet, so LoadRules finds none, and
    // rules pushed by hand stay in memory only.
    m.Reset();
    m.LoadRules();
    for (const AutoLoadEntry& r : c.rules) m.GetRules().push_back(r);
    GetGame().SetSession(c.session == 5 ? 5 : 7);
    EXPECT_EQ(m.FindRule(file, sizeof file), c.result) << c.file;
    EXPECT_STREQ(file, c.file);
  }

  // A rule for other classes is skipped once the player's car has classes.
  Write("V/Stock/car.veh", "Classes=\"Stock\"\nHDVehicle=none\n");
  ASSERT_EQ(GetVehicleList().LoadFrom((dir_ + "/V/").c_str()), 1);
  Field({0});
  GetDynMan().GetSlotById(0)->SetDefinition(0);
  m.Reset();
  m.LoadRules();
  auto& rules = m.GetRules();
  // The car's class is "Stock". The "GT" rule is skipped, and "stock" matches whatever its case
  // and comes before the rule without classes.
  rules = {{"Oval", "GT", 7, "gt"}, {"Oval", "stock", 7, "stock"}, {"Oval", "", 7, "any"}};
  EXPECT_EQ(m.FindRule(file, sizeof file), 0);
  EXPECT_STREQ(file, "stock");
  // A rule with empty classes fits a car of any class, so it is reached once "GT" is passed over.
  rules = {{"Oval", "GT", 7, "gt"}, {"Oval", "", 7, "any"}};
  EXPECT_EQ(m.FindRule(file, sizeof file), 0);
  EXPECT_STREQ(file, "any");

  // AddRule: the matching rule takes the file and the car's classes; another track appends.
  EXPECT_EQ(m.AddRule("new.svm"), 0);
  ASSERT_EQ(m.GetRules().size(), 2u);
  EXPECT_EQ(m.GetRules()[1].file, "new.svm");
  EXPECT_EQ(m.GetRules()[1].classes, "Stock");
  EXPECT_EQ(m.GetFoundFile(), "new.svm");
  // The rule for Road is appended with the current session's class, here 5.
  GetGame().SetSession(5);
  EXPECT_EQ(m.AddRule("road.svm", "Road"), 0);
  ASSERT_EQ(m.GetRules().size(), 3u);
  EXPECT_EQ(m.GetRules()[2].track, "Road");
  EXPECT_EQ(m.GetRules()[2].session, 5);
  EXPECT_EQ(m.GetRules()[2].classes, "Stock");

  // ForgetFile: every match, case ignored; the found file emptied.
  m.AddRule("NEW.SVM", "Road");
  m.ForgetFile("new.svm");
  ASSERT_EQ(m.GetRules().size(), 1u);
  EXPECT_EQ(m.GetRules()[0].file, "gt");
  EXPECT_EQ(m.GetFoundFile(), "");

  // Every change was written: the file holds the one rule left.
  EXPECT_EQ(SetupManager::ReadRules(SetupManager::RulesPath().c_str()).size(), 1u);
}

TEST_F(SetupLibraryTest, RulesFileRoundTripsAndReadsHostileFiles) {
  const std::string path = SetupManager::RulesPath();
  EXPECT_EQ(path, save_ + "Player/Player.gal");
  const std::vector<AutoLoadEntry> rules = {{"Oval", "", 7, "C:\\a b\\x.svm"}, {"Road Course", "Stock GT", 5, "y"}};
  // The format is fixed to the character: texts in quotes, the session number without them,
  // backslashes not doubled, and a blank line after each block.
  EXPECT_EQ(SetupManager::RulesText(rules),
            "AutoLoadEntry\n{\n  Track=\"Oval\"\n  Classes=\"\"\n  Session=7\n  File=\"C:\\a b\\x.svm\"\n}\n\n"
            "AutoLoadEntry\n{\n  Track=\"Road Course\"\n  Classes=\"Stock GT\"\n  Session=5\n  File=\"y\"\n}\n\n");
  SetupManager& m = GetSetupManager();
  m.LoadRules();
  // Changing the list in memory writes nothing; SaveRules does. Reset then drops the list, so the
  // rules compared below can only have come from the file.
  m.GetRules() = rules;
  m.SaveRules();
  m.Reset();
  EXPECT_FALSE(m.AreRulesLoaded());
  m.LoadRules();
  ASSERT_EQ(m.GetRules().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(m.GetRules()[i].track, rules[i].track);
    EXPECT_EQ(m.GetRules()[i].classes, rules[i].classes);
    EXPECT_EQ(m.GetRules()[i].session, rules[i].session);
    EXPECT_EQ(m.GetRules()[i].file, rules[i].file);
  }

  // Missing keys keep their defaults; an unterminated block ends at the next rule; a long
  // value is cut to the line; any case of the key word starts a rule.
  const std::string longValue(500, 'v');
  // Neither of the first two blocks is closed, so each ends where the next key word stands. The
  // last line follows a closing brace and belongs to no rule, which leaves three.
  Write("hostile.gal", "autoloadentry\n{\n  File=\"only\"\n\nAUTOLOADENTRY\n{\n  Track=\"T\"\n  Session=5\n"
                       "AutoLoadEntry\n{\n  Track=\"" + longValue + "\"\n}\n  Track=\"outside\"\n");
  const auto read = SetupManager::ReadRules((dir_ + "/hostile.gal").c_str());
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].file, "only");
  EXPECT_EQ(read[0].track, "");
  // The session is missing from this block and takes the default, 7.
  EXPECT_EQ(read[0].session, 7);
  EXPECT_EQ(read[1].track, "T");
  EXPECT_EQ(read[1].session, 5);
  // Of the 500 characters, fewer than 384 are kept, and the rule itself survives.
  EXPECT_LT(read[2].track.size(), 384u);

  // A gzip file reads the same.
  const std::string gz = dir_ + "/rules.gal";
  gzFile out = gzopen(gz.c_str(), "wb9");
  const std::string text = SetupManager::RulesText(rules);
  gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
  // Closing writes out the rest of the compressed data, so it has to come before the file is read.
  gzclose(out);
  os::FlushPathCache();
  EXPECT_EQ(SetupManager::ReadRules(gz.c_str()).size(), 2u);

  // A failed write leaves the old file.
  const std::string before = test_files::ReadText(path);
  // The list is emptied so that it differs from the file; had the save gone through, the
  // comparison below would fail.
  m.GetRules().clear();
  SetLastingFileFault(LastingFileFault::kWrite);
  m.SaveRules();
  SetLastingFileFault(LastingFileFault::kNone);
  EXPECT_EQ(test_files::ReadText(path), before);
  EXPECT_NE(TakeErrors().find("auto-load rules"), std::string::npos);

  // A profile path giving a ".gal" path of 256 characters uses no file.
  const std::string folder = dir_ + "/" + std::string(250 - dir_.size() - 1, 'p');
  GetPlayerFile().SetPath((folder + "/P.PLR").c_str());
  EXPECT_EQ((folder + "/P.gal").size(), 256u);
  EXPECT_EQ(SetupManager::RulesPath(), "");
  GetPlayerFile().SetPath((folder.substr(0, folder.size() - 1) + "/P.PLR").c_str());
  EXPECT_EQ(SetupManager::RulesPath().size(), 255u);
}

TEST_F(SetupLibraryTest, PrepareFoldersCopiesDefaultsOnce) {
  DemoSaveFolder();
  // Capitals are used on purpose: the folder made is "Oval" and the actions recorded under "Oval"
  // are found, but the rule keeps the track as written, "OVAL".
  Tracks("  SettingsFolder=OVAL\n", DemoActions());
  SetupManager& m = GetSetupManager();
  m.PrepareFolders();
  const std::string oval = Settings() + "Oval\\";
  EXPECT_TRUE(os::DirectoryExists(Settings().c_str()));
  // Road's record names no settings folder, so its folder takes the track's own name. It gets one
  // although it is not the current track.
  EXPECT_TRUE(os::DirectoryExists((Settings() + "Road").c_str()));
  EXPECT_EQ(test_files::ReadText(save_ + "Player/Settings/Oval/OvalRace.svm"), test_files::ReadText(save_ + "OvalRace.svm"));
  EXPECT_EQ(test_files::ReadText(save_ + "Player/Settings/Oval/OvalQualify.svm"), test_files::ReadText(save_ + "OvalQualify.svm"));
  EXPECT_FALSE(os::FileExists((oval + "OvalAI.svm").c_str()));
  ASSERT_EQ(m.GetRules().size(), 1u);
  EXPECT_EQ(m.GetRules()[0].file, oval + "OvalRace.svm");
  EXPECT_EQ(m.GetRules()[0].track, "OVAL");
  // PrepareFolders also leaves the browser in the current track's folder, with the two copies
  // already listed.
  EXPECT_EQ(m.GetFileList().GetSubFolder(), "Oval\\");
  EXPECT_EQ(m.GetFileList().GetFileCount(), 2);

  // A second run copies nothing: a removed copy stays removed.
  std::remove((save_ + "Player/Settings/Oval/OvalQualify.svm").c_str());
  os::FlushPathCache();
  // The rule is not added a second time either, so the call can be repeated without building up
  // duplicates.
  m.PrepareFolders();
  EXPECT_FALSE(os::FileExists((oval + "OvalQualify.svm").c_str()));
  EXPECT_EQ(m.GetRules().size(), 1u);
  EXPECT_EQ(TakeErrors(), "");
}

TEST_F(SetupLibraryTest, PrepareFoldersTranslatesAndKeepsCopiesInside) {
  DemoSaveFolder();
  Write(kSave + std::string("Sub/Deep.svm"), "deep");
  Write(kSave + std::string("Up.svm"), "up");
  // The folder and the file are both translated: "oval" becomes "Oval" and then "Ovale", and
  // "OvalRace.svm" becomes "CourseOvale.svm". Names without an entry, such as "Deep", stay as they
  // are.
  GetDictionary().Add("Oval", "Ovale");
  GetDictionary().Add("OvalRace", "CourseOvale");
  Tracks("  SettingsFolder=oval\n",
         "Circuit_Settings_Folder_Create_Actions\n{\n  Oval\n  {\n    Default=OvalRace.svm\n    Copy=Sub\\Deep.svm\n"
         "    Copy=..\\Save\\Up.svm\n    Other=OvalAI.svm\n  }\n}\n");
  GetSetupManager().PrepareFolders();
  const std::string folder = save_ + "Player/Settings/Ovale/";
  EXPECT_TRUE(os::FileExists((folder + "CourseOvale.svm").c_str()));
  // "Sub\Deep.svm" is read from the subfolder but stored by its last part alone, directly in the
  // track's folder.
  EXPECT_EQ(test_files::ReadText(folder + "Deep.svm"), "deep");
  // Its key is "Other", which is neither "Copy" nor "Default", so the file is not copied.
  EXPECT_FALSE(os::FileExists((folder + "OvalAI.svm").c_str()));
  EXPECT_EQ(test_files::ReadText(folder + "Up.svm"), "up");  // not in "Settings/Save/"
  EXPECT_FALSE(os::DirectoryExists((save_ + "Player/Settings/Save").c_str()));
  EXPECT_EQ(GetSetupManager().GetFileList().GetSubFolder(), "Ovale\\");
}

TEST_F(SetupLibraryTest, BrowsingEscapedNamesAndFolders) {
  SetupFileList list;
  // The scan succeeds and sets the base folder although that folder does not exist yet; Refresh
  // reports its absence.
  EXPECT_TRUE(list.Scan());
  EXPECT_EQ(list.GetBaseFolder(), Settings());
  EXPECT_FALSE(list.Refresh());  // no folder yet
  EXPECT_EQ(list.GetFileCount(), 0);
  // Kept to show that the Refresh below scans exactly once.
  const int scans = list.GetScanCount();

  // A setup saved under a name with unsafe characters is stored escaped and listed as named.
  VehicleSetup s;
  ASSERT_TRUE(os::MakeDirectories((save_ + "Player/Settings/Oval").c_str()));
  ASSERT_EQ(s.Write((Settings() + "Oval\\Fast*Lap?.svm").c_str(), 1), 0);
  os::FlushPathCache();
  // Each unsafe character is stored as "+~" and its two hex digits: "*" is 2a and "?" is 3f.
  EXPECT_TRUE(os::FileExists((save_ + "Player/Settings/Oval/Fast+~2aLap+~3f.svm").c_str()));
  Write(kSave + std::string("Player/Settings/Oval/b.svm"), "x");
  Write(kSave + std::string("Player/Settings/Oval/B.svm"), "x");
  Write(kSave + std::string("Player/Settings/Oval/notes.txt"), "x");
  Write(kSave + std::string("Player/Settings/Oval/Sub/x.svm"), "x");
  Write(kSave + std::string("Player/Settings/Road/x.svm"), "x");
  Write(kSave + std::string("Player/Settings/Dirt/x.svm"), "x");

  EXPECT_TRUE(list.Refresh());
  EXPECT_EQ(list.GetScanCount(), scans + 1);
  // Folders come in name order whatever the order they were made in, and an index past the last
  // gives a null pointer.
  ASSERT_EQ(list.GetFolderCount(), 3);
  EXPECT_STREQ(list.GetFolderName(0), "Dirt");
  EXPECT_STREQ(list.GetFolderName(1), "Oval");
  EXPECT_STREQ(list.GetFolderName(2), "Road");
  EXPECT_EQ(list.GetFolderName(3), nullptr);
  EXPECT_TRUE(list.IsAtTop());
  EXPECT_TRUE(list.EnterFolder("Oval"));
  EXPECT_FALSE(list.IsAtTop());
  EXPECT_EQ(list.GetFullPath(), Settings() + "Oval\\");
  // Files are ordered by character code, so the capitals "B" and "F" come before "b". "notes.txt"
  // is listed as well, since the browser does not filter by extension, while "Sub" counts as a
  // folder only.
  ASSERT_EQ(list.GetFileCount(), 4);
  EXPECT_STREQ(list.GetFileName(0), "B.svm");
  EXPECT_STREQ(list.GetFileName(1), "Fast*Lap?.svm");
  EXPECT_STREQ(list.GetFileName(2), "b.svm");
  EXPECT_STREQ(list.GetFileName(3), "notes.txt");
  EXPECT_EQ(list.GetFileName(-1), nullptr);
  EXPECT_STREQ(list.GetFolderName(0), "Sub");
  EXPECT_TRUE(list.EnterFolder("Sub"));
  EXPECT_EQ(list.GetSubFolder(), "Oval\\Sub\\");
  // GoUp gives false here whether it moves up or is already at the top, so the checks read the
  // position from GetSubFolder and IsAtTop.
  EXPECT_FALSE(list.GoUp());
  EXPECT_EQ(list.GetSubFolder(), "Oval\\");
  EXPECT_FALSE(list.GoUp());
  EXPECT_TRUE(list.IsAtTop());
  EXPECT_FALSE(list.GoUp());
  EXPECT_TRUE(list.IsAtTop());
}

TEST_F(SetupLibraryTest, DisplayNames) {
  SetupManager& m = GetSetupManager();
  m.GetFileList().Scan();
  VehicleSetup& setup = GetVehicleSetup();
  struct Case {
    std::string file;
    bool modified;
    size_t size;
    const char* name;
  };
  // A file below the Settings folder keeps its subfolder and has its escapes undone; one from
  // elsewhere keeps only its own name. The last extension alone is dropped, so "My.Setup.svm"
  // gives "My.Setup". A modified setup gets "*" at the end if it fits: "abcdef" and its terminator
  // fill all 7 bytes of the last case.
  const std::vector<Case> cases = {
      {Settings() + "Oval\\Fast+~2aLap.svm", false, 64, "Oval\\Fast*Lap"},
      {"C:\\elsewhere\\My.Setup.svm", false, 64, "My.Setup"},
      {"", false, 64, " - "},
      {"plain", true, 64, "plain*"},
      {"abcdef.svm", true, 7, "abcdef"},  // no room for the mark
  };
  for (const Case& c : cases) {
    m.Reset();
    // Reset comes first in each case, so the list is scanned again to have the base folder that
    // names are shortened against.
    m.GetFileList().Scan();
    m.SetCurrentFile(c.file);
    setup.modified = c.modified;
    char name[64];
    // Starts as the opposite of the expected value, so the check fails if the call does not write
    // it.
    bool modified = !c.modified;
    m.GetDisplayName(name, c.size, &modified);
    EXPECT_STREQ(name, c.name) << c.file;
    EXPECT_EQ(modified, c.modified);
  }
  // The setup is shared by the whole process, so the flag is not left set for later tests.
  setup.modified = false;
}

// The player's car from the demo definitions, in a race with three cars.
class PlayerSetupTest : public SetupLibraryTest {
 protected:
  void SetUp() override {
    // The base part has to run first, as the steps below write into the folders it makes and fill
    // the lists and slots it resets.
    SetupLibraryTest::SetUp();
    ASSERT_GT(GetVehicleList().LoadFrom((std::string(VORTREK_DEMO_DIR) + "/Vehicles/").c_str()), 0);
    DemoSaveFolder();
    Tracks("  SettingsFolder=Oval\n", DemoActions());
    Field({0, 1, 1});
    const char* cars[3] = {"CAR03", "CAR08", "CAR11"};
    for (int id = 0; id < 3; ++id) GetDynMan().GetSlotById(id)->SetDefinitionByPrefix(cars[id]);
    const VehicleDefinition* d = GetVehicleList().GetDefinition(GetDynMan().GetSlotById(0)->GetDefinitionIndex());
    ASSERT_NE(d, nullptr);
    ASSERT_FALSE(d->physicsFile.empty()) << d->filePath;
    TakeErrors();  // the pace car's physics file lies in the vehicles folder, not set here
  }
  // Tells which source set the car: 8 comes from "OvalRace.svm" and 6 from the car's own defaults.
  int Spring() const { return GetVehicleSetup().Wheel(0, VS::kSpring).index; }
};

TEST_F(PlayerSetupTest, ChooseForPlayerLoadsTheRulesFile) {
  SetupManager& m = GetSetupManager();
  // Must come before ChooseForPlayer: it makes the rule and the copied setup that the choice then
  // finds.
  m.PrepareFolders();
  m.ChooseForPlayer(0);
  const std::string temporary = SetupManager::TemporaryPath();
  EXPECT_EQ(temporary, save_ + "Player/tempGarage.svm");
  // The chosen file is copied to the temporary one and the slot is given the copy, while the
  // manager goes on naming the original. Later changes can so be kept without touching the
  // player's file.
  EXPECT_EQ(test_files::ReadText(temporary), test_files::ReadText(save_ + "OvalRace.svm"));
  EXPECT_EQ(GetDynMan().GetSlotById(0)->GetSetupFile(), temporary);
  EXPECT_EQ(m.GetCurrentFile(), Settings() + "Oval\\OvalRace.svm");
  EXPECT_EQ(Spring(), 8);  // OvalRace.svm's front spring
  EXPECT_FALSE(GetVehicleSetup().modified);
  char name[64];
  m.GetDisplayName(name, sizeof name, nullptr);
  EXPECT_STREQ(name, "Oval\\OvalRace");

  // Every slot: the others get the default setup.
  m.ChooseForPlayer(-1);
  EXPECT_EQ(GetDynMan().GetSlotById(1)->GetSetupFile(), save_ + "OvalAI.svm");
  EXPECT_EQ(GetDynMan().GetSlotById(2)->GetSetupFile(), save_ + "OvalAI.svm");

  // A rule naming a missing file is forgotten and the car gets no setup.
  std::remove((save_ + "Player/Settings/Oval/OvalRace.svm").c_str());
  os::FlushPathCache();
  m.ChooseForPlayer(0);
  EXPECT_TRUE(m.GetRules().empty());
  EXPECT_EQ(m.GetCurrentFile(), "");
  // The temporary file goes too, so the car cannot pick up the setup left from the choice before.
  EXPECT_FALSE(os::FileExists(temporary.c_str()));
  EXPECT_EQ(Spring(), 6);  // the car's default
}

TEST_F(PlayerSetupTest, LoadSaveAndSliders) {
  SetupManager& m = GetSetupManager();
  m.GetFileList().Scan();
  const std::string race = save_ + "OvalRace.svm";
  // With true as the second argument the file is also recorded as the track's auto-load rule, as
  // the rule checked below shows.
  EXPECT_EQ(m.Load(race.c_str(), true), 0);
  EXPECT_EQ(Spring(), 8);
  EXPECT_EQ(m.GetCurrentFile(), race);
  EXPECT_EQ(test_files::ReadText(SetupManager::TemporaryPath()), test_files::ReadText(race));
  ASSERT_EQ(m.GetRules().size(), 1u);
  EXPECT_EQ(m.GetRules()[0].file, race);
  EXPECT_STREQ(GetVehicleSetup().estimateValues[0], "N/A");
  // The spring was 8 before this call and is 6 after it: the car's defaults are put in first, and
  // a missing file then adds nothing to them.
  EXPECT_EQ(m.Load((dir_ + "/missing.svm").c_str(), true), 1);
  EXPECT_EQ(Spring(), 6);  // the .hdv's values stay

  // Save of an unmodified setup writes the file and records it.
  GetVehicleSetup().modified = false;
  const std::string saved = Settings() + "Saved.svm";
  ASSERT_TRUE(os::MakeDirectories((save_ + "Player/Settings").c_str()));
  EXPECT_EQ(m.Save(saved.c_str(), true), 0);
  EXPECT_TRUE(os::FileExists(saved.c_str()));
  EXPECT_EQ(m.GetCurrentFile(), saved);
  // Saving with true changes the rule that Load made, so it now names the saved file.
  EXPECT_EQ(m.GetRules()[0].file, saved);

  // A slider setup saved and loaded again gives the same indices and sliders.
  ASSERT_EQ(m.Load(race.c_str(), false), 0);
  VehicleSetup& s = GetVehicleSetup();
  s.SetBasicValue(2, 0.75f);
  s.SetBasicValue(1, 0.25f);
  // A copy is needed because `s` refers to the shared setup, which the Load below overwrites.
  const VehicleSetup made = s;
  EXPECT_EQ(m.Save(saved.c_str(), false), 0);
  ASSERT_EQ(m.Load(saved.c_str(), false), 0);
  for (int w = 0; w < 4; ++w)
    for (int r = 0; r < VS::kWheelRecords; ++r) EXPECT_EQ(s.Wheel(w, r).index, made.Wheel(w, r).index) << w << r;
  for (int r = 0; r < VS::kGeneralRecords; ++r) EXPECT_EQ(s.general[r].index, made.general[r].index) << r;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.sliders[i], made.sliders[i]);
  EXPECT_EQ(s.custom, 0);
  // The baseline is the car's default, not the file's.
  EXPECT_EQ(s.Wheel(0, VS::kSpring).baseline, 6);

  // SaveTemporary keeps the modified flag.
  s.modified = true;
  // Only the temporary file is written, so the player's own file still lacks the changes and the
  // setup goes on counting as modified.
  EXPECT_EQ(m.SaveTemporary(), 0);
  EXPECT_TRUE(s.modified);

  // Without a car driven here Load gives 1.
  Field({1, 1});
  EXPECT_EQ(m.Load(race.c_str(), false), 1);
  // The tyre brands are not loaded here; nothing else was an error.
  std::istringstream lines(TakeErrors());
  // SetUp emptied the log, so these lines cover this whole test, and each must be about tires to
  // pass.
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line.find("tire") != std::string::npos) << line;
}

}  // namespace
