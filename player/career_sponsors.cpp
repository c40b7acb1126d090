// The career's sponsors: the value of the free placements, fitting and signing offers,
// ending contracts, drawing offers after a race, and the sponsor decals on the paint shop's
// skin.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/util/ascii.h"
#include "player/career.h"
#include "player/career_money.h"
#include "player/career_rules.h"
#include "player/career_season.h"
#include "player/create_a_car.h"
#include "shell/random.h"

using career_rules::Child;
using career_rules::IntOf;
using career_rules::Record;

namespace {

// The limit applies after each "." has been spelled out, so a dot uses five of these characters.
constexpr size_t kDecalNameText = 127;  // characters of the sponsor's part of a decal name
constexpr size_t kDecalPlacementText = 62;  // characters of the placement's part

// A placement belongs to at most one sponsor. Both the free value and the fitting of offers use
// this test, so they agree on what is free.
bool Occupied(const PtrListOf<CareerSponsor>& sponsors, int placement) {
  for (int i = 0; i < sponsors.Count(); ++i) {
    if (sponsors.At(i)->placements[placement] != 0) return true;
  }
  return false;
}

// Removes every entry of `list` whose name equals a signed sponsor's name.
void DropSigned(PtrListOf<CareerSponsor>& list, const Career& career) {
  // The index advances only if nothing was removed, since after a removal the next entry moves
  // into the same position.
  for (int i = 0; i < list.Count();) {
    CareerSponsor* s = list.At(i);
    if (career.FindSponsor(s->Name.CStr()) != nullptr) {
      list.Remove(s);
    } else {
      ++i;
    }
  }
}

}  // namespace

// Adds up the values of the placements that no signed sponsor holds. The sum is kept in 64 bits
// and reduced to the 32-bit result at the end.
int32_t Career::FreePlacementValue() const {
  int64_t sum = 0;
  for (int n = 0; n < kPlacements; ++n) {
    if (!Occupied(sponsors_, n)) sum += IntOf(Child("SponsorValues", n));
  }
  return career_money::Add(sum, 0);
}

// Hands out free placements in index order until their values cover the income; it does not look
// for the closest match. With an income of 500 and free values of 300, 100 and 200, the rest goes
// 200, 100, -100 and all three are taken. The offer's placements are overwritten in each case, and
// on failure they must not be used.
bool Career::FitOffer(CareerSponsor* offer) const {
  if (offer == nullptr) return false;
  std::fill(std::begin(offer->placements), std::end(offer->placements), 0);
  // An income above the total free value can never be covered, so the offer fails here with its
  // placements still cleared.
  if (offer->Income > FreePlacementValue()) return false;
  int64_t remaining = offer->Income;
  for (int n = 0; n < kPlacements && remaining >= 1; ++n) {
    if (Occupied(sponsors_, n)) continue;
    offer->placements[n] = 1;
    remaining -= IntOf(Child("SponsorValues", n));
  }
  return remaining < 1;
}

// With a commit value other than 1 this is a trial: the fitting works on a copy, so neither the
// offer nor the lists change. On commit the copy is signed and the offer destroyed, so the caller
// must drop its pointer.
bool Career::AcceptSponsorOffer(CareerSponsor* offer, int commit) {
  if (offer == nullptr) return false;
  auto copy = std::make_unique<CareerSponsor>(*offer);
  if (!FitOffer(copy.get())) return false;
  if (commit == 1) {
    copy->TimeLeftInContract = copy->ContractLength;
    sponsors_.Append(std::move(copy));
    offers_.Remove(offer);  // destroys it; a sponsor the career does not hold is left alone
    // A sponsor is signed once: its other offers (game data may list a name twice) go too.
    DropSigned(offers_, *this);
    DropSigned(interestedSponsors_, *this);
  }
  return true;
}

// The penalty is races left times income per race times the factor: 10 races at 2000 with a factor
// of 0.5 cost 10000. Unless commit is 1 the amount is merely reported, which lets a caller show
// the cost first. For a sponsor not under contract the penalty is 0 and the result false.
bool Career::EndSponsorContract(CareerSponsor* sponsor, int commit, int32_t* penalty) {
  if (penalty != nullptr) *penalty = 0;
  const RecordNode* factor = Record("SponsorEndContractPenaltyMultiplier");
  if (sponsor == nullptr || sponsors_.IndexOf(sponsor) < 0 || factor == nullptr) return false;
  // The penalty is charged whatever the bank holds: the bank may go below zero.
  const int32_t amount = career_money::Nearest(static_cast<double>(sponsor->TimeLeftInContract) *
                                               sponsor->Income * career_rules::FactorOf(factor));
  if (penalty != nullptr) *penalty = amount;
  if (commit == 1) {
    bank_ = career_money::Add(bank_, -static_cast<int64_t>(amount));
    // The name is passed on before the sponsor is removed, as removal destroys the object.
    // RefreshSponsorOffers reads this list to keep the sponsor from returning.
    bootedSponsors_.Append(std::make_unique<DynString>(sponsor->Name));
    sponsors_.Remove(sponsor);
  }
  return true;
}

bool Career::RefreshSponsorOffers() {
  interestedSponsors_.Clear();
  offers_.Clear();
  int unhappy = 0;
  // Signed sponsors who ask for more reputation than the career now has count as unhappy, and each
  // lowers the chance of new offers by 5.
  for (int i = 0; i < sponsors_.Count(); ++i) unhappy += sponsors_.At(i)->Reputation > reputation_ ? 1 : 0;
  if (const RecordNode* all = Record("Sponsors")) {
    const int score = reputation_ - 5 * unhappy;
    for (const RecordNode* c = all->FirstChild(); c != nullptr; c = c->NextSibling()) {
      const int reputation = IntOf(c->FindChild("Reputation"));
      const int income = IntOf(c->FindChild("$PerRace"));
      const int length = IntOf(c->FindChild("ContractLength"));
      // A value of 0 (or below: a sponsor paying nothing, or for no races) offers nothing.
      if (reputation <= 0 || income <= 0 || length <= 0 || reputation > reputation_) continue;
      bool booted = false;
      for (int b = 0; b < bootedSponsors_.Count() && !booted; ++b) {
        booted = std::strcmp(bootedSponsors_.At(b)->CStr(), c->GetValue()) == 0;
      }
      if (booted) continue;
      const float draw = GetSimulationRandom().NextUniform() * 100.0f;
      // The score works as a percentage: a reputation of 60 with two unhappy sponsors gives 50, so
      // a draw of 40 brings the offer and one of 70 does not. Booted and unsuitable sponsors are
      // skipped before this and use up no random number.
      if (draw > static_cast<float>(score)) continue;
      auto offer = std::make_unique<CareerSponsor>();
      offer->Name.Assign(c->GetValue());
      offer->Income = income;
      offer->Reputation = static_cast<uint8_t>(reputation);
      // The contract length is held in one byte, so longer contracts are cut to 255 races.
      offer->ContractLength = static_cast<uint8_t>(std::min(length, 255));
      offers_.Append(std::move(offer));
    }
  }
  DropSigned(offers_, *this);
  DropSigned(interestedSponsors_, *this);
  return offers_.Count() > 0 || interestedSponsors_.Count() > 0;
}

// Joins the sponsor's name and the placement's location into a texture name: "A.B" at a location
// named "hood" gives "A dot Bhood.tga". Without a location the result is empty.
std::string Career::SponsorDecalText(const char* sponsorName, int placement) {
  const RecordNode* location = Child("SponsorLocations", placement);
  if (location == nullptr) return std::string();
  std::string text;
  for (const char* p = sponsorName != nullptr ? sponsorName : ""; *p != '\0' && text.size() < kDecalNameText; ++p) {
    // A "." near the end gives as much of " dot " as fits.
    text += *p == '.' ? std::string(" dot ").substr(0, kDecalNameText - text.size()) : std::string(1, *p);
  }
  const std::string suffix = std::string(location->GetName()) + ".tga";
  return text + suffix.substr(0, kDecalPlacementText);
}

// Shows the offer on the paint shop's skin without signing it. The first offer with the name is
// used, ignoring case, and one that does not fit changes nothing on the skin.
void Career::PreviewSponsorOffer(const char* name) {
  if (name == nullptr) return;
  CareerSponsor* offer = nullptr;
  for (int i = 0; i < offers_.Count() && offer == nullptr; ++i) {
    if (AsciiEqualNoCase(offers_.At(i)->Name.CStr(), name)) offer = offers_.At(i);
  }
  if (offer == nullptr) return;
  if (FitOffer(offer)) {
    for (int n = 0; n < kPlacements; ++n) {
      if (offer->placements[n] != 0) GetCreateACar().SetSponsor(SponsorDecalText(offer->Name.CStr(), n).c_str(), n);
    }
  }
  // The fitted placements served the preview alone. They are cleared because the offer holds no
  // placement until it is signed.
  std::fill(std::begin(offer->placements), std::end(offer->placements), 0);
}

void Career::ApplySponsorDecals() const {
  CreateACar& paintShop = GetCreateACar();
  // Starting from a skin without sponsors also takes off the decals of ended contracts and of
  // previews.
  paintShop.RemoveSponsors();
  for (int i = 0; i < sponsors_.Count(); ++i) {
    const CareerSponsor* s = sponsors_.At(i);
    for (int n = 0; n < kPlacements; ++n) {
      if (s->placements[n] != 0) paintShop.SetSponsor(SponsorDecalText(s->Name.CStr(), n).c_str(), n);
    }
  }
}

// Each sponsor pays its income and uses up one race of its contract. A contract with 1 race left
// pays, drops to 0 and is removed, which frees its placements.
void Career::PaySponsors() {
  for (int i = 0; i < sponsors_.Count();) {
    CareerSponsor* s = sponsors_.At(i);
    bank_ = career_money::Add(bank_, s->Income);
    // The count stops at 0: a contract read with no races left pays once more and ends.
    if (s->TimeLeftInContract > 0) --s->TimeLeftInContract;
    if (s->TimeLeftInContract == 0) {
      sponsors_.Remove(s);
    } else {
      ++i;
    }
  }
}

CareerSponsor* Career::AppendSponsor(std::unique_ptr<CareerSponsor> sponsor) {
  // The plain pointer is taken before ownership moves into the list. It is returned only if the
  // list accepted the entry.
  CareerSponsor* s = sponsor.get();
  return sponsors_.Append(std::move(sponsor)) ? s : nullptr;
}

CareerSponsor* Career::AppendOffer(std::unique_ptr<CareerSponsor> offer) {
  CareerSponsor* s = offer.get();
  return offers_.Append(std::move(offer)) ? s : nullptr;
}

const char* Career::GetBootedSponsor(int index) const {
  const DynString* name = bootedSponsors_.At(index);
  return name != nullptr ? name->CStr() : nullptr;
}

bool CareerSeason::GetPlacementTexture(char* buffer, size_t size, int index) const {
  const RecordNode* locations = database_.Find("SponsorLocations");
  const RecordNode* child = locations != nullptr && index >= 0 ? locations->ChildAt(index) : nullptr;
  if (child != nullptr && buffer != nullptr && size > 0) {
    const std::string text = std::string(child->GetName()) + ".tga";
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return false;
}

void CareerSeason::ApplySponsorDecals() {
  const CareerParticipant* player = GetPlayerParticipant();
  // Decals need the full Career type. A player whose career is of another kind, or no player at
  // all, gets a skin without sponsors.
  const Career* career = player != nullptr ? dynamic_cast<const Career*>(player->career.get()) : nullptr;
  if (career != nullptr) {
    career->ApplySponsorDecals();
  } else {
    GetCreateACar().RemoveSponsors();
  }
}
