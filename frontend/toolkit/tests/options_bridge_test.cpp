// The hand-overs of Options on a fake world: the session monitor by game mode, the way to
// driving and back to the menus, the next session, the monitor and car-manager pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/toolkit/options.h"
#include "frontend/toolkit/tests/fake_options_world.h"

namespace {

// Game modes.
constexpr int kPractice = 1;
constexpr int kQuickRace = 2;
constexpr int kGrandPrix = 3;
constexpr int kChampionship = 4;
constexpr int kMultiplayer = 5;
// Modes, session types and phases are all plain ints, so the compiler does not catch a swapped
// column. The value 5 occurs as a mode, as a session (kQualify) and as a phase in the tables
// below.
constexpr int kDrivingSchool = 6;
constexpr int kReplay = 7;
constexpr int kCareer = 8;
// Session types.
constexpr int kQualify = 5;
// Session numbers follow running order, so a step to the next session is plus one: qualifying 5,
// warm-up 6, race 7.
constexpr int kWarmup = 6;
constexpr int kRace = 7;

// The mode alone picks the page and the monitor state, while the reset argument only decides
// whether the pages are reset. The remaining calls are expected in each row, including those that
// change no page.
TEST(OptionsBridge, ShowSessionMonitorByGameMode) {
  const struct {
    int mode;
    const char* page;  // null: no page change
    bool monitor;
    // Both the argument handed to ShowSessionMonitor and the expected answer to whether ResetPages
    // was called.
    bool reset;
  } cases[] = {
      {kPractice, "2003_SLPLYR_MONITOR", true, false},
      {kQuickRace, "2003_SLPLYR_MONITOR", true, true},
      {kGrandPrix, "2003_SLPLYR_MONITOR", true, false},
      {kCareer, "2003_SLPLYR_MONITOR", true, true},
      {kChampionship, "2003_CHAMPIONSHIP_MONITOR_(P)", true, false},
      {kMultiplayer, nullptr, true, true},
      {kReplay, nullptr, true, false},
      {kDrivingSchool, nullptr, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " reset " << c.reset);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.gameMode = c.mode;
    // Driving school is the row that expects the monitor down. Raising it first means the check
    // proves that the call lowered it, not that it merely started low.
    if (c.mode == kDrivingSchool) o.options.SetMonitorMode(true);
    EXPECT_EQ(o.options.ShowSessionMonitor(c.reset), 0);
    EXPECT_EQ(o.options.IsMonitorMode(), c.monitor);
    // Comparing the whole list also catches a page requested twice, and a null page must leave the
    // list empty.
    EXPECT_EQ(w.pages, c.page != nullptr ? std::vector<std::string>{c.page} : std::vector<std::string>{});
    EXPECT_EQ(w.Called("ResetPages"), c.reset);
    EXPECT_EQ(w.Count("RefreshScreens"), 1);
    // Showing the monitor leaves the service mode at 1, whereas EnterMonitorFrame further down
    // leaves it at 0.
    EXPECT_EQ(w.serviceMode, 1);
    EXPECT_TRUE(w.Called("StopAllSpeech"));
    EXPECT_TRUE(w.Called("ResetSetupTemperatures"));
  }
}

// Each row sets mode, session, phase, player and the two replay and movie switches, then states
// which hand-over steps follow. The season movie needs a championship, a race and movies switched
// on together: the qualifying row with movies on plays none, nor does the quick race.
TEST(OptionsBridge, PlayEventMoviesHandsTheSessionToTheDriver) {
  const struct {
    const char* name;
    int mode;
    int session;
    // Matters here only for the engine reset: a race in phase 2, 3 or 4 keeps the engine as it is,
    // a race in phase 5 resets it, and practice resets it even in phase 2.
    int phase;
    // Without a player the car columns are all false. Championship qualifying is still simulated
    // then, but grand prix qualifying is not.
    bool player;
    bool movies;
    // A flag apart from the replay mode. In a quick race with playback on, the car is still
    // restarted and placed but the race does not count; in replay mode the car is left alone
    // altogether.
    bool playback;
    bool seasonMovie;
    bool qualifyingSimulated;
    // One expectation for three calls, RestartPlayerSlot, ReloadPlayerSetup and
    // SetPlayerAutoControl, which must happen together or not at all.
    bool carTouched;  // the slot reloaded and restarted
    // Follows carTouched except in driving school, where the car is restarted but not put on the
    // track.
    bool placed;
    bool engineReset;
    // True only for a race with a player, outside driving school and replay mode, and with no
    // playback running.
    bool raceCounts;
  } cases[] = {
      {"championship race with movies", kChampionship, kRace, 5, true, true, false, true, false, true, true, true, true},
      {"championship race without movies", kChampionship, kRace, 5, true, false, false, false, false, true, true, true,
       true},
      {"quick race with movies: no season movie", kQuickRace, kRace, 5, true, true, false, false, false, true, true, true,
       true},
      {"championship qualifying: simulated", kChampionship, kQualify, 5, true, true, false, false, true, true, true, true,
       false},
      {"championship qualifying without a player", kChampionship, kQualify, 5, false, false, false, false, true, false,
       false, false, false},
      {"grand prix qualifying", kGrandPrix, kQualify, 5, true, false, false, false, true, true, true, true, false},
      {"grand prix qualifying without a player", kGrandPrix, kQualify, 5, false, false, false, false, false, false,
       false, false, false},
      {"career qualifying", kCareer, kQualify, 5, true, false, false, false, true, true, true, true, false},
      {"quick race qualifying: driven", kQuickRace, kQualify, 5, true, false, false, false, false, true, true, true,
       false},
      {"race in the walk keeps the engine", kQuickRace, kRace, 2, true, false, false, false, false, true, true, false,
       true},
      {"race in the countdown keeps the engine", kQuickRace, kRace, 4, true, false, false, false, false, true, true,
       false, true},
      {"race in the formation keeps the engine", kQuickRace, kRace, 3, true, false, false, false, false, true, true,
       false, true},
      {"practice in phase 2 resets the engine", kPractice, 1, 2, true, false, false, false, false, true, true, true,
       false},
      {"driving school: not placed, not counted", kDrivingSchool, kRace, 5, true, false, false, false, false, true,
       false, true, false},
      {"replay mode: the car not touched", kReplay, kRace, 5, true, false, true, false, false, false, false, false,
       false},
      {"replay playback in another mode: not counted", kQuickRace, kRace, 5, true, false, true, false, false, true, true,
       true, false},
      {"race without a player", kQuickRace, kRace, 5, false, false, false, false, false, false, false, false, false},
      {"warm-up", kQuickRace, kWarmup, 5, true, false, false, false, false, true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.gameMode = c.mode;
    w.session = c.session;
    w.sessionPhase = c.phase;
    w.hasPlayer = c.player;
    w.playMovies = c.movies;
    w.replayPlayback = c.playback;
    // Paused and monitor mode both start switched on, so the checks after the call show that it
    // cleared them.
    w.paused = true;
    // Any value other than 0 would do. It lets a result passed on from the movie be told from the
    // plain 0 returned when none is played.
    w.movieResult = 7;
    o.options.SetMonitorMode(true);
    EXPECT_EQ(o.options.PlayEventMovies(), c.seasonMovie ? 7 : 0) << "the movie's result is the result";
    EXPECT_EQ(w.movies, c.seasonMovie ? std::vector<std::string>{"Season.bik"} : std::vector<std::string>{});
    EXPECT_EQ(w.Called("SimulateQualifying"), c.qualifyingSimulated);
    EXPECT_EQ(w.Called("RestartPlayerSlot"), c.carTouched);
    EXPECT_EQ(w.Called("ReloadPlayerSetup"), c.carTouched);
    EXPECT_EQ(w.Called("SetPlayerAutoControl"), c.carTouched);
    EXPECT_EQ(w.Called("PlacePlayerOnTrack"), c.placed);
    EXPECT_EQ(w.Called("ResetPlayerEngineSpeed"), c.engineReset);
    EXPECT_EQ(w.raceCounts, c.raceCounts);
    // Depends on the player alone, so it is called in replay mode too, although the car is not
    // touched there.
    EXPECT_EQ(w.Called("SetPlayerDriving"), c.player);
    // In every case: the monitor down, the game running at real time, the view and the
    // screen made ready for driving.
    EXPECT_FALSE(o.options.IsMonitorMode());
    EXPECT_FALSE(w.paused);
    EXPECT_EQ(w.timeRate, 0);
    EXPECT_FALSE(w.cursorShown);
    for (const char* step : {"ResetPages", "OnPageLeave", "ResetInputStates", "ViewPlayerCar", "SelectOnboardCamera",
                             "ResetFader", "ResetBlitBatch", "ClearMessageLog", "OpenTelemetry", "UnloadPaintShop"}) {
      // Counting to exactly one also fails a step that runs twice, which Called would let through.
      EXPECT_EQ(w.Count(step), 1) << step;
    }
    // No row sets a network mode, so none may resume a network session; the next test covers the
    // modes one by one.
    EXPECT_FALSE(w.Called("NetworkEnterRealtime"));
  }
}

// Of modes 0 to 4 only 3 resumes. Trying both neighbours, 2 and 4, rules out a range check in
// place of an exact match.
TEST(OptionsBridge, PlayEventMoviesResumesAConnectedClientOnly) {
  for (int mode = 0; mode <= 4; ++mode) {
    OptionsOnFakeWorld o;
    o.world.networkMode = mode;
    o.options.PlayEventMovies();
    EXPECT_EQ(o.world.Called("NetworkEnterRealtime"), mode == 3) << "network mode " << mode;
  }
}

// Like PlayEventMovies, ReturnToRealtime lowers the monitor, but it leaves the cursor shown and
// starts the menu music, where the way to driving hides the cursor.
TEST(OptionsBridge, ReturnToRealtimeAndEnterMonitorFrame) {
  OptionsOnFakeWorld o;
  o.options.SetMonitorMode(true);
  EXPECT_EQ(o.options.ReturnToRealtime(), 0);
  EXPECT_TRUE(o.world.cursorShown);
  EXPECT_FALSE(o.options.IsMonitorMode());
  EXPECT_TRUE(o.world.Called("PlayMenuMusic"));
  EXPECT_TRUE(o.world.Called("PointVehicleList"));

  const struct {
    int mode;
    int session;
    // A race pauses the game in a quick race and a championship, but not in a grand prix or
    // multiplayer. The qualifying row shows that a quick race pauses by session, not by mode
    // alone.
    bool paused;
    // Multiplayer is the one mode in these rows that keeps the paint shop loaded.
    bool paintShopUnloaded;
  } cases[] = {{kQuickRace, kRace, true, true},   {kChampionship, kRace, true, true}, {kGrandPrix, kRace, false, true},
               {kQuickRace, kQualify, false, true}, {kMultiplayer, kRace, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " session " << c.session);
    OptionsOnFakeWorld m;
    m.world.gameMode = c.mode;
    m.world.session = c.session;
    EXPECT_EQ(m.options.EnterMonitorFrame(), 0);
    EXPECT_EQ(m.world.paused, c.paused);
    EXPECT_TRUE(m.world.Called("SetInSession"));
    EXPECT_EQ(m.world.serviceMode, 0);
    EXPECT_EQ(m.world.Called("UnloadPaintShop"), c.paintShopUnloaded);
  }
}

// Leaving depends on the mode first, then on whether the game was in its frame loop and whether
// the player has a lap. Each row runs on a fresh world, so nothing carries over from the row
// before.
TEST(OptionsBridge, ExitToMenuEndsTheEventByGameMode) {
  const struct {
    const char* name;
    int mode;
    // The game's own phase, not the session phase used for PlayEventMovies: 5 is the frame loop, 2
    // the menus. It decides the exit code, 3 from the loop and 0 from the menus, and whether a
    // network session returns to the lobby or the main menu.
    int gamePhase;
    int session;
    int playerLaps;
    const char* page;
    // Needs championship mode, qualifying, the frame loop and at least one lap. One lap in phase 5
    // moves the season on; no laps in phase 5, or three laps in phase 2, do not.
    bool standings;  // the season's standings computed and its session advanced
    // Championship and career exits save the profile whether or not anything advanced; the other
    // modes do not save.
    bool saved;
    bool careerTold;
    int modeAfter;
    int exitCode;
  } cases[] = {
      {"championship qualifying left with a lap", kChampionship, 5, kQualify, 1, "MAIN MENU", true, true, false,
       kChampionship, 3},
      {"championship qualifying left without a lap", kChampionship, 5, kQualify, 0, "MAIN MENU", false, true, false,
       kChampionship, 3},
      {"championship race left", kChampionship, 5, kRace, 5, "MAIN MENU", false, true, false, kChampionship, 3},
      {"championship qualifying from the menus", kChampionship, 2, kQualify, 3, "MAIN MENU", false, true, false,
       kChampionship, 0},
      {"network session left in the frame loop", kMultiplayer, 5, kRace, 0, "MPLOBBY", false, false, false,
       kMultiplayer, 3},
      {"network session left from the menus", kMultiplayer, 2, kRace, 0, "MAIN MENU", false, false, false,
       kMultiplayer, 0},
      {"replay mode becomes practice", kReplay, 5, kRace, 0, "MAIN MENU", false, false, false, kPractice, 3},
      {"career qualifying left with a lap", kCareer, 5, kQualify, 2, "MAIN MENU", false, true, true, kCareer, 3},
      {"career race left", kCareer, 5, kRace, 2, "MAIN MENU", false, true, false, kCareer, 3},
      {"quick race", kQuickRace, 5, kRace, 2, "MAIN MENU", false, false, false, kQuickRace, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.gameMode = c.mode;
    w.phase = c.gamePhase;
    w.session = c.session;
    w.playerLaps = c.playerLaps;
    // Starts paused so that the unpausing in phase 5 is visible, and so that an exit from the
    // menus can be seen to leave the pause alone.
    w.paused = true;
    // A season in its qualifying: leaving it with a lap moves it on to the warm-up.
    Season& season = w.history.AppendSeason();
    // Rows of other modes get this season as well, so an exit from a career or quick race that
    // wrongly moved it on would show.
    season.SetRaceSession(Season::kQualifying);
    EXPECT_EQ(o.options.ExitToMenu(true), 0);
    EXPECT_EQ(w.pages, std::vector<std::string>{c.page});
    EXPECT_EQ(season.GetRaceSession(), c.standings ? Season::kWarmup : Season::kQualifying);
    EXPECT_EQ(w.Called("SaveProfile"), c.saved);
    EXPECT_EQ(w.Called("CareerAdvanceSession"), c.careerTold);
    // Shares the career column because only the career exit simulates qualifying; a championship
    // left with a lap advances its season without that call.
    EXPECT_EQ(w.Called("SimulateQualifying"), c.careerTold);
    // Both network calls follow the mode and not the phase, so leaving from the menus ends the
    // network session too.
    EXPECT_EQ(w.Called("LeaveNetworkSession"), c.mode == kMultiplayer);
    EXPECT_EQ(w.Called("RestoreVehicleChoice"), c.mode == kMultiplayer);
    EXPECT_EQ(w.gameMode, c.modeAfter);
    EXPECT_EQ(w.frontEndExitCodeSet, c.exitCode);
    EXPECT_EQ(w.paused, c.gamePhase != 5) << "the frame loop's game is unpaused";
    for (const char* step : {"StopAllSpeech", "RefreshScreens", "LoadPaintShop"}) {
      EXPECT_EQ(w.Count(step), 1) << step;
    }
    // A running session's slots are reset by its Post, after its results file.
    EXPECT_EQ(w.Count("ResetSlots"), c.gamePhase == 5 ? 0 : 1);
    EXPECT_FALSE(o.options.IsAutoFrontEndQuit());
  }
}

TEST(OptionsBridge, ExitToMenuInAnAutomaticNetworkModeQuitsTheFrontEnd) {
  OptionsOnFakeWorld o;
  o.world.gameMode = kMultiplayer;
  o.world.networkAutoMode = true;
  o.options.ExitToMenu(true);
  EXPECT_TRUE(o.options.IsAutoFrontEndQuit());
}

// Result 0 means the session moved on by one, 1 that it stayed. Session 6 goes to 7, while 7, the
// race, has nothing after it and stays, as do 0 and 8.
TEST(OptionsBridge, GoToNextSession) {
  const struct {
    int session;
    int mode;
    int result;
    int sessionAfter;
  } cases[] = {
      {0, kPractice, 1, 0},       {1, kQuickRace, 0, 2},      {4, kChampionship, 0, 5}, {5, kChampionship, 0, 6},
      {6, kCareer, 0, 7},         {7, kChampionship, 1, 7},   {8, kDrivingSchool, 1, 8}, {5, kCareer, 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "session " << c.session << " mode " << c.mode);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.session = c.session;
    w.gameMode = c.mode;
    Season& season = w.history.AppendSeason();
    // The season takes one step from its own state and is not set from the session number. Going
    // from session 5 to 6 therefore still leaves it at kQualifying, the step after
    // kBeforeQualifying, just as going from 4 to 5 does.
    season.SetRaceSession(Season::kBeforeQualifying);
    EXPECT_EQ(o.options.GoToNextSession(), c.result);
    EXPECT_EQ(w.session, c.sessionAfter);
    // Speech stops even when the session cannot advance.
    EXPECT_TRUE(w.Called("StopAllSpeech"));
    const bool advanced = c.result == 0;
    EXPECT_EQ(season.GetRaceSession(),
              advanced && c.mode == kChampionship ? Season::kQualifying : Season::kBeforeQualifying);
    EXPECT_EQ(w.Called("CareerAdvanceSession"), advanced && c.mode == kCareer);
    if (advanced && c.mode == kCareer) {
      // The career hears of the session before it is switched.
      EXPECT_LT(std::find(w.calls.begin(), w.calls.end(), "CareerAdvanceSession") - w.calls.begin(),
                std::find(w.calls.begin(), w.calls.end(), "SetSession") - w.calls.begin());
    }
  }
}

// Only multiplayer looks at the host flag. Replay and the values 0 and 9, which are no named mode,
// have no monitor page but still get the single-player car manager.
TEST(OptionsBridge, MonitorAndCarManagerPagesByModeAndRole) {
  const struct {
    int mode;
    bool network;
    bool host;
    const char* monitor;  // null: no page
    const char* carManager;
  } cases[] = {
      {kPractice, false, false, "MONITORPAGE", "2003_SLPLYR_CAR_MANAGER"},
      {kQuickRace, false, false, "MONITORPAGE", "2003_SLPLYR_CAR_MANAGER"},
      {kGrandPrix, false, false, "MONITORPAGE", "2003_SLPLYR_CAR_MANAGER"},
      {kChampionship, false, false, "MONITORPAGE", "2003_SLPLYR_CAR_MANAGER"},
      {kDrivingSchool, false, false, "MONITORPAGE", "2003_SLPLYR_CAR_MANAGER"},
      {kCareer, false, false, "MONITORPAGE", "2003_SLPLYR_CAR_MANAGER"},
      {kMultiplayer, true, true, "2003_MULTI_HOST_MONITOR", "2003_MULTI_HOST_CAR_MANAGER_(P)"},
      {kMultiplayer, true, false, "2003_MULTI_CLIENT_MONITOR", "2003_MULTI_CLIENT_CAR_MANAGER_(P)"},
      {kReplay, false, false, nullptr, "2003_SLPLYR_CAR_MANAGER"},
      {0, false, false, nullptr, "2003_SLPLYR_CAR_MANAGER"},
      {9, false, false, nullptr, "2003_SLPLYR_CAR_MANAGER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " host " << c.host);
    OptionsOnFakeWorld o;
    FakeOptionsWorld& w = o.world;
    w.gameMode = c.mode;
    w.network = c.network;
    w.networkHost = c.host;
    // A result of 0 does not promise a page change: modes without a monitor page return it too.
    // Only a lacking screen manager gives -1.
    EXPECT_EQ(o.options.GoToMonitorPage(), 0);
    EXPECT_EQ(w.pages, c.monitor != nullptr ? std::vector<std::string>{c.monitor} : std::vector<std::string>{});
    // The fake world appends each page to the same list, so it is emptied before the next call is
    // checked.
    w.pages.clear();
    EXPECT_EQ(o.options.GoToCarManager(), 0);
    EXPECT_EQ(w.pages, std::vector<std::string>{c.carManager});
    // Without a screen manager there is no page to go to.
    w.hasManager = false;
    w.pages.clear();
    EXPECT_EQ(o.options.GoToMonitorPage(), -1);
    EXPECT_EQ(o.options.GoToCarManager(), -1);
    EXPECT_TRUE(w.pages.empty());
  }
}

// The movie is whatever follows the last backslash plus the extension: Tracks\Oval\Oval gives
// Oval.bik, and a bare Oval gives the same. An empty scene path plays nothing instead of asking
// for a file named only .bik, and so does any scene with movies switched off.
TEST(OptionsBridge, TrackMovieIsTheSceneFilesNameFromTheMovieFolder) {
  const struct {
    const char* scene;
    bool movies;
    const char* movie;
  } cases[] = {{"Tracks\\Oval\\Oval", true, "Oval.bik"},
               {"Oval", true, "Oval.bik"},
               {"Tracks\\Oval\\Oval", false, nullptr},
               {"", true, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    OptionsOnFakeWorld o;
    o.world.scenePath = c.scene;
    o.world.playMovies = c.movies;
    o.options.PlayTrackMovie();
    EXPECT_EQ(o.world.movies, c.movie != nullptr ? std::vector<std::string>{c.movie} : std::vector<std::string>{});
  }
}

}  // namespace
