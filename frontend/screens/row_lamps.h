// The lamp pictures some lists draw beside their rows (the race grids' ready lamps, the game
// list's joinable lamps).
#pragma once

#include <functional>
#include <string>

#include "frontend/toolkit/attribute_set.h"

class Generic_SelectBox;
class Gizmo;

// The start (pixels from the row's left edge) of the lamp's column: the column of the row's
// layout (caption 2) after the columns of its text (caption 1); -1 when the layout has none.
int LampColumnStart(const Gizmo& row);

// Draws the lamp of every row in view in its own column (LampColumnStart), or at the row's
// right end when the layout gives it none, centred on the row.
// `lampOf(row)` names the row's lamp ("" for none); `names` are the `count` lamp pictures
// and `frames` their cached frames, loaded through the list's manager on first use.
// Nothing without a manager.
void DrawRowLamps(Generic_SelectBox& list, const std::function<std::string(int)>& lampOf, const char* const* names,
                  AttributeFrame* frames, int count);
