// The simplified car model of the cars not driven on this machine.
// Least form: the five stages of a pass, its set-up and its planning tables, of which only
// the integration moves the car (by its velocity over the pass); the simplified-model
// issue puts the real model here.
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"

void Vehicle::StepDrivetrain() {}
void Vehicle::ApplyBodyForces() {}
void Vehicle::ApplyEngineAndBrakes() {}
void Vehicle::StepWheelsAndTyres() {}

void Vehicle::IntegrateBody() {
  position_ += velocity_ * wheels_[0].passLength;
  ++passCount_;
}

void Vehicle::SetupSimplifiedModel(const VehicleDescription& /*description*/, const VehicleSetup& /*setup*/) {}
void Vehicle::SetPlanningTables(bool /*speedPlanning*/) {}
