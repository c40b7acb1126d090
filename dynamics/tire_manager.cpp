// Tyre brands: the "*.tbc" reader, the slip-curve fit and evaluation, the compound's wheel
// records and the load curves built from them.
#include "dynamics/tire_manager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/math/math_routines.h"
#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/dir_list.h"
#include "engine/util/file_names.h"
#include "engine/util/line_parser.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/trace_log.h"

// The lines of one open tyre file, normalised one at a time.
class TireFileReader {
 public:
  // The reader keeps a reference, so the DataFile must outlive it. TireBrand::Load rewinds that
  // file between its two passes and goes on with the same reader.
  explicit TireFileReader(DataFile& file) : file_(file) {}

  // Reads and normalises the next line; false at the end of the file.
  bool Next() {
    // The line is read straight into the parser's own buffer, so a pointer from Line() shows new
    // text after the next call. At the end of the file lineClass_ keeps its old value, and only
    // the return value tells the end.
    if (file_.ReadLine(parser_.RawLine(), LineParser::kLineSize) == nullptr) return false;
    lineClass_ = parser_.Prepare();
    return true;
  }
  // The next line of the current section; false at the end of the file or at the empty line
  // that ends the section (which is consumed).
  bool NextInSection() { return Next() && lineClass_ != LineParser::kEmpty; }
  bool IsData() const { return lineClass_ == LineParser::kData; }
  const char* Line() const { return parser_.RawLine(); }
  LineParser& Parser() { return parser_; }

 private:
  DataFile& file_;
  LineParser parser_;
  int lineClass_ = LineParser::kEmpty;
};

namespace {

constexpr double kDegToRad = 0.017453292519943295;
// The two rpm factors are inverses. A speed in rpm takes this one, and a quantity per rpm takes
// the next.
constexpr double kRpmToRadPerSec = 0.10471975511965977;
constexpr double kRadPerSecToRpm = 9.549296585513721;
constexpr double kCelsiusToKelvin = 273.16;
constexpr size_t kPointBlock = 128;

// Level-1 trace that stays silent during the frame loop.
#define TRACE_OUTSIDE_FRAME(...)                                   \
  do {                                                             \
    if (GetGame().GetPhase() != kPhaseFrame) TRACE(1, __VA_ARGS__); \
  } while (0)

// Solves the four-row augmented system; false when it is singular.
bool Solve4(double (&m)[4][5]) {
  // The solution is left in the fifth column: callers read the four unknowns from m[0][4] to
  // m[3][4] in the order of the matrix columns.
  double* rows[4] = {m[0], m[1], m[2], m[3]};
  return GaussJordanSolve(rows, 4) == 0;
}

// Scans a tuple of `n` doubles; the outputs change only when all were scanned and are
// finite (the tyre model divides by several of them).
bool ReadTuple(LineParser& p, const char* key, int n, double* out) {
  double v[4] = {};
  const int ok = p.GetDoubles(key, &v[0], n > 1 ? &v[1] : nullptr, n > 2 ? &v[2] : nullptr, n > 3 ? &v[3] : nullptr);
  // This return is silent on purpose of use: each wheel key is tried on each line, so a key that
  // is absent is the normal case.
  if (ok != 1) return false;
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) {
      TRACE(1, "Ignoring %s in a tire file: a number that is not finite", key);
      return false;
    }
  }
  for (int i = 0; i < n; ++i) out[i] = v[i];
  return true;
}

bool Read1(LineParser& p, const char* key, double& a) { return ReadTuple(p, key, 1, &a); }
bool Read2(LineParser& p, const char* key, double& a, double& b) {
  // The local pair keeps the caller's fields unchanged when the key is absent or refused, so a
  // default is never half replaced.
  double v[2];
  if (!ReadTuple(p, key, 2, v)) return false;
  a = v[0];
  b = v[1];
  return true;
}
bool Read3(LineParser& p, const char* key, double& a, double& b, double& c) {
  double v[3];
  if (!ReadTuple(p, key, 3, v)) return false;
  a = v[0];
  b = v[1];
  c = v[2];
  return true;
}

// Searches one line for every wheel key.
void ReadWheelKeys(LineParser& p, TireWheelData& w) {
  // Fields whose key is not on the line keep their value, which lets a wheel block spread over
  // several lines. Where two keys set the same field, such as OptimumTemp and Temperatures, the
  // later line wins, and within one line the later call here.
  Read2(p, "DryLatLong", w.dryLatGrip, w.dryLongGrip);
  Read2(p, "WetLatLong", w.wetLatGrip, w.wetLongGrip);
  Read1(p, "Radius", w.radius);
  // The conversion must depend on the key having been read. This function runs on each data line
  // of the block, so an unconditional factor would multiply the stored value again and again. An
  // input of 1e-06 is stored as about 9.549e-06.
  if (Read1(p, "RadiusRPM", w.radiusRPM)) w.radiusRPM *= kRadPerSecToRpm;
  Read1(p, "Width", w.width);
  Read1(p, "SpringBase", w.springBase);
  Read1(p, "SpringkPa", w.springkPa);
  Read1(p, "Damper", w.damper);
  Read1(p, "LobeLift", w.lobeLift);
  Read1(p, "LobePeak", w.lobePeak);
  // Degrees become radians, so 90 is stored as half of pi; the next key turns 1000 rpm into about
  // 104.72 rad/s.
  if (Read1(p, "LobeDwell", w.lobeDwell)) w.lobeDwell *= kDegToRad;
  if (Read1(p, "LobeZeroLiftRPM", w.lobeZeroLiftSpeed)) w.lobeZeroLiftSpeed *= kRpmToRadPerSec;
  Read1(p, "LobesPerRev", w.lobesPerRev);
  Read3(p, "LoadSens", w.loadSensSlope, w.loadSensFloor, w.loadSensLoad);
  Read2(p, "SpeedEffects", w.speedEffect1, w.speedEffect2);
  Read3(p, "LatPeak", w.latPeakLow, w.latPeakHigh, w.latPeakScale);
  Read3(p, "LongPeak", w.longPeakLow, w.longPeakHigh, w.longPeakScale);
  if (Read3(p, "CamberLatLong", w.optimumCamber, w.camberLatFactor, w.camberLongFactor)) w.optimumCamber *= kDegToRad;
  Read1(p, "RollingResistance", w.rollingResistance);
  Read2(p, "Heating", w.heating1, w.heating2);
  Read3(p, "Transfer", w.transfer1, w.transfer2, w.transfer3);
  if (Read2(p, "HeatDistrib", w.heatDistribAngle, w.heatDistrib2)) w.heatDistribAngle *= kDegToRad;
  Read1(p, "AirTreadRate", w.airTreadRate);
  Read1(p, "WearRate", w.wearRate);
  Read1(p, "Softness", w.softness);
  Read2(p, "AISens", w.aiSens1, w.aiSens2);
  Read1(p, "AIGripMult", w.aiGripMult);
  Read1(p, "AIPeakSlip", w.aiPeakSlip);
  Read1(p, "AIWear", w.aiWear);
  Read1(p, "OptimumTemp", w.optimumTemp);
  Read2(p, "Temperatures", w.optimumTemp, w.startingTemp);
  Read2(p, "OptimumPressure", w.optimumPressureBase, w.optimumPressureMult);
  Read1(p, "OptimumPressureBase", w.optimumPressureBase);
  Read1(p, "OptimumPressureMult", w.optimumPressureMult);
  Read3(p, "GripTempPress", w.gripTempPress1, w.gripTempPress2, w.gripTempPress3);
  // This older-style pair gives one number for the first two fields and one for the third. Reading
  // into locals is needed because the first number goes to two places.
  double first = 0.0, second = 0.0;
  if (Read2(p, "TempAndPressGrip", first, second)) {
    w.gripTempPress1 = first;
    w.gripTempPress2 = first;
    w.gripTempPress3 = second;
  }
  // The buffer sizes limit the stored names. They are the links by which TireBrand::FindCurve
  // finds a wheel's curves.
  p.GetQuoted("LatCurve", w.latCurve, sizeof(w.latCurve));
  p.GetQuoted("BrakingCurve", w.brakingCurve, sizeof(w.brakingCurve));
  p.GetQuoted("TractiveCurve", w.tractiveCurve, sizeof(w.tractiveCurve));
}

// The wheel positions a prefix names: a bit per wheel, in the order the prefixes are tested
// (the first substring found wins).
struct WheelPrefix {
  // Bit 0 is the front left wheel, bit 1 the front right, bit 2 the rear left and bit 3 the rear
  // right, the same order as the wheels array.
  const char* text;
  unsigned wheels;
};
// The single-wheel names must come before LEFT: and RIGHT:, because "FRONTLEFT:" also contains
// "LEFT:" and would otherwise select both left wheels (0x5) instead of one (0x1).
constexpr WheelPrefix kPrefixes[] = {
    {"NONE:", 0x0},       {"FRONTLEFT:", 0x1}, {"FRONTRIGHT:", 0x2}, {"REARLEFT:", 0x4}, {"REARRIGHT:", 0x8},
    {"FRONT:", 0x3},      {"REAR:", 0xC},      {"LEFT:", 0x5},       {"RIGHT:", 0xA},    {"ALL:", 0xF},
};

// The whole record is copied, so a later block replaces everything an earlier one gave the same
// wheel. A target of 0 stores nothing.
void StoreWheels(TireCompound& c, unsigned target, const TireWheelData& working) {
  for (int w = 0; w < TireCompound::kWheels; ++w)
    if (target & (1u << w)) c.wheels[w] = working;
}

// Splits a data line at blanks and commas; each token is one point.
void ReadDataLine(const char* line, const std::string& curveName, std::vector<double>& points, bool& cutTraced) {
  // strtok_r writes terminators into the text it splits, so it works on a copy and the parser's
  // line stays whole.
  std::string text(line);
  char* save = nullptr;
  for (char* token = strtok_r(text.data(), " ,\t", &save); token != nullptr; token = strtok_r(nullptr, " ,\t", &save)) {
    double value = 0.0;
    if (std::sscanf(token, "%lf", &value) != 1 || !std::isfinite(value)) {
      TRACE(1, "Skipping unexpected data point \"%s\" in tire slip curve \"%s\"", token, curveName.c_str());
      continue;
    }
    // The flag belongs to the caller and lasts for the section, so the message appears once
    // however many lines follow. The loop goes on after the cut, and unreadable tokens are still
    // reported.
    if (points.size() >= SlipCurve::kMaxPoints) {
      if (!cutTraced) {
        TRACE(1, "Tire slip curve \"%s\" keeps its first %zu data points", curveName.c_str(), SlipCurve::kMaxPoints);
        cutTraced = true;
      }
      continue;
    }
    if (points.size() == points.capacity()) points.reserve(points.size() + kPointBlock);
    points.push_back(value);
  }
}

}  // namespace

// ---- small curve records ----

void CubicCurve::Fit(double slope, double endValue, double x) {
  // The factor may only start out falling and end between 0 and 1. A NaN slips through these
  // comparisons and is caught by the finiteness test below.
  if (slope > 0.0) slope = -slope;
  if (endValue < 0.0) endValue = 0.0;
  if (endValue > 1.0) endValue = 1.0;
  endX = x;
  // The constant 1 is set first, so each early return leaves a curve that changes nothing instead
  // of a half-filled one.
  a3 = a2 = a1 = 0.0;
  a0 = 1.0;
  if (!std::isfinite(slope) || !std::isfinite(endValue) || !std::isfinite(x)) return;
  // The four rows ask for the value 1 and the given slope at 0, then the end value and a slope of
  // 0 at x. For x = 0 the first and third rows have the same coefficients, so the system has no
  // single solution and the constant stays.
  double m[4][5] = {{0, 0, 0, 1, 1},
                    {0, 0, 1, 0, slope},
                    {x * x * x, x * x, x, 1, endValue},
                    {3 * x * x, 2 * x, 1, 0, 0}};
  if (!Solve4(m)) return;
  if (!std::isfinite(m[0][4]) || !std::isfinite(m[1][4]) || !std::isfinite(m[2][4]) || !std::isfinite(m[3][4])) return;
  a3 = m[0][4];
  a2 = m[1][4];
  a1 = m[2][4];
  a0 = m[3][4];
}

void TireLoadFactor::Set(double low, double high, double s) {
  // Written as a negated comparison so that a NaN scale is reported as well as zero and negative
  // ones. The record is filled in either way, with an inverse of 0 in place of a division.
  if (!(s > 0.0)) TRACE_OUTSIDE_FRAME("Tire load factor should be positive");
  mid = (low + high) / 2.0;
  half = (low - high) / 2.0;
  scale = s;
  inverseScale = s > 0.0 && std::isfinite(s) ? 1.0 / s : 0.0;
}

void AiTireSensitivity::Set(float first, float l) {
  // Without a usable limit the largest float stands in, which keeps the division valid and makes
  // the slope practically zero. Otherwise the line runs from 1 at zero load to first at the limit.
  if (!(l > 0.0f)) l = std::numeric_limits<float>::max();
  limit = l;
  slope = (first - 1.0f) / l;
}

// ---- slip curves ----

void SlipCurve::Clear() {
  name.clear();
  peakIndex = 0.0;
  segments.clear();
  segments.shrink_to_fit();
}

bool SlipCurve::Build(const std::vector<double>& d, double step, double dropoffValue) {
  // Old segments go before the checks, so a refused build leaves an empty curve and not the
  // previous one. The name is not touched, as messages and lookups need it.
  segments.clear();
  peakIndex = 0.0;
  if (!(step > 0.0)) {
    TRACE(1, "Tire slip curve step must be positive for curve \"%s\"", name.c_str());
    return false;
  }
  const size_t n = d.size();
  if (n < static_cast<size_t>(kMinPoints)) {
    TRACE(1, "Need at least %d data points found for tire slip curve \"%s\"", kMinPoints, name.c_str());
    return false;
  }
  if (d[0] != 0.0) {
    TRACE(1, "First data point must be zero in tire slip curve \"%s\"", name.c_str());
    return false;
  }
  // Hermite slopes: extrapolated at the start, centred inside, flat at the end.
  std::vector<double> slope(n, 0.0);
  // This is twice the centred slope at point 1 minus the one at point 2, a straight-line extension
  // back to point 0. For 0, 1, 2, 1 it gives 2 * 1 - 0 = 2. Three points have no centred slope at
  // point 2, so the first difference is used.
  slope[0] = n >= 4 ? (2.0 * (d[2] - d[0]) - (d[3] - d[1])) / 2.0 : d[1] - d[0];
  for (size_t i = 1; i + 1 < n; ++i) slope[i] = (d[i + 1] - d[i - 1]) / 2.0;
  std::vector<Segment> fitted(n);
  for (size_t i = 0; i + 1 < n; ++i) {
    const double x0 = static_cast<double>(i), x1 = static_cast<double>(i + 1);
    // Each cubic must meet the value and slope at both of its points. Neighbours share these, so
    // the joined curve has no jump or kink. The equations use the absolute position, and the
    // coefficients must be evaluated the same way.
    double m[4][5] = {{x0 * x0 * x0, x0 * x0, x0, 1, d[i]},
                      {3 * x0 * x0, 2 * x0, 1, 0, slope[i]},
                      {x1 * x1 * x1, x1 * x1, x1, 1, d[i + 1]},
                      {3 * x1 * x1, 2 * x1, 1, 0, slope[i + 1]}};
    Segment& s = fitted[i];
    if (Solve4(m)) {
      s = {m[0][4], m[1][4], m[2][4], m[3][4]};
    } else {
      // If the system cannot be solved, a straight line joins the two points, for example from 1
      // to 2 at positions 1 and 2 with c = 1 and d = 0.
      s.c = (d[i + 1] - d[i]) / (x1 - x0);
      s.d = d[i] - x0 * s.c;
    }
  }
  // The last segment is a constant. It holds the value for slips beyond the data and joins
  // smoothly, because the slope at the last point is 0.
  fitted[n - 1].d = d[n - 1];
  // The peak over segment ends and the derivative's roots strictly inside each segment.
  double peak = 0.0, at = 0.0;
  auto consider = [&](double x, const Segment& s) {
    const double v = ((s.a * x + s.b) * x + s.c) * x + s.d;
    // The strict comparison keeps the first of several equal maxima, so the peak index is the
    // lowest position that reaches the peak.
    if (v > peak) {
      peak = v;
      at = x;
    }
  };
  for (size_t i = 0; i < n; ++i) {
    const Segment& s = fitted[i];
    const double x0 = static_cast<double>(i), x1 = x0 + 1.0;
    consider(x0, s);
    // The derivative is a3 * x^2 + b2 * x + c, and its roots are the places where a maximum can
    // lie between two points. For the data 0, 0.6, 1, 1, 0.7 a root near 2.465 gives about 1.044,
    // more than any point.
    const double a3 = 3.0 * s.a, b2 = 2.0 * s.b;
    const double disc = b2 * b2 - 4.0 * a3 * s.c;
    if (a3 != 0.0 && disc >= 0.0) {
      const double root = std::sqrt(disc);
      for (double x : {(root + b2) * (-0.5 / a3), (b2 - root) * (-0.5 / a3)})
        if (x > x0 && x < x1) consider(x, s);
    }
    consider(x1, s);
  }
  if (!(peak > 0.0) || !std::isfinite(peak)) {
    TRACE(1, "Tire slip curve \"%s\" never rises above zero", name.c_str());
    return false;
  }
  // All coefficients are scaled alike, so the shape stays and the peak becomes 1. The data's own
  // units of grip are lost; just the ratios matter.
  const double scale = 1.0 / peak;
  for (Segment& s : fitted) {
    s.a *= scale;
    s.b *= scale;
    s.c *= scale;
    s.d *= scale;
  }
  segments = std::move(fitted);
  peakIndex = at;
  dropoff = dropoffValue;
  // The first point is 0, so a peak above 0 lies past position 0 and the divisor is not zero.
  // Dropoff 0 with step 0.1 and peak index 2 gives 1 / 0.2 = 5, and dropoff 1 gives 0.
  dropoffSlope = (1.0 - dropoff) / (step * peakIndex);
  return true;
}

void SlipCurve::ReadSection(TireFileReader& reader) {
  double step = kDefaultStep, dropoffValue = kDefaultDropoff;
  std::vector<double> points;
  bool inData = false, cutTraced = false;
  LineParser& p = reader.Parser();
  while (reader.NextInSection()) {
    if (inData) {
      ReadDataLine(reader.Line(), name, points, cutTraced);
      continue;
    }
    // Data mode lasts until the section ends, so Name, Step and DropoffFunction count only above
    // this line. Anything else on the DATA: line itself is not read as a point.
    if (std::strstr(reader.Line(), "DATA:") != nullptr) {
      inData = true;
      continue;
    }
    if (!reader.IsData()) continue;
    char text[256];
    if (p.GetQuoted("Name", text, sizeof(text))) name = text;
    Read1(p, "Step", step);
    Read1(p, "DropoffFunction", dropoffValue);
  }
  // The result is not needed: Build has already traced the reason, and a refused curve stays in
  // the brand with its name and no segments.
  Build(points, step, dropoffValue);
}

// ---- compounds ----

void TireCompound::ReadSection(TireFileReader& reader) {
  // Keys collect in working, and target says which wheels will receive it. With target 0, values
  // that come before the first prefix are dropped.
  TireWheelData working;
  unsigned target = 0;
  LineParser& p = reader.Parser();
  while (reader.NextInSection()) {
    if (!reader.IsData()) continue;
    char text[256];
    if (p.GetQuoted("Name", text, sizeof(text))) name = text;
    int wet = 0;
    if (p.GetInts("WetWeather", &wet) == 1) wetWeather = wet != 0 ? 1 : 0;
    for (const WheelPrefix& prefix : kPrefixes) {
      if (std::strstr(reader.Line(), prefix.text) == nullptr) continue;
      // The finished block must be stored before the record and the target change. The new block
      // starts from the defaults, not from what its wheels already hold.
      StoreWheels(*this, target, working);
      working = TireWheelData();
      target = prefix.wheels;
      break;
    }
    // The keys are read after the prefix test, so a key on the same line as a prefix already
    // belongs to the new block.
    ReadWheelKeys(p, working);
  }
  // No prefix follows the last block, so it has to be stored here, and before the sums below read
  // the wheels.
  StoreWheels(*this, target, working);
  double dry = 0.0, wetSum = 0.0, softness = 0.0;
  for (const TireWheelData& w : wheels) {
    dry += w.dryLatGrip + w.dryLongGrip;
    wetSum += w.wetLatGrip + w.wetLongGrip;
    softness += w.softness;
  }
  // Four wheels with a lateral and a longitudinal value each make eight numbers. For 1.2 and 1.4
  // on all wheels the mean is 1.3.
  dryGrip = static_cast<float>(dry / 8.0);
  wetGrip = static_cast<float>(wetSum / 8.0);
  // Softer compounds get lower numbers: a mean softness of 0.9 gives 22.5 - 13.5 = 9. The limits
  // are compared as doubles before the cast, so a huge softness cannot overflow the integer.
  const double rating = std::trunc(22.5 - 15.0 * (softness / static_cast<double>(kWheels)));
  softnessRating = rating < kMinSoftnessRating   ? kMinSoftnessRating
                   : rating > kMaxSoftnessRating ? kMaxSoftnessRating
                                                 : static_cast<int32_t>(rating);
}

double TireCompound::GetSpringRate(const TireWheelData& w, double pressure) const {
  // The pressure grows with absolute temperature from the starting to the optimum one, as for a
  // gas of fixed volume. With 40 and 90 degrees, 175 becomes about 202.94, which springkPa then
  // turns into stiffness on top of springBase.
  return (w.optimumTemp + kCelsiusToKelvin) * pressure / (w.startingTemp + kCelsiusToKelvin) * w.springkPa +
         w.springBase;
}

// ---- brands ----

void TireBrand::Reset() {
  // The path is not cleared here; Load overwrites it right after calling this function.
  name.clear();
  for (SlipCurve& c : curves) c.Clear();
  curves.clear();
  curves.shrink_to_fit();
  compounds.clear();
  compounds.shrink_to_fit();
  checksum = 0xFFFFFFFFu;
}

void TireBrand::Load(const char* file) {
  Reset();
  path = file != nullptr ? file : "";
  // Starting from 0 gives an unreadable file a defined checksum, distinct from the all-ones value
  // that Reset leaves.
  uint32_t sum = 0;
  FileChecksum(path.c_str(), kChecksumModulus, kChecksumStartWeight, &sum);
  checksum = sum;
  const size_t slash = path.find_last_of("\\/");
  std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // The length limit applies while the extension is still attached, so the extension counts
  // towards it. Only the last dot is cut at: "a.b.tbc" becomes "A.B".
  if (base.size() > kMaxNameLength) base.resize(kMaxNameLength);
  const size_t dot = base.find_last_of('.');
  if (dot != std::string::npos) base.resize(dot);
  for (char& c : base) c = AsciiUpper(c);
  name = base;

  DataFile data;
  if (!data.OpenRead(path.c_str(), true)) {
    TRACE(1, "Could not open %s", path.c_str());
    return;
  }
  TireFileReader reader(data);
  // The first pass only counts headers, wherever they stand, so that both arrays get their final
  // size before a section is read. The second pass sees only headers outside sections, which is
  // why a missing empty line shows up as a miscount.
  size_t curveCount = 0, compoundCount = 0;
  while (reader.Next()) {
    if (std::strstr(reader.Line(), "[SLIPCURVE]") != nullptr) ++curveCount;
    if (std::strstr(reader.Line(), "[COMPOUND]") != nullptr) ++compoundCount;
  }
  curves.resize(curveCount);
  compounds.resize(compoundCount);
  if (compoundCount == 0) TRACE(1, "No compounds found in %s", path.c_str());
  size_t curvesRead = 0, compoundsRead = 0;
  if (data.Rewind()) {
    while (reader.Next()) {
      if (std::strstr(reader.Line(), "[SLIPCURVE]") != nullptr) {
        // This keeps the index inside the array that the counting pass sized, and the compound
        // branch below does the same.
        if (curvesRead >= curveCount) {
          TRACE(1, "Bad syntax in file %s caused miscount of tire slip curves", path.c_str());
          break;
        }
        // The section reader overwrites the line; the compound test below sees the header.
        const bool alsoCompound = std::strstr(reader.Line(), "[COMPOUND]") != nullptr;
        curves[curvesRead++].ReadSection(reader);
        // A line with both headers was counted for both kinds, so the compound section is read as
        // well, from the lines after the curve's section.
        if (!alsoCompound) continue;
      } else if (std::strstr(reader.Line(), "[COMPOUND]") == nullptr) {
        continue;
      }
      if (compoundsRead >= compoundCount) {
        TRACE(1, "Bad syntax in file %s caused miscount of tire compounds", path.c_str());
        break;
      }
      compounds[compoundsRead++].ReadSection(reader);
    }
  }
  if (curvesRead != curveCount || compoundsRead != compoundCount)
    TRACE(1, "Bad syntax in file %s caused miscount", path.c_str());
  data.Close();
}

const TireCompound* TireBrand::GetCompound(int index) const {
  // The range test must come before the cast, as a negative index would turn into a huge unsigned
  // one.
  if (index < 0 || index >= GetCompoundCount()) {
    TRACE(1, "Tire brand doesn't have compound index %d", index);
    return nullptr;
  }
  return &compounds[static_cast<size_t>(index)];
}

// The first match in file order wins. The pointer leads into the brand's own array and is valid
// only until the next Load or Reset.
const TireCompound* TireBrand::FindCompound(const char* text) const {
  if (text != nullptr)
    for (const TireCompound& c : compounds)
      if (AsciiEqualNoCase(c.name.c_str(), text)) return &c;
  TRACE(1, "Tire brand doesn't have compound name %s", text != nullptr ? text : "");
  return nullptr;
}

const SlipCurve* TireBrand::FindCurve(const char* text) const {
  if (text != nullptr)
    for (const SlipCurve& c : curves)
      if (AsciiEqualNoCase(c.name.c_str(), text)) return &c;
  TRACE(1, "Tire brand doesn't have curve name %s", text != nullptr ? text : "");
  return nullptr;
}

// ---- the manager ----

TireManager& GetTireManager() {
  static TireManager manager;
  return manager;
}

void TireManager::LoadAll() {
  // The static makes the registration happen once, however often brands are loaded. A manager
  // obtained from GetTireManager exists before this line runs, so it is still alive when the exit
  // handler frees its brands.
  static const bool registered = std::atexit([] { GetTireManager().FreeAll(); }) == 0;
  (void)registered;
  const Config& config = GetConfig();
  // The two folder names are joined as they stand, with no separator added between them.
  LoadFrom(std::string(config.GetSeasonDir()) + config.GetVehiclesDir());
}

void TireManager::LoadFrom(const std::string& folder) {
  // Brand, compound and curve pointers handed out earlier become invalid here, even if the same
  // folder is loaded again.
  FreeAll();
  // The precision setting outlives this function, so the restore at the end must be reached on
  // every way out. A new early return would have to restore it too.
  const uint32_t savedPrecision = SetFpuPrecision(kFpuPrecisionDouble);
  // The listing hands out paths relative to the folder as it was given without its
  // trailing separator; the brand paths join them to the folder again.
  std::string base = folder;
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  DirList files;
  files.Scan("*.tbc", true, base.empty() ? "." : base.c_str(), true);
  const std::string prefix = base.empty() ? std::string() : base + "\\";
  // The paths are copied into strings of their own, as the listing is cleared before the files are
  // read.
  std::vector<std::string> paths;
  for (bool more = files.First(); more; more = files.Next()) {
    const char* relative = files.GetFullPath();
    if (relative != nullptr) paths.push_back(prefix + relative);
  }
  files.Clear();
  // The array is sized once, so brand i stays the i-th path of the listing. A brand whose file
  // fails to open keeps its place, and the later indices do not shift.
  brands_.resize(paths.size());
  if (brands_.empty()) TRACE(1, "No tire brands (*.tbc) in %s or memory allocation error", folder.c_str());
  for (size_t i = 0; i < paths.size(); ++i) brands_[i].Load(paths[i].c_str());
  LoadFpuPrecision(savedPrecision);
}

void TireManager::FreeAll() {
  for (TireBrand& b : brands_) b.Reset();
  brands_.clear();
  brands_.shrink_to_fit();
}

const TireBrand* TireManager::GetBrand(int index) const {
  if (index < 0 || index >= GetBrandCount()) {
    // Both lookups of the manager return null in any phase; only the message is left out during
    // the frame loop.
    TRACE_OUTSIDE_FRAME("Non-existent tire brand index %d", index);
    return nullptr;
  }
  return &brands_[static_cast<size_t>(index)];
}

// If two subfolders hold files of the same name, the one listed first is found, and the other can
// be reached by index only.
const TireBrand* TireManager::FindBrand(const char* text) const {
  if (text != nullptr)
    for (const TireBrand& b : brands_)
      if (AsciiEqualNoCase(b.name.c_str(), text)) return &b;
  TRACE_OUTSIDE_FRAME("Non-existent tire brand \"%s\"", text != nullptr ? text : "");
  return nullptr;
}
