// The demo's text widgets: the credits text the options folder gets as "credits.txt", the
// attribute sets "TEXTBOX" and "INPUTBOX", the field's background picture, and a text box
// showing the credits and a one-line input field on the OPTIONS page.
#include <cstdint>
#include <string>

#include "tools/lib/demo_front_end.h"

namespace demo_front_end {

namespace {

struct Placement {
  int x, y, w, h;
};

// A gizmo of the given kind and attribute set over the placement, its text area (positions 0
// and 1) inset by `insetX` pixels at the sides and `insetY` at the top and bottom.
osc::Gizmo OptionsGizmo(const char* type, const char* name, const char* set, Placement at, int insetX, int insetY) {
  osc::Gizmo g;
  g.type = type;
  g.name = name;
  g.attributeSet = set;
  g.hasPosWH = true;
  g.x = float(at.x);
  g.y = float(at.y);
  g.w = float(at.w);
  g.h = float(at.h);
  g.offsets = {{insetX, insetY}, {at.w - insetX, at.h - insetY}};
  return g;
}

}  // namespace

const char* CreditsText() {
  return "About this demo\n"
         "\n"
         "This installation is made entirely by the build's content generator. Every picture, "
         "sound, track and car in it is drawn or computed by our own code, so the game can be "
         "started, tested and played without any outside content.\n"
         "\n"
         "The demo track is a short oval with a pit lane, a handful of cars and a single "
         "season. Its menus show what the front-end toolkit can do: buttons, labels, a slider, "
         "this scrolling text box and a field to type into.\n"
         "\n"
         "Hold the mouse button on this text and move the pointer up or down to scroll it.\n";
}

ArgbPicture InputBoxBackground() {
  // A dark face inside a light rim two pixels wide.
  ArgbPicture p(kInputBoxWidth, kInputBoxHeight, 0xFF14181C);
  for (uint32_t y = 0; y < p.height; ++y) {
    for (uint32_t x = 0; x < p.width; ++x) {
      if (x < 2 || y < 2 || x >= p.width - 2 || y >= p.height - 2) p.At(x, y) = 0xFF8090A0;
    }
  }
  return p;
}

void TextWidgetsLayout(osc::Description& d) {
  osc::AttributeSet textSet;
  textSet.name = "TEXTBOX";
  textSet.fonts[0] = "2003Tri14";
  osc::AttributeSet fieldSet;
  fieldSet.name = "INPUTBOX";
  fieldSet.sounds[0] = "Click";
  fieldSet.fonts[0] = "2003Tri14";
  osc::Frame background;
  background.useLocation = true;
  background.bottom = float(kInputBoxHeight);
  background.right = float(kInputBoxWidth);
  background.surface = kInputBoxPicture;
  fieldSet.frames.push_back(background);
  d.sets.push_back(textSet);
  d.sets.push_back(fieldSet);

  // The text box down the page's left side, its whole rectangle the text area; the field
  // under the Back button, its text inside the rim.
  osc::Gizmo box = OptionsGizmo("Generic_Text_Box", "CREDITS", "TEXTBOX", {20, 180, 170, 280}, 0, 0);
  box.captions[0] = kCreditsFile;
  const osc::Gizmo field = OptionsGizmo("Generic_Text_InputBox", "PLAYER NAME", "INPUTBOX",
                                        {200, 500, kInputBoxWidth, kInputBoxHeight}, 8, 4);
  for (osc::Layer& layer : d.layers) {
    for (osc::Page& page : layer.pages) {
      if (page.name != "OPTIONS") continue;
      page.gizmos.push_back(box);
      page.gizmos.push_back(field);
    }
  }
}

}  // namespace demo_front_end
