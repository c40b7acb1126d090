// The game's own screens in the demo installation's front end: MAIN MENU becomes the game's
// (its title picture and a button to the players' page beside the toolkit's buttons), the
// players' page "2003_PLAYERS_GENERAL" on the normal layer and the new-profile popup
// "PROFILE ADD" on the MODAL layer, which a first start opens over it. The options-layout
// step adds them to the toolkit's description (tools/gen/step_game_screens.cpp).
#pragma once

#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/osc_writer.h"

namespace demo_front_end {

inline constexpr const char kGameTitlePicture[] = "GameTitle.tga";
inline constexpr int kGameTitleWidth = 400;
inline constexpr int kGameTitleHeight = 80;
inline constexpr const char kPlayersPage[] = "2003_PLAYERS_GENERAL";
inline constexpr const char kProfileAddPopup[] = "PROFILE ADD";
// The buttons the screens add (top-left corners on the virtual screen).
inline constexpr int kPlayersButtonX = 336;
inline constexpr int kPlayersButtonY = 250;
inline constexpr int kBackButtonX = 336;
inline constexpr int kBackButtonY = 450;
inline constexpr int kCloseButtonX = 336;
inline constexpr int kCloseButtonY = 320;

// The title banner (kGameTitleWidth x kGameTitleHeight): a dark blue band with a gold frame.
ArgbPicture GameTitlePicture();
// The game's pages added to the description: the attribute set "GAME TITLE", MAIN MENU's
// picture "GAME TITLE" and button "PLAYERS", the players' page with its heading and "BACK",
// and the new-profile popup with its heading and "CLOSE".
void GameScreensLayout(osc::Description& layout);
// The first page of that name (any case) on any layer; null when none.
osc::Page* FindPage(osc::Description& layout, const char* name);
// The screens' pictures into the options archive; false when one could not be made.
bool GameScreensPictures(MasWriter& archive);

}  // namespace demo_front_end
