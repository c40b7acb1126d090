// ForceFeedback against fake haptic devices, from a scripted car: axis assignment, the
// effects each level creates, the per-frame parameters, thresholds, jolts, rumble strips,
// pause and restarts.
#include "shell/force_feedback.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/input/haptic.h"
#include "player/plrfile.h"
#include "shell/controls.h"
#include "shell/hwinput.h"
#include "shell/input_elements.h"

namespace {

using input::FakeHapticDevice;
using input::HapticEffectType;
using Op = FakeHapticDevice::Op;

struct Script {
  FeltCarValues car;
  bool paused = false;
  bool hasPlayer = true;
  FakeHapticDevice* devices[2] = {};
  int opened = 0;
  int closed = 0;
};
Script script;

ForceFeedback::Sources ScriptedSources() {
  ForceFeedback::Sources s;
  s.openDevice = [](HWInput&, int c) -> input::HapticDevice* {
    if (script.devices[c] != nullptr) ++script.opened;
    return script.devices[c];
  };
  s.closeDevice = [](input::HapticDevice*) { ++script.closed; };
  s.paused = [] { return script.paused; };
  s.readCar = [](FeltCarValues* out) { *out = script.car; };
  s.hasPlayer = [] { return script.hasPlayer; };
  return s;
}

// The player drives the viewed car on dry tarmac, all four wheels down.
FeltCarValues DrivingCar(float frontSpeed) {
  FeltCarValues car;
  for (int w = 0; w < 4; ++w) {
    car.surface[w] = FeltCarValues::kSurfaceDry;
    car.wheelSpeed[w] = frontSpeed;
  }
  car.groundContact[0] = car.groundContact[1] = 1;
  car.playerGroundContact[0] = car.playerGroundContact[1] = 1;
  car.viewedIsPlayer = true;
  return car;
}

class ForceFeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script = Script();
    GetPlayerFile().ResetToDefaults();
    ResetInputElements();
    ffb_.SetInput(&hw_);
    ffb_.SetSources(ScriptedSources());
    // A one-axis wheel as the first controller; steering on its X axis, "-" half for left.
    Use(0, std::make_unique<FakeHapticDevice>(1));
    Bind(kControlSteerLeft, 0, 0, false);
    Bind(kControlSteerRight, 0, 0, true);
    Level(1);
  }
  void TearDown() override {
    ffb_.Stop();
    GetPlayerFile().ResetToDefaults();
  }

  FakeHapticDevice* Use(int controller, std::unique_ptr<FakeHapticDevice> device) {
    owned_[controller] = std::move(device);
    script.devices[controller] = owned_[controller].get();
    return owned_[controller].get();
  }
  FakeHapticDevice& Wheel() { return *owned_[0]; }
  void Bind(int control, int controller, int axis, bool positive) {
    GetPlayerFile().controls.bindings[control].Set(kBindingDigital,
                                                   JoystickAxisElementId(controller, axis, positive));
    hw_.ApplyAllBindings();
  }
  void BindKey(int control) {
    GetPlayerFile().controls.bindings[control].Set(kBindingKey, kScanNoKey);
    hw_.ApplyAllBindings();
  }
  void Level(int level) { GetPlayerFile().controls.effectsLevel.Set(level); }
  // The profile back to its defaults except for the bindings and the effects level the
  // test has set.
  void ResetForceFeedbackKeys() {
    PlayerFile& profile = GetPlayerFile();
    int bindings[kNumControls][2];
    for (int c = 0; c < kNumControls; ++c) {
      bindings[c][0] = profile.controls.bindings[c].GetFirst();
      bindings[c][1] = profile.controls.bindings[c].GetSecond();
    }
    const int level = profile.controls.effectsLevel.Get();
    profile.ResetToDefaults();
    for (int c = 0; c < kNumControls; ++c) profile.controls.bindings[c].Set(bindings[c][0], bindings[c][1]);
    Level(level);
  }

  PlayerFile::Controls& Ffb() { return GetPlayerFile().controls; }

  // The parameters last sent for a slot.
  const input::HapticEffect& Sent(int slot) {
    const ForceFeedback::EffectSlot& s = ffb_.GetSlot(slot);
    return owned_[s.controller]->effects[s.handle].params;
  }
  int Updates(int slot) {
    const ForceFeedback::EffectSlot& s = ffb_.GetSlot(slot);
    int n = 0;
    for (const FakeHapticDevice::Call& c : owned_[s.controller]->calls) {
      if (c.op == Op::kUpdate && c.handle == s.handle) ++n;
    }
    return n;
  }
  void Frame() { ffb_.Update(); }

  HWInput hw_;
  ForceFeedback ffb_;
  std::unique_ptr<FakeHapticDevice> owned_[2];
};

TEST_F(ForceFeedbackTest, RolesTakeForceFeedbackAxesOfTheirBindings) {
  using A = ForceFeedback::Assignment;
  struct Case {
    const char* name;
    int actuators0, actuators1;  // -1: the controller has no force feedback
    int steerCtl, steerAxis;     // steering's "-" half; controller -1: bound to a key
    int throttleCtl, throttleAxis;
    int brakeCtl, brakeAxis;
    int deviceType, throttleFx, brakeFx;
    A steer, throttle, brake;
    int throttleFxAfter, brakeFxAfter;
  };
  const Case cases[] = {
      {"throttle and brake follow steering", 1, -1, 0, 0, -1, 0, -1, 0, 0, 0, 0,
       {0, -1, 0}, {0, -1, 0}, {0, -1, 0}, 1, 1},
      {"second controller", -1, 1, 1, 0, -1, 0, -1, 0, 0, 0, 0,
       {1, -1, 0}, {1, -1, 0}, {1, -1, 0}, 1, 1},
      {"an axis that is no actuator", 1, -1, 0, 1, -1, 0, -1, 0, 0, 0, 0,
       {}, {}, {}, 0, 0},
      {"a controller without force feedback", -1, -1, 0, 0, -1, 0, -1, 0, 0, 0, 0,
       {}, {}, {}, 0, 0},
      {"the third controller carries nothing", 1, 1, 2, 0, -1, 0, -1, 0, 0, 0, 0,
       {}, {}, {}, 0, 0},
      {"own axes", 2, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0,
       {0, -1, 0}, {0, -1, 4}, {1, -1, 0}, 0, 0},
      {"throttle asked onto the steering axis", 2, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0,
       {0, -1, 0}, {0, -1, 0}, {1, -1, 0}, 1, 0},
      {"rumble pad", 2, -1, 0, 0, -1, 0, -1, 0, 3, 0, 0,
       {0, 1, 4}, {0, 1, 4}, {0, 1, 4}, 1, 1},
      {"rumble pad with its own pedal axes", 2, -1, 0, 0, 0, 1, 0, 1, 3, 0, 0,
       {0, 1, 4}, {0, 1, 0}, {0, 1, 0}, 0, 0},
      {"rumble pad bound on Y", 2, -1, 0, 1, -1, 0, -1, 0, 3, 0, 0,
       {0, 1, 4}, {0, 1, 4}, {0, 1, 4}, 1, 1},
      // The pad's motors are used even when the steering stick itself has none.
      {"rumble pad steered by a stick without a motor", 2, -1, 0, 2, -1, 0, -1, 0, 3, 0, 0,
       {0, 1, 4}, {0, 1, 0}, {0, 1, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script.devices[0] = script.devices[1] = nullptr;
    if (c.actuators0 >= 0) Use(0, std::make_unique<FakeHapticDevice>(c.actuators0));
    if (c.actuators1 >= 0) Use(1, std::make_unique<FakeHapticDevice>(c.actuators1));
    ResetForceFeedbackKeys();
    Ffb().deviceType.Set(c.deviceType);
    Ffb().throttleFxOnSteerAxis.Set(c.throttleFx);
    Ffb().brakeFxOnSteerAxis.Set(c.brakeFx);
    if (c.steerCtl >= 0) Bind(kControlSteerLeft, c.steerCtl, c.steerAxis, false);
    if (c.throttleCtl >= 0) {
      Bind(kControlAccelerate, c.throttleCtl, c.throttleAxis, false);
    } else {
      BindKey(kControlAccelerate);
    }
    if (c.brakeCtl >= 0) {
      Bind(kControlBrake, c.brakeCtl, c.brakeAxis, false);
    } else {
      BindKey(kControlBrake);
    }
    ffb_.Start();
    EXPECT_EQ(ffb_.GetAssignment(ForceFeedback::kRoleSteering), c.steer);
    EXPECT_EQ(ffb_.GetAssignment(ForceFeedback::kRoleThrottle), c.throttle);
    EXPECT_EQ(ffb_.GetAssignment(ForceFeedback::kRoleBrake), c.brake);
    EXPECT_EQ(Ffb().throttleFxOnSteerAxis.Get(), c.throttleFxAfter);
    EXPECT_EQ(Ffb().brakeFxOnSteerAxis.Get(), c.brakeFxAfter);
    ffb_.Stop();
  }
}

TEST_F(ForceFeedbackTest, EffectsLevelGatesTheSlots) {
  struct Case {
    int level;
    float gain;
    bool brakeVibration;  // "FFB brake vibe freq mult" set (off by default)
    std::vector<int> slots;
  };
  const Case cases[] = {
      {1, 1.0f, false, {0}},
      {2, 1.0f, false, {0, 1, 2, 7, 8}},
      {3, 1.0f, false, {0, 1, 2, 3, 7, 8}},
      {3, 1.0f, true, {0, 1, 2, 3, 6, 7, 8}},
      {4, 1.0f, true, {0, 1, 2, 3, 5, 6, 7, 8}},
      {5, 1.0f, true, {0, 1, 2, 3, 5, 6, 7, 8}},
      {5, 0.0f, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " gain " << c.gain);
    Use(0, std::make_unique<FakeHapticDevice>(1));
    Level(c.level);
    Ffb().gain.Set(c.gain);
    Ffb().brakeVibeFreqMult.Set(c.brakeVibration ? 1.0f : 0.0f);
    ffb_.Start();
    std::vector<int> made;
    for (int s = 0; s < ForceFeedback::kSlots; ++s) {
      if (ffb_.GetSlot(s).handle >= 0) made.push_back(s);
    }
    EXPECT_EQ(made, c.slots);
    EXPECT_EQ(ffb_.IsRunning(), !c.slots.empty());
    EXPECT_EQ(Wheel().LiveEffectCount(), static_cast<int>(c.slots.size()));
    // Every effect but the jolt plays from the start, forever.
    for (int s : made) {
      EXPECT_TRUE(ffb_.GetSlot(s).active) << s;
      EXPECT_EQ(Wheel().effects[ffb_.GetSlot(s).handle].playing, s != ForceFeedback::kSlotJolt) << s;
    }
    ffb_.Stop();
  }
}

TEST_F(ForceFeedbackTest, StartBuildsEachEffectFromTheProfile) {
  Level(4);
  Ffb().brakeVibeFreqMult.Set(1.0f);
  Ffb().rumbleStripWaveType.Set(5);
  Ffb().steerVibeWaveType.Set(2);
  ffb_.Start();
  // The controller is prepared once: gain from "FFB Gain", its own centring off.
  EXPECT_EQ(Wheel().CountCalls(Op::kGain), 1);
  EXPECT_EQ(Wheel().gain, 10000);
  EXPECT_EQ(Wheel().CountCalls(Op::kAutocentre), 1);
  EXPECT_EQ(Wheel().LastCall(Op::kAutocentre)->value, 0);

  const input::HapticEffect& steer = Sent(ForceFeedback::kSlotSteering);
  EXPECT_EQ(steer.type, HapticEffectType::kTriangle);
  EXPECT_EQ(steer.axisCount, 1);
  EXPECT_EQ(steer.axes[0], 0);
  EXPECT_EQ(steer.directions[0], -1);  // steering bound to the "-" half
  EXPECT_EQ(steer.duration, input::kHapticInfinite);
  EXPECT_EQ(steer.periodic, input::HapticPeriodic());

  // Friction from 0.15 and the default saturation 1.15 above its range; damper 0.1 / 1.0.
  const input::HapticCondition friction = Sent(ForceFeedback::kSlotFriction).conditions[0];
  EXPECT_EQ(friction.positiveCoefficient, 1500);
  EXPECT_EQ(friction.negativeCoefficient, 1500);
  EXPECT_EQ(friction.positiveSaturation, 11500);
  EXPECT_EQ(friction.negativeSaturation, 11500);
  EXPECT_EQ(Sent(ForceFeedback::kSlotFriction).type, HapticEffectType::kFriction);
  const input::HapticCondition damper = Sent(ForceFeedback::kSlotDamper).conditions[0];
  EXPECT_EQ(damper.positiveCoefficient, 1000);
  EXPECT_EQ(damper.positiveSaturation, 10000);

  const input::HapticEffect& jolt = Sent(ForceFeedback::kSlotJolt);
  EXPECT_EQ(jolt.type, HapticEffectType::kConstantForce);
  EXPECT_EQ(jolt.duration, 150000u);
  EXPECT_TRUE(jolt.hasEnvelope);
  EXPECT_EQ(jolt.envelope, (input::HapticEnvelope{10000, 0, 0, 100000}));
  EXPECT_EQ(jolt.axisCount, 1);
  EXPECT_EQ(jolt.directions[0], 1);

  // A rumble wave type of 5 plays a sine.
  EXPECT_EQ(Sent(ForceFeedback::kSlotRumble).type, HapticEffectType::kSine);
  EXPECT_EQ(Sent(ForceFeedback::kSlotThrottle).directions[0], -1);
  EXPECT_EQ(Sent(ForceFeedback::kSlotBrake).axes[0], 0);

  // 2 pi x 1e6 over each frequency setting.
  EXPECT_EQ(ffb_.GetNumerator(ForceFeedback::kNumeratorSteer), 0.0);
  EXPECT_EQ(ffb_.GetNumerator(ForceFeedback::kNumeratorThrottle), 62831854.0);
  EXPECT_EQ(ffb_.GetNumerator(ForceFeedback::kNumeratorBrake), 6283185.0);
  EXPECT_EQ(ffb_.GetNumerator(ForceFeedback::kNumeratorRumble), 9666439.0);
}

TEST_F(ForceFeedbackTest, SpringsCoverEveryActuatorAxisOfTheirController) {
  Use(1, std::make_unique<FakeHapticDevice>(3));
  Level(3);
  for (int a = 0; a < 8; ++a) {
    Ffb().springSaturationPos[1][a].Set(0.1f * static_cast<float>(a + 1));
    Ffb().springCoefficientNeg[1][a].Set(0.05f * static_cast<float>(a + 1));
  }
  ffb_.Start();
  const input::HapticEffect& first = Sent(ForceFeedback::kSlotSpringFirst);
  EXPECT_EQ(first.type, HapticEffectType::kSpring);
  EXPECT_EQ(first.axisCount, 1);
  EXPECT_EQ(first.conditions[0].positiveSaturation, 10000);
  EXPECT_EQ(first.conditions[0].positiveCoefficient, 5000);
  const input::HapticEffect& second = Sent(ForceFeedback::kSlotSpringSecond);
  EXPECT_EQ(ffb_.GetSlot(ForceFeedback::kSlotSpringSecond).controller, 1);
  ASSERT_EQ(second.axisCount, 3);
  const int expectedSat[3] = {1000, 2000, 3000};
  const int expectedCoef[3] = {500, 1000, 1500};
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(second.axes[n], n);
    EXPECT_EQ(second.directions[n], n == 0 ? 1 : 0);
    EXPECT_EQ(second.conditions[n].positiveSaturation, expectedSat[n]) << n;
    EXPECT_EQ(second.conditions[n].negativeCoefficient, expectedCoef[n]) << n;
  }
  // The springs of axes without an actuator become 0 in the profile.
  for (int a = 0; a < 8; ++a) {
    EXPECT_EQ(Ffb().springSaturationPos[1][a].Get() == 0.0f, a >= 3) << a;
    EXPECT_EQ(Ffb().springCoefficientNeg[1][a].Get() == 0.0f, a >= 3) << a;
    EXPECT_EQ(Ffb().springSaturationNeg[0][a].Get() == 0.0f, a >= 1) << a;
  }
  EXPECT_EQ(Ffb().springSaturationPos[2][5].Get(), 1.0f);  // the third controller is left alone
}

TEST_F(ForceFeedbackTest, ControllerThatKeepsItsCentringHoldsItsEffectsSilent) {
  Level(2);
  Wheel().failAutocentre = true;
  ffb_.Start();
  EXPECT_FALSE(ffb_.IsRunning());
  EXPECT_EQ(Wheel().LiveEffectCount(), 5);
  EXPECT_EQ(Wheel().CountCalls(Op::kStart), 0);
  // Each new effect tries the preparation again.
  EXPECT_EQ(Wheel().CountCalls(Op::kAutocentre), 5);
  for (int s = 0; s < ForceFeedback::kSlots; ++s) EXPECT_FALSE(ffb_.GetSlot(s).active) << s;

  // A failed start leaves only that slot inactive; the jolt needs no start.
  ffb_.Stop();
  Wheel().failAutocentre = false;
  Wheel().failStart = true;
  ffb_.Start();
  EXPECT_TRUE(ffb_.IsRunning());
  EXPECT_TRUE(ffb_.GetSlot(ForceFeedback::kSlotJolt).active);
  EXPECT_FALSE(ffb_.GetSlot(ForceFeedback::kSlotSteering).active);
}

TEST_F(ForceFeedbackTest, RestartsWithoutStopKeepOneSetOfEffects) {
  Level(4);
  ffb_.Start();
  const int one = Wheel().LiveEffectCount();
  ASSERT_GT(one, 0);
  ffb_.Start();
  EXPECT_EQ(Wheel().LiveEffectCount(), one);
  EXPECT_EQ(Wheel().CountCalls(Op::kDestroy), one);
  EXPECT_EQ(script.opened, 2);
  EXPECT_EQ(script.closed, 1);
  ffb_.Stop();
  EXPECT_EQ(Wheel().LiveEffectCount(), 0);
  EXPECT_FALSE(ffb_.IsRunning());
  EXPECT_EQ(script.closed, 2);
  ffb_.Stop();  // a second Stop has nothing left to release
  EXPECT_EQ(script.closed, 2);
}

TEST_F(ForceFeedbackTest, HWInputRestartsStartOnceEachAndPostStops) {
  ForceFeedback& global = GetForceFeedback();
  global.SetSources(ScriptedSources());
  hw_.Restart();
  hw_.Restart();
  EXPECT_EQ(Wheel().LiveEffectCount(), 1);
  EXPECT_TRUE(global.IsRunning());
  hw_.Post();
  EXPECT_EQ(Wheel().LiveEffectCount(), 0);
  EXPECT_FALSE(global.IsRunning());
  // Level 0 starts nothing.
  Level(0);
  hw_.Restart();
  EXPECT_EQ(Wheel().LiveEffectCount(), 0);
  EXPECT_EQ(script.opened, 2);
  hw_.Post();
  global.SetSources(ForceFeedback::DefaultSources());
}

TEST_F(ForceFeedbackTest, SteeringForceFollowsTorqueGripAndExponent) {
  struct Case {
    float exponent;
    double torque;
    int frontContacts;  // player's front wheels on the ground: 2, or only wheel 0
    float inputMax;
    int first, second;  // offsets of two frames in a row (smoothing)
  };
  // k = 0.2 + 1.6 x 0.5 x 0.8 with both front wheels down (grip 0.9 and 0.7 on dry).
  const Case cases[] = {
      {1.0f, 4000.0, 2, 11500.0f, -1227, -1840},
      {0.5f, 4000.0, 2, 11500.0f, -2270, -3405},
      {2.0f, 4000.0, 2, 11500.0f, -358, -537},
      {1.5f, 4000.0, 2, 11500.0f, -663, -994},
      {1.0f, -4000.0, 2, 11500.0f, 1227, 1840},
      {1.0f, 4000.0, 2, -11500.0f, 1227, 1840},     // a negative input max reverses
      {1.0f, 1e9, 2, 11500.0f, -10000, -10000},     // limited to full force
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "exponent " << c.exponent << " torque " << c.torque);
    ForceFeedback ffb;
    ffb.SetInput(&hw_);
    ffb.SetSources(ScriptedSources());
    Ffb().steerForceExponent.Set(c.exponent);
    Ffb().steerForceInputMax.Set(c.inputMax);
    ffb.Start();
    script.car = DrivingCar(0.0f);
    script.car.playerGrip[0] = 0.9;
    script.car.playerGrip[1] = 0.7;
    script.car.playerSteeringTorque = c.torque;
    const input::HapticPeriodic& block =
        Wheel().effects[ffb.GetSlot(ForceFeedback::kSlotSteering).handle].params.periodic;
    ffb.Update();
    EXPECT_EQ(block.offset, c.first);
    ffb.Update();
    EXPECT_EQ(block.offset, c.second);
    // Without vibration the wave is silent.
    EXPECT_EQ(block.magnitude, 0);
    EXPECT_EQ(block.period, 1000000u);
    ffb.Stop();
  }

  // A lifted front wheel gives no grip: k = 0.2 + 0.9 x 0.5 x 0.8 = 0.56.
  ResetForceFeedbackKeys();
  Ffb().steerForceAverageWeight.Set(1.0f);
  ffb_.Start();
  script.car = DrivingCar(0.0f);
  script.car.playerGrip[0] = 0.9;
  script.car.playerGrip[1] = 0.7;
  script.car.playerGroundContact[1] = 0;
  script.car.playerSteeringTorque = 11500.0;
  Frame();
  // -(0.56 x 0.56) x 10000, give or take the float weights.
  EXPECT_NEAR(Sent(ForceFeedback::kSlotSteering).periodic.offset, -3136, 1);
}

TEST_F(ForceFeedbackTest, UpdateThresholdIsTheWholePartOfItsSetting) {
  // No smoothing and no grip weighting: the offset is -torque / input max x 10000.
  Ffb().steerForceAverageWeight.Set(1.0f);
  Ffb().steerForceGripWeight.Set(0.0f);
  Ffb().steerForceInputMax.Set(1.0f);
  struct Step {
    double torque;
    bool sent;
    int offset;  // the offset on the device afterwards
  };
  struct Case {
    float thresh;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      // Default 0.015: T = 0, so a change of one unit is sent; no change sends nothing.
      {0.015f, {{0.25005, true, -2500}, {0.25015, true, -2501}, {0.25015, false, -2501}}},
      // 1.0: T = 10000; the first frame sends for the silent period, a change of 5000 not.
      {1.0f, {{0.25005, true, -2500}, {0.75005, false, -2500}}},
      // 0.0: every visit sends.
      {0.0f, {{0.25005, true, -2500}, {0.25005, true, -2500}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "threshold " << c.thresh);
    Ffb().steerUpdateThresh.Set(c.thresh);
    ffb_.Start();
    script.car = DrivingCar(0.0f);
    for (const Step& s : c.steps) {
      script.car.playerSteeringTorque = s.torque;
      int before = Updates(ForceFeedback::kSlotSteering);
      Frame();
      EXPECT_EQ(Updates(ForceFeedback::kSlotSteering) - before, s.sent ? 1 : 0) << s.torque;
      EXPECT_EQ(Sent(ForceFeedback::kSlotSteering).periodic.offset, s.offset) << s.torque;
    }
    ffb_.Stop();
  }
}

TEST_F(ForceFeedbackTest, SteeringVibrationNeedsLevelFourAndAMovingFrontWheel) {
  Ffb().steerVibeFreqMult.Set(1.0f);
  Ffb().steerVibeSlope.Set(2.0f);
  struct Case {
    int level;
    float speed;
    int contact;  // which front wheel touches: 1, 0, or -1 none
    int magnitude;
    uint32_t period;
  };
  const Case cases[] = {
      {4, 100.0f, 1, 1400, 62831},   // 2 x 100 + 0.12 x 10000; 6283185 / 100
      {5, -100.0f, 0, 1400, 62831},  // the speed counts without its sign
      {4, 100.0f, -1, 0, 1000000},   // no front wheel down: w = 0
      {3, 100.0f, 1, 0, 1000000},    // vibration needs level 4
      {4, 3.0f, 1, 0, 1000000},      // a period above 2 s is off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " speed " << c.speed);
    Level(c.level);
    ffb_.Start();
    script.car = DrivingCar(c.speed);
    script.car.groundContact[0] = c.contact == 0 ? 1 : 0;
    script.car.groundContact[1] = c.contact == 1 ? 1 : 0;
    Frame();
    EXPECT_EQ(Sent(ForceFeedback::kSlotSteering).periodic.magnitude, c.magnitude);
    EXPECT_EQ(Sent(ForceFeedback::kSlotSteering).periodic.period, c.period);
    ffb_.Stop();
  }
}

TEST_F(ForceFeedbackTest, HandsOffMimicsTheComputerOrFeelsNothing) {
  Level(4);
  Ffb().steerVibeFreqMult.Set(1.0f);
  struct Case {
    bool mimic;
    float steering;   // the car's steering value
    float axis;       // the wheel's X axis (-1 full left .. 1 full right)
    float inputMax;
    int offset;
  };
  // The computer steers 0.25 to the right: the wheel is pulled towards 0.75 of its travel.
  const Case cases[] = {
      {true, 0.25f, 0.5f, 11500.0f, 0},        // already there
      {true, 0.25f, 1.0f, 11500.0f, 5000},     // limited to 5000
      {true, 0.25f, -0.5f, 11500.0f, -5000},
      {true, 0.25f, 0.6f, 11500.0f, 1000},
      {true, 0.25f, 0.6f, -11500.0f, -1000},   // reversed with the input max
      {false, 0.25f, 1.0f, 11500.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mimic " << c.mimic << " axis " << c.axis);
    Ffb().mimicSteering.Set(c.mimic ? 1 : 0);
    Ffb().steerForceInputMax.Set(c.inputMax);
    ffb_.Start();
    script.car = DrivingCar(100.0f);
    script.car.playerComputerControl = 1;
    script.car.steering = c.steering;
    script.car.playerSteeringTorque = 5000.0;
    FindAxisHalfElement(JoystickAxisElementId(0, 0, true))->Set(c.axis);
    FindAxisHalfElement(JoystickAxisElementId(0, 0, false))->Set(c.axis);
    hw_.UpdateControls();
    Frame();
    EXPECT_EQ(Sent(ForceFeedback::kSlotSteering).periodic.offset, c.offset);
    // The vibration plays only when mimicking.
    EXPECT_EQ(Sent(ForceFeedback::kSlotSteering).periodic.magnitude != 0, c.mimic);
    ffb_.Stop();
  }

  // Each way of being hands-off, without mimicking: the player's torque is not felt.
  struct Off {
    const char* name;
    void (*apply)(FeltCarValues& car);
    bool hasPlayer;
    bool autopit;
  };
  const Off offs[] = {
      {"no player", [](FeltCarValues&) {}, false, false},
      {"viewing another car", [](FeltCarValues& car) { car.viewedIsPlayer = false; }, true, false},
      {"computer drives", [](FeltCarValues& car) { car.playerComputerControl = 1; }, true, false},
      {"pit lane with autopit", [](FeltCarValues& car) { car.playerInPitLane = 1; }, true, true},
  };
  Ffb().mimicSteering.Set(0);
  Ffb().steerForceInputMax.Set(11500.0f);
  for (const Off& o : offs) {
    SCOPED_TRACE(o.name);
    GetPlayerFile().drivingAids.autopit.Set(o.autopit ? 1 : 0);
    ffb_.Start();
    script.car = DrivingCar(100.0f);
    script.car.playerSteeringTorque = 5000.0;
    o.apply(script.car);
    script.hasPlayer = o.hasPlayer;
    Frame();
    EXPECT_EQ(Sent(ForceFeedback::kSlotSteering).periodic.offset, 0);
    ffb_.Stop();
  }
  // In the pit lane without autopit the player still drives.
  GetPlayerFile().drivingAids.autopit.Set(0);
  script.hasPlayer = true;
  ffb_.Start();
  script.car = DrivingCar(100.0f);
  script.car.playerSteeringTorque = 5000.0;
  script.car.playerInPitLane = 1;
  Frame();
  EXPECT_NE(Sent(ForceFeedback::kSlotSteering).periodic.offset, 0);
}

TEST_F(ForceFeedbackTest, EngineAndBrakeVibrations) {
  Level(4);
  Ffb().brakeVibeFreqMult.Set(1.0f);
  ffb_.Start();
  const int throttle = ForceFeedback::kSlotThrottle;
  const int brake = ForceFeedback::kSlotBrake;

  // Engine at 5000: period 62831854 / 5000, magnitude 0.175 x 10000.
  script.car = DrivingCar(100.0f);
  script.car.engineSpeed = 5000.0f;
  Frame();
  EXPECT_EQ(Sent(throttle).periodic, (input::HapticPeriodic{1750, 0, 0, 12566}));
  EXPECT_EQ(Sent(brake).periodic.magnitude, 0);

  // Braking: the brake wave by the rear wheel speed; it masks the engine on a shared axis.
  script.car.brake = 0.5f;
  Frame();
  EXPECT_EQ(Sent(brake).periodic, (input::HapticPeriodic{1750, 0, 0, 62831}));
  EXPECT_EQ(Sent(throttle).periodic, (input::HapticPeriodic{0, 0, 0, 1000000}));

  // A small change of period is below the throttle threshold only when it is 1.0 or more.
  script.car.brake = 0.0f;
  Frame();
  const int before = Updates(throttle);
  script.car.engineSpeed = 5001.0f;
  Frame();
  EXPECT_EQ(Updates(throttle) - before, 1);  // 0.08 gives T = 0
  ffb_.Stop();
  Ffb().throttleVibeUpdateThresh.Set(1.0f);
  ffb_.Start();
  Frame();
  const int steady = Updates(throttle);
  script.car.engineSpeed = 5500.0f;
  Frame();
  EXPECT_EQ(Updates(throttle), steady);
  // The engine stopping is always sent (the magnitude falls to 0).
  script.car.engineSpeed = 0.0f;
  Frame();
  EXPECT_EQ(Updates(throttle), steady + 1);
  EXPECT_EQ(Sent(throttle).periodic.magnitude, 0);
}

TEST_F(ForceFeedbackTest, RumblePadFeelsEngineAsOffset) {
  Use(0, std::make_unique<FakeHapticDevice>(2, FakeHapticDevice::kRumbleFeatures));
  Level(4);
  Ffb().deviceType.Set(3);
  ffb_.Start();
  // On a pad with only motors, the springs, friction and damper cannot be made.
  EXPECT_EQ(ffb_.GetSlot(ForceFeedback::kSlotSpringFirst).handle, -1);
  EXPECT_EQ(ffb_.GetSlot(ForceFeedback::kSlotFriction).handle, -1);
  EXPECT_EQ(Sent(ForceFeedback::kSlotJolt).duration, 300000u);
  EXPECT_EQ(Sent(ForceFeedback::kSlotJolt).axisCount, 2);
  script.car = DrivingCar(100.0f);
  script.car.engineSpeed = 1000.0f;
  Frame();
  // p = trunc(600 x 6.896551609) = 4137; offset 4137 x 0.175.
  EXPECT_EQ(Sent(ForceFeedback::kSlotThrottle).periodic, (input::HapticPeriodic{0, 723, 0, 4137}));
  // The throttle has no axis of its own, so it stays with steering on the weak motor.
  EXPECT_EQ(Sent(ForceFeedback::kSlotThrottle).axes[0], 1);
  // Below idle the offset is 0.
  script.car.engineSpeed = 300.0f;
  Frame();
  EXPECT_EQ(Sent(ForceFeedback::kSlotThrottle).periodic.offset, 0);
}

TEST_F(ForceFeedbackTest, RumbleStripStartsPullsAndStops) {
  Level(2);
  ffb_.Start();
  const int rumble = ForceFeedback::kSlotRumble;
  const int handle = ffb_.GetSlot(rumble).handle;
  const double numerator = ffb_.GetNumerator(ForceFeedback::kNumeratorRumble);
  auto period = [numerator](float w) { return static_cast<uint32_t>(std::trunc(numerator / w)); };
  auto onStrip = [](float w, bool wheel0, bool wheel1) {
    FeltCarValues car = DrivingCar(w);
    if (wheel0) car.surface[0] = FeltCarValues::kSurfaceRumble;
    if (wheel1) car.surface[1] = FeltCarValues::kSurfaceRumble;
    return car;
  };

  // Frame 1: the strip starts with the block last applied (all 0 after Start).
  script.car = onStrip(60.0f, true, false);
  Frame();
  const FakeHapticDevice::Call* update = Wheel().LastCall(Op::kUpdate, handle);
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(update->effect.periodic, input::HapticPeriodic());
  ASSERT_NE(Wheel().LastCall(Op::kStart, handle), nullptr);
  EXPECT_EQ(Wheel().calls.back().op, Op::kStart);
  EXPECT_EQ(Wheel().calls.back().value, 1);

  // Frame 2: the magnitude 0.35 x 10000; the pull uses the magnitude applied so far (0).
  script.car = onStrip(61.0f, true, false);
  Frame();
  EXPECT_EQ(Sent(rumble).periodic, (input::HapticPeriodic{3500, 0, 0, period(61.0f)}));

  // Frame 3: wheel 0 alone pulls 1.0 x 1.5 x 3500.
  script.car = onStrip(62.0f, true, false);
  Frame();
  EXPECT_EQ(Sent(rumble).periodic, (input::HapticPeriodic{3500, 5250, 0, period(62.0f)}));

  // Wheels 0 and 1 together: the pulls cancel.
  script.car = onStrip(63.0f, true, true);
  Frame();
  EXPECT_EQ(Sent(rumble).periodic.offset, 0);

  // Off the strip: stopped once.
  script.car = onStrip(64.0f, false, false);
  const int stops = Wheel().CountCalls(Op::kStop);
  Frame();
  EXPECT_EQ(Wheel().CountCalls(Op::kStop), stops + 1);
  Frame();
  EXPECT_EQ(Wheel().CountCalls(Op::kStop), stops + 1);
  // Back on: starts again.
  const int starts = Wheel().CountCalls(Op::kStart);
  script.car = onStrip(64.0f, false, true);
  Frame();
  EXPECT_EQ(Wheel().CountCalls(Op::kStart), starts + 1);
}

TEST_F(ForceFeedbackTest, JoltsFollowImpulses) {
  Level(2);
  // Brake on its own Y axis of the same controller: the jolt acts on X and Y.
  Use(0, std::make_unique<FakeHapticDevice>(2));
  Bind(kControlBrake, 0, 1, true);
  ffb_.Start();
  const int jolt = ForceFeedback::kSlotJolt;
  ASSERT_EQ(Sent(jolt).axisCount, 2);
  EXPECT_EQ(Sent(jolt).axes[1], 1);
  script.car = DrivingCar(50.0f);
  const int handle = ffb_.GetSlot(jolt).handle;

  // No impulse, no jolt.
  Frame();
  EXPECT_EQ(Wheel().LastCall(Op::kStart, handle), nullptr);

  // Two impulses in one frame add up: |(3000, 0, 4000)| x 1.5 x 0.1 = 750; the direction is
  // the force along the car's first and (negated) third axes.
  script.car.hasOrientation = true;
  script.car.orientation[0][0] = script.car.orientation[1][1] = script.car.orientation[2][2] = 1.0;
  const double f1[3] = {1000.0, 0.0, 4000.0};
  const double f2[3] = {2000.0, 0.0, 0.0};
  const double torque[3] = {9.0, 9.0, 9.0};
  ffb_.AddImpulse(f1, torque);
  ffb_.AddImpulse(f2, torque);
  Frame();
  EXPECT_EQ(Sent(jolt).constantMagnitude, 750);
  EXPECT_EQ(Sent(jolt).directions[0], 3000);
  EXPECT_EQ(Sent(jolt).directions[1], -4000);
  EXPECT_EQ(Wheel().calls.back().op, Op::kStart);
  EXPECT_EQ(Wheel().calls.back().value, 1);

  // The accumulator is cleared every frame.
  int starts = Wheel().CountCalls(Op::kStart);
  Frame();
  EXPECT_EQ(Wheel().CountCalls(Op::kStart), starts);

  // A car turned a quarter about its vertical axis feels the same force sideways; without
  // an orientation the direction is (1).
  script.car.orientation[0][0] = script.car.orientation[2][2] = 0.0;
  script.car.orientation[0][2] = 1.0;
  script.car.orientation[2][0] = -1.0;
  const double f3[3] = {0.0, 0.0, 100.0};
  ffb_.AddImpulse(f3, torque);
  Frame();
  EXPECT_EQ(Sent(jolt).directions[0], -100);
  EXPECT_EQ(Sent(jolt).directions[1], 0);
  script.car.hasOrientation = false;
  ffb_.AddImpulse(f3, torque);
  Frame();
  EXPECT_EQ(Sent(jolt).directions[0], 1);
  EXPECT_EQ(Sent(jolt).directions[1], 0);

  // A huge force is limited; impulses while hands-off are dropped.
  const double huge[3] = {1e300, 1e300, 0.0};
  ffb_.AddImpulse(huge, torque);
  Frame();
  EXPECT_EQ(Sent(jolt).constantMagnitude, 10000);
  starts = Wheel().CountCalls(Op::kStart);
  script.hasPlayer = false;
  ffb_.AddImpulse(f1, torque);
  Frame();
  script.hasPlayer = true;
  Frame();
  EXPECT_EQ(Wheel().CountCalls(Op::kStart), starts);
}

TEST_F(ForceFeedbackTest, PadKnocksOnEveryChangeOfGround) {
  Use(0, std::make_unique<FakeHapticDevice>(2, FakeHapticDevice::kRumbleFeatures));
  Level(2);
  Ffb().deviceType.Set(3);
  ffb_.Start();
  const int jolt = ForceFeedback::kSlotJolt;
  script.car = DrivingCar(30.0f);
  Frame();  // the first signature only becomes the previous one
  EXPECT_EQ(Wheel().LastCall(Op::kStart, ffb_.GetSlot(jolt).handle), nullptr);
  script.car.surface[2] = FeltCarValues::kSurfaceGrass;
  Frame();
  // 30 x 0.0033333334 x 40000 x 1.5 x 0.1
  EXPECT_EQ(Sent(jolt).constantMagnitude, 600);
  EXPECT_EQ(Sent(jolt).directions[0], 1);
  EXPECT_EQ(Sent(jolt).directions[1], 1);
}

TEST_F(ForceFeedbackTest, PauseSwitchesActuatorsOffAndOnOnce) {
  Level(4);
  Ffb().steerVibeFreqMult.Set(1.0f);
  // Throttle and brake on a second controller: each controller hears the command once.
  Use(1, std::make_unique<FakeHapticDevice>(1));
  Bind(kControlAccelerate, 1, 0, true);
  ffb_.Start();
  script.car = DrivingCar(100.0f);
  script.car.engineSpeed = 3000.0f;
  script.car.playerSteeringTorque = 3000.0;
  Frame();
  ASSERT_NE(Sent(ForceFeedback::kSlotSteering).periodic.magnitude, 0);

  script.paused = true;
  Frame();
  Frame();
  EXPECT_TRUE(ffb_.IsPaused());
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(owned_[c]->CountCalls(Op::kActuators), 1) << c;
    EXPECT_FALSE(owned_[c]->actuatorsOn) << c;
  }
  // The waves are silenced on every paused visit.
  EXPECT_EQ(Sent(ForceFeedback::kSlotSteering).periodic, (input::HapticPeriodic{0, 0, 0, 1}));
  EXPECT_EQ(Sent(ForceFeedback::kSlotThrottle).periodic.magnitude, 0);

  script.paused = false;
  Frame();
  Frame();
  EXPECT_FALSE(ffb_.IsPaused());
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(owned_[c]->CountCalls(Op::kActuators), 2) << c;
    EXPECT_TRUE(owned_[c]->actuatorsOn) << c;
  }
  EXPECT_NE(Sent(ForceFeedback::kSlotSteering).periodic.magnitude, 0);
}

// Settings of 0 and near 0, speeds near 0 and huge values: no division by zero, no
// overflowing conversion, every parameter within its range.
TEST_F(ForceFeedbackTest, ExtremeSettingsAndSpeedsStayInRange) {
  const float settings[] = {0.0f, 1e-30f, std::numeric_limits<float>::denorm_min(), 1e8f};
  const float speeds[] = {0.0f, 1e-30f, -1e-38f, std::numeric_limits<float>::denorm_min(),
                          3e38f, std::numeric_limits<float>::quiet_NaN()};
  Level(5);
  Use(1, std::make_unique<FakeHapticDevice>(1));
  for (int pad = 0; pad < 2; ++pad) {
    for (float setting : settings) {
      ResetForceFeedbackKeys();
      Ffb().deviceType.Set(pad != 0 ? 3 : 0);
      Ffb().steerVibeFreqMult.Set(setting);
      Ffb().throttleVibeFreqMult.Set(setting);
      Ffb().brakeVibeFreqMult.Set(setting);
      Ffb().rumbleStripFreqMult.Set(setting);
      Ffb().steerForceExponent.Set(setting == 0.0f ? 1.0f : setting);
      Ffb().steerForceInputMax.Set(setting == 0.0f ? 1e-30f : setting);
      Ffb().steerVibeSlope.Set(1e8f);
      Ffb().throttleVibeSlope.Set(-1e8f);
      Ffb().brakeVibeSlope.Set(1e8f);
      Ffb().rumbleStripPullFactor.Set(1e8f);
      Ffb().joltMagnitude.Set(-1e8f);
      Ffb().mimicSteering.Set(1);
      Ffb().steerUpdateThresh.Set(0.0f);
      Bind(kControlBrake, 1, 0, true);
      ffb_.Start();
      for (float speed : speeds) {
        SCOPED_TRACE(testing::Message() << "pad " << pad << " setting " << setting << " speed "
                                        << speed);
        script.car = DrivingCar(speed);
        // A wheel controller on a rumble strip; a pad on gravel (its rough-ground rumble).
        script.car.surface[0] =
            pad != 0 ? FeltCarValues::kSurfaceGravel : FeltCarValues::kSurfaceRumble;
        script.car.engineSpeed = speed;
        script.car.brake = speed;
        script.car.steering = speed;
        script.car.playerSteeringTorque = speed;
        script.car.playerGrip[0] = speed;
        script.car.playerComputerControl = speed > 1.0f ? 1 : 0;
        const double force[3] = {speed, -1e300, speed};
        ffb_.AddImpulse(force, force);
        Frame();
        for (int s = 0; s < ForceFeedback::kSlots; ++s) {
          const ForceFeedback::EffectSlot& slot = ffb_.GetSlot(s);
          if (slot.handle < 0) continue;
          const input::HapticEffect& e = Sent(s);
          EXPECT_LE(std::abs(e.periodic.offset), 10000) << s;
          EXPECT_LE(std::abs(e.constantMagnitude), 10000) << s;
          // A pad's periods grow with the speed, and its rough-ground wave with the
          // offset; the device limits both.
          if (pad == 0) {
            EXPECT_LE(e.periodic.period, 2000000u) << s;
            EXPECT_LE(std::abs(e.periodic.magnitude), 10000) << s;
          }
        }
      }
      ffb_.Stop();
    }
  }
  // The smoothed force survives a frame of nonsense.
  ResetForceFeedbackKeys();
  ffb_.Start();
  script.car = DrivingCar(10.0f);
  script.car.playerSteeringTorque = std::numeric_limits<double>::quiet_NaN();
  Frame();
  script.car.playerSteeringTorque = -1150.0;
  Frame();
  EXPECT_GT(Sent(ForceFeedback::kSlotSteering).periodic.offset, 0);
}

}  // namespace
