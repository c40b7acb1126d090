// PaceCar: the pace car's part in a session (on track for the race, off otherwise).
// Least form: deployed at its start place and sent to the pits by its driver's pit request,
// the line it last crossed; no per-frame step (the caution rules put the real pace car here).
#pragma once

class PaceCar {
 public:
  // Notes the pace car out (or in) without moving it.
  void SetDeployed(bool deployed) {
    deployed_ = deployed;
    if (!deployed) pitRequested_ = false;
  }
  // Out: at its start place with its slot flags on. Off: back at its start place, its slot
  // flags off.
  void Deploy() { Place(true); }
  void TakeOff() { Place(false); }
  // Asks the pace car's driver to pit at the end of its lap.
  void SendToPits();
  bool IsPitRequested() const { return pitRequested_; }
  // The pace car crossed a timing line (0 finish, 1 and 2 the sectors).
  void OnLineCrossing(int line);
  bool IsDeployed() const { return deployed_; }

  // Race events (least form: the values, and a note in the call log).
  // The line the pace car last crossed, as the Steward broadcast it.
  void SetLineState(int line);
  int GetLineState() const { return line_; }
  // One more lap led under caution.
  void CountLap();
  int GetLapCount() const { return laps_; }

 private:
  void Place(bool out);

  int line_ = 0;
  int laps_ = 0;
  bool deployed_ = false;
  bool pitRequested_ = false;
};

PaceCar& GetPaceCar();
