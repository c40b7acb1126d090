// The career's lists: signed sponsors, offers, the series standings, the player's seasons,
// the schedule, the awards, the messages, research and the owned cars. Rows hold their
// columns separated by TAB. A list fills when bound and when refreshed, and again on any
// frame on which the career's data gives other rows (keeping the chosen row), so a signed
// offer or a sold car shows at once. Choosing a row of the sponsors, offers, awards,
// research or cars puts that item in view (frontend/screens/career_view.h).
#pragma once

#include <string>
#include <vector>

#include "frontend/toolkit/select_box.h"

class CareerList : public Generic_SelectBox {
 public:
  enum Kind : int { kSponsors, kOffers, kStandings, kStatistics, kSchedule, kAwards, kMessages, kResearch, kCars };
  // Standings rows shown at most.
  static constexpr int kMaxStandings = 199;

  CareerList(int typeIndex, Kind kind);
  void Bind() override;
  bool Refresh() override;
  void OnFrame() override;
  void OnRowSelected(const char* text, const char* layout, const char* font, const char* data) override;

  // The rows made anew from the career, and the row to select (-1: none).
  void Fill();
  std::vector<std::string> Rows(int* selected) const;
  Kind GetKind() const { return kind_; }
  int TypeIndex() const { return typeIndex_; }

 private:
  int typeIndex_;
  Kind kind_;
  std::vector<std::string> shown_;
  bool filling_ = false;
};

// The career list of that type name, or null for other names.
Gizmo* CreateCareerList(const char* typeName, int typeIndex);

// The driver's name of a vehicle file among the loaded cars ("" when none has it).
std::string CareerDriverName(const char* vehicleFile);
