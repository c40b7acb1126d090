// The pace car, least form.
#include "race/pace_car.h"

#include "race/steward.h"
#include "shell/call_log.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

PaceCar& GetPaceCar() {
  static PaceCar paceCar;
  return paceCar;
}

void PaceCar::SetLineState(int line) {
  LogCall("PaceCar::SetLineState", 10);
  line_ = line;
}

void PaceCar::CountLap() {
  LogCall("PaceCar::CountLap", 10);
  ++laps_;
}

void PaceCar::Place(bool deployed) {
  SetDeployed(deployed);
  VehicleSlot* slot = GetDynMan().GetPaceCar(0);
  if (slot == nullptr) return;
  LogCall(deployed ? "PaceCar::Deploy" : "PaceCar::TakeOff", 10);
  Vec3f position;
  Mat3f orientation;
  GetSteward().GetStartPosition(*slot, &position, &orientation);
  slot->GetVehicle().Teleport(position, orientation);
  slot->SetCollidable(deployed);
  slot->SetInputControl(deployed);
  slot->SetPhysicsActive(deployed);
}

void PaceCar::SendToPits() {
  LogCall("Driver::RequestPitStop", 10);
  pitRequested_ = true;
}

void PaceCar::OnLineCrossing(int line) {
  LogCall("PaceCar::OnLineCrossing", 10);
  line_ = line;
}
