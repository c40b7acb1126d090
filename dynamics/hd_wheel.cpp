// Fitting a tyre compound to a wheel record of the full car model.
#include "dynamics/hd_wheel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/trace_log.h"

namespace {

// Kept in double precision because the lobe dwell it is compared with is a double.
constexpr double kFullTurn = 6.283185307179586;
constexpr double kQuarterTurn = 1.5707963267948966;
constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kCelsiusToKelvin = 273.16;
constexpr double kSlipSpeedFloor = 16.0;
constexpr double kHalfRateSlipSpeedFloor = 20.0;
constexpr double kHalfRateTyreFactor = static_cast<double>(0.92f);  // the single-precision 0.92
constexpr double kStiffnessSlip = 0.0001;

}  // namespace

double TerrainBump(const TerrainMaterial* m, double x, double z) {
  if (m == nullptr) return 0.0;
  const float k = m->bumpFrequency;
  return static_cast<double>(m->bumpAmplitude * (std::sin(static_cast<float>(x) * k) + std::sin(static_cast<float>(z) * k)));
}

double BumpedHeight(const TerrainMaterial* m, double height, double x, double z) {
  // A null material takes the full sum below, where TerrainBump gives +0, so a height of -0 comes
  // back as +0.
  if (m != nullptr && m->bumpAmplitude == 0.0f && !(height == 0.0 && std::signbit(height))) {
    // The zero's sines are finite when their arguments are (a sine of an infinity is NaN,
    // and NaN times zero is NaN).
    const float k = m->bumpFrequency;
    // If either product is infinite the full sum has to run, so that the NaN still reaches the
    // caller.
    if (std::isfinite(static_cast<float>(x) * k) && std::isfinite(static_cast<float>(z) * k)) return height;
  }
  return height + TerrainBump(m, x, z);
}

double TrackPlayerTireWear() { return static_cast<double>(GetSpecialFX().PlayerTireWear); }

// The caller must set w.setPressure first, because the spring rate and the pressure per kelvin are
// worked out from it. All rejections come before the first write to w. The wheel keeps the curve
// pointers FindCurve returns, so those curves must outlive the fit.
bool FitTire(HDWheel& w, const TireBrand& brand, int compoundIndex, int wheel, double grip,
             double* wetGripReference) {
  if (wheel < 0 || wheel >= TireCompound::kWheels) return false;
  const TireCompound* compound = brand.GetCompound(compoundIndex);
  if (compound == nullptr) return false;
  const TireWheelData& t = compound->wheels[wheel];
  const PlayerFile& profile = GetPlayerFile();

  w.radius = t.radius;
  w.radiusGrowth = t.radiusRPM;
  w.lobeLift = t.lobeLift;
  w.lobePeak = t.lobePeak;
  w.lobeDwell = t.lobeDwell;
  w.lobeZeroLiftSpeed = std::fabs(t.lobeZeroLiftSpeed);
  w.lobesPerRev = t.lobesPerRev;
  // The tests are negated so that a NaN also switches the lobe off.
  if (!(w.lobeDwell < kFullTurn) || !(w.lobesPerRev > 0.0)) w.lobeLift = 0.0;

  w.widthOuter = 0.45 * t.width;
  w.widthInner = 0.15 * t.width;
  w.verticalRate = compound->GetSpringRate(t, w.setPressure);
  w.tireDamper = t.damper;
  w.speedEffects[0] = t.speedEffect1;
  w.speedEffects[1] = t.speedEffect2;
  w.loadSensitivity.Fit(t.loadSensSlope, t.loadSensFloor, t.loadSensLoad);

  w.dryLatGrip = t.dryLatGrip * grip;
  // Wet grip is held as a loss from dry: dry 1.8, wet 1.3 and a multiplier of 1.1 store 1.98 and
  // 0.55.
  w.latWetLoss = (t.dryLatGrip - t.wetLatGrip) * grip;
  w.dryLongGrip = t.dryLongGrip * grip;
  w.longWetLoss = (t.dryLongGrip - t.wetLongGrip) * grip;
  w.latPeak.Set(t.latPeakLow, t.latPeakHigh, t.latPeakScale);
  w.longPeak.Set(t.longPeakLow, t.longPeakHigh, t.longPeakScale);

  w.latCurve = brand.FindCurve(t.latCurve);
  w.brakingCurve = brand.FindCurve(t.brakingCurve);
  w.tractiveCurve = brand.FindCurve(t.tractiveCurve);
  if (w.latCurve == nullptr || w.brakingCurve == nullptr || w.tractiveCurve == nullptr)
    HD_TRACE_OUTSIDE_FRAME("Could not find one of tire slip curves %s/%s/%s", t.latCurve, t.brakingCurve, t.tractiveCurve);
  // Multiplying by 10000 divides by the tiny slip, which gives the curve's slope near zero: a
  // value of 0.002 means a slope of 20 and an inverse of 0.05. With no curve or no slope the
  // inverse is 0, and that also zeroes heating[1] and the wear rate below.
  const double stiffness = w.latCurve != nullptr ? w.latCurve->Evaluate(1.0, kStiffnessSlip) * 10000.0 : 0.0;
  w.inverseLatStiffness = stiffness != 0.0 ? 1.0 / stiffness : 0.0;

  if (!(t.optimumCamber < kQuarterTurn)) HD_TRACE_OUTSIDE_FRAME("Tire optimum camber angle should be less than 90 degrees");
  w.camberLatFactor = t.camberLatFactor;
  w.optimumCamber = t.optimumCamber;
  w.camberLongFactor = t.camberLongFactor * kTwoOverPi;
  // Scales camber so that the optimum lands on a quarter turn: an optimum of 0.1 rad gives about
  // 15.7. Zero or less turns the scaling off instead of dividing by it.
  w.camberScale = t.optimumCamber > 0.0 ? kQuarterTurn / t.optimumCamber : 0.0;
  w.camberFalloff = M_PI / (kQuarterTurn - t.optimumCamber);
  w.rollingResistanceFirst = t.rollingResistance;

  // A new tyre: at its starting temperature and the set pressure.
  w.startingTemp = t.startingTemp + kCelsiusToKelvin;
  for (double& k : w.treadTemps) k = w.startingTemp;
  w.gasTemp = w.secondTemp = w.startingTemp;
  // Pressure is proportional to absolute gas temperature: 180 kPa set at 300 K is 0.6 kPa per
  // kelvin, so 350 K gives 210 kPa.
  w.pressurePerKelvin = w.setPressure / w.startingTemp;
  w.pressure = w.setPressure;
  w.slipSpeedFloor = kSlipSpeedFloor;
  w.springBase = t.springBase;
  w.springPerKPa = t.springkPa;
  // This must run before the floor's inverse and the final spring rate are derived, since both use
  // the values changed here.
  if (profile.drivingAids.halfRate.Get() != 0) {
    w.slipSpeedFloor = kHalfRateSlipSpeedFloor;
    w.springBase *= kHalfRateTyreFactor;
    w.springPerKPa *= kHalfRateTyreFactor;
    w.tireDamper *= kHalfRateTyreFactor;
  }

  char text[64];
  // A return of 0 means the value was found. Otherwise heating keeps its plain rate of 1.
  const double heat = GameDatabase::GetSeasonRaceValue(text, sizeof text, "TireHeatMult") == 0 ? std::atof(text) : 1.0;
  w.inverseSlipSpeedFloor = 1.0 / w.slipSpeedFloor;
  w.optimumTemp = t.optimumTemp + kCelsiusToKelvin;
  // The test is on the Celsius figure. Without a positive optimum the inverse is 0, so the offset
  // and slope vanish and the limit becomes DBL_MAX.
  w.inverseOptimumTemp = t.optimumTemp > 0.0 ? 1.0 / w.optimumTemp : 0.0;
  w.tempGripOffset = -(w.inverseOptimumTemp * t.gripTempPress1);
  w.tempGripSlope = w.inverseOptimumTemp * t.gripTempPress2;
  // The temperature at which slope times the excess over the optimum reaches 1: optimum 360 K and
  // slope 0.005 give 560 K.
  w.tempGripLimit = w.tempGripSlope > 0.0 ? 1.0 / w.tempGripSlope + w.optimumTemp : DBL_MAX;
  w.optimumPressureBase = t.optimumPressureBase;
  w.optimumPressureMult = t.optimumPressureMult;
  w.pressureGripFactor = t.gripTempPress3;
  w.tireFlag = 0;
  w.treadState = 1.0;
  w.heating[0] = t.heating1 * heat;
  w.heating[1] = t.heating2 * w.inverseLatStiffness * heat;
  w.transfer[0] = t.transfer1;
  w.transfer[1] = t.transfer2;
  w.transfer[2] = t.transfer3;
  w.inverseHeatDistrib[0] = t.heatDistribAngle > 0.0 ? 1.0 / t.heatDistribAngle : 0.0;
  w.inverseHeatDistrib[1] = t.heatDistrib2 > 0.0 ? 1.0 / t.heatDistrib2 : 0.0;
  w.airTreadRate = t.airTreadRate;
  // Clamped because the stored settings type indexes the per-mode wear multipliers.
  const int mode = std::clamp(profile.game.settingsType.Get(), 0, PlayerFileKeys::kGameModes - 1);
  w.wearRate = t.wearRate * TrackPlayerTireWear() * profile.game.tireWearMultiplier[mode].Get() *
               w.inverseLatStiffness;
  w.dryLatGripCopy = w.dryLatGrip;
  w.dryLongGripCopy = w.dryLongGrip;
  w.rollingResistance = t.rollingResistance;

  // The wet-grip reference: the track's best fully wet surface times this tyre's wet share.
  double surface = 0.0;
  const SpecialFX& fx = GetSpecialFX();
  for (int i = 0; i < fx.GetTerrainMaterialCount(); ++i) {
    const TerrainMaterial* m = fx.GetTerrainMaterial(i);
    // Starting from 0 means that no materials, or only negative wet grips, give a reference of 0.
    if (m != nullptr) surface = std::max(surface, static_cast<double>(m->dryGrip) - m->wetGripLoss);
  }
  const double dry = t.dryLatGrip + t.dryLongGrip;
  // A best surface of 0.8 with wet grips summing to 2.6 and dry to 3.6 gives about 0.58. The grip
  // multiplier is left out, as it would cancel in the ratio.
  if (wetGripReference != nullptr) *wetGripReference = dry != 0.0 ? surface * ((t.wetLatGrip + t.wetLongGrip) / dry) : 0.0;

  w.pressure = w.pressurePerKelvin * w.gasTemp;
  // Uses the base and per-kPa terms after any half-rate scaling: 100000 + 180 * 1000 is 280000, or
  // about 257600 at half rate.
  w.verticalRate = w.pressure * w.springPerKPa + w.springBase;
  return true;
}
