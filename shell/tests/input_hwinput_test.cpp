// HWInput as the lifecycle drives it: bindings from the player profile, the frame update,
// auto-launch, playback and the binding screen, on a fake clock with virtual controllers.
#include "shell/hwinput.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/input/input_layer.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/trace_log.h"

namespace {

// Backs the HWInputSources callbacks. It sits at namespace scope because those lambdas capture
// nothing, and each reads it when called, so a test can change a field between frames without
// setting the sources again.
struct Fake {
  double now = 1000.0;
  double step = 0.1;
  bool playingBack = false;
  uint8_t recorded[kNumScanCodes] = {};
  bool autoLaunch = false;
  bool localMode = false;
  int phase = kPhaseFrame;
};
Fake fake;

HWInputSources FakeSources() {
  HWInputSources s;
  s.now = [] { return fake.now; };
  s.frameStep = [] { return fake.step; };
  s.playingBackInput = [] { return fake.playingBack; };
  s.recordedKeys = [](uint8_t keys[kNumScanCodes]) {
    for (int i = 0; i < kNumScanCodes; ++i) keys[i] = fake.recorded[i];
  };
  s.autoLaunchActive = [] { return fake.autoLaunch; };
  s.autoLaunchLocalModeActive = [] { return fake.localMode; };
  s.gamePhase = [] { return fake.phase; };
  return s;
}

// Runs HWInput through its lifecycle. Tests attach controllers and edit the profile first, then
// call StartSession, which takes the devices and applies the bindings, and then Frame for each
// update. The player file and the input elements outlive a test, so SetUp resets both.
class HWInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = Fake();
    GetPlayerFile().ResetToDefaults();
    ResetInputElements();
    ASSERT_TRUE(input::Open());
    input::ResetKeyboard();
    hw_.SetSources(FakeSources());
  }
  // Post lets go of the devices before the virtual controllers are detached, so HWInput no longer
  // holds one when it disappears.
  void TearDown() override {
    hw_.Post();
    for (input::VirtualJoystick* v : virtuals_) input::DetachVirtualJoystick(v);
    hw_.Exit();
    GetPlayerFile().ResetToDefaults();
  }

  input::VirtualJoystick* Attach(int axes, int buttons, int hats) {
    input::VirtualJoystick* v = input::AttachVirtualJoystick(axes, buttons, hats);
    EXPECT_NE(v, nullptr);
    virtuals_.push_back(v);
    return v;
  }
  // The calls must keep this order; control names, for example, are empty until Enter has run. A
  // failed ASSERT leaves this helper alone, and the calling test carries on.
  void StartSession() {
    ASSERT_EQ(hw_.Enter(), 0);
    ASSERT_EQ(hw_.Setup(), 0);
    hw_.Init();
    hw_.Restart();
  }
  void Frame() {
    fake.now += fake.step;
    hw_.Update();
  }
  PlayerFile::Controls& Profile() { return GetPlayerFile().controls; }
  void Bind(int control, int device, int code) {
    Profile().bindings[control].Set(device, code);
  }

  HWInput hw_;
  std::vector<input::VirtualJoystick*> virtuals_;
};

TEST_F(HWInputTest, DefaultProfileBindsTheKeyboardPreset) {
  EXPECT_STREQ(hw_.GetControlName(0), "");  // named by Enter
  StartSession();
  // The key of each of the 60 controls in a new profile (89: none).
  const int keys[kNumControls] = {
      200, 208, 203, 205, 56, 184, 16, 23, 37, 38,  // 0-9
      36,  24,  46,  48,  47, 25,  17, 15, 20, 2,   // 10-19
      3,   4,   5,   6,   7,  8,   9,  10, 11, 12,  // 20-29
      13,  89,  89,  89,  89, 89,  89, 89, 89, 89,  // 30-39
      89,  89,  89,  89,  26, 27,  89, 89, 89, 89,  // 40-49
      89,  89,  89,  89,  89, 89,  89, 89, 89, 89,  // 50-59
  };
  for (int c = 0; c < kNumControls; ++c) {
    const ControlBinding& b = hw_.GetBinding(c);
    EXPECT_EQ(b.kind, kBindingKey) << c;
    EXPECT_EQ(b.scanCode, keys[c]) << c;
    EXPECT_EQ(b.mode, ControlRepeatMode(c, false)) << c;
    EXPECT_STREQ(hw_.GetControlName(c), ControlName(c));
  }
  EXPECT_EQ(hw_.GetControlName(kNumControls), nullptr);
  // Bound keys take their control's repeat mode; the key table keeps the special keys.
  const KeyboardDevice& kb = hw_.GetKeyboard();
  EXPECT_EQ(kb.GetRepeatMode(200), kRepeatEveryFrame);  // Accelerate
  EXPECT_EQ(kb.GetRepeatMode(23), kRepeatTypematic);    // Pit Menu Up
  EXPECT_EQ(kb.GetRepeatMode(25), kRepeatOnce);         // Pause
  // Key 29 is bound to no control in the table above, so its every-frame mode comes from the key
  // table and not from a binding.
  EXPECT_EQ(kb.GetRepeatMode(29), kRepeatEveryFrame);   // left Ctrl
}

TEST_F(HWInputTest, ProfileBindingsOfEveryKindAndBadCodes) {
  char dir[] = "/tmp/vortrek_hwinput_XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  std::string savedLogDir = GetConfig().GetLogDir();
  GetConfig().SetLogDir((std::string(dir) + "/").c_str());
  // Tracing has to be on before StartSession, because the messages about bad key codes are written
  // while the profile is applied.
  GetTraceLog().ParseCommandLine("trace=1");

  struct Case {
    int control;
    int device, code;
    int kind;      // the binding made
    int scanCode;  // its key (89 for element bindings and failures)
    int elementId;
  };
  // Device 0 names a key and device 1 an input element, whose id decides between an axis and a
  // digital binding. What cannot be bound becomes key 89, no key. Code 255 still binds, while 300
  // and -5 do not.
  const Case cases[] = {
      {kControlSteerLeft, 1, 2, kBindingAxis, 89, 2},          // JOY1 X-
      {kControlShiftUp, 1, 13, kBindingDigital, 89, 13},       // JOY1 B1
      {kControlLookUp, 1, 70, kBindingDigital, 89, 70},        // JOY1 P0U
      {kControlHorn, 1, 29, kBindingKey, 89, 0},               // no element has id 29
      {kControlHeadlights, 0, 300, kBindingKey, 89, 0},        // outside the key array
      {kControlIgnition, 0, -5, kBindingKey, 89, 0},
      {kControlStarter, 7, 3, kBindingKey, 89, 0},             // no such binding kind
      {kControlLaunchControl, 0, 255, kBindingKey, 255, 0},
  };
  for (const Case& c : cases) Bind(c.control, c.device, c.code);
  StartSession();
  for (const Case& c : cases) {
    const ControlBinding& b = hw_.GetBinding(c.control);
    EXPECT_EQ(b.kind, c.kind) << c.control;
    EXPECT_EQ(b.scanCode, c.scanCode) << c.control;
    int id = b.digital != nullptr ? b.digital->id : b.axis != nullptr ? b.axis->id : 0;
    EXPECT_EQ(id, c.elementId) << c.control;
  }

  GetTraceLog().Close();
  std::ifstream in(std::string(dir) + "/trace.txt");
  std::stringstream text;
  text << in.rdbuf();
  std::string trace = text.str();
  EXPECT_NE(trace.find("\"Control - Headlights\" names key 300"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\"Control - Ignition\" names key -5"), std::string::npos) << trace;
  GetConfig().SetLogDir(savedLogDir.c_str());
  std::string cmd = std::string("rm -rf '") + dir + "'";
  (void)!std::system(cmd.c_str());
}

TEST_F(HWInputTest, ButtonAndAxisBindingsThroughTheFrameUpdate) {
  input::VirtualJoystick* v = Attach(2, 3, 0);
  Bind(kControlHorn, 1, 13);          // mode 2: every frame
  Bind(kControlPause, 1, 14);         // mode 0: once per push
  Bind(kControlPitMenuUp, 1, 15);     // mode 1: once per push
  Bind(kControlBrake, 1, 3);          // JOY1 Y+
  StartSession();
  struct FrameCase {
    bool buttons;
    int16_t y;
    int horn, pause, pitUp, brake;
  };
  // The three buttons move together, so their columns differ by repeat mode alone. Pause and pit
  // menu show a push in frames one and five, the second after the release in frame four. The brake
  // needs more than half travel: 16000 of 32767 is too little, 20000 is enough, and -32768 belongs
  // to the other half.
  const FrameCase frames[] = {
      {true, 0, 1, 1, 1, 0},       {true, 16000, 1, 0, 0, 0},
      {true, 20000, 1, 0, 0, 1},   {false, 32767, 0, 0, 0, 1},
      {true, -32768, 1, 1, 1, 0},
  };
  for (const FrameCase& f : frames) {
    for (int b = 0; b < 3; ++b) input::SetVirtualButton(v, b, f.buttons);
    input::SetVirtualAxis(v, 1, f.y);
    Frame();
    EXPECT_EQ(hw_.IsControlPressed(kControlHorn), f.horn != 0) << f.y;
    EXPECT_EQ(hw_.IsControlPressed(kControlPause), f.pause != 0) << f.y;
    EXPECT_EQ(hw_.IsControlPressed(kControlPitMenuUp), f.pitUp != 0) << f.y;
    EXPECT_EQ(hw_.IsControlPressed(kControlBrake), f.brake != 0) << f.y;
  }
}

TEST_F(HWInputTest, InitTunesAxesFromTheProfile) {
  input::VirtualJoystick* v = Attach(2, 0, 0);
  // Tuning is taken from the profile when the session starts, so it is set first. A sensitivity or
  // centre of 0 is a real setting and comes through as 0, not as a default.
  Profile().axisSensitivity[0][0].Set(0.0f);
  Profile().axisDeadZone[0][0].Set(0.9f);  // limited to 0.5
  Profile().axisCenter[0][1].Set(0.0f);    // a pedal resting at its minimum
  StartSession();
  JoystickDevice& js = hw_.GetJoystick(0);
  EXPECT_EQ(js.GetSensitivity(0), 0.0f);
  EXPECT_EQ(js.GetDeadZone(0), 0.5f);
  EXPECT_EQ(js.GetSensitivity(1), 1.0f);
  EXPECT_EQ(js.GetCentre(1), 0.0f);
  input::SetVirtualAxis(v, 1, 32767);
  Frame();
  EXPECT_EQ(js.GetValue(1), 1.0f);
}

// The lock acts on control state and on the event queue: three keys go down, no control reads
// pressed, and one event is queued. Accelerate shows up once the phase leaves kPhaseFrame, without
// a new key event, because the key is still held.
TEST_F(HWInputTest, AutoLaunchedLocalModeLocksControlsAndQueuesOnlyEscape) {
  StartSession();
  fake.localMode = true;
  ASSERT_TRUE(input::PushKeyEvent(200, true));  // Accelerate held
  ASSERT_TRUE(input::PushKeyEvent(25, true));
  ASSERT_TRUE(input::PushKeyEvent(kScanEscape, true));
  Frame();
  for (int c = 0; c < kNumControls; ++c) {
    EXPECT_FALSE(hw_.IsControlPressed(c)) << c;
    EXPECT_EQ(hw_.GetControlValue(c), 0.0f) << c;
  }
  ASSERT_EQ(hw_.GetKeyboard().GetEventCount(), 1);
  EXPECT_EQ(hw_.GetKeyboard().GetEvent(0), kScanEscape);

  fake.phase = kPhaseSetup;  // the front end between sessions is not locked
  Frame();
  EXPECT_TRUE(hw_.IsControlPressed(kControlAccelerate));
}

// During playback key 208 comes from the recorded array and was not pushed as an event. Losing
// focus blanks the keys and the queue. Key 200 goes down before that and still reads down when
// focus returns, so its state is kept underneath.
TEST_F(HWInputTest, PlaybackAndFocusReachTheKeyboard) {
  StartSession();
  fake.playingBack = true;
  fake.recorded[208] = input::kKeyDown;  // Brake held in the recording
  Frame();
  EXPECT_TRUE(hw_.IsControlPressed(kControlBrake));
  fake.playingBack = false;

  ASSERT_TRUE(input::PushKeyEvent(200, true));
  hw_.SetKeyboardFocus(false);
  Frame();
  EXPECT_FALSE(hw_.IsControlPressed(kControlAccelerate));
  EXPECT_EQ(hw_.GetKeyboard().GetEventCount(), 0);
  hw_.SetKeyboardFocus(true);
  Frame();
  EXPECT_TRUE(hw_.IsControlPressed(kControlAccelerate));
}

// "Keyboard Steering" is the steering ramp of a held key: 10 x rate per second.
TEST_F(HWInputTest, KeyboardSteeringSetsTheSteeringRamp) {
  StartSession();
  ASSERT_TRUE(input::PushKeyEvent(203, true));  // Steer Left held
  Frame();
  ASSERT_TRUE(hw_.IsControlPressed(kControlSteerLeft));
  for (float rate : {0.175f, 0.5f, 2.0f}) {
    SCOPED_TRACE(rate);
    Profile().keyboardSteering.Set(rate);
    // Rates 0.175, 0.5 and 2.0 would give 0.0175, 0.05 and 0.2 for one 0.01 s frame. The rate is
    // read back from the profile, so a limit applied by Set is followed. Bindings are not applied
    // again, so GetDrivingControls must pick up the new rate itself.
    const float expected = -std::min(Profile().keyboardSteering.Get() * 10.0f * 0.01f, 1.0f);
    DrivingInputs first = hw_.GetDrivingControls(0.01);
    EXPECT_FLOAT_EQ(first.steering, expected);
    // Back to the centre for the next rate.
    ASSERT_TRUE(input::PushKeyEvent(203, false));
    Frame();
    // One second at the slowest rate covers 1.75, more than the full way from one side to the
    // centre, so the next rate starts from 0.
    for (int i = 0; i < 100; ++i) hw_.GetDrivingControls(0.01);
    ASSERT_TRUE(input::PushKeyEvent(203, true));
    Frame();
  }
}

TEST_F(HWInputTest, DetectBindingPrefersAControllerInput) {
  input::VirtualJoystick* v = Attach(2, 0, 0);
  input::SetVirtualAxis(v, 1, -32768);  // pedal at rest
  StartSession();
  Frame();
  char name[kKeyNameSize] = {};
  BindingSource source;
  // The call with true notes the resting positions and reports nothing. Later calls measure
  // against them: the pedal going from -32768 to 0 covers half its range, and that wins over key
  // 30 held at the same time.
  EXPECT_FALSE(hw_.DetectBinding(name, &source, true));

  ASSERT_TRUE(input::PushKeyEvent(30, true));
  input::SetVirtualAxis(v, 1, 0);  // half way: 0.5 of the travel
  Frame();
  ASSERT_TRUE(hw_.DetectBinding(name, &source, false));
  EXPECT_EQ(source, (BindingSource{kBindingDigital, 3}));
  EXPECT_STREQ(name, "JOY1 Y+");
  EXPECT_EQ(Profile().axisCenter[0][1].Get(), 0.0f);  // one-sided from now on

  ASSERT_TRUE(input::PushKeyEvent(30, false));
  ASSERT_TRUE(input::PushKeyEvent(31, true));
  // With the pedal back at rest no controller input stands out, so the newly pressed key is
  // reported.
  input::SetVirtualAxis(v, 1, -32768);
  Frame();
  ASSERT_TRUE(hw_.DetectBinding(name, &source, false));
  EXPECT_EQ(source, (BindingSource{kBindingKey, 31}));
  EXPECT_STREQ(name, "S");
}

// Post closes the devices and Reset opens them again on the same HWInput. The horn binding is
// written to the profile after the session began, so ApplyAllBindings has to run before a frame
// can see the button.
TEST_F(HWInputTest, PostReleasesDevicesAndResetTakesThemAgain) {
  input::VirtualJoystick* v = Attach(1, 1, 0);
  StartSession();
  EXPECT_EQ(hw_.GetJoystickCount(), 1);
  EXPECT_TRUE(hw_.GetJoystick(0).IsReadable());
  hw_.Post();
  EXPECT_FALSE(hw_.GetJoystick(0).IsReadable());
  EXPECT_FALSE(hw_.GetKeyboard().IsPresent());
  hw_.Poll(0.1);  // nothing to read, nothing breaks
  hw_.Reset();
  EXPECT_TRUE(hw_.GetJoystick(0).IsReadable());
  EXPECT_TRUE(hw_.GetKeyboard().IsPresent());
  input::SetVirtualButton(v, 0, true);
  Bind(kControlHorn, 1, 13);
  hw_.ApplyAllBindings();
  Frame();
  EXPECT_TRUE(hw_.IsControlPressed(kControlHorn));
}

}  // namespace
