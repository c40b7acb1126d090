// Tyre brands: every "*.tbc" file of the tyre folder, each with its named slip curves (force
// against slip, fitted with Hermite cubics) and its named compounds (the tyre parameters of
// the four wheel positions), plus the small curve records the tyre model builds from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TireFileReader;

// The parameters of one tyre position in stored units: angles in radians, speeds in rad/s,
// temperatures in degrees Celsius as the file gives them.
struct TireWheelData {
  static constexpr size_t kCurveNameSize = 32;

  double dryLatGrip = 1.3;
  double dryLongGrip = 1.3;
  double wetLatGrip = 1.0;
  double wetLongGrip = 1.0;
  double radius = 0.325;
  double radiusRPM = 4e-06;  // radius growth per rad/s of spin
  double width = 0.365;
  double springBase = 50000.0;
  double springkPa = 1000.0;
  double damper = 500.0;
  double lobeLift = 0.0;
  double lobePeak = 0.0;
  double lobeDwell = 0.0;         // radians
  double lobeZeroLiftSpeed = 0.0;  // rad/s
  double lobesPerRev = 0.0;
  double loadSensSlope = -2e-05;
  double loadSensFloor = 0.1;
  double loadSensLoad = 45000.0;
  double speedEffect1 = 0.0;
  double speedEffect2 = 0.0;
  double latPeakLow = 0.1;
  double latPeakHigh = 0.2;
  double latPeakScale = 30000.0;
  double longPeakLow = 0.1;
  double longPeakHigh = 0.2;
  double longPeakScale = 30000.0;
  double optimumCamber = 0.04363323129985824;  // radians (2.5 degrees)
  double camberLatFactor = 0.1;
  double camberLongFactor = 0.0;
  double rollingResistance = 1000.0;
  double heating1 = 0.487;
  double heating2 = 0.01;
  double transfer1 = 0.006;
  double transfer2 = 0.004;
  double transfer3 = 0.0001;
  double heatDistribAngle = 0.24;  // radians as stored; the default is taken as written
  double heatDistrib2 = 41.0;
  double airTreadRate = 0.005;
  double wearRate = 3.72e-08;
  double softness = 0.5;
  double aiSens1 = 1.0;
  double aiSens2 = 1.0;
  double aiGripMult = 1.0;
  double aiPeakSlip = 0.0625;
  double aiWear = static_cast<double>(1e-08f);
  double optimumTemp = 90.0;   // degrees Celsius
  double startingTemp = 20.0;  // degrees Celsius
  double optimumPressureBase = 139.0;  // kPa
  double optimumPressureMult = 0.0;
  double gripTempPress1 = 1.0;
  double gripTempPress2 = 1.0;
  double gripTempPress3 = 0.3;
  char latCurve[kCurveNameSize] = {};
  char brakingCurve[kCurveNameSize] = {};
  char tractiveCurve[kCurveNameSize] = {};
};

// A load curve p(x) = a3 x^3 + a2 x^2 + a1 x + a0 that starts at 1 and levels out at endX.
struct CubicCurve {
  double a3 = 0.0, a2 = 0.0, a1 = 0.0, a0 = 1.0;
  double endX = 0.0;

  // p(0) = 1, p'(0) = -|slope|, p(endX) = endValue clamped to 0..1, p'(endX) = 0. A singular
  // system (endX 0) or a non-finite input gives the constant 1.
  void Fit(double slope, double endValue, double endX);
  // The curve at x, taken no further than its end.
  double Evaluate(double x) const {
    if (x > endX) x = endX;
    return ((a3 * x + a2) * x + a1) * x + a0;
  }
};

// The load-dependent peak slip: mid + half cos(load / scale pi) up to the scale load.
struct TireLoadFactor {
  double mid = 0.0, half = 0.0, scale = 0.0, inverseScale = 0.0;
  // A scale that is not positive is traced (outside the frame loop); its inverse is stored as
  // 0 rather than a division by zero.
  void Set(double low, double high, double scale);
};

struct AiTireSensitivity {
  float slope = 0.0f, limit = 0.0f;
  void Set(float first, float limit);
};

// Force fraction against slip: one cubic per data point in absolute point positions,
// normalised so that the curve's maximum is exactly 1.
class SlipCurve {
 public:
  struct Segment {
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
  };
  static constexpr double kDefaultStep = 0.01;
  static constexpr double kDefaultDropoff = 1.0;
  static constexpr int kMinPoints = 3;
  static constexpr size_t kMaxPoints = 65536;  // a hostile file cannot grow the array further
  static constexpr double kLargest = 1.7976931348623157e308;

  // Fits the curve to data points sampled at `step`. On a failed check (traced, naming the
  // curve) the curve keeps its name and has no segments. True when fitted.
  bool Build(const std::vector<double>& points, double step, double dropoff);
  // The force fraction at `slip` when the curve's peak is placed at `peakSlip`. A curve
  // without segments gives 0; positions before or past the data give the last point.
  double Evaluate(double peakSlip, double slip) const {
    const size_t count = segments.size();
    if (count == 0) return 0.0;
    double x;
    if (slip <= peakSlip) {
      x = slip / peakSlip * peakIndex;
    } else {
      x = ((dropoff / peakSlip + dropoffSlope) * (slip - peakSlip) + 1.0) * peakIndex;
    }
    // The comparisons also send NaN (a non-finite slip or peak slip) to the last segment,
    // which is the constant last point.
    if (!(peakSlip > 0.0 && peakSlip <= kLargest) || !(x >= 0.0) || !(x < static_cast<double>(count))) return segments[count - 1].d;
    const Segment& s = segments[static_cast<size_t>(x)];
    return ((s.a * x + s.b) * x + s.c) * x + s.d;
  }
  void Clear();
  int GetSegmentCount() const { return static_cast<int>(segments.size()); }

  // Reads a [SLIPCURVE] section (the lines after its header) and fits it.
  void ReadSection(TireFileReader& reader);

  std::string name;
  double dropoffSlope = 0.0;
  double dropoff = 0.0;
  double peakIndex = 0.0;
  std::vector<Segment> segments;
};

struct TireCompound {
  enum Wheel { kFrontLeft = 0, kFrontRight, kRearLeft, kRearRight, kWheels };
  static constexpr int kMinSoftnessRating = 7;
  static constexpr int kMaxSoftnessRating = 15;

  // Reads a [COMPOUND] section (the lines after its header).
  void ReadSection(TireFileReader& reader);
  // The vertical spring rate at `pressure` kPa set cold: the rate at the pressure it reaches
  // at the optimum temperature.
  double GetSpringRate(const TireWheelData& wheel, double pressure) const;

  std::string name;
  float dryGrip = 1.0f;
  float wetGrip = 1.0f;
  int32_t softnessRating = 10;
  int32_t wetWeather = 0;
  TireWheelData wheels[kWheels];
};

class TireBrand {
 public:
  static constexpr uint8_t kChecksumModulus = 38;
  static constexpr uint8_t kChecksumStartWeight = 91;
  static constexpr size_t kMaxNameLength = 63;

  // Reads one tyre file (plain or gzip). A file that cannot be opened leaves the brand with
  // its name, path and checksum and no curves or compounds.
  void Load(const char* path);
  // Empties the brand (the path stays).
  void Reset();
  // Null, traced, when there is no such compound or curve.
  const TireCompound* GetCompound(int index) const;
  const TireCompound* FindCompound(const char* name) const;
  const SlipCurve* FindCurve(const char* name) const;
  int GetCompoundCount() const { return static_cast<int>(compounds.size()); }
  int GetCurveCount() const { return static_cast<int>(curves.size()); }

  std::string name;
  std::vector<SlipCurve> curves;
  std::vector<TireCompound> compounds;
  std::string path;
  uint32_t checksum = 0xFFFFFFFFu;  // -1 while empty
};

class TireManager {
 public:
  // Frees the brands, then loads every "*.tbc" below the season folder's vehicles folder.
  void LoadAll();
  // Loads the brands below `folder` (a folder text ending in a separator, or empty).
  void LoadFrom(const std::string& folder);
  void FreeAll();
  // Null when absent; traced outside the frame loop.
  const TireBrand* GetBrand(int index) const;
  const TireBrand* FindBrand(const char* name) const;
  int GetBrandCount() const { return static_cast<int>(brands_.size()); }

 private:
  std::vector<TireBrand> brands_;
};

TireManager& GetTireManager();
