// CareerReadout: the career's read-outs of the sponsor, race, bank, car and research in view.
#include "frontend/screens/career_readouts.h"

#include <strings.h>

#include <cstdint>

#include "frontend/screens/career_view.h"
#include "player/career.h"
#include "player/career_messages.h"
#include "player/career_season.h"

namespace {

// Turns one fact about the career into a short text. ComputeText shows what Text returns, and Text
// switches on the kind given at construction, reading the view, career and season anew on each
// call, so no result is cached. Fees and prices come from the career's own action calls, made with
// 0 and read for the amount they fill in. A missing item gives "N.A." or an empty text, depending
// on the kind.
constexpr char kNotAvailable[] = "N.A.";

// The rating bytes of the four track kinds: superspeedway, speedway, short track, road course.
constexpr int kRatingByte[4] = {2, 1, 0, 3};

struct ReadoutRow {
  const char* name;
  CareerReadout::Kind kind;
};

constexpr ReadoutRow kReadouts[] = {
    {"APP_TextValue_CareerSponsorRevenue", CareerReadout::kSponsorRevenue},
    {"APP_TextValue_CareerSponsorContractLength", CareerReadout::kSponsorContractLength},
    {"APP_TextValue_CareerSponsorInterest", CareerReadout::kSponsorInterest},
    {"APP_TextValue_CareerSponsorBreakContractFee", CareerReadout::kSponsorBreakFee},
    {"APP_TextValue_CareerSponsorCannotSignMessage", CareerReadout::kSponsorCannotSign},
    {"APP_TextValue_CareerNextRace", CareerReadout::kNextRace},
    {"APP_TextValue_CareerNextRaceEntryFee", CareerReadout::kNextRaceEntryFee},
    {"APP_TextValue_CareerBank", CareerReadout::kBank},
    {"APP_TextValue_CareerReputation", CareerReadout::kReputation},
    {"APP_TextValue_CareerCarActiveName", CareerReadout::kCarName},
    {"APP_TextValue_CareerCarSuperspeedway", CareerReadout::kCarSuperspeedway},
    {"APP_TextValue_CareerCarSpeedway", CareerReadout::kCarSpeedway},
    {"APP_TextValue_CareerCarShortTrack", CareerReadout::kCarShortTrack},
    {"APP_TextValue_CareerCarRoadTrack", CareerReadout::kCarRoadTrack},
    {"APP_TextValue_CareerCarOverall", CareerReadout::kCarOverall},
    {"APP_TextValue_CareerCarCondition", CareerReadout::kCarCondition},
    {"APP_TextValue_CareerCarBuildValue", CareerReadout::kCarBuildValue},
    {"APP_TextValue_CareerCarSellValue", CareerReadout::kCarSellValue},
    {"APP_TextValue_CareerCarRepairValue", CareerReadout::kCarRepairValue},
    {"APP_TextValue_CareerResearchTime", CareerReadout::kResearchTime},
    {"APP_TextValue_CareerRaceWhenOutOfMoney", CareerReadout::kRaceWhenOutOfMoney},
};

// A rating byte read as the signed step it stores (-5..5 on the demo's data).
int Rating(const CareerCar& car, int byte) { return static_cast<int8_t>(car.Level[byte]); }

// A career counts as present once the season has a player participant. The bank and reputation
// read-outs stay blank without one.
bool HasCareer() { return GetCareerSeason().GetPlayerParticipant() != nullptr; }

// The next race's index, or -1 after the season's last race.
int NextRace() {
  const CareerSeasonBase& season = GetCareerSeason();
  const int index = season.GetRaceIndex();
  // In a season of 10 races index 9 is still a race, while 10 gives -1.
  return index >= 0 && index < season.GetRaceCount() ? index : -1;
}

// The event of the first race from the next one on whose entry fee, with the fees before it,
// the bank no longer covers; "" when the bank lasts the season.
std::string RaceWhenOutOfMoney() {
  const int next = NextRace();
  if (next < 0 || !HasCareer()) return std::string();
  const CareerSeasonBase& season = GetCareerSeason();
  // Held in 64 bits, so a long run of fees cannot wrap the balance. Only entry fees are taken off;
  // no income is added along the way.
  int64_t left = GetCareer().GetBank();
  for (int i = next; i < season.GetRaceCount(); ++i) {
    left -= season.GetRaceEntryCost(i);
    // A balance of exactly zero still pays: a bank of 100 against fees of 60, 40 and 30 leaves 40,
    // 0 and -30, so the third race is named.
    if (left < 0) {
      std::string event = career_text::RaceValue(i, "EventName");
      // A race without an event name is shown by its race name instead.
      if (event.empty()) {
        const char* scene = season.GetRaceName(i);
        event = scene != nullptr ? scene : "";
      }
      return event;
    }
  }
  return std::string();
}

// The career's message for an offer that cannot be signed; "" for one that can.
std::string CannotSignMessage(CareerSponsor* offer) {
  // AcceptSponsorOffer is called with 0 as a test of whether the offer could be signed; success
  // means there is nothing to explain.
  if (offer == nullptr || GetCareer().AcceptSponsorOffer(offer, 0)) return std::string();
  char text[512] = {};
  if (!Career::GetCareerMessage("SponsorInterested", text, sizeof text)) return std::string();
  // Puts the sponsor's name in place of the word SPONSOR, within the size of the buffer.
  ReplaceWord("SPONSOR", offer->Name.CStr(), text, sizeof text);
  // Trailing spaces are removed, so a message made only of spaces ends up empty.
  std::string message = text;
  while (!message.empty() && message.back() == ' ') message.pop_back();
  return message;
}

}  // namespace

// Takes the car as a parameter, so it can describe a record other than the one in view. Kinds that
// are not about ratings or condition give an empty text.
std::string CareerReadout::ShowCarRecord(const CareerCar* car) const {
  if (car == nullptr) return kNotAvailable;
  switch (kind_) {
    case kCarSuperspeedway:
    case kCarSpeedway:
    case kCarShortTrack:
    case kCarRoadTrack:
      // Maps -5..5 onto 0..100, so a stored 2 shows as 70. The subtraction indexes kRatingByte, so
      // the four track kinds must stay consecutive in the enum and in the table's order.
      return std::to_string((Rating(*car, kRatingByte[kind_ - kCarSuperspeedway]) + 5) * 10);
    case kCarOverall: {
      int sum = 0;
      for (int b = 0; b < 4; ++b) sum += Rating(*car, b);
      // Averages the four ratings on the same 0..100 scale and cuts the fraction: a sum of 3 gives
      // 7.5 + 50 = 57.5, shown as 57.
      return std::to_string(static_cast<int>(sum / 4.0 * 10.0 + 50.0));
    }
    case kCarCondition: return std::to_string(car->Condition);
    default: return std::string();
  }
}

// Each case guards its own null or failed lookup, because a std::string must not be built from a
// null pointer.
std::string CareerReadout::Text() const {
  Career& career = GetCareer();
  switch (kind_) {
    case kSponsorRevenue: {
      const CareerSponsor* s = SponsorInView();
      return s != nullptr && s->Income >= 1 ? career_text::Money(s->Income) : kNotAvailable;
    }
    case kSponsorContractLength: {
      const CareerSponsor* s = SponsorInView();
      return s != nullptr && s->ContractLength >= 1 ? std::to_string(s->ContractLength) : kNotAvailable;
    }
    case kSponsorInterest: {
      const char* label = career.GetSponsorInterestLabel(SponsorInView());
      return label != nullptr ? label : "";
    }
    case kSponsorBreakFee: {
      int32_t penalty = 0;
      CareerSponsor* s = SignedSponsorInView();
      // The fee is asked only of a signed sponsor. The call passes 0 and is used for the penalty
      // it fills in; a refusal shows "N.A.".
      if (s == nullptr || !career.EndSponsorContract(s, 0, &penalty)) return kNotAvailable;
      return career_text::Money(penalty);
    }
    case kSponsorCannotSign: return CannotSignMessage(OfferInView());
    case kNextRace: {
      const int next = NextRace();
      // After the last race this read-out and the entry fee below go blank instead of showing
      // "N.A.".
      return next >= 0 ? career_text::RaceValue(next, "EventName") : std::string();
    }
    case kNextRaceEntryFee: {
      const int next = NextRace();
      return next >= 0 ? career_text::Money(GetCareerSeason().GetRaceEntryCost(next)) : std::string();
    }
    case kBank: return HasCareer() ? career_text::Money(career.GetBank()) : std::string();
    case kReputation: {
      const char* label = HasCareer() ? career.GetReputationLabel() : nullptr;
      return label != nullptr ? label : "";
    }
    case kCarName: {
      const CareerCar* car = CarInView();
      return car != nullptr ? car->Name.CStr() : "";
    }
    case kCarSuperspeedway:
    case kCarSpeedway:
    case kCarShortTrack:
    case kCarRoadTrack:
    case kCarOverall:
    case kCarCondition: return ShowCarRecord(CarInView());
    case kCarBuildValue: {
      const CareerCar* car = CarInView();
      // -1 stands for no car, so a build value of 0 is still shown as money.
      const int32_t value = car != nullptr ? career_text::CarBuildValue(*car) : -1;
      return value >= 0 ? career_text::Money(value) : kNotAvailable;
    }
    case kCarSellValue:
    case kCarRepairValue: {
      const int index = CarInViewIndex();
      int32_t amount = 0;
      // The index is checked first, so neither call is made with -1. Both calls pass 0 and serve
      // here only to quote the amount.
      const bool quoted = index >= 0 && (kind_ == kCarSellValue ? career.SellCar(index, 0, &amount)
                                                                : career.RepairCar(index, 0, &amount));
      return quoted ? career_text::Money(amount) : kNotAvailable;
    }
    case kResearchTime:
      return career.GetCurrentResearch(nullptr, nullptr) ? career_text::Races(career.GetResearchRacesLeft())
                                                         : kNotAvailable;
    case kRaceWhenOutOfMoney: {
      // The empty result covers three cases, all shown as "N.A.": no career, no race left, or a
      // bank that lasts the season.
      const std::string race = RaceWhenOutOfMoney();
      return race.empty() ? kNotAvailable : race;
    }
  }
  return std::string();
}

int CareerReadout::ComputeText() {
  Show(Text(), 127);
  return 0;
}

// The first name that matches, ignoring case, fixes the kind for the object's lifetime. Null tells
// CreateCareerScreenGizmo to try the lists next.
Gizmo* CreateCareerReadout(const char* typeName, int typeIndex) {
  if (typeName == nullptr) return nullptr;
  for (const ReadoutRow& row : kReadouts) {
    if (strcasecmp(row.name, typeName) == 0) return new CareerReadout(typeIndex, row.kind);
  }
  return nullptr;
}
