#include "tools/lib/demo_screen_set.h"

#include <iterator>
#include <string>

#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_screens.h"
#include "tools/lib/demo_race_weekend_screens.h"

namespace demo_front_end {

namespace {

// OPTIONS: two rows of three below its heading, left of its movie and above its badge.
constexpr int kOptionsRowOneY = 170, kOptionsRowTwoY = 210;
constexpr int kOptionsColumnX[] = {200, 336, 472};

const ScreenWay kWays[] = {
    {"OPTIONS", "TO GAME OPTIONS", "Game", kOptionsColumnX[0], kOptionsRowOneY, "GAME OPTIONS"},
    {"OPTIONS", "TO DISPLAY OPTIONS", "Display", kOptionsColumnX[1], kOptionsRowOneY, "DISPLAY OPTIONS"},
    {"OPTIONS", "TO SOUND OPTIONS", "Sound", kOptionsColumnX[2], kOptionsRowOneY, "SOUND OPTIONS"},
    {"OPTIONS", "TO CONTROL OPTIONS", "Controls", kOptionsColumnX[0], kOptionsRowTwoY, "CONTROL OPTIONS"},
    {"OPTIONS", "TO FORCE FEEDBACK", "Feedback", kOptionsColumnX[1], kOptionsRowTwoY, "FORCE FEEDBACK OPTIONS"},
    {"OPTIONS", "TO DRIVING AIDS", "Driving Aids", kOptionsColumnX[2], kOptionsRowTwoY, "DRIVING AIDS"},
    // The pages below a page: on the right of the bottom row.
    {"CONTROL OPTIONS", "TO JOYSTICK 1", "Joysticks", kRightX, kRowY, "JOYSTICK 1 OPTIONS"},
    {"JOYSTICK 1 OPTIONS", "TO JOYSTICK 2", "Joystick 2", kRightX, kRowY, "JOYSTICK 2 OPTIONS"},
    {"FORCE FEEDBACK OPTIONS", "TO EFFECTS", "Effects", kRightX, kRowY, "FORCE FEEDBACK EFFECTS"},
    // Back, on the left of the bottom row, to the page each was reached from (the page
    // named here is that page when reached through these buttons).
    {"GAME OPTIONS", "BACK", "Back", kLeftX, kRowY, "OPTIONS"},
    {"DISPLAY OPTIONS", "BACK", "Back", kLeftX, kRowY, "OPTIONS"},
    {"SOUND OPTIONS", "BACK", "Back", kLeftX, kRowY, "OPTIONS"},
    {"CONTROL OPTIONS", "BACK", "Back", kLeftX, kRowY, "OPTIONS"},
    {"FORCE FEEDBACK OPTIONS", "BACK", "Back", kLeftX, kRowY, "OPTIONS"},
    {"DRIVING AIDS", "BACK", "Back", kLeftX, kRowY, "OPTIONS"},
    {"JOYSTICK 1 OPTIONS", "BACK", "Back", kLeftX, kRowY, "CONTROL OPTIONS"},
    {"JOYSTICK 2 OPTIONS", "BACK", "Back", kLeftX, kRowY, "JOYSTICK 1 OPTIONS"},
    {"FORCE FEEDBACK EFFECTS", "BACK", "Back", kLeftX, kRowY, "FORCE FEEDBACK OPTIONS"},
};

}  // namespace

const ScreenWay* ScreenWays(int* count) {
  *count = static_cast<int>(std::size(kWays));
  return kWays;
}

void ScreenSetLayout(osc::Description& d) {
  for (const ScreenWay& way : kWays) {
    osc::Page* page = FindPage(d, way.from);
    if (page == nullptr || FindPage(d, way.to) == nullptr) continue;
    const bool back = std::string(way.name) == "BACK";
    // Back returns through the page history, so that a page left with Back is not where
    // the next Back (OPTIONS' own, which goes back to MAIN MENU) returns to.
    if (back) {
      page->gizmos.push_back(Button(way.name, way.caption, way.x, way.y, {{"DO_LAST_PAGE", "1"}}));
      // Escape goes back as Back does.
      if (page->escTarget.empty()) page->escTarget = way.name;
    } else {
      page->gizmos.push_back(Button(way.name, way.caption, way.x, way.y, {{"DO_PAGE", way.to}}));
    }
  }
}

}  // namespace demo_front_end
