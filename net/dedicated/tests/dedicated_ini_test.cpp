// DedicatedServer.ini: the text written from the defaults, reading back, the values read and
// clamped line by line, gzip files, a failed write keeping the old file, and the file the
// demo installation carries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/util/data_file.h"
#include "engine/util/lasting_file.h"
#include "engine/util/tests/temp_folder.h"
#include "net/dedicated/dedicated_server_window.h"
#include "net/dedicated/dedicated_settings.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/demo_dedicated_server.h"

namespace {

// Writes an ini whose settings are untouched defaults, compares the file's text with the golden
// file, then reads it back into an object whose values were changed first, so a key missing from
// the file or skipped by the reader shows as a difference.
TEST(DedicatedIni, DefaultsWriteTheGoldenFileAndReadBackTheSame) {
  TempFolder dir;
  DedicatedIni ini;
  ini.events = {"Oval", "Mile"};
  const std::string path = dir / "DedicatedServer.ini";
  ASSERT_TRUE(WriteDedicatedIni(path.c_str(), ini));
  // The whole text is compared, so a change to the order, spacing or number format of what
  // WriteDedicatedIni writes needs the golden file changed with it.
  EXPECT_EQ(test_files::ReadText(path), test_files::ReadText(VORTREK_SOURCE_PATH("/net/dedicated/tests/golden/DedicatedServer_defaults.ini")));

  DedicatedIni back;
  back.settings.dsfm = 5;  // every value must come from the file
  back.settings.raceName = "old";
  back.settings.allow[kAllowInvulnerable] = 1;
  ASSERT_TRUE(ReadDedicatedIni(path.c_str(), &back));
  EXPECT_EQ(back.settings, ini.settings);
  EXPECT_EQ(back.events, ini.events);
}

// The values lie inside the limits the reader clamps to, some right on them (connection type 5,
// fuel usage 7, mechanical failures 2); a value outside would come back changed and fail the
// comparison.
TEST(DedicatedIni, EveryValueRoundTrips) {
  TempFolder dir;
  DedicatedIni ini;
  DedicatedSettings& s = ini.settings;
  s.dsfm = 1;
  s.connectionType = 5;
  s.uploadSpeed = 777;
  s.maxPlayers = 7;
  // The slashes would start a comment in an unquoted value, so this name survives only if it is
  // written in quotes and the reader honours them.
  s.raceName = "Friday // Night";
  s.password = "p w";
  s.flagRules = 2;
  s.fuelUsage = 7;
  s.tireUsage = 0;
  s.mechFailures = 2;
  s.weather = 0;
  // Alternating 0 and 1 makes two neighbouring flags that were swapped show up. Other values would
  // not survive, since the reader turns any non-zero flag into 1.
  for (int i = 0; i < kAllowFlagCount; ++i) s.allow[i] = static_cast<unsigned char>(i % 2);
  // 0.25 is exact in binary and fits the four decimals written, so the value read back compares
  // equal without a tolerance.
  s.raceLength = 0.25f;
  s.damageMultiplier = 40;
  ini.events = {"Oval"};
  const std::string path = dir / "DedicatedServer.ini";
  ASSERT_TRUE(WriteDedicatedIni(path.c_str(), ini));
  EXPECT_NE(test_files::ReadText(path).find("RaceLength=0.2500\n"), std::string::npos);
  DedicatedIni back;
  ASSERT_TRUE(ReadDedicatedIni(path.c_str(), &back));
  EXPECT_EQ(back.settings, ini.settings);
}

// One row of the table below: the label for the failure trace, the file's whole text, and the
// checks to run on what was read from it.
struct ReadCase {
  const char* name;
  const char* text;
  std::function<void(const DedicatedIni&)> check;
};

// Each row is written to the same path and read into a fresh DedicatedIni, so a setting the row's
// text does not name keeps what that object started with.
TEST(DedicatedIni, ReadsEachLineAndClampsWhatItReads) {
  const ReadCase cases[] = {
      {"comment after a value", "MaxPlayers=8 // note\n", [](const DedicatedIni& i) { EXPECT_EQ(i.settings.maxPlayers, 8); }},
      {"unparsable connection type", "ConnectionType=x\n", [](const DedicatedIni& i) { EXPECT_EQ(i.settings.connectionType, 3); }},
      {"players above the records", "MaxPlayers=16\n", [](const DedicatedIni& i) { EXPECT_EQ(i.settings.maxPlayers, 10); }},
      {"ranges", "ConnectionType=9\nFlagRules=-1\nFuelUsage=8\nTireUsage=99\nMechFailures=3\nWeather=-5\n"
                 "UploadSpeed=5\nDamageMultiplier=250\nRaceLength=4.0\n",
       [](const DedicatedIni& i) {
         // Numbers outside a range are moved to its nearer end and not rejected: connection type 9
         // becomes 5, flag rules -1 become 0, upload speed 5 rises to 22 and race length 4.0 drops
         // to 1.0.
         const DedicatedSettings& s = i.settings;
         EXPECT_EQ(s.connectionType, 5);
         EXPECT_EQ(s.flagRules, 0);
         EXPECT_EQ(s.fuelUsage, 7);
         EXPECT_EQ(s.tireUsage, 7);
         EXPECT_EQ(s.mechFailures, 2);
         EXPECT_EQ(s.weather, 0);
         EXPECT_EQ(s.uploadSpeed, 22);
         EXPECT_EQ(s.damageMultiplier, 100);
         EXPECT_FLOAT_EQ(s.raceLength, 1.0f);
       }},
      {"race length below 3%", "RaceLength=0.001\n", [](const DedicatedIni& i) { EXPECT_FLOAT_EQ(i.settings.raceLength, 0.03f); }},
      {"race length not a number", "RaceLength=nan\n", [](const DedicatedIni& i) { EXPECT_FLOAT_EQ(i.settings.raceLength, 0.1f); }},
      {"long texts cut as the page allows",
       "RaceName=\"0123456789012345678901234567890123456789\"\nPassword=\"0123456789abcdef\"\n",
       [](const DedicatedIni& i) {
         // Forty digits are cut to the first 23 characters, and the password below from 16
         // characters to 15.
         EXPECT_EQ(i.settings.raceName, "01234567890123456789012");
         EXPECT_EQ(i.settings.password, "0123456789abcde");
       }},
      {"quoted text keeps case, blanks and slashes", "RaceName=\"Mixed Case // x\"\n",
       [](const DedicatedIni& i) { EXPECT_EQ(i.settings.raceName, "Mixed Case // x"); }},
      {"empty quoted text", "RaceName=\"\"\n", [](const DedicatedIni& i) { EXPECT_EQ(i.settings.raceName, ""); }},
      {"flags: any non-zero is 1", "AllowABS=7\nAllowInvulnerable=-2\nAllowAutoPit=0\n",
       [](const DedicatedIni& i) {
         EXPECT_EQ(i.settings.allow[kAllowABS], 1);
         // A negative number counts as non-zero too, so -2 reads as 1.
         EXPECT_EQ(i.settings.allow[kAllowInvulnerable], 1);
         EXPECT_EQ(i.settings.allow[kAllowAutoPit], 0);
       }},
      {"keys ignore case, unknown keys and junk are skipped", "maxplayers=4\nNoSuchKey=3\n=\n[SETTINGS]\n\r\n",
       [](const DedicatedIni& i) { EXPECT_EQ(i.settings.maxPlayers, 4); }},
      {"tracks section, comments and blank lines", "[TRACKS]\nOval\r\n\n// a comment\nMile // and one here\nMaxPlayers=9\n",
       [](const DedicatedIni& i) {
         // After [TRACKS] a line is an event name even when it looks like a setting, so
         // "MaxPlayers=9" lands in the list and the player count stays at 3. The carriage return,
         // the blank before the comment and the empty lines do not reach the names.
         EXPECT_EQ(i.events, (std::vector<std::string>{"Oval", "Mile", "MaxPlayers=9"}));
         EXPECT_EQ(i.settings.maxPlayers, 3);
       }},
      {"[TRACKS] compared over its 8 characters, case kept", "[tracks]\nOval\n[TRACKS]junk\nMile\n",
       [](const DedicatedIni& i) { EXPECT_EQ(i.events, (std::vector<std::string>{"Mile"})); }},
  };
  TempFolder dir;
  const std::string path = dir / "DedicatedServer.ini";
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_files::Write(path, c.text);
    DedicatedIni ini;
    // The row with the unparsable connection type expects this 3 after the read.
    ini.settings.connectionType = 3;
    // The rows with a track section compare the whole list, so this entry must be gone after the
    // read: events from the file replace the old ones and are not added to them.
    ini.events = {"stale"};
    ASSERT_TRUE(ReadDedicatedIni(path.c_str(), &ini));
    c.check(ini);
  }
}

// The reader gets the same path and call as for a plain file, so it has to find out from the
// contents that they are compressed.
TEST(DedicatedIni, AGzipCopyReadsLikeThePlainFile) {
  TempFolder dir;
  DedicatedIni ini;
  ini.settings.maxPlayers = 6;
  ini.settings.raceName = "Gz";
  ini.events = {"Oval"};
  const std::string text = DedicatedIniText(ini);
  const std::string path = dir / "DedicatedServer.ini";
  {
    DataFile f;
    ASSERT_TRUE(f.OpenWrite(path.c_str(), DataFile::kGzipBest, false, false));
    ASSERT_TRUE(f.WriteString(text.c_str()));
    // Closing is checked because a compressed stream is complete only once it has been finished;
    // the file is read again right after this block.
    ASSERT_TRUE(f.Close());
  }
  ASSERT_NE(test_files::ReadText(path), text);  // really compressed
  DedicatedIni back;
  ASSERT_TRUE(ReadDedicatedIni(path.c_str(), &back));
  EXPECT_EQ(back.settings, ini.settings);
  EXPECT_EQ(back.events, ini.events);
}

TEST(DedicatedIni, AMissingFileChangesNothingAndTheSceneListFillsTheEvents) {
  TempFolder dir;
  DedicatedServerWindow window;
  DedicatedSettings s;
  s.maxPlayers = 5;
  window.SetSettings(s);
  // False here means only that no file was read: the events are still filled from the scene list,
  // while the settings given before stay.
  EXPECT_FALSE(window.ReadSettingsFrom(dir / "none.ini", {"Oval", "Mile"}));
  EXPECT_EQ(window.GetSettings(), s);
  EXPECT_EQ(window.GetEvents(), (std::vector<std::string>{"Oval", "Mile"}));

  // A file without a track section: the whole scene list, in its order.
  test_files::Write(dir / "DedicatedServer.ini", "MaxPlayers=8\n");
  EXPECT_TRUE(window.ReadSettingsFrom(dir / "DedicatedServer.ini", {"Oval", "Mile"}));
  EXPECT_EQ(window.GetSettings().maxPlayers, 8);
  EXPECT_EQ(window.GetEvents(), (std::vector<std::string>{"Oval", "Mile"}));
}

TEST(DedicatedIni, AFailedWriteKeepsTheOldFile) {
  TempFolder dir;
  const std::string path = dir / "DedicatedServer.ini";
  test_files::Write(path, "MaxPlayers=4\n");
  DedicatedServerWindow window;
  // The write fails once while the new contents are written and once at the rename, and in both
  // cases the old file must still be there, whole.
  for (LastingFileFault fault : {LastingFileFault::kWrite, LastingFileFault::kRename}) {
    SetLastingFileFault(fault);
    // EXPECT and not ASSERT: an ASSERT would leave the test at once, skip the reset on the next
    // line and leave the fault set for later tests.
    EXPECT_FALSE(window.WriteSettingsTo(path));
    SetLastingFileFault(LastingFileFault::kNone);
    EXPECT_EQ(test_files::ReadText(path), "MaxPlayers=4\n");
  }
  // With no fault set the failure comes from the path alone: the missing folders are not created.
  EXPECT_FALSE(window.WriteSettingsTo(dir / "no/such/folder/DedicatedServer.ini"));
}

// The demo installation's file and the values in demo_dedicated_server must agree; changing one
// without the other fails here.
TEST(DedicatedIni, TheDemoInstallationsFileReadsBack) {
  DedicatedIni ini;
  ASSERT_TRUE(ReadDedicatedIni(VORTREK_DEMO_PATH("/DedicatedServer/DedicatedServer.ini"), &ini));
  EXPECT_EQ(ini.settings, demo_dedicated_server::Settings());
  EXPECT_EQ(ini.events, demo_dedicated_server::Events());
}

TEST(ConnectionRules, SpeedsNamesAndPlayerCounts) {
  // Indexed by connection type, so it needs an entry for each type below kConnectionTypeCount.
  // Types 2 and 5 share the speed 102, so a speed does not lead back to a single type.
  const int speeds[] = {22, 51, 102, 205, 10000, 102};
  for (int type = 0; type < kConnectionTypeCount; ++type) EXPECT_EQ(UploadSpeedForConnection(type), speeds[type]) << type;

  struct Case {
    int upload;
    const char* word;
    int players0;  // MaxPlayersForUpload with DSFM 0
    int players1;  // with DSFM 1
  };
  // The rows 9999 and 10000 sit on either side of the step from "Broadband" to "LAN"; the word
  // changes there but the player counts stay 70 and 80.
  const Case cases[] = {
      {22, "Modem", 3, 3}, {36, "ISDN", 4, 4}, {76, "Broadband", 6, 7},
      {205, "Broadband", 10, 11}, {9999, "Broadband", 70, 80}, {10000, "LAN", 70, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upload);
    EXPECT_STREQ(ConnectionWord(c.upload), c.word);
    EXPECT_EQ(ConnectionName(c.upload), c.word);  // no translation loaded
    EXPECT_EQ(MaxPlayersForUpload(c.upload, 0), c.players0);
    EXPECT_EQ(MaxPlayersForUpload(c.upload, 1), c.players1);
    // The ceiling is 9 for each upload in the table, the modem's 22 included, although
    // MaxPlayersForUpload gives only 3 there: it is not cut to what the upload carries.
    EXPECT_EQ(PlayersCeiling(c.upload, 9597), 9);
    EXPECT_LE(PlayersCeiling(c.upload, 0), kPlayersMax);
    EXPECT_LE(PlayersCeiling(c.upload, 1), 9);
  }
}

// A file with lines but not one setting, section or track is kept beside as
// "DedicatedServer.ini.bad" (the same bytes), the read fails and the settings stay as they
// came; a file with one known line, or an empty one, is read and leaves no copy.
TEST(DedicatedIni, ADamagedFileIsKeptAsABadCopyAndTheSettingsStay) {
  static constexpr char kNoise[] = "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff\xfe garbage\n";
  // The noise holds zero bytes, so the length is passed along; built from the pointer alone the
  // string would end at the first of them. The 1 taken off is the literal's own terminator.
  const std::string noise(kNoise, sizeof kNoise - 1);
  // The noise ends in a line feed, so in the row that appends "MaxPlayers=4" the key stands on a
  // line of its own, and that single known line is enough for the file to be read.
  const struct {
    const char* name;
    std::string text;
    bool read, badCopy;
  } kCases[] = {
      {"random bytes", noise, false, true},
      {"another kind of text", "shopping list\nmilk\n", false, true},
      {"one known key among noise", noise + "MaxPlayers=4\n", true, false},
      {"an empty file", "", true, false},
      {"only the tracks section", "[TRACKS]\nOval\n", true, false},
  };
  for (const auto& c : kCases) {
    // A new folder for each row, since a ".bad" copy left by an earlier row would be taken for one
    // made by this row.
    TempFolder dir;
    const std::string path = dir / "DedicatedServer.ini";
    test_files::Write(path, c.text);
    DedicatedIni ini;
    ini.settings.raceName = "kept";
    EXPECT_EQ(ReadDedicatedIni(path.c_str(), &ini), c.read) << c.name;
    EXPECT_EQ(::access((path + ".bad").c_str(), F_OK) == 0, c.badCopy) << c.name;
    if (c.badCopy) {
      EXPECT_EQ(test_files::ReadText(path + ".bad"), c.text) << c.name;
      EXPECT_EQ(ini.settings.raceName, "kept") << c.name;
      EXPECT_TRUE(ini.events.empty()) << c.name;
    }
  }
}

}  // namespace

namespace {

// The settings a start reads: its own file, else the installation's as defaults (said once),
// else the defaults; a file of its own that cannot be read, or an event list of which nothing
// is installed, fails the start with its reason; uninstalled events are left out.
TEST(DedicatedStartSettings, OwnFileInstallationFileOrDefaultsAndTheFailures) {
  // One start: the two files' contents, then what must come out. The name and events are checked
  // only when ok is true; failure is a part of the expected reason, empty for a start that
  // succeeds.
  struct Case {
    const char* what;
    const char* own;      // the own file's text; "<dir>" a folder in its place; nullptr none
    const char* install;  // the installation's file's text; nullptr none
    bool ok;
    const char* raceName;
    const char* events;
    const char* failure;
    bool noted;
  };
  const Case cases[] = {
      {"own file", "RaceName=\"Own\"\n[TRACKS]\nBRAVO\n", "RaceName=\"Inst\"\n", true, "Own", "BRAVO", "", false},
      {"first start: all but the name", nullptr, "RaceName=\"Inst\"\nDamageMultiplier=40\n[TRACKS]\nalpha\n", true, "", "alpha",
       "", true},
      {"no file at all", nullptr, nullptr, true, "", "ALPHA BRAVO", "", false},
      {"own file a folder", "<dir>", "RaceName=\"Inst\"\n", false, "", "", "cannot be read: it is a folder", false},
      {"an event not installed", "[TRACKS]\nNOSUCH\nBRAVO\n", nullptr, true, "", "BRAVO", "", false},
      {"no event installed", "[TRACKS]\nNOSUCH\nGONE\n", nullptr, false, "", "",
       "not one event of the settings is installed (\"NOSUCH\", \"GONE\")", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string own = dir / "DedicatedServer.ini";
    const std::string install = dir / "install.ini";
    // The null test comes first because a std::string must not be built from a null pointer.
    if (c.own != nullptr && std::string(c.own) == "<dir>") {
      std::filesystem::create_directory(own);
    } else if (c.own != nullptr) {
      std::ofstream(own) << c.own;
    }
    if (c.install != nullptr) std::ofstream(install) << c.install;
    DedicatedServerWindow window;
    // The installed events are ALPHA and BRAVO, yet the row listing "alpha" keeps it in that
    // spelling: names are matched without regard to case and are not rewritten.
    EXPECT_EQ(window.ReadStartSettings(own, install, {"ALPHA", "BRAVO"}), c.ok);
    // Searching for an empty text succeeds at position 0, so for starts that succeed this line
    // checks nothing; the next one makes sure that no reason is set.
    EXPECT_NE(window.Failure().find(c.failure), std::string::npos) << window.Failure();
    EXPECT_EQ(window.Failure().empty(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(window.GetSettings().raceName, c.raceName);
    // The noted row is also the one whose settings come from the installation's file, hence its
    // 40; no other successful row names the multiplier, and they expect 100.
    EXPECT_EQ(window.GetSettings().damageMultiplier, c.noted ? 40 : 100);
    std::string events;
    // Joined with single blanks in list order, so the comparison covers the order as well as the
    // names.
    for (const std::string& e : window.GetEvents()) events += (events.empty() ? "" : " ") + e;
    EXPECT_EQ(events, c.events);
    // The first start's note waits on the operator's update queue, once.
    OperatorPageModel view;
    // The page is created before the view is attached and the updates applied, so that the note
    // has a list to arrive in.
    view.CreatePage(kPageStatus);
    window.AttachView(&view);
    window.ApplyUpdates();
    EXPECT_EQ(view.ListCount(kPageStatus, 1034), c.noted ? 1 : 0);
    // The view is declared after the window and so destroyed before it; detaching keeps the window
    // from being left with a pointer to a view that is gone.
    window.AttachView(nullptr);
  }
}

}  // namespace
