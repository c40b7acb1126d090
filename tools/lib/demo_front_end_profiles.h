// The demo's profile screens: the players' page shows the current profile's details and
// icon with buttons to add and delete profiles; the new-profile popup takes a name and three details;
// a taken or unusable name opens the "profile exists" popup; deleting asks first; the forced
// new-profile popup (its own layer) has only its Add button; MAIN MENU carries an unseen
// button that opens the forced popup while a first start still needs a profile. The profile icons
// lie in the options folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/lib/image_writer.h"
#include "tools/lib/osc_writer.h"

namespace demo_front_end {

inline constexpr const char kProfileExistsPopup[] = "PROFILE EXISTS PAGE";
inline constexpr const char kProfileExistsMessage[] = "PROFILE EXISTS MESSAGE";
inline constexpr const char kProfileDeletePopup[] = "PROFILE DELETE CONFIRM";
inline constexpr const char kForcedProfileLayer[] = "ADD PROFILE FORCED";
inline constexpr const char kForcedProfilePopup[] = "POPUP_ADDPROFILE_FORCED";
inline constexpr const char kDefaultProfileIcon[] = "ProfileIcon_DFT.bmp";
// The fields of the new-profile popups: (x, y) of the first, each next one kProfileFieldStep
// lower, above the popup's heading; the popups' Add (left of their Close) and the delete
// popup's Keep; the players' page's Add and Delete buttons.
inline constexpr int kProfileFieldX = 200, kProfileFieldY = 60, kProfileFieldStep = 40;
// Each input's words stand left of it: this wide, ending this far before the input.
inline constexpr int kFieldLabelWidth = 140, kFieldLabelGap = 10;
inline constexpr int kAddProfileX = 176, kAddProfileY = 320;
inline constexpr int kCancelProfileX = 496, kCancelProfileY = 320;
inline constexpr int kPlayersAddX = 136, kPlayersAddY = 450;
// The players' page, top to bottom below its heading: the profile list, the profile chooser,
// the three detail fields, the icon, then Add, Back and Delete on one row.
inline constexpr int kPlayersChooserY = 290;
inline constexpr int kPlayersFieldY = 320, kPlayersFieldStep = 32;
inline constexpr int kProfileIconX = 280, kProfileIconY = 416;
inline constexpr int kPlayersDeleteX = 536, kPlayersDeleteY = 450;

// Adds the profile screens to a description that already holds the game's screens.
void ProfileScreensLayout(osc::Description& layout);
// The icons (file name under the options folder, 24-bit BMP bytes), the default first.
std::vector<std::pair<std::string, std::vector<uint8_t>>> ProfileIconFiles();

}  // namespace demo_front_end
