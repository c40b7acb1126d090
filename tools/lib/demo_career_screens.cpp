/*
 * Builds the career and paint-shop pages as plain data and adds them to a front-end description.
 * CareerScreensLayout drives the work: it registers list looks and attribute sets, hangs buttons
 * on pages that already exist, has one builder fill each new page, then pushes the popups onto the
 * modal layer. Pages are joined by strings, so a DO_PAGE action has to give the name under which
 * its target was registered. ListSizes is shared by the layout and by CareerScreensPictures, which
 * keeps the list looks and their pictures on the same set of sizes.
 */
#include "tools/lib/demo_career_screens.h"

#include <string>
#include <utility>
#include <vector>

#include "frontend/screens/colour_field.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_front_end_screens.h"
#include "tools/lib/demo_front_end_select_box.h"
#include "tools/lib/demo_race_weekend_screens.h"

namespace demo_front_end {

namespace {

// These names tie a gizmo to its attribute set. The first two sets are pushed in
// CareerScreensLayout; kBoxSet and kInputSet are just referred to here, so they have to match the
// names of sets the description gets elsewhere.
constexpr char kTextSet[] = "CAREER TEXT";
constexpr char kFieldSet[] = "COLOUR FIELD";
constexpr char kBoxSet[] = "OPTION SPINBOX";
constexpr char kInputSet[] = "INPUTBOX";

// The middle of the pages' bottom row, and the main page's column of links.
constexpr int kMiddleX = 336;
constexpr int kLinkX = 640, kLinkY = 170, kLinkStep = 44;

// The height is fixed at 20 pixels, which fits the 25-pixel row step the read-outs use. Read-outs
// pass an empty caption, so the description itself holds no words for them.
osc::Gizmo Text(const char* type, const char* name, const char* caption, int x, int y, int w = 280) {
  osc::Gizmo g = PlacedGizmo(type, name, x, y, w, 20);
  g.attributeSet = kTextSet;
  g.captions[0] = caption;
  return g;
}

// A caption on the left and the read-out of that type beside it.
void Readout(std::vector<osc::Gizmo>& page, const char* type, const char* caption, int x, int y) {
  // The label is named after the type with " LABEL" added, so the two gizmos of a pair keep
  // different names on the page. With x = 20 the label covers 20 to 170 and the value 180 to 380;
  // at x = 420 the value ends at 780.
  page.push_back(Text("Generic_Text_Align_Left", (std::string(type) + " LABEL").c_str(), caption, x, y, 150));
  page.push_back(Text(type, type, "", x + 160, y, 200));
}

// The career pages' lists, each drawn in the list look of its own size.
const std::vector<std::pair<int, int>>& ListSizes() {
  // Each List call in the page builders uses a width and height from this table. A list given a
  // new size needs its pair added here too, or neither the layout nor the pictures made from this
  // table will cover it.
  static const std::vector<std::pair<int, int>> sizes = {{290, 220}, {300, 220}, {370, 120}, {480, 140},
                                                         {380, 120}, {760, 110}, {370, 220}, {400, 300}};
  return sizes;
}

// A list of that size with its rows' column starts (CAPTION2; the rows are the list's width
// less 30 pixels: the bar column and a margin each side).
osc::Gizmo List(const char* type, int x, int y, int w, int h, const char* columns = "") {
  // The type doubles as the gizmo's name, so a page should hold one list of each type. The size
  // picks the look through SizedList, so w and h must be a pair from ListSizes.
  osc::Gizmo g = SizedList(type, type, x, y, w, h);
  g.captions[1] = columns;
  return g;
}

// The lists' columns: standings (place, driver, points) in the main page's list and the
// season's summary; sponsors (name, income, races left, placements); offers (name, income,
// races); research (item, state, time); cars (name, four ratings, value); statistics (year,
// starts, poles, wins, top 5, top 10, average start and finish); awards (award, count,
// money); the schedule (event, venue, fee).
constexpr char kStandingsColumns[] = "0L4 44L4 200";
// For the 400-pixel list of the season summary: its rows are 400 - 30 = 370 pixels wide, so points
// starting at 300 have 70 left. The narrower version serves the 290-pixel list, where 260 - 200
// leaves 60.
constexpr char kWideStandingsColumns[] = "0L4 50L4 300";
constexpr char kSponsorColumns[] = "0L4 110L4 190L4 220";
constexpr char kOfferColumns[] = "0L4 150L4 260";
constexpr char kResearchColumns[] = "0L4 180L4 300";
constexpr char kCarColumns[] = "0L4 110L4 145L4 180L4 215L4 250";
// Eight starts for eight columns, made for the 760-pixel list: its rows are 730 wide, so the last
// column has 730 - 600 = 130 pixels. Changing the list's width means checking these starts again.
constexpr char kStatisticColumns[] = "0L4 80L4 160L4 240L4 320L4 400L4 480L4 600";
constexpr char kAwardColumns[] = "0L4 140L4 200";
constexpr char kScheduleColumns[] = "0L4 130L4 260";

osc::Gizmo Box(const char* type, int x, int y) {
  osc::Gizmo g = PlacedGizmo(type, type, x, y, kSpinBoxWidth, kSpinArrowSize);
  g.attributeSet = kBoxSet;
  // The two points are opposite corners of the middle part, between a square of kSpinArrowSize at
  // each end. The box is exactly kSpinArrowSize high, so the middle takes its full height.
  g.offsets = {{kSpinArrowSize, 0}, {kSpinBoxWidth - kSpinArrowSize, kSpinArrowSize}};
  return g;
}

// The caption is 110 wide and the box starts at x + 120, which leaves a 10-pixel gap. The caption
// sits 2 pixels lower than the box's top edge.
void LabelledBox(std::vector<osc::Gizmo>& page, const char* type, const char* caption, int x, int y) {
  page.push_back(Text("Generic_Text_Align_Left", (std::string(type) + " LABEL").c_str(), caption, x, y + 2, 110));
  page.push_back(Box(type, x + 120, y));
}

osc::Gizmo Picture(const char* type, const char* set, int x, int y, int w, int h) {
  osc::Gizmo g = PlacedGizmo(type, type, x, y, w, h);
  g.attributeSet = set;
  return g;
}

osc::Gizmo Input(const char* type, int x, int y) {
  osc::Gizmo g = PlacedGizmo(type, type, x, y, kInputBoxWidth, kInputBoxHeight);
  g.attributeSet = kInputSet;
  // The text area is inset by 8 pixels at the left and right and by 4 at the top and bottom, so it
  // follows the box when the size constants change.
  g.offsets = {{8, 4}, {kInputBoxWidth - 8, kInputBoxHeight - 4}};
  return g;
}

// A confirmation whose Yes commits (the game's button) and then closes the popup.
osc::Page Popup(const char* name, const char* question, const char* yesType) {
  osc::Page page = Confirm(name, question, yesType);
  // The YES button is found by its name, and its whole action list is replaced, so whatever
  // Confirm put there is gone. The commit itself hangs on yesType; the description adds just the
  // closing of the popup. If Confirm named that button differently, the loop would quietly change
  // nothing.
  for (osc::Gizmo& g : page.gizmos) {
    if (g.name == "YES") g.actions = {osc::ActionBlock{"RELEASE", {{"DROP_POPUPS", ""}}}};
  }
  return page;
}

// A message popup with OK.
osc::Page Notice(const char* name, const char* message) {
  osc::Page page;
  page.name = name;
  page.surface = kPopupPanel;
  // Enter and Escape both point to OK, the popup's one button, so either key leads to the same
  // action.
  page.enterTarget = "OK";
  page.escTarget = "OK";
  page.gizmos.push_back(Label("Generic_Text_Align_Center", "MESSAGE", message, 100, 220, 600, 40));
  page.gizmos.push_back(Button("OK", "OK", 336, 320, {{"DROP_POPUPS", ""}}));
  return page;
}

// No release action is passed, so the page to return to is not named here; the button's type
// stands for that. The sponsors, research, cars and statistics pages share this button.
osc::Gizmo Back() { return GameButton("APP_Button_CareerSettingsBack", "BACK", "Back", kLeftX, kRowY); }

// New Career and Resume carry no DO_PAGE of their own, unlike Delete and Back. Delete merely opens
// the confirmation, whose Yes button has the type that deletes.
void StartPage(osc::Page& page) {
  LabelledBox(page.gizmos, "APP_SpinBox_CareerSeasonLength", "Season", 220, 250);
  page.gizmos.push_back(GameButton("APP_Button_CareerStart", "NEW CAREER", "New Career", 256, 320));
  page.gizmos.push_back(GameButton("APP_Button_CareerResume", "RESUME", "Resume", 416, 320));
  page.gizmos.push_back(Button("DELETE", "Delete", kRightX, kRowY, {{"DO_PAGE", "2003_CAREER_DELETE"}}));
  page.gizmos.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_PAGE", "MAIN MENU"}}));
}

// The lists end at x = 310 and x = 620, which leaves the column from kLinkX = 640 free for the
// links. Widening the messages list by more than 20 pixels would run into them.
void MainPage(osc::Page& page) {
  std::vector<osc::Gizmo>& g = page.gizmos;
  Readout(g, "APP_TextValue_CareerBank", "Bank", 20, 160);
  Readout(g, "APP_TextValue_CareerReputation", "Reputation", 20, 185);
  Readout(g, "APP_TextValue_CareerNextRace", "Next race", 20, 210);
  Readout(g, "APP_TextValue_CareerNextRaceEntryFee", "Entry fee", 20, 235);
  Readout(g, "APP_TextValue_CareerRaceWhenOutOfMoney", "Bank runs dry", 20, 260);
  g.push_back(List("APP_Selbox_CareerStandings", 20, 290, 290, 220, kStandingsColumns));
  g.push_back(List("APP_Selbox_CareerMessages", 320, 290, 300, 220));
  const std::pair<const char*, const char*> links[] = {{"Sponsors", kCareerSponsorsPage},
                                                       {"Research", kCareerResearchPage},
                                                       {"Cars", kCareerCarsPage},
                                                       {"Statistics", kCareerStatsPage},
                                                       {"Paint Shop", kPaintShopPage}};
  // Five links at a step of 44 from 170 land at 170, 214, 258, 302 and 346.
  int y = kLinkY;
  for (const auto& [caption, target] : links) {
    std::string name = caption;
    // The gizmo's name is the caption in capitals, so "Paint Shop" becomes "PAINT SHOP". Letters
    // outside a to z and the space pass through unchanged.
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    g.push_back(Button(name.c_str(), caption, kLinkX, y, {{"DO_PAGE", target}}));
    y += kLinkStep;
  }
  g.push_back(GameButton("APP_Button_CareerLoadTrack", "RACE", "Race", kRightX, kRowY));
  g.push_back(GameButton("APP_Button_CareerPostRace", "POST RACE", "Results", kMiddleX, kRowY));
  g.push_back(GameButton("APP_Button_BackToMain", "BACK TO MAIN", "Main Menu", kLeftX, kRowY));
}

void SponsorsPage(osc::Page& page) {
  std::vector<osc::Gizmo>& g = page.gizmos;
  g.push_back(List("APP_Selbox_CareerSponsors", 20, 160, 370, 120, kSponsorColumns));
  g.push_back(List("APP_Selbox_CareerSponsorsPotential", 410, 160, 370, 120, kOfferColumns));
  Readout(g, "APP_TextValue_CareerSponsorRevenue", "Revenue", 20, 295);
  Readout(g, "APP_TextValue_CareerSponsorContractLength", "Races", 20, 320);
  Readout(g, "APP_TextValue_CareerSponsorInterest", "Interest", 20, 345);
  Readout(g, "APP_TextValue_CareerSponsorBreakContractFee", "Break fee", 20, 370);
  // The same type appears again on the sponsor error popup built in CareerScreensLayout, so the
  // reason can be shown in both places.
  g.push_back(Text("APP_TextValue_CareerSponsorCannotSignMessage", "CANNOT SIGN", "", 20, 400, 380));
  LabelledBox(g, "APP_SpinBox_CareerPotentialSponsors", "Offer", 410, 295);
  g.push_back(Picture("APP_Picture_CareerPotentialSponsorVehicleDisp", "", 520, 330, 160, 160));
  // Signing and dropping take two steps: these buttons open a confirmation, and the accepting type
  // sits on its Yes button. The page names here must match those given to Popup in
  // CareerScreensLayout.
  g.push_back(GameButton("APP_Button_CareerSponsorSign", "SIGN", "Sign", kMiddleX, kRowY,
                  {{"DO_PAGE", "2003_CAREER_SPONSOR_SIGN"}}));
  g.push_back(GameButton("APP_Button_CareerSponsorBoot", "BOOT", "Drop", kRightX, kRowY,
                  {{"DO_PAGE", "2003_CAREER_SPONSOR_BOOT"}}));
  g.push_back(Back());
}

void ResearchPage(osc::Page& page) {
  std::vector<osc::Gizmo>& g = page.gizmos;
  g.push_back(List("APP_Selbox_CareerResearch", 20, 160, 480, 140, kResearchColumns));
  LabelledBox(g, "APP_SpinBox_CareerNewResearchType", "Focus", 20, 320);
  LabelledBox(g, "APP_SpinBox_CareerNewResearchCost", "Cost", 20, 360);
  Readout(g, "APP_TextValue_CareerResearchTime", "Under way", 20, 400);
  // Begin commits nothing by its own action; it opens the popup whose Yes button has the type
  // APP_Button_CareerNewResearchBegin.
  g.push_back(GameButton("APP_Button_CareerGotoNewResearchSettings", "BEGIN", "Begin", kRightX, kRowY,
                  {{"DO_PAGE", "2003_CAREER_RESEARCH_CONFIRM"}}));
  g.push_back(Back());
}

void CarsPage(osc::Page& page) {
  std::vector<osc::Gizmo>& g = page.gizmos;
  g.push_back(List("APP_Selbox_CareerCars", 20, 160, 380, 120, kCarColumns));
  LabelledBox(g, "APP_SpinBox_CareerCycleCars", "View", 20, 290);
  LabelledBox(g, "APP_SpinBox_CareerSetCurrentCar", "Drive", 20, 325);
  const std::pair<const char*, const char*> values[] = {
      {"APP_TextValue_CareerCarActiveName", "Car"},       {"APP_TextValue_CareerCarSuperspeedway", "Superspeedway"},
      {"APP_TextValue_CareerCarSpeedway", "Speedway"},    {"APP_TextValue_CareerCarShortTrack", "Short track"},
      {"APP_TextValue_CareerCarRoadTrack", "Road course"}, {"APP_TextValue_CareerCarOverall", "Overall"},
      {"APP_TextValue_CareerCarCondition", "Condition"},  {"APP_TextValue_CareerCarBuildValue", "Built for"},
      {"APP_TextValue_CareerCarSellValue", "Sells for"},  {"APP_TextValue_CareerCarRepairValue", "Repair"}};
  // Ten read-outs at a step of 25 run from y = 160 to 385, so the last ends at 405, above the
  // buttons at 470. Two more rows would still fit; a third would start at 460 and overlap them.
  int y = 160;
  for (const auto& [type, caption] : values) {
    Readout(g, type, caption, 420, y);
    y += 25;
  }
  g.push_back(GameButton("APP_Button_CareerGotoNewCarSettings", "BUY", "Buy", 20, 470, {{"DO_PAGE", "2003_CAREER_NEW_CAR"}}));
  g.push_back(GameButton("APP_Button_CareerGotoSellCarSettings", "SELL", "Sell", 170, 470,
                  {{"DO_PAGE", "2003_CAREER_SELL_CAR"}}));
  g.push_back(GameButton("APP_Button_CareerGotoRepairCarSettings", "REPAIR", "Repair", 320, 470,
                  {{"DO_PAGE", "2003_CAREER_REPAIR_CAR"}}));
  g.push_back(GameButton("APP_Button_CareerRenameCarSettings", "RENAME", "Rename", 470, 470,
                  {{"DO_PAGE", "2003_CAREER_RENAME_CAR"}}));
  g.push_back(Back());
}

// The two lower lists start at the same y but differ in height, 120 and 220, so each needs its own
// entry in ListSizes although both are 370 wide.
void StatsPage(osc::Page& page) {
  std::vector<osc::Gizmo>& g = page.gizmos;
  g.push_back(List("APP_Selbox_CareerStatistics", 20, 160, 760, 110, kStatisticColumns));
  g.push_back(List("APP_Selbox_CareerAwards", 20, 290, 370, 120, kAwardColumns));
  g.push_back(List("APP_Selbox_CareerSchedule", 410, 290, 370, 220, kScheduleColumns));
  g.push_back(Back());
}

// Uses the same standings type as the main page, but in a larger list, hence the wider column
// starts. There is no Back button: Next Season is the one button added here.
void PostSeasonPage(osc::Page& page) {
  page.gizmos.push_back(List("APP_Selbox_CareerStandings", 200, 160, 400, 300, kWideStandingsColumns));
  page.gizmos.push_back(GameButton("APP_Button_CareerPostSeason", "NEXT SEASON", "Next Season", kRightX, kRowY));
}

void PaintShopPage(osc::Page& page) {
  std::vector<osc::Gizmo>& g = page.gizmos;
  const std::pair<const char*, const char*> boxes[] = {{"APP_SpinBox_CreateACar_MakeSelect", "Model"},
                                                       {"APP_SpinBox_CreateACar_StyleSelect", "Style"},
                                                       {"APP_SpinBox_CreateACar_NumberSelect", "Number"},
                                                       {"APP_SpinBox_CreateACar_DecalsSelect", "Decal"},
                                                       {"APP_SpinBox_CreateACar_FontSelect", "Lettering"}};
  int y = 170;
  for (const auto& [type, caption] : boxes) {
    LabelledBox(g, type, caption, 20, y);
    y += 40;
  }
  g.push_back(Picture("APP_Picture_CreateACarVehicleDisplay", "", 440, 160, 256, 256));
  const char* const layers[] = {"Body", "Stripe1", "Stripe2"};
  int x = 20;
  // The three layer buttons share one type, so in the description they differ just by name,
  // caption and place. The caption is the bare layer word, such as "Stripe1"; keep its spelling
  // when changing the layout.
  for (const char* layer : layers) {
    std::string name = std::string("COLOUR ") + layer;
    g.push_back(GameButton("APP_Button_CreateACarColorSelect", name.c_str(), layer, x, 420, {{"DO_PAGE", kColourPickerPopup}}));
    x += 140;
  }
  // After the loop x has moved from 20 past three buttons to 440, which is where this fourth
  // button goes. It has a type of its own, but opens the same picker.
  g.push_back(GameButton("APP_Button_CreateACarColorSelectFont", "COLOUR LETTERING", "Lettering", x, 420,
                  {{"DO_PAGE", kColourPickerPopup}}));
  // Goes back to the last page instead of naming one, so this page does not depend on which page
  // opened it.
  g.push_back(Button("BACK", "Back", kLeftX, kRowY, {{"DO_LAST_PAGE", ""}}));
}

osc::Page ColourPicker() {
  osc::Page page;
  page.name = kColourPickerPopup;
  page.surface = kPopupPanel;
  // Escape is tied to Cancel, while no Enter target is set here, so a colour is not accepted by a
  // target this function assigns.
  page.escTarget = "CANCEL";
  page.gizmos.push_back(Label("Generic_Text_Align_Center", "QUESTION", "Choose a colour", 200, 120, 400, 40));
  page.gizmos.push_back(Picture("APP_Picture_ColorSelect", kFieldSet, kColourFieldX, kColourFieldY, kColourFieldWidth,
                                kColourFieldHeight));
  // The swatches take x from 200 to 248, left of the field at 272. They are 48 high and 64 apart,
  // so there is a 16-pixel gap between them.
  page.gizmos.push_back(Picture("APP_Picture_ColorSelectSwatchOriginal", "", 200, kColourFieldY, 48, 48));
  page.gizmos.push_back(Picture("APP_Picture_ColorSelectSwatch", "", 200, kColourFieldY + 64, 48, 48));
  // Accept and Cancel have the same closing action. What sets them apart is Accept's game type, so
  // that type must stay if the button is rebuilt.
  page.gizmos.push_back(GameButton("APP_Button_AcceptPaintShopColor", "ACCEPT", "Accept", 256, 360, {{"DROP_POPUPS", ""}}));
  page.gizmos.push_back(Button("CANCEL", "Cancel", 416, 360, {{"DROP_POPUPS", ""}}));
  return page;
}

// A popup with a name to type and its accepting button.
osc::Page NamePopup(const char* name, const char* question, const char* inputType, const char* yesType) {
  osc::Page page = Popup(name, question, yesType);
  // The input is added after the gizmos from Popup, whose Yes button was already rewired there, so
  // the typed name and the commit share one page.
  page.gizmos.push_back(Input(inputType, 200, 270));
  return page;
}

}  // namespace

// The picture has one pixel for each pixel of the field on screen, because the picker's gizmo and
// the frame in CareerScreensLayout use the same width and height constants.
ArgbPicture ColourFieldPicture() {
  ArgbPicture p(kColourFieldWidth, kColourFieldHeight);
  for (int y = 0; y < kColourFieldHeight; ++y) {
    for (int x = 0; x < kColourFieldWidth; ++x) {
      // The pixel's centre, as the picker computes a click's place over the field's size.
      p.At(uint32_t(x), uint32_t(y)) = ColourFieldAt(double(x) / kColourFieldWidth, double(y) / kColourFieldHeight);
    }
  }
  return p;
}

// Call this once the main menu and the post-race monitor are in the description: a page that
// FindPage does not find is skipped without an error, and its button is then absent.
void CareerScreensLayout(osc::Description& d) {
  for (const auto& [w, h] : ListSizes()) SizedListLayout(d, w, h);
  osc::AttributeSet text;
  text.name = kTextSet;
  text.fonts[0] = "2003Tri14";
  osc::AttributeSet field;
  field.name = kFieldSet;
  osc::Frame frame;
  // The frame's far corner is the picture's full size, 256 by 128, and the near corner keeps the
  // Frame defaults. The frame and the set are copied by push_back, so they have to be filled in
  // first.
  frame.useLocation = true;
  frame.bottom = float(kColourFieldHeight);
  frame.right = float(kColourFieldWidth);
  frame.surface = kColourFieldPicture;
  field.frames.push_back(frame);
  d.sets.push_back(text);
  d.sets.push_back(field);

  if (osc::Page* menu = FindPage(d, "MAIN MENU")) {
    menu->gizmos.push_back(Button("CAREER", "Career", kCareerButtonX, kCareerButtonY, {{"DO_PAGE", kCareerStartPage}}));
  }
  // After a career race, Results (shown in the career only) pays the race.
  if (osc::Page* postRace = FindPage(d, kPostRaceMonitor)) {
    postRace->gizmos.push_back(GameButton("APP_Button_CareerPostRace", "CAREER RESULTS", "Results", kMiddleX, kRowY));
  }
  osc::Layer& normal = LayerOfType(d, "NORMAL", "MAIN");
  // Each page reference is used within its own statement and not kept. Storing one across the next
  // PageOn call would be risky, since adding pages can move the ones already there.
  StartPage(PageOn(d, normal, kCareerStartPage, "Career"));
  MainPage(PageOn(d, normal, kCareerMainPage, "Career"));
  SponsorsPage(PageOn(d, normal, kCareerSponsorsPage, "Sponsors"));
  ResearchPage(PageOn(d, normal, kCareerResearchPage, "Research"));
  CarsPage(PageOn(d, normal, kCareerCarsPage, "Cars"));
  StatsPage(PageOn(d, normal, kCareerStatsPage, "Statistics"));
  PostSeasonPage(PageOn(d, normal, kCareerPostSeasonPage, "Season summary"));
  PaintShopPage(PageOn(d, normal, kPaintShopPage, "Paint Shop"));
  // Looked up after the normal pages are finished, and normal is not used again below, so nothing
  // depends on that reference outliving this second lookup.
  osc::Layer& modal = LayerOfType(d, "MODAL", "POPUPS");
  modal.pages.push_back(Popup("2003_CAREER_SPONSOR_SIGN", "Sign this sponsor?", "APP_Button_CareerSponsorSignAccept"));
  modal.pages.push_back(Popup("2003_CAREER_SPONSOR_BOOT", "End this contract?", "APP_Button_CareerSponsorBootAccept"));
  modal.pages.push_back(
      Popup("2003_CAREER_RESEARCH_CONFIRM", "Begin this research?", "APP_Button_CareerNewResearchBegin"));
  modal.pages.push_back(NamePopup("2003_CAREER_NEW_CAR", "Buy a new car?", "APP_TextInput_CareerNewCarName",
                                  "APP_Button_CareerNewCarBegin"));
  modal.pages.push_back(Popup("2003_CAREER_SELL_CAR", "Sell this car?", "APP_Button_CareerSellCar"));
  modal.pages.push_back(Popup("2003_CAREER_REPAIR_CAR", "Repair this car?", "APP_Button_CareerRepairCar"));
  modal.pages.push_back(NamePopup("2003_CAREER_RENAME_CAR", "Rename this car?", "APP_TextInput_CareerCarReName",
                                  "APP_Button_CareerRenameCarAccept"));
  modal.pages.push_back(Popup("2003_CAREER_DELETE", "Delete the career?", "APP_Button_CareerDeleteAccept"));
  modal.pages.push_back(Notice(kCareerFundsError, "There is not enough money in the bank."));
  // The reason line goes at y = 270, between the message, which ends at 260, and the OK button at
  // 320.
  osc::Page sponsorError = Notice(kCareerSponsorError, "This sponsor cannot be signed.");
  sponsorError.gizmos.push_back(Text("APP_TextValue_CareerSponsorCannotSignMessage", "CANNOT SIGN", "", 200, 270, 400));
  modal.pages.push_back(std::move(sponsorError));
  modal.pages.push_back(ColourPicker());
}

bool CareerScreensPictures(MasWriter& archive) {
  // If the colour field cannot be added, the && stops there and the list pictures are not tried,
  // so a false result can leave the archive partly filled.
  return AddArchivePictures(archive, {{kColourFieldPicture, WriteTga(ColourFieldPicture(), 32, false)}}) &&
         SizedListPictures(archive, ListSizes());
}

}  // namespace demo_front_end
