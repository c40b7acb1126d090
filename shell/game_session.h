// The manager operations Game's session changes make (Game::SetSession and
// Game::SetSessionPhase). The default reaches the managers directly; tests install one
// that records the calls and answers the questions.
#pragma once

class GameSessionCalls {
 public:
  virtual ~GameSessionCalls() = default;

  virtual bool IsNetworkGame();
  virtual bool IsHost();
  // The profile's game mode ("Settings Type"; 4 is the championship).
  virtual int GetGameMode();
  // True when the car driven on this machine exists.
  virtual bool HasPlayerVehicle();

  // Every car: the current place becomes the start place (VehicleStatus::ResetPlaceTracking).
  virtual void KeepPlacesAsStart();
  // Every car: back to the start place (VehicleStatus::RestorePlace).
  virtual void RestoreStartPlaces();
  virtual void HostPlaceCarsForRace();
  virtual void ApplyServerQualifyOrder();
  // Every slot: garage and pit index from the place (VehicleSlot::AssignGarageIndex).
  virtual void AssignGarageIndices();
  // Every slot: both garage indices -1.
  virtual void ClearGarageIndices();
  virtual void AssignPitStalls();
  virtual void AssignPlacesFromGrid();
  // The championship season records the qualifying session (its grid and poles).
  virtual void ComputeSeasonStandings();
  // Every slot: the car to its start place (VehicleSlot::MoveToStart).
  virtual void MoveCarsToStart();
  virtual void ResetStewardForPhase();
  // Every car: into the pace-lap state.
  virtual void StartPaceLap();
  // The player's race status starts (VehicleStatus::CheckRules with its start flag).
  virtual void StartPlayerRules();
};
