/*
 * Checks how Config finds, reads and writes back Config.ini, on real files in a throwaway folder.
 * The ConfigTest fixture makes one temporary root with an installation, which becomes the current
 * folder, and a home folder, to which HOME points; a test then places files there, runs Load or
 * Save and compares the bytes, inodes or stderr that result. Most settings live in the Config
 * object, but the [AUTOLAUNCH] values land in the process-wide GetAutoLaunch(), which the fixture
 * resets after each test. The plain TEST cases cover command-line parsing and the folder setters
 * without building such a folder.
 */
#include "shell/config.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>
#include <string>

#include "engine/util/data_file.h"
#include "platform/os/os_path.h"
#include "shell/auto_launch.h"
#include "tests/unit_support/test_files.h"

namespace {

// Config.ini as a fresh Config writes it, given the three per-user folders.
std::string DefaultConfigText(const std::string& replay, const std::string& log, const std::string& save) {
  // The text is compared byte for byte, so the order of the keys, the blank line before each later
  // section and the missing newline after VERSION all count. The three folders are parameters
  // because a bare Save writes the relative names, while Load first moves them to absolute paths
  // in the user's data folder.
  return "[COMPONENTS]\n"
         "SEASONDIR=Season04\\\n"
         "SOUNDDIR=Audio\\\n"
         "VEHICLESOUND=Audio\\Vehicle\\\n"
         "OPTIONSANIM=Options\\Movies\\\n"
         "OPTIONSFLAGS=Options\\Flags\\\n"
         "OPTIONSSOUNDS=Audio\\Options\\\n"
         "OPTIONSDIR=Options\\\n"
         "REPLAYDIR=" + replay + "\n"
         "MOVIEDIR=Movies\\\n"
         "TRACKSDIR=Tracks\\\n"
         "VEHICLESDIR=Vehicles\\\n"
         "DRIVERSDIR=Drivers\\\n"
         "LOGDIR=" + log + "\n"
         "SAVEDIR=" + save + "\n"
         "MUSICDIR=Audio\\Music\\\n"
         "CAMERAEDITORRESOURCEDIR=DevFiles\\CamEd\\\n"
         "GRIDSIZE=8\n"
         "CPURATING=1\n"
         "SYSTEMRAM=0\n"
         "VIDEORAM=0\n"
         "OBJDETAIL=1\n"
         "TEXDETAIL=1\n"
         "GAME_DATABASE=game.gdb\n"
         "VIDEOGUID=\n"
         "VIDEODRIVER=0\n"
         "VIDEOMODE=0\n"
         "VIDEOREFRESH=0\n"
         "WINDOWEDMODE=0\n"
         "RUNBENCHMARKS=1\n"
         "FSAA=0\n"
         "VSYNC=0\n"
         "VBSTRATEGY=1\n"
         "SOUNDCARD=1\n"
         "\n[INSTALL]\n"
         "INSTALLFROM=\n"
         "INSTALLTO=\n"
         "\n[AUTOLAUNCH]\n"
         "MODE=Off\n"
         "LAUNCHTIME=75\n"
         "\n[VERSION]\n"
         "VERSION=-1.000000";
}

// A private installation folder (the current folder) and a private HOME.
class ConfigTest : public ::testing::Test {
 protected:
  // A failed ASSERT inside MakeWorld is a fatal failure of SetUp, and gtest then skips the test
  // body, so no test runs against a half-built folder.
  void SetUp() override { MakeWorld("home"); }
  void TearDown() override {
    // Leave the temporary folder before it is deleted; otherwise the process would keep a current
    // folder that no longer exists and the next getcwd would fail.
    if (chdir(savedCwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    std::string cmd = "rm -rf '" + root_ + "'";
    (void)!std::system(cmd.c_str());
    // Off and 75 are the values DefaultConfigText expects. Without this reset, a test that read
    // MODE=replay would change the default text seen by a later test in the same process.
    GetAutoLaunch().SetMode(kAutoLaunchOff);
    GetAutoLaunch().SetLaunchTime(75);
  }
  // A second call needs a TearDown before it: the call overwrites savedCwd_ and root_, so the
  // first root would never be removed and the "saved" folder would be the old installation.
  void MakeWorld(const std::string& homeName) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    savedCwd_ = cwd;
    char tmpl[] = "/tmp/vortrek_config_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    install_ = root_ + "/install";
    home_ = root_ + "/" + homeName;
    ASSERT_EQ(mkdir(install_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(home_.c_str(), 0755), 0);
    setenv("HOME", home_.c_str(), 1);
    // Both XDG variables take precedence over HOME where they are set. With them gone,
    // ConfigPath() and DataDir() can be built from home_ alone, whatever the environment of the
    // person running the tests.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(chdir(install_.c_str()), 0);
    // This comes last, once HOME and the current folder have changed, so that paths remembered
    // from an earlier world do not answer for this one.
    os::FlushPathCache();
  }
  std::string ConfigPath() const { return home_ + "/.config/vortrek/Config.ini"; }
  std::string DataDir() const { return home_ + "/.local/share/vortrek/"; }

  std::string savedCwd_, root_, install_, home_;
};

TEST_F(ConfigTest, SaveWritesTheExactDefaultLayout) {
  // No Load runs here, so the folders are still the relative defaults of a fresh Config and the
  // result does not depend on HOME.
  Config config;
  ASSERT_TRUE(config.Save((install_ + "/out.ini").c_str()));
  EXPECT_EQ(test_files::ReadText(install_ + "/out.ini"), DefaultConfigText("VCR\\", "Log\\", "Save\\"));
  // The read-only [NETWORK] section is never written; its default stands.
  EXPECT_EQ(config.GetBroadcastAddress(), "255.255.255.255");
  EXPECT_EQ(config.GetMasterServer(), "");
  EXPECT_EQ(config.GetListServer(), "");
  EXPECT_EQ(config.GetServiceDomain(), "");
  EXPECT_EQ(access((install_ + "/out.TMP").c_str(), F_OK), -1) << "the temporary file is renamed away";
}

TEST_F(ConfigTest, FirstStartWritesDefaultsAndLaterStartsKeepTheFileIdentical) {
  // Per-user folders under HOMEs with a blank, mixed case and a byte above 127.
  for (const char* homeName : {"home", "Mixed Case Home", "h\xc3\xb6me"}) {
    SCOPED_TRACE(homeName);
    // SetUp has already built a world, and each pass leaves one behind; it is taken down first so
    // that MakeWorld starts from the original current folder again.
    TearDown();
    MakeWorld(homeName);
    std::string first;
    // Run 0 finds no file and must write the defaults. Runs 1 and 2 read that file with a new
    // Config, so a value that changes on its way through reading and writing shows up as a
    // difference from the first text.
    for (int run = 0; run < 3; ++run) {
      Config config;
      config.ParseCommandLine("");
      ASSERT_TRUE(config.Load());
      EXPECT_EQ(std::string(config.GetConfigPath()), ConfigPath());
      EXPECT_EQ(std::string(config.GetReplayDir()), DataDir() + "VCR/");
      EXPECT_EQ(std::string(config.GetLogDir()), DataDir() + "Log/");
      EXPECT_EQ(std::string(config.GetSaveDir()), DataDir() + "Save/");
      const std::string text = test_files::ReadText(ConfigPath());
      if (run == 0) {
        first = text;
        EXPECT_EQ(text, DefaultConfigText(DataDir() + "VCR/", DataDir() + "Log/", DataDir() + "Save/"));
      } else {
        EXPECT_EQ(text, first) << "run " << run;
      }
    }
    struct stat st;
    EXPECT_EQ(stat((DataDir() + "Save/__CreateACar").c_str(), &st), 0);
  }
}

TEST_F(ConfigTest, FreshHomeGetsTheInstallationsFilesWithoutOverwriting) {
  mkdir("VCR", 0755);
  mkdir("Save", 0755);
  mkdir("Save/__CreateACar", 0755);
  test_files::Write("VCR/race.Vcr", "replay");
  test_files::Write("Save/a.sav", "save");
  test_files::Write("Save/__CreateACar/car.skn", "skin");
  Config seed;
  // The default is WINDOWEDMODE=0, so a true value after Load can only have come from the
  // installation's file.
  seed.SetWindowedMode(true);
  ASSERT_TRUE(seed.Save("Config.ini"));

  // The player already has a replay of that name: it stays.
  mkdir((home_ + "/.local").c_str(), 0755);
  mkdir((home_ + "/.local/share").c_str(), 0755);
  // Only the empty data folder exists at this point, so the replay, the save and the skin checked
  // below must all come from the installation.
  mkdir(DataDir().c_str(), 0755);

  Config config;
  ASSERT_TRUE(config.Load());
  EXPECT_TRUE(config.GetWindowedMode()) << "the installation's Config.ini was copied";
  EXPECT_EQ(test_files::ReadText(DataDir() + "VCR/race.Vcr"), "replay");
  EXPECT_EQ(test_files::ReadText(DataDir() + "Save/a.sav"), "save");
  EXPECT_EQ(test_files::ReadText(DataDir() + "Save/__CreateACar/car.skn"), "skin");

  // A second start with changed installation files copies nothing over the player's.
  test_files::Write("VCR/race.Vcr", "changed");
  test_files::Write(ConfigPath() + ".keep", "");
  Config again;
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(test_files::ReadText(DataDir() + "VCR/race.Vcr"), "replay");
}

TEST_F(ConfigTest, ConfigSwitchNamesTheFileAsGiven) {
  // The folder exists but the file does not: Load has to create it at exactly this path and must
  // not create the per-user Config.ini as well.
  const std::string file = root_ + "/some/file.ini";
  mkdir((root_ + "/some").c_str(), 0755);
  Config config;
  config.ParseCommandLine(("skipoptions config=" + file + " trace=2").c_str());
  ASSERT_TRUE(config.Load());
  EXPECT_EQ(std::string(config.GetConfigPath()), file);
  EXPECT_EQ(access(file.c_str(), F_OK), 0);
  EXPECT_EQ(access(ConfigPath().c_str(), F_OK), -1);
}

TEST_F(ConfigTest, FailedWriteLeavesTheOldFileWhole) {
  Config config;
  ASSERT_TRUE(config.Save("Config.ini"));
  const std::string before = test_files::ReadText("Config.ini");
  // The file size limit holds for a whole process, so it is set in a child; the parent can still
  // write its own files and read the result.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Going over the limit raises SIGXFSZ, which would kill the child. With the signal ignored the
    // write fails with an error instead, and Save gets the chance to report it. The default text
    // is far longer than 100 bytes, so the limit is surely reached.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    Config other;
    other.SetVideoGuid("a-new-identifier");
    // The status is inverted: 0 means that Save returned false, as it should. _exit keeps the
    // child from running the exit handlers and flushing the stdio buffers it inherited from the
    // parent.
    _exit(other.Save("Config.ini") ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "Save reported success on a cut file";
  EXPECT_EQ(test_files::ReadText("Config.ini"), before);
}

// Parses the text directly, without Load, so no per-user folder replaces a value and nothing is
// written back. It writes in.ini to the current folder and is therefore meant for ConfigTest
// cases. The check on OpenRead is an EXPECT because ASSERT cannot be used in a function that
// returns a value.
Config LoadText(const std::string& text) {
  test_files::Write("in.ini", text);
  Config config;
  DataFile file;
  EXPECT_TRUE(file.OpenRead("in.ini", true));
  config.ParseText(file);
  file.Close();
  return config;
}

TEST_F(ConfigTest, ReadingSectionsKeysAndClamps) {
  {
    Config c = LoadText("[COMPONENTS]\nGRIDSIZE=22\n");
    // A GRIDSIZE read from the text is clamped: 22 becomes 10 here, and -3 becomes 0 further down.
    // The default of 22 in the next block does not pass through that clamp. GetGridSize gives 8
    // for a stored 10 and for a stored 22 alike, so the stored and the effective value have to be
    // checked separately.
    EXPECT_EQ(c.GetStoredGridSize(), 10);
    EXPECT_EQ(c.GetGridSize(), 8);
  }
  {
    Config c = LoadText("[COMPONENTS]\nCPURATING=3\n");
    EXPECT_EQ(c.GetStoredGridSize(), 22) << "a missing GRIDSIZE keeps the default";
    EXPECT_EQ(c.GetGridSize(), 8);
  }
  {
    // Four conversions in one text: the negative number is raised to 0, the folder gains its
    // closing backslash, 5 reads as true, and the driver number is taken as it stands.
    Config c = LoadText("[COMPONENTS]\nGRIDSIZE=-3\nTRACKSDIR=Tracks\nWINDOWEDMODE=5\nVIDEODRIVER=2\n");
    EXPECT_EQ(c.GetStoredGridSize(), 0);
    EXPECT_STREQ(c.GetTracksDir(), "Tracks\\");
    EXPECT_TRUE(c.GetWindowedMode());
    EXPECT_EQ(c.GetVideoDriver(), 2);
  }
  {
    // A key under the wrong section is ignored; a section header may stand inside a line.
    Config c = LoadText("[INSTALL]\nTRACKSDIR=Elsewhere\n// x [VERSION] y\nVERSION=1.5\n");
    EXPECT_STREQ(c.GetTracksDir(), "Tracks\\");
    // The header counts although it stands behind "//" and between other words. 1.5 is exact in
    // binary, so the comparison holds whether the value was kept as a float or a double.
    EXPECT_DOUBLE_EQ(c.GetVersion(), 1.5);
  }
  {
    // Folder values keep their case and blanks (case-sensitive disks, user names with blanks).
    Config c = LoadText("[COMPONENTS]\nREPLAYDIR=/home/A B/Replays/\nVIDEOGUID=abc-DEF\n"
                        "[AUTOLAUNCH]\nMODE=replay\nLAUNCHTIME=30\nVCRFILE=x.Vcr\n");
    // A folder that already ends in "/" gets no backslash added, unlike "Tracks" above.
    EXPECT_STREQ(c.GetReplayDir(), "/home/A B/Replays/");
    EXPECT_STREQ(c.GetVideoGuid(), "abc-DEF");
    // The mode is matched without regard to case: "replay" here and "Replay" in a later test both
    // select it.
    EXPECT_EQ(GetAutoLaunch().GetMode(), kAutoLaunchReplay);
    EXPECT_EQ(GetAutoLaunch().GetLaunchTime(), 30);
    EXPECT_EQ(GetAutoLaunch().GetReplayFile(), "x.Vcr");
  }
}

TEST(ConfigSwitches, SoundConfigAndMessageFont) {
  // The value is compared as a whole, so "sound=offline" leaves the sound on although it begins
  // with "off".
  struct Case {
    const char* line;
    bool sound;
  } cases[] = {
      {"sound=OFF", false}, {"sound=off", false}, {"sound=Off", false},
      {"sound=on", true},   {"trace=2", true},    {"x sound=offline y", false},
  };
  for (const Case& c : cases) {
    Config config;
    config.ParseCommandLine(c.line);
    EXPECT_EQ(config.GetSoundEnabled(), c.sound) << c.line;
  }
  Config config;
  config.ParseCommandLine("msgfont=\"Tahoma Bold\" trace=1");
  EXPECT_STREQ(config.GetMessageFont(), "Tahoma Bold");
  // An over-long "config=" value is refused, never cut to another file's name.
  std::string longLine = "config=" + std::string(5000, 'x');
  testing::internal::CaptureStderr();
  config.ParseCommandLine(longLine.c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  // The path falls back to the default name, yet Load below still fails: a refused "config=" must
  // stop the start instead of quietly using another settings file.
  EXPECT_STREQ(config.GetConfigPath(), "Config.ini");
  EXPECT_NE(err.find("config="), std::string::npos) << err;
  EXPECT_FALSE(config.Load());
}

// "config=" is one whole argument, blanks kept, and only a whole word.
TEST(ConfigSwitches, ConfigIsOneWholeArgument) {
  // Only the parsing is tested, so the paths need not exist. "myconfig=" is another word and
  // leaves the default path in place.
  struct Case {
    const char* line;
    const char* path;
  } cases[] = {
      {"\"config=/tmp/my settings/Config.ini\" trace=2", "/tmp/my settings/Config.ini"},
      {"skipoptions config=/tmp/a.ini", "/tmp/a.ini"},
      {"myconfig=/tmp/a.ini", "Config.ini"},
      {"config=\"/tmp/b c.ini\"", "/tmp/b c.ini"},
  };
  for (const Case& c : cases) {
    Config config;
    config.ParseCommandLine(c.line);
    EXPECT_STREQ(config.GetConfigPath(), c.path) << c.line;
  }
}

TEST(ConfigFolders, SettersAndMakePath) {
  Config config;
  config.SetTracksDir("Tracks");
  EXPECT_STREQ(config.GetTracksDir(), "Tracks\\");
  // An empty folder stays empty; a closing backslash added here would turn it into the root
  // folder.
  config.SetTracksDir("");
  EXPECT_STREQ(config.GetTracksDir(), "");
  config.SetReplayDir("/data/VCR/");
  EXPECT_STREQ(config.GetReplayDir(), "/data/VCR/");
  // "Tracks\a.scn" is 12 characters and the terminator makes 13, so it fits. The two refusals that
  // follow come from the empty folder and from the missing buffer.
  char out[16];
  EXPECT_TRUE(Config::MakePath("Tracks\\", "a.scn", out, sizeof(out)));
  EXPECT_STREQ(out, "Tracks\\a.scn");
  EXPECT_FALSE(Config::MakePath("", "a.scn", out, sizeof(out)));
  EXPECT_FALSE(Config::MakePath("Tracks\\", "a.scn", nullptr, 0));
  EXPECT_FALSE(IsAdministrator());
}

// The per-user Config.ini read back as text after each of three starts.
std::vector<std::string> ThreeStarts(const std::string& path) {
  // Each start uses a new Config, so anything that carries over from one to the next has gone
  // through the file. Callers compare the three texts to see whether the file settles after the
  // first write.
  std::vector<std::string> texts;
  for (int run = 0; run < 3; ++run) {
    Config config;
    config.ParseCommandLine("");
    EXPECT_TRUE(config.Load());
    texts.push_back(test_files::ReadText(path));
  }
  return texts;
}

// Replacing a file by renaming a new one over it changes the inode, so an equal number before and
// after shows that no such replacement took place. Links are followed; a missing file gives 0.
ino_t InodeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// mkdir makes one level at a time. Tests that put their own file at ConfigPath() need this first,
// because no Load has created the folders yet.
void MakeConfigFolder(const std::string& home) {
  mkdir((home + "/.config").c_str(), 0755);
  mkdir((home + "/.config/vortrek").c_str(), 0755);
}

// The write-back keeps what it does not write: keys it reads only, comments and unknown
// keys stay in their sections, and a file that already holds every value is not touched.
TEST_F(ConfigTest, WriteBackKeepsWhatItDoesNotWrite) {
  MakeConfigFolder(home_);
  const std::string player =
      "// my settings\n"
      "[COMPONENTS]\n"
      "WINDOWEDMODE=1 // keep it windowed\n"
      "MYKEY=hello\n"
      "\n"
      "[AUTOLAUNCH]\n"
      "MODE=Replay\n"
      "VCRCYCLE=1\n"
      "VCRFILE=Race 1.Vcr\n"
      "IPADDRESS=10.0.0.7\n"
      "// autolaunch note\n"
      "\n"
      "[NETWORK]\n"
      "BROADCAST=127.0.0.1\n"
      "MASTERSERVER=127.0.0.1:27901\n"
      "LISTSERVER=127.0.0.1\n"
      "SERVICEDOMAIN=example.invalid\n"
      "\n"
      "[MYSECTION]\n"
      "OTHER=1\n";
  test_files::Write(ConfigPath(), player);
  const std::vector<std::string> texts = ThreeStarts(ConfigPath());
  for (const char* kept : {"// my settings\n[COMPONENTS]\nWINDOWEDMODE=1 // keep it windowed\nMYKEY=hello\n",
                           "VCRCYCLE=1\nVCRFILE=Race 1.Vcr\nIPADDRESS=10.0.0.7\n// autolaunch note\n",
                           "[NETWORK]\nBROADCAST=127.0.0.1\nMASTERSERVER=127.0.0.1:27901\nLISTSERVER=127.0.0.1\n"
                           "SERVICEDOMAIN=example.invalid\n\n[MYSECTION]\nOTHER=1\n"}) {
    // Each fragment spans several lines, so it also fails when a new key is inserted between them.
    // The last one shows that nothing is added to [NETWORK].
    EXPECT_NE(texts[0].find(kept), std::string::npos) << kept << "\n---\n" << texts[0];
  }
  // The first start adds the missing keys. Equal texts afterwards show that they are found again
  // and not added a second time.
  EXPECT_EQ(texts[1], texts[0]);
  EXPECT_EQ(texts[2], texts[0]);
  // Keys the file lacked went into their own sections, before the lines that follow them.
  EXPECT_LT(texts[0].find("SOUNDCARD=1"), texts[0].find("[AUTOLAUNCH]"));
  EXPECT_LT(texts[0].find("LAUNCHTIME="), texts[0].find("[MYSECTION]"));
  EXPECT_NE(texts[0].find("REPLAYDIR=" + DataDir() + "VCR/"), std::string::npos);
  Config config;
  ASSERT_TRUE(config.Load());
  // The comment behind "WINDOWEDMODE=1" does not disturb the value.
  EXPECT_TRUE(config.GetWindowedMode());
  EXPECT_EQ(GetAutoLaunch().GetReplayFile(), "Race 1.Vcr");
  EXPECT_EQ(GetAutoLaunch().GetAddress(), "10.0.0.7");
  EXPECT_EQ(config.GetBroadcastAddress(), "127.0.0.1");
  EXPECT_EQ(config.GetMasterServer(), "127.0.0.1:27901");
  EXPECT_EQ(config.GetListServer(), "127.0.0.1");
  EXPECT_EQ(config.GetServiceDomain(), "example.invalid");

  // Unchanged: not rewritten at all (the same file, not a renamed copy).
  const ino_t before = InodeOf(ConfigPath());
  // The file now holds every value, so this Load has nothing to add and must leave the inode as it
  // was.
  Config again;
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(InodeOf(ConfigPath()), before);
}

// A Config.ini that is there but cannot be read is never replaced: the start runs on the
// defaults and says so.
TEST_F(ConfigTest, UnreadableConfigIsLeftAsItIs) {
  MakeConfigFolder(home_);
  struct Case {
    const char* name;
    // Each entry puts something at the path that a simple reader would trip over: opening a fifo
    // for reading normally blocks until a writer comes, and /dev/zero never reaches an end. Load
    // has to return for all of them.
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"folder", [](const std::string& p) { mkdir(p.c_str(), 0755); }},
      {"fifo", [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
      {"dangling link", [](const std::string& p) { (void)!symlink("/nonexistent/vortrek.ini", p.c_str()); }},
      {"link to /dev/zero", [](const std::string& p) { (void)!symlink("/dev/zero", p.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)!std::system(("rm -rf '" + ConfigPath() + "'").c_str());
    c.make(ConfigPath());
    struct stat before;
    // lstat looks at the link itself; stat would fail on the dangling link and describe the device
    // for the other one.
    ASSERT_EQ(lstat(ConfigPath().c_str(), &before), 0);
    testing::internal::CaptureStderr();
    Config config;
    config.SetWindowedMode(true);
    // Load still returns true: an unreadable per-user file is reported but does not stop the
    // start, unlike a refused "config=" file.
    EXPECT_TRUE(config.Load());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("running on the defaults"), std::string::npos) << err;
    struct stat after;
    ASSERT_EQ(lstat(ConfigPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(access((home_ + "/.config/vortrek/Config.TMP").c_str(), F_OK), -1);
    EXPECT_EQ(std::string(config.GetLogDir()), DataDir() + "Log/") << "per-user folders still in use";
  }
}

// A Config.ini that is a symbolic link is written through it: the link stays a link.
TEST_F(ConfigTest, SymlinkedConfigStaysALink) {
  MakeConfigFolder(home_);
  mkdir((root_ + "/dotfiles").c_str(), 0755);
  const std::string target = root_ + "/dotfiles/vortrek.ini";
  test_files::Write(target, "[COMPONENTS]\nVIDEOMODE=3\n");
  ASSERT_EQ(symlink(target.c_str(), ConfigPath().c_str()), 0);
  ThreeStarts(ConfigPath());
  struct stat st;
  // Renaming a temporary file over the path would replace the link with a regular file, and
  // S_ISLNK would fail. The new text must arrive in the target, and no temporary file may stay
  // beside it.
  ASSERT_EQ(lstat(ConfigPath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  const std::string text = test_files::ReadText(target);
  EXPECT_NE(text.find("VIDEOMODE=3"), std::string::npos);
  EXPECT_NE(text.find("LOGDIR=" + DataDir() + "Log/"), std::string::npos);
  EXPECT_EQ(access((root_ + "/dotfiles/vortrek.TMP").c_str(), F_OK), -1);
}

// Folder values read back as written: a HOME ending in "/" gives no "//" (a comment in
// Config.ini), so the folders stay in the data folder start after start.
TEST_F(ConfigTest, TrailingSlashInHomeKeepsTheFolders) {
  // Only the variable gets the slash; home_ keeps its form, so DataDir() still spells the expected
  // folders with single slashes.
  setenv("HOME", (home_ + "/").c_str(), 1);
  const std::vector<std::string> texts = ThreeStarts(ConfigPath());
  for (const std::string& text : texts) {
    EXPECT_EQ(text.find("//"), std::string::npos) << text;
    EXPECT_NE(text.find("LOGDIR=" + DataDir() + "Log/"), std::string::npos) << text;
    EXPECT_NE(text.find("SAVEDIR=" + DataDir() + "Save/"), std::string::npos) << text;
    EXPECT_NE(text.find("REPLAYDIR=" + DataDir() + "VCR/"), std::string::npos) << text;
  }
}

// A data folder too long for a Config.ini line is refused: the folders stay where they
// were instead of being cut and moved.
TEST_F(ConfigTest, OverlongDataFolderIsRefused) {
  // The root and its slash take 27 characters, so the last name has 253, within the usual limit of
  // 255 for a file name. It is the length of the whole path that Config.ini cannot hold.
  std::string data = root_ + "/";
  while (data.size() < 280) data += "d";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  testing::internal::CaptureStderr();
  Config config;
  ASSERT_TRUE(config.Load());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("longer than a Config.ini line"), std::string::npos) << err;
  EXPECT_STREQ(config.GetLogDir(), "Log\\");
  EXPECT_STREQ(config.GetReplayDir(), "VCR\\");
  EXPECT_STREQ(config.GetSaveDir(), "Save\\");
  // Config.ini itself still goes to its usual place, since only the data folder was moved, and it
  // keeps the relative folder names.
  EXPECT_NE(test_files::ReadText(ConfigPath()).find("LOGDIR=Log\\\n"), std::string::npos);
}

// A "config=" file must be a Config.ini: anything else is refused and left unchanged.
TEST_F(ConfigTest, ConfigSwitchRefusesWhatIsNotAConfigFile) {
  // The path is made inside the loop, just before it is used. An empty or missing file is accepted
  // because it holds nothing that could be lost.
  struct Case {
    const char* name;
    std::function<std::string()> make;
    bool accepted;
  } cases[] = {
      {"text without [COMPONENTS]", [&] { test_files::Write(root_ + "/notes.txt", "shopping list\n"); return root_ + "/notes.txt"; }, false},
      {"fifo", [&] { mkfifo((root_ + "/pipe").c_str(), 0644); return root_ + "/pipe"; }, false},
      {"device node", [] { return std::string("/dev/null"); }, false},
      {"folder", [&] { return root_; }, false},
      {"empty file", [&] { test_files::Write(root_ + "/empty.ini", ""); return root_ + "/empty.ini"; }, true},
      {"missing file", [&] { return root_ + "/new.ini"; }, true},
      {"blank in the name", [&] { mkdir((root_ + "/my dir").c_str(), 0755); return root_ + "/my dir/c.ini"; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make();
    // Zeroed so that for a missing file, where lstat fills in nothing, the S_ISREG test below is
    // false. That test also keeps ReadText away from the fifo, where it could block.
    struct stat before {};
    const bool existed = lstat(path.c_str(), &before) == 0;
    const std::string text = S_ISREG(before.st_mode) ? test_files::ReadText(path) : "";
    Config config;
    // The quotes enclose the whole argument, which keeps the blank in "my dir" from splitting it.
    config.ParseCommandLine(("\"config=" + path + "\"").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(config.Load(), c.accepted);
    const std::string err = testing::internal::GetCapturedStderr();
    if (!c.accepted) {
      EXPECT_NE(err.find("refused"), std::string::npos) << err;
      struct stat after {};
      ASSERT_EQ(lstat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      if (S_ISREG(before.st_mode)) {
        EXPECT_EQ(test_files::ReadText(path), text);
      }
    } else {
      EXPECT_NE(test_files::ReadText(path).find("[COMPONENTS]"), std::string::npos);
      (void)existed;
    }
  }
  // All cases share one home folder, so one check after the loop covers them: neither a refused
  // nor an accepted "config=" file leads to a per-user one.
  EXPECT_EQ(access(ConfigPath().c_str(), F_OK), -1) << "no per-user Config.ini";
}

}  // namespace
