// The career's and the paint shop's push buttons. Each does one career or paint-shop
// operation on its click (the application button's release hook):
// - buttons that navigate answer -1 after going to their page, so the description's own
//   RELEASE actions do not run;
// - a settings button quotes first: spending the bank does not cover (compared signed)
//   opens "2003_CAREER_ERROR_FUNDS", an offer that does not fit "2003_CAREER_ERROR_SPONSOR"
//   (both -1); a quote that passes answers 0, so the description's actions open the
//   confirmation page that holds the accepting button;
// - an accepting button commits and answers 0.
// A click whose item is missing (no offer or car in view, no season) changes nothing and
// answers -1, so no confirmation opens for nothing.
#pragma once

#include "frontend/screens/app_buttons.h"

class CareerButton : public AppButton {
 public:
  enum Role : int {
    kStart, kMainPage, kResume, kPrepareToLoadTrack, kLoadTrack, kPostRace, kPostSeason,
    kSponsorSign, kSponsorSignAccept, kSponsorBoot, kSponsorBootAccept,
    kGotoNewResearch, kNewResearchBegin, kGotoNewCar, kNewCarBegin, kGotoSellCar, kSellCar,
    kGotoRepairCar, kRepairCar, kRenameCarSettings, kRenameCarAccept, kDeleteAccept, kSettingsBack,
    kColorSelectLayer, kColorSelectFont, kAcceptPaintColor,
  };
  // The game mode of the career.
  static constexpr int kCareerMode = 8;

  CareerButton(int typeIndex, Role role) : AppButton(typeIndex), role_(role) {}
  int BeforeReleaseActions() override { return CareerClick(); }
  // The application button's update state; Results is shown only in a career whose race
  // weekend reached its race.
  int AfterFrame() override;
  int CareerClick();
  Role GetRole() const { return role_; }

 private:
  int Sponsor(bool commit);
  int Boot(bool commit);
  int Research(bool commit);
  int NewCar(bool commit);
  int Repair(bool commit);
  int PaintColor();
  Role role_;
};

// The career or paint-shop button of that type name, or null for other names.
Gizmo* CreateCareerButton(const char* typeName, int typeIndex);

// The career's pages.
namespace career_pages {
constexpr char kMain[] = "2003_CAREER_MAIN";
constexpr char kPostSeason[] = "2003_CAREER_POSTSEASON_SUMMARY";
constexpr char kErrorFunds[] = "2003_CAREER_ERROR_FUNDS";
constexpr char kErrorSponsor[] = "2003_CAREER_ERROR_SPONSOR";
}  // namespace career_pages
