// The race-setup choosers and the garage in the demo front end: the car and paint-scheme
// boxes of the team-and-driver page, the track and event boxes of the circuit page, the
// profile box of the players' page, the garage's setting boxes (every setting the demo car
// adjusts), its setup chooser and current-setup read-out, the page that saves, loads and
// deletes setup files with both folder lists, and the three confirmation popups.
#pragma once

#include <vector>

#include "tools/lib/osc_writer.h"

namespace demo_front_end {

inline constexpr const char kGarageSavePageName[] = "GARAGE SAVE SETUP";
inline constexpr const char kGarageLoadConfirmPopup[] = "GARAGE LOAD CONFIRM";
inline constexpr const char kGarageSaveConfirmPopup[] = "GARAGE SAVE CONFIRM";
inline constexpr const char kGarageDeleteConfirmPopup[] = "GARAGE DELETE CONFIRM";

// The garage's setting boxes, in their rows' order.
const std::vector<const char*>& GarageSettingBoxes();

// A labelled spin box of a game type (the gizmo named after the type): the label at x, the
// box 150 pixels to its right.
void LabelledBox(std::vector<osc::Gizmo>& page, const char* type, const char* caption, int x, int y);

// Adds the boxes, lists, buttons, pages and popups; pages that exist keep their gizmos.
void GarageScreensLayout(osc::Description& layout);

}  // namespace demo_front_end
