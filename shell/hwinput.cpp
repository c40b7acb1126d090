// HWInput: device lifecycle, the per-frame poll, bindings from the profile and the
// binding screen's detection.
#include "shell/hwinput.h"

#include <chrono>
#include <cstring>

#include "platform/input/input_layer.h"
#include "player/plrfile.h"
#include "replay/replay.h"
#include "shell/force_feedback.h"
#include "shell/game.h"
#include "shell/head_tracker.h"
#include "shell/trace_log.h"

namespace {

// The front end's screen, which the mouse range follows.
constexpr int kFrontEndWidth = 800;
constexpr int kFrontEndHeight = 600;

double SteadySeconds() {
  using Clock = std::chrono::steady_clock;
  // The start is fixed on the first call, so times count from there and begin near 0. The clock is
  // steady, so changing the system time cannot make them jump.
  static const Clock::time_point start = Clock::now();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The time since the previous frame's input update.
double MeasuredFrameStep() {
  // A negative value marks that there was no earlier call. Calls at 10.00 and 10.02 seconds return
  // 0 and 0.02. Each call starts the next interval, so a second call within one frame would take
  // time away from the following step.
  static double last = -1.0;
  double now = SteadySeconds();
  double step = last < 0.0 ? 0.0 : now - last;
  last = now;
  return step > 0.0 ? step : 0.0;
}

bool ReplayPlayingBackInput() { return GetReplay().IsPlayingBackInput(); }
void ReplayRecordedKeys(uint8_t keys[kNumScanCodes]) { GetReplay().GetRecordedKeys(keys); }

int CurrentGamePhase() { return GetGame().GetPhase(); }

void WriteDetectedCentre(int joystick, int axis, float centre) {
  // Passed to DetectInputElement as its callback. The centre goes into the profile, from which
  // Init hands it to SetAxisTuning.
  GetPlayerFile().controls.axisCenter[joystick][axis].Set(centre);
}

}  // namespace

HWInputSources DefaultHWInputSources() {
  // The auto-launch members are not set here and keep the struct's own defaults; the code that
  // uses them tests each for null first.
  HWInputSources s;
  s.now = SteadySeconds;
  s.frameStep = MeasuredFrameStep;
  s.playingBackInput = ReplayPlayingBackInput;
  s.recordedKeys = ReplayRecordedKeys;
  s.gamePhase = CurrentGamePhase;
  return s;
}

HWInputHooks DefaultHWInputHooks() {
  HWInputHooks h;
  h.startForceFeedback = [](HWInput& input) {
    GetForceFeedback().SetInput(&input);
    GetForceFeedback().Start();
  };
  h.stopForceFeedback = [](HWInput&) { GetForceFeedback().Stop(); };
  h.openHeadTracker = [](HWInput&) { GetHeadTracker().Open(); };
  h.closeHeadTracker = [](HWInput&) {
    GetHeadTracker().Close();
    // Close leaves the status at kWorking after unloading a driver, and the camera would take that
    // as permission to use the values. Marking the tracker closed afterwards replaces it with
    // kClosed.
    GetHeadTracker().MarkClosed();
  };
  return h;
}

HWInput& GetHWInput() {
  static HWInput input;
  return input;
}

HWInput::HWInput() : sources_(DefaultHWInputSources()), hooks_(DefaultHWInputHooks()) {
  // Empty texts let GetControlName return a string for a valid index even before Enter fills in
  // the real names.
  for (const char*& n : controlNames_) n = "";
}

double HWInput::Now() const { return sources_.now != nullptr ? sources_.now() : 0.0; }

bool HWInput::LocalModeLocked() const {
  // A missing source counts as not locked. The lock needs both the active local mode and a game in
  // its frame phase.
  return sources_.autoLaunchLocalModeActive != nullptr && sources_.autoLaunchLocalModeActive() &&
         sources_.gamePhase != nullptr && sources_.gamePhase() == kPhaseFrame;
}

// --- Lifecycle --------------------------------------------------------------------------

int HWInput::Enter() {
  TRACE(2, "Entered HWInput::Enter()");
  for (int c = 0; c < kNumControls; ++c) controlNames_[c] = ControlName(c);
  mouse_.Init();
  HideMouseCursor();
  if (GetPlayerFile().controls.vfx3DHeadTracking.Get() != 0 && hooks_.openHeadTracker != nullptr) {
    hooks_.openHeadTracker(*this);
  }
  return 0;
}

// Only a failed input layer ends the setup with -1. A missing keyboard is logged and the
// controllers are still set up.
int HWInput::Setup() {
  TRACE(2, "Entered HWInput::Setup()");
  if (!input::Open()) {
    TRACE(1, "The input layer could not start: no keyboard or controller input");
    return -1;
  }
  if (keyboard_.Create(KeyboardDevice::kModeImmediate) != 0) {
    TRACE(1, "No keyboard");
  }
  keyboard_.SetClock(sources_.now);
  // Create, release and create again: the second pass enumerates the controllers afresh.
  for (int j = 0; j < kMaxJoysticks; ++j) CreateJoystick(joysticks_, &joystickCount_, j);
  ReleaseJoysticks();
  for (int j = 0; j < kMaxJoysticks; ++j) {
    if (CreateJoystick(joysticks_, &joystickCount_, j) == 0) {
      TRACE(2, "Controller %d: %s", j + 1, joysticks_[j].GetInfo().name);
    }
  }
  ApplyAllBindings();
  return 0;
}

bool HWInput::HasController(int slot) const {
  if (slot < 0 || slot >= kMaxJoysticks) return false;
  // Once controllers have been counted the slot itself answers; before that the layer's count
  // stands in. With one controller attached, slot 0 then gives true and slot 1 false.
  if (joystickCount_ > 0) return joysticks_[slot].IsAssigned();
  // Setup enumerates the attached controllers into the slots in the layer's order.
  return input::IsOpen() && input::CountJoysticks() > slot;
}

void HWInput::Init() {
  TRACE(2, "Entered HWInput::Init()");
  const PlayerFile::Controls& s = GetPlayerFile().controls;
  for (int j = 0; j < kMaxJoysticks; ++j) {
    if (!joysticks_[j].IsAssigned()) continue;
    for (int a = 0; a < JoystickDevice::kAxes; ++a) {
      // The sensitivity is doubled on its way to the device, so a profile value of 0.5 becomes a
      // factor of 1.0.
      joysticks_[j].SetAxisTuning(a, 2.0f * s.axisSensitivity[j][a].Get(),
                                  s.axisDeadZone[j][a].Get(), s.axisCenter[j][a].Get());
    }
  }
  ApplyAllBindings();
  // Runs after the bindings are applied because the table is built with them.
  InitKeyTable();
}

void HWInput::Restart() {
  TRACE(2, "Entered HWInput::Restart()");
  mouse_.SetRange(0, 0, kFrontEndWidth, kFrontEndHeight);
  keyboard_.ResetState();
  // A replay of this session sets it again once it plays the recorded controls.
  replayControl_ = false;
  if (GetPlayerFile().controls.effectsLevel.Get() != 0 &&
      hooks_.startForceFeedback != nullptr) {
    hooks_.startForceFeedback(*this);
    // Remembers that the start hook ran, so Post or Exit stops force feedback only when it was
    // started here.
    forceFeedbackRunning_ = true;
  }
  // Looks at the bindings as they are now, so Init has to come before Restart for the profile's
  // current keys to count.
  driving_.UpdateGearKeysBound(bindings_);
}

void HWInput::ResetStates() { keyboard_.ResetState(); }

void HWInput::Update() {
  // Devices are polled before the controls are updated, so the bindings work from this frame's
  // keyboard. Without a step source the time step is 0.
  Poll(sources_.frameStep != nullptr ? sources_.frameStep() : 0.0);
  UpdateControls();
}

// Releases the devices but leaves the input layer, the mouse cursors and the head tracker alone,
// so Setup can follow directly, as it does in Reset.
void HWInput::Post() {
  TRACE(2, "Entered HWInput::Post()");
  keyboard_.SetAllRepeatModes(kRepeatTypematic);
  // Force feedback stops while the controllers still exist. Clearing the flag keeps an Exit after
  // Post from stopping it a second time.
  if (forceFeedbackRunning_) {
    if (hooks_.stopForceFeedback != nullptr) hooks_.stopForceFeedback(*this);
    forceFeedbackRunning_ = false;
  }
  ReleaseJoysticks();
  keyboard_.Release();
}

void HWInput::Exit() {
  TRACE(2, "Entered HWInput::Exit()");
  if (forceFeedbackRunning_) {
    if (hooks_.stopForceFeedback != nullptr) hooks_.stopForceFeedback(*this);
    forceFeedbackRunning_ = false;
  }
  ReleaseJoysticks();
  keyboard_.Release();
  mouse_.DestroyCursors();
  if (GetPlayerFile().controls.vfx3DHeadTracking.Get() != 0 && hooks_.closeHeadTracker != nullptr) {
    hooks_.closeHeadTracker(*this);
  }
  // The layer goes down last, after the devices that were created on top of it have been released.
  input::Shutdown();
}

// Runs the lifecycle again without Enter and Exit. The order matters: Setup recreates what Post
// released, Init tunes only assigned controllers, and Restart needs the bindings that Init
// applied.
void HWInput::Reset() {
  Post();
  Setup();
  Init();
  Restart();
}

int HWInput::GetReplayControl() const {
  if (!replayControl_) return -1;
  // Each row pairs a scan code with the control it gives. The first row whose key is down wins, so
  // the table's order decides when several are held.
  for (const auto& key : kReplayKeys) {
    if (keyboard_.IsLiveDown(key[0])) return key[1];
  }
  return kReplayNormal;
}

void HWInput::ReleaseJoysticks() {
  for (int j = kMaxJoysticks - 1; j >= 0; --j) joysticks_[j].Release();
}

void HWInput::Poll(double dt) {
  input::Update();
  // One time is read for the whole poll, so the keyboard and all controllers share the same
  // moment.
  double now = Now();
  KeyboardFrameContext ctx;
  // Starts all zero, so without a playback the keyboard is handed a set with no key down. The
  // context points at this local array, which is gone once Poll returns.
  uint8_t recorded[kNumScanCodes] = {};
  ctx.now = now;
  ctx.windowFocused = keyboardFocus_;
  ctx.playingBack = sources_.playingBackInput != nullptr && sources_.playingBackInput();
  if (ctx.playingBack && sources_.recordedKeys != nullptr) sources_.recordedKeys(recorded);
  ctx.recordedKeys = recorded;
  ctx.autoLaunchActive = sources_.autoLaunchActive != nullptr && sources_.autoLaunchActive();
  ctx.onlyEscapeQueued = LocalModeLocked();
  ctx.textEvents = input::TextEventsActive();
  keyboard_.Update(dt, ctx);
  for (int j = 0; j < kMaxJoysticks; ++j) {
    if (!joysticks_[j].IsReadable()) continue;
    // The reacquire time is a single value shared by all controllers, not one per slot.
    joysticks_[j].Read(now, &lastReacquire_);
    UpdateJoystickElements(j, joysticks_[j]);
  }
}

// --- Controls ---------------------------------------------------------------------------

void HWInput::UpdateControls() {
  // Worked out once, so every binding in this pass sees the same answer.
  bool locked = LocalModeLocked();
  for (ControlBinding& b : bindings_) b.Update(keyboard_, locked);
}

void HWInput::ApplyBinding(int control, int mode) {
  if (control < 0 || control >= kNumControls) return;
  // The profile's pair holds the kind of binding first and then the key code or input id. A key
  // code out of range or an unknown kind binds no key, which replaces the control's earlier
  // binding.
  const KeyValueIntPair& r = GetPlayerFile().controls.bindings[control];
  ControlBinding& b = bindings_[control];
  if (r.GetFirst() == kBindingKey) {
    int code = r.GetSecond();
    if (code < 0 || code >= kNumScanCodes) {
      TRACE(1, "\"%s\" names key %d, which does not exist: no key bound", ControlProfileKey(control),
            code);
      code = kScanNoKey;
    }
    b.BindKey(code, mode, &keyboard_);
  } else if (r.GetFirst() == kBindingDigital) {
    // The digital kind covers axes as well: the id is tried as a digital input first and as an
    // axis only when that fails. Non-zero means refused, so the message appears only after both
    // refuse.
    if (b.BindDigital(r.GetSecond(), mode == kRepeatEveryFrame, &keyboard_) != 0 &&
        b.BindAxis(r.GetSecond(), &keyboard_) != 0) {
      TRACE(1, "\"%s\" names input %d, which does not exist: nothing bound",
            ControlProfileKey(control), r.GetSecond());
    }
  } else {
    TRACE(1, "\"%s\" has binding kind %d, which does not exist: nothing bound",
          ControlProfileKey(control), r.GetFirst());
    b.BindKey(kScanNoKey, mode, &keyboard_);
  }
}

void HWInput::ApplyAllBindings() {
  bool hold = GetPlayerFile().controls.gearSelectButtonHold.Get() != 0;
  // Controls are bound in the table's order rather than by index, so a control left out of the
  // table would not be bound here.
  for (int control : kControlApplyOrder) ApplyBinding(control, ControlRepeatMode(control, hold));
}

// The leading :: is needed because this method's own name hides the free function.
void HWInput::InitKeyTable() { ::InitKeyTable(&keyboard_, bindings_); }

DrivingInputs HWInput::GetDrivingControls(double dt) {
  const PlayerFile::Controls& s = GetPlayerFile().controls;
  // The rates are read from the profile on each call, so a changed setting takes effect at the
  // next one without Init.
  DrivingRates rates;
  rates.steering = s.keyboardSteering.Get();
  rates.throttle = s.keyboardThrottle.Get();
  rates.brake = s.keyboardBrake.Get();
  rates.clutch = s.keyboardClutch.Get();
  return driving_.Compute(dt, bindings_, rates, s.gearSelectButtonHold.Get() != 0);
}

void HWInput::GetDrivingControls(double dt, float* steering, float* throttle, float* brake,
                                 float* handbrake, float* clutch, int* gear) {
  // The single argument selects the overload above. All six results are then written without a
  // check, so none of the pointers may be null.
  DrivingInputs in = GetDrivingControls(dt);
  *steering = in.steering;
  *throttle = in.throttle;
  *brake = in.brake;
  *handbrake = in.handbrake;
  *clutch = in.clutch;
  *gear = in.gear;
}

const char* HWInput::GetControlName(int index) const {
  if (index < 0 || index >= kNumControls) return nullptr;
  return controlNames_[index];
}

bool HWInput::IsControlPressed(int control) const {
  return control >= 0 && control < kNumControls && bindings_[control].pressed != 0;
}

float HWInput::GetControlValue(int control) const {
  return control >= 0 && control < kNumControls ? bindings_[control].value : 0.0f;
}

// --- Binding screen ---------------------------------------------------------------------

bool HWInput::DetectElement(char nameOut[kInputElementNameSize], int* idOut, bool resetReference) {
  return DetectInputElement(joysticks_, resetReference, nameOut, idOut, WriteDetectedCentre);
}

bool HWInput::DetectBinding(char nameOut[kKeyNameSize], BindingSource* sourceOut,
                            bool resetReference) {
  int id = 0;
  char elementName[kInputElementNameSize];
  // Controllers are asked before the keyboard, so when both are used at once the controller's
  // element is reported and the key is not looked at.
  if (DetectElement(elementName, &id, resetReference)) {
    // The whole element name array is copied, so the caller's buffer must hold at least
    // kInputElementNameSize bytes.
    std::memcpy(nameOut, elementName, kInputElementNameSize);
    *sourceOut = BindingSource{kBindingDigital, id};
    return true;
  }
  int code = 0;
  if (FirstKeyEvent(nameOut, &code)) {
    *sourceOut = BindingSource{kBindingKey, code};
    return true;
  }
  return false;
}

bool HWInput::FirstKeyEvent(char nameOut[kKeyNameSize], int* scanCodeOut) const {
  // Only the keyboard is searched, and the method is const, so asking leaves this object's own
  // members unchanged.
  return ::FirstKeyEvent(keyboard_, nameOut, scanCodeOut);
}
