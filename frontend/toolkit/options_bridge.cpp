// Options between the menus and driving: the session monitor, the hand-over to driving and
// back to the menus, the next session, and the championship's seasons and movies.
#include <cstring>
#include <string>

#include "frontend/toolkit/options.h"
#include "player/career_history.h"
#include "player/season.h"
#include "shell/call_log.h"
#include "shell/trace_log.h"

namespace options_bridge {

// Game modes.
constexpr int kModePractice = 1;
constexpr int kModeQuickRace = 2;
constexpr int kModeGrandPrix = 3;
constexpr int kModeChampionship = 4;
constexpr int kModeMultiplayer = 5;
constexpr int kModeDrivingSchool = 6;
constexpr int kModeReplay = 7;
constexpr int kModeCareer = 8;
// Session types.
constexpr int kSessionBeforeQualifying = 4;
constexpr int kSessionQualify = 5;
constexpr int kSessionWarmup = 6;
constexpr int kSessionRace = 7;
// Session phases in which a race's engines are already running (the walk, the formation
// and the countdown): the engine is left as it is.
constexpr int kPhaseWalkthrough = 2;
constexpr int kPhaseCountdown = 4;
// Game phase of the frame loop.
constexpr int kGamePhaseFrame = 5;
// Front-end exit codes.
constexpr int kExitStart = 1;
constexpr int kExitEndSession = 3;
// Network modes.
constexpr int kNetPlayerHost = 2;
constexpr int kNetClientConnected = 3;
// Auto-control reasons of the player's car: all released, race control's.
constexpr uint32_t kAutoControlReleaseAll = 8;
constexpr uint32_t kAutoControlRaceControl = 4;
// The player's car in local physics.
constexpr int kControlLocal = 0;
// Sound service modes: 1 while driving, 0 in the monitor.
constexpr int kServiceDriving = 1;
constexpr int kServiceMonitor = 0;
// The application's unique gizmos: the championship standings lists.
constexpr int kSeasonStandingsGizmo = 17;
constexpr int kRaceStandingsGizmo = 19;
constexpr int kScopeSeason = 0;
constexpr int kScopeThisRace = 1;

// A movie file named after a driver: a name that could lead outside the movie folder (a
// folder separator, a drive or "..") names no movie.
bool IsPlainMovieName(const std::string& name) {
  if (name.empty()) return false;
  if (name.find_first_of("\\/:") != std::string::npos) return false;
  return name.find("..") == std::string::npos;
}

// Races of the season's order that the entrant won (classified first).
int CountWins(const Season& season, const SeasonEntrant& entrant) {
  int races = season.GetEventCount();
  if (races > SeasonEntrant::kRaces) races = SeasonEntrant::kRaces;
  int wins = 0;
  for (int r = 0; r < races; ++r) {
    if (entrant.finishResult[r] == 1 && entrant.finishPosition[r] == 1) ++wins;
  }
  return wins;
}

}  // namespace options_bridge

namespace ob = options_bridge;

// --- The monitor --------------------------------------------------------------------------

int Options::ShowSessionMonitor(bool reset) {
  OptionsWorld& w = World();
  switch (w.GameMode()) {
    case ob::kModePractice:
    case ob::kModeQuickRace:
    case ob::kModeGrandPrix:
    case ob::kModeCareer:
      SetMonitorMode(true);
      w.GoToPage("2003_SLPLYR_MONITOR");
      break;
    case ob::kModeChampionship:
      SetMonitorMode(true);
      w.GoToPage("2003_CHAMPIONSHIP_MONITOR_(P)");
      break;
    case ob::kModeMultiplayer:
    case ob::kModeReplay:
      SetMonitorMode(true);
      break;
    case ob::kModeDrivingSchool:
      SetMonitorMode(false);
      break;
    default:
      break;
  }
  RefreshScreens();
  if (reset) w.ResetPages();
  w.SetSoundServiceMode(ob::kServiceDriving);
  w.StopAllSpeech();
  w.ResetSetupTemperatures();
  return 0;
}

void Options::RefreshScreens() { World().RefreshScreens(); }

int Options::GoToMonitorPage() {
  OptionsWorld& w = World();
  if (!w.HasScreenManager()) return -1;
  switch (w.GameMode()) {
    case ob::kModePractice:
    case ob::kModeQuickRace:
    case ob::kModeGrandPrix:
    case ob::kModeChampionship:
    case ob::kModeDrivingSchool:
    case ob::kModeCareer:
      w.GoToPage("MONITORPAGE");
      break;
    case ob::kModeMultiplayer:
      w.GoToPage(w.IsNetworkHost() ? "2003_MULTI_HOST_MONITOR" : "2003_MULTI_CLIENT_MONITOR");
      break;
    default:
      break;
  }
  return 0;
}

int Options::GoToCarManager() {
  OptionsWorld& w = World();
  if (!w.HasScreenManager()) return -1;
  if (w.IsNetworkGame()) {
    w.GoToPage(w.IsNetworkHost() ? "2003_MULTI_HOST_CAR_MANAGER_(P)" : "2003_MULTI_CLIENT_CAR_MANAGER_(P)");
  } else {
    w.GoToPage("2003_SLPLYR_CAR_MANAGER");
  }
  return 0;
}

int Options::ReturnToRealtime() {
  OptionsWorld& w = World();
  w.ShowMouseCursor(true);
  SetMonitorMode(false);
  w.PlayMenuMusic();
  w.PointVehicleListAtProfileVehicle();
  return 0;
}

int Options::EnterMonitorFrame() {
  OptionsWorld& w = World();
  const int mode = w.GameMode();
  if ((mode == ob::kModeQuickRace || mode == ob::kModeChampionship) && w.SessionType() == ob::kSessionRace) w.SetGamePaused(true);
  w.SetInSession(true);
  w.SetSoundServiceMode(ob::kServiceMonitor);
  if (mode != ob::kModeMultiplayer) w.UnloadPaintShop();
  return 0;
}

// --- Driving ------------------------------------------------------------------------------

int Options::PlayEventMovies() {
  OptionsWorld& w = World();
  const int mode = w.GameMode();
  const int session = w.SessionType();
  const bool player = w.HasPlayer();
  w.ShowMouseCursor(false);
  w.ResetPages();
  int result = 0;
  if (mode == ob::kModeChampionship && session == ob::kSessionRace && w.PlayMovies()) result = w.PlayMovie("Season.bik");
  // A qualifying the player skipped from the menus is run for the field.
  if (session == ob::kSessionQualify &&
      (mode == ob::kModeChampionship || ((mode == ob::kModeGrandPrix || mode == ob::kModeCareer) && player))) {
    w.SimulateQualifying();
  }
  if (w.NetworkMode() == ob::kNetClientConnected) w.NetworkEnterRealtime();
  if (player) w.SetPlayerDriving();

  SetMonitorMode(false);
  w.SetGamePaused(false);
  w.SetTimeRate(0);
  w.OnPageLeave();
  w.ResetInputStates();
  w.ViewPlayerCar();
  w.SelectOnboardCamera();
  w.ResetFader();
  w.ResetBlitBatch();
  w.ClearMessageLog();

  if (player && mode != ob::kModeReplay) {
    // The car the computer drove while the monitor was shown is the player's again.
    if (monitorDrivesCar_) w.SetPlayerControlMode(ob::kControlLocal);
    monitorDrivesCar_ = false;
    w.ReleasePlayerAutoControl(ob::kAutoControlReleaseAll);
    w.ReloadPlayerSetup();
    w.RestartPlayerSlot();
    const int phase = w.SessionPhase();
    const bool enginesRunning = session == ob::kSessionRace && phase >= ob::kPhaseWalkthrough && phase <= ob::kPhaseCountdown;
    if (!enginesRunning) w.ResetPlayerEngineSpeed();
    if (mode != ob::kModeDrivingSchool) w.PlacePlayerOnTrack();
    w.SetPlayerAutoControl(ob::kAutoControlRaceControl);
  }
  // The player starts the race: the championship history counts it (a race only simulated
  // from the monitor is not started here and does not count).
  if (session == ob::kSessionRace && player && mode != ob::kModeReplay && mode != ob::kModeDrivingSchool &&
      !w.IsReplayPlayback()) {
    w.SetRaceCounts(true);
  }
  w.OpenTelemetry();
  w.UnloadPaintShop();
  TRACE(2, "Handed over to driving (session %d)", session);
  return result;
}

// --- Back to the menus --------------------------------------------------------------------

int Options::ExitToMenu(bool notify) {
  (void)notify;  // every page change here notifies the pages
  OptionsWorld& w = World();
  const bool inFrameLoop = w.GamePhase() == ob::kGamePhaseFrame;
  if (inFrameLoop) {
    w.SetFrontEndExitCode(ob::kExitEndSession);
    w.SetGamePaused(false);
  }
  // A qualifying left while it runs, by a player who has completed a lap, still counts.
  const bool qualifyLeft =
      inFrameLoop && w.SessionType() == ob::kSessionQualify && w.HasPlayer() && w.PlayerLaps() >= 1;
  bool leftNetwork = false;
  switch (w.GameMode()) {
    case ob::kModeChampionship:
      if (qualifyLeft) {
        if (Season* season = w.History().GetCurrentSeason()) {
          season->ComputeStandings();
          season->AdvanceSession();
        }
      }
      w.SaveProfile();
      break;
    case ob::kModeMultiplayer:
      w.LeaveNetworkSession();
      leftNetwork = true;
      w.RestoreVehicleChoice();
      break;
    case ob::kModeReplay:
      w.SetGameMode(ob::kModePractice);
      break;
    case ob::kModeCareer:
      if (qualifyLeft) {
        w.SimulateQualifying();
        w.CareerAdvanceSession();
      }
      w.SaveProfile();
      break;
    default:
      break;
  }
  w.StopAllSpeech();
  RefreshScreens();
  // A session left from its monitor keeps its cars until its Post: race control writes the
  // race's results file there from the slots in use, and DynMan's Post resets the slots after
  // it. Between sessions they are reset here.
  if (!inFrameLoop) w.ResetSlots();
  if (w.IsNetworkAutoMode()) SetAutoFrontEnd(true);
  w.GoToPage(leftNetwork && inFrameLoop ? "MPLOBBY" : "MAIN MENU");
  w.LoadPaintShop();
  return 0;
}

int Options::GoToNextSession() {
  OptionsWorld& w = World();
  const int session = w.SessionType();
  if (session < 1 || session > ob::kSessionWarmup) {
    w.StopAllSpeech();
    return 1;
  }
  const int mode = w.GameMode();
  if (mode == ob::kModeCareer) w.CareerAdvanceSession();
  w.SetSession(session + 1);
  if (mode == ob::kModeChampionship) {
    if (Season* season = w.History().GetCurrentSeason()) season->AdvanceSession();
  }
  w.StopAllSpeech();
  return 0;
}

// --- Seasons ------------------------------------------------------------------------------

int Options::StartSeasonRace() {
  OptionsWorld& w = World();
  w.SetSession(ob::kSessionBeforeQualifying);
  // A season in progress is given up for the new one.
  CareerHistory& history = w.History();
  history.StartNewSeason();
  history.PrepareCurrentRace();
  w.SelectProfileTrack();
  w.StopAllSpeech();
  PlayTrackMovie();
  return 0;
}

void Options::ContinueSeason() {
  OptionsWorld& w = World();
  CareerHistory& history = w.History();
  history.PrepareCurrentRace();
  w.SelectProfileTrack();
  w.StopAllSpeech();
  PlayTrackMovie();
  const Season* season = history.GetCurrentSeason();
  if (season != nullptr && season->GetRaceSession() != w.SessionType()) w.SetSession(season->GetRaceSession());
}

void Options::StartChampionshipRace() {
  OptionsWorld& w = World();
  w.StopAllSpeech();
  w.SelectGameMode(ob::kModeChampionship);
  w.SetReplayRecording(w.RecordReplays());
  w.SetFrontEndExitCode(ob::kExitStart);
  CareerHistory& history = w.History();
  history.PrepareCurrentRace();
  w.SetFieldFixed(true);
  if (const Season* season = history.GetCurrentSeason()) w.SetSession(season->GetRaceSession());
}

int Options::AdvanceSeasonRace() {
  OptionsWorld& w = World();
  CareerHistory& history = w.History();
  const Season* season = history.GetCurrentSeason();
  if (season == nullptr) return 1;
  // The current race's record makes its scene the scene list's current one.
  history.GetRaceInfo(season->GetCurrentRace());
  PlayTrackMovie();
  return 0;
}

void Options::OnChampionshipRaceEnd() {
  OptionsWorld& w = World();
  w.StopAllSpeech();
  CareerHistory& history = w.History();
  const int session = w.SessionType();
  if (session == ob::kSessionRace && !w.GreenGiven()) {
    // A race left before its green flag was never run: nobody scores, the player has no start
    // to count, and the season stays at this race to run it again.
    TRACE(2, "The race was left before the green flag: not scored");
    history.SetRaceCounts(false);
    w.RebuildStandingsList(ob::kSeasonStandingsGizmo, ob::kScopeSeason);
    w.RebuildStandingsList(ob::kRaceStandingsGizmo, ob::kScopeThisRace);
    w.SetFrontEndExitCode(ob::kExitEndSession);
    return;
  }
  if (w.GameMode() == ob::kModeChampionship && (session == ob::kSessionQualify || session == ob::kSessionRace) &&
      w.ResultsEligible()) {
    history.ComputeCurrentStandings();
  }
  if (w.HasPlayer() && w.PlayerPlace() == 1 && w.PlayMovies()) w.PlayMovie("winRace.bik");
  if (Season* season = history.GetCurrentSeason()) {
    season->AdvanceSession();
    history.RecordRaceResult();
    if (season->GetStatus() == Season::kStatusFinished) {
      const SeasonEntrant& player = *season->GetPlayerEntrant();
      if (player.active) {
        const int wins = ob::CountWins(*season, player);
        bool champion = true;
        for (int i = 0; i < season->CountActiveOpponents(); ++i) {
          const SeasonEntrant* opponent = season->GetOpponent(i);
          if (opponent != nullptr && opponent->active && ob::CountWins(*season, *opponent) > wins) champion = false;
        }
        if (champion) {
          history.AddChampionship();
          if (w.PlayMovies()) {
            if (ob::IsPlainMovieName(player.name)) {
              w.PlayMovie((player.name + ".bik").c_str());
            } else {
              TRACE(1, "No champion's movie for the driver name \"%s\"", player.name.c_str());
            }
          }
        }
      }
    } else {
      history.PrepareCurrentRace();
    }
  }
  w.RebuildStandingsList(ob::kSeasonStandingsGizmo, ob::kScopeSeason);
  w.RebuildStandingsList(ob::kRaceStandingsGizmo, ob::kScopeThisRace);
  w.SetFrontEndExitCode(ob::kExitEndSession);
}

void Options::PlayConstructorsMovie() {
  OptionsWorld& w = World();
  const Season* season = w.History().GetCurrentSeason();
  if (season == nullptr || season->GetStatus() != Season::kStatusFinished) return;
  const std::string label = w.VehicleLabel(season->GetPlayerEntrant()->vehFile.c_str());
  if (label.empty() || season->GetLabelPosition(label.c_str()) != 1) return;
  if (w.PlayMovies()) w.PlayMovie("winconstructors.bik");
}

void Options::PlayTrackMovie() {
  OptionsWorld& w = World();
  if (!w.PlayMovies()) return;
  const char* path = w.CurrentScenePath();
  if (path == nullptr || path[0] == '\0') return;
  const char* slash = std::strrchr(path, '\\');
  const std::string name = std::string(slash != nullptr ? slash + 1 : path) + ".bik";
  w.PlayMovie(name.c_str());
}

// Chat lines go to the monitor's chat list of this machine's role.
void Options::AddChatMessage(const char* text) {
  OptionsWorld& w = World();
  if (!w.HasScreenManager() || text == nullptr) return;
  constexpr int kClientChatGizmo = 12;
  constexpr int kHostChatGizmo = 11;
  constexpr int kChatSound = 4;
  constexpr size_t kMaxChatTrace = 255;
  int gizmo = -1;
  switch (w.NetworkMode()) {
    case ob::kNetClientConnected: gizmo = kClientChatGizmo; break;
    case ob::kNetPlayerHost: gizmo = kHostChatGizmo; break;
    default: return;
  }
  w.AddListRow(gizmo, text);
  w.PlayEventSound(kChatSound, 1.0f);
  // The line in the trace, with the control characters a peer may have put in it replaced.
  std::string shown(text, strnlen(text, kMaxChatTrace));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  TRACE(2, "Chat line: %s", shown.c_str());
}

bool Options::PostMessage(const char* text, float seconds, bool popup) {
  LogCall("Options::PostMessage");
  OptionsWorld& w = World();
  if (!w.HasScreenManager() || text == nullptr) return false;
  constexpr int kGamePhaseFrontEnd = 2;
  constexpr int kGamePhasePost = 6;
  constexpr size_t kMaxMessage = 255;
  const int phase = w.GamePhase();
  if (phase != kGamePhaseFrontEnd && phase != kGamePhasePost && !monitorMode_) return false;
  const std::string cut(text, strnlen(text, kMaxMessage));
  if (popup) w.ShowMessagePopup(cut.c_str());
  if (seconds > 0.0f) w.SetTimedMessage(cut.c_str(), seconds);
  return true;
}
