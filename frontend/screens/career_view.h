// What the career and paint-shop screens have in view: the sponsor, offer, car, award,
// research item and past race the player last chose in a list or a spin box, the research
// a new project would take, and the colour picker's target and colour. The career itself
// records none of these choices, so the screens keep them here, as indices that are checked
// against the career on every use (a sold car or a signed offer leaves an index that
// simply no longer finds anything).
#pragma once

#include <cstdint>
#include <string>

struct CareerSponsor;
struct CareerCar;

struct CareerView {
  // Which list the sponsor read-outs follow: the signed sponsors or the offers.
  enum SponsorSource : int { kSigned, kOffer };
  // The colour picker's lettering target (any other value names a layer).
  static constexpr int kLettering = -1;

  SponsorSource source = kOffer;
  int sponsor = 0;       // signed sponsor in view
  int offer = 0;         // offer in view
  int car = -1;          // car in view; -1 follows the career's current car
  int award = 0;         // award kind in view (0 pole .. 4 all charged up)
  int research = 0;      // research type in the research list
  int previousRace = 0;  // past race in view
  int researchType = 0;  // the type a new project would research, 0..3
  int researchStep = 1;  // levels above the type's own a new project would reach (1..)
  int colourTarget = 0;  // layer index, or kLettering
  uint32_t pickedColour = 0xFFFFFFFFu;
};

// The screens' one view (tests assign CareerView{} to start afresh and put it back).
CareerView& GetCareerView();

// The chosen items, or null when the index finds none in the career.
CareerSponsor* SignedSponsorInView();
CareerSponsor* OfferInView();
// The signed sponsor or the offer, whichever list was chosen from last.
CareerSponsor* SponsorInView();
// The car in view's index (the current car's until another is chosen), -1 without cars.
int CarInViewIndex();
CareerCar* CarInView();

// The research level a new project of the view's type would reach.
int ResearchLevelInView();

// Career texts shared by the screens.
namespace career_text {
// FormatMoney's "$1,234"; a negative amount as "-$1,234" (a bank may go below zero).
std::string Money(int32_t amount);
// "1 Race", "3 Races".
std::string Races(int count);
// "1st", "2nd", ...
std::string Ordinal(int number);
// A key of the season race entry of the career's race `index` ("" when missing).
std::string RaceValue(int index, const char* key);
// The build price of a car of these levels from the game data's "CarCost" (-1: none).
int32_t CarBuildValue(const CareerCar& car);
}  // namespace career_text

// The paint shop's changes are saved at once as the profile's "_createACar.skn".
void SavePlayerSkin();
