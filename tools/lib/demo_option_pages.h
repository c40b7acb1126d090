// The demo's option pages: one page per option screen with a label and a spin box per
// option (the boxes' type names are the option spin boxes' own), and the attribute sets that
// draw them with the spin box strip of the options archive.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/osc_writer.h"

namespace demo_front_end {

// An option page as written: its name, its option spin boxes' type names, in order, and the
// type names of its other gizmos, in rows after the boxes: sliders ("APP_Slider_" names) and
// the display driver and mode boxes.
struct OptionPage {
  const char* name;
  std::vector<const char*> boxes;
  std::vector<const char*> others = {};
};
// The game options, display, sound, controls, force-feedback, joystick and driving-aid pages,
// the race conditions of "SELECTCIRCUITPAGE" and the multiplayer rules of "MPRULESSETTINGS".
const std::vector<OptionPage>& OptionPages();

// Where row `row` of a page sits: one column of up to kOptionRowsPerColumn rows, two beyond.
inline constexpr int kOptionRowsPerColumn = 10;
inline constexpr int kOptionFirstRowY = 170;
inline constexpr int kOptionRowHeight = 34;
// Two columns: a label kOptionLabelWidth wide before each box, the second column
// kOptionColumnStep right of the first; a slider (its own label inside) fills a column.
inline constexpr int kOptionColumnLeft = 0;
inline constexpr int kOptionLabelWidth = 150;
inline constexpr int kOptionColumnStep = 400;
struct OptionRowPlace {
  int labelX, boxX, y;
};
OptionRowPlace OptionRowAt(int row, int rows);

// The attribute sets "OPTION SPINBOX" (the strip's normal cell, its lit cell while an arrow
// is held or pointed at) and "OPTION LABEL", and the option pages in the first layer.
void OptionPagesLayout(osc::Description& layout);

}  // namespace demo_front_end
