// The single-player car manager in the demo front end: the page the monitor's car manager
// step opens during a weekend, with the car, paint-scheme and setup choosers and the way
// back to the monitor.
#pragma once

#include "tools/lib/osc_writer.h"

namespace demo_front_end {

inline constexpr const char kCarManagerPage[] = "2003_SLPLYR_CAR_MANAGER";

// Adds the page (a page of that name that exists keeps its gizmos and gains the choosers).
void CarManagerLayout(osc::Description& layout);

}  // namespace demo_front_end
