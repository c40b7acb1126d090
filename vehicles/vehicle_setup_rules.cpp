// VehicleSetup: the constraints of the garage rules and the basic sliders.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "shell/game.h"
#include "shell/game_database.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_setup.h"

namespace {

using VS = VehicleSetup;

// A damper's fast value may exceed its slow value by this factor at most.
constexpr double kFastOverSlow = 1.0001;
// The least rear ride height the rules allow (m).
constexpr double kMinRearRideHeight = 0.1523746;

// The current scene's season-race limit; false when the game database gives none.
bool SeasonLimit(const char* key, double* limit) {
  char text[64];
  if (GameDatabase::GetSeasonRaceValue(text, sizeof text, key) != 0) return false;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || !std::isfinite(value)) return false;
  *limit = value;
  return true;
}

bool OnRoadCourse() {
  const SceneEntry* scene = GetSceneList().GetCurrent();
  return scene != nullptr && GameDatabase::IsRoadCourse(scene->name);
}

// Raises the index while the value is below `limit`, within the range.
void RaiseTo(VehicleSetupValue& v, double limit) {
  while (v.Value() < limit && v.index < v.count - 1) ++v.index;
}

// Lowers the index while the value is at or above `limit`, not below 0.
void LowerBelow(VehicleSetupValue& v, double limit) {
  while (v.Value() >= limit && v.index > 0) --v.index;
}

// Nearest integer with halves to even, worked out without the rounding mode.
double RoundHalfEven(double x) {
  const double lower = std::floor(x);
  const double fraction = x - lower;
  if (fraction > 0.5) return lower + 1.0;
  if (fraction < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

// A record from a slider fraction: 0.5 is the baseline, 1 the last index and 0 index 0.
void SetFromFraction(VehicleSetupValue& v, double t) {
  double index;
  if (t >= 0.5) index = v.baseline + RoundHalfEven((v.count - v.baseline - 1) * (2.0 * t - 1.0));
  else index = RoundHalfEven(v.baseline * 2.0 * t);
  v.SetIndex(static_cast<int32_t>(std::clamp(index, -1.0, static_cast<double>(std::max(v.count, 0)))));
}

}  // namespace

void VehicleSetup::ApplyConstraints(int record) {
  const bool all = record == kAllRecords;
  auto changed = [record](int r) { return record == r; };

  // 1. Gears stay in increasing order around the changed gear (or all gears).
  for (int g = 0; g < kMaxGears; ++g) {
    if (!all && !changed(kGear1 + g)) continue;
    VehicleSetupValue& gear = general[kGear1 + g];
    if (g + 1 < kMaxGears && general[kGear1 + g + 1].enabled && gear.index >= general[kGear1 + g + 1].index)
      gear.index = std::max(0, general[kGear1 + g + 1].index - 1);
  }
  for (int g = 1; g < kMaxGears; ++g) {
    if (!all && !changed(kGear1 + g)) continue;
    VehicleSetupValue& gear = general[kGear1 + g];
    if (gear.enabled && gear.index <= general[kGear1 + g - 1].index)
      gear.index = std::min(std::max(gear.count - 1, 0), general[kGear1 + g - 1].index + 1);
  }

  // 2. Damper pairs: the fast value never above the slow one.
  struct Pair {
    VehicleSetupValue* slow;
    VehicleSetupValue* fast;
    int slowId;
  };
  Pair pairs[2 * kWheels + 4];
  int n = 0;
  for (int w = 0; w < kWheels; ++w) {
    pairs[n++] = {&Wheel(w, kSlowBump), &Wheel(w, kFastBump), WheelRecordId(w, kSlowBump)};
    pairs[n++] = {&Wheel(w, kSlowRebound), &Wheel(w, kFastRebound), WheelRecordId(w, kSlowRebound)};
  }
  for (const int r : {kFront3rdSlowBump, kFront3rdSlowRebound, kRear3rdSlowBump, kRear3rdSlowRebound})
    pairs[n++] = {&general[r], &general[r + 1], r};
  for (const Pair& p : pairs) {
    if (applySlowToFastDampers) {
      if (p.fast->count == p.slow->count && p.fast->index != p.slow->index) {
        p.fast->index = p.slow->index;
        custom = 1;
        modified = true;
      }
      continue;
    }
    while (p.fast->Value() > p.slow->Value() * kFastOverSlow) {
      if (changed(p.slowId) && p.fast->index >= 1) --p.fast->index;
      else if (p.slow->index < p.slow->count - 1) ++p.slow->index;
      else break;
    }
  }

  if (rules != 1) return;

  // 3. The season race's limits and the full tank.
  double limit = 0.0;
  if (SeasonLimit("MinRearSpoilerAngle", &limit)) RaiseTo(general[kRearWing], limit);
  if (SeasonLimit("MaxRearSpoilerAngle", &limit)) LowerBelow(general[kRearWing], limit);
  if (SeasonLimit("MinRearSpring", &limit)) {
    RaiseTo(Wheel(2, kSpring), limit);
    RaiseTo(Wheel(3, kSpring), limit);
  }
  if (SeasonLimit("MaxRearWeight", &limit)) LowerBelow(general[kCGRear], limit);
  VehicleSetupValue& fuel = general[kFuel];
  if (SeasonLimit("MaxFuelCapacity", &limit)) {
    while (fuel.count > 1 && fuel.minimum + fuel.step * (fuel.count - 1) >= limit) --fuel.count;
    fuel.SetIndex(fuel.index);
  }
  if ((all || changed(kFuel)) && GetGame().IsFullTankSet()) fuel.SetIndex(fuel.count - 1);

  // 4. The rear ride heights' minimum.
  VehicleSetupValue& rearLeft = Wheel(2, kRideHeight);
  VehicleSetupValue& rearRight = Wheel(3, kRideHeight);
  const int rearLeftId = WheelRecordId(2, kRideHeight);
  const int rearRightId = WheelRecordId(3, kRideHeight);
  if (!OnRoadCourse()) {
    if (all || changed(rearLeftId) || changed(rearRightId)) RaiseTo(rearRight, kMinRearRideHeight);
    general[kTireCompound].index = 0;
  } else if (rearLeft.Value() < kMinRearRideHeight && rearRight.Value() < kMinRearRideHeight) {
    if (changed(rearLeftId)) RaiseTo(rearLeft, kMinRearRideHeight);
    else if (changed(rearRightId)) RaiseTo(rearRight, kMinRearRideHeight);
    else if (all) RaiseTo(rearLeft.Value() > rearRight.Value() ? rearLeft : rearRight, kMinRearRideHeight);
  }

  // 5. The front right ride height follows from the other three.
  bool rideHeight = all;
  for (int w = 0; w < kWheels; ++w) rideHeight = rideHeight || changed(WheelRecordId(w, kRideHeight));
  if (rideHeight) {
    VehicleSetupValue& frontRight = Wheel(1, kRideHeight);
    const double target = Wheel(0, kRideHeight).Value() + rearRight.Value() - rearLeft.Value();
    int best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < frontRight.count; ++i) {
      const double distance = std::fabs(frontRight.minimum + frontRight.step * i - target);
      if (distance < bestDistance) {
        best = i;
        bestDistance = distance;
      }
    }
    frontRight.index = best;
  }
}

void VehicleSetup::SetBasicValue(int slider, float value) {
  if (slider < 0 || slider > 3) return;
  sliders[slider] = value;
  custom = 0;
  modified = true;
  const double d = sliders[0], b = sliders[1], r = sliders[2], g = sliders[3];

  SetFromFraction(general[kFrontWing], d + (b - 0.5) * 0.5);
  SetFromFraction(general[kLeftFenderFlare], d + (b - 0.5) * 0.5);
  SetFromFraction(general[kRightFenderFlare], d + (b - 0.5) * 0.5);
  SetFromFraction(general[kRadiator], general[kRadiator].step <= 0.0 ? 0.425 + 0.15 * b : 0.575 - 0.15 * b);
  SetFromFraction(general[kRearWing], d + (0.5 - b) * 0.5);
  SetFromFraction(general[kRearBrake], b);
  SetFromFraction(general[kFrontAntiSway], (1.0 - b + r) * 0.5);
  SetFromFraction(general[kRearAntiSway], (r + b) * 0.5);
  for (int w = 0; w < kWheels; ++w)
    for (const int k : {kSpring, kSlowBump, kFastBump, kSlowRebound, kFastRebound}) SetFromFraction(Wheel(w, k), r);

  // Gearing: scale every gear's baseline overall ratio by one factor, then look for the
  // final drive that reaches both gear 1's and the top gear's targets best.
  VehicleSetupValue& finalDrive = general[kFinalDrive];
  finalDrive.SetIndex(finalDrive.baseline);
  for (int k = kReverse; k < kGear1 + kMaxGears; ++k) general[k].SetIndex(general[k].baseline);
  const int gearCount = ForwardGearCount();
  if (gearCount > 0 && finalDrive.count > 0) {
    const int top = gearCount - 1;
    double baseline[kMaxGears];
    for (int i = 0; i < gearCount; ++i) baseline[i] = GearRatio(kGear1 + i);
    const int lastRatio = general[kGear1].count - 1;
    const double shortest = gears.OverallRatio(0, 0);
    const double longest = gears.OverallRatio(lastRatio, finalDrive.count - 1);
    double k = 1.0;
    if (g < 0.5) k = baseline[0] > 0.0 ? 2.0 * g + (shortest / baseline[0]) * (1.0 - 2.0 * g) : 1.0;
    else k = baseline[top] > 0.0 ? (2.0 * g - 1.0) * longest / baseline[top] + (1.0 - (2.0 * g - 1.0)) : 1.0;
    double target[kMaxGears];
    for (int i = 0; i < gearCount; ++i) target[i] = k * baseline[i];

    // Shortfall of a final drive: how far gear 1 at its shortest stays below its target or
    // the top gear at its longest stays above its target, the larger of the two.
    int chosen = finalDrive.baseline;
    double chosenShortfall = std::numeric_limits<double>::infinity();
    for (int f = 0; f < finalDrive.count; ++f) {
      const double low = std::max(0.0, target[0] - gears.OverallRatio(0, f));
      const double high = std::max(0.0, gears.OverallRatio(lastRatio, f) - target[top]);
      const double shortfall = std::max(low, high);
      const int distance = std::abs(f - finalDrive.baseline);
      if (shortfall < chosenShortfall ||
          (shortfall == chosenShortfall && distance < std::abs(chosen - finalDrive.baseline))) {
        chosen = f;
        chosenShortfall = shortfall;
      }
    }
    finalDrive.index = chosen;
    for (int i = 0; i < gearCount; ++i) {
      VehicleSetupValue& gear = general[kGear1 + i];
      int best = 0;
      double bestDistance = std::numeric_limits<double>::infinity();
      for (int j = 0; j < gear.count; ++j) {
        const double distance = std::fabs(gears.OverallRatio(j, chosen) - target[i]);
        if (distance < bestDistance) {
          best = j;
          bestDistance = distance;
        }
      }
      gear.index = best;
      if (i > 0 && gear.index <= general[kGear1 + i - 1].index)
        gear.index = std::min(general[kGear1 + i - 1].index + 1, gear.count - 1);
    }
  }
  ApplyConstraints(kAllRecords);
}
