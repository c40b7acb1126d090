// The career season's calendar and race weekend: the races of the calendar with their fees
// and purses, the entry fees, the sessions, the race's awards, results and standings, and the
// end of the season.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "player/career.h"
#include "player/create_a_car.h"
#include "player/plrfile.h"
#include "vehicles/vehicle_definition.h"
#include "vehicles/vehicle_list.h"
#include "player/career_money.h"
#include "player/career_rules.h"
#include "player/career_season.h"
#include "player/season_race_control.h"
#include "race/field_selector.h"
#include "race/race_control.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The value fits the int8_t range to which CareerYearStats cuts its positions, so it is stored
// unchanged as 43, distinct from the -1 that marks a race not yet recorded.
constexpr int kNotInRace = 43;  // qualifying and finishing place of a car that did not race
constexpr int kLapLedPoints = 5;
constexpr int kMostLapsLedPoints = 5;
constexpr int kMaxRanked = 80;
// Starting value for the search of the best lap: a car has to beat it to take the award, so if
// nobody set a lap the award stays without a holder.
constexpr float kNoBestLap = 100000.0f;

// A missing record counts as 0, and so does text that does not begin with a number, because strtol
// then yields 0. The clamp matters where long is wider than 32 bits: "3000000000" becomes
// 2147483647 instead of wrapping to a negative amount.
int IntValue(const RecordNode* node) {
  return node != nullptr ? static_cast<int>(std::clamp<long>(std::strtol(node->GetValue(), nullptr, 10), INT32_MIN,
                                                               INT32_MAX))
                         : 0;
}

// The race's cars: the in-use vehicle slots in race order.
std::vector<VehicleSlot*> RaceCars() {
  std::vector<VehicleSlot*> cars;
  DynMan& dyn = GetDynMan();
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    // Empty slots are skipped, so a position in the returned vector is not a slot index. Code that
    // needs the slot's identity asks the slot itself with GetSlotId.
    if (VehicleSlot* slot = dyn.GetSlot(i)) cars.push_back(slot);
  }
  return cars;
}

// The vehicle file is the sole link between a participant and its car. Null means that the
// participant has no car in the race, and callers have to handle it. Two participants with the
// same vehicle file would both resolve to the first matching slot.
VehicleSlot* CarOf(const std::vector<VehicleSlot*>& cars, const CareerParticipant& p) {
  for (VehicleSlot* slot : cars) {
    if (AsciiEqualNoCase(slot->GetVehicleFile(), p.VehicleFile.CStr())) return slot;
  }
  return nullptr;
}


// Puts `entry` first in `list`, the others kept in their order.
template <class T>
void PrependTo(PtrListOf<T>& list, std::unique_ptr<T> entry) {
  // The list is emptied into a temporary vector, then refilled with the new entry in front. The
  // entries themselves are not copied, so pointers to them stay valid across the call.
  std::vector<std::unique_ptr<T>> rest;
  while (list.Count() > 0) {
    PtrList::Owner owner = PtrList::NoOwner();
    void* data = list.RemoveCurrent(&owner);
    // The list owned each entry as a T; ownership passes back unchanged.
    if (owner.get() != nullptr) data = owner.release();
    rest.emplace_back(static_cast<T*>(data));
  }
  list.Append(std::move(entry));
  for (auto& e : rest) list.Append(std::move(e));
}

// Plain substring test on upper-cased copies: "gt" is found in "ClosedWheel GTX". Null text counts
// as empty, and an empty word matches nothing, although std::string::find alone would report it at
// position 0.
bool ContainsNoCase(const char* text, const char* word) {
  std::string a = text != nullptr ? text : "", b = word != nullptr ? word : "";
  for (char& c : a) c = AsciiUpper(c);
  for (char& c : b) c = AsciiUpper(c);
  return !b.empty() && a.find(b) != std::string::npos;
}

}  // namespace

// Gives null for a missing record as well as for a negative index. Callers rely on the latter:
// RecordRaceResult passes finish - 1, which is -1 for a finishing place of 0.
const RecordNode* CareerSeason::ChildOf(const char* record, int index) const {
  const RecordNode* r = database_.Find(record);
  return r != nullptr && index >= 0 ? r->ChildAt(index) : nullptr;
}

int CareerSeason::GetRaceCount() const {
  const RecordNode* races = database_.Find("SeasonRaces");
  return races != nullptr ? races->CountChildren() : 0;
}

// The name doubles as the key of the race elsewhere: PrepareRace selects the scene with it and
// DecideAwards stores it as the track of the awards. The text belongs to the database record and
// is not a copy.
const char* CareerSeason::GetRaceName(int index) const {
  const RecordNode* race = ChildOf("SeasonRaces", index);
  return race != nullptr ? race->GetValue() : nullptr;
}

// Fees and purses lie in records of their own, parallel to SeasonRaces: entry i of each belongs to
// race i. A race without an entry costs or pays 0.
int32_t CareerSeason::GetRaceEntryCost(int index) const { return IntValue(ChildOf("SeasonRacesEntryCost", index)); }
int32_t CareerSeason::GetRacePurse(int index) const { return IntValue(ChildOf("SeasonRacesPurse", index)); }

// The result tells whether the calendar has races, not whether anything was appended, so a null
// list can be passed just to ask that. Names are added behind whatever the list already holds.
bool CareerSeason::ListRaceNames(PtrListOf<DynString>* list) const {
  const int races = GetRaceCount();
  for (int i = 0; list != nullptr && i < races; ++i) list->Append(std::make_unique<DynString>(GetRaceName(i)));
  return races > 0;
}

bool CareerSeason::GetPlayerCarSkinPath(char* buffer, size_t size) const {
  const CareerParticipant* player = GetPlayerParticipant();
  if (player == nullptr || player->career == nullptr) return false;
  return player->career->GetCarSkinPath(player->career->GetCurrentCar(), buffer, size);
}

// The first record with the name wins, ignoring case. Records are appended race by race and stay
// until EndSeason clears them, so the lookup covers the current season. The pointer belongs to
// awards_ and ends with that clearing.
RaceAwards* CareerSeason::FindAwards(const char* trackName) const {
  for (int i = 0; trackName != nullptr && i < awards_.Count(); ++i) {
    RaceAwards* a = awards_.At(i);
    if (AsciiEqualNoCase(a->Track.CStr(), trackName)) return a;
  }
  return nullptr;
}

// The fee of the current race is the same for each participant with a career. Participants without
// one, such as the opponents that NewSeason creates, have no bank to charge and are passed over.
bool CareerSeason::ChargeEntryFees() {
  const int32_t fee = GetRaceEntryCost(raceIndex_);
  for (int i = 0; i < participants_.Count(); ++i) {
    if (CareerBase* career = participants_.At(i)->career.get()) career->PayEntryFee(fee);
  }
  return true;
}

// Bonuses are fractions of the current race's purse, rounded to the nearest whole amount. With a
// purse of 1000000 and a factor of 0.05 the bonus is 50000. A missing factor gives 0.
int32_t CareerSeason::GetAwardBonus(const char* key) const {
  const double purse = GetRacePurse(raceIndex_);
  if (std::strcmp(key, "RaceWinnerBonus") == 0) {
    // The winner's bonus has no factor under its own key. It uses the first purse share, the same
    // entry that RecordRaceResult reads for finishing place 1, so both amounts agree.
    const RecordNode* share = ChildOf("RacePurseMultiplier", 0);
    return share != nullptr ? career_money::Nearest(purse * std::strtod(share->GetValue(), nullptr)) : 0;
  }
  const RecordNode* factor = database_.Find(key);
  return factor != nullptr ? career_money::Nearest(purse * std::strtod(factor->GetValue(), nullptr)) : 0;
}

// One pass over the cars finds the holder of each award, a second pays the participants who drive
// those cars, and a third gives championship points for laps led. It depends on raceIndex_ still
// naming the race just run, for the track name as well as for the purse.
void CareerSeason::DecideAwards() {
  const std::vector<VehicleSlot*> cars = RaceCars();
  const SeasonRaceControl& control = GetSeasonRaceControl();
  VehicleSlot *pole = nullptr, *winner = nullptr, *mostLed = nullptr, *bestLap = nullptr, *improved = nullptr;
  int most = -1, gain = -1;
  float best = kNoBestLap;
  for (VehicleSlot* car : cars) {
    const VehicleStatus& status = car->GetStatus();
    if (status.GetStartPlace() == 1) pole = car;
    if (status.GetPlace() == 1) winner = car;
    const int led = control.GetLapsLed(car->GetSlotId());
    // Because of >=, a tie goes to the last car in race order. Starting from -1, even a race in
    // which no car led a lap yields a holder.
    if (led >= most) {
      most = led;
      mostLed = car;
    }
    // A best lap of 0 or below means no timed lap and would otherwise beat each real time. On
    // equal times the earlier car keeps the award.
    if (status.bestLap > 0.0f && status.bestLap < best) {
      best = status.bestLap;
      bestLap = car;
    }
    // Improvement is places gained from start to finish: from 8th to 3rd is 8 - 3 = 5. The search
    // starts at -1, so a car that merely held its place can win with a gain of 0, but one that
    // lost places cannot. Ties stay with the earlier car.
    if (status.GetStartPlace() - status.GetPlace() > gain) {
      gain = status.GetStartPlace() - status.GetPlace();
      improved = car;
    }
  }
  auto record = std::make_unique<RaceAwards>();
  const char* track = GetRaceName(raceIndex_);
  record->Track.Assign(track != nullptr ? track : "");
  auto award = [&](VehicleSlot* car, DynString& name, int32_t& bonus, const char* key) {
    // An award without a holder leaves its name and bonus in the record as they were constructed.
    if (car == nullptr) return;
    name.Assign(car->GetDriverName());
    bonus = GetAwardBonus(key);
  };
  award(pole, record->Pole, record->PoleBonus, "PolePositionBonus");
  award(winner, record->RaceWinner, record->RaceWinnerBonus, "RaceWinnerBonus");
  award(mostLed, record->LedMostLaps, record->LedMostLapsBonus, "MostLapsLedBonus");
  award(bestLap, record->BestLap, record->BestLapBonus, "BestLapBonus");
  award(improved, record->MostImprovement, record->MostImprovementBonus, "MostImprovementBonus");
  auto drives = [](const CareerParticipant& p, const VehicleSlot* car) {
    return car != nullptr && AsciiEqualNoCase(p.VehicleFile.CStr(), car->GetVehicleFile());
  };
  for (int i = 0; i < participants_.Count(); ++i) {
    CareerParticipant& p = *participants_.At(i);
    // A participant may hold several awards at once, so the tests are independent and each
    // matching bonus is paid. Opponents without a career still appear by driver name in the
    // record, but no money is booked for them here.
    if (CareerBase* career = p.career.get()) {
      if (drives(p, pole)) career->AwardPolePosition(record->PoleBonus);
      if (drives(p, winner)) career->AwardRaceWinner(record->RaceWinnerBonus);
      if (drives(p, mostLed)) career->AwardMostLapsLed(record->LedMostLapsBonus);
      if (drives(p, bestLap)) career->AwardFastestLap(record->BestLapBonus);
      if (drives(p, improved)) career->AwardMostImprovement(record->MostImprovementBonus);
    }
  }
  // The record is moved into the list here, after the last use of its bonuses; `record` is null
  // from this point on.
  awards_.Append(std::move(record));
  // Every car that led the most laps earns its points, career or not.
  for (int i = 0; i < participants_.Count(); ++i) {
    CareerParticipant& p = *participants_.At(i);
    const VehicleSlot* car = CarOf(cars, p);
    CareerYearStats* year = p.NewestYear();
    // This asks the race control instead of comparing with mostLed, which names a single car. Cars
    // that share the lead in laps led can thus all receive the 5 points.
    if (car != nullptr && year != nullptr && control.HasMostLapsLed(car->GetSlotId())) {
      year->Points = career_money::Add(year->Points, kMostLapsLedPoints);
    }
  }
}

// Turns the car's final status into one entry of the newest year record, then reports the result
// to the career if there is one. Points and earnings are added to running totals, so it must run
// once per participant and race.
void CareerSeason::RecordRaceResult(CareerParticipant& p) {
  const int races = GetRaceCount();
  // The first race makes sure that the newest record belongs to the current year, adding one if
  // necessary. Init resets the positions but leaves the totals alone, so points that DecideAwards
  // has just put into that record survive.
  if (raceIndex_ == 0) {
    CareerYearStats* newest = p.NewestYear();
    if (newest == nullptr || newest->Year != year_) {
      PrependTo(p.years, std::make_unique<CareerYearStats>());
      newest = p.NewestYear();
    }
    newest->Init(year_, races);
  }
  const std::vector<VehicleSlot*> cars = RaceCars();
  // These defaults stand for a participant without a car in the race: 43 for both places, and no
  // points, earnings or laps. The entry is still written, so the race does not stay at -1.
  int qualifying = kNotInRace, finish = kNotInRace, lapsLed = 0, laps = 0;
  int32_t points = 0, earnings = 0;
  if (VehicleSlot* car = CarOf(cars, p)) {
    const VehicleStatus& status = car->GetStatus();
    qualifying = status.GetStartPlace();
    finish = status.GetPlace();
    lapsLed = GetSeasonRaceControl().GetLapsLed(car->GetSlotId());
    laps = status.laps;
    const RecordNode* scoring = GetGameDatabase().Find("SeasonScoringInfo");
    // Scoring entries are ordered by finishing place from 0, so 3rd place reads entry 2. A place
    // beyond the end of the table scores 0.
    const RecordNode* score = scoring != nullptr && finish >= 1 ? scoring->ChildAt(finish - 1) : nullptr;
    points = score != nullptr ? IntValue(score) : 0;
    // Leading at least one lap adds 5 points however many laps were led. The car with the most
    // laps led has already received another 5 in DecideAwards, so it gains 10 besides its
    // finishing points.
    if (lapsLed >= 1) points += kLapLedPoints;
    const RecordNode* share = ChildOf("RacePurseMultiplier", finish - 1);
    earnings = share != nullptr ? career_money::Nearest(static_cast<double>(GetRacePurse(raceIndex_)) *
                                                        std::strtod(share->GetValue(), nullptr))
                                : 0;
  }
  if (CareerYearStats* year = p.NewestYear()) year->AddRaceAt(raceIndex_, qualifying, finish, points, earnings, lapsLed);
  if (CareerBase* career = p.career.get()) {
    VehicleSlot* car = CarOf(cars, p);
    // The career is told of the session's end before the race result. It gets null for the vehicle
    // if the participant had no car, as in AdvanceSession.
    career->OnSessionEnd(car != nullptr ? &car->GetVehicle() : nullptr);
    career->OnRaceFinished(qualifying, finish, laps, earnings);
  }
}

// Builds the ranking by insertion in falling order of points. The new entry goes before the first
// participant with strictly fewer points, so ties keep list order: points of 10, 20, 10 rank the
// second participant 1st, the first 2nd and the third 3rd. A participant without a year record
// counts as 0. Those past the first 80 are not ranked and keep their old standing.
void CareerSeason::RankStandings() {
  std::vector<CareerParticipant*> ranking;
  for (int i = 0; i < participants_.Count() && static_cast<int>(ranking.size()) < kMaxRanked; ++i) {
    CareerParticipant* p = participants_.At(i);
    const int32_t points = p->NewestYear() != nullptr ? p->NewestYear()->Points : 0;
    auto at = std::find_if(ranking.begin(), ranking.end(), [&](const CareerParticipant* q) {
      return (q->NewestYear() != nullptr ? q->NewestYear()->Points : 0) < points;
    });
    ranking.insert(at, p);
  }
  for (size_t i = 0; i < ranking.size(); ++i) {
    if (CareerYearStats* year = ranking[i]->NewestYear()) year->Standing = static_cast<uint8_t>(std::min<size_t>(i + 1, 255));
  }
}

// Before the race it closes the current session and moves on to the next one; in the race it books
// awards, results and standings and leaves session_ as it is. The race branch adds to totals and
// to awards_, so it belongs to the end of a race and should run once for it.
bool CareerSeason::AdvanceSession() {
  Game& game = GetGame();
  if (game.GetSession() != race::kRace) {
    // The game and the season must agree on the session. If they differ, nothing has been changed
    // and the caller gets false.
    if (game.GetSession() != session_) return false;
    const std::vector<VehicleSlot*> cars = RaceCars();
    for (int i = 0; i < participants_.Count(); ++i) {
      CareerParticipant& p = *participants_.At(i);
      VehicleSlot* car = CarOf(cars, p);
      if (p.career != nullptr) p.career->OnSessionEnd(car != nullptr ? &car->GetVehicle() : nullptr);
    }
    session_ = static_cast<int8_t>(std::min(session_ + 1, 127));
    game.SetSession(session_);
    return true;
  }
  // The order matters: awards and results both add to the year's points, and the standings are
  // computed from the sum. Ranking earlier would leave this race out.
  DecideAwards();
  for (int i = 0; i < participants_.Count(); ++i) RecordRaceResult(*participants_.At(i));
  RankStandings();
  return true;
}

bool CareerSeason::AdvanceRace() {
  AdvanceSession();
  // The index stops at the last race rather than passing the end of the calendar, because
  // EndSeason recognises the finished season by that index.
  if (raceIndex_ + 1 < GetRaceCount()) ++raceIndex_;
  // A negative session marks a weekend that has not begun; PrepareRace then sets up the grid and
  // starts with the first practice.
  session_ = -1;
  return true;
}

// Refuses while a later race remains: with 36 races, raceIndex_ must have reached 35. Bonuses are
// paid from the newest year record, so they have to come before the new year's records go in
// front.
bool CareerSeason::EndSeason() {
  if (raceIndex_ < GetRaceCount() - 1) return false;
  awards_.Clear();
  const RecordNode* bonus = database_.Find("EndOfSeasonBonus");
  const int entries = bonus != nullptr ? bonus->CountChildren() : 0;
  for (int i = 0; i < participants_.Count(); ++i) {
    CareerParticipant& p = *participants_.At(i);
    const CareerYearStats* year = p.NewestYear();
    const int standing = year != nullptr ? year->Standing : 0;
    // A standing earns entry standing - 1 only while it lies below the number of entries.
    if (standing >= 1 && standing < entries && p.career != nullptr) {
      p.career->AwardSeasonEnd(standing, IntValue(bonus->ChildAt(standing - 1)));
    }
  }
  for (int i = 0; i < participants_.Count(); ++i) {
    // Sponsors whose contracts were ended are barred from new offers through this list. Emptying
    // it lets them make offers again in the new season.
    if (CareerBase* career = participants_.At(i)->career.get()) career->ClearBootedSponsors();
  }
  year_ = static_cast<uint16_t>(std::min(year_ + 1, 65535));
  const int races = GetRaceCount();
  for (int i = 0; i < participants_.Count(); ++i) {
    auto year = std::make_unique<CareerYearStats>();
    year->Init(year_, races);
    // NewestYear has to find the new season's record, so it goes to the front and the earlier
    // years follow it as history.
    PrependTo(participants_.At(i)->years, std::move(year));
  }
  raceIndex_ = 0;
  return true;
}

// --- A new season --------------------------------------------------------------------------

namespace {

constexpr int kMaxOpponents = 9;  // the game's ten race cars hold the player and nine others
// Used if the season data names no number. The clamp in NewSeason still cuts it to kMaxOpponents,
// so 42 becomes 9.
constexpr int kDefaultOpponents = 42;
constexpr char kFieldClasses[] = "AND: Korvan ClosedWheel 2003";

// The vehicle definition whose file name (without folder and extension) is "career" and whose
// classes name the paint shop's model; the profile's vehicle file when there is none.
std::string PlayerVehicleFile() {
  CreateACar& paintShop = GetCreateACar();
  const std::string model = paintShop.HasSkin() ? paintShop.GetSkin().model : std::string();
  const VehicleList& list = GetVehicleList();
  for (int i = 0; !model.empty() && i < list.GetCount(); ++i) {
    const VehicleDefinition* d = list.GetDefinition(i);
    // Both kinds of slash count as folder separators. A path such as "cars\career.car" is reduced
    // to "career" by cutting after the last slash and before the last dot.
    std::string name = d->filePath.substr(d->filePath.find_last_of("\\/") == std::string::npos
                                              ? 0
                                              : d->filePath.find_last_of("\\/") + 1);
    name = name.substr(0, name.find_last_of('.'));
    if (AsciiEqualNoCase(name.c_str(), "career") && ContainsNoCase(d->classes, model.c_str())) {
      return d->filePath;
    }
  }
  return GetPlayerFile().driver.vehicleFile.Get();
}

}  // namespace

// Loads the season data first, since the number of opponents and races comes from it, then builds
// the opponents, the player and the player's career, and saves the result. Reset comes before all
// else, so the new participants are not added to an earlier season's.
bool CareerSeason::NewSeason(int seasonType) {
  Reset();
  LoadGameData();
  LoadSeasonTypeData(seasonType);
  seasonType_ = seasonType;
  const RecordNode* count = database_.Find("NumberOfOpponents");
  const int opponents = std::clamp(count != nullptr ? IntValue(count) : kDefaultOpponents, 0, kMaxOpponents);
  const int races = GetRaceCount();
  auto yearRecord = [&] {
    auto year = std::make_unique<CareerYearStats>();
    year->Init(year_, races);
    // Init returns early without setting the year if the calendar has no races. Setting it here
    // keeps the record tied to the current season in that case too.
    year->Year = year_;
    return year;
  };
  SeasonRaceControl& control = GetSeasonRaceControl();
  const std::string playerFile = PlayerVehicleFile();
  const int selected = std::min(control.SelectField(opponents, playerFile.c_str(), kFieldClasses), opponents);
  for (int i = 0; i < selected; ++i) {
    SeasonFieldEntry entry;
    // An entry that cannot be read is left out. Places are counted from the participants already
    // added, not from i, so they stay without gaps.
    if (!control.GetFieldEntry(i, &entry)) continue;
    auto p = std::make_unique<CareerParticipant>();
    p->VehicleFile.Assign(entry.vehicleFile.c_str());
    p->years.Append(yearRecord());
    p->Place = static_cast<uint8_t>(participants_.Count() + 1);
    participants_.Append(std::move(p));
  }
  auto player = std::make_unique<CareerParticipant>();
  player->VehicleFile.Assign(playerFile.c_str());
  player->IsPlayer = 1;
  player->career = CreateCareer(0);
  player->career->StartNewCareer();
  player->years.Append(yearRecord());
  // The player takes the place behind the opponents: with nine of them this is 10. PrependTo moves
  // the player to the front of the list afterwards but does not alter the place, so list position
  // and grid place differ.
  player->Place = static_cast<uint8_t>(participants_.Count() + 1);
  // The pointer is taken before `player` is moved away. The career object itself does not move, so
  // it remains usable below.
  CareerBase* career = player->career.get();
  PrependTo(participants_, std::move(player));
  career->RefreshSponsorOffers();
  career->RebuildStatusMessages();
  active_ = 1;
  Save();
  char folder[DataFile::kNameSize];
  if (GetPlayerFile().GetProfileFolder(folder, sizeof folder) == 0) {
    CreateACar& paintShop = GetCreateACar();
    // The copy keeps the name alive through the call, even if SelectStyle replaces the text that
    // GetSkinName returned.
    if (const char* style = paintShop.GetSkinName()) paintShop.SelectStyle(std::string(style).c_str());
    paintShop.SaveSkinAs((std::string(folder) + "_createACar.skn").c_str());
  }
  return true;
}

// --- The race weekend in the vehicle slots -------------------------------------------------

namespace {

// The limit agrees with kMaxOpponents: nine opponents and the player.
constexpr int kRaceCars = 10;  // vehicle slots 0..9; slot 10 is the pace car's
constexpr int kCareerGameMode = 8;
constexpr int kFirstPractice = 4;

// The vehicle definition of a file (case ignored; by file name when the folders differ);
// the first definition when none matches.
int DefinitionOf(const char* vehicleFile) {
  // An exact path match anywhere in the list takes precedence over a match by file name, hence two
  // full passes instead of one combined test.
  const VehicleList& list = GetVehicleList();
  for (int i = 0; i < list.GetCount(); ++i) {
    if (AsciiEqualNoCase(list.GetDefinition(i)->filePath.c_str(), vehicleFile)) return i;
  }
  for (int i = 0; i < list.GetCount(); ++i) {
    if (SameVehicleFile(list.GetDefinition(i)->filePath.c_str(), vehicleFile)) return i;
  }
  return 0;
}

}  // namespace

// Fills the race slots from the participants, rebuilds the vehicle list, sets the session and
// loads the scene of the current race. It can be called again before each session of a weekend;
// the grid is assigned just at the start, while session_ is negative.
bool CareerSeason::PrepareRace() {
  DynMan& dyn = GetDynMan();
  // The game has ten race cars: the first ten participants race (the player is first), the
  // others record the result of a car not in the race.
  const int cars = std::min(participants_.Count(), kRaceCars);
  for (int i = 0; i < kRaceCars; ++i) {
    VehicleSlot* slot = dyn.GetSlotById(i);
    if (slot == nullptr) continue;
    CareerParticipant* p = i < cars ? participants_.At(i) : nullptr;
    if (p == nullptr) {
      // Surplus slots are switched off explicitly, as they may still hold a car from earlier use.
      slot->GetVehicle().SetControlMode(kModeUnused, 0);
      continue;
    }
    // The player's car gets the full vehicle model, the others the simplified one.
    slot->GetVehicle().SetControlMode(p->IsPlayer != 0 ? kModeFullModel : kModeSimplified, 0);
    slot->SetDefinition(DefinitionOf(p->VehicleFile.CStr()));
    slot->SetSlotId(i);
    if (p->IsPlayer != 0) {
      // The sponsor decals are put on the paint shop's skin first, ahead of the call that paints
      // this car.
      ApplySponsorDecals();
      if (p->career != nullptr) p->career->ApplyPaintToVehicle(i);
      // The number painted on the car is the one the slot shows.
      if (const char* lettering = GetCreateACar().GetWordText()) slot->SetCarNumber(career_rules::IntOf(lettering));
      dyn.SetPlayerVehicleBySlot(i);
    }
    slot->GetStatus().SetPlace(p->Place);
    slot->GetStatus().SetGridValue(p->Place);
  }
  // The count covers opponents alone, so a field of ten is stored as 9.
  GetPlayerFile().game.opponents[kCareerGameMode].Set(cars - 1);
  // The list is rebuilt after the control modes are set. The loops over GetVehicleCount below
  // depend on this new count.
  dyn.SetVehicleCount(dyn.BuildVehicleList());
  dyn.SetFieldFixed(true);
  if (session_ < 0) {
    // Places come from the grid values set in the loop above. Place tracking is reset afterwards,
    // so that it begins from the assigned places.
    AssignPlacesFromGrid();
    for (int i = 0; i < dyn.GetVehicleCount(); ++i) dyn.GetSlot(i)->GetStatus().ResetPlaceTracking();
    session_ = kFirstPractice;
  }
  GetGame().SetSession(session_);
  const char* race = GetRaceName(raceIndex_);
  SceneList& scenes = GetSceneList();
  // An unknown race gives false, but slots, vehicle list and session have been changed by then.
  if (race == nullptr || !scenes.SelectByName(race)) return false;
  scenes.ApplyCurrent();
  FieldSelector().ApplyRacePaintSchemes();
  return true;
}
