/*
 * Builds the front end's base description and paints the pictures it draws with. ToolkitLayout
 * fills a description with fonts, attribute sets, two pages and a modal layer, then has the widget
 * layouts add to it. ToolkitPictures encodes the pictures under the names those sets and pages
 * use, so a rename or a new size on one side needs the same on the other. KeepLastPagePerName
 * settles a layout in which several pages share a name.
 */
#include "tools/lib/demo_front_end.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/fonts/raster_font.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/demo_front_end_lists.h"
#include "tools/lib/demo_front_end_select_box.h"

namespace demo_front_end {

// --- Pictures ----------------------------------------------------------------------------

namespace {

ArgbPicture MessagePanel() {
  ArgbPicture panel(512, 128, 0xFF303438);
  for (uint32_t y = 0; y < panel.height; ++y) {
    for (uint32_t x = 0; x < panel.width; ++x) {
      const bool edge = x < 4 || y < 4 || x >= panel.width - 4 || y >= panel.height - 4;
      if (edge) panel.At(x, y) = 0xFFA0A8B0;
    }
  }
  return panel;
}

ArgbPicture NoDropIcon() {
  ArgbPicture icon(32, 32, 0xFF000000);  // black: the keyed colour
  for (uint32_t i = 2; i < 29; ++i) {  // i + w stays within the 32 rows
    for (uint32_t w = 0; w < 3; ++w) {
      icon.At(i, i + w) = 0xFFE02020;
      icon.At(31 - i, i + w) = 0xFFE02020;
    }
  }
  return icon;
}

ArgbPicture TooltipBackground() {
  ArgbPicture panel(64, 32, 0xFF202020);
  for (uint32_t x = 0; x < panel.width; ++x) panel.At(x, 0) = panel.At(x, panel.height - 1) = 0xFFC0C0C0;
  for (uint32_t y = 0; y < panel.height; ++y) panel.At(0, y) = panel.At(panel.width - 1, y) = 0xFFC0C0C0;
  return panel;
}


// A dark vertical gradient with a chequered band across the middle.
ArgbPicture MenuBackground() {
  ArgbPicture picture(800, 600, 0xFF000000);
  for (uint32_t y = 0; y < 600; ++y) {
    // The shade runs from 16 at the top to 55 at the bottom. Even with the band's extra 24 to 28
    // each channel stays far below 255, which matters because they are shifted together unmasked
    // and an overflow would spill into the next colour.
    const uint32_t shade = 16 + y * 40 / 600;
    for (uint32_t x = 0; x < 800; ++x) {
      uint32_t r = shade / 2, g = shade / 2 + 4, b = shade + 8;
      if (y >= 200 && y < 248 && ((x / 24 + (y - 200) / 24) % 2 == 0)) {
        r += 24;
        g += 24;
        b += 28;
      }
      picture.At(x, y) = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  return picture;
}

// A plain panel for popups: grey with a light frame.
ArgbPicture PopupPanel() {
  ArgbPicture picture(800, 600, 0xFF2C3034);
  for (uint32_t y = 0; y < 600; ++y) {
    for (uint32_t x = 0; x < 800; ++x) {
      if (x < 6 || y < 6 || x >= 794 || y >= 594) picture.At(x, y) = 0xFF8C949C;
    }
  }
  return picture;
}

// The options page's picture: a chequered flag.
ArgbPicture OptionsBadge() {
  ArgbPicture picture(160, 80, 0xFFFFFFFF);
  for (uint32_t y = 0; y < 80; ++y) {
    for (uint32_t x = 0; x < 160; ++x) {
      if ((x / 20 + y / 20) % 2 == 1) picture.At(x, y) = 0xFF101010;
    }
  }
  return picture;
}

}  // namespace

// One cell per state, top to bottom: a face with a one-pixel rim; down looks pressed in
// (dark rim on top and left), over is lit, disabled grey.
ArgbPicture ButtonSheet() {
  ArgbPicture sheet(kButtonWidth, kButtonHeight * kButtonStates, 0xFF000000);
  struct Look {
    uint32_t face, light, dark;
  };
  // The rows stand in the order of the sheet's states. The two pressed rows swap light and dark,
  // so the same rim code below draws a sunken button.
  const Look looks[kButtonStates] = {{0xFF20406C, 0xFF6088C0, 0xFF0C1828},
                                     {0xFF183254, 0xFF0C1828, 0xFF6088C0},
                                     {0xFF3060A0, 0xFFA0C8F0, 0xFF10243C},
                                     {0xFF285490, 0xFF10243C, 0xFFA0C8F0},
                                     {0xFF404448, 0xFF686C70, 0xFF282A2C}};
  for (int s = 0; s < kButtonStates; ++s) {
    const Look& look = looks[s];
    for (int y = 0; y < kButtonHeight; ++y) {
      for (int x = 0; x < kButtonWidth; ++x) {
        uint32_t colour = look.face;
        if (y < 2 || x < 2) colour = look.light;
        // Tested after the light rim, so dark wins in the two corners where both apply, top right
        // and bottom left.
        if (y >= kButtonHeight - 2 || x >= kButtonWidth - 2) colour = look.dark;
        sheet.At(uint32_t(x), uint32_t(s * kButtonHeight + y)) = colour;
      }
    }
  }
  return sheet;
}

// The title card: the game's name in the front end's 24-pixel face, drawn three times
// the size, centred over a dark gradient.
ArgbPicture TitleCard() {
  ArgbPicture card(800, 600, 0xFF000000);
  for (uint32_t y = 0; y < 600; ++y) {
    const uint32_t b = 20 + y * 60 / 600;
    for (uint32_t x = 0; x < 800; ++x) card.At(x, y) = 0xFF000000u | ((b / 3) << 16) | ((b / 2) << 8) | b;
  }
  fonts::FaceRequest request;
  request.face = "ARIAL";
  request.pixelHeight = 24;
  std::unique_ptr<fonts::RasterFont> font = fonts::RasterFont::Open(request);
  // Without the font the result is an empty picture, so a caller has to check its size before
  // encoding it.
  if (font == nullptr) return ArgbPicture();
  const char* name = "VORTREK";
  constexpr int kZoom = 3;
  // The first pass only adds up the glyph widths, since the surface must be allocated before
  // anything is drawn. The second pass steps the pen by the same extents.
  int width = 0;
  for (const char* c = name; *c != '\0'; ++c) {
    fonts::CharExtent extent;
    font->Extent(static_cast<uint8_t>(*c), &extent);
    width += extent.width;
  }
  const int height = font->LineHeight();
  std::vector<uint8_t> text(static_cast<size_t>(std::max(width, 1)) * height * 4, 0);
  const fonts::Surface32 target{text.data(), std::max(width, 1), height, std::max(width, 1) * 4};
  int pen = 0;
  for (const char* c = name; *c != '\0'; ++c) {
    fonts::CharExtent extent;
    font->Extent(static_cast<uint8_t>(*c), &extent);
    // White on black makes a pixel's bytes equal to how far the glyph covers it, and the blend
    // below reads them as coverage.
    font->DrawOpaque(static_cast<uint8_t>(*c), pen, 0, 0xFFFFFF, 0x000000, target);
    pen += extent.width;
  }
  // The zoomed text has to fit the card: at three times the size, a name may measure at most 266
  // pixels across.
  const int x0 = (800 - width * kZoom) / 2, y0 = (600 - height * kZoom) / 2;
  for (int y = 0; y < height * kZoom; ++y) {
    for (int x = 0; x < width * kZoom; ++x) {
      const uint32_t cover = text[(static_cast<size_t>(y / kZoom) * target.width + x / kZoom) * 4];
      if (cover == 0) continue;
      uint32_t& px = card.At(uint32_t(x0 + x), uint32_t(y0 + y));
      // Gold blended over the gradient by the coverage.
      const uint32_t gold[3] = {0xF0, 0xC0, 0x40};
      uint32_t out = 0xFF000000u;
      for (int ch = 0; ch < 3; ++ch) {
        const uint32_t under = (px >> (16 - 8 * ch)) & 0xFF;
        // The weights add up to 255, so a result stays within its byte. Red over an underlying 20
        // at coverage 128 gives (20 * 127 + 240 * 128) / 255 = 130.
        out |= ((under * (255 - cover) + gold[ch] * cover) / 255) << (16 - 8 * ch);
      }
      px = out;
    }
  }
  return card;
}

// --- The description ---------------------------------------------------------------------

osc::Gizmo Button(const char* name, const char* caption, int x, int y,
                  std::vector<std::pair<std::string, std::string>> release) {
  osc::Gizmo g = PlacedGizmo("Generic_Button_Normal", name, x, y, kButtonWidth, kButtonHeight);
  g.attributeSet = "BUTTON";
  g.captions[0] = caption;
  // Every button acts on its release: a press dragged off it does nothing.
  g.actions.push_back(osc::ActionBlock{"RELEASE", std::move(release)});
  return g;
}

osc::Gizmo Label(const char* type, const char* name, const char* caption, int x, int y, int w, int h) {
  osc::Gizmo g = PlacedGizmo(type, name, x, y, w, h);
  g.attributeSet = "LABEL";
  g.captions[0] = caption;
  return g;
}

void ToolkitLayout(osc::Description& d) {
  // Fonts, sets and layers are assigned whole below, while the archive list only gains an entry.
  // This has to run before other code adds to those three, or the additions are lost.
  d.archives.push_back("Options.mas");
  osc::Font small;
  small.name = "2003Tri14";
  osc::Font large;
  large.name = "2003Euro24";
  // The button's lit and disabled captions: the small font in other colours.
  osc::Font lit = small;
  // A copy under a new name has to say which file holds its glyphs, since no picture is stored
  // under that name. The disabled font then inherits the file and the colour flag from this one.
  lit.name = "ButtonLit";
  lit.file = "2003Tri14.TGA";
  lit.hasColour = true;
  lit.r = 255, lit.g = 216, lit.b = 96;
  osc::Font off = lit;
  off.name = "ButtonOff";
  off.r = off.g = off.b = 128;
  d.fonts = {small, large, lit, off};

  osc::AttributeSet button;
  button.name = "BUTTON";
  button.sounds[0] = "Click";
  button.sounds[1] = "Release";
  button.sounds[2] = "Focus";
  button.fonts[0] = "2003Tri14";
  button.fonts[1] = "ButtonLit";
  button.fonts[2] = "ButtonLit";
  button.fonts[3] = "ButtonOff";
  // Frame s covers the rows from s * kButtonHeight up to the next frame's top, in the order
  // ButtonSheet paints the states. Reordering one without the other would show the wrong face.
  for (int s = 0; s < kButtonStates; ++s) {
    osc::Frame frame;
    frame.useLocation = true;
    frame.top = float(s * kButtonHeight);
    frame.bottom = float((s + 1) * kButtonHeight);
    frame.left = 0;
    frame.right = float(kButtonWidth);
    frame.surface = kButtonSheet;
    button.frames.push_back(frame);
  }
  osc::AttributeSet label;
  label.name = "LABEL";
  label.fonts[0] = "2003Euro24";
  osc::AttributeSet badge;
  badge.name = "BADGE";
  osc::Frame badgeFrame;
  badgeFrame.useLocation = true;
  badgeFrame.bottom = 80;
  badgeFrame.right = 160;
  badgeFrame.surface = kOptionsBadge;
  badge.frames.push_back(badgeFrame);
  d.sets = {button, label, badge};

  osc::Layer normal;
  normal.name = "MAIN";
  osc::Page menu;
  menu.name = "MAIN MENU";
  menu.surface = kMenuBackground;
  menu.gizmos.push_back(Label("Generic_Text_Align_Center", "TITLE", "Vortrek", 200, 120, 400, 40));
  menu.gizmos.push_back(Button("OPTIONS", "Options", 336, 300, {{"DO_PAGE", "OPTIONS"}}));
  // The menu's one way out is the game's "Exit" with its confirmation (the race-weekend
  // layout's); the toolkit's own quit action would be a second button doing the same.
  osc::Page options;
  options.name = "OPTIONS";
  options.surface = kMenuBackground;
  options.gizmos.push_back(Label("Generic_Text_Align_Center", "HEADING", "Options", 200, 120, 400, 40));
  osc::Gizmo picture;
  picture.type = "Generic_Static_Picture";
  picture.name = "BADGE";
  picture.hasPosWH = true;
  picture.x = 320;
  picture.y = 260;
  picture.w = 160;
  picture.h = 80;
  picture.attributeSet = "BADGE";
  options.gizmos.push_back(picture);
  options.gizmos.push_back(Button("BACK", "Back", 336, 450, {{"DO_LAST_PAGE", ""}}));
  normal.pages = {menu, options};

  // The popups' layer; the layouts below put their confirmations on it.
  osc::Layer modal;
  modal.type = "MODAL";
  modal.name = "POPUPS";

  // The layers are copied here, so a later change to normal or modal would not reach the
  // description. The widget layouts that follow receive it with its pages, sets and popup layer in
  // place.
  d.layers = {normal, modal};
  SliderLayout(d);
  ListBoxLayout(d);
  TextWidgetsLayout(d);
  SpinBoxLayout(d);
  TabBarLayout(d);
  ListsLayout(d);
  MovieLayout(d);
  d.doPage = "MAIN MENU";
  d.systemFont = "2003Tri14";
}

bool AddArchivePictures(MasWriter& mas, const std::vector<ArchivePicture>& pictures) {
  for (const ArchivePicture& p : pictures) {
    // Empty bytes count as a picture that could not be made. Those before it are already in the
    // archive when this returns false.
    if (p.bytes.empty()) return false;
    std::string upper = p.name;
    // Names are stored in capitals, so Savingreplay0000.tga goes in as SAVINGREPLAY0000.TGA. Only
    // a to z change, whatever the locale.
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    mas.AddCompressed(upper, p.bytes);
  }
  return true;
}

bool ToolkitPictures(MasWriter& mas) {
  const ArgbPicture small = PaintRasterBitmapFont(14);
  const ArgbPicture large = PaintRasterBitmapFont(24);
  // Checked before any encoding: a width of zero means the face could not be painted, and nothing
  // has been added to the archive yet.
  if (small.width == 0 || large.width == 0) return false;
  const std::vector<ArchivePicture> pictures = {
      {"2003Tri14.TGA", WriteTga(small, 32, false)},
      {"2003Euro24.TGA", WriteTga(large, 32, false)},
      {"ToolTip_bg_01.tga", WriteTga(TooltipBackground(), 32, false)},
      {"Savingreplay0000.tga", WriteTga(MessagePanel(), 32, true)},
      {"NoDropIcon0000.bmp", WriteBmp(NoDropIcon(), 24)},
      {kButtonSheet, WriteTga(ButtonSheet(), 32, false)},
      {kMenuBackground, WriteTga(MenuBackground(), 32, false)},
      {kPopupPanel, WriteTga(PopupPanel(), 32, false)},
      {kOptionsBadge, WriteTga(OptionsBadge(), 32, false)},
      {kSliderBackground, WriteTga(SliderBackground(), 32, false)},
      {kSliderFill, WriteTga(SliderFill(), 32, false)},
      {kSliderThumb, WriteTga(SliderThumb(), 32, false)},
      {kInputBoxPicture, WriteTga(InputBoxBackground(), 32, false)},
      {kSpinBoxStrip, WriteTga(SpinBoxStrip(), 32, false)},
      {kSpinBoxMenu, WriteTga(SpinBoxMenu(), 32, false)},
      {kTabPicture, WriteTga(TabPicture(), 32, false)},
  };
  if (!AddArchivePictures(mas, pictures)) return false;
  return ListBoxPictures(mas) && ListsPictures(mas);
}

// Names match without regard to case, across all layers. The last page of a name supplies the
// content, but the first one's layer and position are kept: from MENU, OPTIONS, menu, the third
// page is copied over the first and then removed, leaving menu, OPTIONS.
void KeepLastPagePerName(osc::Description& layout) {
  // These pointers stay valid because no page list changes until the final loop, which no longer
  // uses them.
  std::vector<osc::Page*> pages;
  for (osc::Layer& layer : layout.layers) {
    for (osc::Page& page : layer.pages) pages.push_back(&page);
  }
  const auto same = [](const osc::Page* a, const osc::Page* b) { return strcasecmp(a->name.c_str(), b->name.c_str()) == 0; };
  std::vector<bool> dropped(pages.size(), false);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (dropped[i]) continue;
    size_t last = i;
    for (size_t j = i + 1; j < pages.size(); ++j) {
      if (same(pages[i], pages[j])) {
        last = j;
        dropped[j] = true;
      }
    }
    if (last != i) *pages[i] = *pages[last];
  }
  size_t n = 0;
  for (osc::Layer& layer : layout.layers) {
    std::vector<osc::Page> kept;
    for (osc::Page& page : layer.pages) {
      // The counter walks the pages in the order they were gathered above, so both loops must
      // visit layers and pages alike, and it has to advance for dropped pages too.
      if (!dropped[n++]) kept.push_back(std::move(page));
    }
    layer.pages = std::move(kept);
  }
}

}  // namespace demo_front_end
