// CareerList: the rows of the career's lists (sponsors, offers, standings, schedule, awards...).
#include "frontend/screens/career_lists.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "frontend/screens/career_view.h"
#include "player/career.h"
#include "player/career_season.h"
#include "player/career_stats.h"
#include "player/plrfile.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_list.h"

namespace {

// Builds tab-separated text rows from the live career, season and vehicle data and feeds them to a
// select box. Rows picks the row function for the list's kind and works out which row to select;
// Fill puts the result in the box and keeps a copy, and OnFrame compares fresh rows with that copy
// to decide on a refill. Choices go the other way: OnRowSelected writes the chosen index to the
// shared CareerView, and Rows reads it back on the next fill. The row functions keep no state of
// their own.
constexpr char kNotAvailable[] = "N.A.";

struct ListRow {
  const char* name;
  CareerList::Kind kind;
};

constexpr ListRow kLists[] = {
    {"APP_Selbox_CareerSponsors", CareerList::kSponsors},     {"APP_Selbox_CareerSponsorsPotential", CareerList::kOffers},
    {"APP_Selbox_CareerStandings", CareerList::kStandings},   {"APP_Selbox_CareerStatistics", CareerList::kStatistics},
    {"APP_Selbox_CareerSchedule", CareerList::kSchedule},     {"APP_Selbox_CareerAwards", CareerList::kAwards},
    {"APP_Selbox_CareerMessages", CareerList::kMessages},     {"APP_Selbox_CareerResearch", CareerList::kResearch},
    {"APP_Selbox_CareerCars", CareerList::kCars},
};

// A tab goes before each column but the first, so an empty column still holds its place: "A", ""
// and "B" give A, two tabs and B.
std::string Join(std::initializer_list<std::string> columns) {
  std::string row;
  bool first = true;
  for (const std::string& c : columns) {
    if (!first) row += '\t';
    row += c;
    first = false;
  }
  return row;
}

// Rounds to three places, so 12.34567 becomes "12.346".
std::string Fixed3(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// The placements a sponsor holds, by the career's names ("" when none).
std::string Placements(const Career& career, const CareerSponsor& sponsor) {
  std::string terms;
  for (int i = 0; i < CareerSponsor::kPlacements; ++i) {
    // Zero marks a placement the sponsor does not hold; other values count as held.
    if (sponsor.placements[i] == 0) continue;
    const char* name = career.GetPlacementName(i);
    // A nameless placement is dropped before the comma is added, so no empty entry appears between
    // two names.
    if (name == nullptr || name[0] == '\0') continue;
    if (!terms.empty()) terms += ", ";
    terms += name;
  }
  return terms;
}

void SponsorRows(std::vector<std::string>& rows) {
  const Career& career = GetCareer();
  for (int i = 0; i < career.GetSponsorCount(); ++i) {
    const CareerSponsor* s = career.GetSponsor(i);
    if (s == nullptr) continue;
    rows.push_back(Join({s->Name.CStr(), career_text::Money(s->Income), std::to_string(s->TimeLeftInContract),
                         Placements(career, *s)}));
  }
}

// Unlike the signed sponsors, a blank name or an income or length below 1 shows as "N.A.": an
// offer with income 0 shows that, not a zero sum.
void OfferRows(std::vector<std::string>& rows) {
  const Career& career = GetCareer();
  for (int i = 0; i < career.GetOfferCount(); ++i) {
    const CareerSponsor* s = career.GetOffer(i);
    if (s == nullptr) continue;
    const char* name = s->Name.CStr();
    rows.push_back(Join({name[0] != '\0' ? name : kNotAvailable,
                         s->Income >= 1 ? career_text::Money(s->Income) : kNotAvailable,
                         s->ContractLength >= 1 ? std::to_string(s->ContractLength) : kNotAvailable}));
  }
}

// Works in three steps: gather the field with its points, sort it, then write the top rows. The
// place comes from the sorted position, so ties still get different places: 50, 50 and 40 points
// are numbered 1, 2 and 3.
void StandingRows(std::vector<std::string>& rows) {
  const CareerSeasonBase& season = GetCareerSeason();
  struct Entry {
    const CareerParticipant* p;
    int32_t points;
  };
  std::vector<Entry> field;
  for (int i = 0; i < season.GetParticipantCount(); ++i) {
    const CareerParticipant* p = season.GetParticipant(i);
    if (p == nullptr) continue;
    const CareerYearStats* year = p->NewestYear();
    // A participant with no year on record stays in the field with 0 points.
    field.push_back({p, year != nullptr ? year->Points : 0});
  }
  // By points, equal points in field order, as the season ranks them.
  std::stable_sort(field.begin(), field.end(), [](const Entry& a, const Entry& b) { return a.points > b.points; });
  // The player drives the career's own car, which names no driver: the player's row names
  // the profile.
  char profile[64] = {};
  // The buffer starts zeroed, so if no name is written the player's row falls through to the
  // vehicle lookup below.
  GetPlayerFile().GetProfileName(profile, sizeof profile);
  // The cap applies after the sort, so the rows left out are those lowest in the standings.
  for (size_t i = 0; i < field.size() && i < static_cast<size_t>(CareerList::kMaxStandings); ++i) {
    std::string name = field[i].p->IsPlayer != 0 ? profile : "";
    if (name.empty()) name = CareerDriverName(field[i].p->VehicleFile.CStr());
    if (name.empty()) name = "Nobody";
    rows.push_back(Join({career_text::Ordinal(static_cast<int>(i) + 1), name, std::to_string(field[i].points)}));
  }
}

// One row for each of the player's years, in stored order. Without a player participant the list
// stays empty.
void StatisticRows(std::vector<std::string>& rows) {
  const CareerParticipant* player = GetCareerSeason().GetPlayerParticipant();
  if (player == nullptr) return;
  for (int i = 0; i < player->years.Count(); ++i) {
    const CareerYearStats* y = player->years.At(i);
    if (y == nullptr) continue;
    rows.push_back(Join({std::to_string(y->Year), std::to_string(y->CountStarts()), std::to_string(y->CountPoles()),
                         std::to_string(y->CountWins()), std::to_string(y->CountTop5()),
                         std::to_string(y->CountTop10()), Fixed3(y->AverageStart()), Fixed3(y->AverageFinish())}));
  }
}

// Writes a row for every race and skips none, so a race's index is also its row index; the
// selection below relies on that. The caller must pass a real pointer in selected.
void ScheduleRows(std::vector<std::string>& rows, int* selected) {
  const CareerSeasonBase& season = GetCareerSeason();
  for (int i = 0; i < season.GetRaceCount(); ++i) {
    rows.push_back(Join({career_text::RaceValue(i, "EventName"), career_text::RaceValue(i, "VenueName"),
                         career_text::Money(season.GetRaceEntryCost(i))}));
  }
  // Once the index passes the last race, selected keeps the caller's value, which Rows sets to -1.
  const int next = season.GetRaceIndex();
  if (next >= 0 && next < static_cast<int>(rows.size())) *selected = next;
}

// Adds up the player's awards over the season's award records, matching by driver name because the
// records hold names. The five rows appear even with no wins. Two poles worth 500 and 700 give a
// count of 2 and a total of 1200.
void AwardRows(std::vector<std::string>& rows) {
  static const char* const kAwards[] = {"Pole", "Race Winner", "Front Runner", "Best Lap", "All Charged Up"};
  int count[5] = {};
  int64_t money[5] = {};
  // The awards are read through CareerSeason, not its base. If the season object is of another
  // type the cast gives null and the loop below does not run.
  const auto* season = dynamic_cast<const CareerSeason*>(&GetCareerSeason());
  const CareerParticipant* player = GetCareerSeason().GetPlayerParticipant();
  const std::string driver = player != nullptr ? CareerDriverName(player->VehicleFile.CStr()) : std::string();
  // The test for an empty driver matters: an empty name would equal the blank winner of an award
  // and count it for the player.
  for (int i = 0; season != nullptr && !driver.empty() && i < season->GetAwardsCount(); ++i) {
    const RaceAwards* a = season->GetAwards(i);
    if (a == nullptr) continue;
    // The order must match kAwards, since k ties together the label, the count and the money.
    const std::pair<const DynString*, int32_t> won[5] = {{&a->Pole, a->PoleBonus},
                                                          {&a->RaceWinner, a->RaceWinnerBonus},
                                                          {&a->LedMostLaps, a->LedMostLapsBonus},
                                                          {&a->BestLap, a->BestLapBonus},
                                                          {&a->MostImprovement, a->MostImprovementBonus}};
    for (int k = 0; k < 5; ++k) {
      if (strcasecmp(won[k].first->CStr(), driver.c_str()) != 0) continue;
      ++count[k];
      money[k] += won[k].second;
    }
  }
  for (int k = 0; k < 5; ++k) {
    // The sum is kept in 64 bits and clamped before narrowing, so a total too large for 32 bits
    // shows as the limit instead of wrapping.
    const int32_t total = static_cast<int32_t>(std::clamp<int64_t>(money[k], INT32_MIN, INT32_MAX));
    rows.push_back(Join({kAwards[k], std::to_string(count[k]), career_text::Money(total)}));
  }
}

// A null message becomes an empty row, which keeps row numbers equal to message numbers.
void MessageRows(std::vector<std::string>& rows) {
  const Career& career = GetCareer();
  for (int i = 0; i < career.GetMessageCount(); ++i) {
    const char* text = career.GetMessage(i);
    rows.emplace_back(text != nullptr ? text : "");
  }
}

// The type under way shows the races it has left; the others show the races their next level would
// take. "Complete" means only that a level above 0 has been reached, so such a row can still show
// a time for the next one.
void ResearchRows(std::vector<std::string>& rows) {
  Career& career = GetCareer();
  // Starts at a number no type has, so no row reads "In Progress" unless a type is reported.
  int currentType = -1;
  career.GetCurrentResearch(&currentType, nullptr);
  for (int type = 0; type < CareerBase::kResearchTypes; ++type) {
    const char* name = career.GetResearchTypeName(type);
    std::string state = kNotAvailable;
    std::string time = kNotAvailable;
    if (type == currentType) {
      state = "In Progress";
      time = career_text::Races(career.GetResearchRacesLeft());
    } else {
      if (career.GetResearchLevel(type) > 0) state = "Complete";
      int races = 0;
      // Asks about one level above the present one: a type at level 2 asks for level 3. The call
      // is made for the race count it fills in, and a refusal leaves the time at "N.A.".
      if (career.StartResearch(type, career.GetResearchLevel(type) + 1, 0, 0, &races, nullptr))
        time = career_text::Races(races);
    }
    rows.push_back(Join({name != nullptr ? name : "", state, time}));
  }
}

void CarRows(std::vector<std::string>& rows) {
  Career& career = GetCareer();
  for (int i = 0; i < career.GetCarCount(); ++i) {
    const CareerCar* car = career.GetCar(i);
    if (car == nullptr) continue;
    int32_t value = 0;
    // SellCar is called with 0 to get the price for display; a refusal shows "N.A.".
    const std::string worth = career.SellCar(i, 0, &value) ? career_text::Money(value) : kNotAvailable;
    rows.push_back(Join({car->Name.CStr(), std::to_string(car->Level[0]), std::to_string(car->Level[1]),
                         std::to_string(car->Level[2]), std::to_string(car->Level[3]), worth}));
  }
}

}  // namespace

// Searches the loaded cars in order and takes the first whose path equals the file, ignoring case.
// An empty file name returns at once, so it cannot match a car whose path is empty. The standings
// and the awards both get their driver names here.
std::string CareerDriverName(const char* vehicleFile) {
  if (vehicleFile == nullptr || vehicleFile[0] == '\0') return std::string();
  const VehicleList& list = GetVehicleList();
  for (int i = 0; i < list.GetCount(); ++i) {
    const VehicleDefinition* car = list.GetDefinition(i);
    if (car != nullptr && strcasecmp(car->filePath.c_str(), vehicleFile) == 0) return car->driverName;
  }
  return std::string();
}

// Rows can be selected just in the kinds that OnRowSelected handles, so a kind added here needs a
// case there too. Standings, statistics, schedule and messages are for reading.
CareerList::CareerList(int typeIndex, Kind kind) : typeIndex_(typeIndex), kind_(kind) {
  const bool choosable = kind == kSponsors || kind == kOffers || kind == kAwards || kind == kResearch || kind == kCars;
  SetRowsSelectable(choosable);
}

// Builds the rows without touching the box, which lets OnFrame call it purely for comparison. A
// null selected is allowed.
std::vector<std::string> CareerList::Rows(int* selected) const {
  std::vector<std::string> rows;
  int chosen = -1;
  const CareerView& view = GetCareerView();
  switch (kind_) {
    case kSponsors: SponsorRows(rows); chosen = view.sponsor; break;
    case kOffers: OfferRows(rows); chosen = view.offer; break;
    case kStandings: StandingRows(rows); break;
    case kStatistics: StatisticRows(rows); break;
    case kSchedule: ScheduleRows(rows, &chosen); break;
    case kAwards: AwardRows(rows); chosen = view.award; break;
    case kMessages: MessageRows(rows); break;
    case kResearch: ResearchRows(rows); chosen = view.research; break;
    case kCars: CarRows(rows); chosen = CarInViewIndex(); break;
  }
  // An index can outlive its row: with three rows left, a stored index of 3 becomes -1 and nothing
  // is selected.
  if (selected != nullptr) *selected = chosen >= 0 && chosen < static_cast<int>(rows.size()) ? chosen : -1;
  return rows;
}

// Replaces the whole content of the box and selects the row again, since clearing drops the old
// rows.
void CareerList::Fill() {
  int selected = -1;
  shown_ = Rows(&selected);
  ClearRows();
  for (const std::string& row : shown_) AddRow(row.c_str(), nullptr, nullptr, nullptr, false);
  // Selecting the row in view is no choice of the player's: OnRowSelected leaves it alone.
  filling_ = true;
  // SelectRow is given the index plus one: index 0 selects row 1.
  if (selected >= 0) SelectRow(selected + 1, true);
  filling_ = false;
}

void CareerList::Bind() {
  Generic_SelectBox::Bind();
  Fill();
}

bool CareerList::Refresh() {
  Fill();
  return true;
}

// Rebuilds the rows each frame but refills only when their text differs. A change of the chosen
// index alone, with the same text, causes no refill.
void CareerList::OnFrame() {
  Generic_SelectBox::OnFrame();
  if (Rows(nullptr) != shown_) Fill();
}

// Stores the player's choice in the view. A negative index or a selection made by Fill changes
// nothing there.
void CareerList::OnRowSelected(const char* text, const char* layout, const char* font, const char* data) {
  Generic_SelectBox::OnRowSelected(text, layout, font, data);
  const int index = GetSelectedIndex();
  if (index < 0 || filling_) return;
  CareerView& view = GetCareerView();
  switch (kind_) {
    // Sponsors and offers set the source along with their index, recording which of the two lists
    // the choice came from.
    case kSponsors:
      view.sponsor = index;
      view.source = CareerView::kSigned;
      break;
    case kOffers: {
      view.offer = index;
      view.source = CareerView::kOffer;
      // The view is updated before OfferInView is asked, and a null offer previews nothing.
      if (const CareerSponsor* offer = OfferInView()) GetCareer().PreviewSponsorOffer(offer->Name.CStr());
      break;
    }
    case kAwards: view.award = index; break;
    case kResearch: view.research = index; break;
    case kCars: view.car = index; break;
    default: break;
  }
}

// Names match without regard to case. Null for an unknown name lets CreateCareerScreenGizmo go on
// to the next family.
Gizmo* CreateCareerList(const char* typeName, int typeIndex) {
  if (typeName == nullptr) return nullptr;
  for (const ListRow& row : kLists) {
    if (strcasecmp(row.name, typeName) == 0) return new CareerList(typeIndex, row.kind);
  }
  return nullptr;
}
