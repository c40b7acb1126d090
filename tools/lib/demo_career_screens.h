// The career's and the paint shop's screens in the demo front end: MAIN MENU's Career button,
// the career's start page, its main page (bank, reputation, next race, standings, messages
// and the links), the sponsors, research, cars, statistics and season-summary pages, the
// paint shop with its choosers, colour buttons and the car's picture, and the popups (the
// confirmations, the colour picker with its colour field, the two error pages). The colour
// field is drawn from the same function the picker reads a click with.
#pragma once

#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/osc_writer.h"

namespace demo_front_end {

inline constexpr const char kCareerStartPage[] = "2003_CAREER_START";
inline constexpr const char kCareerMainPage[] = "2003_CAREER_MAIN";
inline constexpr const char kCareerSponsorsPage[] = "2003_CAREER_SPONSORS";
inline constexpr const char kCareerResearchPage[] = "2003_CAREER_RESEARCH";
inline constexpr const char kCareerCarsPage[] = "2003_CAREER_CARS";
inline constexpr const char kCareerStatsPage[] = "2003_CAREER_STATISTICS";
inline constexpr const char kCareerPostSeasonPage[] = "2003_CAREER_POSTSEASON_SUMMARY";
inline constexpr const char kPaintShopPage[] = "2003_CAREER_PAINT_SHOP";
inline constexpr const char kCareerFundsError[] = "2003_CAREER_ERROR_FUNDS";
inline constexpr const char kCareerSponsorError[] = "2003_CAREER_ERROR_SPONSOR";
inline constexpr const char kColourPickerPopup[] = "2003_CAREER_COLOUR_PICKER";

// MAIN MENU's Career button (top-left corner), left of Exit.
inline constexpr int kCareerButtonX = 176, kCareerButtonY = 400;

// The colour field picture (kColourFieldWidth x kColourFieldHeight) and where the picker
// shows it.
inline constexpr const char kColourFieldPicture[] = "ColourField.tga";
inline constexpr int kColourFieldWidth = 256, kColourFieldHeight = 128;
inline constexpr int kColourFieldX = 272, kColourFieldY = 200;

ArgbPicture ColourFieldPicture();
// The pages, popups and attribute sets added to the description.
void CareerScreensLayout(osc::Description& layout);
// The colour field into the options archive; false when it could not be written.
bool CareerScreensPictures(MasWriter& archive);

}  // namespace demo_front_end
