// The full car model's step: the adaptive midpoint integration over a tick, the force
// evaluation in its fixed order (ground and chassis contacts, suspension, aerodynamics, pit
// crew, gravity, fuel tank, head, aid and external forces, throttle drag), the least
// drivetrain and controls, the steering rack and the per-tick wheel updates.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "dynamics/body_math.h"
#include "dynamics/hdvehicle.h"
#include "engine/math/math_routines.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "presentation/weather.h"
#include "shell/game.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"

#ifdef __FAST_MATH__
#error "The full car model relies on IEEE arithmetic: build it without -ffast-math."
#endif

namespace {

constexpr double kGravity = 9.81;
constexpr double kMinimumStep = 3.814697265625e-06;  // 2^-18 s
constexpr double kFullTurn = 6.283185307179586;
// Chassis corners against the ground.
constexpr double kCornerRaise = 0.15;
constexpr double kCornerLimit = 0.35;
constexpr double kCornerSpring = 385000.0;
constexpr double kCornerDamper = 17500.0;
constexpr double kHalfRateClearance = 0.02;
constexpr double kPitPushSpeed = 8.0;
constexpr double kPitPushForce = 93.75;
constexpr double kThrottleDrag = 64.0;
// The jacks' spring and damper, and the unit of their height scale.
constexpr double kJackSpring = 160000.0;
constexpr double kJackDamper = 6500.0;
constexpr double kJackScaleUnit = 1.5328125e-05;
// The wheel-body snap-back thresholds.
constexpr double kAxleMinimumDot = 0.5;
constexpr double kAxleMaximumUp = 0.7;

// Restores the precision field it found when it goes out of scope.
class DoublePrecision {
 public:
  DoublePrecision() : previous_(SetFpuPrecision(kFpuPrecisionDouble)) {}
  ~DoublePrecision() {
    if (previous_ != kFpuPrecisionDouble) LoadFpuPrecision(previous_);
  }
  DoublePrecision(const DoublePrecision&) = delete;
  DoublePrecision& operator=(const DoublePrecision&) = delete;

 private:
  uint32_t previous_;
};

// The velocity of a body's material at a world point.
Vec3d PointVelocity(const PhysicsBody& b, const Vec3d& point) {
  return b.velocity + Cross(b.angularVelocity, point - b.position);
}

// The patch's unit normal at (x, z), y up.
Vec3d PatchNormal(const HatPoly& p, double x, double z) {
  const Vec3d n{-(2.0 * p.a * x + p.c * z + p.d), 1.0, -(2.0 * p.b * z + p.c * x + p.e)};
  return n * (1.0 / Length(n));
}

}  // namespace

// --- The step ------------------------------------------------------------------------------

void HDVehicle::Step(double t) {
  if (!IsBuilt()) return;
  // 1. Paused: nothing moves unless the simulation runs at exactly the real rate.
  if (GetGame().IsPaused() && GetGame().GetSimulationRate() != 1.0) return;
  // 2. Double precision for the whole step.
  const DoublePrecision precision;
  ++steps_;
  // The tank holds the model's fuel from the first tick on.
  SetFuel(fuel_);
  // 3. The controls.
  ReadControls();
  // 4. The integration over the tick.
  lastTickSteps_.clear();
  const double h0 = tickLength_;
  const bool halfRate = tickLength_ > 1.0 / kTickRate;
  double remaining = h0, h = h0;
  for (;;) {
    const double t0 = time_;
    ComputeForces();
    AdvanceHalf(0.5 * h);
    time_ = t0 + 0.5 * h;
    ComputeForces();
    double r = EstimateError(h);
    if (r < 1.0) {
      if (halfRate && h != h0) r *= h0 / h;
      if (r < 1.0) {
        h = r <= 0.5 ? h * r * 0.999 : 0.5 * h;
        h = std::max(h, kMinimumStep);
        ++stepCounts_.rejected;
        RejectStep();
        time_ = t0;
        AdvanceHalf(0.5 * h);
        time_ = t0 + 0.5 * h;
        ComputeForces();
        EstimateError(h);  // the second attempt stands whatever it returns
      }
    }
    lastTickSteps_.push_back(h);
    if (remaining <= h) break;
    time_ = t0 + h;
    remaining -= h;
    h = remaining;
  }
  // 5. The tick's own time, 6. the engine's condition.
  time_ = t;
  UpdateEngineCondition();
  // 7-8. Wheel angles, tyres and brakes once per tick.
  for (int c = 0; c < kWheels; ++c) {
    HDWheel& w = wheels_[c];
    w.rotationAngle = std::fmod(w.rotationAngle, kFullTurn);
    UpdateTire(w, h0);
  }
  for (int c = 0; c < kWheels; ++c) {
    HDWheel& w = wheels_[c];
    const PhysicsBody* reference = c < 2 ? w.spindleBody : rearAxle_ != nullptr ? rearAxle_ : w.spindleBody;
    UpdateBrake(w, h0, reference != nullptr ? reference : w.wheelBody);
  }
  // 9. A wheel body knocked off its axle goes back to its mounting on the chassis.
  SnapBackWheelBodies();
}

int HDVehicle::SnapBackWheelBodies() {
  const Vec3d lateral = chassis_->orientation.Column(0), up = chassis_->orientation.Column(1);
  int snapped = 0;
  for (HDWheel& w : wheels_) {
    PhysicsBody* b = w.wheelBody;
    if (b == nullptr || w.detached) continue;
    const Vec3d axle = b->orientation.Column(0);
    if (Dot(axle, lateral) < kAxleMinimumDot || std::fabs(Dot(axle, up)) > kAxleMaximumUp) {
      b->position = BodyToWorld(*chassis_, w.mountPoint);
      b->orientation = chassis_->orientation;
      b->UpdateWorldInertia();
      b->SetAngularVelocity(chassis_->angularVelocity);
      ++snapped;
    }
  }
  stepCounts_.snapBacks += snapped;
  if (snapped != 0) UpdateWheelBodies();
  return snapped;
}

void HDVehicle::ForgetGroundPolygons() {
  for (HDWheel& w : wheels_) {
    for (const HatPoly*& p : w.probePolys) p = nullptr;
  }
  for (Corner& c : corners_) c.polygon = nullptr;
  splitterPolygon_ = nullptr;
  groundGeneration_ = GetHatTree().GetGeneration();
}

void HDVehicle::ComputeForces() {
  ++stepCounts_.forceEvaluations;
  // Polygons kept from another tree would point at freed memory.
  if (groundGeneration_ != GetHatTree().GetGeneration()) ForgetGroundPolygons();
  // 1. Every accumulator cleared.
  model_.ClearForces();
  // 2. Ground and chassis contacts with the tyres.
  ChassisContacts();
  JackForces();
  // 3. Suspension, 4. aerodynamics.
  SuspensionForces();
  AeroForces();
  // 5. With an empty tank the pit crew pushes the car out of its pit.
  if (fuel_ == 0.0 && inPit_ && pitState_ != 3 && GetPlayerFile().drivingAids.pitcrewPush.Get()) {
    const double speed = Length(chassis_->velocity);
    if (speed < kPitPushSpeed) {
      const Vec3d forward = chassis_->orientation.Column(2) * -1.0;
      chassis_->AddForceAtArm(Vec3d(), forward * (controls_.throttle * (kPitPushSpeed - speed) * kPitPushForce));
    }
  }
  // 6. Gravity.
  for (int i = 0; i < model_.GetBodyCount(); ++i) {
    PhysicsBody* b = model_.GetBody(i);
    if (b == headBody_) continue;  // the head hangs on its own springs below
    b->AddForceAtArm(Vec3d(), Vec3d{0.0, -b->mass * kGravity, 0.0});
  }
  // 7. The fuel tank's spring, 8. the head's springs (on the head alone).
  FuelTankForces();
  if (headBody_ != nullptr && head_.GetHead() != nullptr) {
    headBody_->AddForceAtArm(Vec3d(), Vec3d{0.0, -headBody_->mass * kGravity, 0.0});
    head_.AddSpringForces(*chassis_);
  }
  // 9. The aid force, then the external accumulator.
  chassis_->AddForceAtArm(Vec3d(), Vec3d{aidForce_[0] + external_[0], aidForce_[1] + external_[1], aidForce_[2] + external_[2]});
  chassis_->AddTorque(Vec3d{aidForce_[3] + external_[3], aidForce_[4] + external_[4], aidForce_[5] + external_[5]});
  // 10. The throttle drag of race control, at the reference arm.
  const float factor = owner_ != nullptr ? owner_->GetThrottleDrag() : 0.0f;
  if (factor != 0.0f) {
    const Vec3f v(static_cast<float>(chassis_->velocity.x), static_cast<float>(chassis_->velocity.y),
                  static_cast<float>(chassis_->velocity.z));
    const float scale = -static_cast<float>(kThrottleDrag) * factor * static_cast<float>(controls_.throttle);
    chassis_->AddForceAtArm(MatrixTimes(chassis_->orientation, reference_), Vec3d{v.x * scale, v.y * scale, v.z * scale});
  }
}

void HDVehicle::AdvanceHalf(double h) {
  ++stepCounts_.firstStages;
  SaveCarState();
  const int count = model_.GetBodyCount();
  forceSnapshot_.resize(static_cast<size_t>(count) * 6);
  for (int i = 0; i < count; ++i) {
    const PhysicsBody* b = model_.GetBody(i);
    double* s = &forceSnapshot_[static_cast<size_t>(i) * 6];
    s[0] = b->GetForce().x, s[1] = b->GetForce().y, s[2] = b->GetForce().z;
    s[3] = b->GetTorque().x, s[4] = b->GetTorque().y, s[5] = b->GetTorque().z;
  }
  Drivetrain(h);
  ApplySteering();
  model_.Solve();
  MeasureRackForce();
  model_.ApplyConstraintForces();
  model_.Integrate(h);
  UpdateWheelBodies();
}

double HDVehicle::EstimateError(double h) {
  ++stepCounts_.secondStages;
  RestoreCarState();
  Drivetrain(h);
  ApplySteering();
  model_.Solve();
  MeasureRackForce();
  model_.ApplyConstraintForces();
  double r = model_.Correct(h);
  UpdateWheelBodies();
  if (scriptedNext_ < scriptedFactors_.size()) r = scriptedFactors_[scriptedNext_++];
  return r;
}

void HDVehicle::RejectStep() {
  RestoreCarState();
  const int count = model_.GetBodyCount();
  for (int i = 0; i < count; ++i) {
    PhysicsBody* b = model_.GetBody(i);
    b->Restore();
    b->UpdateWorldInertia();
    b->ClearForces();
    if (forceSnapshot_.size() >= static_cast<size_t>(count) * 6) {
      const double* s = &forceSnapshot_[static_cast<size_t>(i) * 6];
      b->AddForceAtArm(Vec3d(), Vec3d{s[0], s[1], s[2]});
      b->AddTorque(Vec3d{s[3], s[4], s[5]});
    }
  }
  UpdateWheelBodies();
}

void HDVehicle::SaveCarState() {
  savedEngineSpeed_ = engineSpeed_;
  savedDrivetrainSpeed_ = drivetrainSpeed_;
  for (int c = 0; c < kWheels; ++c) savedWheels_[c] = {wheels_[c].rotationAngle, wheels_[c].spin};
}

void HDVehicle::RestoreCarState() {
  engineSpeed_ = savedEngineSpeed_;
  drivetrainSpeed_ = savedDrivetrainSpeed_;
  for (int c = 0; c < kWheels; ++c) {
    wheels_[c].rotationAngle = savedWheels_[c].rotationAngle;
    wheels_[c].spin = savedWheels_[c].spin;
  }
}

void HDVehicle::UpdateWheelBodies() {
  for (int c = 0; c < kWheels; ++c) {
    HDWheel& w = wheels_[c];
    PhysicsBody* parent = c < 2 ? w.spindleBody : rearAxle_ != nullptr ? rearAxle_ : w.spindleBody;
    if (parent == nullptr) parent = chassis_;
    AlignWheelBody(c, parent);
  }
}

void HDVehicle::ClearExternalForce() { std::fill(std::begin(external_), std::end(external_), 0.0); }

void HDVehicle::PrepareStep(const VehicleSetup& setup, const VehicleDescription& description) {
  frameOrigin_ = WorldToBody(*chassis_, Vec3d());
  PlaceCorners(description);
  MeasureSteeringArms();
  fuel_ = std::max(0.0, setup.general[VehicleSetup::kFuel].Value());
  if (fuelTank_ != nullptr) tankMount_ = WorldToBody(*chassis_, fuelTank_->position);
  tankRate_ = description.fuelTankMotion[0];
  tankDamping_ = description.fuelTankMotion[1];
  for (HDWheel& w : wheels_) {
    if (w.wheelBody != nullptr) w.mountPoint = WorldToBody(*chassis_, w.wheelBody->position);
    w.anchorTime = kNoAnchor;
    w.gripFactor = w.treadState;
    const double inertia = w.spinInertiaPerThickness * w.brakeThickness + w.baseSpinInertia;
    w.inverseSpinInertia = inertia > 0.0 ? 1.0 / inertia : 0.0;
    if (w.wheelBody != nullptr && inertia > 0.0) {
      const Vec3d i = w.wheelBody->inertia;
      w.wheelBody->SetInertia(Vec3d{inertia, i.y, i.z});
    }
  }
  engineSpeed_ = drivetrainSpeed_ = 0.0;
  SetupPowertrain(setup, description);
  ForgetGroundPolygons();
  // The wheels take their corner rotation (toe and camber) now; each bearing's axis becomes
  // the turned wheel's axle on both bodies, so the bearing holds the aligned wheel instead of
  // pulling it (and its spindle) back toward the unturned axle.
  UpdateWheelBodies();
  for (const HDWheel& w : wheels_) AlignWheelBearing(w);
}

// --- Steering ----------------------------------------------------------------------------

void HDVehicle::MeasureSteeringArms() {
  const char* names[2] = {"fl_steering", "fr_steering"};
  for (int side = 0; side < 2; ++side) {
    steeringArm_[side] = 0.0;
    steeringRest_[side] = steeringEnds_[side] != nullptr ? steeringEnds_[side]->local : Vec3d();
    const HDWheel& w = wheels_[side];
    if (!w.hasKingpin || w.spindleBody == nullptr || steeringEnds_[side] == nullptr) continue;
    MultiBodyBar* bar = model_.FindBar(names[side]);
    if (bar == nullptr) continue;
    const BarPoint* p = bar->posBody == w.spindleBody ? bar->posPoint : bar->negPoint;
    const Vec3d arm = BodyToWorld(*w.spindleBody, p->local);
    // The kingpin's fore-aft place at the arm's height, along the chassis.
    const Vec3d lower = w.lowerBallJoint, upper = w.upperBallJoint;
    const double rise = upper.y - lower.y;
    const Vec3d pin = rise != 0.0 ? lower + (upper - lower) * ((arm.y - lower.y) / rise) : lower;
    const Vec3d along = chassis_->orientation.Column(2);
    // An arm aft of the kingpin (+z) turns the wheel's front left when the rack moves right.
    steeringArm_[side] = -Dot(arm - pin, along);
    // The linkage in chassis coordinates: the arm's point turns about the kingpin, the bar
    // keeps its length.
    SteeringLinkage& k = linkage_[side];
    k.pin = WorldToBody(*chassis_, pin);
    k.axis = TransposedTimes(chassis_->orientation, upper - lower);
    const double pinLength = Length(k.axis);
    k.valid = pinLength > 0.0;
    if (k.valid) k.axis = k.axis * (1.0 / pinLength);
    k.arm = WorldToBody(*chassis_, arm);
    k.length = Length(steeringRest_[side] - k.arm);
    // The turn's sense about the axis: a small positive turn moves the arm's point the way
    // the rack end moves for a positive target.
    k.sense = Turned(k, 1e-3).x - k.arm.x > 0.0 ? 1.0 : -1.0;
    if (steeringArm_[side] < 0.0) k.sense = -k.sense;
  }
}

Vec3d HDVehicle::Turned(const SteeringLinkage& k, double angle) {
  // Rodrigues: the arm's point rotated about the kingpin by `angle`.
  const Vec3d r = k.arm - k.pin;
  const double c = std::cos(angle), s = std::sin(angle);
  return k.pin + r * c + Cross(k.axis, r) * s + k.axis * (Dot(k.axis, r) * (1.0 - c));
}

void HDVehicle::ApplySteering() {
  for (int side = 0; side < 2; ++side) {
    BarPoint* end = steeringEnds_[side];
    if (end == nullptr || steeringArm_[side] == 0.0) continue;
    // The rack end goes where the bar, keeping its length, holds the arm's point turned by
    // the target about the kingpin: the wheel reaches its target on either lock (moving the
    // end by arm x sin(target) alone overturns the wheel on one side and underturns the other
    // by up to a third of the lock). The first guess picks the root.
    const double guess = steeringArm_[side] * std::sin(steeringTarget_[side]);
    double shift = guess;
    const SteeringLinkage& k = linkage_[side];
    if (k.valid) {
      const Vec3d w = steeringRest_[side] - Turned(k, k.sense * steeringTarget_[side]);
      const double b = w.x, disc = b * b - Dot(w, w) + k.length * k.length;
      if (disc >= 0.0) {
        const double root = std::sqrt(disc);
        const double a1 = -b + root, a2 = -b - root;
        shift = std::fabs(a1 - guess) <= std::fabs(a2 - guess) ? a1 : a2;
      }
    }
    end->local = steeringRest_[side] + Vec3d{shift, 0.0, 0.0};
  }
}

void HDVehicle::MeasureRackForce() {
  // Each steering link's multiplier is its force along the link (the positive end pushed away
  // from the negative); the rack end on the chassis feels its component along the chassis'
  // lateral axis. That push is counted along the way the rack end travels for a positive
  // target: +x for an arm ahead of the kingpin, -x for one behind it (the demo's), so the
  // rack force is in the steering's own sense whichever side of the kingpins the arms lie,
  // and a rack pulled back toward straight ahead reads opposite to the steering.
  const char* names[2] = {"fl_steering", "fr_steering"};
  const double* lambda = model_.GetVector();
  const Vec3d lateral = chassis_->orientation.Column(0);
  double force = 0.0;
  for (int side = 0; side < 2; ++side) {
    MultiBodyBar* bar = model_.FindBar(names[side]);
    if (bar == nullptr || (bar->flags & kConstraintDisabled) || lambda == nullptr) continue;
    const BarPoint* chassisEnd = bar->posBody == chassis_ ? bar->posPoint : bar->negPoint;
    const double sign = bar->posBody == chassis_ ? 1.0 : -1.0;
    const double travel = steeringArm_[side] < 0.0 ? -1.0 : 1.0;
    force += travel * sign * lambda[bar->row] * Dot(chassisEnd->direction, lateral);
  }
  rackForce_ = force;
}

// --- Chassis, suspension, aerodynamics ------------------------------------------------------

void HDVehicle::PlaceCorners(const VehicleDescription& description) {
  // Each axle's floor point under its middle, then the undertray point from there.
  for (int c = 0; c < kWheels; ++c) {
    const int axle = c / 2;
    const Vec3d a = modelWheels_[2 * axle], b = modelWheels_[2 * axle + 1];
    const double* u = description.wheels[c].undertray;
    const Vec3d world{0.5 * (a.x + b.x) + u[0], floor_ + u[1], 0.5 * (a.z + b.z) + u[2]};
    corners_[c] = Corner();
    corners_[c].local = WorldToBody(*chassis_, world);
  }
}

void HDVehicle::ChassisContacts() {
  // 1. Wetness under each wheel.
  const Weather& weather = GetWeather();
  const float low = weather.GetMinWetness(), high = weather.GetMaxWetness();
  for (HDWheel& w : wheels_) w.wetness = low == high ? static_cast<double>(low) : weather.InterpolateWetness(0.0f);
  const HatTree& tree = GetHatTree();
  // 2. The splitter's ground probe: its height above the surface, its maximum over none.
  if (splitter_.present != 0) {
    const Vec3d point = BodyToWorld(*chassis_, frameOrigin_ + splitter_.point);
    HatQuery q;
    q.x = point.x, q.y = point.y + kCornerRaise, q.z = point.z;
    q.limit = kCornerLimit;
    q.bestDistance = 1e37;
    q.polygon = splitterPolygon_;
    splitterPolygon_ = tree.FindPoly(q);
    splitterHeight_ = splitterPolygon_ != nullptr ? std::clamp(point.y - q.height, 0.0, splitter_.maxHeight)
                                                  : splitter_.maxHeight;
  }
  // 3. The tyres.
  for (HDWheel& w : wheels_) TireContact(w, time_);
  // 4. The chassis corners against the ground.
  const bool halfRate = tickLength_ > 1.0 / kTickRate;
  scrapeForce_ = 0.0;
  for (Corner& corner : corners_) {
    const Vec3d point = BodyToWorld(*chassis_, corner.local);
    HatQuery q;
    q.x = point.x, q.y = point.y + kCornerRaise, q.z = point.z;
    q.limit = kCornerLimit;
    q.bestDistance = 1e37;
    q.polygon = corner.polygon;
    const HatPoly* poly = tree.FindPoly(q);
    corner.polygon = poly;
    if (poly == nullptr) {
      corner.clearance = bodyAero_.maxHeight > 0.0 ? bodyAero_.maxHeight : kCornerLimit;
      continue;
    }
    const double surface = BumpedHeight(poly->material, q.height, point.x, point.z);
    corner.clearance = point.y - surface + (halfRate ? kHalfRateClearance : 0.0);
    if (!(corner.clearance < 0.0)) continue;
    const Vec3d n = PatchNormal(*poly, point.x, point.z);
    const Vec3d v = PointVelocity(*chassis_, point);
    const double vn = Dot(n, v);
    const double f = -kCornerSpring * corner.clearance - kCornerDamper * vn;
    if (!(f > 0.0)) continue;
    Vec3d t = v - n * vn;
    const double speed = Length(t);
    if (speed > 1.0) t = t * (1.0 / speed);
    const double mu = poly->material != nullptr ? static_cast<double>(poly->material->collisionFriction) : 0.0;
    chassis_->AddForce(point, (n - t * (2.0 * mu)) * f);
    if (f > scrapeForce_) {
      scrapeForce_ = f;
      if (poly->material != nullptr && poly->material->sparks) {
        const double intensity = std::min(1.0, f / 2048.0 * speed / 128.0);
        if (intensity > spark_.intensity) spark_ = {intensity, std::min(2.0, 0.01 * speed + 0.5), point};
      }
    }
  }
}

// --- Jacks and whole-car motion ------------------------------------------------------------

void HDVehicle::SetJackHeights(double h1, double h2, double h3, double h4) {
  if (!IsBuilt()) return;
  const double heights[kWheels] = {h1, h2, h3, h4};
  jacksOn_ = h1 != 0.0 || h2 != 0.0 || h3 != 0.0 || h4 != 0.0;
  if (!jacksOn_) return;
  for (int c = 0; c < kWheels; ++c) {
    const Vec3d point = BodyToWorld(*chassis_, corners_[c].local);
    const double raise = heights[c] + jackLift_[c] + jackHeightScale_ * kJackScaleUnit - corners_[c].clearance;
    jackTargets_[c] = point + Vec3d{0.0, raise, 0.0};
  }
}

void HDVehicle::JackForces() {
  if (!jacksOn_) return;
  for (int c = 0; c < kWheels; ++c) {
    const Vec3d point = BodyToWorld(*chassis_, corners_[c].local);
    const Vec3d f = (jackTargets_[c] - point) * kJackSpring - PointVelocity(*chassis_, point) * kJackDamper;
    chassis_->AddForce(point, f);
  }
}

void HDVehicle::SetVelocity(const Vec3d& velocity) {
  if (!IsBuilt()) return;
  for (int i = 0; i < model_.GetBodyCount(); ++i) {
    PhysicsBody* b = model_.GetBody(i);
    b->velocity = velocity;
    b->angularVelocity = Vec3d();
    b->angularMomentum = Vec3d();
  }
  const double forward = -Dot(chassis_->orientation.Column(2), velocity);
  for (int c = 0; c < kWheels; ++c) {
    HDWheel& w = wheels_[c];
    w.spin = w.radius > 0.0 ? -forward / w.radius : 0.0;
    savedWheels_[c].spin = w.spin;
  }
  // The lowest gear that keeps the engine below a limit growing with the speed.
  Powertrain& p = power_;
  int first = 0, count = 0;
  DrivenWheels(&first, &count);
  double spin = 0.0;
  for (int c = first; c < first + count; ++c) spin += wheels_[c].spin / count;
  const double limit = maxEngineSpeed_ * std::clamp(0.2 + 0.018 * std::fabs(forward), 0.0, 0.8);
  int gear = p.forwardGears;
  double engine = -spin * GetGearRatio(gear);
  for (int g = p.forwardGears; g >= 1; --g) {
    const double e = -spin * GetGearRatio(g);
    if (e < limit) gear = g, engine = e;
  }
  if (engine < p.stallSpeed || gear < 1) {
    ShiftTo(0, 4);
    engine = p.stallSpeed;
  } else {
    ShiftTo(gear, 4);
  }
  SetEngineSpeed(engine);
  StartEngine(true);
  holdState_ = 0;
  for (int side = 0; side < 2; ++side) {
    PhysicsBody* b = wheels_[side].wheelBody;
    if (b == nullptr) continue;
    b->orientation = chassis_->orientation;
    b->UpdateWorldInertia();
    b->SetAngularVelocity(chassis_->angularVelocity);
  }
  UpdateWheelBodies();
}

void HDVehicle::GetChassisState(float position[3], float orientation[9]) const {
  if (!IsBuilt()) return;
  position[0] = static_cast<float>(chassis_->position.x);
  position[1] = static_cast<float>(chassis_->position.y);
  position[2] = static_cast<float>(chassis_->position.z);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) orientation[3 * r + c] = static_cast<float>(chassis_->orientation(r, c));
}

void HDVehicle::SuspensionForces() {
  const bool halfRate = tickLength_ > 1.0 / kTickRate;
  const double speed2 = Dot(chassis_->velocity, chassis_->velocity);
  Vec3d direction[kWheels], wheelEnd[kWheels], bodyEnd[kWheels];
  PhysicsBody* carrier[kWheels] = {};
  double force[kWheels] = {};
  bool active[kWheels] = {};
  for (int c = 0; c < kWheels; ++c) {
    HDWheel& w = wheels_[c];
    carrier[c] = w.spindleBody != nullptr ? w.spindleBody : rearAxle_ != nullptr ? rearAxle_ : w.wheelBody;
    if (w.detached || carrier[c] == nullptr) continue;
    active[c] = true;
    wheelEnd[c] = BodyToWorld(*carrier[c], w.springSpindleEnd);
    bodyEnd[c] = BodyToWorld(*chassis_, w.springBodyEnd);
    const Vec3d d = bodyEnd[c] - wheelEnd[c];
    const double length = Length(d);
    direction[c] = length > 0.0 ? d * (1.0 / length) : chassis_->orientation.Column(1);
    const double rate = Dot(PointVelocity(*chassis_, bodyEnd[c]) - PointVelocity(*carrier[c], wheelEnd[c]), direction[c]);
    force[c] = w.suspension.Evaluate(length, rate);
    if (halfRate) force[c] += speed2 * extraDamping_[c / 2];
  }
  for (int axle = 0; axle < 2; ++axle) {
    const int l = 2 * axle, r = l + 1;
    if (!active[l] || !active[r]) continue;
    const double roll = (wheels_[l].suspension.travel - wheels_[r].suspension.travel) * antiRoll_[axle];
    force[l] += roll;
    force[r] -= roll;
    if (thirdSpringsActive_) {
      DamperUnit& third = thirdSprings_[axle];
      third.travel = 0.5 * (wheels_[l].suspension.travel + wheels_[r].suspension.travel);
      third.velocity = 0.5 * (wheels_[l].suspension.velocity + wheels_[r].suspension.velocity);
      third.force = third.damper.Force(third.travel, third.velocity);
      force[l] += 0.5 * third.force;
      force[r] += 0.5 * third.force;
    }
  }
  for (int c = 0; c < kWheels; ++c) {
    if (!active[c]) continue;
    chassis_->AddForce(bodyEnd[c], direction[c] * force[c]);
    carrier[c]->AddForce(wheelEnd[c], direction[c] * -force[c]);
  }
}

void HDVehicle::AeroForces() {
  const double maximum = bodyAero_.maxHeight > 0.0 ? bodyAero_.maxHeight : DBL_MAX;
  aeroRide_[0] = std::clamp(0.5 * (corners_[0].clearance + corners_[1].clearance), 0.0, maximum);
  aeroRide_[1] = std::clamp(0.5 * (corners_[2].clearance + corners_[3].clearance), 0.0, maximum);
  const Mat3d& m = chassis_->orientation;
  // The air moves with the slipstream the draft field gives the car and with the wind.
  const Vec3d wind = (GetSlipstreamVelocity() + wind_) * career_[kAirStream];
  const Vec3d air = TransposedTimes(m, chassis_->velocity - wind);
  const Vec3d spin = TransposedTimes(m, chassis_->angularVelocity);
  const double front = aeroRide_[0], rear = aeroRide_[1];
  // The body: its directional block, and its own coefficient with the radiator's drag and
  // lift on the longitudinal air speed squared.
  const double v[3] = {air.x, air.y, air.z}, w[3] = {spin.x, spin.y, spin.z};
  double force[3], torque[3];
  bodyAero_.directional.Evaluate(v, w, force, torque);
  const double q = air.z * air.z;
  const double coefficient = 0.5 * (front + rear) * bodyAero_.dragHeight + std::fabs(rear - front) * bodyAero_.dragRake +
                             bodyAero_.dragBase;
  const double against = air.z > 0.0 ? -1.0 : 1.0;
  force[2] += against * (coefficient + radiator_.currentDrag) * q;
  force[1] += radiator_.currentLift * q;
  Vec3d bodyForce = MatrixTimes(m, Vec3d{force[0], force[1], force[2]});
  Vec3d aeroTorque{torque[0], torque[1], torque[2]};
  const Vec3d centre = BodyToWorld(*chassis_, frameOrigin_ + bodyAero_.centre);
  chassis_->AddForce(centre, bodyForce);
  bodyAeroForce_ = bodyForce;
  // The wings, only with the flow from the front.
  const HDWingAero* wings[2] = {&frontWing_, &rearWing_};
  for (int k = 0; k < 2; ++k) {
    const HDWingAero* wing = wings[k];
    wingForces_[k] = Vec3d();
    if (!wing->present) continue;
    const Vec3d point = BodyToWorld(*chassis_, frameOrigin_ + wing->centre);
    const Vec3d local = TransposedTimes(m, PointVelocity(*chassis_, point) - wind);
    if (!(local.z < 0.0)) continue;
    const double qw = local.z * local.z;
    const double lift = wing->yaw.Evaluate(local.x, local.z) * wing->currentLift * qw;
    wingForces_[k] = MatrixTimes(m, Vec3d{0.0, lift, wing->currentDrag * qw});
    chassis_->AddForce(point, wingForces_[k]);
  }
  // The diffuser, with the air from the front: its coefficient from the ride heights and the
  // rake, and only a downward force.
  diffuserForce_ = Vec3d();
  if (bodyAero_.diffuserPresent != 0 && air.z < 0.0) {
    const HDBodyAero& a = bodyAero_;
    const double h = std::min(rear, a.diffuserBaseLimit);
    const double r = std::clamp(rear - front - a.diffuserRakeExtra, -a.diffuserRakeLimit, a.diffuserRakeLimit);
    double c = front * a.diffuserFrontCoefficient + h * a.diffuserBase[1] + r * a.diffuserRake[1] +
               h * h * a.diffuserBase[2] + r * r * a.diffuserRake[2] + a.diffuserBase[0];
    if (a.diffuserStallHeight > 0.0) {
      double mean = 0.0;
      for (const Corner& corner : corners_) mean += 0.25 * corner.clearance;
      if (mean < a.diffuserStallHeight) c *= mean > 0.0 ? mean * a.diffuserShape[2] + mean * mean * a.diffuserShape[1] : 0.0;
    }
    const double down = c * a.diffuserYaw.Evaluate(air.x, air.z) * q;
    if (down < 0.0) {
      diffuserForce_ = m.Column(1) * down;
      chassis_->AddForce(BodyToWorld(*chassis_, frameOrigin_ + a.diffuserCentre), diffuserForce_);
    }
  }
  // The splitter: its directional drag at the local flow, scaled by its ground-height
  // coefficient and the yaw factor.
  splitterForce_ = Vec3d();
  if (splitter_.present != 0) {
    const Vec3d point = BodyToWorld(*chassis_, frameOrigin_ + splitter_.point);
    const Vec3d local = TransposedTimes(m, PointVelocity(*chassis_, point) - wind);
    const double k = (splitterHeight_ * splitter_.heightCoefficient + splitter_.base) * splitter_.yaw.Evaluate(local.x, local.z);
    const double lv[3] = {local.x, local.y, local.z}, none[3] = {};
    double f[3], t[3];
    splitter_.drag.Evaluate(lv, none, f, t);
    splitterForce_ = MatrixTimes(m, Vec3d{f[0], f[1], f[2]}) * k;
    chassis_->AddForce(point, splitterForce_);
  }
  // The fenders: lift and drag of their flare setting on the local flow's longitudinal speed
  // squared, scaled by the yaw factor; the drag against the flow.
  for (int side = 0; side < 2; ++side) {
    fenderForces_[side] = Vec3d();
    const AeroElement& fender = fenders_[side];
    if (fender.present == 0) continue;
    const Vec3d point = BodyToWorld(*chassis_, frameOrigin_ + fenderCentres_[side]);
    const Vec3d local = TransposedTimes(m, PointVelocity(*chassis_, point) - wind);
    const double k = fender.yaw.Evaluate(local.x, local.z) * local.z * local.z;
    const double against = local.z > 0.0 ? -1.0 : 1.0;
    fenderForces_[side] = MatrixTimes(m, Vec3d{0.0, fender.currentLift * k, against * fender.currentDrag * k});
    chassis_->AddForce(point, fenderForces_[side]);
  }
  chassis_->AddTorque(MatrixTimes(m, aeroTorque));
}

void HDVehicle::FuelTankForces() {
  if (fuelTank_ == nullptr) return;
  const Vec3d mount = BodyToWorld(*chassis_, tankMount_);
  const double k = tankRate_ * fuelTank_->mass;
  const double c = std::sqrt(std::max(0.0, k * fuelTank_->mass)) * tankDamping_;
  const Vec3d f = (mount - fuelTank_->position) * k + (PointVelocity(*chassis_, mount) - fuelTank_->velocity) * c;
  fuelTank_->AddForceAtArm(Vec3d(), f);
  chassis_->AddForce(mount, f * -1.0);
}
