// The career's and the paint shop's spin boxes. The season length is a profile option; every
// other box steps through a list the career or the paint shop holds (offers, cars, research
// types and levels, past races; models, styles, car numbers, decals, fonts), wrapping at both
// ends, and shows the item it stands on. They keep no copy of the list: each frame they show
// what the career or the paint shop holds now. A paint-shop step changes the current skin
// and saves it at once as the profile's "_createACar.skn".
#pragma once

#include <string>

#include "frontend/screens/option_spin_box.h"

class CareerSpinBox : public OptionSpinBox {
 public:
  enum Kind : int {
    kPotentialSponsors, kCycleCars, kSetCurrentCar, kResearchType, kResearchCost, kPreviousRaces,
    kModel, kStyle, kNumber, kDecal, kFont,
  };
  CareerSpinBox(int typeIndex, Kind kind) : OptionSpinBox(0, 0, typeIndex), kind_(kind) {}

  void ChangeValue(int direction) override;
  void Show() override;
  // Every page's gizmos are bound when the front end starts: a paint-shop box shows nothing
  // then rather than load the paint shop (pictures and the composite) for a page not shown;
  // its frames, while its page is shown, load it.
  void BindValue() override;
  // The manager's refresh of every bound box: as BindValue.
  bool Refresh() override;
  bool IsPaintShopBox() const { return kind_ >= kModel; }
  int FollowOptions() override {
    Show();
    return 0;
  }

  // The list's length, the item shown, its text, and choosing item n.
  int Count() const;
  int Current() const;
  std::string ItemText(int n) const;
  void Choose(int n);
  Kind GetKind() const { return kind_; }

 private:
  Kind kind_;
};

// The career or paint-shop spin box of that type name (the season length box included), or
// null for other names.
Gizmo* CreateCareerSpinBox(const char* typeName, int typeIndex);
