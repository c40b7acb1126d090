// The headless race harness: folders, seams, the game's thread and the front end's
// stand-ins.
#include "tests/harness/race_harness.h"

#include <signal.h>
#include <sys/mman.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "engine/gfx/device/graphics_device.h"
#include "engine/timer/tick_clock.h"
#include "frontend/toolkit/options.h"
#include "platform/audio/audio_layer.h"
#include "platform/input/input_layer.h"
#include "platform/gpu/recording_device.h"
#include "platform/os/os_path.h"
#include "platform/os/os_shared_memory.h"
#include "player/plrfile.h"
#include "replay/telemetry_page.h"
#include "shell/config.h"
#include "shell/controls.h"
#include "shell/input_elements.h"
#include "shell/game.h"
#include "shell/hwinput.h"
#include "shell/osman.h"
#include "shell/program_start.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "tests/harness/game_globals.h"
#include "tests/unit_support/test_files.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_list.h"

namespace harness {

namespace {

// The harness started and not yet destroyed: one at a time, since the game's globals exist
// once; the game's state stays readable after Finish until the harness is destroyed.
RaceHarness* live = nullptr;
// The harness whose game runs now (its frame step is HWInput's).
RaceHarness* current = nullptr;

// Ticks per second of the harness clock: a multiple of 40, 60 and 320, so the usual frame
// steps are whole numbers of ticks.
constexpr uint64_t kClockFrequency = 960000;

double GameClock() { return GetVidMan().GetGameTime(); }
double FrameStep() { return current != nullptr ? current->GetFrameStep() : 0.0; }

uint64_t SplitMix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Whether anything sees the scene the frame draws: a window, or the recording device while
// its log keeps the calls (a test reads them). Headless and unlogged, nothing does.
bool SceneObserved(bool window, bool windowDrawing) {
  if (window) return windowDrawing;
  auto* recording = dynamic_cast<gpu::RecordingSystem*>(GraphicsDevice::Global().System());
  return recording == nullptr || recording->Log().Keeping();
}

}  // namespace

// The frame clock: moves only when the harness says, by whole frame steps.
class RaceHarness::Clock : public TickClock {
 public:
  uint64_t Frequency() const override { return kClockFrequency; }
  uint64_t ReadCounter() const override { return counter_; }
  uint64_t ReadTimeStamp() const override { return counter_; }
  void Advance(double seconds) { counter_ += static_cast<uint64_t>(std::llround(seconds * kClockFrequency)); }

 private:
  uint64_t counter_ = 1;  // a real counter never reads 0
};

// The simulation stream's readings come from the seed mixed with this, so the two streams
// differ and neither's draws move the other.
constexpr uint32_t kSimulationSeedMix = 0x5EEDu;

// The random generator's time readings, derived from the seed.
class RaceHarness::Source : public RandomSource {
 public:
  void Reset(uint32_t seed) {
    seed_ = seed;
    calls_ = 0;
  }
  uint32_t TickCount() override { return static_cast<uint32_t>(SplitMix(seed_ * 2ull + (calls_++ << 32))); }
  uint64_t TimeStampCounter() override { return SplitMix(seed_ * 2ull + 1 + (calls_++ << 32)); }

 private:
  uint64_t seed_ = 0;
  uint64_t calls_ = 0;
};

// OSMan's display questions answered as for a dedicated server (the virtual window, no
// video start, no activation) and no sleep while inactive; everything else in the game
// still takes this machine for a player's. With the OpenGL device the window is a real
// one, always windowed.
class RaceHarness::OSContext : public OSManContext {
 public:
  explicit OSContext(bool window) : window_(window) {}
  bool IsDedicatedServer() override { return !window_; }
  int GetMessageLoopSleep() override { return -1; }
  bool IsWindowedMode() override { return true; }

 private:
  bool window_;
};

// Every lifecycle step as the default runs it, except the front end's three answers.
class RaceHarness::Runner : public GameStepRunner {
 public:
  explicit Runner(RaceHarness& owner) : owner_(owner) {}
  int Run(Game& game, const GameStep& step) override {
    if (owner_.options_.recordStepNames) owner_.steps_.push_back(step.name);
    const std::string_view name = step.name;
    if (name == "Options::Setup") return owner_.OnSetup();
    if (name == "Options::GetNextState") return owner_.OnNextState();
    if (name == "Options::IsPaused") return owner_.paused_ ? 1 : 0;
    if (name == "HWInput::Setup") owner_.PrepareController();
    if (name == "SharedTelemetry::Create" && !owner_.options_.telemetryPage) return 0;
    // The scene's walk (the sky, the cars' detail, the render lists and their draws) only
    // draws: what it changes is read by the drawing alone, and it draws from the
    // presentation's random stream, never the simulation's. Unseen, it is skipped; it cost
    // about a third of a headless race's time.
    if (name == "Render::Update" && !SceneObserved(owner_.options_.openGlWindow, owner_.windowDrawing_)) return 0;
    const int result = step.call(game);
    if (name == "PlayerFile::Setup") owner_.KeepPlannedCount();
    if (name == "Steward::Restart" && !owner_.plan_.raceControl) GetGame().SetSessionPhase(owner_.plan_.sessionPhase);
    return result;
  }

 private:
  RaceHarness& owner_;
};

RaceHarness::RaceHarness(HarnessOptions options) : options_(std::move(options)) {}

RaceHarness::~RaceHarness() {
  Finish();
  if (live == this) {
    // The next harness in this process (or the next test) starts from the globals a fresh
    // process has: everything the game set up, loaded or counted is forgotten.
    RenewGameGlobals();
    live = nullptr;
  }
  // A game that ended without closing its page (a step that failed, a session cut short)
  // leaves the page's objects behind; they go with the harness's folder.
  if (!telemetryPage_.empty()) {
    for (int n = 1; n <= telemetry_page::kMaxPages; ++n) {
      ::shm_unlink(os::SharedMemoryObjectName(telemetry_page::NthPageName(telemetryPage_, n).c_str()).c_str());
    }
  }
  if (!options_.keepFolder && !folder_.empty()) {
    const std::string command = "rm -rf '" + folder_ + "'";
    (void)!std::system(command.c_str());
  }
}

bool RaceHarness::Start() {
  if (state_ != State::kIdle || live != nullptr) return false;
  live = this;
  state_ = State::kFinished;
  char tmpl[] = "/tmp/vortrek_harness_XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return false;
  folder_ = tmpl;
  os::MakeDirectories(GetConfigFolder().c_str());
  os::MakeDirectories(GetDataFolder().c_str());
  SetEnvironment("XDG_CONFIG_HOME", GetConfigFolder());
  SetEnvironment("XDG_DATA_HOME", GetDataFolder());
  SetEnvironment("VORTREK_UNATTENDED", "1");
  // The temporary folder's name is unique on the machine; the page takes it.
  telemetryPage_ = "/vortrek-" + folder_.substr(folder_.rfind('/') + 1);
  SetEnvironment("VORTREK_TELEMETRY_PAGE", telemetryPage_);

  std::string installation = options_.installation;
  if (installation.empty()) {
    const char* env = ::getenv("VORTREK_DEMO_DIR");
    installation = env != nullptr && *env != '\0' ? env : VORTREK_DEMO_DIR;
  }
  previousFolder_ = os::CurrentDirectory();
  if (!os::ChangeDirectory(installation.c_str())) return false;

  current = this;
  clock_ = new Clock;
  source_ = new Source;
  simulationSource_ = new Source;
  osContext_ = new OSContext(options_.openGlWindow);
  runner_ = new Runner(*this);
  GetOSMan().SetContext(osContext_);
  ::sigaction(SIGXFSZ, nullptr, &previousFileSizeAction_);
  source_->Reset(options_.seed);
  simulationSource_->Reset(options_.seed ^ kSimulationSeedMix);
  GetRandom().SetSource(source_);
  GetSimulationRandom().SetSource(simulationSource_);
  if (PrepareProgram(options_.commandLine) != 0) return false;
  // No window and no GL: the recording back end without its call log (or, as asked, the
  // OpenGL device in a window). No sound device: the sound layer's recording output,
  // rendered frame by frame below.
  SetGraphicsBackEnd(!options_.openGlWindow);
  // Headless, the recording device keeps no log until a test asks it to, so the loading
  // screen that the start shows is unseen (each frame decides again: OnNextState).
  GraphicsDevice::Global().SetDrawingSeen(options_.openGlWindow);
  snd::SelectOutput(snd::OutputKind::kRecording);
  GetVidMan().SetClock(*clock_);
  HWInputSources sources = DefaultHWInputSources();
  sources.now = GameClock;
  sources.frameStep = FrameStep;
  GetHWInput().SetSources(sources);
  GetGame().SetStepRunner(runner_);
  FillSpotsFromDemoTrack();

  state_ = State::kBetweenSessions;
  game_ = std::thread([this] { GameThread(); });
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return idle_ || gameEnded_; });
  if (gameEnded_) state_ = State::kFinished;
  return state_ == State::kBetweenSessions;
}

void RaceHarness::GameThread() {
  RunGamePhases(GetGame());
  std::lock_guard<std::mutex> lock(mutex_);
  gameEnded_ = true;
  idle_ = true;
  wake_.notify_all();
}

void RaceHarness::Send(Command command) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (gameEnded_) return;
  command_ = command;
  idle_ = false;
  wake_.notify_all();
  wake_.wait(lock, [this] { return idle_ || gameEnded_; });
}

RaceHarness::Command RaceHarness::WaitForCommand() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_ = true;
  wake_.notify_all();
  wake_.wait(lock, [this] { return command_ != Command::kNone; });
  const Command command = command_;
  command_ = Command::kNone;
  idle_ = false;
  return command;
}

bool RaceHarness::BeginSession(const SessionPlan& plan) {
  if (state_ != State::kBetweenSessions) return false;
  plan_ = plan;
  Send(Command::kBegin);
  if (gameEnded_) {
    state_ = State::kFinished;
    return false;
  }
  state_ = State::kInSession;
  return true;
}

void RaceHarness::RunFrames(int frames, const FrameCallback& callback) {
  if (state_ != State::kInSession || frames <= 0) return;
  framesLeft_ = frames;
  callback_ = callback;
  Send(Command::kFrames);
  callback_ = nullptr;
  if (gameEnded_) state_ = State::kFinished;
}

void RaceHarness::RunWhile(const std::function<bool()>& keepGoing, const FrameCallback& callback) {
  if (state_ != State::kInSession || !keepGoing()) return;
  framesLeft_ = std::numeric_limits<int>::max();
  keepGoing_ = keepGoing;
  callback_ = callback;
  Send(Command::kFrames);
  keepGoing_ = nullptr;
  callback_ = nullptr;
  if (gameEnded_) state_ = State::kFinished;
}

void RaceHarness::RunTicks(int ticks, const FrameCallback& callback) {
  const int start = GetDynMan().GetPhysicsTick();
  RunWhile([this, start, ticks] { return state_ == State::kInSession && GetDynMan().GetPhysicsTick() - start < ticks; },
           callback);
}

void RaceHarness::RunSeconds(double seconds, const FrameCallback& callback) {
  // Sums of frame steps are not exact: a clock within a thousandth of a step counts.
  const double target = simulationClock_ + seconds - options_.frameStep * 1e-3;
  if (frame_ == 0) RunFrames(1, callback);
  RunWhile([this, target] { return state_ == State::kInSession && simulationClock_ < target; }, callback);
}

void RaceHarness::RestartSession() {
  if (state_ != State::kInSession) return;
  Send(Command::kRestart);
  frame_ = 0;
  simulationClock_ = 0.0;
}

void RaceHarness::EndSession() {
  if (state_ != State::kInSession) return;
  Send(Command::kEnd);
  state_ = gameEnded_ ? State::kFinished : State::kBetweenSessions;
}

void RaceHarness::Finish() {
  if (state_ == State::kIdle) return;
  EndSession();
  if (state_ == State::kBetweenSessions) Send(Command::kQuit);
  if (game_.joinable()) game_.join();
  state_ = State::kFinished;
  RestoreEnvironment();
  if (runner_ == nullptr) return;
  GetGame().SetStepRunner(nullptr);
  GetVidMan().SetClock(SystemTickClock());
  GetHWInput().SetSources(DefaultHWInputSources());
  GetRandom().SetSource(nullptr);
  GetSimulationRandom().SetSource(nullptr);
  GetOSMan().SetContext(nullptr);
  // What the game's own start (PrepareProgram) set for the process, as it was before.
  GraphicsDevice::Global().SetSystemFactory(nullptr);
  GraphicsDevice::Global().SetDrawingSeen(true);
  snd::SelectOutput(snd::OutputKind::kDevice);
  os::SetStopCheck(nullptr);
  os::SetNotAFileReporter(nullptr);
  ::sigaction(SIGXFSZ, &previousFileSizeAction_, nullptr);
  input::DetachVirtualJoystick(static_cast<input::VirtualJoystick*>(joystick_));
  joystick_ = nullptr;
  delete runner_;
  delete clock_;
  delete source_;
  delete simulationSource_;
  delete osContext_;
  runner_ = nullptr;
  clock_ = nullptr;
  source_ = nullptr;
  simulationSource_ = nullptr;
  osContext_ = nullptr;
  current = nullptr;
  // The game's trace file lives in the harness's folder, removed with it: a trace opened
  // later in the process starts a file of its own instead of writing to this one.
  GetTraceLog().Close();
  if (!previousFolder_.empty()) os::ChangeDirectory(previousFolder_.c_str());
}

void RaceHarness::SetEnvironment(const char* name, const std::string& value) {
  const char* before = ::getenv(name);
  savedEnvironment_.push_back({name, before != nullptr ? std::optional<std::string>(before) : std::nullopt});
  ::setenv(name, value.c_str(), 1);
}

void RaceHarness::RestoreEnvironment() {
  // Last set first, so a variable set twice gets its first value back.
  for (auto it = savedEnvironment_.rbegin(); it != savedEnvironment_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
  savedEnvironment_.clear();
}

// --- The front end's stand-ins (game thread) ------------------------------------------------

int RaceHarness::OnSetup() {
  if (WaitForCommand() != Command::kBegin) return 1;  // the player quit
  Reseed();
  MarkSessionTrace();
  FillField();
  frame_ = 0;
  simulationClock_ = 0.0;
  return 0;
}

int RaceHarness::OnNextState() {
  for (int key : keysToRelease_) input::PushKeyEvent(key, false);
  keysToRelease_.clear();
  if (framesLeft_ > 0 && keepGoing_ && !keepGoing_()) framesLeft_ = 0;
  if (framesLeft_ <= 0) {
    switch (WaitForCommand()) {
      case Command::kFrames: break;
      case Command::kRestart: return kRestart;
      default: return kEndSession;
    }
  }
  ++frame_;
  --framesLeft_;
  simulationClock_ = GetVidMan().GetGameTime();
  // VidMan reads this frame's time at its end.
  clock_->Advance(options_.frameStep);
  RenderAudio();
  const int next = callback_ ? callback_(*this) : kGoOn;
  // Whether this frame's drawing is seen (the callback may have started a log): unseen, the
  // cars' drawing updates that only the drawing reads are passed over too.
  GraphicsDevice::Global().SetDrawingSeen(SceneObserved(options_.openGlWindow, windowDrawing_));
  if (next != kGoOn) {
    // The session restarts or ends; the game waits at its next decision or in Setup.
    framesLeft_ = 0;
    if (next == kEndSession) state_ = State::kBetweenSessions;
    if (next == kRestart) frame_ = 0;
  }
  return next;
}

void RaceHarness::FillField() {
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < DynMan::kListSize; ++i) {
    const int mode = i < static_cast<int>(plan_.modes.size()) ? plan_.modes[static_cast<size_t>(i)] : kModeUnused;
    dyn.GetSlotById(i)->GetVehicle().SetControlMode(mode, 0);
    // A new field, as the front end builds one: no places from the last session's race.
    dyn.GetSlotById(i)->GetStatus().ClearPlaces();
  }
  AssignDefinitions();
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  dyn.SetFieldFixed(true);
  FillSpotsFromDemoTrack();
  Game& game = GetGame();
  game.SetSession(plan_.sessionType);
  game.SetSessionPhase(plan_.sessionPhase);
  if (plan_.beforeInit) plan_.beforeInit();
}

void RaceHarness::KeepPlannedCount() {
  DynMan& dyn = GetDynMan();
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  if (!options_.recordReplays) {
    PlayerFile& profile = GetPlayerFile();
    profile.game.recordReplays.Set(false);
    profile.game.recordHotlaps.Set(false);
  }
}

void RaceHarness::AssignDefinitions() {
  DynMan& dyn = GetDynMan();
  VehicleList& list = GetVehicleList();
  int playerDefinition = -1;
  if (list.SelectByFile(GetPlayerFile().driver.vehicleFile.Get())) playerDefinition = list.GetCurrentIndex();
  list.ApplyClassFilter("DEMO");
  int nextDemo = 0;
  for (int i = 0; i < DynMan::kListSize; ++i) {
    const size_t n = static_cast<size_t>(i);
    const int mode = n < plan_.modes.size() ? plan_.modes[n] : kModeUnused;
    if (mode == kModeUnused) continue;
    VehicleSlot* slot = dyn.GetSlotById(i);
    if (n < plan_.definitions.size() && !plan_.definitions[n].empty()) {
      slot->SetDefinitionByPrefix(plan_.definitions[n].c_str());
    } else if (mode == 0 && playerDefinition >= 0) {
      slot->SetDefinition(playerDefinition);
    } else {
      while (list.GetFilteredIndex(nextDemo) == playerDefinition && playerDefinition >= 0) ++nextDemo;
      if (list.GetFilteredIndex(nextDemo) >= 0) slot->SetDefinition(list.GetFilteredIndex(nextDemo++));
    }
  }
}

void RaceHarness::Reseed() {
  source_->Reset(options_.seed);
  simulationSource_->Reset(options_.seed ^ kSimulationSeedMix);
  GetRandom().Seed();
  GetSimulationRandom().Seed();
}

void RaceHarness::MarkSessionTrace() { sessionTraceStart_ = ReadTrace().size(); }

void RaceHarness::PrepareController() {
  if (!options_.virtualController || joystick_ != nullptr || !input::Open()) return;
  input::VirtualJoystick* joystick = input::AttachVirtualJoystick(4, 0, 0);
  if (joystick == nullptr) return;
  joystick_ = joystick;
  struct Binding {
    int control, axis;
    bool positive;
  };
  const Binding bindings[] = {{kControlSteerLeft, 0, false}, {kControlSteerRight, 0, true},
                              {kControlAccelerate, 1, true}, {kControlBrake, 2, true},
                              {kControlClutch, 3, true}};
  PlayerFile::Controls& settings = GetPlayerFile().controls;
  for (const Binding& b : bindings) {
    settings.bindings[b.control].Set(kBindingDigital, JoystickAxisElementId(0, b.axis, b.positive));
  }
}

void RaceHarness::SetDriving(float steering, float throttle, float brake, float clutch) {
  auto* joystick = static_cast<input::VirtualJoystick*>(joystick_);
  if (joystick == nullptr) return;
  // Steering over the whole axis; each pedal on the positive half of its axis (bound to
  // the axis's "+" element), released in the middle.
  auto axis = [](float v) { return static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); };
  input::SetVirtualAxis(joystick, 0, axis(steering));
  input::SetVirtualAxis(joystick, 1, axis(throttle));
  input::SetVirtualAxis(joystick, 2, axis(brake));
  input::SetVirtualAxis(joystick, 3, axis(clutch));
}

void RaceHarness::PressKey(int scanCode) {
  input::PushKeyEvent(scanCode, true);
  keysToRelease_.push_back(scanCode);
}

void RaceHarness::RenderAudio() {
  snd::Driver* driver = snd::ActiveDriver();
  if (driver == nullptr) return;
  const int rate = snd::DriverRate(driver);
  if (rate != audioRate_) {  // a new driver: its own recording
    audioRate_ = rate;
    audioFramesOwed_ = 0.0;
    audio_.clear();
  }
  audioFramesOwed_ += rate * options_.frameStep;
  const auto frames = static_cast<size_t>(audioFramesOwed_);
  audioFramesOwed_ -= static_cast<double>(frames);
  if (frames == 0) return;
  // Unkept, the voices and streams still move on (the game hears which sounds end), but no
  // samples are made: mixing them cost a seventh of a headless race's time.
  if (!keepAudio_) {
    snd::AdvanceFrames(driver, frames);
    return;
  }
  const std::vector<int16_t> block = snd::RenderFrames(driver, frames);
  audio_.insert(audio_.end(), block.begin(), block.end());
}

void RaceHarness::KeepAudio(bool on) {
  keepAudio_ = on;
  if (on) audio_.clear();
}

std::string RaceHarness::WriteAudio(const std::string& fileName) const {
  const std::string path = folder_ + "/" + fileName;
  if (!snd::WriteWavFile(path, audio_.data(), audio_.size() / 2, 2, audioRate_ > 0 ? audioRate_ : 44100)) {
    return std::string();
  }
  return path;
}

void RaceHarness::SetCallLogging(bool on) {
  GetCallLog().SetEnabled(on);
  GetCallLog().Clear();
}

// --- Reading back ---------------------------------------------------------------------------

namespace {
CarSnapshot SnapCar(VehicleSlot& slot) {
  const Vehicle& car = slot.GetVehicle();
  CarSnapshot c;
  c.slotId = slot.GetSlotId();
  c.controlMode = car.GetControlMode();
  c.flags = slot.GetFlags();
  c.position = car.GetPosition();
  c.orientation = car.GetOrientation();
  c.velocity = car.GetVelocity();
  c.angularVelocity = car.GetAngularVelocity();
  c.engineSpeed = car.GetEngineSpeed();
  c.gear = car.GetGear();
  c.fuel = car.GetFuel();
  c.lastStepTime = car.GetLastStepTime();
  return c;
}
}  // namespace

Snapshot RaceHarness::TakeSnapshot() const {
  DynMan& dyn = GetDynMan();
  Snapshot s;
  s.tick = dyn.GetPhysicsTick();
  s.counter = dyn.GetSubSecondCounter();
  s.count = dyn.GetVehicleCount();
  for (int i = 0; i < DynMan::kListSize; ++i) s.list.push_back(dyn.GetListEntry(i)->GetSlotId());
  s.viewedIndex = dyn.GetViewedIndex();
  s.viewedSlot = dyn.GetViewedSlot() != nullptr ? dyn.GetViewedSlot()->GetSlotId() : -1;
  s.playerIndex = dyn.GetPlayerIndex();
  VehicleSlot* player = dyn.GetPlayerSlot();
  s.playerSlot = player != nullptr ? player->GetSlotId() : -1;
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) s.cars.push_back(SnapCar(*dyn.GetSlot(i)));
  if (VehicleSlot* pace = dyn.GetPaceCar(0)) s.cars.push_back(SnapCar(*pace));
  return s;
}

std::string RaceHarness::GetConfigFolder() const { return folder_ + "/config"; }
std::string RaceHarness::GetDataFolder() const { return folder_ + "/data"; }

std::string RaceHarness::ReadTrace() const {
  const std::string path = os::ResolvePath((std::string(GetConfig().GetLogDir()) + "trace.txt").c_str());
  return test_files::ReadText(path);
}

std::string RaceHarness::ReadSessionTrace() const {
  const std::string trace = ReadTrace();
  return sessionTraceStart_ <= trace.size() ? trace.substr(sessionTraceStart_) : std::string();
}

}  // namespace harness
