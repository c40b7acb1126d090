// CareerButton: the career's and the paint shop's push buttons and what each click does.
#include "frontend/screens/career_buttons.h"

#include <strings.h>

#include <cstdlib>
#include <string>

#include "shell/trace_log.h"
#include "frontend/screens/career_view.h"
#include "frontend/screens/text_inputs.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/options.h"
#include "frontend/toolkit/options_world.h"
#include "frontend/toolkit/screen_manager.h"
#include "player/career.h"
#include "player/career_money.h"
#include "player/career_season.h"
#include "player/create_a_car.h"
#include "player/plrfile.h"

namespace {

// The exit code that kLoadTrack sets once the race is prepared and the entry fees are charged.
constexpr int kExitStartSession = 1;
// The session value that marks a weekend as having reached its race. The kPostRace click and the
// button's visibility both test it, so the two must stay in step.
constexpr int kRaceSession = 7;

struct ButtonRow {
  const char* name;
  CareerButton::Role role;
};

// Each row carries its role explicitly, so row order does not matter. A new button needs a Role
// value, a row here and a case in CareerClick; a role without a case would just let the
// description's actions run.
constexpr ButtonRow kButtons[] = {
    {"APP_Button_CareerStart", CareerButton::kStart},
    {"APP_Button_CareerMainPage", CareerButton::kMainPage},
    {"APP_Button_CareerResume", CareerButton::kResume},
    {"APP_Button_CareerPrepareToLoadTrack", CareerButton::kPrepareToLoadTrack},
    {"APP_Button_CareerLoadTrack", CareerButton::kLoadTrack},
    {"APP_Button_CareerPostRace", CareerButton::kPostRace},
    {"APP_Button_CareerPostSeason", CareerButton::kPostSeason},
    {"APP_Button_CareerSponsorSign", CareerButton::kSponsorSign},
    {"APP_Button_CareerSponsorSignAccept", CareerButton::kSponsorSignAccept},
    {"APP_Button_CareerSponsorBoot", CareerButton::kSponsorBoot},
    {"APP_Button_CareerSponsorBootAccept", CareerButton::kSponsorBootAccept},
    {"APP_Button_CareerGotoNewResearchSettings", CareerButton::kGotoNewResearch},
    {"APP_Button_CareerNewResearchBegin", CareerButton::kNewResearchBegin},
    {"APP_Button_CareerGotoNewCarSettings", CareerButton::kGotoNewCar},
    {"APP_Button_CareerNewCarBegin", CareerButton::kNewCarBegin},
    {"APP_Button_CareerGotoSellCarSettings", CareerButton::kGotoSellCar},
    {"APP_Button_CareerSellCar", CareerButton::kSellCar},
    {"APP_Button_CareerGotoRepairCarSettings", CareerButton::kGotoRepairCar},
    {"APP_Button_CareerRepairCar", CareerButton::kRepairCar},
    {"APP_Button_CareerRenameCarSettings", CareerButton::kRenameCarSettings},
    {"APP_Button_CareerRenameCarAccept", CareerButton::kRenameCarAccept},
    {"APP_Button_CareerDeleteAccept", CareerButton::kDeleteAccept},
    {"APP_Button_CareerSettingsBack", CareerButton::kSettingsBack},
    {"APP_Button_CreateACarColorSelect", CareerButton::kColorSelectLayer},
    {"APP_Button_CreateACarColorSelectFont", CareerButton::kColorSelectFont},
    {"APP_Button_AcceptPaintShopColor", CareerButton::kAcceptPaintColor},
};

// Changes the ASCII letters A to Z and leaves other bytes alone, whatever the locale. The text is
// taken by value, so the caller's string is untouched.
std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Answers of a click: the description's actions run (0) or not (-1).
constexpr int kActionsRun = 0;
// Returned both after a page change and after a refused click, so the caller cannot tell the two
// apart from the answer.
constexpr int kHandled = -1;

int GoTo(const char* page) {
  if (ScreenManager* m = GetScreenManager()) m->GoToPage(page, true);
  return kHandled;
}

// Called before the page change or the exit code is set, so what follows already finds the career
// mode selected.
void SelectCareerMode() {
  OptionsWorld& w = GetOptions().World();
  w.SelectGameMode(CareerButton::kCareerMode);
  w.SetGameMode(CareerButton::kCareerMode);
}

bool HasCareer() { return GetCareerSeason().GetPlayerParticipant() != nullptr; }

// The career's status messages follow a change of its sponsors, offers or research.
void CareerChanged() { GetCareer().RebuildStatusMessages(); }

// The layer a colour button names by its first caption: a layer's name, else the first layer
// whose picture file holds the caption ("Body" for "JAVELIN_BODY.TGA"), case ignored either
// way, else its number; 0 when nothing matches.
int LayerNamed(const char* caption) {
  const CreateACar::Skin& skin = GetCreateACar().GetSkin();
  if (caption == nullptr || caption[0] == '\0') return 0;
  for (size_t i = 0; i < skin.layers.size(); ++i) {
    if (strcasecmp(skin.layers[i].name.c_str(), caption) == 0) return static_cast<int>(i);
  }
  // The file search comes before the number, so a caption "1" picks a layer whose file name
  // contains a 1 ahead of layer 1. When several files match, the lowest index wins.
  const std::string wanted = LowerCase(caption);
  for (size_t i = 0; i < skin.layers.size(); ++i) {
    if (LowerCase(skin.layers[i].file).find(wanted) != std::string::npos) return static_cast<int>(i);
  }
  char* end = nullptr;
  const long number = std::strtol(caption, &end, 10);
  // The whole caption must be a number within range: with three layers "2" gives 2, while "3" and
  // "2a" fall through to 0.
  if (end != caption && *end == '\0' && number >= 0 && number < static_cast<long>(skin.layers.size()))
    return static_cast<int>(number);
  return 0;
}

}  // namespace

// Runs the operation for this button's role, and the answer decides whether the description's
// actions follow. Helpers called with false check and quote for the settings button; the same
// helper called with true repeats those checks before committing, since the state may have changed
// between the two clicks.
int CareerButton::CareerClick() {
  CareerSeasonBase& season = GetCareerSeason();
  CareerView& view = GetCareerView();
  switch (role_) {
    case kStart:
      // Choices left over from an earlier career must not carry into the new one, so the view goes
      // back to its defaults.
      view = CareerView{};
      if (!season.NewSeason(GetPlayerFile().game.careerSeasonLength.Get())) return kHandled;
      SelectCareerMode();
      return GoTo(career_pages::kMain);
    case kResume:
      // A season saved with the profile is read when none is held.
      if (!season.IsActive()) season.Load();
      // Whether the load worked is judged by asking the season again, not by a result from Load.
      if (!season.IsActive()) return kHandled;
      SelectCareerMode();
      return GoTo(career_pages::kMain);
    case kMainPage:
      SelectCareerMode();
      return GoTo(career_pages::kMain);
    case kSettingsBack: return GoTo(career_pages::kMain);
    // Race indices start at 0, so an index equal to the race count means no race is left: with 17
    // races, 16 still opens the page and 17 does not.
    case kPrepareToLoadTrack:
      // The description opens the race's page; its read-outs show the event and the fee.
      return season.GetRaceIndex() < season.GetRaceCount() ? kActionsRun : kHandled;
    case kLoadTrack: {
      if (!HasCareer()) return kHandled;
      // The fee is looked up for the current race index and checked against the bank before
      // anything is prepared, so a career short of funds goes to the error page unchanged.
      const int32_t fee = season.GetRaceEntryCost(season.GetRaceIndex());
      if (!career_money::Affords(GetCareer().GetBank(), fee)) return GoTo(career_pages::kErrorFunds);
      // The race is made ready before any fee is taken, so a race that cannot be prepared
      // costs nothing.
      if (!season.PrepareRace()) {
        TRACE(1, "Career: the next race cannot be prepared; no fee charged");
        return kHandled;
      }
      season.ChargeEntryFees();
      SelectCareerMode();
      SetFrontEndExitCode(kExitStartSession);
      return kHandled;
    }
    case kPostRace: {
      // Only a race weekend that reached its race is advanced: a second click, or one
      // before the race, would skip a race the player never drove.
      if (!HasCareer() || season.GetSession() != kRaceSession) return kHandled;
      // Worked out before AdvanceRace, so it describes the race just finished: with 17 races,
      // index 16 gives 17 >= 17 and leads to the season summary.
      const bool last = season.GetRaceIndex() + 1 >= season.GetRaceCount();
      season.AdvanceRace();
      // The status messages are rebuilt before the save, so the season is written after the career
      // has caught up with the result.
      CareerChanged();
      season.Save();
      return GoTo(last ? career_pages::kPostSeason : career_pages::kMain);
    }
    case kPostSeason:
      if (!season.EndSeason()) return kHandled;
      CareerChanged();
      season.Save();
      return GoTo(career_pages::kMain);
    case kSponsorSign: return Sponsor(false);
    case kSponsorSignAccept: return Sponsor(true);
    case kSponsorBoot: return Boot(false);
    case kSponsorBootAccept: return Boot(true);
    case kGotoNewResearch: return Research(false);
    case kNewResearchBegin: return Research(true);
    case kGotoNewCar: return NewCar(false);
    case kNewCarBegin: return NewCar(true);
    case kGotoSellCar:
    case kGotoRepairCar:
    case kRenameCarSettings:
      // These three roles need a car in view. Selling and renaming then just let the confirmation
      // open, while repair must first pass its quote.
      if (CarInView() == nullptr) return kHandled;
      return role_ == kGotoRepairCar ? Repair(false) : kActionsRun;
    case kSellCar: {
      const int index = CarInViewIndex();
      int32_t price = 0;
      if (index < 0 || !GetCareer().SellCar(index, 1, &price)) return kHandled;
      // The index belonged to the car just sold, so the selection is cleared instead of being left
      // to point at another car or past the end.
      view.car = -1;
      return kActionsRun;
    }
    case kRepairCar: return Repair(true);
    case kRenameCarAccept: {
      const int index = CarInViewIndex();
      if (index < 0 || !GetCareer().RenameCar(index, GetFrontEndTextBuffers().careerCarNewName)) return kHandled;
      return kActionsRun;
    }
    case kDeleteAccept:
      season.DeleteSaveFile();
      view = CareerView{};
      return kActionsRun;
    case kColorSelectLayer:
      view.colourTarget = LayerNamed(GetCaption(0));
      // The picker starts from the layer's present colour, so accepting without a new choice
      // applies the same colour again.
      view.pickedColour = GetCreateACar().GetLayerColor(view.colourTarget);
      return kActionsRun;
    case kColorSelectFont:
      // kLettering stands in the same field as a layer index, and PaintColor tests for it to
      // choose between the word colour and a layer colour.
      view.colourTarget = CareerView::kLettering;
      view.pickedColour = GetCreateACar().GetWordColor(0);
      return kActionsRun;
    case kAcceptPaintColor: return PaintColor();
  }
  return kActionsRun;
}

int CareerButton::AfterFrame() {
  // The base class runs first so that, for the results button, the visibility set below has the
  // last word. Other roles keep what the base class decided.
  AppButton::AfterFrame();
  if (role_ == kPostRace) {
    // Results is offered once the career's race weekend reached its race.
    const CareerSeasonBase& season = GetCareerSeason();
    SetVisible(GetOptions().World().GameMode() == kCareerMode && season.IsActive() &&
               season.GetSession() == kRaceSession);
  }
  return 0;
}

int CareerButton::Sponsor(bool commit) {
  CareerSponsor* offer = OfferInView();
  if (offer == nullptr) return kHandled;
  Career& career = GetCareer();
  // The call with 0 is the trial that tells whether the offer fits; the call with 1 further down
  // signs it. The trial also runs on the accepting click, so an offer that no longer fits opens
  // the error page instead of being signed.
  if (!career.AcceptSponsorOffer(offer, 0)) return GoTo(career_pages::kErrorSponsor);
  if (!commit) return kActionsRun;
  // The offer is destroyed by the signing; the signed sponsor is the last of the list.
  career.AcceptSponsorOffer(offer, 1);
  CareerView& view = GetCareerView();
  // The offer pointer must not be used from here on. The view moves to the new sponsor, which with
  // three now signed is index 2, and the offer selection returns to the first.
  view.offer = 0;
  view.sponsor = career.GetSponsorCount() - 1;
  view.source = CareerView::kSigned;
  CareerChanged();
  return kActionsRun;
}

int CareerButton::Boot(bool commit) {
  CareerSponsor* sponsor = SignedSponsorInView();
  int32_t penalty = 0;
  // One call serves both buttons, with its second argument choosing between asking and ending the
  // contract. The penalty is received because the call reports it, but it plays no part in the
  // decision here.
  if (sponsor == nullptr || !GetCareer().EndSponsorContract(sponsor, commit ? 1 : 0, &penalty)) return kHandled;
  if (commit) {
    // The ended sponsor's index may now name another or none, so the selection goes back to the
    // first.
    GetCareerView().sponsor = 0;
    CareerChanged();
  }
  return kActionsRun;
}

int CareerButton::Research(bool commit) {
  if (!HasCareer()) return kHandled;
  Career& career = GetCareer();
  const CareerView& view = GetCareerView();
  // The level is read once and used for both calls below, so the research that starts is the one
  // that was quoted and checked against the bank.
  const int level = ResearchLevelInView();
  int races = 0;
  int32_t cost = 0;
  // The quote always comes; the bank is the button's own check.
  if (!career.StartResearch(view.researchType, level, 0, 0, &races, &cost)) return kHandled;
  if (!career_money::Affords(career.GetBank(), cost)) return GoTo(career_pages::kErrorFunds);
  if (!commit) return kActionsRun;
  career.StartResearch(view.researchType, level, 0, 1, &races, &cost);
  CareerChanged();
  return kActionsRun;
}

int CareerButton::NewCar(bool commit) {
  if (!HasCareer()) return kHandled;
  Career& career = GetCareer();
  int32_t cost = 0;
  // The call with no name and 0 asks the price alone; the name typed by the player is first used
  // in the committing call.
  if (!career.BuyCar(&cost, nullptr, 0)) return kHandled;
  if (!career_money::Affords(career.GetBank(), cost)) return GoTo(career_pages::kErrorFunds);
  if (!commit) return kActionsRun;
  // A name that is no safe file name, or another car's, buys nothing: the page stays.
  const int before = career.GetCarCount();
  // Success is also judged by the car count, so a call that returns true without adding a car
  // still keeps the page open and leaves the selection as it was.
  if (!career.BuyCar(&cost, GetFrontEndTextBuffers().careerNewCarName, 1) || career.GetCarCount() == before)
    return kHandled;
  GetCareerView().car = -1;
  return kActionsRun;
}

int CareerButton::Repair(bool commit) {
  const int index = CarInViewIndex();
  Career& career = GetCareer();
  int32_t cost = 0;
  // The quote is taken on the accepting click too, so the bank is checked against the present cost
  // just before the repair is committed.
  if (index < 0 || !career.RepairCar(index, 0, &cost)) return kHandled;
  if (!career_money::Affords(career.GetBank(), cost)) return GoTo(career_pages::kErrorFunds);
  if (commit) career.RepairCar(index, 1, &cost);
  return kActionsRun;
}

int CareerButton::PaintColor() {
  const CareerView& view = GetCareerView();
  CreateACar& shop = GetCreateACar();
  const bool applied = view.colourTarget == CareerView::kLettering ? shop.SetWordColor(0, view.pickedColour)
                                                                   : shop.SetLayerColor(view.colourTarget, view.pickedColour);
  // The skin is saved only when the shop accepted the colour, so a refused change writes nothing.
  // The description's actions run in both cases.
  if (applied) SavePlayerSkin();
  return kActionsRun;
}

Gizmo* CreateCareerButton(const char* typeName, int typeIndex) {
  if (typeName == nullptr) return nullptr;
  for (const ButtonRow& row : kButtons) {
    // The role comes from the matching row, not from the type index, which is merely passed on to
    // the base button. Names are matched without regard to case.
    if (strcasecmp(row.name, typeName) == 0) return new CareerButton(typeIndex, row.role);
  }
  return nullptr;
}
