// Field selection: which cars take part and where they start.
// Least form: the grid ordering the session changes use; the race-control subsystem puts
// the real field selection here.
#pragma once

// Gives every car its starting place 1..n in ascending order of its grid value.
void AssignPlacesFromGrid();
