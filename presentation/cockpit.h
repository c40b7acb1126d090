// CockpitInstruments: the gauges, read-out, timing LCD and lights of the player's cockpit.
// Least form: counts its loads and takes the lifecycle calls of the race display; the
// instruments themselves are not built yet.
#pragma once

class CockpitInstruments {
 public:
  void Load() { ++loads_; }
  int GetLoadCount() const { return loads_; }
  void Update() {}
  void Release() {}

 private:
  int loads_ = 0;
};

CockpitInstruments& GetCockpitInstruments();

// Chooses the face of the cockpit's timing LCD for the display's LCD page.
void SetLcdFace(int page);
