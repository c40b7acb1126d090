// The slot's race-event states: the full state it posts each frame.
// Least form of the wheel and status values: the pose, motion, controls and viewed car are
// the car's own; the per-wheel values and part flags stay 0 until the car models supply them.
#include <algorithm>

#include "net/netcomm.h"
#include "race/event_queue.h"
#include "race/packed_state.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace L = VehicleStateLayout;

void VehicleSlot::FillStateRecord(EventRecord& record, float time) const {
  const Vehicle& car = GetVehicle();
  record.SetHeader(EventRecord::kClassState, 0, L::kFullSize, slotId_ < 0 ? EventRecord::kNoCar : slotId_,
                   time, 0);
  uint32_t c0 = 0;
  PackedState::PackSteering(&c0, car.GetSteering());
  PackedState::PackGear(&c0, car.GetGear());
  PackedState::PackThrottle(&c0, car.GetThrottle());
  PackedState::PackSpeed(&c0, car.GetEngineSpeed());
  uint32_t c1 = 0;
  if (const VehicleSlot* viewed = GetDynMan().GetViewedSlot()) PackedState::PackViewedSlot(&c1, viewed->GetSlotId());
  PackedState::SetFlag(&c1, 26, car.GetBrake() > 0.01f);
  record.SetU32(L::kControl, c0);
  record.SetU32(L::kStatus, c1);
  for (int w = 0; w < 4; ++w) record.SetU16(L::kWheels + 2 * w, PackedState::PackWheelValues(0.0f, 0.0f));
  uint32_t m[3] = {0, 0, 0};
  PackedState::PackVelocity(car.GetVelocity(), m);
  PackedState::PackAngularVelocity(car.GetAngularVelocity(), m);
  PackedState::PackAcceleration(0.0f, 0.0f, m);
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
  if (net.IsNetworkGame() && slotId_ >= 0 && slotId_ < NetComm::kSlots) {
    sendCountdown_ -= static_cast<float>(GetVidMan().GetFrameTime());
    if (sendCountdown_ > 0.0f) return;
    sendCountdown_ = static_cast<float>(std::clamp(net.GetSendInterval(slotId_), 0.0, 5.0));
  }
  FillStateRecord(queue.Append(), static_cast<float>(GetVidMan().GetGameTime()));
}

void VehicleSlot::ApplyRemoteState(const EventRecord& record) {
  if (record.GetClass() != EventRecord::kClassState || record.GetType() != 0 || record.GetSize() != L::kFullSize)
    return;
  Vehicle& car = GetVehicle();
  Vec3f position;
  EulerAngles angles;
  for (int i = 0; i < 3; ++i) {
    position[i] = record.GetF32(L::kPosition + 4 * i);
    angles[i] = record.GetF32(L::kAngles + 4 * i);
  }
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(position[i]) || !std::isfinite(angles[i])) return;
  }
  uint32_t m[3];
  for (int i = 0; i < 3; ++i) m[i] = record.GetU32(L::kMotion + 4 * i);
  const uint32_t c0 = record.GetU32(L::kControl);
  Mat3f orientation;
  EulerToMatrix(angles, orientation);
  car.SetState(position, angles, orientation, PackedState::UnpackVelocity(m),
               PackedState::UnpackAngularVelocity(m), Vec3f(), PackedState::UnpackGear(c0));
  car.SetControls(PackedState::UnpackThrottle(c0),
                  PackedState::TestFlag(record.GetU32(L::kStatus), 26) ? 1.0f : 0.0f,
                  PackedState::UnpackSteering(c0));
  car.SetEngineState(PackedState::UnpackSpeed(c0), PackedState::UnpackThrottle(c0), car.GetFuelFraction());
}
