// The full car model, least form.
#include "dynamics/hdvehicle.h"

HDVehicle& GetHDVehicle() {
  static HDVehicle model;
  return model;
}
