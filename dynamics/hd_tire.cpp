// The full car model's tyres and brakes: the contact force of a wheel on the ground tree
// (probes, ground plane, deflection, load, slip, grip, forces, the sticking anchor, camber
// thrust and rolling resistance), the tyre's per-tick temperatures, pressure and wear, and
// the brake's heat, wear and fade.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "dynamics/hdvehicle.h"
#include "engine/math/math_routines.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "presentation/weather.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr double kProbeRaise = 0.2;
constexpr double kProbeLimit = 0.35;
constexpr double kSideStep = 0.01;
constexpr double kParallelAxle = 0.99609375;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kGravity = 9.81;
// The sticking anchor.
constexpr double kAnchorReach = 0.038;
constexpr double kAnchorTaper = 0.019;
constexpr double kAnchorTaperRate = 52.631578947368425;
constexpr double kAnchorSlideLimit = 5.0;
constexpr double kAnchorRate = 190000.0;
// The tyre's temperatures.
constexpr double kCelsiusToKelvin = 273.16;
constexpr double kMinimumAirTemp = 273.16;
constexpr double kMaximumAirTemp = 546.32;
constexpr double kWornOut = 0.6875;
// Out-reasons of the race status.
constexpr int kOutBrakeFailure = 5;
constexpr int kOutWheelDetached = 6;

double Normalized(Vec3d& v) {
  const double length = Length(v);
  if (length > 0.0) v = v * (1.0 / length);
  return length;
}

double PeakSlip(const TireLoadFactor& f, double load) {
  if (f.scale > 0.0 && load <= f.scale) return f.mid + f.half * std::cos(load * f.inverseScale * M_PI);
  return f.mid - f.half;
}

// The failure code of the car driven with the full model, unless it has one already.
void ReportOut(VehicleSlot* slot, int reason) {
  if (slot != nullptr && slot->GetStatus().outReason == 0) slot->GetStatus().outReason = reason;
}

}  // namespace

void HDVehicle::FitGroundPlane(const Vec3d* p, int n, Vec3d* normal, double* offset) {
  // Normal equations of y = A x + B z + C.
  double sxx = 0, sxz = 0, sx = 0, szz = 0, sz = 0, sxy = 0, szy = 0, sy = 0;
  for (int i = 0; i < n; ++i) {
    sxx += p[i].x * p[i].x, sxz += p[i].x * p[i].z, sx += p[i].x;
    szz += p[i].z * p[i].z, sz += p[i].z;
    sxy += p[i].x * p[i].y, szy += p[i].z * p[i].y, sy += p[i].y;
  }
  double r0[4] = {sxx, sxz, sx, sxy}, r1[4] = {sxz, szz, sz, szy}, r2[4] = {sx, sz, static_cast<double>(n), sy};
  double* rows[3] = {r0, r1, r2};
  if (n <= 0 || GaussJordanSolve(rows, 3) != 0) {
    *normal = {0.0, 1.0, 0.0};
    *offset = n > 0 ? p[0].y : 0.0;
    return;
  }
  const double a = r0[3], b = r1[3], c = r2[3];
  const double k = 1.0 / std::sqrt(a * a + b * b + 1.0);
  *normal = Vec3d{-a, 1.0, -b} * k;
  *offset = c * k;
}

void HDVehicle::TireContact(HDWheel& w, double time) {
  w.tyreLoad = w.maxForce = w.slideRatio = w.slideRoot = w.rollingForce = w.roadTorque = 0.0;
  w.slipValue = w.slidingSpeed = w.longitudinalForce = w.lateralForce = 0.0;
  PhysicsBody* body = w.wheelBody;
  if (body == nullptr || w.detached) {
    w.tyreDeflection = 0.0;
    w.anchorTime = kNoAnchor;
    w.material = nullptr;
    return;
  }
  const Vec3d centre = body->position;
  const Vec3d axle0 = body->orientation.Column(0);
  // Probe points: the effective radius with its spin growth and the lobe.
  double r = w.radius + std::fabs(w.spin) * w.radiusGrowth;
  if (w.lobeLift != 0.0) {
    double q = 1.0;
    if (w.lobeZeroLiftSpeed > 0.0) q = std::fabs(w.spin) < w.lobeZeroLiftSpeed ? 1.0 - std::fabs(w.spin) / w.lobeZeroLiftSpeed : 0.0;
    r += (1.0 - std::cos((w.lobePeak + w.rotationAngle + M_PI) * w.lobesPerRev)) * 0.5 * w.lobeLift * q;
  }
  Vec3d a = axle0.y < 0.0 ? axle0 * -1.0 : axle0;
  Vec3d f = Cross(Vec3d{0.0, 1.0, 0.0}, a);
  if (Normalized(f) == 0.0) f = body->orientation.Column(2) * -1.0;
  Vec3d u = Cross(f, a);
  if (u.y < 0.0) u = u * -1.0;
  Normalized(u);
  const double outer = w.widthOuter, inner = w.widthInner;
  const Vec3d lowest = centre - u * r;
  const Vec3d s1 = lowest - a * outer, s2 = lowest + a * outer;
  Vec3d probes[5] = {s1 - f * inner, s1 + f * inner, s2 - f * inner, s2 + f * inner, centre};
  const int probeCount = extraProbes_ ? 5 : 3;
  // Ground probes on the tree.
  Vec3d points[5];
  const TerrainMaterial* materials[5] = {};
  int found = 0;
  const HatPoly* first = nullptr;
  const HatTree& tree = GetHatTree();
  for (int i = 0; i < probeCount; ++i) {
    HatQuery q;
    q.x = probes[i].x, q.y = probes[i].y + kProbeRaise, q.z = probes[i].z;
    q.limit = kProbeLimit;
    q.bestDistance = 1e37;
    q.polygon = w.probePolys[i];
    const HatPoly* poly = tree.FindPoly(q);
    w.probePolys[i] = poly;
    if (poly == nullptr) continue;
    if (first == nullptr) first = poly;
    materials[found] = poly->material;
    points[found++] = {probes[i].x, BumpedHeight(poly->material, q.height, probes[i].x, probes[i].z), probes[i].z};
  }
  if (found == 0) {
    w.tyreDeflection = 0.0;
    w.anchorTime = kNoAnchor;
    w.material = nullptr;
    return;
  }
  // One or two points found: completed on the first polygon's surface.
  if (found < 3) {
    const Vec3d base = points[0];
    const Vec3d extra[2] = {{base.x + kSideStep, 0.0, base.z}, {base.x, 0.0, base.z + kSideStep}};
    for (int k = found - 1; k < 2; ++k) {
      const Vec3d e = extra[k];
      materials[found] = first->material;
      points[found++] = {e.x, BumpedHeight(first->material, first->Height(e.x, e.z), e.x, e.z), e.z};
    }
  }
  Vec3d n;
  double offset;
  if (found == 3) {
    n = Cross(points[1] - points[0], points[2] - points[0]);
    if (Normalized(n) == 0.0) {
      n = {0.0, 1.0, 0.0};
      offset = points[0].y;
    } else {
      if (n.y < 0.0) n = n * -1.0;
      offset = Dot(n, points[0]);
    }
  } else {
    FitGroundPlane(points, found, &n, &offset);
  }
  auto height = [&](const Vec3d& p) { return Dot(n, p) - offset; };
  // The deflection: the smaller of the disc's and the shoulder sphere's.
  const double e = r > outer ? std::sqrt(r * r - outer * outer) : 0.0;
  const Vec3d p0 = r > outer ? centre : centre + u * (outer - r);
  const double radius0 = r > outer ? r : outer;
  const double d1 = radius0 - height(p0);
  const Vec3d p1 = centre + a * (outer + 1.0);
  const double d2 = std::sqrt(e * e + (2.0 * outer + 1.0) * (2.0 * outer + 1.0)) - height(p1);
  const Vec3d reference = d1 < d2 ? p0 : p1;
  const double deflection = d1 < d2 ? d1 : d2;
  const Vec3d ground = reference - n * height(reference);
  // The material of the probe nearest the contact point.
  int nearest = 0;
  for (int i = 1; i < found; ++i) {
    if (DistanceSquared(points[i], ground) < DistanceSquared(points[nearest], ground)) nearest = i;
  }
  const TerrainMaterial* material = materials[nearest];
  w.material = material;

  // 1-2. Deflection and load.
  if (deflection < 0.0) {
    w.tyreDeflection = 0.0;
    w.anchorTime = kNoAnchor;
    return;
  }
  w.tyreDeflection = deflection;
  const double load = w.verticalRate * deflection - Dot(body->velocity, n) * w.tireDamper;
  if (load < 0.0) {
    w.anchorTime = kNoAnchor;
    return;
  }
  w.tyreLoad = load;
  // 3. The ground frame and the camber to the ground.
  Vec3d along = axle0;
  if (std::fabs(Dot(along, n)) > kParallelAxle) along = body->orientation.Column(1);
  Vec3d forward = Cross(n, along);
  Normalized(forward);
  const Vec3d side = Cross(forward, n);
  const bool left = w.corner == 0 || w.corner == 2;
  // Positive with the top leaning away from the car's centre line.
  const double tilt = std::asin(std::clamp(Dot(axle0, n), -1.0, 1.0));
  const double g = left ? -tilt : tilt;
  w.groundCamber = g;
  // 4. Speeds.
  const double vf = Dot(body->velocity, forward), vs = Dot(body->velocity, side);
  const double speed = std::sqrt(vf * vf + vs * vs);
  w.groundSpeed = speed;
  const Vec3d contact = ground + n * (0.5 * deflection);
  const Vec3d patch = body->velocity + Cross(body->angularVelocity, contact - centre);
  double lateral = Dot(patch, side), longitudinal = Dot(patch, forward);
  w.slidingSpeed = std::sqrt(lateral * lateral + longitudinal * longitudinal);
  // 5. Slip.
  if (speed >= w.slipSpeedFloor) {
    lateral /= speed;
    longitudinal /= speed;
    w.anchorTime = kNoAnchor;
  } else {
    lateral *= w.inverseSlipSpeedFloor;
    longitudinal *= w.inverseSlipSpeedFloor;
  }
  w.lateralSlip = lateral;
  w.longitudinalSlip = longitudinal;
  const double s = std::sqrt(lateral * lateral + longitudinal * longitudinal);
  // 6. The longitudinal share.
  const double share = s > 0.0 ? std::fabs(longitudinal) / (std::fabs(longitudinal) + std::fabs(lateral)) : 0.0;
  const double inverseSlip = s > 0.0 ? 1.0 / s : 0.0;
  // 7. Peak slip with the load.
  const double effectiveLoad = load + speed * w.speedEffects[1];
  const double latPeak = PeakSlip(w.latPeak, effectiveLoad), longPeak = PeakSlip(w.longPeak, effectiveLoad);
  const double peak = latPeak + (longPeak - latPeak) * share;
  w.slipValue = peak > 0.0 ? s / peak : 0.0;
  // 8. Curve values.
  const double latValue = w.latCurve != nullptr ? w.latCurve->Evaluate(peak, s) : 0.0;
  const double braking = w.brakingCurve != nullptr ? w.brakingCurve->Evaluate(peak, s) : 0.0;
  const double tractive = w.tractiveCurve != nullptr ? w.tractiveCurve->Evaluate(peak, s) : 0.0;
  const bool brakingSide = longitudinal * vf > 0.0;
  double longValue;
  if (std::fabs(vf) >= 1.0) {
    longValue = brakingSide ? braking : tractive;
  } else {
    const double b = brakingSide ? (1.0 - std::fabs(vf)) * 0.5 : (1.0 + std::fabs(vf)) * 0.5;
    longValue = braking + (tractive - braking) * b;
  }
  const double c = latValue + (longValue - latValue) * share;
  // 9. The slide ratio.
  w.slideRatio = std::min(1.0, c * inverseSlip * w.inverseLatStiffness * peak);
  w.slideRoot = w.slideRatio > 0.0 ? std::sqrt(w.slideRatio) : 0.0;
  // 10. Grip.
  const double latGrip = w.dryLatGrip - w.latWetLoss * w.wetness;
  const double longGrip = w.dryLongGrip - w.longWetLoss * w.wetness;
  w.surfaceGrip = material != nullptr ? static_cast<double>(material->dryGrip) - w.wetness * material->wetGripLoss : 0.0;
  const double grip = (latGrip + (longGrip - latGrip) * share) * w.surfaceGrip * w.gripFactor;
  // 11. The most force the tyre can give.
  double fmax = w.loadSensitivity.Evaluate(std::min(load, w.loadSensitivity.endX)) * load * grip;
  if (w.speedEffects[0] > 0.0) fmax *= w.speedEffects[0] / (speed + w.speedEffects[0]);
  // The steering help's bonus (0 without it), in proportion to the load up to the wheel's static
  // load and to the ground speed up to the slip speed floor: a lifted or lightly loaded tyre gains
  // little, and a standing or creeping car none, so the bonus cannot feed the sticking patch's
  // wind-up against the wheel's spin (a standing car with it kept rocking on its tyres).
  if (load > 0.0 && w.gripOffset != 0.0) {
    const double staticLoad = w.cornerLoad + w.unsprungMass * kGravity;
    if (staticLoad > 0.0) {
      fmax += w.gripOffset * std::min(1.0, load / staticLoad) * std::min(1.0, speed * w.inverseSlipSpeedFloor);
    }
  }
  w.maxForce = fmax;
  // 12. The force against the slip.
  double forceLong = -fmax * c * inverseSlip * longitudinal;
  double forceLat = -fmax * c * inverseSlip * lateral;
  // 13. The sticking anchor below the slip speed floor.
  if (w.anchorTime != kNoAnchor) {
    if (w.spin != 0.0) {
      // The patch rolls on along the ground as the wheel turns.
      const Vec3d roll = Cross(axle0 * w.spin, contact - centre) * -1.0;
      w.anchor = w.anchor + forward * (Dot(roll, forward) * (time - w.anchorTime));
    }
    w.anchorTime = time;
    const Vec3d toAnchor = w.anchor - ground;
    const double d = Length(toAnchor);
    bool keep = false;
    if (d < kAnchorReach && w.slidingSpeed < kAnchorSlideLimit) {
      double k = (1.0 - 0.2 * w.slidingSpeed) * (1.0 - speed * w.inverseSlipSpeedFloor) * kAnchorRate;
      if (d > kAnchorTaper) k *= 2.0 - d * kAnchorTaperRate;
      const double stuckLong = forceLong + k * Dot(toAnchor, forward);
      const double stuckLat = forceLat + k * Dot(toAnchor, side);
      if (std::sqrt(stuckLong * stuckLong + stuckLat * stuckLat) <= fmax) {
        forceLong = stuckLong;
        forceLat = stuckLat;
        keep = true;
      }
    }
    if (!keep) w.anchorTime = kNoAnchor;
  }
  if (w.anchorTime == kNoAnchor) {
    w.anchor = ground;
    w.anchorTime = time;
  }
  // 14. Camber thrust toward the side the tyre leans to (outward along the axle is +side on
  // the left, -side on the right).
  const double thrust = w.camberLatFactor * fmax * w.slideRatio;
  const double ag = std::fabs(g);
  double outward = 0.0;
  if (ag < w.optimumCamber) {
    outward = std::sin(w.camberScale * g) * thrust;
  } else if (ag < kHalfPi) {
    const double h = (std::cos((ag - w.optimumCamber) * w.camberFalloff) + 1.0) * 0.5 * thrust;
    outward = g > 0.0 ? h : -h;
  }
  forceLat += left ? outward : -outward;
  forceLong *= 1.0 - ag * w.camberLongFactor;
  w.longitudinalForce = forceLong;
  w.lateralForce = forceLat;
  // 15. Rolling resistance as a torque against the spin (single precision).
  const float rolling = (static_cast<float>(material != nullptr ? material->resistance : 0.0f) +
                         static_cast<float>(w.rollingResistance)) *
                        static_cast<float>(deflection);
  w.rollingForce = rolling;
  const double spinTorque = std::fabs(w.spin) > 1.0 ? (w.spin > 0.0 ? -1.0 : 1.0) * rolling : -w.spin * rolling;
  // 16. The load along the normal; the tyre forces at the contact point. Their torque about
  // the axle turns the wheel's spin (the drivetrain's road term), not the wheel body.
  body->AddForceAtArm(Vec3d(), n * load);
  const Vec3d planar = side * forceLat + forward * forceLong;
  const Vec3d torque = Cross(contact - centre, planar);
  const double aboutAxle = Dot(torque, axle0);
  body->AddForceAtArm(Vec3d(), planar);
  body->AddTorque(torque - axle0 * aboutAxle);
  w.roadTorque = aboutAxle + spinTorque;
}

// --- Tyre temperatures, pressure and wear ---------------------------------------------------

void HDVehicle::UpdateTire(HDWheel& w, double dt) {
  if (w.wheelBody == nullptr) return;
  const Weather& weather = GetWeather();
  const double ambient = static_cast<double>(weather.GetAmbientTemperature()) + kCelsiusToKelvin;
  const double track = static_cast<double>(weather.GetTrackTemperature()) + kCelsiusToKelvin;
  const double k = 1.0 + static_cast<double>(weather.GetConditions()) + w.wetness;
  const double deflection = w.tyreDeflection, load = w.tyreLoad;
  // The sliding heat: the load, the surface's grip and 1 - the root of the slide ratio. The
  // slide ratio is 1 while the patch grips (its force on the curve's linear rise) and falls
  // as the tyre slides past its peak, so a tyre rolling straight makes no sliding heat.
  const double slidingInput = load > 0.0 && w.slideRatio > 0.0 ? load * (1.0 - w.slideRoot) * w.surfaceGrip : 0.0;
  const double rolling = deflection > 0.0 ? std::fabs(w.spin) * w.heating[0] * deflection : 0.0;
  const double sliding = load > 0.0 ? slidingInput * w.heating[1] : 0.0;
  const double camber = std::clamp(w.groundCamber * w.inverseHeatDistrib[0], -1.0, 1.0);
  const double optimum = w.optimumPressureBase + w.optimumPressureMult * load;
  const double p = std::clamp((optimum - w.pressure) * w.inverseHeatDistrib[1], -1.0, 1.0);
  // Inside, middle, outside: the weights add up to 1.5.
  const double weights[3] = {(0.5 * p - camber + 1.5) / 3.0, (1.5 - p) / 3.0, (0.5 * p + camber + 1.5) / 3.0};
  const double speed = Length(w.wheelBody->velocity);
  const double air = (speed * w.transfer[2] + w.transfer[1]) * k;
  const double road = w.transfer[0] * k;
  const double inside = w.gasTemp;
  for (int i = 0; i < 3; ++i) {
    double& t = w.treadTemps[i];
    t += dt * weights[i] * (sliding + rolling);
    if (deflection > 0.0) t += (track - t) * dt * weights[i] * road;
    const double exchange = (inside - t) * dt * w.airTreadRate;
    t += (ambient - t) * air * dt + exchange;
    w.gasTemp -= exchange;
  }
  w.gasTemp = std::clamp(w.gasTemp, kMinimumAirTemp, kMaximumAirTemp);
  w.pressure = w.pressurePerKelvin * w.gasTemp;
  w.verticalRate = w.pressure * w.springPerKPa + w.springBase;
  const double mean = (w.treadTemps[0] + w.treadTemps[1] + w.treadTemps[2]) / 3.0;
  const double m = mean * w.inverseOptimumTemp;
  if (w.treadState > kWornOut) {
    w.treadState -= m * ((std::fabs(p) + std::fabs(camber) + 4.0) / 6.0 * w.wearRate * m) * slidingInput * dt;
    if (w.treadState <= kWornOut) {
      w.treadState = kWornOut;
      TireThermal::Fail(w);
    }
  }
  if (mean > w.tempGripLimit) TireThermal::Fail(w);
  const double x = (optimum > 0.0 ? std::fabs(w.pressure - optimum) * w.pressureGripFactor / optimum : 0.0) +
                   (mean - w.optimumTemp) * (mean < w.optimumTemp ? w.tempGripOffset : w.tempGripSlope);
  w.gripFactor = x <= 1.0 ? (1.0 - x * x * 0.5) * w.treadState : 0.5 * w.treadState;
}

void TireThermal::Fail(HDWheel& w) {
  if (w.tireFlag != 0) return;
  w.tireFlag = 1;
  w.springBase *= 0.18;
  w.tireDamper *= 4.0;
  w.dryLatGrip *= 0.7;
  w.dryLongGrip *= 0.7;
  w.dryLatGripCopy *= 0.7;
  w.dryLongGripCopy *= 0.7;
  w.pressurePerKelvin = w.startingTemp > 0.0 ? std::min(0.25 * w.setPressure, 10.0) / w.startingTemp : 0.0;
  w.lobesPerRev = 1.0;
  w.lobeLift = 0.1;
}

// --- Brakes --------------------------------------------------------------------------------

void HDVehicle::UpdateBrake(HDWheel& w, double dt, const PhysicsBody* reference) {
  const double power = std::fabs(w.spin) * w.brakeTorque;
  const double heating = power * w.brakeHeating;
  const Weather& weather = GetWeather();
  const double ambient =
      0.5 * (static_cast<double>(weather.GetAmbientTemperature()) + static_cast<double>(weather.GetTrackTemperature())) +
      kCelsiusToKelvin;
  double forward = 0.0;
  if (reference != nullptr) {
    const double z = Dot(reference->velocity, reference->orientation.Column(2));
    if (z < 0.0) forward = -z;
  }
  double flow = (ambient - w.brakeTemp) * (forward * w.brakeCoolingPerSpeed + w.brakeCooling) + heating;
  double rate;
  if (w.brakeThickness > w.brakeMinThickness) {
    w.brakeThickness -= w.brakeTemp * w.brakeTemp * w.brakeTemp * w.brakeWearRate * power * dt;
    if (w.brakeThickness <= w.brakeMinThickness) {
      ReportOut(GetBuiltFor(), w.detached ? kOutWheelDetached : kOutBrakeFailure);
      flow = 0.0;
      w.brakeThickness = 0.0;
      w.brakeEffectiveness = 0.0;
      rate = 0.0;
    } else {
      rate = flow / w.brakeThickness;
      const double d = std::fabs(w.brakeTemp - w.brakeOptimumTemp);
      w.brakeEffectiveness = d < w.brakeFadeWindow ? (std::cos(d * w.brakeFadeRate) * 0.25 + 0.75) * w.brakeBaseEffectiveness
                                                    : 0.5 * w.brakeBaseEffectiveness;
    }
  } else {
    rate = w.brakeMinThickness != 0.0 ? flow / w.brakeMinThickness : 0.0;
  }
  w.brakeTemp += rate * dt;
  const double inertia = w.spinInertiaPerThickness * w.brakeThickness + w.baseSpinInertia;
  w.inverseSpinInertia = inertia > 0.0 ? 1.0 / inertia : 0.0;
  if (w.wheelBody != nullptr && inertia > 0.0) {
    const Vec3d i = w.wheelBody->inertia;
    w.wheelBody->SetInertia(Vec3d{inertia, i.y, i.z});
  }
}
