// The demo's slider: the attribute set "SLIDER" (a background in two states, the track fill
// and the thumb), its pictures, and a slider with a label and a value text on the OPTIONS
// page.
#include <cstdint>
#include <string>

#include "tools/lib/demo_front_end.h"

namespace demo_front_end {

namespace {

// The slider's picture geometry: the groove runs from kGrooveLeft for kGrooveLength pixels
// over rows kGrooveTop to kGrooveBottom of a kSliderWidth x kSliderHeight cell.
constexpr int kSliderWidth = 400;
constexpr int kSliderHeight = 24;
constexpr int kGrooveLeft = 140;
constexpr int kGrooveLength = 200;
constexpr int kGrooveTop = 8;
constexpr int kGrooveBottom = 16;
constexpr int kThumbWidth = 12;
constexpr int kThumbHeight = 24;

void FillRect(ArgbPicture& p, int x0, int y0, int x1, int y1, uint32_t colour) {
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) p.At(uint32_t(x), uint32_t(y)) = colour;
  }
}

osc::Frame SliderFrame(const char* surface, int top, int bottom, int left, int right) {
  osc::Frame frame;
  frame.useLocation = true;
  frame.top = float(top);
  frame.bottom = float(bottom);
  frame.left = float(left);
  frame.right = float(right);
  frame.surface = surface;
  return frame;
}

}  // namespace

ArgbPicture SliderBackground() {
  // Two cells: normal, then the pointer over it (a lighter rim round the groove).
  ArgbPicture p(kSliderWidth, kSliderHeight * 2, 0x00000000);
  for (int cell = 0; cell < 2; ++cell) {
    const int y = cell * kSliderHeight;
    const uint32_t rim = cell == 0 ? 0xFF606870 : 0xFFB0C0D0;
    FillRect(p, kGrooveLeft - 2, y + kGrooveTop - 2, kGrooveLeft + kGrooveLength + 2, y + kGrooveBottom + 2, rim);
    FillRect(p, kGrooveLeft, y + kGrooveTop, kGrooveLeft + kGrooveLength, y + kGrooveBottom, 0xFF181C20);
  }
  return p;
}

ArgbPicture SliderFill() {
  // Clear left of the groove, where the label stands: the fill starts at the slider's left.
  ArgbPicture p(kSliderWidth, kSliderHeight, 0x00000000);
  FillRect(p, kGrooveLeft, kGrooveTop, kGrooveLeft + kGrooveLength, kGrooveBottom, 0xFF3080E0);
  return p;
}

ArgbPicture SliderThumb() {
  ArgbPicture p(kThumbWidth, kThumbHeight, 0xFFE8E8E8);
  FillRect(p, 0, 0, kThumbWidth, 1, 0xFF808080);
  FillRect(p, 0, kThumbHeight - 1, kThumbWidth, kThumbHeight, 0xFF808080);
  FillRect(p, kThumbWidth / 2 - 1, 4, kThumbWidth / 2 + 1, kThumbHeight - 4, 0xFF808080);
  return p;
}

osc::Gizmo SliderGizmo(const char* type, const char* name, int x, int y, const char* caption) {
  osc::Gizmo g = PlacedGizmo(type, name, x, y, kSliderWidth, kSliderHeight);
  g.attributeSet = "SLIDER";
  g.captions[0] = caption;
  // 0 and 1: the groove (the thumb's travel) and the grab band; 2: unused while 5 is there;
  // 3 and 4: the value text's box; 5: where the label ends.
  g.offsets = {{kGrooveLeft, 4},
               {kGrooveLeft + kGrooveLength, 20},
               {0, 12},
               {kGrooveLeft + kGrooveLength + 16, 0},
               {kSliderWidth, kSliderHeight},
               {kGrooveLeft - 16, 12}};
  return g;
}

void SliderLayout(osc::Description& d) {
  osc::AttributeSet set;
  set.name = "SLIDER";
  set.sounds[0] = "Click";
  set.fonts[0] = "2003Tri14";
  set.fonts[1] = "2003Tri14";
  set.frames.push_back(SliderFrame(kSliderBackground, 0, kSliderHeight, 0, kSliderWidth));
  set.frames.push_back(SliderFrame(kSliderBackground, kSliderHeight, 2 * kSliderHeight, 0, kSliderWidth));
  set.frames.push_back(SliderFrame(kSliderFill, 0, kSliderHeight, 0, kSliderWidth));
  set.frames.push_back(SliderFrame(kSliderThumb, 0, kThumbHeight, 0, kThumbWidth));
  d.sets.push_back(set);

  // OPTIONS' volume is the music volume, the same value as the sound page's slider (a
  // generic slider there bound nothing and showed 0 % whatever the profile held).
  osc::Gizmo g = SliderGizmo("APP_Slider_Sound_MusicVolume", "VOLUME", 200, 380, "Music level");
  for (osc::Layer& layer : d.layers) {
    for (osc::Page& page : layer.pages) {
      if (page.name == "OPTIONS") page.gizmos.push_back(g);
    }
  }
}

}  // namespace demo_front_end
