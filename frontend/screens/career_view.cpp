// What the career screens have in view, and the career texts (money, races, ordinals).
#include "frontend/screens/career_view.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "engine/util/data_file.h"
#include "player/career.h"
#include "player/career_messages.h"
#include "player/career_season.h"
#include "player/create_a_car.h"
#include "player/plrfile.h"
#include "shell/game_database.h"

// Built on the first call and handed out by reference, so a choice one screen writes here is what
// every in-view lookup below reads next.
CareerView& GetCareerView() {
  static CareerView view;
  return view;
}

CareerSponsor* SignedSponsorInView() {
  const int index = GetCareerView().sponsor;
  return index >= 0 ? GetCareer().GetSponsor(index) : nullptr;
}

CareerSponsor* OfferInView() {
  const int index = GetCareerView().offer;
  return index >= 0 ? GetCareer().GetOffer(index) : nullptr;
}

CareerSponsor* SponsorInView() {
  return GetCareerView().source == CareerView::kSigned ? SignedSponsorInView() : OfferInView();
}

// A chosen index counts only while it lies inside the career's list. With three cars left, a
// stored 3 no longer fits and the current car is used instead; the stored choice itself stays
// unchanged.
int CarInViewIndex() {
  const Career& career = GetCareer();
  const int count = career.GetCarCount();
  if (count <= 0) return -1;
  const int chosen = GetCareerView().car;
  if (chosen >= 0 && chosen < count) return chosen;
  // The current car is tested first, so a career that has cars but no current one gives -1 rather
  // than an index.
  return career.GetCurrentCar() != nullptr ? career.GetCurrentCarIndex() : -1;
}

CareerCar* CarInView() {
  const int index = CarInViewIndex();
  return index >= 0 ? GetCareer().GetCar(index) : nullptr;
}

int ResearchLevelInView() {
  const CareerView& view = GetCareerView();
  // A step below 1 counts as 1, so the result lies above the present level: level 2 with step 0
  // gives 3.
  const int step = view.researchStep < 1 ? 1 : view.researchStep;
  return GetCareer().GetResearchLevel(view.researchType) + step;
}

namespace career_text {

std::string Money(int32_t amount) {
  char buffer[32] = {};
  if (amount >= 0) {
    FormatMoney(amount, buffer, sizeof buffer);
    return buffer;
  }
  // FormatMoney takes no negative amounts; the magnitude of INT32_MIN does not fit its
  // argument, so that one amount shows as the largest it can.
  const int32_t magnitude = amount == INT32_MIN ? INT32_MAX : -amount;
  FormatMoney(magnitude, buffer, sizeof buffer);
  return std::string("-") + buffer;
}

std::string Races(int count) { return std::to_string(count) + (count == 1 ? " Race" : " Races"); }

std::string Ordinal(int number) {
  char buffer[32] = {};
  FormatOrdinal(number, buffer, sizeof buffer);
  return buffer;
}

std::string RaceValue(int index, const char* key) {
  const char* scene = GetCareerSeason().GetRaceName(index);
  if (scene == nullptr || scene[0] == '\0') return std::string();
  char value[256] = {};
  // Zero means the lookup succeeded; any other result becomes an empty text.
  if (GameDatabase::GetSeasonRaceValue(value, sizeof value, key, scene) != 0) return std::string();
  return value;
}

int32_t CarBuildValue(const CareerCar& car) {
  const RecordNode* costs = GetCareerSeason().GetDatabase().Find("CarCost");
  // Car classes count from 1 and the children of "CarCost" from 0, so class 1 reads child 0.
  const RecordNode* price = costs != nullptr ? costs->ChildAt(Career::CarClass(car.Level) - 1) : nullptr;
  if (price == nullptr || !price->HasValue()) return -1;
  const long long value = std::strtoll(price->GetValue(), nullptr, 10);
  // Clamping comes before the narrowing, so a huge price cannot wrap round. A negative entry
  // becomes 0, which keeps -1 free to mean that there is no price.
  return static_cast<int32_t>(std::clamp<long long>(value, 0, INT32_MAX));
}

}  // namespace career_text

void SavePlayerSkin() {
  char folder[DataFile::kNameSize];
  // Without a profile folder there is nowhere to save, and the skin is left unsaved without a
  // message.
  if (GetPlayerFile().GetProfileFolder(folder, sizeof folder) != 0) return;
  GetCreateACar().SaveSkinAs((std::string(folder) + CreateACar::kPlayerSkinFile).c_str());
}
