// The HUD's pages, banners, driving HUD and font-colour element.
#pragma once

#include <memory>

#include "presentation/hud_pages.h"

// The elements of a game mode; null where the element does not exist in it.
std::unique_ptr<HudElement> MakeHudPage(int index, int gameMode);
std::unique_ptr<HudElement> MakeHudBanner(int index);
std::unique_ptr<HudElement> MakeDrivingHud(int variant, int gameMode);
std::unique_ptr<HudElement> MakeFontColourElement();

// Page 4's gap text: "+%.3f", "+%d:%06.3f" over a minute, "+%d LAP"/"+%d LAPS" laps down.
void FormatRunningOrderGap(float seconds, int laps, char* out, size_t n);
