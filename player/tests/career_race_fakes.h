// Stand-ins the career's race tests put in place of the game's session changes and of race
// control: session changes without the managers' work, and the laps each slot led.
#pragma once

#include "player/season_race_control.h"
#include "shell/game_session.h"

class QuietSessionCalls : public GameSessionCalls {
 public:
  bool IsNetworkGame() override { return false; }
  void KeepPlacesAsStart() override {}
  void RestoreStartPlaces() override {}
  void AssignGarageIndices() override {}
  void ClearGarageIndices() override {}
  void AssignPitStalls() override {}
  void AssignPlacesFromGrid() override {}
};

class LapsLedControl : public SeasonRaceControl {
 public:
  int lapsLed[10] = {};
  bool eventComplete = false;
  int GetLapsLed(int slot) const override { return slot >= 0 && slot < 10 ? lapsLed[slot] : 0; }
  bool IsEventComplete() const override { return eventComplete; }
};
