// The profile file: its exact text, reading in any order with clamping, Load's steps and
// the safe save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/util/lasting_file.h"
#include "engine/util/tests/temp_folder.h"
#include "net/netcomm.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "player/tests/profile_test_files.h"
#include "shell/game.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"

namespace {

// The ASSERT returns from this helper only, so a failed open marks the test failed while the
// caller carries on. gzclose writes out what zlib still buffers, so the file is complete only once
// this returns.
void WriteGzip(const std::string& path, const std::string& bytes) {
  gzFile gz = gzopen(path.c_str(), "wb6");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(gz);
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Splits at each line feed and drops it. Blank lines stay as empty strings, and the line feed that
// ends the text adds no extra entry, so "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test gets its own folder, but the game phase, the save fault, the network role, the vehicle
// manager and the scene list are global. Whatever a test changes there must be put back, here or
// in the test itself.
class ProfileFileTest : public ::testing::Test {
 protected:
  // Load and Save depend on the phase when the role is a dedicated server, and one test below
  // leaves the phase at kPhaseSetup.
  void SetUp() override { GetGame().SetPhase(kPhaseEnter); }
  // An ASSERT that ends a test early must not leave a fault set, or the saves of later tests would
  // fail.
  void TearDown() override { SetLastingFileFault(LastingFileFault::kNone); }

  // A profile with every default, its file in the test's folder.
  std::unique_ptr<PlayerFile> NewProfile(const std::string& name = "Player.PLR") {
    auto profile = std::make_unique<PlayerFile>();
    profile->ResetToDefaults();
    // Only the path is set; no file exists until the test writes one or calls Save.
    profile->SetPath((tmp_ / name).c_str());
    return profile;
  }
  // The text Save writes for the profile.
  std::string SavedText(PlayerFile& profile) {
    // Saving goes through a side file, so the profile's own file keeps its bytes and its path is
    // restored afterwards. Each call overwrites the same probe file, which is why the text is
    // returned as a string.
    const std::string path = tmp_ / "probe.PLR";
    const std::string keep = profile.GetPath();
    profile.SetPath(path.c_str());
    EXPECT_EQ(profile.Save(), 0);
    profile.SetPath(keep.c_str());
    return ReadBytes(path);
  }
  // A profile loaded from `text` written at `name`.
  std::unique_ptr<PlayerFile> Loaded(const std::string& text, const std::string& name = "In.PLR") {
    // Calls that use the same name replace the file, so a test that needs two files at once passes
    // a second name. Load also sets the global car count and current scene, so some tests call
    // this and ignore the returned profile.
    WriteBytes(tmp_ / name, text);
    auto profile = NewProfile(name);
    EXPECT_EQ(profile->Load(), 0);
    return profile;
  }

  TempFolder tmp_;
};

TEST_F(ProfileFileTest, NewProfileMatchesTheGoldenFileAndLoadSaveKeepsItsBytes) {
  auto profile = NewProfile();
  ASSERT_EQ(profile->Save(), 0);
  const std::string text = ReadBytes(tmp_ / "Player.PLR");
  const std::string golden = ReadBytes(std::string(VORTREK_SOURCE_DIR) + "/player/tests/golden/Default.PLR");
  EXPECT_TRUE(text == golden) << "see Default.PLR.actual in the build folder";
  if (text != golden) WriteBytes("Default.PLR.actual", text);  // for review beside the build

  const std::vector<std::string> lines = Lines(text);
  // Stops here if the text is too short for the fixed indices up to 11 used below.
  ASSERT_GT(lines.size(), 12u);
  for (int i = 0; i < PlayerFile::kHeaderLines; ++i) {
    EXPECT_EQ(lines[i].size(), static_cast<size_t>(PlayerFile::kHeaderWidth)) << i;
  }
  // Two slashes and 65 stars make 67 characters; the text line checked below comes to the same, 27
  // + 39 + 1.
  EXPECT_EQ(lines[0], "//" + std::string(65, '*'));
  EXPECT_EQ(lines[9], lines[0]);
  EXPECT_EQ(lines[4], "//*  Edit at your own risk!" + std::string(39, ' ') + "*");
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[11], "[ USER ]");
  // Starting at 11, the first section's line, keeps i - 1 valid.
  for (size_t i = 11; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (!l.empty() && l[0] == '[') {
      EXPECT_EQ(lines[i - 1], "") << l;  // a blank line first
    }
  }
  // The line feeds on both sides tie the match to a whole line, so a longer key with the same
  // ending, or trailing text, would not pass. Floats carry five decimals, and a whole number may
  // be followed by a comment.
  EXPECT_NE(text.find("\nSteer Ratio Speed=\"25.00000\"\n"), std::string::npos);
  EXPECT_NE(text.find("\nSpeed Units=\"0\" // 0 = MPH, 1 = KPH\n"), std::string::npos);
  EXPECT_NE(text.find("\nQuick Chat #3=\"Go LOW.\"\n"), std::string::npos);  // strings: no comment

  // Loaded, the defaults above their maximum are clamped; from then on every load and save
  // gives the same bytes.
  auto again = NewProfile();
  ASSERT_EQ(again->Load(), 0);
  // The expected text is built from the unclamped one by editing just the values that loading
  // lowers, so a change to any other line fails the comparison.
  const std::string loadedOnce = SavedText(*again);
  std::string expected = text;
  for (const char* key : {"QUICK Opponents", "GPRIX Opponents", "CHAMP Opponents"}) {
    const std::string from = std::string("\n") + key + "=\"42\"";
    // The position is searched for anew for each key, because every replacement shortens the text.
    const size_t at = expected.find(from);
    ASSERT_NE(at, std::string::npos) << key;
    expected.replace(at, from.size(), std::string("\n") + key + "=\"9\"");
  }
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"saturation=\"1.15000\"", "saturation=\"1.00000\""}}) {
    const size_t at = expected.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at, from.size(), to);
  }
  EXPECT_TRUE(loadedOnce == expected);
  ASSERT_EQ(again->Save(), 0);
  // A third profile reads the clamped file: clamping a second time must change nothing.
  auto third = NewProfile();
  ASSERT_EQ(third->Load(), 0);
  EXPECT_TRUE(SavedText(*third) == loadedOnce);
}

TEST_F(ProfileFileTest, SavedShuffledAndGzipFilesLoadTheSameValues) {
  auto source = NewProfile();
  // Every kind changed away from its default.
  source->game.speedUnits.Set(1);
  source->graphics.glanceRate.Set(3.25f);
  source->game.opponents[2].Set(4);
  // The inner quotes are written as they are, so the reader must not end the value at the first
  // quote it meets after the opening one.
  source->chat.quickChat[0].Set("Pass \"left\" please");
  source->controls.bindings[3].Set(2, 77);
  source->user.homeTown.Set("Springfield");
  std::string saved = SavedText(*source);

  std::vector<std::string> lines = Lines(saved);
  std::vector<std::string> shuffled(lines.begin(), lines.end());
  std::reverse(shuffled.begin(), shuffled.end());
  std::rotate(shuffled.begin(), shuffled.begin() + shuffled.size() / 3, shuffled.end());
  std::string shuffledText;
  for (const std::string& l : shuffled) shuffledText += l + "\n";
  WriteGzip(tmp_ / "Saved.gz.PLR", saved);
  WriteGzip(tmp_ / "Shuffled.gz.PLR", shuffledText);

  struct Case {
    const char* name;
    bool writePlain;
    std::string text;
  };
  // The cases hold copies of the unclamped text, so giving saved a new value below changes only
  // what is expected. The gzip cases have no text because their files are already written.
  const Case cases[] = {
      {"Saved.PLR", true, saved},
      {"Shuffled.PLR", true, shuffledText},
      {"Saved.gz.PLR", false, ""},
      {"Shuffled.gz.PLR", false, ""},
  };
  // What the saved file reads as (defaults above their maximum clamped).
  saved = SavedText(*Loaded(saved, "Reference.PLR"));
  for (const Case& c : cases) {
    if (c.writePlain) WriteBytes(tmp_ / c.name, c.text);
    auto profile = NewProfile(c.name);
    // The same call reads plain and gzip files; nothing tells it which one it gets.
    ASSERT_EQ(profile->Load(), 0) << c.name;
    EXPECT_TRUE(SavedText(*profile) == saved) << c.name;
    EXPECT_STREQ(profile->chat.quickChat[0].Get(), "Pass \"left\" please") << c.name;
  }
}

TEST_F(ProfileFileTest, ValuesParseAndClampAsTheirKindsSay) {
  const std::string chat511(511, 'c');
  // One line for each rule: a word for a switch, a number above its maximum, a comment after the
  // closing quote, a value without quotes, a comment mark inside quotes, a line that is too long,
  // a pair with one number, a full pair and a key nobody knows.
  auto p = Loaded(
      "Speed Units=\"yes\"\n"
      "CURNT Opponents=\"42\"\n"
      "Glance Rate=\"2.5\" // seconds\n"
      "Race Laps=7\n"
      "Quick Chat #2=\"a // b\"\n"
      "Quick Chat #3=\"" + chat511 + "\"\n"
      "Control - Accelerate=\"(3)\"\n"
      "Control - Brake=\"(1, 44)\"\n"
      "Unknown Key=\"5\"\n");
  EXPECT_EQ(p->game.speedUnits.Get(), 1);
  EXPECT_EQ(p->game.opponents[0].Get(), 9);
  EXPECT_FLOAT_EQ(p->graphics.glanceRate.Get(), 2.5f);
  // The comment mark counts even inside the quotes, so the value ends before it and keeps the
  // space.
  EXPECT_STREQ(p->chat.quickChat[1].Get(), "a ");
  // The line is read up to the line limit with its line end: the key, "=", the opening
  // quote and what fits of the value.
  const size_t kept = KeyValueEntry::kLineSize - 1 - std::string("Quick Chat #3=\"").size();
  EXPECT_EQ(std::string(p->chat.quickChat[2].Get()), chat511.substr(0, kept));
  // "(3)" has no second number, so the second half keeps its default.
  EXPECT_EQ(p->controls.bindings[0].GetSecond(), NewProfile()->controls.bindings[0].GetSecond());
  EXPECT_EQ(p->controls.bindings[1].GetFirst(), 1);
  EXPECT_EQ(p->controls.bindings[1].GetSecond(), 44);
  EXPECT_EQ(p->FindKey("Unknown Key"), nullptr);
  // A missing key keeps its value.
  EXPECT_EQ(p->game.measurementUnits.Get(), 1);

  auto q = Loaded("Speed Units=\"1\"\n");
  auto r = Loaded("Speed Units=\"0\"\n", "Zero.PLR");
  EXPECT_EQ(r->game.speedUnits.Get(), 0);
  // Set to 1, unlike the 0 just loaded, so an empty value read as zero would show. The same object
  // loads again, which also shows that Load does not reset values first.
  r->game.speedUnits.Set(1);
  WriteBytes(tmp_ / "Empty.PLR", "Speed Units=\"\"\n");
  r->SetPath((tmp_ / "Empty.PLR").c_str());
  ASSERT_EQ(r->Load(), 0);
  EXPECT_EQ(r->game.speedUnits.Get(), 1);  // an empty value leaves the key
  EXPECT_EQ(q->game.speedUnits.Get(), 1);
}

TEST_F(ProfileFileTest, LoadStepsAfterReading) {
  auto untouched = NewProfile("Missing.PLR");
  // 11 is not the default of 5, so the check below would notice a failed Load that reset the
  // profile.
  untouched->game.raceLaps[0].Set(11);
  EXPECT_EQ(untouched->Load(), -1);
  EXPECT_EQ(untouched->game.raceLaps[0].Get(), 11);

  // With head tracking on, the control count is raised to at least 40: 30 becomes 40 and 50 stays.
  // With it off, 30 stays.
  auto p = Loaded("Fidelity Unilateral Neutralizer=\"5\"\nVFX-3D Head Tracking=\"1\"\nOptions Num Controls=\"30\"\n");
  EXPECT_EQ(p->game.fidelityUnilateralNeutralizer.Get(), 1);
  EXPECT_EQ(p->controls.optionsNumControls.Get(), 40);
  p = Loaded("VFX-3D Head Tracking=\"1\"\nOptions Num Controls=\"50\"\n");
  EXPECT_EQ(p->controls.optionsNumControls.Get(), 50);
  p = Loaded("VFX-3D Head Tracking=\"0\"\nOptions Num Controls=\"30\"\n");
  EXPECT_EQ(p->controls.optionsNumControls.Get(), 30);

  // The car count: the stored mode's opponents plus the player, within 1..10; none in the
  // multiplayer mode.
  const int player = GetDynMan().HasPlayer() ? 1 : 0;
  struct Case {
    const char* text;
    int cars;
  };
  // Practice with 0 opponents gives 1 car with or without a player, which shows the lower limit.
  // Grand prix with 9 gives at most 10, the upper one.
  const Case cases[] = {
      {"Settings Type=\"2\"\nQUICK Opponents=\"4\"\n", 4 + player},
      {"Settings Type=\"1\"\nPRACT Opponents=\"0\"\n", 1},
      {"Settings Type=\"3\"\nGPRIX Opponents=\"9\"\n", 9 + player},
      {"Settings Type=\"5\"\nMULTI Opponents=\"6\"\n", 0},
  };
  for (const Case& c : cases) {
    // The profile is dropped at once; the count is read from the global vehicle manager that Load
    // has set.
    Loaded(c.text);
    EXPECT_EQ(GetDynMan().GetVehicleCount(), c.cars) << c.text;
  }
}

TEST_F(ProfileFileTest, LoadMakesTheSceneOfSceneFileTheCurrentOne) {
  for (const char* scene : {"Tracks/Oval/Oval.scn", "Tracks/Road/Road.scn", "Tracks/Speedway/Speedway.scn"}) {
    const std::string path = tmp_ / scene;
    ASSERT_TRUE(os::MakeDirectories(path.substr(0, path.find_last_of('/')).c_str()));
    // One byte is enough, since the list only has to find these files.
    WriteBytes(path, "x");
  }
  SceneList& scenes = GetSceneList();
  ASSERT_EQ(scenes.LoadFrom((tmp_ / "Tracks/").c_str()), 3);
  // Each name differs from the one before, so every Load has to move the current scene. The stored
  // paths use backslashes, the folders forward slashes.
  for (const char* name : {"Road", "Speedway", "Oval"}) {
    Loaded(std::string("Scene File=\"Tracks\\") + name + "\\" + name + ".scn\"\n");
    ASSERT_NE(scenes.GetCurrent(), nullptr);
    EXPECT_STREQ(scenes.GetCurrent()->name, name);
  }
  // The list is global, so it is pointed away from this test's temporary folder before the test
  // ends.
  scenes.LoadFrom((tmp_ / "NoTracks/").c_str());
}

TEST_F(ProfileFileTest, ReadOnlyFlagFollowsTheFile) {
  WriteBytes(tmp_ / "Ro.PLR", "Race Laps=\"3\"\n");
  ::chmod((tmp_ / "Ro.PLR").c_str(), 0444);
  auto p = NewProfile("Ro.PLR");
  ASSERT_EQ(p->Load(), 0);
  EXPECT_TRUE(p->IsReadOnly());
  // A read-only profile is saved, made writable first.
  p->game.raceLaps[0].Set(8);
  ASSERT_EQ(p->Save(), 0);
  // A fresh profile reads the flag from the file itself, so this checks the permissions Save left
  // behind, not a value kept in p.
  auto q = NewProfile("Ro.PLR");
  ASSERT_EQ(q->Load(), 0);
  EXPECT_FALSE(q->IsReadOnly());
  EXPECT_EQ(q->game.raceLaps[0].Get(), 8);
}

TEST_F(ProfileFileTest, DedicatedServerOutsideTheFirstPhaseNeitherReadsNorWrites) {
  WriteBytes(tmp_ / "Player.PLR", "Race Laps=\"3\"\n");
  GetNetComm().SetRoleForTest(false, false, true);
  // The role alone is not enough: in the phase set by SetUp a dedicated server still reads and
  // writes.
  GetGame().SetPhase(kPhaseSetup);
  auto p = NewProfile();
  // Skipping the work counts as success, so a return of 0 does not prove that a file was read or
  // written.
  EXPECT_EQ(p->Load(), 0);
  EXPECT_EQ(p->game.raceLaps[0].Get(), 5);
  EXPECT_EQ(p->Save(), 0);
  EXPECT_EQ(ReadBytes(tmp_ / "Player.PLR"), "Race Laps=\"3\"\n");
  // TearDown does not reset the role, so it is done here; the checks above are all EXPECTs, so
  // this line is reached even when one fails.
  GetNetComm().SetRoleForTest(false, false, false);
}

TEST_F(ProfileFileTest, FailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  const std::string old = "Race Laps=\"3\"\n";
  for (LastingFileFault fault : {LastingFileFault::kWrite, LastingFileFault::kFlush, LastingFileFault::kSync,
                                 LastingFileFault::kRename}) {
    // The old file is written again for each fault, so no round depends on what the one before
    // left.
    WriteBytes(tmp_ / "Player.PLR", old);
    auto p = NewProfile();
    SetLastingFileFault(fault);
    EXPECT_EQ(p->Save(), -1) << static_cast<int>(fault);
    // Cleared at once, so the fault covers this single Save.
    SetLastingFileFault(LastingFileFault::kNone);
    EXPECT_EQ(ReadBytes(tmp_ / "Player.PLR"), old) << static_cast<int>(fault);
    EXPECT_FALSE(Exists(tmp_ / "Player.TMP")) << static_cast<int>(fault);
  }
  // A temporary name cut at the file name's last dot only.
  EXPECT_EQ(LastingTemporaryName("/home/u/.local/share/Save/P/P.PLR"), "/home/u/.local/share/Save/P/P.TMP");
  // The dot in ".local" belongs to a folder, so it is not taken for an extension and ".TMP" is
  // added to the whole name.
  EXPECT_EQ(LastingTemporaryName("/home/u/.local/Player"), "/home/u/.local/Player.TMP");
}

TEST_F(ProfileFileTest, KilledSaveLeavesOneOfTheTwoVersions) {
  auto a = NewProfile();
  auto b = NewProfile();
  b->game.raceLaps[0].Set(9);
  // The long town makes the two texts differ in length as well, so a cut or mixed file matches
  // neither.
  b->user.homeTown.Set(std::string(200, 'h').c_str());
  const std::string textA = SavedText(*a);
  const std::string textB = SavedText(*b);
  // A complete file must be there before the first round, or an early kill could find none at all.
  ASSERT_EQ(a->Save(), 0);
  KillWhileSaving(
      40, [&] { for (int i = 0;; ++i) (i % 2 == 0 ? b : a)->Save(); },
      [&](int round) {
        const std::string now = ReadBytes(tmp_ / "Player.PLR");
        EXPECT_TRUE(now == textA || now == textB) << "round " << round;
        auto loaded = NewProfile();
        EXPECT_EQ(loaded->Load(), 0);
      });
}

// A profile or championship file that holds bytes but nothing of its kind is kept beside as
// "<name>.bad" (the same bytes) before the defaults are used; an empty file, a good file or
// a missing one leaves no copy.
TEST_F(ProfileFileTest, DamagedProfileAndChampionshipAreKeptAsBadCopies) {
  static constexpr char kNoise[] = "\x89\x01\xff\x00\x7fGARBAGE\x1f\xe2\x00\x10";
  // The length is given because the bytes include zeros; built from the pointer alone, the string
  // would stop at the first one. The 1 removes the literal's closing zero.
  const std::string noise(kNoise, sizeof kNoise - 1);
  const std::string goodProfile = "CURNT Race Laps=\"3\"\n";
  const std::string goodHistory = "[CAREER]\nTotalLaps=12\n";
  const struct {
    const char* name;
    std::string profile;
    bool hasHistory;
    std::string history;
    bool profileBad, historyBad;
    int raceLaps;  // game mode 0's laps after the load
  } kCases[] = {
      {"random bytes as the profile", noise, false, "", true, false, 5},
      {"random bytes as the championship", goodProfile, true, noise, false, true, 3},
      {"both damaged", noise, true, noise, true, true, 5},
      {"an empty profile is no damage", "", false, "", false, false, 5},
      {"good files", goodProfile, true, goodHistory, false, false, 3},
      {"an empty championship is no damage", goodProfile, true, "", false, false, 3},
  };
  for (const auto& c : kCases) {
    // A new folder for each case, so a copy kept by an earlier one cannot be mistaken for this
    // one's.
    TempFolder dir;
    const std::string folder = dir / "P";
    ::mkdir(folder.c_str(), 0755);
    // Load is given only the profile's path; the championship file is found beside it.
    const std::string plr = folder + "/P.PLR", bch = folder + "/Championship.bch";
    WriteBytes(plr, c.profile);
    if (c.hasHistory) WriteBytes(bch, c.history);
    auto p = std::make_unique<PlayerFile>();
    p->ResetToDefaults();
    p->SetPath(plr.c_str());
    // Damage is not an error to the caller: Load still returns 0, unlike the -1 for a missing
    // file.
    ASSERT_EQ(p->Load(), 0) << c.name;
    EXPECT_EQ(p->game.raceLaps[0].Get(), c.raceLaps) << c.name;
    EXPECT_EQ(Exists(plr + ".bad"), c.profileBad) << c.name;
    if (c.profileBad) {
      EXPECT_EQ(ReadBytes(plr + ".bad"), noise) << c.name;
    }
    EXPECT_EQ(Exists(bch + ".bad"), c.historyBad) << c.name;
    if (c.historyBad) {
      EXPECT_EQ(ReadBytes(bch + ".bad"), noise) << c.name;
      EXPECT_EQ(p->GetCareerHistory().GetSeasonCount(), 0) << c.name;
    }
  }
}

}  // namespace
