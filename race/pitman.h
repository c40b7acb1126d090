// PitMan: the pit manager. It keeps the table of cars on pit road, lets computer cars into
// the pits outside the race at most one every 18 s, assigns the pit stalls and drives the pit
// crew's frame step.
// Collaborators: the AI driver (pit-road entries, pit permission), DynMan (the field and
// its clock), the Steward (session start and end), PitCrew.
#pragma once

#include <string>
#include <vector>

class VehicleSlot;

// What the AI driver tells the pit manager of one car's run for its pit permission outside
// the race (docs/pits.md).
struct PitEntryFigures {
  int runCount = 1;         // laps run in the current run
  int runLimit = 0;         // laps the driver must run before it may come in
  float laps = 0.0f;        // L: laps driven
  float plannedRun = 0.0f;  // P: the laps the driver planned for its run
  float rating = 5.0f;      // R: driver rating, 0..10
  float runEndLap = 0.0f;   // the lap at which the current run ends
  float lapTime = 60.0f;    // s
  int fuelLaps = 100;       // the laps the car's fuel still lasts
};

class PitMan {
 public:
  static constexpr int kPitRoadSlots = 10;
  static constexpr int kStalls = 43;
  // At most one computer car is let into the pits this often outside the race (s).
  static constexpr float kEntrySpacing = 18.0f;
  // Outside the race a car whose fuel lasts fewer laps than this is let in whenever pit road
  // allows, whatever the pacing of the entries.
  static constexpr int kLowFuelLaps = 2;

  void Init();
  void Restart();
  void Update();
  void Post();

  // ===== Session changes =====
  // Binds stall n (0-42) to the car whose race place is n + 1 and dresses it; with `clear`
  // every stall is emptied. Nothing changes during replay playback.
  void AssignPitStalls(int clear);
  // Dresses stall n's pit box and lollipop board ("PBOX" and "PLPOP" + "%.2d" of n + 1)
  // with the car's textures and shows them, or hides them without a car.
  void SetupPitStall(int stall, VehicleSlot* car);
  // Gives the stall's box and board materials the first candidate of each list that loads:
  // true when either took one; when neither did, the stall keeps the scene's textures and,
  // with `report`, "Unable to load pit textures for <car>" is traced.
  static bool DressStall(int stall, const std::vector<std::string>& box, const std::vector<std::string>& board,
                         const char* carName, bool report);
  // The scene object of a stall: prefix + the stall number + 1 in two digits.
  static std::string StallObjectName(const char* prefix, int stall);
  // The texture files a car's stall tries, in order: the skin's base name, the graphics
  // file's base name, then the default (prefix + "00"), each + ".bmp". Empty names are
  // left out (a car without a skin or graphics file).
  // The path of the car's skin (its paint scheme), "" without one.
  static std::string GetCarSkin(const VehicleSlot* car);
  static std::vector<std::string> StallTextureCandidates(const VehicleSlot* car, const char* prefix);
  // ===== End of session changes =====

  // ===== Cars on pit road =====
  // A car entered pit road (entering true) or left it; slots outside 0-9 are ignored.
  void SetVehicleSlot(int slotId, bool entering);
  VehicleSlot* GetPitRoadCar(int slotId) const;
  int GetSlotCallCount() const { return slotCalls_; }
  int GetLastSlot() const { return lastSlot_; }
  bool GetLastEntering() const { return lastEntering_; }
  // ===== End of cars on pit road =====

  // ===== Pit permission =====
  // Whether a computer car may turn into the pit lane now, with the figures the driver
  // reported for it (SetEntryFigures).
  bool MayEnterPits(VehicleSlot& car);
  // The same with given figures, the session's clock and its start and end (s).
  bool MayEnterPits(VehicleSlot& car, const PitEntryFigures& figures, float now, float start, float end);
  void SetEntryFigures(int slotId, const PitEntryFigures& figures);
  const PitEntryFigures& GetEntryFigures(int slotId) const;
  float GetNextEntryTime() const { return nextEntryTime_; }
  void SetNextEntryTime(float t) { nextEntryTime_ = t; }
  // The probability share of step 5 for an elapsed share e (exposed for tests).
  static float EntryProbability(float elapsed, float freeShare, const PitEntryFigures& figures, float timeLeft);
  // ===== End of pit permission =====

  // ===== Pit crew =====
  // Releases the crew and loads the 14 crew sets from "PITS\<set>\PITCREW.SCR" ("_H" folders
  // when the player's stall lies right of the pit lane), each folder a search path for its
  // load, then completes the crew's setup.
  void LoadCrewSets();
  // The crew-set folder of a set for the player's pit side.
  static std::string GetCrewFolder(int set, bool pitsLeft);
  bool IsCrewLoaded() const { return crewLoaded_; }
  // How often the crew sets were loaded since the program started.
  int GetCrewLoadCount() const { return crewLoads_; }
  // ===== End of pit crew =====

 private:
  // Clears the table entries of cars that are no longer on pit road.
  void PruneTable();

  VehicleSlot* pitRoad_[kPitRoadSlots] = {};
  PitEntryFigures figures_[kPitRoadSlots];
  float nextEntryTime_ = 0.0f;
  int spare_ = 0;
  bool crewLoaded_ = false;
  int crewLoads_ = 0;
  int slotCalls_ = 0;
  int lastSlot_ = -1;
  bool lastEntering_ = false;
};

PitMan& GetPitMan();
