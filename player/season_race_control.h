// What the championship asks of race control: opponents drawn by the field selection, the
// laps each car led, and the Steward's flag that an event has run far enough to count.
// Race control answers through this one seam; tests put their own answers in its place.
#pragma once

#include <string>
#include <vector>

struct SeasonFieldEntry {
  std::string vehicleFile;
  std::string driverName;
};

class SeasonRaceControl {
 public:
  virtual ~SeasonRaceControl() = default;

  // Fills the selection with up to `count` vehicles whose classes pass `classes`, never the
  // vehicle file `excludedVehicle` (none when empty); the number selected.
  virtual int SelectField(int count, const char* excludedVehicle, const char* classes);
  // Entry n of the selection; false outside it.
  virtual bool GetFieldEntry(int n, SeasonFieldEntry* out) const;
  virtual void ClearField();

  // Laps the car in vehicle slot `slot` led, and whether no car of the race led more.
  virtual int GetLapsLed(int slot) const;
  virtual bool HasMostLapsLed(int slot) const;

  // The Steward's results-eligible flag: half the race run, or a timed session's clock past
  // its midpoint.
  virtual bool IsEventComplete() const;

 private:
  std::vector<SeasonFieldEntry> field_;
};

// Whether two vehicle file paths name the same file: their file names (after the last "\"
// or "/") compared without regard to case; profiles and the vehicle list may give the folder
// differently. False when either is empty.
bool SameVehicleFile(const char* a, const char* b);

// The game's race control, or the one a test set (null: the game's again).
SeasonRaceControl& GetSeasonRaceControl();
void SetSeasonRaceControl(SeasonRaceControl* control);
