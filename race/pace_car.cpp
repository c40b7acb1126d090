// The pace car, least form.
#include "race/pace_car.h"

PaceCar& GetPaceCar() {
  static PaceCar paceCar;
  return paceCar;
}
