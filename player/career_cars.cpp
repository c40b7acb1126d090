// The career's research and cars: research projects, the car class and prices, buying,
// selling, renaming and repairing cars with their skin files, the cars' performance, the
// race's wear and the paint handed to the car's graphics.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "dynamics/hdvehicle.h"
#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/file_names.h"
#include "platform/os/os_path.h"
#include "player/career.h"
#include "player/career_messages.h"
#include "player/career_money.h"
#include "player/career_rules.h"
#include "player/create_a_car.h"
#include "player/plrfile.h"
#include "presentation/part_set.h"
#include "presentation/vehgfx.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

using career_rules::Child;
using career_rules::FactorOf;
using career_rules::IntOf;
using career_rules::Record;

namespace {

constexpr int kPerfectCondition = 100;
// Keeps a project's race count inside the byte counters that hold it.
constexpr int kMaxResearchRaces = 100;
// Lap wear that comes to at least one point is raised to this floor, and held to the ceiling
// below.
constexpr int kMinLapWear = 5;
constexpr int kMaxLapWear = 20;
constexpr char kDefaultSkinName[] = "_createACar.skn";

// Empty when the player file cannot give the folder, so paths built on it are then bare file
// names.
std::string ProfileFolder() {
  char folder[DataFile::kNameSize];
  return GetPlayerFile().GetProfileFolder(folder, sizeof folder) == 0 ? std::string(folder) : std::string();
}

// A file path as it reaches the disk (escaped once; escaping again changes nothing).
std::string DiskPath(const std::string& path) {
  char escaped[DataFile::kNameSize];
  // A path that cannot be escaped becomes an empty string, which the callers hand on as it is.
  return SanitizePath(path.c_str(), escaped, sizeof escaped) ? std::string(escaped) : std::string();
}

}  // namespace

// The mean level with its fraction dropped: levels 3, 2, 2, 1 sum to 8, giving 2.125 and class 2,
// while a sum of 7 gives 1.875 and class 1. All zeros still give class 1. Callers subtract 1 to
// index the price records, so the lower limit keeps that index from going negative.
int Career::CarClass(const uint8_t levels[CareerCar::kLevels]) {
  int sum = 0;
  for (int i = 0; i < CareerCar::kLevels; ++i) sum += levels[i];
  return std::clamp(static_cast<int>((sum + 0.5) * 0.25), 1, 5);
}

bool Career::IsSafeCarName(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  // The name is joined to the profile folder, so a separator or a drive colon could make the path
  // point elsewhere.
  return std::strpbrk(name, "\\/:") == nullptr;
}

bool Career::IsFreeCarName(const char* name, const CareerCar* except) const {
  if (!IsSafeCarName(name)) return false;
  for (int i = 0; i < cars_.Count(); ++i) {
    const CareerCar* car = cars_.At(i);
    // Case is ignored because two names differing only in case would mean one skin file on a file
    // system that ignores case. Leaving out `except` lets a car keep its own name or change just
    // its case.
    if (car != except && AsciiEqualNoCase(car->Name.CStr(), name)) return false;
  }
  return true;
}

bool Career::SkinPath(const CareerCar* car, std::string* out) const {
  if (car == nullptr || !IsSafeCarName(car->Name.CStr())) return false;
  *out = ProfileFolder() + car->Name.CStr() + ".skn";
  return true;
}

bool Career::GetCarSkinPath(const CareerCar* car, char* buffer, size_t size) const {
  std::string path;
  // A path as long as the buffer is refused too, since the terminating zero needs one more byte.
  // The buffer is left untouched on failure.
  if (!SkinPath(car, &path) || buffer == nullptr || size == 0 || path.size() >= size) return false;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

void Career::SetResearchLevel(int type, int level) {
  if (type >= 0 && type < kResearchTypes) researchLevel_[type] = static_cast<uint8_t>(std::clamp(level, 0, 255));
}

// Quotes a project and, with commit 1, tries to start it. True means only that the quote could be
// made: a refused start also returns true, so a caller must ask GetCurrentResearch whether a
// project is running. Levels count from 1, their records from 0.
bool Career::StartResearch(int type, int level, int speedOption, int commit, int* races, int32_t* cost) {
  const RecordNode* time = Child("ResearchTime", level - 1);
  const RecordNode* reduction = Child("ResearchTimeReductionMultiplier", speedOption);
  const RecordNode* baseCost = Child("ResearchCost", level - 1);
  const RecordNode* costFactor = Child("ResearchCostMultipliers", speedOption);
  if (level <= 0 || time == nullptr || reduction == nullptr || baseCost == nullptr || costFactor == nullptr) return false;
  const int base = IntOf(time);
  const double m = FactorOf(reduction);
  // The multiplier is the share of races saved, rounded to nearest: 10 races at 0.25 give 2.5, so
  // 3 are cut and 7 remain.
  int cut = career_money::Truncate(base * m + 0.5);
  // A positive multiplier saves at least one race: 3 races at 0.1 round to a cut of 0, which is
  // raised to 1, leaving 2. A multiplier of 0 leaves the base time as it is.
  if (m > 0.0) cut = std::clamp(cut, 1, kMaxResearchRaces);
  // Subtracted in 64 bits so that extreme record values cannot overflow. The result is at least 1,
  // because AdvanceResearch ignores a project with no races left.
  const int quotedRaces = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(base) - cut, 1, kMaxResearchRaces));
  // A negative cost becomes 0, so research can never pay money in. NaN passes through the clamp
  // unchanged, hence the separate test on the next line.
  const double product = std::clamp(FactorOf(baseCost) * FactorOf(costFactor), 0.0, static_cast<double>(FLT_MAX));
  const int32_t quotedCost = std::isnan(product) ? 0 : career_money::Truncate(product);
  if (races != nullptr) *races = quotedRaces;
  if (cost != nullptr) *cost = quotedCost;
  // A project under way, an unknown type, a level already reached or a bank below the cost
  // leave the quote only.
  if (commit == 1 && currentResearchType_ < 0 && type >= 0 && type < kResearchTypes && level <= 255 &&
      researchLevel_[type] < level && career_money::Affords(bank_, quotedCost)) {
    bank_ = career_money::Add(bank_, -static_cast<int64_t>(quotedCost));
    currentResearchType_ = type;
    currentResearchLevel_ = static_cast<uint8_t>(level);
    racesTillBreakthrough_ = static_cast<uint8_t>(quotedRaces);
    researchRacesTotal_ = static_cast<uint8_t>(quotedRaces);
    researchCost_ = quotedCost;
  }
  return true;
}

void Career::AdvanceResearch() {
  // The zero test also keeps the unsigned counter from wrapping to 255.
  if (currentResearchType_ < 0 || racesTillBreakthrough_ == 0) return;
  if (--racesTillBreakthrough_ != 0) return;
  // The level is set outright, not raised by one, so a project started several levels up skips
  // those between.
  researchLevel_[currentResearchType_] = currentResearchLevel_;
  const std::string level = std::to_string(currentResearchLevel_);
  // The message needs the project's type, so it is written before the fields are cleared. Setting
  // the type back to -1 is what lets StartResearch accept the next project.
  AddTemplateMessage("ResearchComplete", messages_, "FOCUS", GetResearchTypeName(currentResearchType_), "LEVEL",
                     level.c_str());
  currentResearchType_ = -1;
  currentResearchLevel_ = 0;
  racesTillBreakthrough_ = 0;
  researchRacesTotal_ = 0;
  researchCost_ = 0;
}

bool Career::SelectCar(int index) {
  CareerCar* car = cars_.At(index);
  // Choosing the car that is already current counts as failure, and its skin is not loaded again.
  if (index < 0 || car == nullptr || car == currentCar_) return false;
  currentCar_ = car;
  ApplyCurrentCarSkin();
  return true;
}

bool Career::RepairCar(int index, int commit, int32_t* cost) {
  CareerCar* car = index >= 0 ? cars_.At(index) : nullptr;
  if (car == nullptr) return false;
  // A perfect car costs nothing and succeeds without looking up a price.
  if (car->Condition >= kPerfectCondition) {
    if (cost != nullptr) *cost = 0;
    return true;
  }
  const RecordNode* price = Child("CarRepairCost", CarClass(car->Level) - 1);
  if (price == nullptr) return false;
  // The missing share of the condition times the class price and the multiplier, rounded to
  // nearest: condition 80, price 1000 and multiplier 1.5 give 0.2 x 1000 x 1.5 = 300.
  const int32_t amount = career_money::Truncate((1.0 - car->Condition * 0.01) * IntOf(price) *
                                                    FactorOf(Record("CarRepairCostMultiplier")) +
                                                0.5);
  if (cost != nullptr) *cost = amount;
  if (commit == 1 && career_money::Affords(bank_, amount)) {
    bank_ = career_money::Add(bank_, -static_cast<int64_t>(amount));
    car->Condition = kPerfectCondition;
  }
  // Also true when the bank could not pay; only the car's condition shows whether the repair took
  // place.
  return true;
}

// The price follows the team's present research levels, which the new car then takes as its own.
// The quote is written even when the purchase is refused afterwards.
bool Career::BuyCar(int32_t* cost, const char* name, int commit) {
  const RecordNode* price = Child("CarCost", CarClass(researchLevel_) - 1);
  if (price == nullptr) return false;
  const int32_t amount = IntOf(price);
  if (cost != nullptr) *cost = amount;
  if (commit != 1) return true;
  // The name becomes the skin file's name: it must be safe and not another car's.
  if (!IsFreeCarName(name, nullptr)) return false;
  // Too little money still returns true, with no car added, so the car count tells whether the
  // purchase happened.
  if (!career_money::Affords(bank_, amount)) return true;
  auto car = std::make_unique<CareerCar>();
  std::copy(std::begin(researchLevel_), std::end(researchLevel_), car->Level);
  car->Condition = kPerfectCondition;
  car->Name.Assign(name);
  // The list takes over the car on the next line, so the plain pointer is kept for the steps after
  // it.
  CareerCar* bought = car.get();
  cars_.Append(std::move(car));
  bank_ = career_money::Add(bank_, -static_cast<int64_t>(amount));
  CreateACar& paintShop = GetCreateACar();
  std::string path;
  // The skin now in the paint shop becomes the new car's file. This must come before
  // ApplyCurrentCarSkin, which loads that same file back.
  if (SkinPath(bought, &path)) paintShop.SaveSkinAs(DiskPath(path).c_str());
  currentCar_ = bought;
  ApplyCurrentCarSkin();
  // The default skin file, which ApplyCurrentCarSkin falls back on, is brought up to the skin just
  // applied.
  paintShop.SaveSkinAs(DiskPath(ProfileFolder() + kDefaultSkinName).c_str());
  return true;
}

bool Career::SellCar(int index, int commit, int32_t* price) {
  CareerCar* car = index >= 0 ? cars_.At(index) : nullptr;
  if (car == nullptr) return false;
  const RecordNode* value = Child("CarSellPrice", CarClass(car->Level) - 1);
  if (value == nullptr) return false;
  // Here the fraction is dropped, not rounded: condition 55 of a value of 999 is 549.45, paid as
  // 549.
  const int32_t amount = career_money::Truncate(car->Condition * 0.01 * IntOf(value));
  if (price != nullptr) *price = amount;
  if (commit != 1) return true;
  bank_ = career_money::Add(bank_, amount);
  std::string path;
  // The path comes from the car's name, so the file is deleted while the car is still in the list.
  if (SkinPath(car, &path)) DeleteFileForced(DiskPath(path).c_str());
  // Compared before the removal, after which `car` must no longer be used.
  const bool wasCurrent = car == currentCar_;
  cars_.Remove(car);
  if (wasCurrent) {
    // The first remaining car takes over. With none left the current car is null and the paint
    // shop keeps its skin.
    currentCar_ = cars_.At(0);
    if (currentCar_ != nullptr) ApplyCurrentCarSkin();
  }
  return true;
}

bool Career::RenameCar(int index, const char* name) {
  CareerCar* car = index >= 0 ? cars_.At(index) : nullptr;
  if (car == nullptr || !IsFreeCarName(name, car)) return false;
  std::string from;
  // The old path is built from the car's present name, so the file must be moved before the name
  // is assigned. A car without a skin file just changes its name.
  if (SkinPath(car, &from)) {
    const std::string to = DiskPath(ProfileFolder() + name + ".skn");
    from = DiskPath(from);
    if (from != to && os::PathExists(from.c_str())) os::RenameFile(from.c_str(), to.c_str());
  }
  car->Name.Assign(name);
  return true;
}

bool Career::GetCarPerformance(float* grip, float* drag, float* downforce, float* airStream, float* torqueShape,
                               float* revRange) const {
  const RecordNode* results = Record("ResearchResults");
  if (results == nullptr) return false;
  double best[kCarValues] = {};
  for (int t = 0; t < kResearchTypes; ++t) {
    const RecordNode* type = results->ChildAt(t);
    // Level 0 has a record of its own here, so the level is the index itself, unlike the time and
    // cost records.
    const RecordNode* level = type != nullptr ? type->ChildAt(researchLevel_[t]) : nullptr;
    for (int k = 0; level != nullptr && k < kCarValues; ++k) {
      const RecordNode* value = level->ChildAt(k);
      // The research types do not add up: the highest value among them counts, and none falls
      // below the starting 0.
      if (value != nullptr) best[k] = std::max(best[k], FactorOf(value));
    }
  }
  double penalty = 0.0;
  if (currentCar_ != nullptr && Record("CarMaxPerformancePenalty") != nullptr) {
    // The penalty grows evenly with lost condition and is taken off all six values alike: at
    // condition 50 with a maximum of 0.2 it is 0.1, so 1.2 becomes 1.1.
    penalty = (kPerfectCondition - currentCar_->Condition) * 0.01 * FactorOf(Record("CarMaxPerformancePenalty"));
  }
  float* const outputs[kCarValues] = {grip, drag, downforce, airStream, torqueShape, revRange};
  for (int k = 0; k < kCarValues; ++k) {
    if (outputs[k] != nullptr) *outputs[k] = static_cast<float>(std::clamp(best[k] - penalty, -FLT_MAX * 1.0, FLT_MAX * 1.0));
  }
  return true;
}

void Career::AddRaceWear(Vehicle* vehicle) {
  if (vehicle == nullptr) return;
  // The graphics keep which parts came off: the wings and body parts (records 4..17) and
  // the four tyres (records 0..3).
  const VehicleGraphics& graphics = vehicle->GetGraphics();
  uint32_t failed = 0;
  for (int part = 0; part < VehicleGraphics::kPartNumbers; ++part) failed += graphics.IsPartDetached(part) ? 1 : 0;
  const VehicleSlot* owner = vehicle->GetOwner();
  // A negative lap count would turn into a huge one in the unsigned sum, so it counts as 0, as
  // does a vehicle without an owner.
  const int laps = owner != nullptr ? std::max(owner->GetStatus().laps, 0) : 0;
  const HDVehicle& model = GetHDVehicle();
  const double damage = model.GetAeroDamage() + model.GetWheelDamage();
  AddRaceWearValues(failed, static_cast<uint32_t>(laps), std::isfinite(damage) ? static_cast<float>(damage) : 0.0f);
}

void Career::AddRaceWearValues(uint32_t damagedParts, uint32_t laps, float damage) {
  damagedPartsThisRace_ += damagedParts;
  lapsThisRace_ += laps;
  // A single NaN or infinity would spoil the running sum for good, so such a value is left out.
  if (std::isfinite(damage)) damageThisRace_ += damage;
}

// Turns the race's sums into lost condition. Damage goes first: a light or heavy result costs its
// own fixed amount, and laps count only when there is neither. Without "CarDamageLevels" only laps
// wear the car.
void Career::ApplyCarWear() {
  if (currentCar_ == nullptr) return;
  enum { kNone, kLight, kHeavy } severity = kNone;
  if (const RecordNode* levels = Record("CarDamageLevels")) {
    const RecordNode* light = levels->ChildAt(0);
    const RecordNode* heavy = levels->ChildAt(1);
    // No lost parts means no part damage, even if a record sets the threshold to 0; the damage sum
    // below is guarded in the same way.
    if (damagedPartsThisRace_ > 0) {
      const int64_t parts = damagedPartsThisRace_;
      if (parts >= (heavy != nullptr ? IntOf(heavy) : 10)) {
        severity = kHeavy;
      } else if (parts >= (light != nullptr ? IntOf(light) : 6)) {
        severity = kLight;
      }
    }
    if (damageThisRace_ > 0.0f) {
      if (damageThisRace_ >= (heavy != nullptr ? FactorOf(heavy) : 1.5)) {
        // The worse of the two measures wins. With the fallback limits, 7 parts are light, but a
        // damage sum of 1.6 makes the result heavy; the light branch never lowers a heavy one.
        severity = kHeavy;
      } else if (damageThisRace_ >= (light != nullptr ? FactorOf(light) : 1.0) && severity != kHeavy) {
        severity = kLight;
      }
    }
  }
  int wear = 0;
  if (severity != kNone) {
    // A negative or huge value in the game data neither repairs the car nor wraps.
    wear = std::clamp(IntOf(Child("CarDepreciationByDamage", severity == kHeavy ? 1 : 0)), 0, kPerfectCondition);
    AddTemplateMessage(severity == kHeavy ? "CarDamageHeavy" : "CarDamageLight", messages_, "CAR",
                       currentCar_->Name.CStr());
  } else {
    const double perLap = std::clamp(FactorOf(Record("CarDepreciationPerLap")), 0.0, 100.0);
    wear = career_money::Truncate(lapsThisRace_ * (std::isnan(perLap) ? 0.0 : perLap));
    // Less than one full point leaves the condition alone and sends no message, so this test must
    // precede the clamp that would raise 0 to the minimum.
    if (wear == 0) return;
    // At 0.25 per lap, 10 laps give 2, raised to 5; 50 laps give 12; 200 laps give 50, cut to 20.
    wear = std::clamp(wear, kMinLapWear, kMaxLapWear);
    const std::string amount = std::to_string(wear);
    AddTemplateMessage("CarDamageFromLaps", messages_, "CAR", currentCar_->Name.CStr(), "AMOUNT", amount.c_str());
  }
  // The subtraction is done in int, so a condition of 10 less 20 stops at 0 instead of wrapping in
  // the byte.
  currentCar_->Condition = static_cast<uint8_t>(std::clamp(currentCar_->Condition - wear, 0, kPerfectCondition));
}

bool Career::ApplyCurrentCarSkin() {
  CreateACar& paintShop = GetCreateACar();
  std::string path;
  // With no current car, or when its file does not load, the default skin is tried; the result is
  // false only if that fails too.
  if (SkinPath(currentCar_, &path) && paintShop.LoadSkin(DiskPath(path).c_str())) return true;
  return paintShop.LoadSkin(DiskPath(ProfileFolder() + kDefaultSkinName).c_str());
}

bool Career::ApplyPaintToVehicle(int slotIndex) {
  CreateACar& paintShop = GetCreateACar();
  VehicleSlot* slot = GetDynMan().GetSlotById(slotIndex);
  if (slot == nullptr || !paintShop.HasSkin()) return false;
  const CreateACar::Skin& skin = paintShop.GetSkin();
  PartSet set;
  set.model = skin.model;
  set.style = skin.style;
  // A text, decal or font the paint shop lacks leaves the part set's own default in place.
  if (const char* text = paintShop.GetWordText()) set.wordText = text;
  if (const char* decal = paintShop.GetCurrentDecal()) set.decal = decal;
  if (const char* font = paintShop.GetWordFont()) set.wordFont = font;
  for (const CreateACar::Element& layer : skin.layers) set.layerColours.push_back(layer.colour);
  for (const CreateACar::Element& e : skin.elements) {
    // Layers and stamps share one list in the skin's element order, sponsors go in separately, and
    // other kinds of element are passed over.
    if (e.kind == CreateACar::kLayer || e.kind == CreateACar::kStamp) set.decals.push_back(e.file);
    if (e.kind == CreateACar::kSponsor) set.AddSponsor(e.file);
  }
  slot->GetVehicle().GetGraphics().SetPartSet(&set);
  return true;
}

CareerCar* Career::AppendCar(std::unique_ptr<CareerCar> car) {
  CareerCar* c = car.get();
  // Null when the list does not take the car. The added car does not become the current one.
  return cars_.Append(std::move(car)) ? c : nullptr;
}
