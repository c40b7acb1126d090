// The attract mode: the main menu's idle timer over the watched input, the replay and
// quick-race launches with the settings they change and put back, and the end of an attract
// replay that has played through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/util/data_file.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/tests/fake_options_world.h"
#include "platform/window/cursor.h"
#include "player/plrfile.h"
#include "presentation/render.h"
#include "replay/replay.h"
#include "shell/auto_launch.h"
#include "shell/config.h"
#include "shell/game.h"

namespace {

constexpr float kDefaultLength = 0.5f;

// The game's attract mode with the bridge on a fake world (whose rounds show whether a start
// was asked for), a scratch replay and save folder, and a profile of its own; everything put
// back at the end.
class AttractModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLaunch_ = GetAutoLaunch();
    savedPhase_ = GetGame().GetPhase();
    savedReplayDir_ = GetConfig().GetReplayDir();
    savedSaveDir_ = GetConfig().GetSaveDir();
    savedCursor_ = wnd::IsCursorShown();
    savedReplayState_ = GetReplay().GetState();
    savedReplayName_ = GetReplay().GetReplayName();
    std::filesystem::create_directories(folder_ / "VCR");
    std::filesystem::create_directories(folder_ / "Save");
    GetConfig().SetReplayDir((folder_.Path() + "/VCR/").c_str());
    GetConfig().SetSaveDir((folder_.Path() + "/Save/").c_str());
    PlayerFile& p = GetPlayerFile();
    p.ResetToDefaults();
    p.SetPath("");
    p.game.settingsType.Set(3);
    for (int block : {0, 2, 7}) p.game.raceLength[block].Set(kDefaultLength);
    GetAutoLaunch() = AutoLaunch();
    GetAutoLaunch().SetLaunchTime(3);
    GetOptions().SetWorld(&world_);
  }
  void TearDown() override {
    GetOptions().SetWorld(nullptr);
    GetOptions().SetMonitorMode(false);
    Render::SetGammaFadeSink(nullptr);
    GetAutoLaunch() = savedLaunch_;
    GetGame().SetPhase(savedPhase_);
    GetConfig().SetReplayDir(savedReplayDir_.c_str());
    GetConfig().SetSaveDir(savedSaveDir_.c_str());
    wnd::ShowCursor(savedCursor_);
    GetReplay().SetState(savedReplayState_);
    GetReplay().SetReplayName(savedReplayName_.c_str());
    GetReplay().GetTape().SetTimeRange(0.0f, 0.0f);
    GetReplay().GetTape().SetTime(0.0f);
    PlayerFile& p = GetPlayerFile();
    p.ResetToDefaults();
    p.SetPath("");
    p.SetPlayerless(false);
    for (int i = 0; i < PlayerFile::kNewProfileFlags; ++i) p.TakeNewProfileFlag(i);
  }

  // Whether a start was asked for since the last call (a front-end round that is told to
  // quit starts the session only then).
  bool StartRequested() {
    world_.quitRequested = true;
    return GetOptions().Setup() == 0;
  }
  void AddReplay(const char* name) { std::ofstream(folder_ / ("VCR/" + std::string(name))) << name; }
  std::string ReplayPath(const char* name) const { return folder_.Path() + "/VCR/" + name; }

  // The keys of the profile file at `path` as a fresh profile reads them.
  static std::unique_ptr<PlayerFile> ReadBack(const char* path) {
    auto profile = std::make_unique<PlayerFile>();
    DataFile file;
    EXPECT_TRUE(file.OpenRead(path, true)) << path;
    EXPECT_GT(profile->ReadProfileKeys(file), 0) << path;
    return profile;
  }

  static AutoLaunch::Frame Menu(double dt, std::vector<int> words = {0, 0, 0, 0, 0}, const char* page = "MAIN MENU",
                                int phase = kPhaseSetup) {
    AutoLaunch::Frame f;
    f.phase = phase;
    f.page = page;
    f.frameTime = dt;
    for (size_t i = 0; i < 5 && i < words.size(); ++i) f.words[i] = words[i];
    return f;
  }

  TempFolder folder_;
  FakeOptionsWorld world_;
  AutoLaunch savedLaunch_;
  int savedPhase_ = 0;
  std::string savedReplayDir_, savedSaveDir_, savedReplayName_;
  bool savedCursor_ = true;
  int savedReplayState_ = 0;
};

TEST_F(AttractModeTest, TheIdleTimerRunsOnTheMainMenuWhileTheInputStaysTheSame) {
  AutoLaunch& al = GetAutoLaunch();
  // A network mode: reaching the launch time starts nothing.
  al.SetMode(kAutoLaunchMultiServer);
  const struct {
    const char* what;
    AutoLaunch::Frame frame;
    double idle;
  } frames[] = {
      {"a quiet frame", Menu(0.1), 0.1},
      {"a frame of 2 s counts 0.5 s", Menu(2.0), 0.6},
      {"the pointer moves", Menu(0.1, {5, 0, 0, 0, 0}), 0.0},
      {"still there", Menu(0.25, {5, 0, 0, 0, 0}), 0.25},
      {"the pointer moves down", Menu(0.1, {5, 9, 0, 0, 0}), 0.0},
      {"still", Menu(0.25, {5, 9, 0, 0, 0}), 0.25},
      {"a button goes down", Menu(0.1, {5, 9, 1, 0, 0}), 0.0},
      {"held", Menu(0.25, {5, 9, 1, 0, 0}), 0.25},
      {"a wheel notch", Menu(0.1, {5, 9, 1, 1, 0}), 0.0},
      {"another notch the next frame", Menu(0.1, {5, 9, 1, 1, 0}), 0.0},
      {"no notch", Menu(0.25, {5, 9, 1, 0, 0}), 0.0},
      {"quiet", Menu(0.25, {5, 9, 1, 0, 0}), 0.25},
      {"a key", Menu(0.1, {5, 9, 1, 0, 1}), 0.0},
      {"another key the next frame", Menu(0.1, {5, 9, 1, 0, 1}), 0.0},
      {"no key", Menu(0.25, {5, 9, 1, 0, 0}), 0.0},
      {"quiet again", Menu(0.25, {5, 9, 1, 0, 0}), 0.25},
      {"another page does not count", Menu(0.5, {5, 9, 1, 0, 0}, "OPTIONS"), 0.25},
      {"nor does a session frame", Menu(0.5, {5, 9, 1, 0, 0}, "MAIN MENU", kPhaseFrame), 0.25},
      {"the page name in any case", Menu(0.5, {5, 9, 1, 0, 0}, "main menu"), 0.75},
      {"a negative frame time adds nothing", Menu(-1.0, {5, 9, 1, 0, 0}), 0.75},
  };
  for (const auto& f : frames) {
    al.UpdateWith(f.frame);
    EXPECT_DOUBLE_EQ(al.GetIdleTime(), f.idle) << f.what;
  }
  // Off: nothing counts.
  al.SetMode(kAutoLaunchOff);
  al.UpdateWith(Menu(0.5, {5, 9, 1, 0, 0}));
  EXPECT_DOUBLE_EQ(al.GetIdleTime(), 0.75);

  // At the launch time a network mode starts nothing and shows the cursor again.
  for (int mode : {kAutoLaunchMultiServer, kAutoLaunchMultiClient}) {
    al.SetMode(mode);
    al.Reset();
    wnd::ShowCursor(false);
    al.UpdateWith(Menu(0.0));  // the words of the last frames change once
    for (int i = 0; i < 5; ++i) al.UpdateWith(Menu(0.5));
    EXPECT_DOUBLE_EQ(al.GetIdleTime(), 2.5) << mode;
    al.UpdateWith(Menu(0.5));
    EXPECT_DOUBLE_EQ(al.GetIdleTime(), 0.0) << mode;
    EXPECT_FALSE(al.IsActive()) << mode;
    EXPECT_TRUE(wnd::IsCursorShown()) << mode;
    EXPECT_FALSE(StartRequested()) << mode;
  }
}

TEST_F(AttractModeTest, ReplaysPlayInTurnAndAnEmptyFolderStartsNothing) {
  AutoLaunch& al = GetAutoLaunch();
  al.SetMode(kAutoLaunchReplay);
  wnd::ShowCursor(false);
  EXPECT_FALSE(al.Launch());
  EXPECT_FALSE(al.IsActive());
  EXPECT_TRUE(wnd::IsCursorShown());
  EXPECT_FALSE(StartRequested());
  EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), 3);

  for (const char* name : {"b.Vcr", "C.vcr", "a.VCR"}) AddReplay(name);
  AddReplay("notes.txt");
  const char* order[] = {"a.VCR", "b.Vcr", "C.vcr", "a.VCR"};
  for (const char* expected : order) {
    ASSERT_TRUE(al.Launch()) << expected;
    EXPECT_TRUE(al.IsActive());
    EXPECT_FALSE(al.IsStarted());
    EXPECT_EQ(GetReplay().GetReplayName(), ReplayPath(expected));
    EXPECT_EQ(GetReplay().GetState(), Replay::kStatePlayingBack);
    EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), 7);
    EXPECT_FLOAT_EQ(GetPlayerFile().game.raceLength[7].Get(), AutoLaunch::kAttractRaceLength);
    EXPECT_FALSE(GetPlayerFile().IsPlayerless());
    EXPECT_TRUE(StartRequested()) << expected;
    al.End();
    EXPECT_FALSE(al.IsActive());
    EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), 3);
    EXPECT_FLOAT_EQ(GetPlayerFile().game.raceLength[7].Get(), kDefaultLength);
  }
}

// A quit during an attract session: the game puts the settings back before the profile is
// saved, and the session's own end afterwards puts back nothing more.
TEST_F(AttractModeTest, SettingsPutBackOnAQuitStayWhatTheyWere) {
  AddReplay("a.Vcr");
  AutoLaunch& al = GetAutoLaunch();
  al.SetMode(kAutoLaunchReplay);
  ASSERT_TRUE(al.Launch());
  EXPECT_TRUE(StartRequested());
  EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), 7);
  al.PutBackSettings();
  EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), 3);
  EXPECT_FLOAT_EQ(GetPlayerFile().game.raceLength[7].Get(), kDefaultLength);
  GetPlayerFile().game.settingsType.Set(2);
  al.PutBackSettings();
  al.End();
  EXPECT_FALSE(al.IsActive());
  EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), 2);
}

TEST_F(AttractModeTest, AQuickRaceRunsWithoutAPlayerAndItsSettingsComeBack) {
  ASSERT_EQ(GetPlayerFile().Create("Attract"), 0);
  PlayerFile& p = GetPlayerFile();
  // A profile without a game mode of its own: nothing would copy a mode's block over the
  // current one again after the attract race.
  p.game.settingsType.Set(0);
  p.game.raceLength[2].Set(kDefaultLength);
  p.game.raceLength[0].Set(0.75f);
  p.game.raceLaps[2].Set(40);
  p.game.raceLaps[0].Set(9);
  AutoLaunch& al = GetAutoLaunch();
  al.SetMode(kAutoLaunchQuickRace);
  al.Reset();
  // Idle on the main menu until the launch time.
  for (int i = 0; i < 6; ++i) al.UpdateWith(Menu(0.5));
  EXPECT_TRUE(al.IsActive());
  EXPECT_TRUE(al.IsLocalModeActive());
  EXPECT_TRUE(StartRequested());
  EXPECT_EQ(p.game.settingsType.Get(), 2);
  EXPECT_FLOAT_EQ(p.game.raceLength[2].Get(), AutoLaunch::kAttractRaceLength);
  EXPECT_TRUE(p.IsPlayerless());
  // The profile's own step after the front end saves and loads it again: the quick race's
  // block becomes the current one and keeps the short race.
  ASSERT_EQ(p.Setup(), 0);
  EXPECT_EQ(p.game.settingsType.Get(), 2);
  EXPECT_FLOAT_EQ(p.game.raceLength[0].Get(), AutoLaunch::kAttractRaceLength);

  EXPECT_NE(p.game.raceLaps[0].Get(), 9);

  al.End();
  EXPECT_FALSE(al.IsActive());
  EXPECT_EQ(p.game.settingsType.Get(), 0);
  EXPECT_FLOAT_EQ(p.game.raceLength[2].Get(), kDefaultLength);
  EXPECT_FLOAT_EQ(p.game.raceLength[0].Get(), 0.75f);
  EXPECT_EQ(p.game.raceLaps[0].Get(), 9);
  EXPECT_FALSE(p.IsPlayerless());
}

// The profile is saved while an attract session runs (before the session, when its pages
// are refreshed): the file keeps the player's own settings throughout, so a game ended
// before the session's end puts them back (a quit during the loading, a forced end) loses
// nothing, while the reload before the session keeps the launched settings in force.
TEST_F(AttractModeTest, TheProfileFileKeepsThePlayersSettingsDuringAnAttractSession) {
  AddReplay("a.Vcr");
  const struct {
    int mode;
    int gameMode;
  } launches[] = {{kAutoLaunchReplay, 7}, {kAutoLaunchQuickRace, 2}};
  for (const auto& launch : launches) {
    ASSERT_EQ(GetPlayerFile().Create("Attract"), 0);
    PlayerFile& p = GetPlayerFile();
    p.game.settingsType.Set(0);
    p.game.raceLength[0].Set(0.75f);
    p.game.raceLength[launch.gameMode].Set(kDefaultLength);
    AutoLaunch& al = GetAutoLaunch();
    al.SetMode(launch.mode);
    ASSERT_TRUE(al.Launch()) << launch.mode;
    // The profile's own step after the front end saves it and loads it again.
    ASSERT_EQ(p.Setup(), 0) << launch.mode;
    for (int save = 0; save < 2; ++save) {
      EXPECT_EQ(p.game.settingsType.Get(), launch.gameMode) << launch.mode;
      EXPECT_FLOAT_EQ(p.game.raceLength[0].Get(), AutoLaunch::kAttractRaceLength) << launch.mode;
      const auto disk = ReadBack(p.GetPath());
      EXPECT_EQ(disk->game.settingsType.Get(), 0) << launch.mode << " save " << save;
      EXPECT_FLOAT_EQ(disk->game.raceLength[0].Get(), 0.75f) << launch.mode << " save " << save;
      EXPECT_FLOAT_EQ(disk->game.raceLength[launch.gameMode].Get(), kDefaultLength) << launch.mode << " save " << save;
      // A save during the session.
      ASSERT_EQ(p.Save(), 0);
    }
    al.End();
    EXPECT_EQ(p.game.settingsType.Get(), 0) << launch.mode;
    EXPECT_FLOAT_EQ(p.game.raceLength[launch.gameMode].Get(), kDefaultLength) << launch.mode;
    EXPECT_FALSE(p.IsPlayerless()) << launch.mode;
    // Ended, the session holds nothing: the next save writes what the profile holds.
    p.game.settingsType.Set(3);
    ASSERT_EQ(p.Save(), 0);
    EXPECT_EQ(ReadBack(p.GetPath())->game.settingsType.Get(), 3) << launch.mode;
  }
}

TEST_F(AttractModeTest, AReplayThatHasPlayedThroughEndsTheSession) {
  AddReplay("a.Vcr");
  AutoLaunch& al = GetAutoLaunch();
  al.SetMode(kAutoLaunchReplay);
  ASSERT_TRUE(al.Launch());
  EXPECT_TRUE(StartRequested());
  std::vector<float> fades;
  Render::SetGammaFadeSink([&fades](const uint16_t*, const uint16_t*, float seconds, int) { fades.push_back(seconds); });

  ReplayTape& tape = GetReplay().GetTape();
  tape.SetTimeRange(0.0f, 10.0f);
  tape.SetTime(4.0f);
  const int wraps = tape.GetWrapCount();
  GetGame().SetPhase(kPhaseFrame);
  EXPECT_TRUE(GetOptions().IsMonitorMode());
  tape.SetCommand(Replay::kCommandStop);  // as the replay manager opens a replay
  al.UpdateWith(Menu(0.1, {}, nullptr, kPhaseFrame));
  EXPECT_TRUE(al.IsStarted());
  // Nobody is there to leave the session monitor or to press Play: the first frame leaves
  // the monitor and plays the replay.
  EXPECT_FALSE(GetOptions().IsMonitorMode());
  EXPECT_EQ(tape.GetCommand(), Replay::kCommandPlay);
  EXPECT_TRUE(GetReplay().IsTimeMovingForward());
  tape.SetTime(9.0f);
  al.UpdateWith(Menu(0.1, {}, nullptr, kPhaseFrame));
  EXPECT_TRUE(al.IsActive());
  EXPECT_TRUE(fades.empty());

  tape.SetTime(12.0f);  // past the end: the tape wraps
  ASSERT_EQ(tape.GetWrapCount(), wraps + 1);
  al.UpdateWith(Menu(0.1, {}, nullptr, kPhaseFrame));
  EXPECT_FALSE(al.IsActive());
  EXPECT_EQ(GetGame().GetPhase(), kPhasePost);
  EXPECT_EQ(fades, (std::vector<float>{AutoLaunch::kFadeSeconds, AutoLaunch::kFadeSeconds}));
  EXPECT_EQ(GetPlayerFile().game.settingsType.Get(), 3);
}

}  // namespace
