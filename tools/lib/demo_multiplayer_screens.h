// The multiplayer pages in the demo front end: MAIN MENU's "Multiplayer" button, the lobby
// (local network) and internet pages with the game list, its column headings and sort
// buttons, Refresh, Stop, Join, Add Server and the status read-outs; game creation, the host's
// car, track and rules pages, the client's car page, the host's and the client's monitors
// with the grids, chat and votes, the rules table and the leave confirmation; the track
// change, the password popup, the automatic join's wait and failure pages and the quick-chat
// page. Every page fits the 800 x 600 virtual screen with no gizmo over another, and every
// input, list and read-out has a caption, a dictionary key (MultiplayerDictionaryLines).
#pragma once

#include <vector>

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
// Escape on a monitor opens it: "Leave the session?", Yes leaves, No drops the popup.
inline constexpr const char kMultiplayerLeavePopup[] = "MULTI LEAVE CONFIRM";

// A caption key of the pages and its display text in the demo's dictionary.
struct DictionaryWord {
  const char* key;
  const char* text;
};
// The keys the pages' captions use, each with its text.
const std::vector<DictionaryWord>& MultiplayerDictionaryLines();

// Adds the pages (a page there already keeps its gizmos), the popups, MAIN MENU's button and
// the attribute set "LISTBOX SHORT" (the list look, kListWidth x 120).
void MultiplayerScreensLayout(osc::Description& layout);

}  // namespace demo_front_end
