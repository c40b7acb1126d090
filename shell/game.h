// Game: the lifecycle that drives every manager through its phases (Enter, Setup, Init,
// Restart, the frame loop, Post, Exit), plus the session state other managers read.
// Each phase is a table of steps (name, call, stop flag) that Game runs in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

class Game;
class GameSessionCalls;

// The lifecycle phase now running; Game stores it on entry to each phase.
enum GamePhase : int32_t {
  kPhaseEnter = 1,
  kPhaseSetup = 2,
  kPhaseInit = 3,
  kPhaseRestart = 4,
  kPhaseFrame = 5,
  kPhasePost = 6,
  kPhaseExit = 7,
};

// Game::role: a client of a network session, or anything else.
constexpr int32_t kRoleClient = 2;
constexpr int32_t kRoleOther = 3;

// One call Game makes into a manager. A non-zero result of a step marked `stop` ends its
// phase at once with result 1; other results are ignored (except where a step is a
// query, such as the next-state decision).
struct GameStep {
  const char* name;  // "DynMan::Init"
  int (*call)(Game& game);
  bool stop;
};

// The tables of steps, in the order Game runs them. The frame loop's own decisions (the
// frame start, the next state, the pause flag) sit between the three frame tables.
enum class GameTable {
  kEnter,
  kSetup,
  kInit,
  kRestart,
  kFrameSimulation,    // every frame that goes on after the next-state decision
  kFramePresentation,  // frames that are not paused
  kFrameEnd,           // every frame that goes on, last
  kPost,
  kExit,
};

std::span<const GameStep> GetGameSteps(GameTable table);

// Every manager call of the lifecycle goes through a runner. The default calls the step;
// tests install one that records the calls and scripts the managers' answers.
class GameStepRunner {
 public:
  virtual ~GameStepRunner() = default;
  virtual int Run(Game& game, const GameStep& step) { return step.call(game); }
};

class Game {
 public:
  Game() = default;
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // The phases. Enter, Setup, Init and Restart return 0 to go on and 1 to stop (Restart
  // never stops). Update runs frames until it returns 0 (run Restart again) or 1 (on to
  // Post). Exit returns what NetComm's dedicated-server launch returns.
  int Enter();
  int Setup();
  int Init();
  int Restart();
  int Update();
  void Post();
  int Exit();

  // Game's own first step of Enter (0 = success, 1 = failure) and its step in Exit.
  int Start();
  void Stop();

  // The process's exit status once the phases ran: 1 when the game ended for a failure
  // (Enter or Init stopped, or Setup stopped anywhere but at the front end's quit) and the
  // player had not asked to quit; 0 for the player's quit.
  int GetExitStatus() const;
  // Records a failure found outside the phases' steps (a dedicated server that could not
  // start); the exit status is then 1.
  void NoteFailure() { failed_ = true; }
  // Forgets a recorded failure (tests that run the lifecycle several times).
  void ClearFailure() { failed_ = false; }

  int32_t GetPhase() const { return phase_.load(std::memory_order_relaxed); }
  int32_t GetRole() const { return role_; }
  void SetRole(int32_t role) { role_ = role; }
  int32_t GetSession() const { return session_; }
  int32_t GetSessionPhase() const { return sessionPhase_; }
  // The kind of the running session beside its phase; 2 keeps the track's announcer quiet.
  int32_t GetSessionKind() const { return sessionKind_; }
  void SetSessionKind(int32_t kind) { sessionKind_ = kind; }
  bool IsPaused() const { return paused_ != 0; }
  // The global simulation rate (1.0: real time).
  double GetSimulationRate() const { return simulationRate_; }
  void SetSimulationRate(double rate) { simulationRate_ = rate; }
  // The mode word the car models read (0; 2 blocks the engine's automatic restart).
  int32_t GetModeWord() const { return modeWord_; }
  void SetModeWord(int32_t word) { modeWord_ = word; }
  float GetVersion() const { return version_; }
  void SetVersion(float version) { version_ = version; }
  // The checksum of the program's own file; -1 when unknown.
  int32_t GetBuildId() const { return buildId_; }

  // nullptr restores the default runner.
  void SetStepRunner(GameStepRunner* runner);
  // The runner installed, or nullptr for the default (a runner that wraps another calls it).
  GameStepRunner* GetStepRunner() const { return runner_; }

  // Session state (game_session.cpp). SetSession switches the session type (0..8) and
  // prepares the cars' places for it; SetSessionPhase stores the phase within the session
  // and, during the frame loop, acts on it; SetPaused(0) also takes "PAUSED" off the screen.
  void SetSession(int32_t type);
  void SetSessionPhase(int32_t n);
  void SetPaused(uint8_t flag);
  // The operations the session changes make; nullptr restores the managers.
  void SetSessionCalls(GameSessionCalls* calls) { sessionCalls_ = calls; }
  // The flag word; kFlagFullTank makes the garage setup rules fill the fuel to the last
  // setting.
  static constexpr uint32_t kFlagFullTank = 1u;
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  bool IsFullTankSet() const { return (flags_ & kFlagFullTank) != 0; }
  // The lifecycle stores the phase itself; tests set it to act as a given phase.
  void SetPhase(int32_t phase) { phase_.store(phase, std::memory_order_relaxed); }

 private:
  int RunStep(const GameStep& step);
  // Runs a table in order; 1 as soon as a stop step returns non-zero, else 0. The stop
  // step that ended the table is kept in stoppedAt_.
  int RunSteps(GameTable table);
  // Records a stopped Enter, Setup or Init as a failure where it is one.
  int NoteStop(int result);
  // Phase entry: stores the phase number and writes its trace line.
  void EnterPhase(GamePhase phase, const char* name);
  // The frame loop's result for a next state other than "go on".
  int LeaveFrameLoop(int nextState);

  // Atomic: the quit watchdog (shell/quit_request.h) reads it from its own thread.
  std::atomic<int32_t> phase_{kPhaseEnter};
  int32_t role_ = kRoleOther;
  int32_t session_ = 1;
  int32_t sessionPhase_ = 0;
  int32_t sessionKind_ = 0;
  uint8_t paused_ = 0;
  double simulationRate_ = 1.0;
  int32_t modeWord_ = 0;
  uint32_t flags_ = 0;
  float version_ = 0.0f;
  int32_t buildId_ = -1;
  GameStepRunner* runner_ = nullptr;
  GameSessionCalls* sessionCalls_ = nullptr;
  const GameStep* stoppedAt_ = nullptr;
  bool failed_ = false;
};

Game& GetGame();

// Session type names (0 "Testing" .. 8 "Driving School"); `display` chooses the display
// text, otherwise the key text. Unknown types give "Unknown".
const char* GetSessionName(int type, bool display);
// A multiplayer player's readiness: 1, 3 "Ready"; 2 "Garage"; 4..7 "On Track"; else
// "Not Ready".
const char* GetPlayerStatusName(int status);

// The entry's command line from argv: argv[0] left out, the arguments joined by one
// blank, an argument holding a blank wrapped in double quotes.
std::string JoinCommandLine(int argc, const char* const* argv);

// The entry's order of phases. Exit runs last in every case; a failing Restart runs Exit
// and ends at once. Any type with the seven phases can be driven (tests use a scripted one).
template <typename Lifecycle>
void RunGamePhases(Lifecycle& game) {
  if (game.Enter() == 0) {
    int setup = game.Setup();
    while (setup == 0) {
      if (game.Init() != 0) break;
      int update = 0;
      do {
        if (game.Restart() != 0) {
          game.Exit();
          return;
        }
        update = game.Update();
      } while (update == 0);
      game.Post();
      setup = game.Setup();
    }
  }
  game.Exit();
}
