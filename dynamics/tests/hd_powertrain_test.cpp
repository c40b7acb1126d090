// The full car model's powertrain and controls on the demo car: engine torque through 0, the
// drivetrain's brake hold, fuel use and gauges, the controls' pedal and gear rules, the
// engine's failure, and the shared random tables it draws from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dynamics/tests/hd_step_fixture.h"
#include "race/event_queue.h"
#include "race/tests/fixed_random_source.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "vehicles/vehicle_slot.h"
#include "shell/random.h"

namespace {

using hdstep::HDStepTest;
using hdstep::kTick;

using HDPowertrainTest = HDStepTest;

// The simulation stream seeded from fixed readings for one test and given back its own
// readings after: what a test reads from the stream's tables is then the same whatever ran
// before it in the process (unseeded tables hold only zeros).
struct SeededSimulationStream {
  FixedRandomSource source;
  explicit SeededSimulationStream(uint32_t seed) : source(seed) {
    GetSimulationRandom().SetSource(&source);
    GetSimulationRandom().Seed();
  }
  ~SeededSimulationStream() { GetSimulationRandom().SetSource(nullptr); }
};

TEST_F(HDPowertrainTest, EngineTorqueRunsThroughZero) {
  HDVehicle& car = BuildCar();
  // closed -20, -40, -60 and full-throttle extra 100, 200, 300 at 0, 32 and 64 rad/s.
  car.SetTorqueTable({{-20.0f, 100.0f}, {-40.0f, 200.0f}, {-60.0f, 300.0f}}, 64.0);
  struct Case {
    double speed, throttle, torque;
  };
  const Case kCases[] = {
      {0.0, 0.0, 0.0},                                   // closed throttle at rest: nothing
      {1.0, 0.0, (-20.0 - 20.0 / 32.0) * 0.5},           // half of closed(1)
      {1.0, 1.0, (-20.0 - 20.0 / 32.0) * 0.5 + 100.0 + 100.0 / 32.0},
      {-1.0, 1.0, (-20.0 - 20.0 / 32.0) * -0.5},         // no throttle part turning backwards
      {16.0, 0.5, -30.0 + 0.5 * 150.0},
      {-16.0, 1.0, 30.0},                                // -closed(16)
      {500.0, 1.0, -60.0 + 300.0},                       // capped at the last entry
  };
  for (const Case& c : kCases) EXPECT_NEAR(car.EngineTorque(c.speed, c.throttle), c.torque, 1e-4) << c.speed;
}

TEST_F(HDPowertrainTest, ABrakedWheelStopsAtExactlyZeroAndStays) {
  HDVehicle& car = BuildCar();
  FlatGround(400.0);
  RunTicks(car, 320);
  const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
  SetVelocity(car, nose * 5.0);
  for (int c = 0; c < 4; ++c) car.GetWheel(c).spin = -5.0 / car.GetWheel(c).radius;
  HDVehicle::ControlInputs brake;
  brake.brake = 1.0;
  car.SetControlInputs(brake);
  RunTicks(car, 3 * 320);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(car.GetWheel(c).spin, 0.0) << c;
  EXPECT_LT(Length(car.GetChassis()->velocity), 0.05);
  // Held: more ticks leave every wheel at exactly 0.
  RunTicks(car, 320);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(car.GetWheel(c).spin, 0.0) << c;
  EXPECT_EQ(car.GetDrivetrainCapHits(), 0);
}

TEST_F(HDPowertrainTest, FuelUseAndTheTankFollowTheEngine) {
  // The fuel gauges' noise reads the tables: with seed 1 it dips below the clamp at times.
  const SeededSimulationStream seeded(1);
  HDVehicle& car = BuildCar();
  FlatGround(400.0);
  car.StartEngine(true);
  ASSERT_EQ(car.GetEngineSpeed(), car.GetPowertrain().stallSpeed);
  HDVehicle::ControlInputs in;
  in.throttle = 0.6;
  car.SetControlInputs(in);
  const double start = car.GetFuel();
  double expected = 0.0;
  for (int i = 0; i < 640; ++i) {
    RunTicks(car, 1);
    const HDVehicle::Powertrain& p = car.GetPowertrain();
    expected += p.fuelUse * car.GetControlInputs().throttle * std::fabs(car.GetEngineSpeed()) * p.fuelScale * kTick;
  }
  EXPECT_GT(car.GetEngineSpeed(), car.GetPowertrain().stallSpeed);  // revving in neutral
  EXPECT_NEAR(start - car.GetFuel(), expected, 1e-3 * expected);
  EXPECT_NEAR(car.GetFuelUsed(), expected, 1e-3 * expected);
  EXPECT_DOUBLE_EQ(car.GetFuelTank()->mass, 1.0 + 0.726 * car.GetFuel());
  // The gauges: a full tank steady, a nearly empty one flickering with the noise.
  EXPECT_EQ(car.GetFuelPressure(), 58.5);
  EXPECT_EQ(car.GetFuelDelivery(), 1.0);
  car.SetFuel(0.5);
  double low = 2.0, high = -1.0;
  const uint32_t index = GetSimulationRandom().GetIndex();
  for (int i = 0; i < 64; ++i) {
    RunTicks(car, 8);
    low = std::min(low, car.GetFuelDelivery());
    high = std::max(high, car.GetFuelDelivery());
    EXPECT_LE(car.GetFuelPressure(), 58.5 * 0.5 / 4.0 + 1e-12);
  }
  EXPECT_LT(low, high);
  EXPECT_LE(high, 1.0);
  EXPECT_GE(low, car.GetFuel() + 0.1 - 1e-12);
  EXPECT_EQ(GetSimulationRandom().GetIndex(), index);  // the noise draws nothing
  car.SetFuel(0.0);
  EXPECT_EQ(car.GetFuelDelivery(), 0.0);
  EXPECT_EQ(car.GetFuelPressure(), 0.0);
  car.StopEngine();
  car.SetFuel(10.0);
  EXPECT_EQ(car.GetFuelDelivery(), 0.0);  // ignition off
}

TEST_F(HDPowertrainTest, ControlsAsOneTable) {
  // The driver's own clutch: no automatic shifting (which brings "Auto Clutch" with it).
  GetPlayerFile().SetDrivingAid(HDVehicle::kShiftMode, 0);
  GetPlayerFile().SetDrivingAid(HDVehicle::kAutoClutch, 0);
  HDVehicle& car = BuildCar();
  car.RefreshDrivingAids();
  FlatGround(400.0);
  car.StartEngine(true);
  HDVehicle::DriverInputs in;
  // The clutch pedal's dead zones.
  for (const auto& [pedal, clutch] : {std::pair{0.05, 0.0}, {0.5, 0.5}, {0.95, 1.0}}) {
    in.clutch = pedal;
    car.SetDriverInputs(in);
    RunTicks(car, 1);
    EXPECT_NEAR(car.GetControlInputs().clutch, clutch, 1e-12) << pedal;
  }
  in.clutch = 0.0;
  // A held shift-up changes one gear; a new press another.
  in.shiftUp = true;
  car.SetDriverInputs(in);
  RunTicks(car, 40);
  EXPECT_EQ(car.GetTargetGear(), 1);
  EXPECT_EQ(car.GetLastShiftKind(), 3);
  in.shiftUp = false;
  car.SetDriverInputs(in);
  RunTicks(car, 1);
  in.shiftUp = true;
  car.SetDriverInputs(in);
  RunTicks(car, 1);
  EXPECT_EQ(car.GetTargetGear(), 2);
  // A direct selection shifts with reason 1 (the recorded kind stays).
  in.shiftUp = false;
  in.gear = 4;
  car.SetDriverInputs(in);
  RunTicks(car, 1);
  EXPECT_EQ(car.GetTargetGear(), 4);
  EXPECT_EQ(car.GetLastShiftKind(), 3);
  // Up only below the top gear.
  in.gear = -2;
  car.SetDriverInputs(in);
  RunTicks(car, 1);
  in.shiftUp = true;
  car.SetDriverInputs(in);
  RunTicks(car, 1);
  EXPECT_EQ(car.GetTargetGear(), car.GetPowertrain().forwardGears);
  // The neutral button on its press.
  in.shiftUp = false;
  in.neutral = true;
  car.SetDriverInputs(in);
  RunTicks(car, 1);
  EXPECT_EQ(car.GetTargetGear(), 0);
  // Disabled input reads released: no throttle, full brake, clutch engaged.
  in = HDVehicle::DriverInputs();
  in.throttle = 1.0;
  car.SetDriverInputs(in);
  car.SetInputEnabled(false);
  RunTicks(car, 1);
  EXPECT_EQ(car.GetRawInputs().throttle, 0.0);
  EXPECT_EQ(car.GetRawInputs().brake, 1.0);
  car.SetInputEnabled(true);
  // An axle without both wheels gets no brake; the others pressure x gain + offset.
  in = HDVehicle::DriverInputs();
  in.brake = 1.0;
  car.SetDriverInputs(in);
  car.DetachWheel(3);
  RunTicks(car, 1);
  EXPECT_EQ(car.GetWheel(2).brakeTorque, car.GetWheel(2).brakeTorqueOffset);
  EXPECT_GT(car.GetWheel(0).brakeTorque, car.GetWheel(0).brakeTorqueOffset);
  GetPlayerFile().drivingAids.shiftMode.Reset();
  GetPlayerFile().drivingAids.autoClutch.Reset();
}

TEST_F(HDPowertrainTest, TheLimitersHoldTheThrottle) {
  HDVehicle& car = BuildCar();
  FlatGround(400.0);
  car.StartEngine(true);
  const HDVehicle::Powertrain& p = car.GetPowertrain();
  HDVehicle::ControlInputs in;
  in.throttle = 1.0;
  car.SetControlInputs(in);
  // Revving in neutral: the limiter holds the engine between its start and end speeds.
  RunTicks(car, 2 * 320);
  EXPECT_GT(car.GetEngineSpeed(), p.limiterStart - 1.0);
  EXPECT_LE(car.GetEngineSpeed(), p.limiterEnd + 1.0);
  EXPECT_LT(car.GetControlInputs().throttle, 1.0);
  // The idle band: closed throttle settles inside it.
  in.throttle = 0.0;
  car.SetControlInputs(in);
  RunTicks(car, 3 * 320);
  EXPECT_GE(car.GetEngineSpeed(), p.stallSpeed - 1.0);
  EXPECT_LE(car.GetEngineSpeed(), p.engagedSpeed + 1.0);
}

TEST_F(HDPowertrainTest, TheEngineFailsAndGivesNoMorePower) {
  // Seeded from fixed readings: a failure delayed again on every blow (seeded from the clock,
  // one run in twenty) would never reach the final one.
  const SeededSimulationStream seeded(3);
  HDVehicle& car = BuildCar();
  FlatGround(400.0);
  car.StartEngine(true);
  GetMessageLog().Clear();
  // The model's counts run over the process: earlier tests' failures and requests are in them.
  const int failures = car.GetFinalFailures(), notices = car.GetDisabledNotices();
  const int requests = car.GetLeaveRealtimeRequests();
  // Blown until the final failure (a delayed failure runs on with a new life).
  for (int attempt = 0; attempt < 8 && car.GetFinalFailures() == failures; ++attempt) {
    car.BlowEngine();
    EXPECT_EQ(car.GetEngineLife(), HDVehicle::kBlowSentinel);
    RunTicks(car, 1);
  }
  ASSERT_EQ(car.GetFinalFailures() - failures, 1);
  EXPECT_LE(car.GetEngineLife(), 0.0);
  EXPECT_GE(car.GetDisabledNotices() - notices, 1);
  for (const HDVehicle::TorquePair& pair : car.GetTorqueTable()) EXPECT_EQ(pair.second, 0.0f);
  EXPECT_EQ(car.EngineTorque(600.0, 1.0), car.EngineTorque(600.0, 0.0));
  // A failed engine is not blown again.
  const double life = car.GetEngineLife();
  car.BlowEngine();
  EXPECT_EQ(car.GetEngineLife(), life);
  // Standing still the countdown runs to -15.4 s and asks once to leave the session.
  RunTicks(car, 17 * 320);
  EXPECT_LE(car.GetEngineLife(), -15.4);
  EXPECT_EQ(car.GetLeaveRealtimeRequests() - requests, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(car.GetPowertrain().effects[i], 0.0);
}

// An engine failure first tells race control the car is disabled (class 4, type 44, the car's
// slot, once per car), then, in the warmup only and only while the queue has a counted slot left, posts its
// own race event (class 4, type 41, the car's slot and the time): it never takes the scratch
// slot a full queue hands out.
TEST_F(HDPowertrainTest, TheEngineFailureTellsRaceControlAndQueuesItsEventInTheWarmup) {
  struct Case {
    int session;  // 6 warmup, 7 race
    int queued;   // records already in the queue
    bool posted;  // the failure's own event 41 after the notice
    int car;      // a car of its own per case: race control lists a disabled car once
  };
  const Case kCases[] = {{6, 0, true, 3},
                         {7, 0, false, 4},
                         {6, EventQueue::kCapacity - 2, true, 5},
                         {6, EventQueue::kCapacity - 1, false, 6},
                         {6, EventQueue::kCapacity, false, 7}};
  EventQueue& queue = GetSecondRaceEventQueue();
  const int session = GetGame().GetSession();
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.session << " " << c.queued);
    // Fixed readings: seeded from the clock, the blow now and then only delayed the failure.
    const SeededSimulationStream seeded(3);
    VehicleSlot slot;
    slot.SetSlotId(c.car);
    HDVehicle& car = GetHDVehicle();
    ASSERT_TRUE(car.Build(slot.GetVehicle(), hdv_.c_str(), ""));
    FlatGround(400.0);
    car.StartEngine(true);
    GetGame().SetSession(c.session);
    queue.Clear();
    for (int i = 0; i < c.queued; ++i) queue.Append().SetHeader(1, 0, 0, 0, 0.0f, 0);
    const long drops = queue.GetDropCount();
    car.BlowEngine();
    RunTicks(car, 1);
    ASSERT_GT(car.GetDisabledNotices(), 0);
    // The notice takes a counted slot when one is left; on a full queue it is a counted drop.
    const bool noticed = c.queued < EventQueue::kCapacity;
    EXPECT_EQ(queue.GetCount(), c.queued + (noticed ? 1 : 0) + (c.posted ? 1 : 0));
    EXPECT_EQ(queue.GetDropCount(), drops + (noticed ? 0 : 1));
    if (noticed) {
      const EventRecord& notice = queue.GetSlot(c.queued);
      EXPECT_EQ(notice.GetClass(), 4);
      EXPECT_EQ(notice.GetType(), 44);
      EXPECT_EQ(notice.GetSubIndex(), c.car);
    }
    if (c.posted) {
      const EventRecord& record = queue.GetSlot(c.queued + 1);
      EXPECT_EQ(record.GetClass(), 4);
      EXPECT_EQ(record.GetType(), 41);
      EXPECT_EQ(record.GetSubIndex(), c.car);
      EXPECT_NEAR(record.GetArgumentFloat(), car.GetTime(), 2 * kTick);
    }
    EXPECT_EQ(slot.GetStatus().outReason, 1);
    car.Reset();
  }
  queue.Clear();
  GetGame().SetSession(session);
}

TEST_F(HDPowertrainTest, SetVelocityChoosesTheGearForTheSpeed) {
  HDVehicle& car = BuildCar();
  FlatGround(400.0);
  RunTicks(car, 320);
  const HDVehicle::Powertrain& p = car.GetPowertrain();
  // At rest: neutral, the engine running at its stall speed.
  car.SetVelocity(Vec3d());
  EXPECT_EQ(car.GetTargetGear(), 0);
  EXPECT_EQ(car.GetEngineSpeed(), p.stallSpeed);
  EXPECT_TRUE(car.IsEngineRunning());
  EXPECT_EQ(car.GetHoldState(), 0);
  // The gear limit, max x clamp(0.2 + 0.018 |v|, 0, 0.8): 0.74 of the maximum at 30 m/s, 0.8
  // from 33.3 m/s on. The lowest gear that keeps the engine under it wins.
  const Vec3d nose = car.GetChassis()->orientation.Column(2) * -1.0;
  struct Case {
    double speed, share;
  };
  const Case kCases[] = {{30.0, 0.74}, {33.4, 0.8}, {45.0, 0.8}, {70.0, 0.8}};
  for (const Case& c : kCases) {
    car.SetVelocity(nose * c.speed);
    const double limit = c.share * car.GetMaxEngineSpeed();
    const int gear = car.GetTargetGear();
    ASSERT_GE(gear, 1) << c.speed;
    const double spin = c.speed / car.GetWheel(2).radius;
    EXPECT_NEAR(car.GetEngineSpeed(), spin * car.GetGearRatio(gear), 1e-9) << c.speed;
    EXPECT_EQ(car.GetDrivetrainSpeed(), car.GetEngineSpeed()) << c.speed;
    if (gear < car.GetPowertrain().forwardGears) {
      EXPECT_LT(car.GetEngineSpeed(), limit) << c.speed;
    }
    if (gear > 1) {
      EXPECT_GE(spin * car.GetGearRatio(gear - 1), limit) << c.speed;
    }
    for (int w = 0; w < 4; ++w) {
      EXPECT_NEAR(car.GetWheel(w).spin, -spin * car.GetWheel(2).radius / car.GetWheel(w).radius, 1e-9 * spin) << w;
    }
  }
  EXPECT_EQ(Length(car.GetChassis()->angularVelocity), 0.0);
}

TEST_F(HDPowertrainTest, TheJacksLiftTheCarOffItsWheels) {
  HDVehicle& car = BuildCar();
  FlatGround(400.0);
  RunTicks(car, 320);
  car.SetJackHeights(0.3, 0.3, 0.3, 0.3);
  ASSERT_TRUE(car.AreJacksOn());
  RunTicks(car, 3 * 320);
  // The springs carry the car a little below the targets; the tyres hang free.
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(car.GetCornerClearance(c), 0.3, 0.05) << c;
    EXPECT_EQ(car.GetWheel(c).tyreLoad, 0.0) << c;
  }
  car.SetJackHeights(0.0, 0.0, 0.0, 0.0);
  EXPECT_FALSE(car.AreJacksOn());
  RunTicks(car, 3 * 320);
  for (int c = 0; c < 4; ++c) EXPECT_GT(car.GetWheel(c).tyreLoad, 0.0) << c;
}

TEST(RandomTables, TheBellTableAndTheSharedIndex) {
  // A fixed clock, so the tables are the same on every run.
  struct FixedSource : RandomSource {
    uint32_t TickCount() override { return 123456; }
    uint64_t TimeStampCounter() override { return 42; }
  } source;
  Random random;
  random.SetSource(&source);
  random.Seed();
  double sum = 0.0, squares = 0.0;
  for (int i = 0; i < Random::kTableSize; ++i) {
    sum += random.GetBell(i);
    squares += random.GetBell(i) * random.GetBell(i);
  }
  const double mean = sum / Random::kTableSize;
  EXPECT_NEAR(mean, 0.0, 0.15);
  EXPECT_NEAR(std::sqrt(squares / Random::kTableSize - mean * mean), 1.0, 0.15);
  // Every draw advances the one index, as Next does.
  EXPECT_EQ(random.GetIndex(), 0u);
  EXPECT_EQ(random.DrawBell(), random.GetBell(0));
  EXPECT_EQ(random.DrawUniform(), random.GetUniform(1));
  EXPECT_EQ(random.DrawSigned(), random.GetSigned(2));
  random.Next();
  EXPECT_EQ(random.GetIndex(), 4u);
}

}  // namespace
