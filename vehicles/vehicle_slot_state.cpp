// The slot's race-event states: the full state it posts each frame, and a received or
// replayed one applied to its car (docs/vehicle-states.md gives the record's fields).
#include <algorithm>
#include <cmath>

#include "net/netcomm.h"
#include "race/event_queue.h"
#include "race/packed_state.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace L = VehicleStateLayout;

namespace {

// C1 bits: 0-17 the 18 part flags (wheels 0-3, wings 4-5, debris 6-17); 24 the car is
// driven (the control byte's bit 0); 25 pit lane; 26 brake; 27 lights; 28-30 the driver
// status; 31 the race status counts caution laps.
constexpr uint32_t kPartFlagsMask = (1u << VehicleGraphics::kPartNumbers) - 1u;
constexpr int kBitDriven = 24;
constexpr int kBitPitLane = 25;
constexpr int kBitBrake = 26;
constexpr int kBitLights = 27;
constexpr int kBitPhaseTen = 31;
// The refresh interval of a networked car's detached parts.
constexpr float kPartRefresh = 15.0f;
// A received time gap beyond this is not a wheel's turn (a jump, or the first record).
constexpr float kLongestGap = 1.0f;

bool Finite(float v) { return std::isfinite(v); }

}  // namespace

void VehicleSlot::FillStateRecord(EventRecord& record, float time) const {
  const Vehicle& car = GetVehicle();
  record.SetHeader(EventRecord::kClassState, 0, L::kFullSize, slotId_ < 0 ? EventRecord::kNoCar : slotId_,
                   time, 0);
  const int mode = car.GetControlMode();
  const float steering =
      mode == kModeFullModel ? car.GetShownSteering() : std::clamp(car.GetSteering(), -1.0f, 1.0f);
  uint32_t c0 = 0;
  PackedState::PackSteering(&c0, steering);
  PackedState::PackGear(&c0, car.GetGear());
  PackedState::PackThrottle(&c0, car.GetThrottle());
  PackedState::PackSpeed(&c0, car.GetEngineSpeed());
  PackedState::SetFlag(&c0, PackedState::kControlFlagA, GetStatus().IsHoldingPosition());
  PackedState::SetFlag(&c0, PackedState::kControlFlagB, car.IsNetworkedCar());
  const VehicleGraphics& gfx = car.GetGraphics();
  uint32_t c1 = gfx.DetachedParts();
  if (const VehicleSlot* viewed = GetDynMan().GetViewedSlot()) PackedState::PackViewedSlot(&c1, viewed->GetSlotId());
  PackedState::SetFlag(&c1, kBitDriven, (flags_ & (1u << 1)) != 0);
  PackedState::SetFlag(&c1, kBitPitLane, car.GetPitLaneFlag() != 0);
  PackedState::SetFlag(&c1, kBitBrake, car.GetBrake() >= 0.01f);
  PackedState::SetFlag(&c1, kBitLights, gfx.IsRainLightOn());
  PackedState::PackModeValue(&c1, std::clamp(GetDriverStatus(), 0, 7));
  PackedState::SetFlag(&c1, kBitPhaseTen, GetStatus().IsPhaseTen());
  record.SetU32(L::kControl, c0);
  record.SetU32(L::kStatus, c1);
  for (int w = 0; w < 4; ++w) {
    const SimpleWheel& wheel = car.GetWheel(w);
    record.SetU16(L::kWheels + 2 * w, PackedState::PackWheelValues(wheel.travel, wheel.spin));
  }
  uint32_t m[3] = {0, 0, 0};
  PackedState::PackVelocity(car.GetVelocity(), m);
  PackedState::PackAngularVelocity(car.GetAngularVelocity(), m);
  const Vec3f& a = car.GetBodyAcceleration();
  PackedState::PackAcceleration(a.x, a.z, m);
  for (int i = 0; i < 3; ++i) record.SetU32(L::kMotion + 4 * i, m[i]);
  for (int i = 0; i < 3; ++i) {
    record.SetF32(L::kPosition + 4 * i, car.GetPosition()[i]);
    record.SetF32(L::kAngles + 4 * i, car.GetEulerAngles()[i]);
  }
}

void VehicleSlot::QueueStateRecord(EventQueue& queue) {
  const int mode = GetVehicle().GetControlMode();
  if (mode != kModeFullModel && mode != kModeSimplified) return;
  NetComm& net = GetNetComm();
  // The frame's clock, not the race's: the records leave once a frame for the network and
  // the replay, and a car's own record changes nothing on the machine that sends it. The
  // send interval paces the network, and the receivers time the states by the stamp.
  if (net.IsNetworkGame() && slotId_ >= 0 && slotId_ < NetComm::kSlots) {
    // Another machine's player drives this car: its states come from there. A copy driven
    // here for a moment (the computer taking the car over at the flag) must not post them:
    // the send step stamps every state with this machine's own slot, so its peers would take
    // this car's position for this machine's car.
    const int32_t driver = net.GetLoadedSlotNode(slotId_);
    if (driver >= 0 && driver != static_cast<int32_t>(net.GetLocalNodeId())) return;
    sendCountdown_ = std::clamp(sendCountdown_, 0.0f, 5.0f) - static_cast<float>(GetVidMan().GetFrameTime());
    if (sendCountdown_ > 0.0f) return;
    sendCountdown_ = static_cast<float>(std::clamp(net.GetSendInterval(slotId_), 0.0, 5.0));
  }
  FillStateRecord(queue.Append(), static_cast<float>(GetVidMan().GetGameTime()));
  // The effects state goes with it (on change, at most every 0.125 s, at least every 4 s):
  // peers and replays show the car's smoke, skids and sparks from it.
  GetVehicle().QueueEffectsState();
}

void VehicleSlot::ApplyRemoteState(const EventRecord& record) {
  if (record.GetClass() != EventRecord::kClassState || record.GetType() != 0 || record.GetSize() != L::kFullSize)
    return;
  Vehicle& car = GetVehicle();
  const int mode = car.GetControlMode();
  if (mode != kModeNetworked && mode != kModeReplay) return;
  const float time = record.GetArgumentFloat();
  Vec3f position;
  EulerAngles angles;
  for (int i = 0; i < 3; ++i) {
    position[i] = record.GetF32(L::kPosition + 4 * i);
    angles[i] = record.GetF32(L::kAngles + 4 * i);
  }
  // Outside input: a record with a time or pose that is not finite is ignored whole.
  if (!Finite(time)) return;
  for (int i = 0; i < 3; ++i) {
    if (!Finite(position[i]) || !Finite(angles[i])) return;
  }
  // 1. The time since the last record turns the wheels.
  float dt = time - lastReceivedTime_;
  if (!(dt > 0.0f) || dt > kLongestGap) dt = 0.0f;
  lastReceivedTime_ = time;

  // 2. The drawn pose, steering and wheels.
  uint32_t m[3];
  for (int i = 0; i < 3; ++i) m[i] = record.GetU32(L::kMotion + 4 * i);
  const uint32_t c0 = record.GetU32(L::kControl);
  const uint32_t c1 = record.GetU32(L::kStatus);
  Mat3f orientation;
  EulerToMatrix(angles, orientation);
  VehicleGraphics& gfx = car.GetGraphics();
  gfx.SetPose(position, angles, orientation);
  const float steering = std::clamp(PackedState::UnpackSteering(c0), -1.0f, 1.0f);
  gfx.SetSteering(steering);
  const float steerAngle = steering * car.GetSteeringLock();
  float wheelA[4], wheelB[4];
  for (int w = 0; w < 4; ++w) PackedState::UnpackWheelValues(record.GetU16(L::kWheels + 2 * w), &wheelA[w], &wheelB[w]);
  for (int w = 0; w < 4; ++w) {
    SimpleWheel& wheel = car.GetWheelRecord(w);
    wheel.spinAngle = std::fmod(wheel.spinAngle + wheelB[w] * dt, 50.265484f);
    wheel.steerAngle = w < 2 ? steerAngle : 0.0f;
  }
  const Vec3f velocity = PackedState::UnpackVelocity(m);
  const Vec3f angular = PackedState::UnpackAngularVelocity(m);
  float ax = 0.0f, az = 0.0f;
  PackedState::UnpackAcceleration(m, &ax, &az);
  const Vec3f acceleration = orientation * Vec3f(ax, 0.0f, az);
  const float engine = PackedState::UnpackSpeed(c0);
  const float throttle = PackedState::UnpackThrottle(c0);
  const bool brake = PackedState::TestFlag(c1, kBitBrake);
  car.SetShownEngineSpeed(engine);

  // 3. By mode.
  const uint32_t parts = c1 & kPartFlagsMask;
  const auto applyParts = [&] {
    for (int part = 0; part < VehicleGraphics::kPartNumbers; ++part) {
      const bool off = (parts & (1u << part)) != 0;
      if (gfx.IsPartDetached(part) != off) gfx.SetPartDetached(part, off);
    }
  };
  if (mode == kModeNetworked) {
    car.SetState(position, angles, orientation, velocity, angular, acceleration, PackedState::UnpackGear(c0));
    car.SetEngineState(engine, throttle, 0.5f);
    for (int w = 0; w < 4; ++w) {
      SimpleWheel& wheel = car.GetWheelRecord(w);
      wheel.travel = wheelA[w];
      wheel.spin = wheelB[w];
    }
    car.SetPitLaneFlag(PackedState::TestFlag(c1, kBitPitLane) ? 1 : 0);
    if (time - lastPartRefresh_ >= kPartRefresh) {
      applyParts();
      lastPartRefresh_ = time;
    }
    GetStatus().SetHoldingPosition(PackedState::TestFlag(c0, PackedState::kControlFlagA));
  } else {
    // A replayed car is placed whole: the cameras, race display and sounds read its pose.
    car.SetState(position, angles, orientation, velocity, angular, acceleration, PackedState::UnpackGear(c0));
    car.SetOrientation(orientation, acceleration);
    car.SetEngineState(engine, throttle, car.GetFuelFraction());
    for (int w = 0; w < 4; ++w) {
      SimpleWheel& wheel = car.GetWheelRecord(w);
      wheel.travel = wheelA[w];
      wheel.spin = wheelB[w];
    }
    applyParts();
    const bool driven = PackedState::TestFlag(c1, kBitDriven);
    if (((flags_ & kFlagInputControl) != 0) != driven) SetInputControl(driven);
    if (((flags_ & kFlagCollidable) != 0) != driven) SetCollidable(driven);
  }
  car.SetControls(throttle, brake ? 1.0f : 0.0f, steering);

  // 4. Lights, driver status and the received words.
  gfx.SetLightsAvailable(PackedState::TestFlag(c1, kBitLights));
  gfx.SetBrakeWanted(brake);
  remoteStatus_ = PackedState::UnpackModeValue(c1);
  receivedWord_ = static_cast<uint16_t>(c0 >> 16);
  receivedPhaseTen_ = PackedState::TestFlag(c1, kBitPhaseTen);
  referenceSlot_ = static_cast<int16_t>(PackedState::UnpackViewedSlot(c1));
}
