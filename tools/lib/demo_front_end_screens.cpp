/*
 * Builds the game's title banner, players' page and new-profile popup on top of a toolkit
 * description. GameScreensLayout looks up the main layer, MAIN MENU and the modal layer without
 * regard to case, creates whichever is absent, then appends to them. The layout names
 * kGameTitlePicture as a frame's surface and GameScreensPictures writes the pixels under that same
 * name, so both are needed. Run the layout before ProfileScreensLayout, which adds fields only to
 * pages it finds.
 */
#include "tools/lib/demo_front_end_screens.h"

#include <strings.h>

#include <cstdint>
#include <vector>

#include "tools/lib/demo_front_end.h"

namespace demo_front_end {

ArgbPicture GameTitlePicture() {
  constexpr uint32_t kFrame = 4;
  ArgbPicture picture(kGameTitleWidth, kGameTitleHeight, 0xFF000000);
  for (uint32_t y = 0; y < picture.height; ++y) {
    // Lighter towards the middle row.
    const uint32_t middle = picture.height / 2;
    const uint32_t distance = y > middle ? y - middle : middle - y;
    // distance never exceeds middle, so the unsigned subtraction cannot wrap; multiplying first
    // keeps the gradient from rounding away. At height 80, row 0 gives 0x30 and row 40 gives 0x90,
    // which becomes 0xFF244890 below.
    const uint32_t blue = 0x90 - distance * 0x60 / middle;
    for (uint32_t x = 0; x < picture.width; ++x) {
      const bool frame = x < kFrame || y < kFrame || x >= picture.width - kFrame || y >= picture.height - kFrame;
      picture.At(x, y) = frame ? 0xFFF0C040 : (0xFF000000u | (blue / 4) << 16 | (blue / 2) << 8 | blue);
    }
  }
  return picture;
}

namespace {

osc::Layer* FindLayer(osc::Description& d, const char* name) {
  for (osc::Layer& layer : d.layers) {
    if (strcasecmp(layer.name.c_str(), name) == 0) return &layer;
  }
  return nullptr;
}

}  // namespace

// The result points into a layer's page vector, so adding pages to that layer, or layers to the
// description, can invalidate it.
osc::Page* FindPage(osc::Description& d, const char* name) {
  for (osc::Layer& layer : d.layers) {
    for (osc::Page& page : layer.pages) {
      if (strcasecmp(page.name.c_str(), name) == 0) return &page;
    }
  }
  return nullptr;
}

void GameScreensLayout(osc::Description& d) {
  osc::AttributeSet title;
  title.name = "GAME TITLE";
  osc::Frame frame;
  frame.useLocation = true;
  frame.bottom = float(kGameTitleHeight);
  frame.right = float(kGameTitleWidth);
  frame.surface = kGameTitlePicture;
  title.frames.push_back(frame);
  d.sets.push_back(title);

  osc::Layer* normal = FindLayer(d, "MAIN");
  if (normal == nullptr) {
    d.layers.emplace_back();
    d.layers.back().name = "MAIN";
    normal = &d.layers.back();
  }
  // MAIN MENU keeps what the toolkit shows there; the banner goes under its title.
  osc::Page* menu = FindPage(d, "MAIN MENU");
  if (menu == nullptr) {
    normal->pages.emplace_back();
    normal->pages.back().name = "MAIN MENU";
    menu = &normal->pages.back();
  }
  osc::Gizmo banner = PlacedGizmo("Generic_Static_Picture", "GAME TITLE", (800 - kGameTitleWidth) / 2, 100,
                                  kGameTitleWidth, kGameTitleHeight);
  banner.attributeSet = "GAME TITLE";
  menu->gizmos.insert(menu->gizmos.begin(), banner);
  menu->gizmos.push_back(Button("PLAYERS", "Players", kPlayersButtonX, kPlayersButtonY, {{"DO_PAGE", kPlayersPage}}));

  osc::Page players;
  players.name = kPlayersPage;
  // Read before normal->pages grows below, since menu may point into that same vector.
  players.surface = menu->surface;
  players.gizmos.push_back(Label("Generic_Text_Align_Center", "HEADING", "Players", 200, 120, 400, 40));
  players.gizmos.push_back(Button("BACK", "Back", kBackButtonX, kBackButtonY, {{"DO_LAST_PAGE", ""}}));
  normal->pages.push_back(players);

  osc::Layer* modal = nullptr;
  for (osc::Layer& layer : d.layers) {
    // With several MODAL layers the last one wins. Adding a layer below can move d.layers, so
    // normal and menu must not be used after this search.
    if (strcasecmp(layer.type.c_str(), "MODAL") == 0) modal = &layer;
  }
  if (modal == nullptr) {
    d.layers.emplace_back();
    d.layers.back().type = "MODAL";
    d.layers.back().name = "POPUPS";
    modal = &d.layers.back();
  }
  osc::Page add;
  add.name = kProfileAddPopup;
  add.surface = kPopupPanel;
  add.escTarget = "CLOSE";
  add.gizmos.push_back(Label("Generic_Text_Align_Center", "QUESTION", "New profile", 200, 220, 400, 40));
  add.gizmos.push_back(Button("CLOSE", "Close", kCloseButtonX, kCloseButtonY, {{"DROP_POPUPS", ""}}));
  modal->pages.push_back(add);
}

bool GameScreensPictures(MasWriter& archive) {
  return AddArchivePictures(archive, {{kGameTitlePicture, WriteTga(GameTitlePicture(), 32, false)}});
}

}  // namespace demo_front_end
