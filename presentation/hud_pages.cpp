// HudPages, least form: the driving HUD's shown state.
#include "presentation/hud_pages.h"

HudPages& GetHudPages() {
  static HudPages pages;
  return pages;
}
