// VehicleSetup: the top speed in each gear and the garage's performance estimates, from the
// global description and the setup's tyre compound.
#include <algorithm>

#include "dynamics/tire_manager.h"
#include "engine/util/ascii.h"
#include "engine/util/safe_snprintf.h"
#include "player/plrfile.h"
#include "shell/dictionary.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_setup.h"

namespace {

// Estimates acceleration, top speed and cornering from the setup, the global vehicle description
// and the tyre compound. Compound finds the tyre and EffectiveTireRadius its loaded radius;
// without them the estimates stay at "N/A". The Estimator constructor then gathers mass,
// aerodynamic totals and tyre curves, which its const methods read without changing.
// EstimatePerformance steps Acceleration through time for the sprint and through speed for the top
// speed, while Cornering is worked out once at a fixed speed.
constexpr double kGravity = 9.81;
constexpr double kFuelDensity = 0.726;          // kg per litre
constexpr double kEstimateHeight = 0.025;       // ride height of the aero estimates
constexpr double kRearShare = 1.18;             // driven-axle load factors
constexpr double kFrontShare = 0.82;
constexpr double kRollingRadius = 0.98;         // loaded radius over the free radius
constexpr double kMetricTarget = 41.666666666666664;  // 150 kph
constexpr double kImperialTarget = 44.704;            // 100 mph
constexpr double kAccelStep = 0.04;
constexpr double kAccelLimit = 60.0;            // seconds of simulated acceleration
constexpr double kTopSpeedStep = 0.135;
constexpr double kTopSpeedLimit = 250.0;
constexpr double kCorneringSpeed = 75.0;
constexpr double kTransferArm = 1.1764705882352942;
constexpr double kToGravities = 0.1019367991845056;
constexpr double kToKph = 3.6;
constexpr double kToMph = 2.236936292054402;
constexpr int kLaunchSteps = 10;

// One axle's tyre values: the mean of its right wheel record's dry grips and that record's
// load curve.
struct AxleTyre {
  double grip = 0.0;
  CubicCurve load;
};

AxleTyre AxleFrom(const TireWheelData& w) {
  AxleTyre a;
  a.grip = (w.dryLatGrip + w.dryLongGrip) / 2.0;
  a.load.Fit(w.loadSensSlope, w.loadSensFloor, w.loadSensLoad);
  return a;
}

std::string Translated(const char* key) {
  char text[Dictionary::kSharedSize];
  GetDictionary().Translate(key, text, sizeof text);
  return text;
}

// Everything a(v) needs, gathered once.
class Estimator {
 public:
  Estimator(const VehicleSetup& s, const VehicleDescription& d, const TireCompound& c, double radius)
      : s_(s), d_(d), r_(radius) {
    const double fuel = s.general[VehicleSetup::kFuel].Value();
    // Fuel counts towards the mass: 50 litres add 36.3 kg to the description's figure.
    mass_ = fuel * kFuelDensity + d.mass;
    cgRear_ = s.general[VehicleSetup::kCGRear].Value();
    // AeroTotals adds onto lift_ and drag_, which start at 0, so it must run once per object; a
    // second call would double both.
    AeroTotals();
    front_ = AxleFrom(c.wheels[TireCompound::kFrontRight]);
    rear_ = AxleFrom(c.wheels[TireCompound::kRearRight]);
    switch (d.wheelDrive) {
      case VehicleDescription::kFrontDrive:
        driven_ = 2;
        share_ = (1.0 - cgRear_) * kFrontShare;
        grip_ = front_.grip;
        curve_ = front_.load;
        break;
      case VehicleDescription::kFourDrive:
        // The mean of the two load curves, and a grip weighted by the axle shares.
        driven_ = 4;
        // The axle factors go into grip_ here, so share_ stays at 1 to avoid applying them twice.
        // With cgRear_ at 0.5 the weights are 0.59 rear and 0.41 front.
        share_ = 1.0;
        grip_ = kRearShare * cgRear_ * rear_.grip + kFrontShare * (1.0 - cgRear_) * front_.grip;
        curve_.a3 = (front_.load.a3 + rear_.load.a3) / 2.0;
        curve_.a2 = (front_.load.a2 + rear_.load.a2) / 2.0;
        curve_.a1 = (front_.load.a1 + rear_.load.a1) / 2.0;
        curve_.a0 = (front_.load.a0 + rear_.load.a0) / 2.0;
        curve_.endX = (front_.load.endX + rear_.load.endX) / 2.0;
        break;
      default:
        driven_ = 2;
        share_ = cgRear_ * kRearShare;
        grip_ = rear_.grip;
        curve_ = rear_.load;
        break;
    }
    revLimit_ = s.general[VehicleSetup::kRevLimit].Value();
    const double idle = d.engine.idleRPMLogic[1];
    // A tenth of the way from idle to the rev limit: idle 100 and limit 900 give 180.
    launch_ = idle + (revLimit_ - idle) * 0.1;
  }

  double Mass() const { return mass_; }

  double Acceleration(double v) const {
    // Load on one driven wheel, reduced as lift grows with the square of speed. It is capped at
    // endX so that the curve is not evaluated past its end.
    const double load = std::min((mass_ * share_ * kGravity - lift_ * v * v) / driven_, curve_.endX);
    const double traction = curve_.Evaluate(load) * load * driven_ * grip_;
    double best = 0.0;
    for (int g = 0; g < VehicleSetup::kMaxGears; ++g) {
      const VehicleSetupValue& record = s_.general[VehicleSetup::kGear1 + g];
      // Stops at the first disabled gear, as ForwardGearCount does, so an enabled gear after a gap
      // is ignored.
      if (record.enabled == 0) break;
      const double ratio = s_.GearRatio(VehicleSetup::kGear1 + g);
      const double speed = v * ratio / r_;
      // A gear that would turn the engine past the rev limit is skipped; the negated form skips
      // NaN as well. When no gear is left, best stays 0 and drag alone acts.
      if (!(speed <= revLimit_)) continue;
      double torque = Torque(speed);
      // Without this, a standing start would use the torque at engine speed 0 alone. With launch_
      // at 180 the samples from rest are 18, 36 and so on up to 180.
      if (g == 0) {
        // A launch: the engine speed raised towards the launch speed, the best torque kept.
        for (int k = 1; k <= kLaunchSteps && speed < launch_; ++k)
          torque = std::max(torque, Torque(speed + (launch_ - speed) * k / kLaunchSteps));
      }
      // Wheel force is held to what the tyres can transmit, and the strongest gear wins, so gear
      // changes cost no time.
      best = std::max(best, std::min(torque * ratio / r_, traction));
    }
    return (best - drag_ * v * v) / mass_;
  }

  double Cornering() const {
    const double v = kCorneringSpeed;
    const double total = mass_ * kGravity - lift_ * v * v;
    const double frontShare = 1.0 - cgRear_, rearShare = cgRear_;
    // The transfer is based on the axles' nominal grip, not on the force AxleForce later returns,
    // so no iteration is needed.
    const double transfer = (rearShare * rear_.grip + frontShare * front_.grip) * total *
                            (d_.cgHeight + kEstimateHeight) * kTransferArm;
    const double force = AxleForce(front_, total * frontShare, transfer * frontShare) +
                         AxleForce(rear_, total * rearShare, transfer * rearShare);
    // The factor is 1 / 9.81, so 14.715 m/s² becomes 1.5 g.
    return force / mass_ * kToGravities;
  }

 private:
  double Torque(double speed) const {
    double brake = 0.0, throttle = 0.0;
    d_.engine.LookupTorque(speed, &brake, &throttle);
    return throttle;
  }

  static double AxleForce(const AxleTyre& axle, double load, double transfer) {
    double inner = load / 2.0 - transfer / 2.0, outer = load / 2.0 + transfer / 2.0;
    // A wheel cannot carry negative load. With load 4000 and transfer 5000 the halves are -500 and
    // 4500; moving the deficit across gives 0 and 4000, which keeps the axle's total.
    if (inner < 0.0) {
      outer += inner;
      inner = 0.0;
    }
    auto wheel = [&](double l) {
      l = std::min(l, axle.load.endX);
      return axle.load.Evaluate(l) * l * axle.grip;
    };
    return wheel(inner) + wheel(outer);
  }

  // Lift (upwards) and drag summed over the fenders, the wings, the body with its radiator
  // and brake duct and the diffuser, whose downforce counts against the lift.
  void AeroTotals() {
    using VS = VehicleSetup;
    double drag = 0.0, lift = 0.0;
    d_.FenderForces(0, s_.general[VS::kLeftFenderFlare].Value(), &drag, &lift);
    drag_ += drag;
    lift_ += lift;
    d_.FenderForces(1, s_.general[VS::kRightFenderFlare].Value(), &drag, &lift);
    drag_ += drag;
    lift_ += lift;
    double vector[3];
    const double frontWing = s_.general[VS::kFrontWing].Value();
    lift_ += d_.FrontWingLift(frontWing, kEstimateHeight);
    d_.FrontWingDrag(frontWing, vector);
    // Component 2 of the drag vector is the part that enters the total; the other two are not
    // used.
    drag_ += vector[2];
    const double rearWing = s_.general[VS::kRearWing].Value();
    lift_ += d_.RearWingLift(rearWing);
    d_.RearWingDrag(rearWing, vector);
    drag_ += vector[2];
    const double radiator = s_.general[VS::kRadiator].Value(), duct = s_.general[VS::kBrakeDuct].Value();
    lift_ += d_.BodyLift(radiator, duct);
    d_.BodyDrag(radiator, duct, kEstimateHeight, vector);
    drag_ += vector[2];
    lift_ -= d_.DiffuserDownforce(kEstimateHeight);
  }

  // Held by reference, so the setup and the description must outlive the estimator. The compound's
  // tyre values are copied in the constructor.
  const VehicleSetup& s_;
  const VehicleDescription& d_;
  double r_;
  double mass_ = 0.0, cgRear_ = 0.0;
  double lift_ = 0.0, drag_ = 0.0;
  AxleTyre front_, rear_;
  CubicCurve curve_;  // the driven wheels' load curve
  int driven_ = 2;
  double share_ = 0.0, grip_ = 0.0;
  double revLimit_ = 0.0, launch_ = 0.0;
};

}  // namespace

// A quiet lookup: the garage asks on every redraw, and a car without its brand has been
// traced by the physics-file reader already.
const TireCompound* VehicleSetup::Compound() const {
  const TireManager& tyres = GetTireManager();
  for (int i = 0; i < tyres.GetBrandCount(); ++i) {
    const TireBrand* brand = tyres.GetBrand(i);
    if (!AsciiEqualNoCase(brand->name.c_str(), tireBrand)) continue;
    const int index = general[kTireCompound].index;
    // The first brand whose name matches decides the result: a compound index outside its range
    // gives null without trying later brands.
    return index >= 0 && index < brand->GetCompoundCount() ? &brand->compounds[static_cast<size_t>(index)] : nullptr;
  }
  return nullptr;
}

double VehicleSetup::EffectiveTireRadius(int wheelDrive) const {
  const TireCompound* c = Compound();
  if (c == nullptr) return 0.0;
  const double front = c->wheels[TireCompound::kFrontRight].radius, rear = c->wheels[TireCompound::kRearRight].radius;
  switch (wheelDrive) {
    case VehicleDescription::kFrontDrive: return front * kRollingRadius;
    // Radii of 0.30 front and 0.32 rear average 0.31, which gives 0.3038 loaded.
    case VehicleDescription::kFourDrive: return (front + rear) / 2.0 * kRollingRadius;
    default: return rear * kRollingRadius * kRollingRadius;
  }
}

double VehicleSetup::TopSpeedInGear(int gear) const {
  // Gears count from 1 here, and the range test must come first because it guards the array access
  // after it.
  if (gear < 1 || gear > kMaxGears || general[kGear1 + gear - 1].enabled == 0) return 0.0;
  const double ratio = GearRatio(kGear1 + gear - 1);
  if (ratio == 0.0) return 0.0;
  // The inverse of the engine speed formula in Acceleration: radius 0.3, limit 900 and ratio 10
  // give 27 m/s.
  return EffectiveTireRadius(GetVehicleDescription().wheelDrive) * general[kRevLimit].Value() / ratio;
}

void VehicleSetup::EstimatePerformance() {
  // The unit system comes from the player file, not from this setup's own units field.
  const bool metric = GetPlayerFile().game.measurementUnits.Get() == 0;
  const std::string na = Translated("N/A");
  const std::string colon = ":";
  SafeSnprintf(estimateLabels[0], sizeof estimateLabels[0] - 1, "%s (0-%d %s)%s", Translated("EST. ACCEL.").c_str(),
               metric ? 150 : 100, Translated(metric ? "kph" : "mph").c_str(), colon.c_str());
  SafeSnprintf(estimateLabels[1], sizeof estimateLabels[1] - 1, "%s%s", Translated("EST. TOP SPEED").c_str(), colon.c_str());
  SafeSnprintf(estimateLabels[2], sizeof estimateLabels[2] - 1, "%s%s", Translated("EST. CORNERING").c_str(), colon.c_str());
  // Written first so that the early return below, or a target speed not reached in time, leaves
  // "N/A" standing.
  for (char* value : estimateValues) SafeSnprintf(value, sizeof estimateValues[0] - 1, "%s", na.c_str());

  const VehicleDescription& d = GetVehicleDescription();
  const TireCompound* compound = Compound();
  const double radius = EffectiveTireRadius(d.wheelDrive);
  // The radius is a divisor in Acceleration; the negated test turns away NaN along with zero.
  if (compound == nullptr || !(radius > 0.0)) return;
  const Estimator e(*this, d, *compound, radius);

  // 0 to the target speed by the midpoint rule, the crossing interpolated.
  const double target = metric ? kMetricTarget : kImperialTarget;
  double v = 0.0, t = 0.0;
  while (t < kAccelLimit) {
    const double a1 = e.Acceleration(v);
    const double a2 = a1 > 0.0 ? e.Acceleration(v + 0.5 * kAccelStep * a1) : a1;
    // Once either slope is no longer positive the car cannot gain speed, so the run ends without a
    // time.
    if (!(a1 > 0.0) || !(a2 > 0.0)) break;
    const double next = v + kAccelStep * a2;
    if (next >= target) {
      // Adds just the part of the step before the crossing. From 41.6 to 41.8 with the target at
      // 41.667, a third of the step counts, about 0.013 s.
      t += kAccelStep * (target - v) / (next - v);
      SafeSnprintf(estimateValues[0], sizeof estimateValues[0] - 1, "%.2f %s", t, Translated("s").c_str());
      break;
    }
    v = next;
    t += kAccelStep;
  }

  // Climbs from rest until the surplus force is gone, so the result can lie up to one step above
  // the true balance. A car that cannot move off shows 0, not "N/A".
  double top = 0.0;
  while (top < kTopSpeedLimit && e.Acceleration(top) > 0.0) top += kTopSpeedStep;
  // The cast drops the fraction: 80.055 m/s is 288.198 kph and shows as 288.
  SafeSnprintf(estimateValues[1], sizeof estimateValues[1] - 1, "%d %s", static_cast<int>(top * (metric ? kToKph : kToMph)),
               Translated(metric ? "kph" : "mph").c_str());

  SafeSnprintf(estimateValues[2], sizeof estimateValues[2] - 1, "%.2f %s", e.Cornering(), Translated("g").c_str());
}
