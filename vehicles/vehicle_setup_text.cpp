// VehicleSetup: unit texts, the garage's display texts of every record, the readings and
// the corner weights.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "dynamics/tire_manager.h"
#include "engine/util/safe_snprintf.h"
#include "shell/dictionary.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_setup.h"

namespace {

using VS = VehicleSetup;

// Turns stored radians into shown degrees: the reciprocal of the description's factor, so the two
// conversions cannot drift apart.
constexpr double kRadToDeg = 1.0 / VehicleDescription::kDegToRad;
constexpr double kRadPerSecToRpm = 9.549296585513721;
constexpr double kKpaToPsi = 0.14503773773870307;
// Length() multiplies metres by 100 first, so 0.05 m becomes 5 cm and then 1.969 in.
constexpr double kMetresToInches = 0.39370078740157477;  // of a length in cm
constexpr double kNPerMmToLbsPerIn = 5.710147155067049;
constexpr double kLitresToGallons = 0.26417203728418465;
constexpr double kNewtonsToLbs = 0.22480894311287594;
// CornerWeight() adds this to one diagonal and takes it from the other. Being negative, a positive
// wedge loads the front right and rear left.
constexpr double kWedgeWeight = -16.68;  // N per turn of wedge
// One byte in Latin-1, which fits the %c it is printed with; in UTF-8 the sign would take two
// bytes.
constexpr char kDegreeSign = static_cast<char>(0xB0);

// A word of the garage texts in the player's language.
std::string Word(const char* key) {
  // Returned as a string of its own, so several words can be held at once, as SetUnits() does.
  char text[Dictionary::kSharedSize];
  GetDictionary().Translate(key, text, sizeof text);
  return text;
}

// Nearest integer of a displayed value (a product such as v x 100 lands just below it).
int Nearest(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// Only 1 means imperial; every other value is metric. The translated words are copied into
// unitTexts, so they stay in the language that was current at this call, and the Format methods
// that read them through GetUnitText() need it to have run first.
void VehicleSetup::SetUnits(int32_t value) {
  units = value;
  const bool metric = units != 1;
  const std::string pressure = Word(metric ? "kPa" : "psi");
  const std::string length = Word(metric ? "cm" : "in");
  const std::string angle = Word("deg");
  const std::string force = Word(metric ? "N" : "lbs");
  const std::string distance = Word(metric ? "mm" : "in");
  const std::string second = Word("s");
  const std::string fuel = Word(metric ? "L" : "gal");
  // The size passed is one less than the array, here and in the other calls, which keeps a byte
  // for the terminator.
  SafeSnprintf(unitTexts[kUnitPressure], sizeof unitTexts[0] - 1, "%s", pressure.c_str());
  SafeSnprintf(unitTexts[kUnitLength], sizeof unitTexts[0] - 1, "%s", length.c_str());
  SafeSnprintf(unitTexts[kUnitAngle], sizeof unitTexts[0] - 1, "%s", angle.c_str());
  SafeSnprintf(unitTexts[kUnitSpringRate], sizeof unitTexts[0] - 1, "%s/%s", force.c_str(), distance.c_str());
  // The damper rate cannot reuse the spring's distance in metric: springs read N/mm but dampers
  // N/m/s. In imperial both use inches, giving lbs/in and lbs/in/s.
  if (metric) {
    SafeSnprintf(unitTexts[kUnitDamperRate], sizeof unitTexts[0] - 1, "%s/%s/%s", force.c_str(), Word("m").c_str(),
                 second.c_str());
  } else {
    SafeSnprintf(unitTexts[kUnitDamperRate], sizeof unitTexts[0] - 1, "%s/%s/%s", force.c_str(), distance.c_str(),
                 second.c_str());
  }
  SafeSnprintf(unitTexts[kUnitFuel], sizeof unitTexts[0] - 1, "%s", fuel.c_str());
}

// The pointer belongs to the compound's own name, so it must not be kept past a change of that
// compound.
const char* VehicleSetup::CompoundName() const {
  const TireCompound* compound = Compound();
  return compound != nullptr ? compound->name.c_str() : "Unknown";
}

namespace {

// The text helpers of the record kinds; each writes into the record's text field.
struct Texts {
  // Both members are references: a Texts is built for one Format call and must not outlive the
  // setup or the record.
  const VehicleSetup& s;
  VehicleSetupValue& r;

  // The format string counts as argument 2 because the hidden object pointer is argument 1; this
  // lets the compiler check the values against the format.
  void Put(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    SafeVsnprintf(r.text, sizeof r.text - 1, format, args);
    va_end(args);
  }
  const char* Unit(int which) const { return s.GetUnitText(which); }
  bool Imperial() const { return s.units == 1; }

  // A length in metres shown in cm, or in inches in imperial units.
  void Length(double metres) {
    // Inches get three decimals and centimetres one, as an inch is the coarser unit.
    if (Imperial()) Put("%.3f %s", metres * 100.0 * kMetresToInches, Unit(VS::kUnitLength));
    else Put("%.1f %s", metres * 100.0, Unit(VS::kUnitLength));
  }
  void SpringRate(double newtonsPerMetre) {
    // Newtons per metre become newtons per millimetre first: 150000 N/m is 150 N/mm, or 856.5 and
    // so 857 lbs/in.
    const double perMm = newtonsPerMetre * 0.001;
    Put("%d %s", Nearest(Imperial() ? perMm * kNPerMmToLbsPerIn : perMm), Unit(VS::kUnitSpringRate));
  }
  void Degrees(bool twoDecimals, double radians) {
    if (twoDecimals) Put("%.2f %s", radians * kRadToDeg, Unit(VS::kUnitAngle));
    else Put("%.1f %s", radians * kRadToDeg, Unit(VS::kUnitAngle));
  }
  void Number(int n) { Put("%d", n); }
  // Rounding matters here: 0.29 * 100.0 comes out just below 29, and a plain cast would show 28%.
  void Percent(double fraction) { Put("%d%%", Nearest(fraction * 100.0)); }
  // Shows the share and its remainder, so 0.47 reads "47.0:53.0".
  void Split(double fraction) { Put("%4.1f:%4.1f", fraction * 100.0, 100.0 - fraction * 100.0); }
  // Fuel in litres (or gallons) and the laps it lasts.
  void Fuel(double litres) {
    char amount[24];
    if (Imperial()) SafeSnprintf(amount, sizeof amount - 1, "%4.1f %s", litres * kLitresToGallons, Unit(VS::kUnitFuel));
    else SafeSnprintf(amount, sizeof amount - 1, "%d %s", Nearest(litres), Unit(VS::kUnitFuel));
    char laps[24];
    // The estimate is in laps per litre, and the cast drops a lap that cannot be finished: 50
    // litres at 0.45 give 22.5, shown as 22 laps.
    const int n = static_cast<int>(litres * s.fuelUseEstimate);
    // An estimate of zero means there is no usage figure, so the text says so instead of claiming
    // 0 laps.
    if (s.fuelUseEstimate == 0.0) SafeSnprintf(laps, sizeof laps - 1, "(%s)", Word("N/A").c_str());
    else if (n == 1) SafeSnprintf(laps, sizeof laps - 1, "(1 %s)", Word("lap").c_str());
    else SafeSnprintf(laps, sizeof laps - 1, "(%d %s)", n, Word("laps").c_str());
    Put("%s %s", amount, laps);
  }
};

}  // namespace

// Writes into the record's own text and returns a pointer to it, so the next call for the same
// wheel and record overwrites it. Numbers out of range give an empty literal and touch no record.
const char* VehicleSetup::FormatWheelSetting(int wheel, int record) {
  if (wheel < 0 || wheel >= kWheels || record < 0 || record >= kWheelRecords) return "";
  VehicleSetupValue& r = Wheel(wheel, record);
  Texts t{*this, r};
  const double v = r.Value();
  switch (record) {
    case kCamber: t.Degrees(false, v); break;
    case kPressure:
      if (units == 1) t.Put("%.1f %s", v * kKpaToPsi, GetUnitText(kUnitPressure));
      else t.Put("%d %s", Nearest(v), GetUnitText(kUnitPressure));
      break;
    case kRideHeight: {
      // The wedge's pushrod lowers the front right and raises the rear left corner.
      const double w = wheel == 1 ? -0.5 : wheel == 2 ? 0.5 : 0.0;
      // The pushrod length is per turn of wedge and half of it goes to each corner: 2 turns at
      // 0.001 m lower wheel 1 by 0.001 m and raise wheel 2 by as much. Only the shown height
      // changes, not the stored value.
      t.Length(v + general[kWedge].Value() * wedgePushrod * w);
      break;
    }
    case kPacker:
    case kBrakeDisc: t.Length(v); break;
    case kSpring: t.SpringRate(v); break;
    // These show the step rather than a physical value, counted from 1 while the index starts at
    // 0.
    default: t.Number(r.index + 1); break;  // dampers and brake pads
  }
  return r.text;
}

// Works as FormatWheelSetting() does, on the records shared by the whole car. Some kinds show the
// value, others the index, and a few depend on other records or on flags.
const char* VehicleSetup::FormatCarSetting(int record) {
  if (record < 0 || record >= kGeneralRecords) return "";
  VehicleSetupValue& r = general[record];
  Texts t{*this, r};
  const double v = r.Value();
  switch (record) {
    case kTireCompound: t.Put("%s", CompoundName()); break;
    case kCGRight:
    case kCGRear:
    case kRearBrake: t.Split(v); break;
    case kWedge: t.Put("%.2f %s", v, Word("turns").c_str()); break;
    case kFuel: t.Fuel(v); break;
    case kPitstop1:
    case kPitstop2:
    case kPitstop3:
      // A stop shows fuel only if that many stops are planned: the second record needs a count of
      // at least 2. This relies on the three records being consecutive.
      if (general[kNumPitstops].Value() >= record - kPitstop1 + 1) t.Fuel(v);
      else r.text[0] = '\0';
      break;
    case kFrontAntiSway:
    case kRearAntiSway:
      // The bar's value is a rate or a length depending on springBasedAntiSway. Where running
      // without a bar is allowed, step 0 stands for no bar and shows zero whatever value the
      // record holds.
      if (springBasedAntiSway) t.SpringRate(allowNoAntiSway && r.index == 0 ? 0.0 : v);
      else t.Length(allowNoAntiSway && r.index == 0 ? 0.0 : v);
      break;
    case kFrontToeIn:
    case kRearToeIn: t.Degrees(true, v); break;
    case kLeftFenderFlare:
    case kRightFenderFlare:
    case kLeftTrackBar:
    case kRightTrackBar:
    case kFront3rdPacker:
    case kRear3rdPacker: t.Length(v); break;
    case kLeftCaster:
    case kRightCaster:
    case kSteerLock: t.Degrees(false, v); break;
    case kFront3rdSpring:
    case kRear3rdSpring: t.SpringRate(v); break;
    case kRearWing:
      // Bit 0 of the flags shows the wing as a step number instead of an angle; bit 1 does the
      // same for the radiator below.
      if (garageDisplayFlags & 1) t.Number(r.index + 1);
      else t.Put("%d %s", Nearest(v), GetUnitText(kUnitAngle));
      break;
    case kRadiator:
      if (garageDisplayFlags & 2) t.Number(r.index + 1);
      else t.Put("%d%%", Nearest(100.0 - v));
      break;
    case kBrakePressure:
    case kHandbrakePress:
    case kDiffPump:
    case kDiffPower:
    case kDiffCoast: t.Percent(v); break;
    case kRevLimit: {
      // Rounded to whole rpm first: a limit of 9000 rpm is stored as 942.4778 rad/s.
      const int rpm = Nearest(v * kRadPerSecToRpm);
      // The last three digits are padded with zeros: 9050 splits into 9 and 050, which without the
      // padding would read 950.
      t.Put("%d%03d", rpm / 1000, rpm % 1000);
      break;
    }
    case kEngineBrakingMap:
    // Shown without the added 1, so the first step reads 0.
    case kNumPitstops: t.Number(r.index); break;
    case kFinalDrive:
      // The index picks a gear pair only while it lies within the table; with an empty or shorter
      // table the plain ratio is shown instead.
      if (r.index >= 0 && r.index < static_cast<int>(gears.finalDrives.size())) {
        const GearRatioTable::Pair& p = gears.finalDrives[static_cast<size_t>(r.index)];
        t.Put("%2d/%2d (%s %2d/%2d)", p.first, p.second, Word("bevel").c_str(), gears.bevel.first, gears.bevel.second);
      } else {
        t.Put("%.2f:1", FinalDriveRatio());
      }
      break;
    default:
      // Reverse and the forward gears share one range of records, which must stay contiguous for
      // this test to hold.
      if (record >= kReverse && record < kGear1 + kMaxGears) {
        if (r.index >= 0 && r.index < static_cast<int>(gears.ratios.size())) {
          const GearRatioTable::Pair& p = gears.ratios[static_cast<size_t>(r.index)];
          t.Put("%2d/%2d (%.3f)", p.first, p.second, GearRatio(record));
        } else {
          t.Put("%.2f (%.2f)", v, GearRatio(record));
        }
      } else {
        t.Number(r.index + 1);  // front wing, brake duct, diff preload, engine map, third dampers
      }
      break;
  }
  return r.text;
}

void VehicleSetup::FormatTemperature(float kelvin, char* out, size_t size) const {
  // Without the zero test, size - 1 would wrap round to a huge unsigned number.
  if (out == nullptr || size == 0) return;
  const double celsius = kelvin - VehicleDescription::kCelsiusToKelvin;
  // 80 degrees Celsius become 80 * 1.8 + 32 = 176 Fahrenheit. Rounding comes last, so no error is
  // scaled up.
  const double shown = units == 1 ? celsius * 1.8 + 32.0 : celsius;
  SafeSnprintf(out, size - 1, "%d%c%s", Nearest(shown), kDegreeSign, units == 1 ? "F" : "C");
}

namespace {
// A temperature as whole degrees without the sign.
int WholeDegrees(float kelvin, int units) {
  const double celsius = kelvin - VehicleDescription::kCelsiusToKelvin;
  return Nearest(units == 1 ? celsius * 1.8 + 32.0 : celsius);
}
}  // namespace

void VehicleSetup::FormatTyreTemperatures(int wheel, char* out, size_t size) const {
  // Bad arguments leave the buffer as it was, not emptied, so a caller must not read it as a fresh
  // text.
  if (out == nullptr || size == 0 || wheel < 0 || wheel >= kWheels) return;
  const float* t = tyreTemperatures[wheel];
  SafeSnprintf(out, size - 1, "%3d/%3d/%3d", WholeDegrees(t[0], units), WholeDegrees(t[1], units),
               WholeDegrees(t[2], units));
}

void VehicleSetup::FormatTyreTemperature(int wheel, int which, char* out, size_t size) const {
  if (out == nullptr || size == 0 || wheel < 0 || wheel >= kWheels || which < 0 || which > 2) return;
  FormatTemperature(tyreTemperatures[wheel][which], out, size);
}

void VehicleSetup::FormatTyrePressure(int wheel, char* out, size_t size) const {
  if (out == nullptr || size == 0 || wheel < 0 || wheel >= kWheels) return;
  // Pounds per square inch keep a decimal because one is nearly 7 kPa, while kPa are shown whole.
  if (units == 1) SafeSnprintf(out, size - 1, "%.1f %s", tyrePressure[wheel] * kKpaToPsi, GetUnitText(kUnitPressure));
  else SafeSnprintf(out, size - 1, "%d %s", Nearest(tyrePressure[wheel]), GetUnitText(kUnitPressure));
}

// Splits the weight by the rear share b and the right share r, then shifts the wedge's part
// between the diagonals. With 6000 N, b 0.55, r 0.5 and 2 turns, w is -33.36 and the corners are
// 1316.64, 1383.36, 1683.36 and 1616.64, still 6000 in total. Any new term must cancel out in the
// same way.
double VehicleSetup::CornerWeight(int wheel, double weight) const {
  const double r = general[kCGRight].Value();
  const double b = general[kCGRear].Value();
  const double w = general[kWedge].Value() * kWedgeWeight;
  switch (wheel) {
    case 0: return (1.0 - b) * (1.0 - r) * weight + w;
    case 1: return (1.0 - b) * r * weight - w;
    case 2: return b * (1.0 - r) * weight - w;
    case 3: return b * r * weight + w;
    default: return 0.0;
  }
}

void VehicleSetup::FormatCornerWeight(int wheel, double weight, char* out, size_t size) const {
  if (out == nullptr || size == 0) return;
  // A wheel outside 0 to 3 is not rejected here; it gives a weight of 0.0.
  const double n = CornerWeight(wheel, weight);
  if (units == 1) SafeSnprintf(out, size - 1, "%.1f %s", n * kNewtonsToLbs, Word("lbs").c_str());
  else SafeSnprintf(out, size - 1, "%.1f %s", n, Word("N").c_str());
}
