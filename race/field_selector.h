// Field selection: which cars take part and where they start.
// Least form: the pace car's set-up and the grid ordering; choosing the field, its own
// places and the race paint schemes leave the field to whoever fixed it. The
// field-selection issue puts the real selection here.
#pragma once

// Gives every car its starting place 1..n in ascending order of its grid value.
void AssignPlacesFromGrid();

class FieldSelector {
 public:
  // Slot 10 gets its control mode (1; 2 on a network client; 3 while a replay is played
  // back), its slot id and the definition described as "pace car" (case ignored).
  void SetupPaceCar();
  // Chooses the field by a game mode's vehicle class filter.
  void SelectField(const char* /*classFilter*/) {}
  // Starting places by the selector's own rules.
  void AssignPlaces() {}
  void ApplyRacePaintSchemes() {}
};
