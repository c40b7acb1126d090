#include "shell/config.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/util/data_file.h"
#include "platform/os/os_path.h"
#include "shell/auto_launch.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Config.ini as a fresh Config writes it, given the three per-user folders.
std::string DefaultConfigText(const std::string& replay, const std::string& log, const std::string& save) {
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
  void SetUp() override { MakeWorld("home"); }
  void TearDown() override {
    if (chdir(savedCwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    std::string cmd = "rm -rf '" + root_ + "'";
    (void)!std::system(cmd.c_str());
    GetAutoLaunch().SetMode(kAutoLaunchOff);
    GetAutoLaunch().SetLaunchTime(75);
  }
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
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(chdir(install_.c_str()), 0);
    os::FlushPathCache();
  }
  std::string ConfigPath() const { return home_ + "/.config/vortrek/Config.ini"; }
  std::string DataDir() const { return home_ + "/.local/share/vortrek/"; }

  std::string savedCwd_, root_, install_, home_;
};

TEST_F(ConfigTest, SaveWritesTheExactDefaultLayout) {
  Config config;
  ASSERT_TRUE(config.Save((install_ + "/out.ini").c_str()));
  EXPECT_EQ(ReadAll(install_ + "/out.ini"), DefaultConfigText("VCR\\", "Log\\", "Save\\"));
  EXPECT_EQ(access((install_ + "/out.TMP").c_str(), F_OK), -1) << "the temporary file is renamed away";
}

TEST_F(ConfigTest, FirstStartWritesDefaultsAndLaterStartsKeepTheFileIdentical) {
  // Per-user folders under HOMEs with a blank, mixed case and a byte above 127.
  for (const char* homeName : {"home", "Mixed Case Home", "h\xc3\xb6me"}) {
    SCOPED_TRACE(homeName);
    TearDown();
    MakeWorld(homeName);
    std::string first;
    for (int run = 0; run < 3; ++run) {
      Config config;
      config.ParseCommandLine("");
      ASSERT_TRUE(config.Load());
      EXPECT_EQ(std::string(config.GetConfigPath()), ConfigPath());
      EXPECT_EQ(std::string(config.GetReplayDir()), DataDir() + "VCR/");
      EXPECT_EQ(std::string(config.GetLogDir()), DataDir() + "Log/");
      EXPECT_EQ(std::string(config.GetSaveDir()), DataDir() + "Save/");
      const std::string text = ReadAll(ConfigPath());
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
  WriteAll("VCR/race.Vcr", "replay");
  WriteAll("Save/a.sav", "save");
  WriteAll("Save/__CreateACar/car.skn", "skin");
  Config seed;
  seed.SetWindowedMode(true);
  ASSERT_TRUE(seed.Save("Config.ini"));

  // The player already has a replay of that name: it stays.
  mkdir((home_ + "/.local").c_str(), 0755);
  mkdir((home_ + "/.local/share").c_str(), 0755);
  mkdir(DataDir().c_str(), 0755);

  Config config;
  ASSERT_TRUE(config.Load());
  EXPECT_TRUE(config.GetWindowedMode()) << "the installation's Config.ini was copied";
  EXPECT_EQ(ReadAll(DataDir() + "VCR/race.Vcr"), "replay");
  EXPECT_EQ(ReadAll(DataDir() + "Save/a.sav"), "save");
  EXPECT_EQ(ReadAll(DataDir() + "Save/__CreateACar/car.skn"), "skin");

  // A second start with changed installation files copies nothing over the player's.
  WriteAll("VCR/race.Vcr", "changed");
  WriteAll(ConfigPath() + ".keep", "");
  Config again;
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(ReadAll(DataDir() + "VCR/race.Vcr"), "replay");
}

TEST_F(ConfigTest, ConfigSwitchNamesTheFileAsGiven) {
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
  const std::string before = ReadAll("Config.ini");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    Config other;
    other.SetVideoGuid("a-new-identifier");
    _exit(other.Save("Config.ini") ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "Save reported success on a cut file";
  EXPECT_EQ(ReadAll("Config.ini"), before);
}

Config LoadText(const std::string& text) {
  WriteAll("in.ini", text);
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
    EXPECT_EQ(c.GetStoredGridSize(), 10);
    EXPECT_EQ(c.GetGridSize(), 8);
  }
  {
    Config c = LoadText("[COMPONENTS]\nCPURATING=3\n");
    EXPECT_EQ(c.GetStoredGridSize(), 22) << "a missing GRIDSIZE keeps the default";
    EXPECT_EQ(c.GetGridSize(), 8);
  }
  {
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
    EXPECT_DOUBLE_EQ(c.GetVersion(), 1.5);
  }
  {
    // Folder values keep their case and blanks (case-sensitive disks, user names with blanks).
    Config c = LoadText("[COMPONENTS]\nREPLAYDIR=/home/A B/Replays/\nVIDEOGUID=abc-DEF\n"
                        "[AUTOLAUNCH]\nMODE=replay\nLAUNCHTIME=30\nVCRFILE=x.Vcr\n");
    EXPECT_STREQ(c.GetReplayDir(), "/home/A B/Replays/");
    EXPECT_STREQ(c.GetVideoGuid(), "abc-DEF");
    EXPECT_EQ(GetAutoLaunch().GetMode(), kAutoLaunchReplay);
    EXPECT_EQ(GetAutoLaunch().GetLaunchTime(), 30);
    EXPECT_EQ(GetAutoLaunch().GetReplayFile(), "x.Vcr");
  }
}

TEST(ConfigSwitches, SoundConfigAndMessageFont) {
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
  // An over-long "config=" value is cut, never written past its buffer.
  std::string longLine = "config=" + std::string(5000, 'x');
  config.ParseCommandLine(longLine.c_str());
  EXPECT_LT(std::string(config.GetConfigPath()).size(), 300u);
}

TEST(ConfigFolders, SettersAndMakePath) {
  Config config;
  config.SetTracksDir("Tracks");
  EXPECT_STREQ(config.GetTracksDir(), "Tracks\\");
  config.SetTracksDir("");
  EXPECT_STREQ(config.GetTracksDir(), "");
  config.SetReplayDir("/data/VCR/");
  EXPECT_STREQ(config.GetReplayDir(), "/data/VCR/");
  char out[16];
  EXPECT_TRUE(Config::MakePath("Tracks\\", "a.scn", out, sizeof(out)));
  EXPECT_STREQ(out, "Tracks\\a.scn");
  EXPECT_FALSE(Config::MakePath("", "a.scn", out, sizeof(out)));
  EXPECT_FALSE(Config::MakePath("Tracks\\", "a.scn", nullptr, 0));
  EXPECT_FALSE(IsAdministrator());
}

}  // namespace
