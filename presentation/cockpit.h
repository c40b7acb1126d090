// CockpitInstruments: the gauges of the player's cockpit.
// Least form: counts its loads; the presentation subsystem puts the real instruments here.
#pragma once

class CockpitInstruments {
 public:
  void Load() { ++loads_; }
  int GetLoadCount() const { return loads_; }

 private:
  int loads_ = 0;
};

CockpitInstruments& GetCockpitInstruments();
