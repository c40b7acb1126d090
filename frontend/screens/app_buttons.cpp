// AppButton: the application's push buttons, their table of roles and what each click does.
#include "frontend/screens/app_buttons.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "audio/speech_player.h"
#include "engine/util/ascii.h"
#include "frontend/screens/app_type_table.h"
#include "frontend/screens/standings_list.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/options_world.h"
#include "frontend/toolkit/screen_manager.h"
#include "net/netcomm.h"
#include "player/career_history.h"
#include "player/plrfile.h"
#include "player/season.h"
#include "race/steward.h"
#include "replay/data_logger.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "player/career_season.h"
#include "vehicles/scene_list.h"
#include "vehicles/dynman.h"
#include "vehicles/setup_manager.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_setup.h"
#include "vehicles/vehicle_slot.h"

namespace {

// Game modes (the profile's "Settings Type").
constexpr int kModeTesting = 1;
constexpr int kModeQuickRace = 2;
constexpr int kModeGrandPrix = 3;
constexpr int kModeChampionship = 4;
constexpr int kModeMultiplayer = 5;
constexpr int kModeTraining = 6;
constexpr int kModeReplay = 7;
constexpr int kModeCareer = 8;

// Session types.
constexpr int kSessionPractice3 = 3;
constexpr int kSessionPractice4 = 4;
constexpr int kSessionQualifying = 5;
constexpr int kSessionWarmup = 6;
constexpr int kSessionRace = 7;

// Front-end exit codes.
constexpr int kExitStartSession = 1;
constexpr int kExitToDriving = 2;
constexpr int kExitEndEvent = 3;
constexpr int kExitNextSession = 4;
constexpr int kExitQuit = -1;

// Shared gizmos: the car display, the race grid and the post-race grid.
constexpr int kUniqueCarDisplay = 2;
constexpr int kUniqueSeasonEvents = 3;
constexpr int kUniqueRaceGrid = 6;
constexpr int kUniquePostRaceGrid = 9;

// "Run Sessions".
constexpr int kRunAll = 0;
constexpr int kRunQualifyAndRace = 1;

// How long the session reached by Next Session is announced (seconds).
constexpr float kSessionMessageTime = 3.0f;

// The member parameter given at construction.
constexpr int kCheckSetup = 1;
constexpr int kChampionshipMode = 4;
constexpr int kFinishSessionInitial = 2;

enum class Role {
  kToRealtime,
  kExitGame,
  kBackToMain,
  kBackToMainCheckSetup,
  kChGameMode,
  kChNewSeason,
  kChResumeSeason,
  kChAdvancePreRaceConstructors,
  kChAdvancePostRaceMonitor,
  kChAdvancePostRaceDrivers,
  kChAdvancePostRaceConstructors,
  kChDeleteAccept,
  kFullScreenMovie,
  kMainPageNavigation,
  kBackToMonitor,
  kGarageToMonitor,
  kGarageNavigateToMonitor,
  kGarageLoadDefault,
  kGarageTelemetryToggle,
  kCircuitSelect,
  kTeamDriver,
  kFinishSession,
  kNextSession,
  kSelectGameMode,
  kSetGameMode,
  kSetGameModeToTeamDriver,
  kPostRaceNavigation,
  kReturnToMainPageSelectable,
};

struct ButtonRow {
  const char* name;
  Role role;
  int param;  // the member's parameter (or the game mode a mode button selects)
};

constexpr ButtonRow kButtons[] = {
    {"APP_Unique_Button_FinishSession", Role::kFinishSession, kFinishSessionInitial},
    {"APP_Button_ToRealtime", Role::kToRealtime, 0},
    {"APP_Button_ToRealtimeCheckSetup", Role::kToRealtime, kCheckSetup},
    {"APP_Button_ExitGame", Role::kExitGame, 0},
    {"APP_Button_BackToMain", Role::kBackToMain, 0},
    {"APP_Button_BackToMainCheckSetup", Role::kBackToMainCheckSetup, 0},
    {"APP_Button_CH_GameMode", Role::kChGameMode, kChampionshipMode},
    {"APP_Button_CH_NewSeason", Role::kChNewSeason, 0},
    {"APP_Button_CH_ResumeSeason", Role::kChResumeSeason, 0},
    {"APP_Button_CH_AdvancePreRaceConstructorStandings", Role::kChAdvancePreRaceConstructors, 0},
    {"APP_Button_CH_AdvancePostRaceMonitor", Role::kChAdvancePostRaceMonitor, 0},
    {"APP_Button_CH_AdvancePostRaceDriverStandings", Role::kChAdvancePostRaceDrivers, 0},
    {"APP_Button_CH_AdvancePostRaceConstructorStandings", Role::kChAdvancePostRaceConstructors, 0},
    {"APP_Button_CH_DeleteAccept", Role::kChDeleteAccept, 0},
    {"APP_Button_FullScreenBink", Role::kFullScreenMovie, 0},
    {"APP_Button_MainPageNavigation", Role::kMainPageNavigation, 0},
    {"APP_Button_BackToMonitor", Role::kBackToMonitor, 0},
    {"APP_Button_BasicGarage", Role::kGarageToMonitor, 0},
    {"APP_Button_Garage_Exit", Role::kGarageToMonitor, 0},
    {"APP_Button_Garage_NavigateToMonitor", Role::kGarageNavigateToMonitor, 0},
    {"APP_Button_Garage_LoadDefault", Role::kGarageLoadDefault, 0},
    {"APP_Button_Garage_TelemetryToggle", Role::kGarageTelemetryToggle, 0},
    {"APP_Button_CircuitSelect", Role::kCircuitSelect, 0},
    {"APP_Button_TeamDriver", Role::kTeamDriver, 0},
    {"APP_Button_FinishSession", Role::kFinishSession, kFinishSessionInitial},
    {"APP_Button_NextSession", Role::kNextSession, 0},
    {"APP_Button_GameModeSelect_Practice", Role::kSelectGameMode, kModeTesting},
    {"APP_Button_GameModeSelect_QuickRace", Role::kSelectGameMode, kModeQuickRace},
    {"APP_Button_GameModeSelect_GrandPrix", Role::kSelectGameMode, kModeGrandPrix},
    {"APP_Button_GameModeSelect_Championship", Role::kSelectGameMode, kModeChampionship},
    {"APP_Button_GameModeSelect_MultiPlayer", Role::kSetGameMode, kModeMultiplayer},
    {"APP_Button_GameModeSelect_Replay", Role::kSetGameMode, kModeReplay},
    {"APP_Button_Quickrace", Role::kSetGameModeToTeamDriver, kModeQuickRace},
    {"APP_Button_GrandPrix", Role::kSetGameModeToTeamDriver, kModeGrandPrix},
    {"APP_Button_PostRaceNavigation", Role::kPostRaceNavigation, 0},
    {"APP_Button_ReturnToMain_PageSelectable", Role::kReturnToMainPageSelectable, 0},
};

// The row of a type name (any letter case); null for names of no application button.
const ButtonRow* RowOf(const char* name) {
  if (name == nullptr) return nullptr;
  for (const ButtonRow& row : kButtons) {
    if (AsciiEqualNoCase(row.name, name)) return &row;
  }
  return nullptr;
}

OptionsWorld& World() { return GetOptions().World(); }

// The drive and back-to-main buttons ask first when the garage's setup has unsaved changes.
bool SetupModified() { return GetVehicleSetup().modified; }

void GoTo(const char* page) {
  if (ScreenManager* m = GetScreenManager()) m->GoToPage(page, true);
}

// A standings list among the shared gizmos rebuilt when next drawn (nothing when it is
// absent or is no list).
void MarkListForRebuild(int unique) {
  ScreenManager* m = GetScreenManager();
  if (m == nullptr) return;
  if (auto* list = dynamic_cast<StandingsList*>(m->GetUniqueGizmo(unique))) list->MarkForRebuild();
}

// A shared gizmo takes its contents again from the game (nothing when it is absent).
void RebindUnique(int unique) {
  ScreenManager* m = GetScreenManager();
  if (m == nullptr) return;
  if (Gizmo* g = m->GetUniqueGizmo(unique)) g->Bind();
}

// A network client with a live connection (the team-driver button's ready report).
bool IsConnectedClient() {
  NetComm& net = GetNetComm();
  return net.IsNetworkGame() && !net.IsHost() && net.IsConnected();
}

// The garage's values written to the temporary setup file the car is loaded from on the
// way to the track, so the car drives on what the garage shows.
void KeepGarageSetup() { GetSetupManager().SaveTemporary(); }

void UnloadSpeech() { GetSpeechPlayer().UnloadBanks(); }

// The track chosen in the scene list becomes the profile's when it is another one.
void ApplySceneChoice() {
  SceneList& scenes = GetSceneList();
  const SceneEntry* current = scenes.GetCurrent();
  if (current == nullptr) return;
  // The profile's "Scene Description" names the scene when it begins with the entry's name,
  // as the front-end pass matches it.
  const char* profileScene = GetPlayerFile().scene.sceneDescription.Get();
  const size_t n = strlen(current->name);
  if (profileScene == nullptr || strncasecmp(current->name, profileScene, n) != 0) scenes.ApplyCurrent();
}

// The player is told which session the weekend went on to (the message line of the
// monitor), and the trace says it too.
void ShowSessionReached(int session) {
  static const char* const kNames[] = {"Testing", "Practice 1", "Practice 2", "Practice 3", "Practice 4",
                                       "Qualifying", "Warm-up", "Race", "Driving School"};
  if (session < 0 || session > 8) return;
  const std::string text = std::string("Next session: ") + kNames[session];
  TRACE(2, "%s", text.c_str());
  World().SetTimedMessage(text.c_str(), kSessionMessageTime);
}

const ButtonRow* RowOfIndex(int typeIndex) {
  if (typeIndex < 0 || typeIndex >= kAppTypeCount) return nullptr;
  return RowOf(kAppTypes[typeIndex].name);
}

}  // namespace

AppButton::AppButton(int typeIndex) : typeIndex_(typeIndex) {
  const ButtonRow* row = RowOfIndex(typeIndex);
  role_ = row != nullptr ? static_cast<int>(row->role) : -1;
  param_ = row != nullptr ? row->param : 0;
}

int AppButton::BeforeClickActions() {
  if (static_cast<Role>(role_) != Role::kFullScreenMovie) return 0;
  // The caption names the movie of the movie folder; one that cannot be opened changes
  // nothing.
  std::string path = GetConfig().GetMovieDir();
  path += GetCaption(0);
  GetVidMan().PlayMovie(path.c_str());
  return 0;
}

int AppButton::AfterFrame() {
  RefreshState();
  return 0;
}

int AppButton::Click() {
  OptionsWorld& w = World();
  const int phase = w.GamePhase();
  const int mode = w.GameMode();
  switch (static_cast<Role>(role_)) {
    case Role::kToRealtime: {
      UnloadSpeech();
      const bool inRace = w.SessionType() == kSessionRace;
      if (inRace && SetupModified() && param_ == kCheckSetup) {
        GoTo("TOREALTIMESETUPCONFIRM");
        return -1;
      }
      if (inRace) GetOptions().GoToMonitorPage();
      GetOptions().RefreshScreens();
      SetFrontEndExitCode(kExitToDriving);
      if (inRace) GetPlayerFile().returnToRace = true;
      return -1;
    }
    case Role::kExitGame:
      GetOptions().RefreshScreens();
      SetFrontEndExitCode(kExitQuit);
      GetNetComm().SetLaunchDedicatedServer(false);
      return 0;
    case Role::kBackToMainCheckSetup:
      if (SetupModified()) {
        GoToPage("BACKTOMAINSETUPCONFIRM");
        return -1;
      }
      [[fallthrough]];
    case Role::kBackToMain:
      UnloadSpeech();
      GetOptions().ExitToMenu(true);
      return -1;
    case Role::kChNewSeason:
    case Role::kChResumeSeason:
    case Role::kChAdvancePreRaceConstructors:
    case Role::kChAdvancePostRaceMonitor:
    case Role::kChAdvancePostRaceDrivers:
    case Role::kChAdvancePostRaceConstructors:
    case Role::kChDeleteAccept:
      return ChampionshipClick();
    case Role::kChGameMode:
    case Role::kFullScreenMovie:
      return 0;
    case Role::kMainPageNavigation:
      if (mode != kModeTesting && mode != kModeGrandPrix) return 0;
      GoTo("SELECTCIRCUITPAGE");
      return -1;
    case Role::kBackToMonitor:
      if (phase != kPhaseFrame) return 0;
      GetOptions().GoToMonitorPage();
      GetHWInput().Reset();
      return -1;
    case Role::kGarageToMonitor:
      KeepGarageSetup();
      GetOptions().GoToMonitorPage();
      return -1;
    case Role::kGarageNavigateToMonitor:
      KeepGarageSetup();
      if (VehicleSlot* slot = GetDynMan().GetPlayerSlot()) slot->Restart(0);
      GetOptions().GoToMonitorPage();
      return -1;
    case Role::kGarageLoadDefault:
      GetVehicleSetup().RevertToBaseline();
      return 0;
    case Role::kGarageTelemetryToggle: {
      DataLogger& logger = GetDataLogger();
      if (logger.IsOpen()) {
        logger.Close();
      } else {
        logger.Open();
      }
      return 0;
    }
    case Role::kCircuitSelect:
      GetSpeechPlayer().StopAll();
      MarkListForRebuild(kUniqueRaceGrid);
      ApplySceneChoice();
      if (mode == kModeMultiplayer) {
        GoTo("MPRULESSETTINGS");
      } else {
        SetFrontEndExitCode(kExitStartSession);
      }
      return -1;
    case Role::kTeamDriver:
      if (mode < kModeTesting || mode > kModeTraining) return 0;
      GetSpeechPlayer().StopAll();
      switch (mode) {
        case kModeTesting:
        case kModeQuickRace:
        case kModeGrandPrix:
        case kModeTraining:
          GoTo("SELECTCIRCUITPAGE");
          return -1;
        case kModeChampionship:
          GetOptions().StartSeasonRace();
          w.SetGameMode(kModeChampionship);
          GoTo("CH_RESUME");
          return -1;
        case kModeMultiplayer:
          if (IsConnectedClient()) {
            GetNetComm().SendVehicleClaim();
            SetDisabled(true);
          } else {
            GoTo("MP HOST TRACK SELECT");
          }
          return -1;
        default:
          return 0;
      }
    case Role::kFinishSession:
      w.SetGamePaused(true);
      MarkListForRebuild(kUniquePostRaceGrid);
      GetSteward().FinishFirstRunningCar();
      SetDisabled(true);
      param_ = w.SessionType();
      return -1;
    case Role::kNextSession:
      return NextSession();
    case Role::kSelectGameMode:
      return GameModeClick(param_, true, false);
    case Role::kSetGameMode:
      return GameModeClick(param_, false, false);
    case Role::kSetGameModeToTeamDriver:
      return GameModeClick(param_, false, true);
    case Role::kPostRaceNavigation:
      return PostRaceNavigation();
    case Role::kReturnToMainPageSelectable:
      if (phase != kPhaseFrame) {
        // Between sessions in a network game (a join waiting, a joined client choosing its
        // car): the join is cancelled or the session left, the others told, the lobby shown.
        if (mode != kModeMultiplayer) return 0;
        NetComm& net = GetNetComm();
        if (net.IsJoinPending()) {
          net.CancelJoin();
        } else if (net.IsNetworkGame()) {
          net.LeaveSession();
          GetPlayerFile().RestoreVehicleChoice();
        }
        GoTo("MPLOBBY");
        return -1;
      }
      UnloadSpeech();
      GetOptions().ExitToMenu(true);
      return -1;
  }
  return 0;
}

int AppButton::ChampionshipClick() {
  OptionsWorld& w = World();
  Options& options = GetOptions();
  CareerHistory& history = w.History();
  switch (static_cast<Role>(role_)) {
    case Role::kChNewSeason: {
      // A season in progress is not given up without the warning page, whose own button
      // starts the new one.
      const bool running = history.GetCurrentSeasonStatus() == Season::kStatusRunning;
      RebindUnique(kUniqueSeasonEvents);
      if (!running) return 0;
      GoTo("CHAMPIONSHIP START NEW SEASON WANING");
      return -1;
    }
    case Role::kChResumeSeason:
      if (history.GetCurrentSeasonStatus() != Season::kStatusRunning) return 0;
      options.ContinueSeason();
      w.SetGameMode(kModeChampionship);
      return 0;
    case Role::kChAdvancePreRaceConstructors:
      w.StopAllSpeech();
      options.StartChampionshipRace();
      return 0;
    case Role::kChAdvancePostRaceMonitor:
      w.StopAllSpeech();
      options.OnChampionshipRaceEnd();
      return 0;
    case Role::kChAdvancePostRaceDrivers:
      w.StopAllSpeech();
      options.PlayConstructorsMovie();
      return 0;
    case Role::kChAdvancePostRaceConstructors:
      w.StopAllSpeech();
      options.AdvanceSeasonRace();
      if (history.GetCurrentSeasonStatus() != Season::kStatusFinished) return 0;
      // A movie that cannot be opened changes nothing; the page follows either way.
      w.PlayMovie("Season.bik");
      GoTo("CHAMPIONSHIP MAIN");
      return -1;
    case Role::kChDeleteAccept:
      history.DeleteCurrentSeason();
      return 0;
    default:
      return 0;
  }
}

int AppButton::GameModeClick(int mode, bool selectSettings, bool toTeamDriver) {
  OptionsWorld& w = World();
  // Selecting copies the mode's settings; the key's setter keeps the mode within its bounds.
  if (selectSettings) w.SelectGameMode(mode);
  w.SetGameMode(mode);
  if (!toTeamDriver) return 0;
  RebindUnique(kUniqueCarDisplay);
  GoTo("TEAMDRIVERPAGE");
  return -1;
}

int AppButton::PostRaceNavigation() {
  OptionsWorld& w = World();
  switch (w.GameMode()) {
    case kModeTesting:
    case kModeQuickRace:
    case kModeGrandPrix:
      // A session with another of the weekend after it goes on to that one, shown on the
      // session monitor; after the weekend's last the menus follow.
      if (w.GamePhase() == kPhaseFrame && w.SessionType() < kSessionRace && NextSession() == -1) {
        GetOptions().GoToMonitorPage();
        return -1;
      }
      GetOptions().ExitToMenu(true);
      return -1;
    case kModeChampionship:
      if (w.History().GetCurrentSeasonStatus() == Season::kStatusFinished) {
        SetFrontEndExitCode(kExitEndEvent);
        GoTo("CH_END SEASON SUMMARY");
      } else {
        GoTo("CHAMPIONSHIP MAIN");
      }
      return -1;
    case kModeCareer:
      if (GetCareerSeason().GetRaceIndex() >= GetCareerSeason().GetRaceCount()) {
        SetFrontEndExitCode(kExitEndEvent);
        GoTo("2003_CAREER_POSTSEASON_SUMMARY");
      } else {
        GoTo("2003_CAREER_MAIN");
      }
      return -1;
    case kModeMultiplayer:
      GoTo(GetNetComm().IsHost() ? "2003_MULTI_HOST_MONITOR" : "2003_MULTI_CLIENT_MONITOR");
      return -1;
    default:
      return 0;
  }
}

int AppButton::NextSession() {
  OptionsWorld& w = World();
  const int mode = w.GameMode();
  // The championship's sessions before its race go into the history here; its race is
  // recorded when the post-race monitor moves on.
  if (mode == kModeChampionship && w.SessionType() < kSessionRace) w.History().RecordRaceResult();
  if (w.IsNetworkGame()) {
    // Only the host moves the session on: itself and, through NetComm, every client, past
    // the sessions the multiplayer rules leave out.
    if (!GetNetComm().IsHost()) return 0;
    const int runSessions = GetPlayerFile().raceConditions.runSessions[kModeMultiplayer].Get();
    int next = w.SessionType() + 1;
    while (next < kSessionRace && NextSessionSkips(next, runSessions)) ++next;
    if (next > kSessionRace || !GetNetComm().AdvanceSession(next)) return 0;
    w.SetSession(next);
    SetFrontEndExitCode(kExitNextSession);
    ShowSessionReached(next);
    return -1;
  }
  w.SetGamePaused(true);
  if (w.SessionType() == kSessionQualifying) {
    MarkListForRebuild(kUniquePostRaceGrid);
    GetSteward().FinishFirstRunningCar();
  }
  const int runSessions = GetPlayerFile().raceConditions.runSessions[0].Get();
  bool reached = false;
  // Bounded: there are at most seven sessions to walk over.
  for (int step = 0; step < kSessionRace; ++step) {
    if (GetOptions().GoToNextSession() != 0) break;
    reached = true;
    SetFrontEndExitCode(kExitNextSession);
    const int session = w.SessionType();
    if (!NextSessionSkips(session, runSessions)) break;
    // Qualifying passed over: the grid is simulated when the race is reached.
    if (session == kSessionQualifying) qualifyingSkipped_ = true;
  }
  if (reached) ShowSessionReached(w.SessionType());
  return reached ? -1 : 0;
}

void AppButton::SimulateSkippedQualifying() {
  OptionsWorld& w = World();
  qualifyingSkipped_ = false;
  w.StopAllSounds();
  w.SetGamePaused(true);
  w.SetTimedMessage("Simulating Qualification", 0.0f);
  w.PumpMessages();
  w.SimulateQualifying();
  w.PumpMessages();
}

void AppButton::RefreshState() {
  OptionsWorld& w = World();
  const int mode = w.GameMode();
  const int phase = w.GamePhase();
  switch (static_cast<Role>(role_)) {
    case Role::kExitGame:
    case Role::kBackToMain:
    case Role::kBackToMainCheckSetup:
      SetDisabled(false);
      return;
    case Role::kChGameMode:
      SetVisible(mode == param_);
      return;
    case Role::kChResumeSeason:
      SetDisabled(w.History().GetCurrentSeasonStatus() != Season::kStatusRunning);
      return;
    case Role::kToRealtime: {
      const bool blocked = GetSteward().AllCarsFinished() || (w.IsNetworkGame() && !GetNetComm().IsTrackOpen());
      SetVisible(!blocked);
      SetDisabled(blocked);
      return;
    }
    case Role::kChAdvancePostRaceMonitor:
      SetDisabled(phase == kPhaseFrame && !GetSteward().AllCarsFinished());
      return;
    case Role::kFinishSession: {
      const int session = w.SessionType();
      // Used once a session: the remembered session is forgotten when no session runs.
      if (phase != kPhaseFrame) param_ = kFinishSessionInitial;
      const bool shown = (mode == kModeGrandPrix || mode == kModeChampionship) && phase == kPhaseFrame &&
                         session == kSessionRace && GetSteward().IsGreenGiven() && param_ != session;
      SetVisible(shown);
      SetDisabled(!shown);
      return;
    }
    case Role::kPostRaceNavigation: {
      // A race waits for its field to finish; the sessions before it go on from their results
      // (the field's session completed by the results list) at once.
      const bool beforeRace = (mode == kModeTesting || mode == kModeQuickRace || mode == kModeGrandPrix) &&
                              w.SessionType() < kSessionRace;
      SetDisabled(phase == kPhaseFrame && mode != kModeMultiplayer && !beforeRace && !GetSteward().AllCarsFinished());
      return;
    }
    case Role::kNextSession:
      if (qualifyingSkipped_ && w.SessionType() == kSessionRace) SimulateSkippedQualifying();
      return;
    case Role::kTeamDriver: {
      NetComm& net = GetNetComm();
      if (mode != kModeMultiplayer || !net.IsNetworkGame() || net.IsHost()) return;
      if (!net.IsConnected()) {
        net.LeaveSession();
        GoTo("MPLOBBY");
        return;
      }
      const int claim = net.GetClaimState();
      if (claim == 2) {
        SetFrontEndExitCode(kExitStartSession);
        GoTo("2003_MULTI_CLIENT_MONITOR");
      } else if (claim == 3) {
        w.SetTimedMessage("Vehicle in use.", 2.0f);
      }
      // A refused car may be changed for another and claimed again.
      SetDisabled(claim == 1 || claim == 2);
      return;
    }
    default:
      return;
  }
}

Gizmo* CreateAppButton(const char* typeName, int typeIndex) {
  if (RowOf(typeName) == nullptr) return nullptr;
  return new AppButton(typeIndex);
}

bool NextSessionSkips(int sessionType, int runSessions) {
  if (sessionType >= 1 && sessionType <= kSessionPractice3) return true;
  if (runSessions == kRunAll) return false;
  if (sessionType == kSessionPractice4 || sessionType == kSessionWarmup) return true;
  return runSessions != kRunQualifyAndRace && sessionType == kSessionQualifying;
}
