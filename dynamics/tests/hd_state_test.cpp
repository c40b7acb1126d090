// The full car model's state operations on the demo car: the limiter switch's click, the
// brake-bias steps and their message, bent wheels, the wheel poses of the network state, the
// wheel and engine effects, and the telemetry sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "dynamics/body_math.h"
#include "dynamics/tests/hd_step_fixture.h"
#include "player/plrfile.h"
#include "presentation/terrain_ini.h"
#include "shell/dictionary.h"
#include "shell/message_log.h"
#include "shell/random.h"
#include "vehicles/vehicle_slot.h"

namespace {

using hdstep::HDStepTest;

using HDStateTest = HDStepTest;

TEST_F(HDStateTest, TheLimiterClicksOnlyOnAChangeAskedForAloud) {
  HDVehicle& car = BuildCar();
  ASSERT_NE(car.GetPowertrain().limiterFitted, 0);
  Random& random = GetSimulationRandom();
  random.Seed();
  VehicleSounds& sounds = owner_.GetSounds();
  struct Case {
    bool on, quiet, clicks;
  };
  // Off to on aloud clicks; on again does not; quiet changes never do.
  const Case kCases[] = {{true, false, true}, {true, false, false}, {false, true, false}, {true, true, false},
                         {false, false, true}};
  for (const Case& c : kCases) {
    const uint32_t index = random.GetIndex();
    const VehicleSounds::Request before = sounds.GetRequest(41);
    car.SetSwitch(c.on, c.quiet);
    EXPECT_EQ(car.GetSwitch(), c.on);
    const VehicleSounds::Request& after = sounds.GetRequest(41);
    if (c.clicks) {
      ASSERT_EQ(random.GetIndex(), index + 2);
      EXPECT_EQ(after.requested, 1);
      // Another car's sounds play at the profile's share of the volume.
      const float share = sounds.IsLocalCar() ? 1.0f : GetPlayerFile().sound.otherVolumeRatio.Get();
      EXPECT_FLOAT_EQ(after.volume, (1.0f - 0.15f * random.GetUniform(static_cast<int>(index))) * share);
      EXPECT_FLOAT_EQ(after.pitch, 1.0f + 0.1f * random.GetBell(static_cast<int>(index + 1)));
    } else {
      EXPECT_EQ(random.GetIndex(), index);
      EXPECT_EQ(after.volume, before.volume);
    }
  }
}

TEST_F(HDStateTest, BrakeBiasStepsWithinItsRangeAndShowsTheSplit) {
  HDVehicle& car = BuildCar();
  ASSERT_TRUE(car.IsBrakeBiasAdjustable());
  EXPECT_DOUBLE_EQ(car.GetRearBrakeBias(), 0.40);
  // The one live line of the log.
  const auto shown = [] {
    std::string text;
    int live = 0;
    for (int i = 0; i < MessageLog::kSlots; ++i) {
      const MessageLine& line = GetMessageLog().GetLine(i);
      if (line.IsLive()) text = line.text, ++live;
    }
    return live == 1 ? text : std::to_string(live) + " lines";
  };
  car.AdjustBrakeBias(-1);
  EXPECT_NEAR(car.GetRearBrakeBias(), 0.39, 1e-12);
  EXPECT_EQ(shown(), "BRAKE BIAS 61.0:39.0");
  car.AdjustBrakeBias(1);
  EXPECT_EQ(shown(), "BRAKE BIAS 60.0:40.0");  // the earlier line was cleared
  // Far past either end the index stays on the last setting.
  for (int i = 0; i < 40; ++i) car.AdjustBrakeBias(1);
  EXPECT_EQ(car.GetBrakeBiasIndex(), 30);
  EXPECT_NEAR(car.GetRearBrakeBias(), 0.60, 1e-12);
  EXPECT_EQ(shown(), "BRAKE BIAS 40.0:60.0");
  for (int i = 0; i < 40; ++i) car.AdjustBrakeBias(-1);
  EXPECT_EQ(car.GetBrakeBiasIndex(), 0);
  EXPECT_EQ(shown(), "BRAKE BIAS 70.0:30.0");
  // The brakes follow the new split at once.
  HDVehicle::ControlInputs brake;
  brake.brake = 1.0;
  car.SetControlInputs(brake);
  car.ReadControls();
  const double front = car.GetWheel(0).brakeTorque - car.GetWheel(0).brakeTorqueOffset;
  const double rear = car.GetWheel(2).brakeTorque - car.GetWheel(2).brakeTorqueOffset;
  EXPECT_NEAR(rear / front * car.GetWheel(0).brakeTorqueGain * car.GetWheel(0).brakeEffectiveness /
                  (car.GetWheel(2).brakeTorqueGain * car.GetWheel(2).brakeEffectiveness),
              0.30 / 0.70, 1e-9);
}

TEST_F(HDStateTest, ALongTranslationCutsTheBrakeBiasMessageSafely) {
  HDVehicle& car = BuildCar();
  const std::string longText(600, 'x');
  ASSERT_EQ(GetDictionary().Add("BRAKE BIAS", longText.c_str()), 0);
  car.AdjustBrakeBias(1);  // must neither overrun nor crash; the line shows the cut text
  bool found = false;
  for (int i = 0; i < MessageLog::kSlots; ++i) {
    const MessageLine& line = GetMessageLog().GetLine(i);
    found = found || (line.IsLive() && line.text[0] == 'x');
  }
  EXPECT_TRUE(found);
  GetDictionary().Clear();
}

TEST_F(HDStateTest, BendsAreHeldAtTenDegreesAndRetireTheCar) {
  VehicleSlot slot;
  HDVehicle& car = GetHDVehicle();
  ASSERT_TRUE(car.Build(slot.GetVehicle(), hdv_.c_str(), ""));
  FlatGround();
  Random& random = GetSimulationRandom();
  random.Seed();
  // A small bend: its direction from the stream, the wheel's alignment turned with it.
  const uint32_t index = random.GetIndex();
  const double toe = car.GetWheel(1).toe;
  car.BendWheel(1, 0.1);
  const double b = 0.1 * 0.08726646;
  const double theta = M_PI * random.GetUniform(static_cast<int>(index));
  EXPECT_NEAR(car.GetWheel(1).bend[0], -std::sin(theta) * b, 1e-15);
  EXPECT_NEAR(car.GetWheel(1).bend[1], std::cos(theta) * b, 1e-15);
  EXPECT_EQ(car.GetWheel(1).bent, 1);
  EXPECT_NEAR(car.GetWheel(1).cornerRotation.y, toe + car.GetWheel(1).bend[1], 1e-15);
  EXPECT_EQ(slot.GetStatus().outReason, 0);  // 0.0087 rad summed: still racing
  // A huge impact is held at 10 degrees in each angle: the larger one always reaches it, the
  // other only when the drawn direction leaves it large enough (not near 0 or 180 degrees).
  const double kTenDegrees = 0.17453292519943295;
  const double hugeTheta = M_PI * random.GetUniform(static_cast<int>(random.GetIndex()));
  const double huge = 100.0 * 0.08726646;
  car.BendWheel(0, 100.0);
  const double* bend = car.GetWheel(0).bend;
  EXPECT_NEAR(bend[0], std::clamp(std::sin(hugeTheta) * huge, -kTenDegrees, kTenDegrees), 1e-12);
  EXPECT_NEAR(bend[1], std::clamp(std::cos(hugeTheta) * huge, -kTenDegrees, kTenDegrees), 1e-12);
  EXPECT_EQ(std::max(std::fabs(bend[0]), std::fabs(bend[1])), kTenDegrees);
  EXPECT_EQ(slot.GetStatus().outReason, 4);
  // With "No AI Control" the game is not asked to leave; without it, it is.
  const int before = car.GetLeaveRealtimeRequests();
  GetPlayerFile().drivingAids.noAIControl.Set(1);
  car.BendWheel(2, 1.0);
  EXPECT_EQ(car.GetLeaveRealtimeRequests(), before);
  GetPlayerFile().drivingAids.noAIControl.Set(0);
  car.BendWheel(2, 1.0);
  EXPECT_EQ(car.GetLeaveRealtimeRequests(), before + 1);
  // Nothing measurable, nothing drawn.
  const uint32_t last = random.GetIndex();
  car.BendWheel(3, 0.0);
  car.BendWheel(3, -1.0);
  car.BendWheel(7, 1.0);
  EXPECT_EQ(random.GetIndex(), last);
  EXPECT_EQ(car.GetWheel(3).bent, 0);
  // The bent car still steps and stays finite.
  hdstep::HDStepTest::RunTicks(car, 320);
  EXPECT_TRUE(std::isfinite(car.GetChassis()->position.y));
  car.Reset();
}

TEST_F(HDStateTest, TheWheelPoseRebuildsTheWheelInTheWorld) {
  HDVehicle& car = BuildCar();
  FlatGround();
  SetVelocity(car, car.GetChassis()->orientation.Column(2) * -20.0);
  HDVehicle::ControlInputs steer;
  steer.steering = 0.5;
  car.SetControlInputs(steer);
  RunTicks(car, 200);
  float position[3], orientation[9];
  car.GetChassisState(position, orientation);
  Mat3d chassis;
  for (int i = 0; i < 9; ++i) chassis[i] = orientation[i];
  const Vec3d origin{position[0], position[1], position[2]};
  for (int c = 0; c < 4; ++c) {
    float at[3], a[3], b[3];
    car.GetWheelPose(c, at, a, b);
    const HDWheel& w = car.GetWheel(c);
    const PhysicsBody* carrier = w.spindleBody != nullptr ? w.spindleBody : car.GetRearAxle();
    const Vec3d expected = w.spindleBody != nullptr ? carrier->position : w.wheelBody->position;
    const Vec3d local = Vec3d{at[0], at[1], at[2]} + car.GetReferencePoint();
    const Vec3d rebuilt = origin + HDVehicle::MatrixTimes(chassis, local);
    EXPECT_NEAR(Length(rebuilt - expected), 0.0, 1e-4) << c;  // the chassis position is a float
    Mat3d spindle, onSpindle, world, wheel;
    body_math::AnglesToMatrix(Vec3d{a[0], a[1], a[2]}, spindle);
    body_math::AnglesToMatrix(Vec3d{b[0], b[1], b[2]}, onSpindle);
    body_math::Multiply(chassis, spindle, world);
    body_math::Multiply(world, onSpindle, wheel);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(wheel[i], w.wheelBody->orientation[i], 1e-5) << c << " " << i;
  }
}

TEST_F(HDStateTest, WheelAndEngineEffects) {
  HDVehicle& car = BuildCar();
  FlatGround();
  RunTicks(car, 160);
  struct Case {
    double slide, wetness, brakeTemp;
    float skid, smoke, spray, glow;
  };
  // The slide ratio is the grip fraction (1 gripping, 0 sliding away): the skid starts above
  // 0.71 and the smoke above 0.41 of sliding (1 - it); a gripping tyre gives neither; a
  // spraying wheel leaves no skid; the brakes glow from 1023.16 K to full at 1273.16 K.
  const Case kCases[] = {
      {1.0, 0.0, 293.16, 0.0f, 0.0f, 0.0f, 0.0f},
      {1.0 - 0.71, 0.0, 1023.16, 0.0f, static_cast<float>(0.30 * 1.6949152439635775), 0.0f, 0.0f},
      {1.0 - 0.8, 0.0, 1273.16, static_cast<float>(0.09 * 3.4482756069242506),
       static_cast<float>(0.39 * 1.6949152439635775), 0.0f, 1.0f},
      {0.0, 0.0, 1500.0, 1.0f, 1.0f, 0.0f, 1.0f},
      {0.0, 0.5, 293.16, 0.0f, 1.0f, 0.5f, 0.0f},
  };
  for (const Case& c : kCases) {
    HDWheel& w = car.GetWheel(0);
    w.slideRatio = c.slide;
    w.wetness = c.wetness;
    w.brakeTemp = c.brakeTemp;
    ASSERT_GT(w.tyreLoad, 0.0);
    HDVehicle::Effects e;
    car.EmitWheelEffects(&e);
    const HDVehicle::WheelEffect& we = e.wheels[0];
    EXPECT_NEAR(we.skid[0], c.skid, 1e-5) << c.slide;
    EXPECT_EQ(we.skid[1], we.skid[0]);
    EXPECT_NEAR(we.smoke[0], c.smoke, 1e-5) << c.slide;
    EXPECT_EQ(we.smoke[1], we.smoke[0]);
    EXPECT_FLOAT_EQ(we.spray, c.spray);
    EXPECT_NEAR(we.brakeGlow, c.glow, 1e-6) << c.brakeTemp;
    for (float level : e.engine) EXPECT_EQ(level, 0.0f);
  }
  // A wheel in the air gives nothing even while its slide value says otherwise.
  car.GetWheel(1).tyreLoad = 0.0;
  car.GetWheel(1).slideRatio = 0.0;
  HDVehicle::Effects air;
  car.EmitWheelEffects(&air);
  EXPECT_EQ(air.wheels[1].skid[0], 0.0f);
  EXPECT_EQ(air.wheels[1].smoke[0], 0.0f);
  // The engine's failure levels; driven backwards against a closed throttle they drop.
  HDVehicle::Powertrain& p = car.GetPowertrain();
  p.effects[0] = 0.5, p.effects[2] = 0.25;
  HDVehicle::Effects engine;
  car.EmitWheelEffects(&engine);
  EXPECT_FLOAT_EQ(engine.engine[0], 0.5f);
  EXPECT_FLOAT_EQ(engine.engine[1], 0.0f);
  EXPECT_FLOAT_EQ(engine.engine[2], 0.25f);
  // Boiling water steams.
  p.effects[0] = p.effects[2] = 0.0;
  p.water = p.waterLimit + 10.0;
  car.EmitWheelEffects(&engine);
  EXPECT_GE(engine.engine[0], 0.0f);
  EXPECT_LE(engine.engine[0], 0.3f);
}

TEST_F(HDStateTest, AScrapingCornerAtSpeedHandsOverSparks) {
  HDVehicle& car = BuildCar();
  // A sparking tarmac under the car.
  TerrainMaterial sparking;
  sparking.prefixes = "ROAD";
  sparking.dryGrip = 1.0f;
  sparking.sparks = true;
  table_ = TerrainMaterialTable();
  table_.Add(sparking);
  FlatGround();
  RunTicks(car, 160);
  const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
  SetVelocity(car, nose * 4.0);
  car.MoveBy(Vec3d{0.0, -0.3, 0.0});  // every corner under the road
  RunTicks(car, 1);
  for (int c = 0; c < 4; ++c) ASSERT_LT(car.GetCornerClearance(c), 0.0) << c;
  HDVehicle::Effects e;
  car.EmitWheelEffects(&e);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(owner_.GetPendingWheelEffect(c).kind, 0) << "4 m/s is too slow";
  SetVelocity(car, nose * 20.0);
  car.EmitWheelEffects(&e);
  for (int c = 0; c < 4; ++c) {
    const Vehicle::PendingWheelEffect& pending = owner_.GetPendingWheelEffect(c);
    EXPECT_EQ(pending.kind, reaction_kind::kSpark) << c;
    EXPECT_EQ(pending.variant, 10) << c;
    EXPECT_GT(pending.velocity.y, 2.0f) << c;  // half the velocity plus 3 m/s up
  }
}

TEST_F(HDStateTest, TheLoggerSampleHoldsEveryChannelInItsPlace) {
  HDVehicle& car = BuildCar();
  FlatGround();
  SetVelocity(car, car.GetChassis()->orientation.Column(2) * -10.0);
  HDVehicle::ControlInputs c;
  c.throttle = 0.6, c.brake = 0.0, c.steering = 0.2;
  car.SetControlInputs(c);
  RunTicks(car, 64);
  float sample[HDVehicle::kLoggerSampleValues];
  static_assert(sizeof(sample) == 228);
  car.FillLoggerSample(sample);
  const PhysicsBody& chassis = *car.GetChassis();
  EXPECT_FLOAT_EQ(sample[0], static_cast<float>(car.GetTime()));
  EXPECT_FLOAT_EQ(sample[2], static_cast<float>(chassis.position.y));
  EXPECT_FLOAT_EQ(sample[8], static_cast<float>(car.GetEngineSpeed() * 9.549296585513721));
  EXPECT_FLOAT_EQ(sample[10], 0.6f);  // the raw throttle
  EXPECT_FLOAT_EQ(sample[14], 0.2f);  // the raw steering
  EXPECT_FLOAT_EQ(sample[15], static_cast<float>(car.GetControlInputs().steering));
  for (int w = 0; w < 4; ++w) {
    const HDWheel& wheel = car.GetWheel(w);
    const float* block = sample + 18 + 9 * w;
    EXPECT_FLOAT_EQ(block[0], static_cast<float>(wheel.spin)) << w;
    EXPECT_FLOAT_EQ(block[1], static_cast<float>(wheel.suspension.travel)) << w;
    EXPECT_GE(block[2], 0.0f) << w;
    EXPECT_FLOAT_EQ(block[3], static_cast<float>(wheel.treadTemps[0])) << w;
    EXPECT_FLOAT_EQ(block[6], static_cast<float>(wheel.pressure)) << w;
    EXPECT_FLOAT_EQ(block[7], static_cast<float>(wheel.treadState)) << w;
    EXPECT_FLOAT_EQ(block[8], static_cast<float>(wheel.tyreLoad)) << w;
  }
  EXPECT_FLOAT_EQ(sample[54], static_cast<float>(car.GetGear()));
  // The water temperature before the oil temperature.
  EXPECT_FLOAT_EQ(sample[55], static_cast<float>(car.GetPowertrain().water));
  EXPECT_FLOAT_EQ(sample[56], static_cast<float>(car.GetPowertrain().oil));
  // The yaw is the heading of the nose, not the slide angle of the velocity.
  const Vec3d nose = chassis.orientation.Column(2) * -1.0;
  EXPECT_FLOAT_EQ(sample[4], static_cast<float>(std::atan2(nose.x, -nose.z)));
  // The clutch pair: 1 - the raw pedal, and (1 - the filtered pedal) x (1 - the raw pedal).
  const double raw = car.GetRawInputs().clutch, filtered = car.GetControlInputs().clutch;
  EXPECT_FLOAT_EQ(sample[16], static_cast<float>(1.0 - raw));
  EXPECT_FLOAT_EQ(sample[17], static_cast<float>((1.0 - filtered) * (1.0 - raw)));
  // The vertical acceleration of a car resting on its tyres is near 0 (weight and support).
  EXPECT_LT(std::fabs(sample[6]), 3.0f);
}

TEST_F(HDStateTest, EnteringTheFullModelHandsItTheCarsMotion) {
  HDVehicle& car = BuildCar();
  FlatGround();
  RunTicks(car, 160);
  // The car's own SetVelocity in mode 0 moves the model it drives.
  owner_.SetControlMode(0, 0);
  const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
  owner_.SetVelocity(Vec3f(static_cast<float>(nose.x * 30.0), 0.0f, static_cast<float>(nose.z * 30.0)));
  EXPECT_NEAR(Length(car.GetChassis()->velocity), 30.0, 1e-5);
  EXPECT_GE(car.GetTargetGear(), 1);
  // In another mode it does not.
  owner_.SetControlMode(1, 0);
  owner_.SetVelocity(Vec3f());
  EXPECT_NEAR(Length(car.GetChassis()->velocity), 30.0, 1e-5);
}

}  // namespace
