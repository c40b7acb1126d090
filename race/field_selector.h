// Field selection: which computer-driven cars take part and where they start. Opponents are
// drawn from the vehicle list by class passes in a random order of the simulation stream,
// each with a qualifying ability; the field set-up fills DynMan's slots, names the pace car
// and gives each car its paint scheme for the race. docs/field-selection.md has the rules.
#pragma once

#include <vector>

struct VehicleDefinition;

// Gives every race car in use its starting place 1..n in ascending order of its grid value;
// a grid value of 999 marks a car that takes no place.
void AssignPlacesFromGrid();

// The driver's qualifying ability: 1.0, or with a game-database record of that name holding
// "QualifyingAbility" that value plus a spread of -0.2..0.2 from the random table.
float GetQualifyingAbility(const char* driverName);
// The position 1..10 of a vehicle description among the current season race's "Qualifying"
// children; 10 when the race, the record or the name is missing or lies beyond the tenth.
int GetQualifyingPlace(const char* vehicleName);
// The vehicle-list index of the vehicle named by "Qualifying" child `place` (clamped to
// 1..10); 0 when missing.
int GetQualifiedVehicle(int place);

// The paint scheme the field set-up chose for a car slot (an index into its definition's
// schemes), -1 when none was chosen.
int GetSlotPaintScheme(int slot);
void SetSlotPaintScheme(int slot, int scheme);

class FieldSelector {
 public:
  // Most matches one pass takes from the vehicle list.
  static constexpr int kMaxMatches = 100;
  // The grid setting that starts a quick race in the season race's qualifying order.
  static constexpr int kGridFromQualifying = 44;
  // A grid value that takes no starting place.
  static constexpr int kNoGridValue = 999;

  struct Entry {
    int vehicleIndex = -1;
    float qualifyingAbility = 1.0f;
  };

  // Empties the list, then fills it with up to `count` vehicles: one pass per class
  // "TVFavorite", "Premiercup", "Harlo", "Legends" combined with `allowedClasses`, then the
  // allowed classes alone, first without repeats and then with repeats while vehicles are
  // still missing. Returns the number selected (short when no vehicle matches at all).
  int SelectField(int count, const char* excludedVehicle, const char* allowedClasses);
  // One pass over the vehicles matching `filter` (at most 100) in a random order, taking at
  // most `wanted`. Without repeats the excluded vehicle file and vehicles already selected
  // are skipped; with repeats the pass runs again until `wanted` are taken or a run adds
  // none. Returns the number added.
  int AddMatching(const char* filter, int wanted, const char* excludedVehicle, bool repeats);
  void Clear();
  int GetCount() const { return static_cast<int>(entries_.size()); }
  // The vehicle-list record of entry n, null outside the list.
  const VehicleDefinition* GetEntry(int n) const;
  // Entry n's vehicle-list index, 0 when absent.
  int GetVehicleIndex(int n) const;
  float GetEntryQualifyingAbility(int n) const;

  // Fills DynMan's race slots for a session from the profile's game mode and settings:
  // practice's single car or 3 to 5 cars, a quick race in the qualifying order, otherwise
  // the class passes; slot 0 the player's vehicle; the computer cars' paint schemes.
  void FillField(const char* allowedClasses);
  // The starting places FillField decided (a quick race: in qualifying order, or from its
  // starting position); other fields keep the places by slot that DynMan gave.
  void AssignPlaces();
  // A quick race's grid by its starting position `setting` ("Quick Race Starting Pos": 0 a
  // place of the field drawn from the simulation stream, else that place, the field's last
  // when beyond it) for a field of `cars` (the player and the opponents): the player's slot 0
  // takes that place, slots 1 onward the others in order.
  static void QuickRaceGrid(int setting, int cars, int places[10]);
  // Slot 10 gets its control mode (1; 2 on a network client; 3 while a replay is played
  // back), its slot id and the definition described as "pace car" (case ignored).
  void SetupPaceCar();
  // Each car takes the scheme the current season race names for its vehicle; the player's
  // car keeps its chosen scheme unless the race names one.
  void ApplyRacePaintSchemes();

 private:
  bool Contains(int vehicleIndex) const;
  std::vector<Entry> entries_;
  // Starting places decided by FillField, by slot (0: none).
  int places_[10] = {};
};
