// The career: bank, reputation, awards, messages, the accessors of its sponsors, research
// and cars, and the holder the full car model asks for the current car's values.
#include "player/career.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/util/record_tree.h"
#include "player/career_messages.h"
#include "player/career_money.h"
#include "player/career_season.h"
#include "player/create_a_car.h"
#include "player/career_rules.h"
#include "shell/trace_log.h"

using career_rules::IntOf;
using career_rules::Record;

namespace {

// Size of the stack buffers in which message templates are copied and then expanded in place, so
// it has to hold the text after its tokens are replaced.
constexpr size_t kMessageSize = 512;
constexpr size_t kRangeText = 127;  // characters of a range text that are read
constexpr int kMaxReputation = 100;

// Band index of `n`: the first child of "ReputationMaintenance" (or of another record of
// ranges) whose name range holds it, or -1.
int BandOf(const RecordNode* record, int n) {
  // The index counts children in record order, the order ChildAt uses in UpdateReputation. Where
  // ranges overlap the first match wins. A null record gives -1, so callers that test for a
  // negative band need no null test of their own.
  if (record == nullptr) return -1;
  int i = 0;
  for (const RecordNode* c = record->FirstChild(); c != nullptr; c = c->NextSibling(), ++i) {
    if (CareerRangeHolds(c->GetName(), n)) return i;
  }
  return -1;
}

std::unique_ptr<DynString> Text(const char* text) { return std::make_unique<DynString>(text); }

}  // namespace

// Both ends are inclusive: "40-59" holds 40 and 59. In "-5-10" the search starts at position 1, so
// it finds the dash after the 5 and reads -5 and 10. A text with no separating dash, or with no
// digit after it, holds nothing, and neither does a reversed range such as "10-1".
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
  // A plain pointer into cars_, so it is cleared before the list it points into.
  currentCar_ = nullptr;
  cars_.Clear();
  messages_.Clear();
  statusMessages_.Clear();
  bank_ = 0;
  reputation_ = 0;
  pendingReputationBonus_ = 0;
  std::fill(std::begin(researchLevel_), std::end(researchLevel_), 0);
  // -1 means no research is running; 0 is a valid type, so GetCurrentResearch and
  // RebuildStatusMessages test for a negative value.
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

// Also starts the tally of a new race: the per-race counters and the pending bonus are cleared
// whether or not the bank could cover the fee, so UpdateReputation adds only bonuses awarded after
// this call. The amount is widened before it is negated because the lowest int32_t has no positive
// counterpart in 32 bits.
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

// Points only collect here; UpdateReputation adds them to the reputation later. The sum is clamped
// before the narrowing cast, so 95 pending plus 10 becomes 100. Without the points table the money
// is still credited.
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
// Unlike the awards above, this one and the next pay money only and leave the pending reputation
// bonus alone.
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
  // Credited outside the message branch, so a missing template or a failed money format never
  // withholds the bonus.
  bank_ = career_money::Add(bank_, money);
}

// Works from a cleared state: a starting record that is absent leaves its value at the 0 set by
// Reset.
bool Career::StartNewCareer() {
  Reset();
  if (const RecordNode* bank = Record("StartingBank")) bank_ = IntOf(bank);
  if (const RecordNode* rep = Record("StartingReputation")) {
    reputation_ = static_cast<uint8_t>(std::clamp(IntOf(rep), 0, kMaxReputation));
  }
  auto car = std::make_unique<CareerCar>();
  car->Name.Assign("Default");
  // Taken before the move on the next line, which leaves the local pointer empty.
  currentCar_ = car.get();
  cars_.Append(std::move(car));
  if (const char* lettering = GetCreateACar().GetWordText()) SetCarNumber(IntOf(lettering));
  return true;
}

void Career::SetReputation(int reputation) {
  // Clamped before the cast, since a uint8_t would wrap: 300 would be stored as 44.
  reputation_ = static_cast<uint8_t>(std::clamp(reputation, 0, kMaxReputation));
}

// Each child of the table pairs a reputation range (its name) with the finishing places expected
// there (its value). A finish inside the current band's places changes nothing; otherwise the
// first band whose places hold it sets the change. With 2 points per band, a player in band 1 who
// finishes in band 3's places gets 2 * (3 - 1) = +4, and a finish matching band 0 gives -2.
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
        // The limit of 1000 exceeds the whole reputation scale, so it cannot alter the clamped
        // result below; it keeps the int sum from overflowing.
        change = static_cast<int>(std::clamp<long long>(perBand * (i - band), -1000, 1000));
        break;
      }
    }
  }
  const int now = std::clamp(old + change + pendingReputationBonus_, 0, kMaxReputation);
  reputation_ = static_cast<uint8_t>(now);
  // Cleared before the early return, so a bonus counts once even when the reputation ends up
  // unchanged.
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
  // The outputs are left untouched when there is no research. Either pointer may be null
  // otherwise.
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

// Exact, case-sensitive match; the first one wins. The result points to an entry of sponsors_,
// which DropSponsorsOutOfBand can remove, so don't keep it across OnRaceFinished.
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
  // Child 1 of the table labels a sponsor whose required reputation the player meets, child 0 one
  // that asks for more.
  const RecordNode* child = levels->ChildAt(reputation_ >= sponsor->Reputation ? 1 : 0);
  return child != nullptr ? child->GetName() : nullptr;
}

// A current car that is not in the list also gives 0, so the result does not prove that a car
// exists.
int Career::GetCurrentCarIndex() const { return std::max(cars_.IndexOf(currentCar_), 0); }

// One index runs over both lists, race messages first: with 3 of those, index 4 is status message
// 1.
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

// Values given to SetCarMultipliers take precedence and are passed on unchecked. Computed ones are
// gathered in a local array first, so `out` stays untouched unless all of them are usable.
bool Career::GetCarMultipliers(float out[kCarValues]) const {
  if (out == nullptr) return false;
  if (multipliersSupplied_) {
    for (int i = 0; i < kCarValues; ++i) out[i] = multipliers_[i];
    return true;
  }
  float v[kCarValues] = {};
  if (!GetCarPerformance(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5])) return false;
  // The model divides by the drag value and scales by the others: a value of 0 or below (no
  // research type reaches it, or the condition penalty took it there) is no value.
  for (int i = 0; i < kCarValues; ++i) {
    // The finite test is needed for NaN, which would pass the comparison with 0.
    if (!std::isfinite(v[i]) || v[i] <= 0.0f) {
      TRACE(1, "Career car values not supplied: value %d is %g", i, static_cast<double>(v[i]));
      return false;
    }
  }
  std::copy(std::begin(v), std::end(v), out);
  return true;
}

// Null switches back to computed values; otherwise the array must hold kCarValues floats.
void Career::SetCarMultipliers(const float* values) {
  multipliersSupplied_ = values != nullptr;
  for (int i = 0; i < kCarValues; ++i) multipliers_[i] = values != nullptr ? values[i] : 0.0f;
}

// The caller picks the list, messages_ or statusMessages_. A key without a template adds nothing,
// and a null token skips its replacement.
void Career::AddTemplateMessage(const char* key, PtrListOf<DynString>& list, const char* token, const char* value,
                                const char* token2, const char* value2) {
  char message[kMessageSize];
  if (!GetCareerMessage(key, message, sizeof message)) return;
  if (token != nullptr) ReplaceWord(token, value, message, sizeof message);
  if (token2 != nullptr) ReplaceWord(token2, value2, message, sizeof message);
  list.Append(Text(message));
}

// A sponsor leaves only if it wants more reputation than the player has and also sits in a higher
// band. With bands 40-59 and 60-79 and a reputation of 55, a sponsor asking 58 stays and one
// asking 62 goes.
void Career::DropSponsorsOutOfBand() {
  const RecordNode* labels = Record("ReputationLabels");
  const int playerBand = BandOf(labels, reputation_);
  for (int i = 0; i < sponsors_.Count();) {
    CareerSponsor* s = sponsors_.At(i);
    if (s->Reputation > reputation_ && playerBand < BandOf(labels, s->Reputation)) {
      // Built before the removal because the name is read from the sponsor itself.
      AddTemplateMessage("SponsorEndsContract", messages_, "SPONSOR", s->Name.CStr());
      sponsors_.Remove(s);
    } else {
      // Advances only when nothing was removed, as the next sponsor moves into the freed slot.
      ++i;
    }
  }
}

// The order matters. Old messages go first because the later steps add new ones. Reputation is
// settled before DropSponsorsOutOfBand compares against it, and PaySponsors runs while departing
// sponsors are still in the list.
void Career::OnRaceFinished(int /*qualifyingPos*/, int finishPos, int /*laps*/, int32_t earnings) {
  statusMessages_.Clear();
  messages_.Clear();
  bank_ = career_money::Add(bank_, earnings);
  char amount[32];
  if (earnings != 0 && FormatMoney(earnings, amount, sizeof amount)) {
    AddTemplateMessage("RaceEarnings", messages_, "$RACE_INCOME", amount);
  }
  UpdateReputation(finishPos);
  PaySponsors();
  DropSponsorsOutOfBand();
  ApplyCarWear();
  AdvanceResearch();
  RefreshSponsorOffers();
}

// Starts from an empty list, so repeated calls don't pile up duplicates; messages_ is not touched.
void Career::RebuildStatusMessages() {
  statusMessages_.Clear();
  if (currentResearchType_ < 0) AddTemplateMessage("NoResearch", statusMessages_);
  if (FreePlacementValue() != 0 && offers_.Count() > 0) AddTemplateMessage("SponsorSpaceAvailable", statusMessages_);
  for (int i = 0; i < sponsors_.Count(); ++i) {
    const CareerSponsor* s = sponsors_.At(i);
    if (s->Reputation > reputation_) AddTemplateMessage("SponsorUnhappy", statusMessages_, "SPONSOR", s->Name.CStr());
  }
  for (int i = 0; i < offers_.Count(); ++i) {
    CareerSponsor* offer = offers_.At(i);
    // The loop keeps using the offer and the list's count after this call, so a call with 0 must
    // leave offers_ as it is.
    AddTemplateMessage(AcceptSponsorOffer(offer, 0) ? "SponsorPossible" : "SponsorInterested", statusMessages_,
                       "SPONSOR", offer->Name.CStr());
  }
}

std::unique_ptr<CareerBase> CreateCareer(int kind) {
  if (kind != 0) return nullptr;
  auto career = std::make_unique<Career>();
  career->Reset();
  return career;
}

namespace {
// Built on first use, so it is ready even for a caller that runs during static initialization.
std::string& VehicleFile() {
  static std::string file;
  return file;
}
}  // namespace

// A path set by SetCareerVehicleFile wins over the player's entry in an active season; with
// neither the result is an empty string, not null. The pointer refers to stored text, so copy it
// before the path is set again.
const char* GetCareerVehicleFile() {
  if (!VehicleFile().empty()) return VehicleFile().c_str();
  const CareerSeasonBase& season = GetCareerSeason();
  const CareerParticipant* player = season.IsActive() ? season.GetPlayerParticipant() : nullptr;
  return player != nullptr ? player->VehicleFile.CStr() : "";
}
// Null or an empty path removes the override.
void SetCareerVehicleFile(const char* path) { VehicleFile() = path != nullptr ? path : ""; }

// The season player's own career is used when there is one of this type; the static object serves
// otherwise. The answer can change with the season's player, so ask again rather than keep the
// reference.
Career& GetCareer() {
  static Career career;
  const CareerParticipant* player = GetCareerSeason().GetPlayerParticipant();
  if (player != nullptr) {
    if (auto* own = dynamic_cast<Career*>(player->career.get())) return *own;
  }
  return career;
}
