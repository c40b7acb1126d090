// CareerSpinBox: the season length and the boxes that step through the career's lists.
#include "frontend/screens/career_spin_boxes.h"

#include <strings.h>

#include <cstdlib>
#include <vector>

#include "frontend/screens/career_number_text.h"
#include "frontend/screens/career_view.h"
#include "frontend/screens/paint_lettering_field.h"
#include "player/career.h"
#include "player/career_season.h"
#include "player/create_a_car.h"

namespace {

// Steps through offers, cars, research, past races and the paint shop's choices. ChangeValue gets
// the number of items from Count and the present one from Current, works out the next index and
// passes it to Choose, which writes to the view, the career or the paint shop; Show then reads
// that state back. The position is derived from the shared state each time, so changes made
// elsewhere appear at the next Show. The season length is a separate class tied to a profile
// option.
struct BoxRow {
  const char* name;
  CareerSpinBox::Kind kind;
};

constexpr BoxRow kBoxes[] = {
    {"APP_SpinBox_CareerPotentialSponsors", CareerSpinBox::kPotentialSponsors},
    {"APP_SpinBox_CareerCycleCars", CareerSpinBox::kCycleCars},
    {"APP_SpinBox_CareerSetCurrentCar", CareerSpinBox::kSetCurrentCar},
    {"APP_SpinBox_CareerNewResearchType", CareerSpinBox::kResearchType},
    {"APP_SpinBox_CareerNewResearchCost", CareerSpinBox::kResearchCost},
    {"APP_SpinBox_CareerCyclePreviousRaces", CareerSpinBox::kPreviousRaces},
    {"APP_SpinBox_CreateACar_MakeSelect", CareerSpinBox::kModel},
    {"APP_SpinBox_CreateACar_StyleSelect", CareerSpinBox::kStyle},
    {"APP_SpinBox_CreateACar_NumberSelect", CareerSpinBox::kNumber},
    {"APP_SpinBox_CreateACar_DecalsSelect", CareerSpinBox::kDecal},
    {"APP_SpinBox_CreateACar_FontSelect", CareerSpinBox::kFont},
};

constexpr char kSeasonLengthName[] = "APP_SpinBox_CareerSeasonLength";
constexpr char kNotAvailable[] = "N.A.";

// The season length: the profile's "Career Season Length", Short, Medium or Long.
class SeasonLengthSpinBox : public OptionSpinBox {
 public:
  // The range 0 to 2 covers the three items added below, so the two must change together.
  explicit SeasonLengthSpinBox(int typeIndex) : OptionSpinBox(0, 2, typeIndex) {
    for (const char* item : {"Short", "Medium", "Long"}) AddItem(item);
  }
  void BindValue() override {
    SetValue(OptionValue::Find(OptionProfile(), "Career Season Length"));
    Show();
  }
};

// The index of the text among n items of `at` (case ignored), -1 when none.
template <class At>
int IndexOf(int count, const char* text, At at) {
  if (text == nullptr) return -1;
  for (int i = 0; i < count; ++i) {
    const char* item = at(i);
    // Null items are passed over but still counted, so the result is a valid index for the same
    // list.
    if (item != nullptr && strcasecmp(item, text) == 0) return i;
  }
  return -1;
}

std::string Text(const char* text) { return text != nullptr ? text : ""; }

// Counts up to the first null, so the styles must be numbered from 0 without a gap.
int StyleCount(CreateACar& shop) {
  int n = 0;
  while (shop.GetCurrentModelStyle(n) != nullptr) ++n;
  return n;
}

// The levels a research type can still reach: those "ResearchTime" lists above its own.
int ResearchLevelsLeft(int type) {
  // With five entries in the record, a type at level 2 has three levels left. A missing record or
  // a level past the end gives 0, which leaves the cost box nothing to step through.
  const RecordNode* times = GetCareerSeason().GetDatabase().Find("ResearchTime");
  const int levels = times != nullptr ? times->CountChildren() : 0;
  const int left = levels - GetCareer().GetResearchLevel(type);
  return left > 0 ? left : 0;
}

}  // namespace

// The number of items that can be stepped to; at 0 ChangeValue chooses nothing.
int CareerSpinBox::Count() const {
  Career& career = GetCareer();
  CreateACar& shop = GetCreateACar();
  switch (kind_) {
    case kPotentialSponsors: return career.GetOfferCount();
    case kCycleCars:
    case kSetCurrentCar: return career.GetCarCount();
    case kResearchType: return CareerBase::kResearchTypes;
    case kResearchCost: return ResearchLevelsLeft(GetCareerView().researchType);
    case kPreviousRaces: {
      const CareerSeasonBase& season = GetCareerSeason();
      // The next race's index equals the number of races already run: index 4 offers races 0 to 3.
      // It is capped at the season's race count.
      const int run = season.GetRaceIndex();
      return run < season.GetRaceCount() ? run : season.GetRaceCount();
    }
    case kModel: return shop.GetModelCount();
    case kStyle: return StyleCount(shop);
    case kNumber: return shop.GetCarNumberCount();
    case kDecal: return shop.GetDecalCount();
    case kFont: return shop.GetFontCount();
  }
  return 0;
}

// Finds the present item's index, or -1 when the state matches none. Indexes come straight from
// the view, the career or the shop, while style, number, decal and font are looked up by their
// text.
int CareerSpinBox::Current() const {
  const CareerView& view = GetCareerView();
  CreateACar& shop = GetCreateACar();
  const int count = Count();
  int current = 0;
  switch (kind_) {
    case kPotentialSponsors: current = view.offer; break;
    case kCycleCars: current = CarInViewIndex(); break;
    case kSetCurrentCar: current = GetCareer().GetCurrentCarIndex(); break;
    case kResearchType: current = view.researchType; break;
    // The step counts from 1 and the index from 0, so step 1 is item 0.
    case kResearchCost: current = view.researchStep - 1; break;
    case kPreviousRaces: current = view.previousRace; break;
    case kModel: current = shop.GetCurrentModelIndex(); break;
    case kStyle:
      current = IndexOf(count, shop.GetSkinName(), [&shop](int i) { return shop.GetCurrentModelStyle(i); });
      break;
    case kNumber:
      // The lettering may be a text the list does not offer; the result is then -1, which
      // ChangeValue handles separately.
      current = IndexOf(count, GetPaintLetteringField(), [&shop](int i) { return shop.GetCarNumberText(i); });
      break;
    case kDecal: current = IndexOf(count, shop.GetCurrentDecal(), [&shop](int i) { return shop.GetDecalName(i); }); break;
    case kFont: current = IndexOf(count, shop.GetWordFont(), [&shop](int i) { return shop.GetFontName(i); }); break;
  }
  // Catches stored indexes that no longer fit, such as car 3 after the list has shrunk to three.
  return current >= 0 && current < count ? current : -1;
}

std::string CareerSpinBox::ItemText(int n) const {
  Career& career = GetCareer();
  CreateACar& shop = GetCreateACar();
  switch (kind_) {
    case kPotentialSponsors: {
      const CareerSponsor* offer = career.GetOffer(n);
      return offer != nullptr ? offer->Name.CStr() : "";
    }
    case kCycleCars:
    case kSetCurrentCar: {
      const CareerCar* car = career.GetCar(n);
      return car != nullptr ? car->Name.CStr() : "";
    }
    case kResearchType: return Text(career.GetResearchTypeName(n));
    case kResearchCost: {
      const int type = GetCareerView().researchType;
      int32_t cost = 0;
      // Item n stands for n + 1 levels above the present one: at level 2, item 0 prices level 3
      // and item 1 level 4. The call is made for the cost alone, and a refusal shows "N.A.".
      if (n < 0 || !career.StartResearch(type, career.GetResearchLevel(type) + n + 1, 0, 0, nullptr, &cost))
        return kNotAvailable;
      return career_text::Money(cost);
    }
    case kPreviousRaces: {
      std::string event = career_text::RaceValue(n, "EventName");
      return event.empty() ? Text(GetCareerSeason().GetRaceName(n)) : event;
    }
    case kModel: return Text(shop.GetModelName(n));
    case kStyle: return Text(shop.GetCurrentModelStyle(n));
    case kNumber: return Text(shop.GetCarNumberText(n));
    case kDecal: return Text(shop.GetDecalName(n));
    case kFont: return Text(shop.GetFontName(n));
  }
  return std::string();
}

// Career choices return from their case; paint-shop choices break out of the switch and reach the
// save at the end. A new paint-shop kind must therefore break, not return.
void CareerSpinBox::Choose(int n) {
  CareerView& view = GetCareerView();
  Career& career = GetCareer();
  CreateACar& shop = GetCreateACar();
  const std::string item = ItemText(n);
  switch (kind_) {
    case kPotentialSponsors:
      view.offer = n;
      view.source = CareerView::kOffer;
      career.PreviewSponsorOffer(item.c_str());
      return;
    case kCycleCars: view.car = n; return;
    case kSetCurrentCar:
      career.SelectCar(n);
      // Clears any index the cycling box has stored, so it does not outlast the change of current
      // car.
      view.car = -1;
      return;
    case kResearchType:
      view.researchType = n;
      // Goes back to the first step, since the old one may exceed the levels the new type has
      // left.
      view.researchStep = 1;
      return;
    case kResearchCost: view.researchStep = n + 1; return;
    case kPreviousRaces: view.previousRace = n; return;
    case kModel: shop.SelectModel(item.c_str()); break;
    case kStyle: shop.SelectStyle(item.c_str()); break;
    case kNumber:
      // The number letters every word of the car; the car's number follows it.
      shop.SetWordText(item.c_str());
      SetPaintLetteringField(item.c_str());
      SetCareerNumberText(item.c_str());
      // The number drops leading zeros that the lettering keeps: "07" letters the car as 07 but
      // sets number 7.
      career.SetCarNumber(std::atoi(item.c_str()));
      break;
    case kDecal: shop.SelectDecal(item.c_str()); break;
    case kFont: shop.SetWordFont(item.c_str()); break;
  }
  SavePlayerSkin();
}

// The choice to step to from a lettered number the list does not offer: the offered number
// next above it (up) or next below it (down), wrapping past the ends; -1 when the lettering
// is no number.
static int NumberNeighbour(int count, int lettered, int direction) {
  CreateACar& shop = GetCreateACar();
  // Entries start at -1, which marks an item without text; the search below skips them.
  std::vector<int> numbers(static_cast<size_t>(count), -1);
  for (int i = 0; i < count; ++i) {
    const char* text = shop.GetCarNumberText(i);
    if (text != nullptr) numbers[static_cast<size_t>(i)] = std::atoi(text);
  }
  const bool up = direction == 1;
  // Whether choice a comes before choice b (-1: none yet) in the step's direction.
  const auto before = [&](int a, int b) {
    const int na = numbers[static_cast<size_t>(a)];
    // The comparison is strict, so of two equal numbers the one listed first is kept.
    return b < 0 || (up ? na < numbers[static_cast<size_t>(b)] : na > numbers[static_cast<size_t>(b)]);
  };
  // best is the nearest number past the lettering, and wrap is the far end of the list to fall
  // back on. With 3, 8 and 20 offered and 10 lettered, up gives 20 and down gives 8; from 25, up
  // finds nothing larger and wraps to 3.
  int best = -1, wrap = -1;
  for (int i = 0; i < count; ++i) {
    const int number = numbers[static_cast<size_t>(i)];
    if (number < 0) continue;
    if ((up ? number > lettered : number < lettered) && before(i, best)) best = i;
    if (before(i, wrap)) wrap = i;
  }
  return best >= 0 ? best : wrap;
}

// Direction 1 steps up and any other value steps down. Show runs even when there is nothing to
// choose, so the text is still brought up to date.
void CareerSpinBox::ChangeValue(int direction) {
  const int count = Count();
  if (count > 0) {
    const int current = Current();
    const char* lettering = GetPaintLetteringField();
    int next = 0;
    // Handles a lettered number missing from the list by stepping to its neighbour instead of
    // jumping to an end.
    if (current < 0 && kind_ == kNumber && lettering[0] >= '0' && lettering[0] <= '9') {
      next = NumberNeighbour(count, std::atoi(lettering), direction);
    } else if (current < 0) {
      // With no present item, up starts at the first and down at the last.
      next = direction == 1 ? 0 : count - 1;
    } else {
      // Adding count - 1 steps back without a negative remainder: from 0 of 5, down gives 4.
      next = direction == 1 ? (current + 1) % count : (current + count - 1) % count;
    }
    Choose(next);
  }
  Show();
}

// Paint-shop boxes stay blank until the shop has loaded, which also keeps Show from asking it for
// a skin too early.
void CareerSpinBox::BindValue() {
  if (IsPaintShopBox() && !GetCreateACar().IsLoaded()) {
    ShowText("");
    return;
  }
  Show();
}

bool CareerSpinBox::Refresh() {
  BindValue();
  return true;
}

void CareerSpinBox::Show() {
  if (kind_ == kNumber) {
    // The lettering field is what the box shows, whatever set it last (a loaded skin too);
    // the paint shop loads its first skin on this first look.
    GetCreateACar().HasSkin();
    ShowText(GetPaintLetteringField());
    return;
  }
  // Without a present item the box is blank, except the research cost, which shows "N.A." when no
  // level is left to buy.
  const int current = Current();
  if (current >= 0) {
    ShowText(ItemText(current).c_str());
  } else {
    ShowText(kind_ == kResearchCost ? kNotAvailable : "");
  }
}

// The season length is tested apart from the table because it has its own class. An unknown or
// null name gives null.
Gizmo* CreateCareerSpinBox(const char* typeName, int typeIndex) {
  if (typeName == nullptr) return nullptr;
  if (strcasecmp(typeName, kSeasonLengthName) == 0) return new SeasonLengthSpinBox(typeIndex);
  for (const BoxRow& row : kBoxes) {
    if (strcasecmp(row.name, typeName) == 0) return new CareerSpinBox(typeIndex, row.kind);
  }
  return nullptr;
}
