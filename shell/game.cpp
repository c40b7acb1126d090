// The Game lifecycle: the phase tables, the frame loop and Game's own start and stop.
#include "shell/game.h"
#include "shell/game_dedicated_frame.h"

#include <cstring>
#include <type_traits>

#include "ai/ai_db.h"
#include "ai/searchgrid.h"
#include "ai/track_info.h"
#include "audio/commentary.h"
#include "audio/sound.h"
#include "dynamics/tire_manager.h"
#include "engine/util/file_names.h"
#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "presentation/onscreen.h"
#include "presentation/render.h"
#include "presentation/specialfx.h"
#include "presentation/weather.h"
#include "race/event_queue.h"
#include "race/pitman.h"
#include "race/steward.h"
#include "replay/replay.h"
#include "replay/shared_telemetry.h"
#include "shell/auto_launch.h"
#include "shell/config.h"
#include "shell/dictionary.h"
#include "shell/game_database.h"
#include "shell/hwinput.h"
#include "shell/message_log.h"
#include "shell/osman.h"
#include "shell/quit_request.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_list.h"

namespace {

// A manager call's result as a step result; calls without one go on (0).
template <typename Call>
int StepResult(Call call) {
  if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
    call();
    return 0;
  } else {
    return static_cast<int>(call());
  }
}

// A step that calls Method of the global Manager ("DynMan::Init" calls GetDynMan().Init()).
#define MANAGER_STEP(Manager, Method, stop)                                 \
  GameStep {                                                                \
    #Manager "::" #Method,                                                  \
        [](Game&) { return StepResult([] { return Get##Manager().Method(); }); }, stop \
  }

constexpr bool kStop = true;
constexpr bool kGoOn = false;

int ProcessFirstRaceEvents(Game&) {
  GetFirstRaceEventQueue().ProcessAll();
  return 0;
}

int ProcessSecondRaceEvents(Game&) {
  GetSecondRaceEventQueue().ProcessAll();
  return 0;
}

// Every car posts its full state into the local queue, after DynMan has stepped them.
int PostVehicleStates(Game&) {
  GetSecondRaceEventQueue().PostVehicleStates();
  return 0;
}

int SelectConfiguredDriver(Game&) { return GetVidMan().SelectDriver(GetConfig().GetVideoDriver()); }

int SetRoleFromNetwork(Game& game) {
  const NetComm& net = GetNetComm();
  game.SetRole(net.IsNetworkGame() && !net.IsHost() ? kRoleClient : kRoleOther);
  return 0;
}

int ResetRole(Game& game) {
  game.SetRole(kRoleOther);
  return 0;
}

// The scene load that Init began behind the loading screen ends only here, once the whole
// session is prepared: the last loading frame is drawn with the value 120.
int StopLoadingScreen(Game&) {
  VidMan& vid = GetVidMan();
  if (vid.IsLoadingTimerRunning()) {
    vid.StopLoadingTimer();
    vid.DrawLoadingScreen(0, 120.0);
  }
  return 0;
}

const GameStep kEnterSteps[] = {
    {"Game::Start", [](Game& game) { return game.Start(); }, kStop},
    MANAGER_STEP(VidMan, Enter, kStop),
    MANAGER_STEP(SpecialFX, Enter, kGoOn),
    MANAGER_STEP(DynMan, Enter, kGoOn),
    MANAGER_STEP(PlayerFile, Enter, kGoOn),
    MANAGER_STEP(Sound, Enter, kStop),
    MANAGER_STEP(HWInput, Enter, kStop),
    MANAGER_STEP(OnScreen, Enter, kGoOn),
    MANAGER_STEP(NetComm, Enter, kGoOn),
    MANAGER_STEP(SharedTelemetry, Create, kGoOn),
};

const GameStep kSetupSteps[] = {
    {"VidMan::SelectDriver", SelectConfiguredDriver, kGoOn},
    MANAGER_STEP(HWInput, Setup, kGoOn),
    MANAGER_STEP(Replay, Setup, kGoOn),
    MANAGER_STEP(Options, Setup, kStop),  // the player quit
    MANAGER_STEP(SpecialFX, Setup, kGoOn),
    MANAGER_STEP(Steward, Setup, kGoOn),
    MANAGER_STEP(DynMan, Setup, kGoOn),
    MANAGER_STEP(Sound, Setup, kGoOn),
    MANAGER_STEP(OnScreen, Setup, kGoOn),
    MANAGER_STEP(OSMan, PumpMessages, kGoOn),
    MANAGER_STEP(VidMan, Setup, kGoOn),
    MANAGER_STEP(PlayerFile, Setup, kStop),
    MANAGER_STEP(NetComm, Setup, kGoOn),
};

const GameStep kInitSteps[] = {
    MANAGER_STEP(Replay, Init, kGoOn),
    {"Game::SetRoleFromNetwork", SetRoleFromNetwork, kGoOn},
    MANAGER_STEP(VidMan, Init, kStop),
    MANAGER_STEP(SearchGrid, Build, kGoOn),
    MANAGER_STEP(Weather, Init, kGoOn),
    MANAGER_STEP(AIDatabase, Init, kGoOn),
    MANAGER_STEP(Options, Init, kGoOn),
    MANAGER_STEP(Steward, Init, kGoOn),
    MANAGER_STEP(HWInput, Init, kGoOn),
    MANAGER_STEP(SpecialFX, Init, kStop),  // no terrain.ini: no ground to drive on
    MANAGER_STEP(DynMan, Init, kGoOn),
    MANAGER_STEP(CameraManager, Init, kGoOn),
    MANAGER_STEP(Sound, Init, kGoOn),
    MANAGER_STEP(Render, Init, kGoOn),
    MANAGER_STEP(PitMan, Init, kGoOn),
    MANAGER_STEP(OnScreen, Init, kGoOn),
    MANAGER_STEP(OSMan, PumpMessages, kGoOn),
    MANAGER_STEP(NetComm, Init, kGoOn),
    MANAGER_STEP(Commentary, Init, kGoOn),
};

// Restart has no stop step: it never fails.
const GameStep kRestartSteps[] = {
    MANAGER_STEP(NetComm, SynchronizeWithServer, kGoOn),
    MANAGER_STEP(Sound, Restart, kGoOn),
    MANAGER_STEP(PitMan, Restart, kGoOn),
    MANAGER_STEP(Options, Restart, kGoOn),
    MANAGER_STEP(Steward, Restart, kGoOn),
    MANAGER_STEP(Weather, Restart, kGoOn),
    MANAGER_STEP(AIDatabase, Restart, kGoOn),
    MANAGER_STEP(SpecialFX, Restart, kGoOn),
    MANAGER_STEP(HWInput, Restart, kGoOn),
    MANAGER_STEP(TrackInfo, ReadTrackType, kGoOn),
    MANAGER_STEP(DynMan, Restart, kGoOn),
    MANAGER_STEP(CameraManager, Restart, kGoOn),
    MANAGER_STEP(Render, Restart, kGoOn),
    MANAGER_STEP(OnScreen, Restart, kGoOn),
    MANAGER_STEP(Replay, Restart, kGoOn),
    MANAGER_STEP(VidMan, Restart, kGoOn),
    MANAGER_STEP(OSMan, PumpMessages, kGoOn),
    MANAGER_STEP(PlayerFile, Restart, kGoOn),
    MANAGER_STEP(Commentary, Restart, kGoOn),
    MANAGER_STEP(SharedTelemetry, Reset, kGoOn),
    {"Game::StopLoadingScreen", StopLoadingScreen, kGoOn},
};

// The frame loop's own decisions, between its tables.
const GameStep kBeginScene = MANAGER_STEP(VidMan, BeginScene, kGoOn);
const GameStep kIsDedicatedServer = MANAGER_STEP(NetComm, IsDedicatedServer, kGoOn);
const GameStep kGetNextState = MANAGER_STEP(Options, GetNextState, kGoOn);
const GameStep kIsPaused = MANAGER_STEP(Options, IsPaused, kGoOn);
const GameStep kSpecialFXUpdate = MANAGER_STEP(SpecialFX, Update, kGoOn);

const GameStep kFrameSimulationSteps[] = {
    MANAGER_STEP(Replay, FrameStart, kGoOn),
    MANAGER_STEP(NetComm, ReceiveMessages, kGoOn),
    MANAGER_STEP(Replay, AfterReceive, kGoOn),
    {"EventQueue::ProcessAll(first)", ProcessFirstRaceEvents, kGoOn},
    MANAGER_STEP(PitMan, Update, kGoOn),   // the pit crew's poses
    MANAGER_STEP(Steward, Update, kGoOn),  // the frame's keys and lights; race control steps in DynMan
    MANAGER_STEP(HWInput, Update, kGoOn),
    MANAGER_STEP(DynMan, Update, kGoOn),  // steps every car, race control and the AI database
    {"EventQueue::PostVehicleStates", PostVehicleStates, kGoOn},
    MANAGER_STEP(NetComm, Update, kGoOn),
    MANAGER_STEP(NetComm, SendMessages, kGoOn),
    MANAGER_STEP(Replay, FrameEnd, kGoOn),
    {"EventQueue::ProcessAll(second)", ProcessSecondRaceEvents, kGoOn},
};

// A paused dedicated server's frame (no client's car in use): only what serves the session
// runs. The clock is stopped, so DynMan would step nothing (it only re-posed the car
// drawings); the pit crew, input, sound, commentary and shared telemetry have nobody to serve.
// The network's steps, race control, the posting of car states and the weather's records go
// on: clients may join, and the session's state stays current for them.
const GameStep kDedicatedPausedSimulationSteps[] = {
    MANAGER_STEP(Replay, FrameStart, kGoOn),
    MANAGER_STEP(NetComm, ReceiveMessages, kGoOn),
    MANAGER_STEP(Replay, AfterReceive, kGoOn),
    {"EventQueue::ProcessAll(first)", ProcessFirstRaceEvents, kGoOn},
    MANAGER_STEP(Steward, Update, kGoOn),
    {"EventQueue::PostVehicleStates", PostVehicleStates, kGoOn},
    MANAGER_STEP(NetComm, Update, kGoOn),
    MANAGER_STEP(NetComm, SendMessages, kGoOn),
    MANAGER_STEP(Replay, FrameEnd, kGoOn),
    {"EventQueue::ProcessAll(second)", ProcessSecondRaceEvents, kGoOn},
};

const GameStep kFramePresentationSteps[] = {
    MANAGER_STEP(CameraManager, Update, kGoOn),
    kSpecialFXUpdate,
    MANAGER_STEP(Render, Update, kGoOn),
    MANAGER_STEP(OnScreen, Update, kGoOn),
};

const GameStep kFrameEndSteps[] = {
    MANAGER_STEP(VidMan, EndScene, kGoOn),
    MANAGER_STEP(Sound, Update, kGoOn),
    {"Commentary::Update", [](Game&) { GetCommentary().Update(0); return 0; }, kGoOn},
    MANAGER_STEP(VidMan, Update, kGoOn),
    MANAGER_STEP(SharedTelemetry, Fill, kGoOn),
    MANAGER_STEP(Weather, Update, kGoOn),
    MANAGER_STEP(OSMan, PumpMessages, kGoOn),
};

const GameStep kDedicatedPausedEndSteps[] = {
    MANAGER_STEP(VidMan, EndScene, kGoOn),
    MANAGER_STEP(VidMan, Update, kGoOn),
    MANAGER_STEP(Weather, Update, kGoOn),
    MANAGER_STEP(OSMan, PumpMessages, kGoOn),
};

const GameStep kPostSteps[] = {
    MANAGER_STEP(SearchGrid, Clear, kGoOn),
    MANAGER_STEP(Sound, Post, kGoOn),
    MANAGER_STEP(Weather, Post, kGoOn),
    MANAGER_STEP(SpecialFX, Post, kGoOn),
    MANAGER_STEP(AIDatabase, Post, kGoOn),
    MANAGER_STEP(Options, Post, kGoOn),
    MANAGER_STEP(Steward, Post, kGoOn),  // writes the race results file
    MANAGER_STEP(HWInput, Post, kGoOn),
    MANAGER_STEP(DynMan, Post, kGoOn),
    MANAGER_STEP(CameraManager, Post, kGoOn),
    MANAGER_STEP(Render, Post, kGoOn),
    MANAGER_STEP(OnScreen, Post, kGoOn),
    MANAGER_STEP(VidMan, Post, kGoOn),
    MANAGER_STEP(PitMan, Post, kGoOn),
    MANAGER_STEP(OSMan, PumpMessages, kGoOn),
    MANAGER_STEP(PlayerFile, Post, kGoOn),
    MANAGER_STEP(NetComm, Post, kGoOn),
    MANAGER_STEP(Replay, Post, kGoOn),
    MANAGER_STEP(SharedTelemetry, Reset, kGoOn),
    {"Game::ResetRole", ResetRole, kGoOn},
};

// Exit runs every step whatever happened before, so each manager's Exit accepts a manager
// whose Enter never ran or failed. The last step's result is Exit's result.
const GameStep kExitSteps[] = {
    MANAGER_STEP(Sound, Exit, kGoOn),
    MANAGER_STEP(SpecialFX, Exit, kGoOn),
    MANAGER_STEP(HWInput, Exit, kGoOn),
    MANAGER_STEP(DynMan, Exit, kGoOn),
    MANAGER_STEP(Replay, Exit, kGoOn),
    MANAGER_STEP(OnScreen, Exit, kGoOn),
    MANAGER_STEP(VidMan, Exit, kGoOn),
    MANAGER_STEP(NetComm, Exit, kGoOn),
    MANAGER_STEP(SharedTelemetry, Destroy, kGoOn),
    {"Game::Stop", [](Game& game) { game.Stop(); return 0; }, kGoOn},
    MANAGER_STEP(OSMan, Exit, kGoOn),
    MANAGER_STEP(NetComm, LaunchDedicatedServer, kGoOn),
};

#undef MANAGER_STEP

// The build identity: the checksum of the program's own file, weights starting at 123 and
// running modulo 238.
constexpr uint8_t kBuildIdModulus = 238;
constexpr uint8_t kBuildIdStartWeight = 123;
// Longest own-file name taken; a longer one leaves the build identity unknown.
constexpr size_t kMaxOwnFileName = 512;

// The build identity of this process's program file, -1 when it cannot be read. The file is
// read once per process: it does not change while the program runs, and a process that starts
// the game again (the race harness's tests) would otherwise read all of it at every start.
int32_t OwnBuildId() {
  static const int32_t id = [] {
    const std::string ownFile = os::ExecutablePath();
    uint32_t sum = 0;
    if (ownFile.empty() || ownFile.size() > kMaxOwnFileName) return int32_t{-1};
    if (!FileChecksum(ownFile.c_str(), kBuildIdModulus, kBuildIdStartWeight, &sum)) return int32_t{-1};
    return static_cast<int32_t>(sum);
  }();
  return id;
}

}  // namespace

std::span<const GameStep> GetGameSteps(GameTable table) {
  switch (table) {
    case GameTable::kEnter: return kEnterSteps;
    case GameTable::kSetup: return kSetupSteps;
    case GameTable::kInit: return kInitSteps;
    case GameTable::kRestart: return kRestartSteps;
    case GameTable::kFrameSimulation: return kFrameSimulationSteps;
    case GameTable::kFramePresentation: return kFramePresentationSteps;
    case GameTable::kFrameEnd: return kFrameEndSteps;
    case GameTable::kPost: return kPostSteps;
    case GameTable::kExit: return kExitSteps;
  }
  return {};
}

std::span<const GameStep> GetDedicatedPausedSteps(DedicatedPausedTable table) {
  if (table == DedicatedPausedTable::kSimulation) return kDedicatedPausedSimulationSteps;
  return kDedicatedPausedEndSteps;
}

Game& GetGame() {
  static Game game;
  return game;
}

void Game::SetStepRunner(GameStepRunner* runner) { runner_ = runner; }

int Game::RunStep(const GameStep& step) {
  return runner_ != nullptr ? runner_->Run(*this, step) : step.call(*this);
}

int Game::RunSteps(GameTable table) {
  stoppedAt_ = nullptr;
  for (const GameStep& step : GetGameSteps(table)) {
    if (RunStep(step) != 0 && step.stop) {
      stoppedAt_ = &step;
      return 1;
    }
  }
  return 0;
}

int Game::NoteStop(int result) {
  // The front end's Setup step stops when the player quits; every other stop is a failure.
  const bool playerQuit = stoppedAt_ != nullptr && std::strcmp(stoppedAt_->name, "Options::Setup") == 0;
  if (result != 0 && !playerQuit) failed_ = true;
  return result;
}

int Game::GetExitStatus() const { return failed_ && !IsQuitRequested() ? 1 : 0; }

void Game::EnterPhase(GamePhase phase, const char* name) {
  phase_ = phase;
  TRACE(2, "Entered Game::%s()", name);
}

int Game::Enter() {
  EnterPhase(kPhaseEnter, "Enter");
  return NoteStop(RunSteps(GameTable::kEnter));
}

int Game::Setup() {
  EnterPhase(kPhaseSetup, "Setup");
  return NoteStop(RunSteps(GameTable::kSetup));
}

int Game::Init() {
  EnterPhase(kPhaseInit, "Init");
  return NoteStop(RunSteps(GameTable::kInit));
}

int Game::Restart() {
  EnterPhase(kPhaseRestart, "Restart");
  // The clocks (the frame's and the race's, DynMan's) start at 0 before the first restart
  // step: the steps before VidMan's and DynMan's own (the drivers' start timers, race
  // control's and the pits' times among them) would otherwise read the last session's end
  // time, and a second session in one process would not repeat the first.
  GetVidMan().ResetSessionClock();
  GetDynMan().ResetClock();
  // The message lines left from the last session (its prompts and warnings, frozen while the
  // menus ran) do not belong to this one: a replay would show them as its own.
  GetMessageLog().Clear();
  RunSteps(GameTable::kRestart);
  return 0;
}

void Game::Post() {
  EnterPhase(kPhasePost, "Post");
  RunSteps(GameTable::kPost);
}

int Game::Exit() {
  EnterPhase(kPhaseExit, "Exit");
  int result = 0;
  for (const GameStep& step : GetGameSteps(GameTable::kExit)) result = RunStep(step);
  return result;
}

int Game::Update() {
  phase_ = kPhaseFrame;
  for (;;) {
    RunStep(kBeginScene);
    // The player asked to quit (window closed, a signal): end the session as if the
    // front end had asked for it, so Post and Exit save what they save. An attract
    // session's settings are put back first: Post saves the profile as the player left it.
    if (IsQuitRequested()) {
      GetAutoLaunch().PutBackSettings();
      return LeaveFrameLoop(Options::kStateEndSession);
    }

    // A dedicated server asks for no next state; its frames count as paused.
    const bool dedicated = RunStep(kIsDedicatedServer) != 0;
    bool paused = true;
    if (!dedicated) {
      const int next = RunStep(kGetNextState);
      paused = RunStep(kIsPaused) != 0;
      if (next != Options::kStateRun) return LeaveFrameLoop(next);
    }

    // A dedicated server nobody drives on runs its trimmed frame.
    if (dedicated && IsPaused()) {
      // None of these steps stops anything: their results are not read.
      for (const GameStep& step : kDedicatedPausedSimulationSteps) RunStep(step);
      for (const GameStep& step : kDedicatedPausedEndSteps) RunStep(step);
      return 0;
    }

    RunSteps(GameTable::kFrameSimulation);
    if (!paused) {
      RunSteps(GameTable::kFramePresentation);
    } else if (!dedicated) {
      RunStep(kSpecialFXUpdate);
    }
    RunSteps(GameTable::kFrameEnd);

    // On a dedicated server Update returns after every frame: the server's own loop calls it
    // once per tick and runs Setup, Init, Restart and Post itself.
    if (dedicated) return 0;
  }
}

int Game::LeaveFrameLoop(int nextState) {
  if (nextState == Options::kStateRestart) return 0;
  if (nextState != Options::kStateEndSession) TRACE(1, "Next state %d was not expected", nextState);
  return 1;
}

int Game::Start() {
  const int32_t ownId = OwnBuildId();
  if (ownId != -1) buildId_ = ownId;
  if (GetOSMan().Enter() != 0) return 1;
  GetDictionary().Load(GetConfig().GetOptionsDir());
  GetRandom().Seed();
  GetSimulationRandom().Seed();
  GetTireManager().LoadAll();
  LoadGameDatabase();

  SceneList& scenes = GetSceneList();
  scenes.LoadAll();
  // A quit request during the folder walks ends the start here, through Exit.
  if (IsQuitRequested()) {
    TRACE(2, "Quit requested during the start");
    return 1;
  }
  if (scenes.GetCount() == 0) {
    TRACE(1, "No scene files found");
    return 1;
  }
  VehicleList& vehicles = GetVehicleList();
  vehicles.LoadAll();
  if (vehicles.GetCount() == 0) {
    TRACE(1, "No vehicle files found");
    return 1;
  }
  return 0;
}

void Game::Stop() { GetTireManager().FreeAll(); }

const char* GetSessionName(int type, bool display) {
  struct Names {
    const char* display;
    const char* key;
  };
  static const Names kNames[] = {
      {"Testing", "TestDay"},     {"Practice 1", "Practice1"}, {"Practice 2", "Practice2"},
      {"Practice 3", "Practice3"}, {"Practice 4", "Practice4"}, {"Qualify", "Qualify"},
      {"Warmup", "Warmup"},       {"Race", "Race"},           {"Driving School", "DrivingSchool"},
  };
  if (type < 0 || type >= static_cast<int>(std::size(kNames))) return "Unknown";
  return display ? kNames[type].display : kNames[type].key;
}

const char* GetPlayerStatusName(int status) {
  switch (status) {
    case 1:
    case 3: return "Ready";
    case 2: return "Garage";
    case 4:
    case 5:
    case 6:
    case 7: return "On Track";
    default: return "Not Ready";
  }
}

std::string JoinCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) break;
    if (i > 1) line += ' ';
    const std::string arg = argv[i];
    if (arg.find(' ') != std::string::npos) {
      line += '"';
      line += arg;
      line += '"';
    } else {
      line += arg;
    }
  }
  return line;
}
