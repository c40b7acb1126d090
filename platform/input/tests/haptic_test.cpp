// The force-feedback layer: the game's effect units mapped onto SDL haptic effects, the
// fall-backs for devices that lack a wave, and the recording fake.
#include "platform/input/haptic.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/input/input_layer.h"

namespace {

using input::HapticEffect;
using input::HapticEffectType;

// Pins the exact numbers that reach SDL when game units, with 10000 as full scale and times in
// microseconds, become the fields of an SDL haptic effect. The tests climb from single values,
// through ToSdlEffect with a mask of device features, to the recording fake and OpenHaptic; only
// the last one starts SDL's services. OneAxis builds the common effect: the axis number goes in
// slot 0 of the effect's own list, and whatever it leaves unset keeps its default, which is why
// effects built here are expected to play without end unless a test sets a duration.
HapticEffect OneAxis(HapticEffectType type, int axis, int32_t direction) {
  HapticEffect e;
  e.type = type;
  e.axisCount = 1;
  e.axes[0] = axis;
  e.directions[0] = direction;
  return e;
}

// Full scale is 32767 for signed values and levels and 65535 for unsigned ones, with fractions cut
// off: 5000 gives 16383.5, stored as 16383, and 32767.5, stored as 32767. Negative input keeps its
// sign only in the signed form. INT64_MAX shows why the clamp must come before the multiplication,
// which would otherwise overflow.
TEST(HapticUnits, ValuesAreClampedToTheirRangeThenScaled) {
  struct Case {
    int64_t value;
    int16_t sdlSigned;
    uint16_t sdlUnsigned;
    uint16_t level;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {5000, 16383, 32767, 16383},
      {10000, 32767, 65535, 32767},
      {11500, 32767, 65535, 32767},  // the friction saturation default, above the range
      {-10000, -32767, 0, 0},
      {-20000, -32767, 0, 0},
      {INT64_MAX, 32767, 65535, 32767},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(input::ToSdlSigned(c.value), c.sdlSigned) << c.value;
    EXPECT_EQ(input::ToSdlUnsigned(c.value), c.sdlUnsigned) << c.value;
    EXPECT_EQ(input::ToSdlLevel(c.value), c.level) << c.value;
  }

  // Times: microseconds to milliseconds; periods at least 1 and at most what SDL holds.
  const uint32_t us[] = {0, 1, 499, 1500, 150000, 1000000, 2000000, 100000000};
  // Times round to the nearest millisecond, so 1500 us gives 2 and 499 us gives 0, which a period
  // raises to 1. The last case, 100000 ms, does not fit the 16-bit period and stops at 65535,
  // while the 32-bit length keeps it.
  const uint16_t periods[] = {1, 1, 1, 2, 150, 1000, 2000, 65535};
  const uint32_t lengths[] = {0, 0, 0, 2, 150, 1000, 2000, 100000};
  for (size_t i = 0; i < std::size(us); ++i) {
    EXPECT_EQ(input::ToSdlPeriod(us[i]), periods[i]) << us[i];
    EXPECT_EQ(input::ToSdlLength(us[i]), lengths[i]) << us[i];
  }
  EXPECT_EQ(input::ToSdlLength(input::kHapticInfinite), SDL_HAPTIC_INFINITY);

  // Gain runs from 0 to 100 and drops fractions, unlike the times: 50 is half a percent and gives
  // 0.
  const int32_t gains[] = {-5, 0, 50, 5000, 10000, 20000};
  const int sdlGains[] = {0, 0, 0, 50, 100, 100};
  for (size_t i = 0; i < std::size(gains); ++i) {
    EXPECT_EQ(input::ToSdlGain(gains[i]), sdlGains[i]) << gains[i];
  }
}

TEST(HapticMapping, WavesFoldTheirSignAndSquareBecomesSine) {
  struct Case {
    HapticEffectType type;
    Uint16 sdlType;
  };
  const Case cases[] = {
      {HapticEffectType::kSine, SDL_HAPTIC_SINE},
      {HapticEffectType::kSquare, SDL_HAPTIC_SINE},
      {HapticEffectType::kTriangle, SDL_HAPTIC_TRIANGLE},
      {HapticEffectType::kSawtoothUp, SDL_HAPTIC_SAWTOOTHUP},
      {HapticEffectType::kSawtoothDown, SDL_HAPTIC_SAWTOOTHDOWN},
  };
  for (const Case& c : cases) {
    HapticEffect e = OneAxis(c.type, 1, -1);
    // With direction -1 both strengths change sign: 5000 becomes -16383, and -2000 becomes 2000,
    // scaled to 6553. The phase passes through unchanged, and the period of 62831 us rounds to 63
    // ms.
    e.periodic = {5000, -2000, 9000, 62831};
    SDL_HapticEffect sdl;
    // The struct starts uninitialised, so the test must stop here on failure rather than compare
    // fields that were never filled.
    ASSERT_TRUE(input::ToSdlEffect(e, input::FakeHapticDevice::kWheelFeatures, &sdl));
    EXPECT_EQ(sdl.type, c.sdlType);
    EXPECT_EQ(sdl.periodic.direction.type, SDL_HAPTIC_CARTESIAN);
    EXPECT_EQ(sdl.periodic.direction.dir[0], 0);
    EXPECT_EQ(sdl.periodic.direction.dir[1], 1);  // along the axis; the sign is in the values
    EXPECT_EQ(sdl.periodic.magnitude, -16383);
    EXPECT_EQ(sdl.periodic.offset, 6553);
    EXPECT_EQ(sdl.periodic.phase, 9000);
    EXPECT_EQ(sdl.periodic.period, 63);
    EXPECT_EQ(sdl.periodic.length, SDL_HAPTIC_INFINITY);
  }

  // A device lacking the wave plays the first one it has.
  HapticEffect e = OneAxis(HapticEffectType::kSawtoothDown, 0, 1);
  SDL_HapticEffect sdl;
  // The constant force is on offer as well, but a wave the device can play comes before it.
  ASSERT_TRUE(input::ToSdlEffect(e, SDL_HAPTIC_TRIANGLE | SDL_HAPTIC_CONSTANT, &sdl));
  EXPECT_EQ(sdl.type, SDL_HAPTIC_TRIANGLE);
}

TEST(HapticMapping, ConditionsGoToTheirAxes) {
  HapticEffect friction = OneAxis(HapticEffectType::kFriction, 1, -1);
  // The second and third values are the right and left coefficients: 1500 scales to 4915. The next
  // two are the saturations, where 11500 is clamped to full scale.
  friction.conditions[0] = {0, 1500, -1500, 11500, 10000, 0};
  SDL_HapticEffect sdl;
  ASSERT_TRUE(input::ToSdlEffect(friction, input::FakeHapticDevice::kWheelFeatures, &sdl));
  EXPECT_EQ(sdl.type, SDL_HAPTIC_FRICTION);
  EXPECT_EQ(sdl.condition.right_coeff[1], 4915);
  EXPECT_EQ(sdl.condition.left_coeff[1], -4915);
  EXPECT_EQ(sdl.condition.right_sat[1], 65535);
  EXPECT_EQ(sdl.condition.left_sat[1], 65535);
  // The effect's first condition belongs to axis 1, so SDL's slot for axis 0 must stay empty.
  EXPECT_EQ(sdl.condition.right_sat[0], 0);

  HapticEffect spring;
  spring.type = HapticEffectType::kSpring;
  spring.axisCount = 3;
  for (int n = 0; n < 3; ++n) {
    spring.axes[n] = n;
    // Values differ from axis to axis so that a mixed-up index shows: the right coefficients 1000,
    // 2000 and 3000 become 3276, 6553 and 9830.
    spring.conditions[n] = {0, 1000 * (n + 1), 500, 10000, 2000 * (n + 1), 0};
  }
  ASSERT_TRUE(input::ToSdlEffect(spring, input::FakeHapticDevice::kWheelFeatures, &sdl));
  EXPECT_EQ(sdl.type, SDL_HAPTIC_SPRING);
  const Sint16 coefficients[3] = {3276, 6553, 9830};
  const Uint16 saturations[3] = {13107, 26214, 39321};
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(sdl.condition.right_coeff[n], coefficients[n]) << n;
    EXPECT_EQ(sdl.condition.left_coeff[n], 1638) << n;
    EXPECT_EQ(sdl.condition.left_sat[n], saturations[n]) << n;
  }
  EXPECT_FALSE(input::ToSdlEffect(spring, SDL_HAPTIC_SINE | SDL_HAPTIC_CONSTANT, &sdl));
}

TEST(HapticMapping, JoltKeepsItsDirectionVectorAndEnvelope) {
  HapticEffect jolt;
  jolt.type = HapticEffectType::kConstantForce;
  jolt.duration = 150000;
  jolt.axisCount = 2;
  jolt.axes[0] = 0;
  jolt.axes[1] = 1;
  jolt.directions[0] = 3000;
  jolt.directions[1] = -4000;
  jolt.hasEnvelope = true;
  // Attack level and time, then fade level and time: it starts at full strength at once and fades
  // to nothing over 100000 us, which is 100 ms.
  jolt.envelope = {10000, 0, 0, 100000};
  jolt.constantMagnitude = -750;
  SDL_HapticEffect sdl;
  ASSERT_TRUE(input::ToSdlEffect(jolt, input::FakeHapticDevice::kWheelFeatures, &sdl));
  EXPECT_EQ(sdl.type, SDL_HAPTIC_CONSTANT);
  EXPECT_EQ(sdl.constant.direction.dir[0], 3000);
  EXPECT_EQ(sdl.constant.direction.dir[1], -4000);
  EXPECT_EQ(sdl.constant.level, -2457);  // not folded: two axes keep their vector
  EXPECT_EQ(sdl.constant.length, 150u);
  EXPECT_EQ(sdl.constant.attack_level, 32767);
  EXPECT_EQ(sdl.constant.attack_length, 0);
  EXPECT_EQ(sdl.constant.fade_level, 0);
  EXPECT_EQ(sdl.constant.fade_length, 100);
}

TEST(HapticMapping, ConstantForceWheelsAndRumblePadsGetWhatTheyCanPlay) {
  // A wheel with only a constant force feels the steering force (the wave's offset).
  HapticEffect steer = OneAxis(HapticEffectType::kSine, 0, -1);
  steer.periodic = {1200, 2500, 0, 62831};
  SDL_HapticEffect sdl;
  ASSERT_TRUE(input::ToSdlEffect(steer, SDL_HAPTIC_CONSTANT | SDL_HAPTIC_GAIN, &sdl));
  EXPECT_EQ(sdl.type, SDL_HAPTIC_CONSTANT);
  // Only the offset survives: 2500 scales to 8191 and takes the minus sign from the direction,
  // while the wave's magnitude of 1200 is dropped.
  EXPECT_EQ(sdl.constant.level, -8191);
  EXPECT_EQ(sdl.constant.direction.dir[0], 1);

  // A pad: axis 0 is the strong motor, axis 1 the weak one; the strength is the wave's
  // reach from zero.
  const uint32_t pad = input::FakeHapticDevice::kRumbleFeatures;
  HapticEffect engine = OneAxis(HapticEffectType::kSine, 0, 1);
  // The reach is 4000 + 1000 = 5000, half of full scale, so the strong motor gets 32767.
  engine.periodic = {1000, -4000, 0, 4137};
  ASSERT_TRUE(input::ToSdlEffect(engine, pad, &sdl));
  EXPECT_EQ(sdl.type, SDL_HAPTIC_LEFTRIGHT);
  EXPECT_EQ(sdl.leftright.large_magnitude, 32767);
  EXPECT_EQ(sdl.leftright.small_magnitude, 0);
  EXPECT_EQ(sdl.leftright.length, SDL_HAPTIC_INFINITY);
  HapticEffect jolt = OneAxis(HapticEffectType::kConstantForce, 0, 1);
  jolt.duration = 300000;
  jolt.axisCount = 2;
  jolt.axes[1] = 1;
  jolt.directions[1] = 1;
  jolt.constantMagnitude = -10000;
  ASSERT_TRUE(input::ToSdlEffect(jolt, pad, &sdl));
  // A motor has no direction, so -10000 drives it at full strength, and naming both axes runs both
  // motors.
  EXPECT_EQ(sdl.leftright.large_magnitude, 65535);
  EXPECT_EQ(sdl.leftright.small_magnitude, 65535);
  EXPECT_EQ(sdl.leftright.length, 300u);
  EXPECT_FALSE(input::ToSdlEffect(OneAxis(HapticEffectType::kDamper, 0, 1), pad, &sdl));
  EXPECT_FALSE(input::ToSdlEffect(engine, 0, &sdl));

  // A rumble pad counts its two motors even when told of 0 axes, a wheel's count stops at 3, and a
  // device with nothing but gain has no actuator.
  EXPECT_EQ(input::HapticActuatorCount(pad, 0), 2);
  EXPECT_EQ(input::HapticActuatorCount(input::FakeHapticDevice::kWheelFeatures, 1), 1);
  EXPECT_EQ(input::HapticActuatorCount(input::FakeHapticDevice::kWheelFeatures, 6), 3);
  EXPECT_EQ(input::HapticActuatorCount(SDL_HAPTIC_GAIN, 2), 0);
}

TEST(HapticFake, RecordsRequestsAndRefusesWhatTheDeviceCannotPlay) {
  input::FakeHapticDevice pad(2, input::FakeHapticDevice::kRumbleFeatures);
  EXPECT_EQ(pad.GetActuatorCount(), 2);
  // A refused effect returns -1 and is not recorded, which is why the count of create calls below
  // is 1 and the first accepted handle is 0.
  EXPECT_EQ(pad.CreateEffect(OneAxis(HapticEffectType::kSpring, 0, 1)), -1);
  int h = pad.CreateEffect(OneAxis(HapticEffectType::kSine, 1, 1));
  ASSERT_EQ(h, 0);
  EXPECT_TRUE(pad.StartEffect(h, input::kHapticInfinite));
  EXPECT_TRUE(pad.effects[h].playing);
  pad.SetActuators(false);
  EXPECT_FALSE(pad.actuatorsOn);
  pad.DestroyEffect(h);
  EXPECT_EQ(pad.LiveEffectCount(), 0);
  // A destroyed handle is refused from here on. The refused start with value 1 leaves no record
  // either, so the last start on record is still the infinite one.
  EXPECT_FALSE(pad.UpdateEffect(h, OneAxis(HapticEffectType::kSine, 1, 1)));
  EXPECT_FALSE(pad.StartEffect(h, 1));
  EXPECT_EQ(pad.CountCalls(input::FakeHapticDevice::Op::kCreate), 1);
  EXPECT_EQ(pad.LastCall(input::FakeHapticDevice::Op::kStart)->value, input::kHapticInfinite);
}

TEST(HapticDevices, ControllersWithoutForceFeedbackHaveNoDevice) {
  ASSERT_TRUE(input::Open());
  EXPECT_EQ(input::OpenHaptic(nullptr), nullptr);
  input::VirtualJoystick* v = input::AttachVirtualJoystick(2, 2, 0);
  ASSERT_NE(v, nullptr);
  // Takes the controller just attached to be last in SDL's device order.
  input::Joystick* j = input::OpenJoystick(input::CountJoysticks() - 1);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(input::OpenHaptic(j), nullptr);
  input::CloseHaptic(nullptr);
  // The game's record and the virtual one each hold the same SDL device open, so each is released
  // on its own, with the detach last.
  input::CloseJoystick(j);
  input::DetachVirtualJoystick(v);
}

}  // namespace
