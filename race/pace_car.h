// PaceCar: the pace car's part in a session (on track for the race, off otherwise).
// Least form: the deployed flag; race control puts the real pace car here.
#pragma once

class PaceCar {
 public:
  void SetDeployed(bool deployed) { deployed_ = deployed; }
  bool IsDeployed() const { return deployed_; }

  // Race events (least form: the values, and a note in the call log).
  // The line the pace car last crossed, as the Steward broadcast it.
  void SetLineState(int line);
  int GetLineState() const { return line_; }
  // One more lap led under caution.
  void CountLap();
  int GetLapCount() const { return laps_; }

 private:
  int line_ = 0;
  int laps_ = 0;
  bool deployed_ = false;
};

PaceCar& GetPaceCar();
