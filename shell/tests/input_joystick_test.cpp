// Controller records and their input elements, driven by SDL virtual controllers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/input/input_layer.h"
#include "shell/input_devices.h"
#include "shell/input_elements.h"

namespace {

// Works one level below HWInput: CreateAll opens the controllers, a test sets virtual inputs, and
// Poll carries them through the device record into the shared elements. What a test sets does not
// show in values or elements until the next Poll.
class JoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(input::Open());
    ResetInputElements();
  }
  // Release the records before detaching the controllers, and then drop the events this leaves
  // behind, so the next test starts with an empty queue.
  void TearDown() override {
    for (JoystickDevice& js : joysticks_) js.Release();
    for (input::VirtualJoystick* v : virtuals_) input::DetachVirtualJoystick(v);
    input::DiscardPendingEvents();
  }

  input::VirtualJoystick* Attach(int axes, int buttons, int hats) {
    input::VirtualJoystick* v = input::AttachVirtualJoystick(axes, buttons, hats);
    EXPECT_NE(v, nullptr);
    virtuals_.push_back(v);
    return v;
  }
  void CreateAll() {
    for (int i = 0; i < kMaxJoysticks; ++i) CreateJoystick(joysticks_, &count_, i);
  }
  // One poll: the layer's update, then every readable controller and its elements.
  void Poll(double dt = 1.0 / 64) {
    now_ += dt;
    // The layer updates first so that Read sees what the test has just set. A lost controller
    // still passes IsReadable, because Read itself has to reopen it.
    input::Update();
    for (int j = 0; j < kMaxJoysticks; ++j) {
      if (!joysticks_[j].IsReadable()) continue;
      joysticks_[j].Read(now_, &lastReacquire_);
      UpdateJoystickElements(j, joysticks_[j]);
    }
  }
  float Value(int j, int axis) const { return joysticks_[j].GetValue(axis); }

  JoystickDevice joysticks_[kMaxJoysticks];
  int count_ = 0;
  double now_ = 50.0;
  // One time for all controllers, set far in the past so that the first attempt to reopen one is
  // not held back by the 3 s limit.
  double lastReacquire_ = -1e9;
  std::vector<input::VirtualJoystick*> virtuals_;
};

TEST_F(JoystickTest, ThreeControllersFeedJoy1To3AndAFourthIsIgnored) {
  input::VirtualJoystick* v[4];
  for (auto& p : v) p = Attach(2, 2, 0);
  CreateAll();
  EXPECT_EQ(count_, kMaxJoysticks);
  for (int j = 0; j < kMaxJoysticks; ++j) {
    ASSERT_TRUE(joysticks_[j].IsReadable()) << j;
    input::SetVirtualAxis(v[j], 0, 32767);
  }
  input::SetVirtualButton(v[3], 0, true);
  Poll();
  EXPECT_EQ(FindAxisHalfElement(1)->value, 1.0f);    // JOY1 X+
  EXPECT_EQ(FindAxisHalfElement(30)->value, 1.0f);   // JOY2 X+
  EXPECT_EQ(FindAxisHalfElement(110)->value, 1.0f);  // JOY3 X+
  for (int j = 0; j < kMaxJoysticks; ++j) {
    EXPECT_EQ(FindDigitalElement(JoystickButtonElementId(j, 0))->pressed, 0) << j;
  }
}

TEST_F(JoystickTest, DeadZoneOnACentredAxis) {
  input::VirtualJoystick* v = Attach(10, 0, 0);
  CreateAll();
  struct Case {
    int16_t sdl;
    float value;
  };
  // 0.05 of 65536 is about 1638 raw units around the centre; the ends are exact.
  const Case cases[] = {{0, 0.0f},         {1600, 0.0f},  {1637, 0.0f},  {-1638, 0.0f},
                        {32767, 1.0f},     {-32768, -1.0f}};
  for (const Case& c : cases) {
    for (int a = 0; a < 8; ++a) input::SetVirtualAxis(v, a, c.sdl);
    Poll();
    for (int a = 0; a < 8; ++a) EXPECT_EQ(Value(0, a), c.value) << c.sdl << " axis " << a;
  }
  // Just outside the zone the value starts near 0 instead of jumping: 1700 is about 62 units past
  // 1638, some 0.002 of the remaining 31130, whereas without rescaling it would be about 0.05.
  input::SetVirtualAxis(v, 0, 1700);
  Poll();
  EXPECT_GT(Value(0, 0), 0.0f);
  EXPECT_LT(Value(0, 0), 0.01f);
  // Axes past the eighth are not read.
  input::SetVirtualAxis(v, 8, 32767);
  input::SetVirtualAxis(v, 9, 32767);
  for (int a = 0; a < 8; ++a) input::SetVirtualAxis(v, a, 0);
  Poll();
  for (int a = 0; a < 8; ++a) EXPECT_EQ(Value(0, a), 0.0f) << a;
}

// Raw values run from 0 to 65535, so a missing axis has to hold the middle, 32768. A raw 0 would
// read as -1.0, a full deflection.
TEST_F(JoystickTest, AbsentAxesReadCentred) {
  input::VirtualJoystick* v = Attach(2, 0, 0);
  CreateAll();
  input::SetVirtualAxis(v, 0, -32768);
  Poll();
  EXPECT_EQ(Value(0, 0), -1.0f);
  for (int a = 2; a < 8; ++a) {
    EXPECT_EQ(joysticks_[0].GetRaw(a), 32768.0f) << a;
    EXPECT_EQ(Value(0, a), 0.0f) << a;
  }
}

TEST_F(JoystickTest, SensitivityShapesTheCurve) {
  input::VirtualJoystick* v = Attach(1, 0, 0);
  CreateAll();
  input::SetVirtualAxis(v, 0, 16384);  // half way out
  struct Case {
    float profileSensitivity;
    float (*expect)(float linear);
  };
  const Case cases[] = {
      {0.5f, [](float x) { return x; }},              // factor 1: linear
      {0.0f, [](float x) { return x * x; }},          // factor 0: v squared
      {1.0f, [](float x) { return 2 * x - x * x; }},  // factor 2: 2v - v squared
  };
  // The curves are checked against a measured linear value, since the dead zone makes an axis at
  // 16384 read slightly under 0.5. For a linear 0.5, factors 0, 1 and 2 give 0.25, 0.5 and 0.75.
  joysticks_[0].SetAxisTuning(0, 1.0f, 0.05f, 0.5f);
  Poll();
  float linear = Value(0, 0);
  ASSERT_GT(linear, 0.4f);
  ASSERT_LT(linear, 0.6f);
  for (const Case& c : cases) {
    joysticks_[0].SetAxisTuning(0, 2.0f * c.profileSensitivity, 0.05f, 0.5f);
    EXPECT_EQ(joysticks_[0].GetSensitivity(0), 2.0f * c.profileSensitivity);
    Poll();
    EXPECT_NEAR(Value(0, 0), c.expect(linear), 1e-6) << c.profileSensitivity;
  }
  joysticks_[0].SetAxisTuning(0, -3.0f, 2.0f, -1.0f);  // out-of-range settings are limited
  EXPECT_EQ(joysticks_[0].GetSensitivity(0), 0.0f);
  // The device record itself allows a dead zone of up to 1.0; the limit of 0.5 on profile settings
  // is applied before they get here.
  EXPECT_EQ(joysticks_[0].GetDeadZone(0), 1.0f);
  EXPECT_EQ(joysticks_[0].GetCentre(0), 0.0f);
}

// Each half holds 0 while the axis is on the other side, and the negative half keeps its sign,
// -1.0 at full left. Turning that into a positive amount is left to the binding.
TEST_F(JoystickTest, AxisHalvesKeepTheirOwnSide) {
  input::VirtualJoystick* v = Attach(8, 0, 0);
  CreateAll();
  input::SetVirtualAxis(v, 0, -32768);  // X full left
  input::SetVirtualAxis(v, 6, 32767);   // slider 0 full
  Poll();
  EXPECT_EQ(FindAxisHalfElement(1)->value, 0.0f);     // JOY1 X+
  EXPECT_EQ(FindAxisHalfElement(2)->value, -1.0f);    // JOY1 X-
  EXPECT_EQ(FindAxisHalfElement(102)->value, 1.0f);   // JOY1 S0+
  EXPECT_EQ(FindAxisHalfElement(103)->value, 0.0f);   // JOY1 S0-
}

TEST_F(JoystickTest, ButtonsLatchUnlessContinuous) {
  input::VirtualJoystick* v = Attach(0, 4, 0);
  CreateAll();
  DigitalElement* latched = FindDigitalElement(13);  // JOY1 B1
  DigitalElement* held = FindDigitalElement(14);     // JOY1 B2
  held->continuous = 1;
  std::vector<int> latchedSeen;
  std::vector<int> heldSeen;
  // A latched button reports the first frame of a push and needs a release before it reports
  // again, so these six frames give 1 in the first and the fifth. The continuous one follows the
  // button.
  const bool pushes[] = {true, true, true, false, true, true};
  for (bool down : pushes) {
    input::SetVirtualButton(v, 0, down);
    input::SetVirtualButton(v, 1, down);
    Poll();
    latchedSeen.push_back(latched->pressed);
    heldSeen.push_back(held->pressed);
  }
  EXPECT_EQ(latchedSeen, (std::vector<int>{1, 0, 0, 0, 1, 0}));
  EXPECT_EQ(heldSeen, (std::vector<int>{1, 1, 1, 0, 1, 1}));
}

// Angles are hundredths of a degree clockwise from up, with -1 for a resting hat. A diagonal such
// as 4500 presses neither neighbour. Hats do not latch, so a direction held for two polls reads 1
// both times.
TEST_F(JoystickTest, HatDirectionsAnswerOnlyToTheirExactAngle) {
  input::VirtualJoystick* v = Attach(0, 0, 2);
  CreateAll();
  EXPECT_EQ(joysticks_[0].GetHatCount(), 2);
  struct Case {
    int32_t angle;
    int pressed[4];  // P0U, P0R, P0D, P0L
  };
  const Case cases[] = {
      {-1, {0, 0, 0, 0}},    {0, {1, 0, 0, 0}},     {0, {1, 0, 0, 0}},  // up held: every frame
      {4500, {0, 0, 0, 0}},  {9000, {0, 1, 0, 0}},  {18000, {0, 0, 1, 0}},
      {22500, {0, 0, 0, 0}}, {27000, {0, 0, 0, 1}}, {-1, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    input::SetVirtualHat(v, 0, c.angle);
    Poll();
    for (int d = 0; d < 4; ++d) {
      EXPECT_EQ(FindDigitalElement(70 + d)->pressed, c.pressed[d]) << c.angle << " dir " << d;
    }
    EXPECT_EQ(FindDigitalElement(74)->pressed, 0);  // JOY1 P1U: the second hat rests
  }
}

TEST_F(JoystickTest, LostControllerReturnsToItsSlotAtMostEvery3Seconds) {
  input::VirtualJoystick* v = Attach(1, 1, 0);
  CreateAll();
  input::SetVirtualAxis(v, 0, 32767);
  input::SetVirtualButton(v, 0, true);
  Poll();
  ASSERT_EQ(Value(0, 0), 1.0f);

  // Unplugged with the pedal down: everything reads released, not stuck.
  input::DetachVirtualJoystick(v);
  // The controller is already detached, so TearDown must not detach it again.
  virtuals_.clear();
  Poll();
  EXPECT_EQ(Value(0, 0), 0.0f);
  EXPECT_EQ(FindAxisHalfElement(1)->value, 0.0f);
  EXPECT_EQ(FindDigitalElement(13)->pressed, 0);
  // The poll that notices the loss also makes the first attempt to reopen, which fails as nothing
  // is plugged in, and the 3 s count runs from there.
  double firstTry = lastReacquire_;
  EXPECT_EQ(firstTry, now_);

  v = Attach(1, 1, 0);  // plugged in again
  input::SetVirtualAxis(v, 0, -32768);
  // These two polls come 1 and 2 s after the attempt and the next one exactly 3 s after it, which
  // is enough. The earlier steps of 1/64 s are exact in binary, so rounding cannot push the
  // difference below 3.
  Poll(1.0);
  Poll(1.0);
  EXPECT_EQ(Value(0, 0), 0.0f) << "reopened within 3 s of the last attempt";
  EXPECT_EQ(lastReacquire_, firstTry);
  Poll(1.0);
  EXPECT_EQ(Value(0, 0), -1.0f);
  EXPECT_TRUE(joysticks_[0].IsReadable());
}

TEST_F(JoystickTest, DetectElementNeedsMoreThan35PercentOfTheTravel) {
  input::VirtualJoystick* v = Attach(3, 2, 1);
  CreateAll();
  // Static, so that the writer lambda can reach it without a capture. The -1 marks a centre not
  // yet written, as detection writes 0.0 or 0.5 here.
  static float writtenCentre[kMaxJoysticks][8];
  for (auto& row : writtenCentre) std::fill(std::begin(row), std::end(row), -1.0f);
  auto writer = [](int j, int a, float c) { writtenCentre[j][a] = c; };

  input::SetVirtualAxis(v, 0, 0);        // centred wheel
  input::SetVirtualAxis(v, 1, -32768);   // pedal resting at its minimum
  Poll();
  char name[kInputElementNameSize];
  int id = 0;
  EXPECT_FALSE(DetectInputElement(joysticks_, true, name, &id, writer));

  // 0.35 of 65535 is 22937.25 raw units.
  input::SetVirtualAxis(v, 0, 22937);
  Poll();
  EXPECT_FALSE(DetectInputElement(joysticks_, false, name, &id, writer));
  input::SetVirtualAxis(v, 0, 23593);  // 0.36
  Poll();
  ASSERT_TRUE(DetectInputElement(joysticks_, false, name, &id, writer));
  EXPECT_EQ(id, 1);
  EXPECT_STREQ(name, "JOY1 X+");
  EXPECT_EQ(writtenCentre[0][0], 0.5f);

  input::SetVirtualAxis(v, 0, 0);
  // Y travels 23593 units from its minimum, the same 0.36 as X before. It rested at the end of its
  // range and not in the middle, so its centre is written as 0.0 instead of 0.5.
  input::SetVirtualAxis(v, 1, -32768 + 23593);
  Poll();
  ASSERT_TRUE(DetectInputElement(joysticks_, false, name, &id, writer));
  EXPECT_STREQ(name, "JOY1 Y+");
  EXPECT_EQ(writtenCentre[0][1], 0.0f);  // a one-sided pedal

  // Several inputs at once: the later one in the order wins (hat over button over axis).
  input::SetVirtualButton(v, 1, true);
  Poll();
  ASSERT_TRUE(DetectInputElement(joysticks_, false, name, &id, writer));
  EXPECT_STREQ(name, "JOY1 B2");
  input::SetVirtualHat(v, 0, 27000);
  Poll();
  ASSERT_TRUE(DetectInputElement(joysticks_, false, name, &id, writer));
  EXPECT_STREQ(name, "JOY1 P0L");
  EXPECT_EQ(id, 73);
}

TEST(InputElements, IdsAndNames) {
  struct Case {
    int id;
    const char* name;
    bool axis;
    bool digital;
  };
  // Ids have gaps: 29, 58 and 59 are named N.A. and have no element, while 64 and 65 have a name
  // but no element. The ids tried outside the range, 158 and -1, give an empty name, not null.
  const Case cases[] = {
      {0, "N.A.", false, false},       {1, "JOY1 X+", true, false},
      {12, "JOY1 RZ-", true, false},   {13, "JOY1 B1", false, true},
      {28, "JOY1 B16", false, true},   {29, "N.A.", false, false},
      {30, "JOY2 X+", true, false},    {57, "JOY2 B16", false, true},
      {58, "N.A.", false, false},      {59, "N.A.", false, false},
      {60, "MOUSE X+", true, false},   {63, "MOUSE Y-", true, false},
      {64, "MOUSE Z+", false, false},  {65, "MOUSE Z-", false, false},
      {66, "MOUSE A", false, true},    {69, "MOUSE D", false, true},
      {70, "JOY1 P0U", false, true},   {85, "JOY1 P3L", false, true},
      {86, "JOY2 P0U", false, true},   {101, "JOY2 P3L", false, true},
      {102, "JOY1 S0+", true, false},  {105, "JOY1 S1-", true, false},
      {109, "JOY2 S1-", true, false},  {110, "JOY3 X+", true, false},
      {137, "JOY3 B16", false, true},  {153, "JOY3 P3L", false, true},
      {157, "JOY3 S1-", true, false},  {158, "", false, false},
      {-1, "", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(InputElementName(c.id), c.name) << c.id;
    EXPECT_EQ(FindAxisHalfElement(c.id) != nullptr, c.axis) << c.id;
    EXPECT_EQ(FindDigitalElement(c.id) != nullptr, c.digital) << c.id;
  }
  int axes = 0;
  int digital = 0;
  // Walking the full range catches what the table does not list: an element filed under an id
  // other than its own, or a number of elements that differs from the declared totals.
  for (int id = 0; id <= kMaxInputElementId; ++id) {
    if (FindAxisHalfElement(id) != nullptr) {
      ++axes;
      EXPECT_EQ(FindAxisHalfElement(id)->id, id);
    }
    if (FindDigitalElement(id) != nullptr) {
      ++digital;
      EXPECT_EQ(FindDigitalElement(id)->id, id);
    }
  }
  EXPECT_EQ(axes, kNumAxisHalfElements);
  EXPECT_EQ(digital, kNumDigitalElements);
  EXPECT_EQ(FindDigitalElement(72)->hatAngle, 18000);  // JOY1 P0D
}

}  // namespace
