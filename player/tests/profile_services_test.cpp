// Profile services: profiles found, created and opened under the save folder, the
// lifecycle's trace lines, the paths inside a profile, game modes and race lengths, allowed
// aids, the vehicle choice around a network session and the message loop's sleep.
#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/util/lasting_file.h"
#include "engine/util/tests/temp_folder.h"
#include "net/netcomm.h"
#include "player/plrfile.h"
#include "player/tests/profile_texts.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/trace_log.h"
#include "tests/unit_support/test_files.h"
#include "vehicles/dynman.h"

namespace fs = std::filesystem;

namespace {

// Runs the process-wide player file against a temporary save folder and checks what it leaves in
// memory and on disk. The fixture points the configuration's save and log folders into that folder
// and starts with default settings and no profile path. Each test then creates, opens or describes
// a profile through the shared object and reads back keys, paths, return codes or files. The
// configuration, net role, game database, trace log and profile outlive a test, so TearDown puts
// them back or clears them. Shared state that a new test changes beyond these has to be reset by
// that test itself.
class ProfileServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before anything in the test can write a text key, because ResetToDefaults leaves those
    // keys as they are.
    texts_.Take();
    GetGame().SetPhase(kPhaseEnter);
    savedSaveDir_ = GetConfig().GetSaveDir();
    savedLogDir_ = GetConfig().GetLogDir();
    save_ = tmp_ / "Save";
    fs::create_directories(save_);
    // The trailing slash matters: expected profile paths below are the save folder, this one slash
    // and then the profile's folder.
    GetConfig().SetSaveDir((save_ + "/").c_str());
    // The trace goes beside the save folder, not into it, so ReadTrace finds it at the top of the
    // temporary folder.
    GetConfig().SetLogDir((tmp_.Path() + "/").c_str());
    profile().ResetToDefaults();
    profile().SetPath("");
  }
  void TearDown() override {
    // A failed ASSERT leaves a test before its own reset of the fault, and later tests would then
    // be unable to save.
    SetLastingFileFault(LastingFileFault::kNone);
    GetTraceLog().Close();
    GetNetComm().SetRoleForTest(false, false, false);
    GetNetComm().SetMultiplayerNameForTest("");
    GetGameDatabase().Clear();
    profile().ResetToDefaults();
    profile().SetPath("");
    profile().SetPlayerless(false);
    // Taking a flag also lowers it, so this loop drains the flags that Enter raised and the next
    // test starts with none up.
    for (int i = 0; i < PlayerFile::kNewProfileFlags; ++i) profile().TakeNewProfileFlag(i);
    GetConfig().SetSaveDir(savedSaveDir_.c_str());
    GetConfig().SetLogDir(savedLogDir_.c_str());
    texts_.Restore();
  }
  static PlayerFile& profile() { return GetPlayerFile(); }
  // The size passed includes the terminator, so names of up to 63 characters come back whole.
  std::string ProfileName() {
    char name[64];
    profile().GetProfileName(name, sizeof name);
    return name;
  }
  // Sets the file's modification time, seconds since the epoch.
  static void Touch(const std::string& path, long seconds) {
    // Access and modification time get the same value in whole seconds.
    utimbuf times{seconds, seconds};
    // A fatal assertion in a helper only returns from the helper, so the calling test carries on
    // after a failure here.
    ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
  }
  // Walks every depth and lists folders as well as files, so even a stray empty folder shows up in
  // a comparison.
  std::vector<std::string> SaveFolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(save_)) names.push_back(entry.path().string());
    return names;
  }

  TempFolder tmp_;
  std::string save_;
  ProfileTexts texts_;
  std::string savedSaveDir_;
  std::string savedLogDir_;
};

TEST_F(ProfileServicesTest, WithoutProfilesEnterCreatesPlayerAndFlagsItNew) {
  // The save folder is still empty, so Enter finds nothing to open and has to make the profile,
  // its file and its Settings folder.
  EXPECT_EQ(profile().Enter(), 0);
  EXPECT_TRUE(fs::is_regular_file(save_ + "/Player/Player.PLR"));
  EXPECT_TRUE(fs::is_directory(save_ + "/Player/Settings"));
  EXPECT_EQ(ProfileName(), "Player");
  EXPECT_TRUE(profile().IsNewProfile(0));
  // The first take reports the flag and lowers it, so the second returns false. The flags are
  // separate: flag 1 is still up afterwards.
  EXPECT_TRUE(profile().TakeNewProfileFlag(0));
  EXPECT_FALSE(profile().TakeNewProfileFlag(0));
  EXPECT_TRUE(profile().IsNewProfile(1));
  EXPECT_TRUE(profile().IsNewProfile(PlayerFile::kStandInProfileFlag));
  // The number of flags is one past the last valid index, and such an index reads as not new.
  EXPECT_FALSE(profile().IsNewProfile(PlayerFile::kNewProfileFlags));
  // The new profile is a saved, loadable one.
  EXPECT_EQ(profile().Load(), 0);
}

// The choice goes by modification time, not by name or order of creation. With 1000 against 2000
// Beta opens; with 3000 against 2000 Alpha does, though it was created first.
TEST_F(ProfileServicesTest, TheProfileWrittenLastIsOpenedFirst) {
  ASSERT_EQ(profile().Create("Alpha"), 0);
  ASSERT_EQ(profile().Create("Beta"), 0);
  const std::string alpha = save_ + "/Alpha/Alpha.PLR";
  const std::string beta = save_ + "/Beta/Beta.PLR";
  struct Case {
    long alphaTime, betaTime;
    const char* opened;
  };
  const Case cases[] = {{1000, 2000, "Beta"}, {3000, 2000, "Alpha"}};
  for (const Case& c : cases) {
    Touch(alpha, c.alphaTime);
    Touch(beta, c.betaTime);
    // Without this, the name read back could be the one left by the previous round or by Create.
    profile().SetPath("");
    EXPECT_EQ(profile().LoadFirstProfile(), 0);
    EXPECT_EQ(ProfileName(), c.opened);
    // Opening a profile that is already on disk leaves flag 0 down, unlike Enter on an empty save
    // folder.
    EXPECT_FALSE(profile().IsNewProfile(0));
  }
}

TEST_F(ProfileServicesTest, OpenTakesANameOrAFullPath) {
  ASSERT_EQ(profile().Create("Alpha"), 0);
  // The 4 is saved in Alpha's file before Beta's creation puts the live key back to its default,
  // so opening Alpha has to bring it back from disk.
  profile().game.difficulty.Set(4);
  ASSERT_EQ(profile().Save(), 0);
  ASSERT_EQ(profile().Create("Beta"), 0);
  EXPECT_EQ(profile().game.difficulty.Get(), profile().game.difficulty.GetDefault());

  EXPECT_EQ(profile().Open("Alpha"), 0);
  // A bare name is expanded to a path with a backslash before the file name, while the file itself
  // is reached on disk as Alpha/Alpha.PLR. Code that splits such paths must accept both
  // separators.
  EXPECT_STREQ(profile().GetPath(), (save_ + "/Alpha\\Alpha.PLR").c_str());
  EXPECT_EQ(profile().game.difficulty.Get(), 4);

  // A full path is kept exactly as passed in, and the profile's name is then derived from it.
  const std::string full = PlayerFile::ProfileFilePath("Beta");
  EXPECT_EQ(profile().Open(full.c_str()), 0);
  EXPECT_STREQ(profile().GetPath(), full.c_str());
  EXPECT_EQ(ProfileName(), "Beta");

  EXPECT_EQ(profile().Open("Gamma"), -1);  // no such profile
}

TEST_F(ProfileServicesTest, UnsafeNamesMakeNoProfile) {
  ASSERT_EQ(profile().Create("Alpha"), 0);
  // Taken after Alpha exists, so the later comparison shows anything a refused name added or
  // removed.
  const std::vector<std::string> before = SaveFolderEntries();
  // Covers null, empty, the two dot names, both kinds of separator and a drive colon. Create and
  // Open must both refuse each one with -1.
  const char* names[] = {nullptr, "", ".", "..", "a\\b", "..\\x", "a/b", "../x", "c:d"};
  for (const char* name : names) {
    // Building a string from a null pointer is undefined, so the null case gets a printable label.
    const std::string shown = name != nullptr ? name : "(null)";
    EXPECT_EQ(profile().Create(name), -1) << shown;
    EXPECT_EQ(profile().Open(name), -1) << shown;
    // A refused name must also leave the current profile in place, not just return an error.
    EXPECT_EQ(ProfileName(), "Alpha") << shown;
  }
  EXPECT_EQ(SaveFolderEntries(), before);
  // The parent-folder names would land beside the save folder, where SaveFolderEntries does not
  // look, so that spot is checked separately.
  EXPECT_FALSE(fs::exists(tmp_ / "x"));
}

std::string ReadTrace(const TempFolder& tmp) {
  // Closed before reading, so that lines still held by the log are in the file.
  GetTraceLog().Close();
  return test_files::ReadText(tmp / "trace.txt");
}

TEST_F(ProfileServicesTest, LifecycleTracesItsStepsAndSetupFailsWhenTheLoadFails) {
  GetTraceLog().ParseCommandLine("trace=2");
  EXPECT_EQ(profile().Enter(), 0);
  EXPECT_EQ(profile().Setup(), 0);
  profile().Restart();
  profile().Post();
  const std::string trace = ReadTrace(tmp_);
  const char* expected[] = {
      "Entered PlayerFile::Enter()",  "Entered PlayerFile::Setup()",
      "About to Save PlrFile",        "Save complete, about to Load PlrFile",
      "Load complete",                "Entered PlayerFile::Restart()",
      "Entered PlayerFile::Post()",   "Attempting to save to",
  };
  size_t at = 0;
  for (const char* line : expected) {
    // Each search starts where the last text was found, which checks the order while allowing
    // other lines in between. Keeping the start of the match rather than its end is enough because
    // no expected text begins another.
    const size_t found = trace.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " after position " << at << " of\n" << trace;
    at = found;
  }

  // A new profile whose file could not be written: Setup cannot load it.
  SetLastingFileFault(LastingFileFault::kWrite);
  // Create reports success although the write failed: the profile is current in memory, and only
  // the missing file shows the failure.
  ASSERT_EQ(profile().Create("Broken"), 0);
  EXPECT_FALSE(fs::exists(save_ + "/Broken/Broken.PLR"));
  // Setup saves and then loads. The save fails under the fault, so there is no file to load and
  // the result is 1.
  EXPECT_EQ(profile().Setup(), 1);
  SetLastingFileFault(LastingFileFault::kNone);
  // The same call now writes the file itself before loading it, so a profile whose first save
  // failed recovers without being created again.
  EXPECT_EQ(profile().Setup(), 0);
  EXPECT_TRUE(fs::exists(save_ + "/Broken/Broken.PLR"));
}

// Alpha is not created here: the getters work from the path text, the vehicle key and the
// equal-cars key.
TEST_F(ProfileServicesTest, PathsInsideTheProfile) {
  PlayerFile& p = profile();
  p.SetPath((save_ + "/Alpha\\Alpha.PLR").c_str());
  // The profile folder is the path up to and including its last separator, so callers can append a
  // file name directly.
  const std::string folder = save_ + "/Alpha\\";
  char out[512];
  struct Case {
    const char* what;
    // When true, the settings folder is shared by all cars; when false, a subfolder named after
    // the vehicle file is added.
    bool carEqual;
    const char* vehicle;
    std::string expected;
  };
  // The short name is the first four characters of the file name: "abcdefg.veh" gives "abcd", so
  // the settings folder ends in "Settings\abcd\". The cut does not stop at the extension, so
  // "ab.veh" gives "ab.v". Either separator ends the folder part, and a name without a folder is
  // used whole.
  const Case cases[] = {
      {"folder", false, "Vehicles\\Stock\\abcdefg.veh", folder},
      {"championship", false, "Vehicles\\Stock\\abcdefg.veh", folder + "Championship.bch"},
      {"subfolder", true, "Vehicles\\Stock\\abcdefg.veh", "Settings"},
      {"subfolder", false, "Vehicles\\Stock\\abcdefg.veh", "Settings\\abcd"},
      {"subfolder", false, "Vehicles/Stock/ab.veh", "Settings\\ab.v"},
      {"settings", true, "Vehicles\\Stock\\abcdefg.veh", folder + "Settings\\"},
      {"settings", false, "Vehicles\\Stock\\abcdefg.veh", folder + "Settings\\abcd\\"},
      {"short", false, "Vehicles\\Stock\\abcdefg.veh", "abcd"},
      {"file", false, "Vehicles\\Stock\\abcdefg.veh", "abcdefg.veh"},
      {"file", false, "abcdefg.veh", "abcdefg.veh"},
  };
  for (const Case& c : cases) {
    p.game.playerCarEqual.Set(c.carEqual);
    p.driver.vehicleFile.Set(c.vehicle);
    const std::string what = c.what;
    // Cleared so that a getter that writes nothing cannot pass on the previous case's text.
    out[0] = '\0';
    int result = 0;
    if (what == "folder") result = p.GetProfileFolder(out, sizeof out);
    if (what == "championship") result = p.GetChampionshipPath(out, sizeof out);
    if (what == "subfolder") p.GetSettingsSubfolder(out, sizeof out);
    if (what == "settings") result = p.GetSettingsFolder(out, sizeof out);
    // This getter returns a bool, mapped here to 0 or -1 to share the check below. The two getters
    // without a result leave the 0 as it is.
    if (what == "short") result = p.GetVehicleShortName(out, sizeof out) ? 0 : -1;
    if (what == "file") p.GetVehicleFileName(out, sizeof out);
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(out, c.expected) << c.what << " " << c.vehicle << " " << c.carEqual;
  }
  // An empty vehicle file has no short name: the getter returns false and leaves an empty string.
  p.driver.vehicleFile.Set("");
  EXPECT_FALSE(p.GetVehicleShortName(out, sizeof out));
  EXPECT_STREQ(out, "");
  // A zero size or a null buffer is refused with -1.
  EXPECT_EQ(p.GetProfileFolder(out, 0), -1);
  EXPECT_EQ(p.GetProfileFolder(nullptr, sizeof out), -1);
  EXPECT_EQ(p.GetFilePath(out, sizeof out), 0);
  EXPECT_EQ(out, save_ + "/Alpha\\Alpha.PLR");

  struct NameCase {
    const char* path;
    const char* multiplayerName;
    size_t size;
    const char* name;
  };
  // The name is the file name without its extension, whatever the case of ".PLR", unless a
  // multiplayer name is set, which wins. A buffer of 4 holds three characters and the terminator,
  // hence "Alp".
  const NameCase names[] = {
      {"/x/Alpha\\Alpha.PLR", "", 64, "Alpha"},
      {"/x/Player/PLAYER.plr", "", 64, "PLAYER"},
      {"/x/Alpha\\Alpha.PLR", "Racer Joe", 64, "Racer Joe"},
      {"/x/Alpha\\Alpha.PLR", "", 4, "Alp"},
      {"", "", 64, "Player"},  // before any profile
  };
  for (const NameCase& c : names) {
    p.SetPath(c.path);
    GetNetComm().SetMultiplayerNameForTest(c.multiplayerName);
    p.GetProfileName(out, c.size);
    EXPECT_STREQ(out, c.name) << c.path << " " << c.multiplayerName;
  }
}

// Index 0 of the per-mode arrays is the current set, and the other indexes belong to the modes.
// Selecting a mode copies its entries into index 0.
TEST_F(ProfileServicesTest, SelectGameModeCopiesTheModesSettings) {
  PlayerFile& p = profile();
  PlayerFile::Game& g = p.game;
  struct Case {
    int mode;
    bool accepted;
    int raceSession;   // after the call, "Race Session" was 4 before
    int settingsType;  // after the call, "Settings Type" was 3 before
  };
  // An accepted mode also becomes the settings type. The refused modes 0 and 9 leave the session
  // at 4 and the type at 3.
  const Case cases[] = {{2, true, 7, 2}, {1, true, 1, 1}, {4, true, 4, 4}, {0, false, 4, 3}, {9, false, 4, 3}};
  for (const Case& c : cases) {
    p.ResetToDefaults();
    g.raceSession.Set(4);
    g.settingsType.Set(3);
    // The remainder keeps mode 9 inside the array. Where it lands on index 0, the later Set(1) on
    // that entry overrides it, so that line has to stay after this one.
    g.opponents[c.mode % PlayerFile::kGameModes].Set(42);  // clamped to 9 on the way
    p.raceConditions.weather[2].Set(3);
    p.mechanicalFailures.failureRate[2].Set(0);
    g.fuelConsumptionMultiplier[2].Set(2);
    g.allowedVehicles[0].Set("current");
    g.allowedVehicles[2].Set("quick");
    g.opponents[0].Set(1);
    EXPECT_EQ(p.SelectGameMode(c.mode), c.accepted) << c.mode;
    EXPECT_EQ(g.raceSession.Get(), c.raceSession) << c.mode;
    EXPECT_EQ(g.settingsType.Get(), c.settingsType) << c.mode;
    // The allowed vehicles are not among the copied settings: even mode 2, whose own entry is
    // "quick", leaves "current" in place.
    EXPECT_STREQ(g.allowedVehicles[0].Get(), "current") << c.mode;
    // A refused mode must copy nothing, not just return false.
    if (!c.accepted) {
      EXPECT_EQ(g.opponents[0].Get(), 1) << c.mode;
      EXPECT_EQ(p.raceConditions.weather[0].Get(), p.raceConditions.weather[0].GetDefault()) << c.mode;
    }
  }
  // Every one of the quick race's nineteen settings reaches "CURNT ".
  p.ResetToDefaults();
  // Only index 2 is written from here on; index 0 still holds the defaults from the reset.
  p.mechanicalFailures.failureRate[2].Set(0);
  p.raceConditions.runSessions[2].Set(1);
  p.raceConditions.reconnaissance[2].Set(1);
  p.raceConditions.gridWalkthrough[2].Set(1);
  p.raceConditions.formationLap[2].Set(0);
  p.raceConditions.unsportsmanlikeSensitivitity[2].Set(0.25f);
  p.raceConditions.flagRules[2].Set(1);
  p.raceConditions.weather[2].Set(3);
  p.raceConditions.ambientTempFahr[2].Set(95);
  p.raceConditions.timeScaledWeather[2].Set(false);
  // These 7 laps, 80 laps and 45 minutes do not last in index 0, because selecting the mode also
  // applies the race length, which replaces all three.
  g.qualifyLaps[2].Set(7);
  g.raceLaps[2].Set(80);
  g.raceTime[2].Set(45);
  g.raceLength[2].Set(0.5f);
  g.opponents[2].Set(42);
  g.fuelConsumptionMultiplier[2].Set(3);
  g.tireWearMultiplier[2].Set(2);
  g.allVehiclesEqual[2].Set(1);
  g.speedCompensation[2].Set(7);
  ASSERT_TRUE(p.SelectGameMode(2));
  EXPECT_EQ(p.mechanicalFailures.failureRate[0].Get(), 0);
  EXPECT_EQ(p.raceConditions.runSessions[0].Get(), 1);
  EXPECT_EQ(p.raceConditions.reconnaissance[0].Get(), 1);
  EXPECT_EQ(p.raceConditions.gridWalkthrough[0].Get(), 1);
  EXPECT_EQ(p.raceConditions.formationLap[0].Get(), 0);
  EXPECT_FLOAT_EQ(p.raceConditions.unsportsmanlikeSensitivitity[0].Get(), 0.25f);
  EXPECT_EQ(p.raceConditions.flagRules[0].Get(), 1);
  EXPECT_EQ(p.raceConditions.weather[0].Get(), 3);
  EXPECT_EQ(p.raceConditions.ambientTempFahr[0].Get(), 95);
  EXPECT_FALSE(p.raceConditions.timeScaledWeather[0].Get());
  EXPECT_FLOAT_EQ(g.raceLength[0].Get(), 0.5f);
  EXPECT_EQ(g.opponents[0].Get(), 9);
  EXPECT_EQ(g.fuelConsumptionMultiplier[0].Get(), 3);
  EXPECT_EQ(g.tireWearMultiplier[0].Get(), 2);
  EXPECT_EQ(g.allVehiclesEqual[0].Get(), 1);
  EXPECT_EQ(g.speedCompensation[0].Get(), 7);
  // Without a "SeasonRaces" entry the race length leaves 2, 5 and 15.
  EXPECT_EQ(g.qualifyLaps[0].Get(), 2);
  EXPECT_EQ(g.raceLaps[0].Get(), 5);
  EXPECT_EQ(g.raceTime[0].Get(), 15);
}

TEST_F(ProfileServicesTest, RaceLengthScalesTheScenesSeasonRace) {
  PlayerFile& p = profile();
  PlayerFile::Game& g = p.game;
  struct Case {
    const char* entry;  // the scene's "SeasonRaces" values ("" : no entry)
    double fraction;
    float raceLength;  // the current "Race Length", used by a negative fraction
    int qualifyLaps, raceLaps, raceTime;
  };
  // With a negative fraction the current race length is used: 200 laps at 0.1 give 20, while 20
  // laps would give 2 and are raised to 3. A fraction of 0.5 turns 20 laps into 10 and a time of
  // 120 into 60. Values the entry does not list fall back to 2, 5 and 15.
  const Case cases[] = {
      {"RaceLaps=200", -1.0, 0.1f, 2, 20, 15},
      {"RaceLaps=20", -1.0, 0.1f, 2, 3, 15},  // at least 3 laps
      {"RaceLaps=20", 0.5, 0.1f, 2, 10, 15},
      {"RaceTime=120", 0.5, 0.1f, 2, 5, 60},
      {"QualifyLaps=8\nRaceLaps=100\nRaceTime=90", 1.0, 0.1f, 8, 100, 90},
      {"QualifyLaps=99\nRaceLaps=99999", 1.0, 0.1f, 24, 32767, 15},  // each clamped to its key
      {"RaceTime=2147483647", 1.0, 0.1f, 2, 5, 2147483647},
      {"", 0.5, 0.1f, 2, 5, 15},
  };
  for (const Case& c : cases) {
    GetGameDatabase().Clear();
    if (c.entry[0] != '\0') {
      const std::string text = std::string("SeasonRaces\n{\n  Oval\n  {\n") + c.entry + "\n  }\n}\n";
      ASSERT_TRUE(GetGameDatabase().LoadText(text.c_str(), "test.gdb"));
    }
    p.scene.sceneDescription.Set("Oval");
    g.raceLength[0].Set(c.raceLength);
    // 12, 50 and 500 match no expected result, so the fallback values must have been written by
    // the call and not left over.
    g.qualifyLaps[0].Set(12);
    g.raceLaps[0].Set(50);
    g.raceTime[0].Set(500);
    p.ApplyRaceLength(c.fraction);
    EXPECT_EQ(g.qualifyLaps[0].Get(), c.qualifyLaps) << c.entry << " x" << c.fraction;
    EXPECT_EQ(g.raceLaps[0].Get(), c.raceLaps) << c.entry << " x" << c.fraction;
    EXPECT_EQ(g.raceTime[0].Get(), c.raceTime) << c.entry << " x" << c.fraction;
  }
  // Another scene's entry is not this scene's.
  p.scene.sceneDescription.Set("Road");
  p.ApplyRaceLength(1.0);
  EXPECT_EQ(g.raceLaps[0].Get(), 5);
}

TEST_F(ProfileServicesTest, AllowedAidsFollowTheModesBitSets) {
  PlayerFile& p = profile();
  p.multiplayer.multiAllowedAids.Set(0x2);   // aid 1 only
  p.game.schoolAllowedAids.Set(0x4);         // aid 2 only
  struct Case {
    int mode, aid;
    bool allowed;
  };
  // Modes 5 and 6 each read their own bit set, and the other modes listed allow any aid. The aid
  // number wraps at 32: aid 33 tests bit 1, which 0x2 has, and aid 34 tests bit 2, which 0x4 has.
  const Case cases[] = {
      {5, 1, true}, {5, 0, false}, {5, 33, true}, {5, 2, false},
      {6, 2, true}, {6, 1, false}, {6, 34, true},
      {0, 0, true}, {1, 5, true}, {2, 0, true}, {4, 7, true}, {7, 3, true}, {8, 9, true},
  };
  for (const Case& c : cases) {
    p.game.settingsType.Set(c.mode);
    EXPECT_EQ(p.IsDrivingAidAllowed(c.aid), c.allowed) << "mode " << c.mode << " aid " << c.aid;
  }
  // Setting acts in multiplayer only.
  p.game.settingsType.Set(6);
  p.SetDrivingAidAllowed(0, true);
  EXPECT_EQ(p.multiplayer.multiAllowedAids.Get(), 0x2);
  p.game.settingsType.Set(5);
  p.SetDrivingAidAllowed(32, true);  // bit 0
  // Traced: 0x2 gains bit 0 from aid 32 and becomes 0x3, then loses bit 1 here, leaving 0x1.
  p.SetDrivingAidAllowed(1, false);
  EXPECT_EQ(p.multiplayer.multiAllowedAids.Get(), 0x1);
  // Bit 31 is the top of a 32-bit set, where a sign could upset the test of the bit.
  p.SetDrivingAidAllowed(31, true);
  EXPECT_TRUE(p.IsDrivingAidAllowed(31));
  EXPECT_EQ(p.game.schoolAllowedAids.Get(), 0x4);
}

TEST_F(ProfileServicesTest, VehicleChoiceAndAllowedVehicles) {
  PlayerFile& p = profile();
  p.driver.vehicleFile.Set("Vehicles\\A.veh");
  p.graphics.paintSchemeIndex.Set(3);
  p.RestoreVehicleChoice();  // nothing saved
  EXPECT_STREQ(p.driver.vehicleFile.Get(), "Vehicles\\A.veh");
  EXPECT_EQ(p.graphics.paintSchemeIndex.Get(), 3);

  // The choice is parked in the profile's multiplayer keys. Restoring empties the stored file
  // name, and with nothing stored a restore changes nothing, as the call above shows.
  p.SaveVehicleChoice();
  p.driver.vehicleFile.Set("Vehicles\\B.veh");
  p.graphics.paintSchemeIndex.Set(9);
  p.RestoreVehicleChoice();
  EXPECT_STREQ(p.driver.vehicleFile.Get(), "Vehicles\\A.veh");
  EXPECT_EQ(p.graphics.paintSchemeIndex.Get(), 3);
  EXPECT_STREQ(p.multiplayer.previousVehicleFile.Get(), "");

  p.game.allowedVehicles[3].Set("AND: Korvan");
  char out[8];
  // The size here counts characters without the terminator: 5 yields all of "AND: " and needs six
  // bytes. This differs from GetProfileName, where the size includes the terminator.
  p.GetAllowedVehicles(3, out, 5);
  EXPECT_STREQ(out, "AND: ");
  // An index beyond the modes empties the buffer instead of leaving the old text.
  p.GetAllowedVehicles(9, out, 5);
  EXPECT_STREQ(out, "");
}

TEST_F(ProfileServicesTest, MessageLoopSleepAndCommandLine) {
  struct Case {
    bool network, host, dedicated;
    int sleepKey;
    int sleep;
  };
  // The network role is decided first: a dedicated server gives -1 and a host 0, whatever the key
  // says. Otherwise the key's own value is returned, -1 included.
  const Case cases[] = {
      {true, true, true, 100, -1},    // dedicated server
      {true, true, false, 100, 0},    // multiplayer host
      {true, false, false, 100, 100}, // multiplayer client
      {false, false, false, -1, -1},
      {false, false, false, 100, 100},
  };
  for (const Case& c : cases) {
    GetNetComm().SetRoleForTest(c.network, c.host, c.dedicated);
    profile().game.inactiveSleepTime.Set(c.sleepKey);
    EXPECT_EQ(profile().GetMessageLoopSleep(), c.sleep) << c.network << c.host << c.dedicated << " " << c.sleepKey;
  }

  struct Line {
    const char* text;
    bool playerless;
    bool telemetry;
  };
  // The first option is found in any case and even behind a dash. The telemetry option is not
  // accepted in the middle of a word, so "x+gentelem" requests nothing.
  const Line lines[] = {
      {"trace=2 skipoptions", false, false},
      {"trace=2 PlayerNo", true, false},
      {"-PLAYERNO", true, false},
      {"+gentelem", false, true},
      {"x+gentelem", false, false},
  };
  for (const Line& l : lines) {
    // Both states are cleared first, so an option from an earlier line cannot count for this one.
    profile().SetPlayerless(false);
    GetDynMan().SetTelemetryState(DynMan::kTelemetryOff);
    profile().ParseCommandLine(l.text);
    EXPECT_EQ(profile().IsPlayerless(), l.playerless) << l.text;
    EXPECT_EQ(GetDynMan().GetTelemetryState() == DynMan::kTelemetryRequested, l.telemetry) << l.text;
  }
  // TearDown does not touch the telemetry state, so it is switched off here for the tests that
  // follow.
  GetDynMan().SetTelemetryState(DynMan::kTelemetryOff);
}

}  // namespace
