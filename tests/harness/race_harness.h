// The headless race harness: the real game in the test's own process, without a window,
// GL or sound device (sound is rendered by the frame, see KeepAudio), on a clock that advances exactly one frame step per frame and a
// random source derived from a seed, so one script gives one race.
//
// The game runs on a thread of its own through the entry's order of phases
// (RunGamePhases); the harness stands in for the front end where the lifecycle asks it
// ("Options::Setup", "Options::GetNextState", "Options::IsPaused") and hands control back
// to the test between frames. While the test runs, the game waits; the per-frame callback
// runs on the game's thread at the place of the next-state decision.
//
//   RaceHarness h;              // temporary per-user folders, the demo installation
//   ASSERT_TRUE(h.Start());     // Game::Enter
//   h.BeginSession({...});      // Setup, Init, Restart
//   h.RunSeconds(10.0);
//   h.EndSession();             // Post
//   h.Finish();                 // Setup answers "quit", Exit
#pragma once

#include <signal.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/math/math_types.h"
#include "shell/call_log.h"

namespace harness {

struct HarnessOptions {
  // The game's command line ("trace=2" by default, plus "playerno", "+gentelem" ...).
  std::string commandLine = "trace=2";
  // The installation folder; empty: the demo installation the build generates.
  std::string installation;
  // Seconds of the frame clock per frame.
  double frameStep = 1.0 / 60.0;
  uint32_t seed = 1;
  // Keep the per-user folder after the harness ends (for looking at a failure).
  bool keepFolder = false;
  // Attach the virtual controller and bind it (before the first Setup's controller scan).
  bool virtualController = true;
  // The OpenGL device in a window of the configured mode, as a player's game has it, instead
  // of the recording device behind a virtual window. The window belongs to the game's
  // thread, so frames are read back (and F12 screenshots saved) in a frame callback.
  bool openGlWindow = false;
  // Keep the profile's replay options ("Record Replays", "Record Hotlaps"), so the replay
  // manager records each session and saves its replay at the session's end. Off: both are
  // turned off as the profile loads, and the sessions record nothing.
  bool recordReplays = false;
  // Keep the name of every lifecycle step the game runs (GetStepNames). Off by default: a
  // long race would keep millions of names for nobody.
  bool recordStepNames = false;
  // Claim the shared telemetry page as the game does (its name: GetTelemetryPageName). Off:
  // the game makes no page, as on a dedicated server without the trace line; outside
  // programs are its only readers, and its three writes a frame were about a tenth of a
  // headless race's time.
  bool telemetryPage = false;
};

// A session as the front end would start it.
struct SessionPlan {
  // Control modes of slots 0..9 (missing slots stay -1); mode 0 makes the player's car.
  std::vector<int> modes;
  // Each used slot's vehicle definition by file-name prefix ("CAR42"). Without one the
  // player's car takes the profile's vehicle and the others the "DEMO" cars in list order.
  std::vector<std::string> definitions = {};
  int sessionType = 7;   // the race
  int sessionPhase = 0;
  // Race control's session set-up (Steward::Restart) chooses the phase the session starts
  // in; false sets the planned phase again after it (scenarios that start in a given phase).
  bool raceControl = false;
  // Runs on the game's thread once the field and the spots are filled, before Init (a test
  // moves a spot or changes what Init reads).
  std::function<void()> beforeInit = {};
};

struct CarSnapshot {
  int slotId = -1;
  int controlMode = -1;
  uint32_t flags = 0;
  Vec3f position;
  Mat3f orientation;
  Vec3f velocity;
  Vec3f angularVelocity;
  float engineSpeed = 0.0f;
  int gear = 0;
  float fuel = 0.0f;
  double lastStepTime = 0.0;
  bool operator==(const CarSnapshot&) const = default;
};

struct Snapshot {
  int tick = 0;
  int counter = 0;
  int count = 0;
  std::vector<int> list;  // slot ids of the ten list entries
  int viewedIndex = 0, viewedSlot = -1;
  int playerIndex = 0, playerSlot = -1;
  std::vector<CarSnapshot> cars;  // every in-use car, then the pace car
  bool operator==(const Snapshot&) const = default;
};

class RaceHarness;
// Called once per frame at the next-state decision; returns the next state (5 go on, 4
// restart, 6 end the session). Runs on the game's thread.
using FrameCallback = std::function<int(RaceHarness&)>;

class RaceHarness {
 public:
  static constexpr int kGoOn = 5;
  static constexpr int kRestart = 4;
  static constexpr int kEndSession = 6;

  explicit RaceHarness(HarnessOptions options = HarnessOptions());
  ~RaceHarness();
  RaceHarness(const RaceHarness&) = delete;
  RaceHarness& operator=(const RaceHarness&) = delete;

  // Prepares the folders and the seams, the game's own start and Game::Enter. False when
  // the start failed (the game then ran Exit) or another harness is not yet destroyed.
  bool Start();
  // Setup (the field filled in the front end's place), Init and Restart; the game then
  // waits before its first frame. False when the game is not between sessions.
  bool BeginSession(const SessionPlan& plan);
  // Frames, with the optional callback each frame.
  void RunFrames(int frames, const FrameCallback& callback = {});
  // Frames until DynMan's physics tick has advanced by `ticks`.
  void RunTicks(int ticks, const FrameCallback& callback = {});
  // Frames until the clock DynMan steps to has advanced by `seconds`.
  void RunSeconds(double seconds, const FrameCallback& callback = {});
  // Frames while `keepGoing` holds, asked before each frame as a loop of RunFrames(1) would
  // ask it, but on the game's thread: one hand-over between the threads for the whole run
  // instead of one a frame (that hand-over cost about a tenth of a headless race).
  void RunWhile(const std::function<bool()>& keepGoing, const FrameCallback& callback = {});
  // Next state 4: the session restarts (Restart runs again) and waits before its frame.
  void RestartSession();
  // Next state 6: Post runs; the game waits in the next Setup.
  void EndSession();
  // Setup answers "quit" and Exit runs. Also done by the destructor, which then removes the
  // per-user folder (so trace.txt can still be read after Finish).
  void Finish();

  // --- In a callback ----------------------------------------------------------------------
  // The key goes down on this frame and up on the next, through the input layer's queue.
  void PressKey(int scanCode);
  // The virtual controller's driving controls: steering -1 (left) .. 1, the pedals 0 .. 1.
  // The harness binds its axes 0..3 in the profile's controls to steering, throttle, brake
  // and clutch; HWInput reads them in this frame's update.
  void SetDriving(float steering, float throttle, float brake, float clutch);
  // The frame number since the session began (the first frame is 1).
  int GetFrame() const { return frame_; }

  // --- Scripting ----------------------------------------------------------------------------
  // The pause flag "Options::IsPaused" answers from now on.
  void SetPaused(bool paused) { paused_ = paused; }
  // The seed the next session draws from.
  void SetSeed(uint32_t seed) { options_.seed = seed; }
  // With the OpenGL window: whether the frames from now on are drawn (on at the start). A
  // test that looks at a few frames of a long race runs the stretches between them undrawn,
  // as a headless run is; the simulation never reads the drawing, so the race is the same.
  void SetWindowDrawing(bool on) { windowDrawing_ = on; }
  void SetCallLogging(bool on);

  // --- Sound ------------------------------------------------------------------------------
  // The sound layer records: each frame renders one frame step of mixed audio from the
  // driver the game opened (none while it opened none), so a run sounds the same every time
  // and never waits for real time. With keeping on, the rendered audio is kept (turning it
  // on starts the recording afresh).
  void KeepAudio(bool on);
  // Interleaved stereo 16-bit samples kept so far, at GetAudioRate() frames per second.
  const std::vector<int16_t>& GetAudio() const { return audio_; }
  int GetAudioRate() const { return audioRate_; }
  // Writes the kept audio as a WAV file into the harness's folder; its path, "" on failure.
  std::string WriteAudio(const std::string& fileName) const;

  // --- Reading back -----------------------------------------------------------------------
  Snapshot TakeSnapshot() const;
  // The lifecycle steps the game ran, in order (manager step names, "Game::Enter" ...),
  // kept only with HarnessOptions::recordStepNames.
  std::vector<std::string> GetStepNames() const { return {steps_.begin(), steps_.end()}; }
  void ClearStepNames() { steps_.clear(); }
  // trace.txt since the harness started and since the current session began.
  std::string ReadTrace() const;
  std::string ReadSessionTrace() const;
  // The per-user folders.
  const std::string& GetFolder() const { return folder_; }
  std::string GetConfigFolder() const;
  std::string GetDataFolder() const;
  // The shared telemetry page's object name this harness's game uses (set in Start through
  // VORTREK_TELEMETRY_PAGE, unique to the harness, so tests side by side never share a page).
  const std::string& GetTelemetryPageName() const { return telemetryPage_; }
  // The game clock DynMan steps to in the frame now running (or that ran last).
  double GetSimulationClock() const { return simulationClock_; }
  double GetFrameStep() const { return options_.frameStep; }
  bool IsRunning() const { return state_ != State::kIdle && state_ != State::kFinished; }

 private:
  enum class State { kIdle, kBetweenSessions, kInSession, kFinished };
  enum class Command { kNone, kBegin, kFrames, kRestart, kEnd, kQuit };
  class Runner;
  class Clock;
  class Source;
  class OSContext;

  void GameThread();
  // Test side: hands a command to the game and waits until it is idle again.
  void Send(Command command);
  // Game side: reports idle and waits for the next command.
  Command WaitForCommand();
  // Game side: the front end's stand-ins.
  int OnSetup();
  int OnNextState();
  void FillField();
  // After the profile's Setup: the profile's reload counted the cars of its own game mode;
  // the session races the planned field.
  void KeepPlannedCount();
  // Gives every used slot its vehicle definition (SessionPlan::definitions).
  void AssignDefinitions();
  void Reseed();
  // Before HWInput's Setup: the virtual controller and its bindings in the profile.
  void PrepareController();
  void MarkSessionTrace();
  void RenderAudio();
  // Sets a variable of the process's environment, keeping its value before for Finish.
  void SetEnvironment(const char* name, const std::string& value);
  void RestoreEnvironment();

  HarnessOptions options_;
  std::string folder_;
  std::string telemetryPage_;
  std::string previousFolder_;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
  struct sigaction previousFileSizeAction_ = {};  // the game's start ignores SIGXFSZ
  State state_ = State::kIdle;

  std::thread game_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Command command_ = Command::kNone;
  bool idle_ = false;
  bool gameEnded_ = false;

  SessionPlan plan_;
  int framesLeft_ = 0;
  FrameCallback callback_;
  std::function<bool()> keepGoing_;  // RunWhile's condition, asked on the game's thread
  int frame_ = 0;
  bool windowDrawing_ = true;
  bool paused_ = false;
  double simulationClock_ = 0.0;
  std::vector<int> keysToRelease_;
  // The names in the game's step tables, kept for the run (29 a frame: kept in blocks, never
  // moved as they grow).
  std::deque<const char*> steps_;
  size_t sessionTraceStart_ = 0;
  bool keepAudio_ = false;
  std::vector<int16_t> audio_;
  int audioRate_ = 0;
  double audioFramesOwed_ = 0.0;  // the part of a frame carried from one frame step to the next

  Runner* runner_ = nullptr;
  Clock* clock_ = nullptr;
  Source* source_ = nullptr;
  Source* simulationSource_ = nullptr;
  OSContext* osContext_ = nullptr;
  void* joystick_ = nullptr;  // the input layer's virtual controller
};

// Grid, pit and garage spots of the demo oval, as the harness gives them to the AI
// database.
void FillSpotsFromDemoTrack();

}  // namespace harness
