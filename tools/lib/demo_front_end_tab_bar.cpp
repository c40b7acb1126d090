// The demo's tab bars: the tab picture (a plain light face, tinted by the bar's colours for
// each state), the attribute set "TABS" that gives the tabs their font, and a bar on
// MAIN MENU and on OPTIONS whose tree names both pages.
#include <string>
#include <vector>

#include "tools/lib/demo_front_end.h"

namespace demo_front_end {

namespace {

// The block's lines for one bar. The root opens "Options" when `autoSelect`.
std::vector<std::string> TabBarBlock(bool autoSelect) {
  std::vector<std::string> lines = {
      "TabWidth=" + std::to_string(kTabWidth),
      "TabHeight=" + std::to_string(kTabHeight),
      "TabSpaceHorizontal=" + std::to_string(kTabSpaceHorizontal),
      "TabSpaceVertical=" + std::to_string(kTabSpaceVertical),
      "ColorNotSelected_ARGB=(230, 48, 64, 96)",
      "ColorSelected_ARGB=(240, 240, 200, 72)",
      "ColorRollover_ARGB=(235, 96, 136, 208)",
      "RolloverPulseTime=0.75",
      std::string("Texture=\"") + kTabPicture + "\"",
      "TabFontScale=1.0",
      "TabFontColorNotSelected=(255, 220, 224, 232)",
      "TabFontColorSelected=(255, 24, 24, 24)",
      "TabFontColorRollover=(255, 255, 255, 255)",
      "Tab=\"Front End\"",
      "{",
  };
  if (autoSelect) lines.push_back("AutoSelectChild=\"Options\"");
  const char* const tabs[][2] = {{"Main Menu", "MAIN MENU"}, {"Options", "OPTIONS"}};
  for (const auto& tab : tabs) {
    lines.push_back(std::string("Tab=\"") + tab[0] + "\"");
    lines.push_back("{");
    lines.push_back(std::string("Page=\"") + tab[1] + "\"");
    lines.push_back("}");
  }
  lines.push_back("}");
  return lines;
}

}  // namespace

ArgbPicture TabPicture() {
  // One light grey that the state colours tint. Plain on purpose: overlay pictures follow the
  // player's texture detail (halved once per step below full), and a plain face looks the
  // same at every detail, so the front end reads alike before and after a session.
  return ArgbPicture(kTabWidth, kTabHeight, 0xFFD8D8D8);
}

void TabBarLayout(osc::Description& d) {
  osc::AttributeSet set;
  set.name = "TABS";
  set.fonts[0] = "2003Tri14";
  d.sets.push_back(set);

  osc::Gizmo g;
  g.type = "Generic_Tab_NavBar";
  g.name = "TABS";
  g.hasPosition = true;
  g.posX = float(kTabBarLeft);
  g.posY = float(kTabBarTop);
  g.attributeSet = "TABS";
  for (osc::Layer& layer : d.layers) {
    for (osc::Page& page : layer.pages) {
      // MAIN MENU comes first, while the OPTIONS page is not read yet: its bar's root opens
      // "Options" as the bar loads without going to a page that does not exist yet. The
      // OPTIONS bar names no such child, since opening it there would show OPTIONS as the
      // description loads.
      if (page.name == "MAIN MENU") {
        g.customData = TabBarBlock(true);
        page.gizmos.push_back(g);
      } else if (page.name == "OPTIONS") {
        g.customData = TabBarBlock(false);
        page.gizmos.push_back(g);
      }
    }
  }
}

}  // namespace demo_front_end
