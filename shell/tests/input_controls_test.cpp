// Control bindings, the control tables and the driving inputs computed from bindings.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/input/input_layer.h"
#include "shell/controls.h"

namespace {

// Drives bindings through a KeyboardDevice fed with pushed key events. A test pushes an event,
// calls Step so the keyboard reads it, and then updates the binding itself, because Step leaves
// the bindings alone. Digital and axis elements are shared outside the fixture, so SetUp resets
// them.
class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(input::Open());
    input::ResetKeyboard();
    ResetInputElements();
    ASSERT_EQ(kb_.Create(KeyboardDevice::kModeImmediate), 0);
  }
  void TearDown() override {
    input::DiscardPendingEvents();
    input::ResetKeyboard();
  }
  void Step() {
    now_ += 0.1;
    ctx_.now = now_;
    kb_.Update(0.1, ctx_);
  }

  KeyboardDevice kb_;
  KeyboardFrameContext ctx_;
  double now_ = 10.0;
  ControlBinding bindings_[kNumControls];
};

// Plays the same six frames to each kind of source and compares the whole history of pressed,
// since the first push alone gives 1 in all modes and cannot tell them apart.
TEST_F(BindingTest, RepeatModeDecidesHowOftenAHeldInputPresses) {
  struct Case {
    int kind;   // profile source kind
    int code;
    int mode;
    std::vector<int> pressed;  // held for four frames, released, pushed again
  };
  // For keys, typematic matches once here because the hold spans just 0.3 s from its first to its
  // fourth frame, too short for a repeat to show. Buttons cannot tell the two modes apart, as
  // BindDigital takes a yes or no instead of a mode.
  const Case cases[] = {
      {0, 25, kRepeatOnce, {1, 0, 0, 0, 0, 1}},
      {0, 25, kRepeatTypematic, {1, 0, 0, 0, 0, 1}},
      {0, 25, kRepeatEveryFrame, {1, 1, 1, 1, 0, 1}},
      {1, 13, kRepeatOnce, {1, 0, 0, 0, 0, 1}},  // JOY1 B1
      {1, 13, kRepeatTypematic, {1, 0, 0, 0, 0, 1}},
      {1, 13, kRepeatEveryFrame, {1, 1, 1, 1, 0, 1}},
      {1, 72, kRepeatOnce, {1, 1, 1, 1, 0, 1}},  // hat directions press while held
  };
  const bool down[] = {true, true, true, true, false, true};
  for (const Case& c : cases) {
    ControlBinding& b = bindings_[kControlPause];
    if (c.kind == 0) {
      b.BindKey(c.code, c.mode, &kb_);
    } else {
      ASSERT_EQ(b.BindDigital(c.code, c.mode == kRepeatEveryFrame, &kb_), 0);
    }
    DigitalElement* e = FindDigitalElement(c.code);
    std::vector<int> seen;
    for (bool d : down) {
      if (c.kind == 0) {
        ASSERT_TRUE(input::PushKeyEvent(c.code, d));
      } else if (e->hatAngle != 0) {
        e->pressed = d ? 1 : 0;  // what the poll writes for a hat held at its angle
      } else {
        e->UpdateButton(d ? 1 : 0);
      }
      // The keyboard must take in the pushed event before the binding looks at it, or each key
      // result would come a frame late.
      Step();
      b.Update(kb_, false);
      seen.push_back(b.pressed);
      EXPECT_EQ(b.value, b.pressed != 0 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(seen, c.pressed) << "kind " << c.kind << " code " << c.code << " mode " << c.mode;
    if (c.kind == 0) {
      ASSERT_TRUE(input::PushKeyEvent(c.code, false));
    }
    if (e != nullptr) e->UpdateButton(0);
    Step();
  }
}

TEST_F(BindingTest, AxisHalfCountsAsPressedBeyondHalfTravel) {
  struct Case {
    int id;
    float axis;
    float value;
    int pressed;
  };
  // Element 1 is the positive half and element 2 the negative half of one axis. At -0.9 the first
  // gives 0 and the second 0.9, so the binding reports a magnitude. Pressed needs strictly more
  // than half: 0.5 gives 0 and 0.51 gives 1.
  const Case cases[] = {{1, 0.3f, 0.3f, 0},   {1, 0.5f, 0.5f, 0},  {1, 0.51f, 0.51f, 1},
                        {1, -0.9f, 0.0f, 0},  {2, -0.9f, 0.9f, 1}, {2, 0.9f, 0.0f, 0}};
  for (const Case& c : cases) {
    ControlBinding& b = bindings_[kControlBrake];
    ASSERT_EQ(b.BindAxis(c.id, &kb_), 0);
    FindAxisHalfElement(c.id)->Set(c.axis);
    b.Update(kb_, false);
    EXPECT_FLOAT_EQ(b.value, c.value) << c.id << " " << c.axis;
    EXPECT_EQ(b.pressed, c.pressed) << c.id << " " << c.axis;
  }
}

// A bind that fails does not keep the old source: the binding falls back to a key binding on
// kScanNoKey. Key 30 starts in another mode so that its return to kRepeatOnce proves it was
// released.
TEST_F(BindingTest, BindingsToMissingElementsOrKeysBindNothing) {
  ControlBinding& b = bindings_[kControlHorn];
  b.BindKey(30, kRepeatEveryFrame, &kb_);
  EXPECT_EQ(kb_.GetRepeatMode(30), kRepeatEveryFrame);
  EXPECT_EQ(b.BindDigital(29, false, &kb_), -1);  // no element carries 29
  EXPECT_EQ(b.kind, kBindingKey);
  EXPECT_EQ(b.scanCode, kScanNoKey);
  EXPECT_EQ(kb_.GetRepeatMode(30), kRepeatOnce);  // the old key is let go
  EXPECT_EQ(b.BindAxis(13, &kb_), -1);            // a button is no axis half
  EXPECT_EQ(b.kind, kBindingKey);
  for (int code : {300, -5, 256}) {
    b.BindKey(code, kRepeatEveryFrame, &kb_);
    EXPECT_EQ(b.scanCode, kScanNoKey) << code;
  }
}

// The lock hides the input and does not use it up. The second Update runs without a Step in
// between and still finds key 200 down, so a held control works again once the lock ends.
TEST_F(BindingTest, LockedControlsReadZero) {
  ControlBinding& b = bindings_[kControlAccelerate];
  b.BindKey(200, kRepeatEveryFrame, &kb_);
  ASSERT_TRUE(input::PushKeyEvent(200, true));
  Step();
  b.Update(kb_, true);
  EXPECT_EQ(b.pressed, 0);
  EXPECT_EQ(b.value, 0.0f);
  b.Update(kb_, false);
  EXPECT_EQ(b.pressed, 1);
}

// A bound key's mode must win over the mode the table gives special keys. Digits 3 and 11 end at 0
// while digit 2 keeps the 2 of its binding. Setting all keys to typematic wipes what BindKey
// stored, so those modes have to come from InitKeyTable.
TEST_F(BindingTest, KeyTableFixesSpecialKeysAndThenBoundKeys) {
  bindings_[kControlAccelerate].BindKey(200, kRepeatEveryFrame, &kb_);
  bindings_[kControlPitMenuUp].BindKey(23, kRepeatTypematic, &kb_);
  bindings_[kControlPause].BindKey(2, kRepeatEveryFrame, &kb_);  // a digit bound to mode 2
  kb_.SetAllRepeatModes(kRepeatTypematic);
  InitKeyTable(&kb_, bindings_);
  struct Case {
    int code;
    uint8_t mode;
  };
  const Case cases[] = {{29, 2},  {157, 2}, {56, 2}, {42, 2},  {54, 2},  {26, 2}, {14, 2},
                        {208, 2}, {76, 2},  {12, 1}, {13, 1},  {3, 0},   {11, 0}, {59, 0},
                        {88, 0},  {57, 0},  {197, 0}, {211, 0}, {181, 0}, {55, 0}, {74, 0},
                        {30, 1},  {184, 1}, {200, 2}, {23, 1},  {2, 2}};
  for (const Case& c : cases) EXPECT_EQ(kb_.GetRepeatMode(c.code), c.mode) << c.code;
}

TEST(ControlTables, NamesKeysModesAndOrder) {
  std::set<std::string> keys;
  for (int c = 0; c < kNumControls; ++c) {
    ASSERT_NE(ControlName(c), nullptr);
    std::string key = ControlProfileKey(c);
    EXPECT_EQ(key.rfind("Control - ", 0), 0u) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), static_cast<size_t>(kNumControls));
  EXPECT_EQ(ControlName(kNumControls), nullptr);
  EXPECT_EQ(ControlProfileKey(-1), nullptr);

  struct Case {
    int control;
    const char* name;
    const char* key;
    int mode;
    int gearHoldMode;
  };
  // Name and profile key differ in places, such as Clutch and Control - Clutch In, so neither can
  // be derived from the other. With gear hold the listed gears go from once (0) to every frame
  // (2), so a held gear keeps reading as pressed; Neutral has 2 either way.
  const Case cases[] = {
      {0, "Accelerate", "Control - Accelerate", 2, 2},
      {6, "Clutch", "Control - Clutch In", 2, 2},
      {9, "Pit Menu Increase", "Control - Pit Menu Inc", 1, 1},
      {11, "Traction Control Override", "Control - TCOverride", 2, 2},
      {14, "Look Behind", "Control - Rear Look", 2, 2},
      {17, "Vehicle Labels", "Control - Display Vehicle Labels", 0, 0},
      {18, "In Car Chat", "Control - Realtime Chat", 0, 0},
      {30, "Quick Chat #12", "Control - Quick Chat #12", 0, 0},
      {31, "Neutral", "Control - Neutral", 2, 2},
      {32, "Reverse Gear", "Control - Reverse Gear", 0, 2},
      {39, "Seventh Gear", "Control - Seventh Gear", 0, 2},
      {40, "Zero Head Tracker", "Control - Zero Head Tracker", 2, 2},
      {44, "Brake Bias (F)", "Control - Bias Forward", 1, 1},
      {46, "RPM Limiter", "Control - Speed Limiter", 0, 0},
      {59, "EXT Cancel", "Control - External Signal Cancel", 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ControlName(c.control), c.name);
    EXPECT_STREQ(ControlProfileKey(c.control), c.key);
    EXPECT_EQ(ControlRepeatMode(c.control, false), c.mode) << c.control;
    EXPECT_EQ(ControlRepeatMode(c.control, true), c.gearHoldMode) << c.control;
  }

  // Sorting a copy proves that the apply order is a permutation: a control skipped or listed twice
  // would shift the values away from 0, 1, 2 and so on.
  std::vector<int> order(kControlApplyOrder, kControlApplyOrder + kNumControls);
  std::sort(order.begin(), order.end());
  for (int i = 0; i < kNumControls; ++i) EXPECT_EQ(order[i], i);
}

TEST(ControlTables, PresetsAndDefaults) {
  struct Case {
    int control;
    BindingSource preset[3];  // keyboard, first controller, second controller
  };
  // Source kind 0 is a scan code and 1 an element id. Second-controller ids are those of the first
  // plus 29: 1 becomes 30, 4 becomes 33 and 14 becomes 43. Some controls, such as the clutch, stay
  // on the keyboard in all three presets.
  const Case cases[] = {
      {kControlSteerRight, {{0, 205}, {1, 1}, {1, 30}}},
      {kControlAccelerate, {{0, 200}, {1, 4}, {1, 33}}},
      {kControlShiftDown, {{0, 184}, {1, 14}, {1, 43}}},
      {kControlPitMenuDecrease, {{0, 36}, {0, 203}, {0, 203}}},
      {kControlClutch, {{0, 16}, {0, 16}, {0, 16}}},
      {kControlRpmLimiter, {{0, 89}, {0, 89}, {0, 89}}},
      {kControlQuickChat1, {{0, 2}, {0, 2}, {0, 2}}},
      {kControlQuickChat1 + 11, {{0, 13}, {0, 13}, {0, 13}}},
  };
  for (const Case& c : cases) {
    for (int p = 1; p <= 3; ++p) {
      BindingSource s;
      ASSERT_TRUE(ControlPresetSource(p, c.control, &s)) << c.control;
      EXPECT_EQ(s, c.preset[p - 1]) << c.control << " preset " << p;
    }
    EXPECT_EQ(ControlDefaultSource(c.control), c.preset[0]);
  }
  BindingSource s;
  // Presets count from 1, so 0 is refused. Horn has no entry in preset 1 yet still gets a default,
  // code 89, which stands for no key.
  EXPECT_FALSE(ControlPresetSource(0, kControlAccelerate, &s));
  EXPECT_FALSE(ControlPresetSource(1, kControlHorn, &s));
  EXPECT_EQ(ControlDefaultSource(kControlHorn), (BindingSource{0, 89}));
  EXPECT_EQ(ControlDefaultSource(kControlZeroHeadTracker), (BindingSource{0, 89}));
}

// A code comes back unchanged, becomes -1 or, in the case of 1, becomes 89, the no-key code. Codes
// outside the key array such as 300 and -4 pass through unchanged, so keeping them off a key is
// left to BindKey.
TEST(ControlTables, SanitiseBindingKey) {
  struct Case {
    int in;
    int out;
  };
  const Case cases[] = {{1, 89},    {2, 2},     {20, 20},   {21, -1},  {29, -1},  {30, 30},
                        {42, -1},   {49, -1},   {54, -1},   {57, 57},  {58, -1},  {70, -1},
                        {83, -1},   {84, 84},   {87, -1},   {88, -1},  {156, -1}, {157, -1},
                        {184, 184}, {197, -1},  {199, -1},  {200, 200}, {201, -1}, {203, 203},
                        {207, -1},  {209, -1},  {210, -1},  {211, -1}, {212, 212}, {0, 0},
                        {300, 300}, {-4, -4}};
  for (const Case& c : cases) EXPECT_EQ(SanitiseBindingKey(c.in), c.out) << c.in;
}

// Feeds DrivingControls with bindings whose fields are set by hand, without a device. driving_
// carries its state from frame to frame, so the frames of a test build on each other and their
// order matters.
class DrivingTest : public ::testing::Test {
 protected:
  DrivingInputs Frame(double dt) { return driving_.Compute(dt, b_, rates_, gearHold_); }
  void Press(int control, bool on) { b_[control].pressed = on ? 1 : 0; }

  ControlBinding b_[kNumControls];
  DrivingControls driving_;
  DrivingRates rates_;
  bool gearHold_ = false;
};

TEST_F(DrivingTest, KeyboardThrottleRampsUpAndEmptiesFasterUnderBraking) {
  Press(kControlAccelerate, true);
  DrivingInputs in;
  for (int i = 0; i < 3; ++i) in = Frame(0.05);
  EXPECT_LT(in.throttle, 1.0f);
  in = Frame(0.05);
  EXPECT_EQ(in.throttle, 1.0f);  // 0.2 s at the default rate
  in = Frame(0.05);
  EXPECT_EQ(in.throttle, 1.0f);

  Press(kControlAccelerate, false);
  Press(kControlBrake, true);
  int frames = 0;
  // The cap of 100 frames ends the loop if the throttle does not empty, and the count check then
  // fails. Each frame takes off 0.075, so 13 frames leave 0.025 and the fourteenth reaches 0.
  // Meanwhile the brake gains 14 x 0.05 = 0.7.
  while (in.throttle > 0.0f && frames < 100) {
    in = Frame(0.01);
    ++frames;
  }
  EXPECT_EQ(frames, 14);  // 1 / (0.5 x 10 x 1.5) is about 0.13 s
  EXPECT_NEAR(in.brake, 0.7f, 1e-5);  // the brake key ramps meanwhile
}

// The default step is 0.175 x 10 x 0.01 = 0.0175 a frame. Steering right from full left takes four
// times that, so -1.0 goes to -0.93. Letting go gets the plain step, not the faster one.
TEST_F(DrivingTest, SteeringBackThroughCentreIsFourTimesFaster) {
  Press(kControlSteerRight, true);
  float out = Frame(0.01).steering;  // from the centre
  EXPECT_NEAR(out, 0.0175f, 1e-6);
  Press(kControlSteerRight, false);
  Press(kControlSteerLeft, true);
  DrivingInputs in;
  for (int i = 0; i < 200; ++i) in = Frame(0.01);
  ASSERT_EQ(in.steering, -1.0f);
  Press(kControlSteerLeft, false);
  Press(kControlSteerRight, true);
  float back = Frame(0.01).steering + 1.0f;  // from full left
  EXPECT_NEAR(back, 4.0f * out, 1e-5);

  Press(kControlSteerRight, false);
  float before = Frame(0.0).steering;
  float after = Frame(0.01).steering;  // nothing held: one step towards the centre
  EXPECT_NEAR(after - before, 0.0175f, 1e-5);
  for (int i = 0; i < 200; ++i) in = Frame(0.01);
  EXPECT_EQ(in.steering, 0.0f);
  Press(kControlSteerLeft, true);
  Press(kControlSteerRight, true);  // both: also back to the centre
  EXPECT_EQ(Frame(0.01).steering, 0.0f);
}

// An axis value reaches the output within one 0.01 s frame, with no ramp. Left steering is
// negated, and left wins when both halves are non-zero: 0.4 and 0.6 give -0.4, not their
// difference.
TEST_F(DrivingTest, AxesPassStraightThrough) {
  for (int c : {kControlSteerLeft, kControlSteerRight, kControlAccelerate, kControlBrake,
                kControlClutch, kControlHandbrake}) {
    b_[c].kind = kBindingAxis;
  }
  struct Case {
    float left, right, throttle, clutch;
    float steering;
  };
  const Case cases[] = {{0.3f, 0.0f, 0.7f, 0.2f, -0.3f},
                        {0.0f, 0.6f, 0.1f, 0.9f, 0.6f},
                        {0.4f, 0.6f, 0.0f, 0.0f, -0.4f}};
  for (const Case& c : cases) {
    b_[kControlSteerLeft].value = c.left;
    b_[kControlSteerRight].value = c.right;
    b_[kControlAccelerate].value = c.throttle;
    b_[kControlClutch].value = c.clutch;
    DrivingInputs in = Frame(0.01);
    EXPECT_EQ(in.steering, c.steering);
    EXPECT_EQ(in.throttle, c.throttle);
    EXPECT_EQ(in.clutch, c.clutch);
  }
}

// Pressing jumps to 1.0 within one 0.01 s frame. Releasing falls by 2.5 per second, so 0.1 s
// leaves 0.75 and three more such frames bring it to 0, where it stays.
TEST_F(DrivingTest, ClutchKeyEngagesAtOnceAndReleasesSlowly) {
  Press(kControlClutch, true);
  EXPECT_EQ(Frame(0.01).clutch, 1.0f);
  Press(kControlClutch, false);
  EXPECT_NEAR(Frame(0.1).clutch, 0.75f, 1e-6);
  for (int i = 0; i < 3; ++i) Frame(0.1);
  EXPECT_EQ(Frame(0.1).clutch, 0.0f);
}

TEST_F(DrivingTest, GearFromTheGearControls) {
  EXPECT_EQ(Frame(0.01).gear, -2);
  Press(kControlFirstGear, true);
  EXPECT_EQ(Frame(0.01).gear, -2) << "no gear control bound: the last gear stays";
  Press(kControlFirstGear, false);

  // Binding one gear is enough to switch the gear controls on: the cases press first, seventh and
  // reverse gear, none of which has a key. UpdateGearKeysBound has to follow each change, as
  // GearKeysBound returns its stored answer.
  b_[kControlFirstGear + 2].BindKey(4, kRepeatOnce, nullptr);
  driving_.UpdateGearKeysBound(b_);
  ASSERT_TRUE(driving_.GearKeysBound());
  struct Case {
    std::vector<int> pressed;
    bool hold;
    int gear;
  };
  const Case cases[] = {
      {{}, false, -2},
      {{}, true, 0},
      {{kControlFirstGear}, false, 1},
      {{kControlSeventhGear, kControlFirstGear}, false, 7},
      {{kControlReverseGear}, false, -1},
      {{kControlReverseGear, kControlFirstGear + 1}, true, 2},
  };
  for (const Case& c : cases) {
    for (int g = kControlReverseGear; g <= kControlSeventhGear; ++g) Press(g, false);
    for (int g : c.pressed) Press(g, true);
    gearHold_ = c.hold;
    EXPECT_EQ(Frame(0.01).gear, c.gear);
  }
  b_[kControlFirstGear + 2].BindKey(kScanNoKey, kRepeatOnce, nullptr);
  driving_.UpdateGearKeysBound(b_);
  EXPECT_FALSE(driving_.GearKeysBound());
}

}  // namespace
