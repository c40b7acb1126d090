// Writer of screen descriptions (optionsLayout.osc) for the demo installation and the
// tests: archives, fonts, attribute sets with frames and sub-frames, layers with pages,
// gizmos with children, actions and CUSTOMDATA lines, and the closing top-level lines.
// Texts are written in double quotes (so they keep their case and blanks); numbers as
// written by %g. Every line stays under 255 characters (a longer text is cut).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace osc {

struct Frame {
  std::string label = "frame";
  // LOCATION=(top,bottom,left,right) when set, else POS-W-H=(x,y,w,h).
  bool useLocation = false;
  float x = 0, y = 0, w = 0, h = 0;
  float top = 0, bottom = 0, left = 0, right = 0;
  std::string surface;
  float animDelta = 0;  // written when above 0
  int animRule = -1;    // written when 0 or above
  std::vector<Frame> subFrames;  // each its own SUBANIMFRAME block
};

struct Font {
  std::string name;
  std::string file;  // written when not empty
  bool hasColour = false;
  uint8_t a = 255, r = 255, g = 255, b = 255;
  bool hasScale = false;
  float scaleX = 1, scaleY = 1;
};

struct AttributeSet {
  std::string name;
  // SOUND_CLICK, SOUND_RELEASE, SOUND_FOCUS, SOUND_LOSTFOCUS, SOUND_DRAG (empty: not written).
  std::string sounds[5];
  bool hasSize = false;
  float width = 0, height = 0;
  bool hasSecondary = false;
  float secondary[4] = {0, 0, 0, 0};
  std::vector<std::pair<int, int>> offsetPairs;
  std::string fonts[4];  // FONT1..FONT4 (empty: not written)
  std::vector<Frame> frames;
};

struct ActionBlock {
  std::string trigger;  // as written after ACTIONS=
  // KEY and value: DO_PAGE, DO_LAYER, DROP_POPUPS, DO_LAST_PAGE, EXIT_GAME, SIMULATECLICK.
  std::vector<std::pair<std::string, std::string>> actions;
};

struct Gizmo {
  std::string type;
  std::string name;
  bool hasPosWH = false;
  float x = 0, y = 0, w = 0, h = 0;
  bool hasPosition = false;
  float posX = 0, posY = 0;
  bool hasWidthHeight = false;
  float width = 0, height = 0;
  std::string attributeSet;
  bool hasPos2Offset = false;
  float pos2[4] = {0, 0, 0, 0};
  std::vector<std::pair<int, int>> offsets;
  std::string captions[3];
  std::string tooltips[3];
  std::vector<std::string> friends;
  std::vector<ActionBlock> actions;
  std::vector<Gizmo> children;
  // Lines of the kind's own CUSTOMDATA block (written between its braces); none: no block.
  std::vector<std::string> customData;
  // Further lines written as they stand, after the others.
  std::vector<std::string> extraLines;
};

struct Page {
  std::string name;
  std::string enterTarget, escTarget;
  bool hasLocation = false;
  float location[4] = {0, 0, 0, 0};  // top, bottom, left, right
  bool hasLocation2 = false;
  float location2[4] = {0, 0, 0, 0};
  std::string surface;
  std::string pagePointer;
  std::vector<Gizmo> gizmos;
};

struct Layer {
  std::string type = "NORMAL";
  std::string name;
  std::string soundFocus, soundLostFocus;
  std::vector<Gizmo> gizmos;
  std::vector<Page> pages;
};

struct Description {
  std::vector<std::string> archives;  // SOURCE_MAS lines at the top
  std::vector<Font> fonts;
  std::vector<AttributeSet> sets;
  std::vector<Layer> layers;
  std::vector<Gizmo> gizmos;  // top-level (registered) gizmos
  std::string doPage, loadingScreenPage, systemFont;
  std::vector<std::string> disabledGizmos;
};

// The description's text.
std::string Write(const Description& description);

}  // namespace osc
