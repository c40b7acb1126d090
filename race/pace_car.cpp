// The pace car, least form.
#include "race/pace_car.h"

#include "shell/call_log.h"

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
