// PaceCar: the pace car's part in a session (on track for the race, off otherwise).
// Least form: the deployed flag; race control puts the real pace car here.
#pragma once

class PaceCar {
 public:
  void SetDeployed(bool deployed) { deployed_ = deployed; }
  bool IsDeployed() const { return deployed_; }

 private:
  bool deployed_ = false;
};

PaceCar& GetPaceCar();
