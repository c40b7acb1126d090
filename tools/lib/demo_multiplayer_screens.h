// The multiplayer pages in the demo front end: MAIN MENU's "Multiplayer" button, the lobby
// (local network) and internet pages with the game list, its sort buttons, Refresh, Stop,
// Join, Add Server and the status read-outs; game creation, the rules page, the host's and
// the client's monitors with the grids, chat and votes; the track change, the password
// popup, the automatic join's wait and failure pages and the quick-chat page.
#pragma once

#include "tools/lib/osc_writer.h"

namespace demo_front_end {

inline constexpr const char kMultiplayerButtonName[] = "MULTIPLAYER";
// MAIN MENU's button to the lobby (virtual screen corner).
inline constexpr int kMultiplayerButtonX = 496, kMultiplayerButtonY = 400;
// The pages the generator adds, in the order it adds them.
inline constexpr const char* kMultiplayerPages[] = {
    "MPLOBBY",          "MPINTERNET",       "MULTIPLAYER_CREATEGAME",       "MPRULESSETTINGS",
    "MP HOST TRACK SELECT", "VEHICLE SELECT", "CLIENT VEHICLE SELECT",      "2003_MULTI_HOST_MONITOR",
    "2003_MULTI_CLIENT_MONITOR", "2003_MULTI_HOST_CHANGE_TRACK", "AutoJoin Wait Page", "AutoJoin Failure Page",
    "MP QUICK CHAT"};
inline constexpr const char kMultiplayerPasswordPopup[] = "MULTI CLIENT PASSWORD ENTRY";

// Adds the pages (a page there already keeps its gizmos) and MAIN MENU's button.
void MultiplayerScreensLayout(osc::Description& layout);

}  // namespace demo_front_end
