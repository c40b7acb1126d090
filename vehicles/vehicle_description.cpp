// VehicleDescription: the physics-file reader (sections, companion files, tyre brand, gear
// count adaptation), the anti-sway rates and the aerodynamic forces of the estimates.
#include "vehicles/vehicle_description.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ai/ai_db.h"
#include "dynamics/tire_manager.h"
#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "player/plrfile.h"
#include "shell/game_database.h"
#include "vehicles/car_file_keys.h"
#include "vehicles/companion_file.h"

namespace {

using car_file::Action;
using car_file::Context;
using car_file::Trace;

// Added to a tyre brand's file checksum to make the description's check value.
constexpr uint32_t kBrandCheckOffset = 279175584u;

// The track's player fuel factor ("PlayerFuelMult" of the track's effects); 1 until the
// effects manager reads the track's factors.
double TrackPlayerFuelMult() { return 1.0; }

// The current scene's season-race value for `key`, or null when its entry lacks it.
const char* SeasonRaceValue(const char* key, char* out, size_t size) {
  // GetSeasonRaceValue reports success with 0. The returned pointer is the caller's own buffer, so
  // it lives as long as that buffer does.
  return GameDatabase::GetSeasonRaceValue(out, size, key) == 0 ? out : nullptr;
}

// True for "true" or "yes" in either case, or for a number equal to 1. A missing value counts as
// no.
bool IsRestrictorPlateTrack() {
  char text[64];
  const char* value = SeasonRaceValue("RestrictorPlate", text, sizeof text);
  if (value == nullptr) return false;
  if (AsciiEqualNoCase(value, "true") || AsciiEqualNoCase(value, "yes")) return true;
  char* end = nullptr;
  const double number = std::strtod(value, &end);
  // The number must take up the whole text: "1" and "1.0" pass, "1 lap" and "2" do not. The first
  // test rejects text from which nothing could be parsed.
  return end != value && *end == '\0' && number == 1.0;
}

// When the gear file cannot be loaded the setting records keep their counts and indices. Otherwise
// the counts follow the file's two lists, with reverse choosing from the same ratios as the
// forward gears.
void LoadGearFile(const char* path, VehicleSetup& setup) {
  if (!setup.gears.Load(path)) return;
  const int ratios = static_cast<int>(setup.gears.ratios.size());
  setup.general[VehicleSetup::kFinalDrive].count = static_cast<int32_t>(setup.gears.finalDrives.size());
  setup.general[VehicleSetup::kReverse].count = ratios;
  for (int g = 0; g < VehicleSetup::kMaxGears; ++g) setup.general[VehicleSetup::kGear1 + g].count = ratios;
  // Sets each index again now that the counts have changed, so that it is taken against the new
  // list. The loop relies on final drive, reverse and the gears having consecutive record numbers.
  for (int r = VehicleSetup::kFinalDrive; r < VehicleSetup::kGear1 + VehicleSetup::kMaxGears; ++r)
    setup.general[r].SetIndex(setup.general[r].index);
}

void ApplyTireBrand(const char* text, Context& c) {
  std::string name(text);
  char value[64];
  const char* override = SeasonRaceValue("TireBrandOverride", value, sizeof value);
  // A season override that is not empty beats the brand the file names.
  if (override != nullptr && override[0] != '\0') name = override;
  // The extension is dropped before storing, so the brand is looked up by its bare name.
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  std::snprintf(c.s->tireBrand, sizeof(c.s->tireBrand), "%s", name.c_str());
  std::snprintf(c.d->tireBrand, sizeof(c.d->tireBrand), "%s", name.c_str());
  // The search uses the stored copy, already cut to the field's size, so the name kept and the
  // name looked up cannot differ. An unknown brand keeps its name in both structs, while the
  // compound count, file and check value stay as they were.
  const TireBrand* brand = GetTireManager().FindBrand(c.s->tireBrand);
  if (brand == nullptr) {
    Trace("*.hdv file references unknown tire compound \"%s\"", c.s->tireBrand);
    return;
  }
  c.s->general[VehicleSetup::kTireCompound].count = brand->GetCompoundCount();
  c.s->general[VehicleSetup::kTireCompound].SetIndex(c.s->general[VehicleSetup::kTireCompound].index);
  c.d->tireBrandFile.Assign(brand->path.c_str());
  // The sum is unsigned, so an overflow wraps around with a defined result before the cast.
  c.d->tireBrandCheck = static_cast<int32_t>(brand->checksum + kBrandCheckOffset);
}

// Gear settings given by a file for fewer or more gears than the car has are spread over
// its forward gears: gear g takes position g (given - 1) / (gears - 1) in the given list.
void AdaptGearCount(VehicleSetup& setup, int forwardGears, const int* gearGiven) {
  int given[VehicleSetup::kMaxGears];
  int n = 0;
  // A negative entry means the file gave no value for that gear. The given ones are packed
  // together in gear order, so a gap does not leave a hole in the list.
  for (int g = 0; g < VehicleSetup::kMaxGears; ++g)
    if (gearGiven[g] >= 0) given[n++] = gearGiven[g];
  const int gears = std::min(forwardGears, VehicleSetup::kMaxGears);
  // Nothing is spread when the counts agree or when there are fewer than two given values to
  // interpolate between. Cars with a single gear stop here too, since gears - 1 is a divisor
  // below.
  if (gears <= 1 || n < 2 || n == gears) return;
  for (int g = 0; g < gears; ++g) {
    // With 10, 20, 30, 40 given and six gears, the second gear gets t = 1 * 3 / 5 = 0.6 and so 16,
    // the third gets t = 1.2 and so 22, and the sixth lands on the last value, 40.
    const double t = static_cast<double>(g) * (n - 1) / (gears - 1);
    int value;
    if (t <= 0.0) {
      value = given[0];
    } else if (t >= n - 1) {
      // The last position is handled apart because given[i + 1] below would lie past the filled
      // part of the list.
      value = given[n - 1];
    } else {
      const int i = static_cast<int>(t);
      // Adding 0.5 before the cast rounds to the nearest index; that works because the given
      // values are not negative.
      value = static_cast<int>(given[i] + (t - i) * (given[i + 1] - given[i]) + 0.5);
    }
    VehicleSetupValue& record = setup.general[VehicleSetup::kGear1 + g];
    // A result outside the gear's range is dropped and the gear keeps its index.
    if (value >= 0 && value < record.count) record.index = value;
  }
}

// A setup file holds only settings, notes, the flags and the sliders.
bool IsLegalSetupFile(DataFile& file, LineParser& parser) {
  static const char* const kAllowed[] = {"NOTES=", "DOWNFORCE=", "BALANCE=", "RIDE=", "GEARING=", "CUSTOM=", "SYMMETRIC="};
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    // The line's kind is not looked at: section headings and other lines without an equals sign
    // pass, and lines with one are judged by their key.
    parser.Prepare();
    const char* line = parser.RawLine();
    const char* equals = std::strchr(line, '=');
    if (equals == nullptr) continue;
    static constexpr char kSetting[] = "SETTING";
    const size_t keyLength = static_cast<size_t>(equals - line);
    // The key must end in SETTING directly before the equals sign, as in "GEARSETTING=3". The
    // length test comes first, because the comparison starts seven characters before the sign and
    // a shorter key would put that ahead of the line.
    if (keyLength >= sizeof(kSetting) - 1 && std::strncmp(equals - (sizeof(kSetting) - 1), kSetting, sizeof(kSetting) - 1) == 0)
      continue;
    bool allowed = false;
    for (const char* prefix : kAllowed) allowed = allowed || std::strncmp(line, prefix, std::strlen(prefix)) == 0;
    if (!allowed) return false;
  }
  return true;
}

}  // namespace

namespace car_file {

// The tyre brand is applied in each mode and needs no file lookup here. The other keys name
// companion files, which are ignored in kSetupFile and kNoCompanions mode. In kVehicleFile mode
// the gear, damage and engine files are also read; in the remaining modes just the paths are
// recorded.
void ApplyFileKey(Action action, const char* text, Context& c) {
  if (action == Action::kTireBrand) {
    ApplyTireBrand(text, c);
    return;
  }
  if (c.mode == VehicleDescription::kSetupFile || c.mode == VehicleDescription::kNoCompanions) return;
  const char* extension = action == Action::kPhysicalModelFile ? ".PM" : ".INI";
  std::string path;
  // A companion that is not found leaves the path stored earlier in place.
  if (!FindCompanionFile(c.path, text, extension, &path, car_file::Trace)) return;
  VehicleDescription& d = *c.d;
  const bool load = c.mode == VehicleDescription::kVehicleFile;
  switch (action) {
    case Action::kGearFile:
      d.gearFile.Assign(path.c_str());
      if (load) LoadGearFile(path.c_str(), *c.s);
      break;
    case Action::kDamageFile:
      d.damageFile.Assign(path.c_str());
      if (load) d.LoadDamageFile(path.c_str());
      break;
    case Action::kPhysicalModelFile: d.physicalModelFile.Assign(path.c_str()); break;
    case Action::kRestrictorPlate:
    case Action::kNormalEngine: {
      const bool plate = action == Action::kRestrictorPlate;
      (plate ? d.restrictorPlateFile : d.normalEngineFile).Assign(path.c_str());
      // Both engine paths are recorded, but one engine is read: the plate's on a restrictor plate
      // track, the normal one elsewhere. The multipliers are passed as they stand at this line of
      // the file.
      if (load && plate == IsRestrictorPlateTrack()) {
        // The bits gathered so far are saved across the engine file's load and merged back with
        // those it saw, so a required key found in either file counts as present.
        const uint32_t seen = *c.seen;
        d.LoadEngineFile(path.c_str(), *c.s, d.revMultiplier, d.torqueMultiplier);
        *c.seen |= seen | d.engineKeysSeen;
      }
      break;
    }
    default: break;
  }
}

}  // namespace car_file

// One shared object, returned for writing. A change reaches descriptions built afterwards;
// existing ones keep the values they copied in their constructor.
VehicleDescription::Defaults& VehicleDescription::GetDefaults() {
  static Defaults defaults;
  return defaults;
}

VehicleDescription::VehicleDescription()
    : aiMinPassesPerTick(GetDefaults().aiMinPassesPerTick), aiRotationThreshold(GetDefaults().aiRotationThreshold) {}

// Built on the first call and shared from then on, so changes to the defaults must be made before
// that call to reach it.
VehicleDescription& GetVehicleDescription() {
  static VehicleDescription description;
  return description;
}

VehicleSetup& GetVehicleSetup() {
  static VehicleSetup setup;
  return setup;
}

// Runs in a fixed order: check the arguments, test a setup file, read the sections, adapt the
// gears, enable them, then apply the constraints. Returns -1 for a bad path or mode, a file that
// cannot be opened or rewound, or an illegal setup file; missing keys do not fail it. The range
// test relies on kVehicleFile being the lowest mode and kNoCompanions the highest.
int VehicleDescription::Load(const char* path, VehicleSetup& setup, int mode) {
  if (path == nullptr || path[0] == '\0' || mode < kVehicleFile || mode > kNoCompanions) return -1;
  DataFile file;
  if (!file.OpenRead(path, true)) return -1;
  LineParser parser;
  if (mode == kSetupFile) {
    // The whole setup file is tested before a value is taken from it, so an illegal one leaves the
    // setup unchanged. The test reads to the end, hence the rewind.
    if (!IsLegalSetupFile(file, parser)) {
      Trace("%s is an illegal .SVM file", path);
      return -1;
    }
    if (!file.Rewind()) return -1;
    setup.custom = 1;
    setup.symmetric = 0;
  }
  setup.notes.clear();

  uint32_t seen = 0;
  std::vector<EngineDescription::TorquePoint> unused;
  // The -1 entries mark gears without a value. There must be one for each gear: an entry left out
  // would start as 0, which AdaptGearCount takes for a given index.
  Context c{this, &setup, 0, mode, path, 1.0, 1.0, &seen, 0, &unused, {-1, -1, -1, -1, -1, -1, -1}};
  const auto& sections = car_file::PhysicsSections();
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    parser.Prepare();
    const car_file::Section* section = nullptr;
    // The name may stand anywhere in the line, and the first match in the table wins, so a name
    // contained in another one must come after it. Lines outside a known section are skipped.
    for (const car_file::Section& s : sections)
      if (std::strstr(parser.RawLine(), s.name) != nullptr) {
        section = &s;
        break;
      }
    if (section == nullptr) continue;
    c.index = section->index;
    while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
      // A section runs until an empty line or the end of the file. A heading that follows without
      // an empty line would be handed to ApplyLine as a line of the current section.
      if (parser.Prepare() == LineParser::kEmpty) break;
      car_file::ApplyLine(parser, section->group, c);
    }
    if (section->group == car_file::kEngine) {
      // Worked out once the section is complete, because it needs the engine's fuel values, which
      // may stand on separate lines.
      setup.fuelUseEstimate = FuelUseEstimate(engine.fuelEstimate, engine.fuelConsumption, GetAIDatabase().GetFuelUse(),
                                              TrackPlayerFuelMult(), GetPlayerFile().game.fuelConsumptionMultiplier[0].Get());
    }
  }

  // Needs the full list of given gears and the final gear count, so it waits until the file has
  // been read. It precedes the constraints, which then see the adapted indices.
  if (mode == kVehicleFile || mode == kSetupFile) AdaptGearCount(setup, forwardGears, c.gearGiven);
  for (int g = 0; g < VehicleSetup::kMaxGears; ++g) setup.general[VehicleSetup::kGear1 + g].enabled = g < forwardGears;
  if (mode == kVehicleFile) {
    const auto& required = car_file::RequiredKeyNames();
    for (size_t i = 0; i < required.size(); ++i)
      if ((seen & (1u << i)) == 0) Trace("%s: missing %s", path, required[i]);
  }
  setup.ApplyConstraints(-1);
  return 0;
}

// A value of 0 can mean no bar, and then the base rate is dropped as well. Spring-based bars add
// the value to the base; others follow a power law: base 100, rates 10 and 2 and a value of 3 give
// 100 + 10 * 9 = 190.
double VehicleDescription::FrontAntiSwayRate(double value) const {
  if (allowNoAntiSway && value == 0.0) return 0.0;
  if (springBasedAntiSway) return value + frontAntiSwayBase;
  return frontAntiSwayBase + frontAntiSwayRate[0] * std::pow(value, frontAntiSwayRate[1]);
}

// There is no zero case here: with a positive exponent a value of 0 gives the base rate.
double VehicleDescription::RearAntiSwayRate(double value) const {
  if (springBasedAntiSway) return value + rearAntiSwayBase;
  return rearAntiSwayBase + rearAntiSwayRate[0] * std::pow(value, rearAntiSwayRate[1]);
}

namespace {
// The coefficients are stored lowest power first: 1, 2, 3 at s = 2 give 12 + 4 + 1 = 17.
double Quadratic(const double* k, double s) { return k[2] * s * s + k[1] * s + k[0]; }
}  // namespace

void VehicleDescription::FenderForces(int side, double s, double* drag, double* lift) const {
  // Side 0 is the first fender and any other number the second, so the index stays in range. An
  // absent fender still writes zeros, so the caller needs no test of its own.
  const FenderDescription& f = fenders[side == 0 ? 0 : 1];
  *drag = f.present ? Quadratic(f.drag, s) : 0.0;
  *lift = f.present ? Quadratic(f.lift, s) : 0.0;
}

double VehicleDescription::FrontWingLift(double s, double h) const {
  if (!frontWing.present) return 0.0;
  // Height acts linearly, measured from the wing's centre, and the setting s adds its quadratic on
  // top.
  return (h + frontWing.center[1]) * frontWing.liftHeight + Quadratic(frontWing.lift, s);
}

// The first two components are fixed magnitudes with the sign removed; the setting changes just
// the third. A missing wing gives three zeros.
void VehicleDescription::FrontWingDrag(double s, double out[3]) const {
  const AeroDirectionBlock& b = frontWing.directions;
  const bool on = frontWing.present != 0;
  out[0] = on ? std::fabs(b.right[0]) : 0.0;
  out[1] = on ? std::fabs(b.down[1]) : 0.0;
  out[2] = on ? Quadratic(frontWing.drag, s) : 0.0;
}

double VehicleDescription::RearWingLift(double s) const { return rearWing.present ? Quadratic(rearWing.lift, s) : 0.0; }

void VehicleDescription::RearWingDrag(double s, double out[3]) const {
  const AeroDirectionBlock& b = rearWing.directions;
  const bool on = rearWing.present != 0;
  out[0] = on ? std::fabs(b.right[0]) : 0.0;
  out[1] = on ? std::fabs(b.down[1]) : 0.0;
  out[2] = on ? Quadratic(rearWing.drag, s) : 0.0;
}

double VehicleDescription::BodyLift(double radiator, double brakeDuct) const {
  // Both openings add lift in proportion to their setting, on top of a fixed part. Unlike the
  // wings, the body has no present flag to test.
  return brakeDuct * brakeDuctLift + radiator * radiatorLift + body.directions.fore[1];
}

void VehicleDescription::BodyDrag(double radiator, double brakeDuct, double h, double out[3]) const {
  out[0] = std::fabs(body.directions.right[0]);
  out[1] = std::fabs(body.directions.down[1]);
  // The height term is linear too, so with h, radiator and brake duct at 0 the base drag remains.
  out[2] = brakeDuct * brakeDuctDrag + radiator * radiatorDrag + h * body.dragHeightAvg + body.dragBase;
}

double VehicleDescription::DiffuserDownforce(double h) const {
  if (!diffuser.present) return 0.0;
  // The front height coefficient joins the linear term. Base values 1, 2, 3 with a front height of
  // 0.5 give 12 + 5 + 1 = 18 at h = 2.
  return diffuser.base[2] * h * h + h * (diffuser.frontHeight + diffuser.base[1]) + diffuser.base[0];
}

std::vector<CarFileKey> KnownCarFileKeys() {
  std::vector<CarFileKey> keys;
  // Adds an entry unless the same file, section text and key are already there, which keeps the
  // order of first appearance.
  auto add = [&keys](const std::string& file, const std::string& section, const std::string& key) {
    for (const CarFileKey& k : keys)
      if (k.file == file && k.section == section && k.key == key) return;
    keys.push_back({file, section, key});
  };
  std::vector<std::string> groupSections(car_file::kGroups);
  for (const car_file::Section& s : car_file::PhysicsSections()) {
    // Several sections can share a group, so their names are joined with blanks into one text per
    // group, and a key is listed once for all of them.
    std::string& text = groupSections[s.group];
    text += text.empty() ? s.name : std::string(" ") + s.name;
  }
  // The damage and engine files are separate from the physics file, so their texts are set here by
  // hand, after the loop, replacing whatever it put there.
  groupSections[car_file::kDamageFile] = "[PHYSICAL]";
  groupSections[car_file::kEngineFile] = "(no sections)";
  for (const car_file::Key& k : car_file::AllKeys()) {
    const std::string file = k.group == car_file::kEngineFile ? "engine" : k.group == car_file::kDamageFile ? "damage" : "hdv";
    add(file, groupSections[k.group], k.name);
  }
  // The gear file's keys are added by hand, with section names written out, instead of coming from
  // the key table.
  add("gears", "[GEAR_RATIOS] [FINAL_DRIVE]", "Ratio");
  add("gears", "[FINAL_DRIVE]", "Bevel");
  return keys;
}
