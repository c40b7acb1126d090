// The ways between the demo's screens: OPTIONS leads to each option page and every option
// page back to where it was reached from (its Back button, which Escape presses), so that
// every page of the set can be reached from MAIN MENU with the mouse or the keyboard.
#pragma once

#include "tools/lib/osc_writer.h"

namespace demo_front_end {

// One way: a button on page `from` that goes to page `to`.
struct ScreenWay {
  const char* from;
  const char* name;
  const char* caption;
  int x, y;
  const char* to;
};
// The ways added, OPTIONS' buttons first.
const ScreenWay* ScreenWays(int* count);

// Adds the buttons and the Escape targets (pages missing from the description are skipped).
void ScreenSetLayout(osc::Description& layout);

}  // namespace demo_front_end
