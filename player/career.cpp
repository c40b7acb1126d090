// The career: bank, reputation, awards, messages, the accessors of its sponsors, research
// and cars, and the holder the full car model asks for the current car's values.
#include "player/career.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/util/record_tree.h"
#include "player/career_messages.h"
#include "player/career_money.h"
#include "player/career_season.h"
#include "player/create_a_car.h"

namespace {

constexpr size_t kMessageSize = 512;
constexpr size_t kRangeText = 127;  // characters of a range text that are read
constexpr int kMaxReputation = 100;

const RecordNode* Record(const char* name) { return GetCareerSeason().GetDatabase().Find(name); }

// The integer value of a text ("integer value of" a record): leading blanks, a sign and
// digits, limited to the int range; 0 without digits.
int IntOf(const char* text) {
  if (text == nullptr) return 0;
  errno = 0;
  const long v = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}
int IntOf(const RecordNode* node) { return node != nullptr ? IntOf(node->GetValue()) : 0; }

// Band index of `n`: the first child of "ReputationMaintenance" (or of another record of
// ranges) whose name range holds it, or -1.
int BandOf(const RecordNode* record, int n) {
  if (record == nullptr) return -1;
  int i = 0;
  for (const RecordNode* c = record->FirstChild(); c != nullptr; c = c->NextSibling(), ++i) {
    if (CareerRangeHolds(c->GetName(), n)) return i;
  }
  return -1;
}

std::unique_ptr<DynString> Text(const char* text) { return std::make_unique<DynString>(text); }

}  // namespace

bool CareerRangeHolds(const char* range, int n) {
  if (range == nullptr) return false;
  const std::string text(range, strnlen(range, kRangeText));
  // The dash that separates the numbers is the first one after the first number's start, so
  // that a range may begin with a minus sign.
  const size_t dash = text.find('-', 1);
  if (text.empty() || dash == std::string::npos) return false;
  const std::string second = text.substr(dash + 1);
  if (second.find_first_of("0123456789") == std::string::npos) return false;
  const int a = IntOf(text.substr(0, dash).c_str());
  const int b = IntOf(second.c_str());
  return a <= n && n <= b;
}

Career::~Career() { Reset(); }

void Career::Reset() {
  sponsors_.Clear();
  interestedSponsors_.Clear();
  offers_.Clear();
  bootedSponsors_.Clear();
  currentCar_ = nullptr;
  cars_.Clear();
  messages_.Clear();
  statusMessages_.Clear();
  bank_ = 0;
  reputation_ = 0;
  pendingReputationBonus_ = 0;
  std::fill(std::begin(researchLevel_), std::end(researchLevel_), 0);
  currentResearchType_ = -1;
  currentResearchLevel_ = 0;
  racesTillBreakthrough_ = 0;
  researchRacesTotal_ = 0;
  researchCost_ = 0;
  lapsThisRace_ = 0;
  damageThisRace_ = 0.0f;
  damagedPartsThisRace_ = 0;
  carNumber_ = 0;
}

int Career::PayEntryFee(int32_t amount) {
  if (career_money::Affords(bank_, amount)) bank_ = career_money::Add(bank_, -static_cast<int64_t>(amount));
  lapsThisRace_ = 0;
  damageThisRace_ = 0.0f;
  damagedPartsThisRace_ = 0;
  pendingReputationBonus_ = 0;
  return 0;
}

void Career::OnSessionEnd(Vehicle* /*vehicle*/) {}

void Career::ClearBootedSponsors() { bootedSponsors_.Clear(); }

void Career::AwardReputation(const char* key, int32_t money) {
  const RecordNode* points = Record("ReputationBonusPoints");
  const int add = points != nullptr ? IntOf(points->FindChild(key)) : 0;
  const long long sum = static_cast<long long>(pendingReputationBonus_) + add;
  pendingReputationBonus_ = static_cast<uint8_t>(std::clamp<long long>(sum, 0, kMaxReputation));
  bank_ = career_money::Add(bank_, money);
}

void Career::AwardPolePosition(int32_t money) { AwardReputation("PolePosition", money); }
void Career::AwardRaceWinner(int32_t money) { AwardReputation("RaceWinnerBonus", money); }
void Career::AwardMostLapsLed(int32_t money) { AwardReputation("MostLapsLead", money); }
void Career::AwardFastestLap(int32_t money) { AwardReputation("FastestLap", money); }
void Career::AwardBestRookie(int32_t money) { bank_ = career_money::Add(bank_, money); }
void Career::AwardMostImprovement(int32_t money) { bank_ = career_money::Add(bank_, money); }

void Career::AwardSeasonEnd(int place, int32_t money) {
  char message[kMessageSize];
  char amount[32];
  char ordinal[32];
  if (GetCareerMessage(place == 1 ? "WonChampionship" : "EarnedEndOfSeasonBonus", message, sizeof message) &&
      FormatMoney(std::max<int32_t>(money, 0), amount, sizeof amount)) {
    FormatOrdinal(place, ordinal, sizeof ordinal);
    ReplaceWord("$SEASON_BONUS", amount, message, sizeof message);
    ReplaceWord("PLACE", ordinal, message, sizeof message);
    AddMessage(message);
  }
  bank_ = career_money::Add(bank_, money);
}

bool Career::StartNewCareer() {
  Reset();
  if (const RecordNode* bank = Record("StartingBank")) bank_ = IntOf(bank);
  if (const RecordNode* rep = Record("StartingReputation")) {
    reputation_ = static_cast<uint8_t>(std::clamp(IntOf(rep), 0, kMaxReputation));
  }
  auto car = std::make_unique<CareerCar>();
  car->Name.Assign("Default");
  currentCar_ = car.get();
  cars_.Append(std::move(car));
  if (const char* lettering = GetCreateACar().GetLetteringText()) SetCarNumber(IntOf(lettering));
  return true;
}

void Career::SetReputation(int reputation) {
  reputation_ = static_cast<uint8_t>(std::clamp(reputation, 0, kMaxReputation));
}

void Career::UpdateReputation(int finishPos) {
  const RecordNode* bands = Record("ReputationMaintenance");
  const int old = reputation_;
  int change = 0;
  const int band = BandOf(bands, old);
  if (band >= 0 && !CareerRangeHolds(bands->ChildAt(band)->GetValue(), finishPos)) {
    int i = 0;
    for (const RecordNode* c = bands->FirstChild(); c != nullptr; c = c->NextSibling(), ++i) {
      if (CareerRangeHolds(c->GetValue(), finishPos)) {
        const long long perBand = IntOf(Record("ReputationChangePerBand"));
        change = static_cast<int>(std::clamp<long long>(perBand * (i - band), -1000, 1000));
        break;
      }
    }
  }
  const int now = std::clamp(old + change + pendingReputationBonus_, 0, kMaxReputation);
  reputation_ = static_cast<uint8_t>(now);
  pendingReputationBonus_ = 0;
  if (now == old || bands == nullptr) return;
  const int oldBand = BandOf(bands, old);
  const int newBand = BandOf(bands, now);
  const char* key = oldBand == newBand ? (now > old ? "RepBetterSameBand" : "RepWorseSameBand")
                                       : (newBand > oldBand ? "RepBetterHigherBand" : "RepWorseLowerBand");
  char message[kMessageSize];
  if (GetCareerMessage(key, message, sizeof message)) AddMessage(message);
}

const char* Career::GetReputationLabel() const {
  if (const RecordNode* labels = Record("ReputationLabels")) {
    for (const RecordNode* c = labels->FirstChild(); c != nullptr; c = c->NextSibling()) {
      if (CareerRangeHolds(c->GetName(), reputation_)) return c->GetValue();
    }
  }
  return "Good";
}

bool Career::GetCurrentResearch(int* type, int* level) const {
  if (currentResearchType_ < 0) return false;
  if (type != nullptr) *type = currentResearchType_;
  if (level != nullptr) *level = currentResearchLevel_;
  return true;
}

int Career::GetResearchLevel(int type) const {
  return type >= 0 && type < kResearchTypes ? researchLevel_[type] : 0;
}

const char* Career::GetResearchTypeName(int type) const {
  static const char* const kNames[kResearchTypes] = {"Short Track", "Speedway", "Superspeedway", "Road Track"};
  return type >= 0 && type < kResearchTypes ? kNames[type] : nullptr;
}

CareerSponsor* Career::FindSponsor(const char* name) const {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < sponsors_.Count(); ++i) {
    CareerSponsor* s = sponsors_.At(i);
    if (std::strcmp(s->Name.CStr(), name) == 0) return s;
  }
  return nullptr;
}

const char* Career::GetPlacementName(int index) const {
  const RecordNode* locations = Record("SponsorLocations");
  const RecordNode* child = locations != nullptr ? locations->ChildAt(index) : nullptr;
  return child != nullptr ? child->GetName() : nullptr;
}

const char* Career::GetSponsorInterestLabel(const CareerSponsor* sponsor) const {
  const RecordNode* levels = Record("SponsorIntrestLevel");
  if (sponsor == nullptr || levels == nullptr) return nullptr;
  const RecordNode* child = levels->ChildAt(reputation_ >= sponsor->Reputation ? 1 : 0);
  return child != nullptr ? child->GetName() : nullptr;
}

int Career::GetCurrentCarIndex() const { return std::max(cars_.IndexOf(currentCar_), 0); }

const char* Career::GetMessage(int index) const {
  if (index < 0) return nullptr;
  if (index < messages_.Count()) return messages_.At(index)->CStr();
  const DynString* status = statusMessages_.At(index - messages_.Count());
  return status != nullptr ? status->CStr() : nullptr;
}

bool Career::GetCareerMessage(const char* key, char* buffer, size_t size) {
  const RecordNode* messages = Record("CareerMessages");
  const RecordNode* child = messages != nullptr && key != nullptr ? messages->FindChild(key) : nullptr;
  if (child == nullptr) return false;
  CopyCareerText(buffer, size, child->GetValue());
  return true;
}

void Career::AddMessage(const char* text) { messages_.Append(Text(text)); }

bool Career::GetCarMultipliers(float out[kCarValues]) const {
  if (!multipliersSupplied_ || out == nullptr) return false;
  for (int i = 0; i < kCarValues; ++i) out[i] = multipliers_[i];
  return true;
}

void Career::SetCarMultipliers(const float* values) {
  multipliersSupplied_ = values != nullptr;
  for (int i = 0; i < kCarValues; ++i) multipliers_[i] = values != nullptr ? values[i] : 0.0f;
}

std::unique_ptr<CareerBase> CreateCareer(int kind) {
  if (kind != 0) return nullptr;
  auto career = std::make_unique<Career>();
  career->Reset();
  return career;
}

namespace {
std::string& VehicleFile() {
  static std::string file;
  return file;
}
}  // namespace

const char* GetCareerVehicleFile() { return VehicleFile().c_str(); }
void SetCareerVehicleFile(const char* path) { VehicleFile() = path != nullptr ? path : ""; }

Career& GetCareer() {
  static Career career;
  return career;
}
