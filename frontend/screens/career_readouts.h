// The career's read-outs: the sponsor or offer in view, the next race, bank and reputation,
// the car in view's name, ratings, condition and money values, the research under way and
// the race at which the bank runs dry. One class serves the 21 names; its kind comes from
// the name.
#pragma once

#include "frontend/screens/text_values.h"

struct CareerCar;

class CareerReadout : public AppTextValue {
 public:
  enum Kind : int {
    kSponsorRevenue, kSponsorContractLength, kSponsorInterest, kSponsorBreakFee, kSponsorCannotSign,
    kNextRace, kNextRaceEntryFee, kBank, kReputation, kCarName,
    kCarSuperspeedway, kCarSpeedway, kCarShortTrack, kCarRoadTrack, kCarOverall, kCarCondition,
    kCarBuildValue, kCarSellValue, kCarRepairValue, kResearchTime, kRaceWhenOutOfMoney,
  };
  CareerReadout(int typeIndex, Kind kind) : AppTextValue(typeIndex), kind_(kind) {}
  int ComputeText() override;
  Kind GetKind() const { return kind_; }
  // The text of a rating, overall or condition read-out for one car record ("N.A." for null).
  std::string ShowCarRecord(const CareerCar* car) const;
  // The text this read-out shows now.
  std::string Text() const;

 private:
  Kind kind_;
};

// The career read-out of that type name, or null for other names.
Gizmo* CreateCareerReadout(const char* typeName, int typeIndex);
