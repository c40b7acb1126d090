// Placing the full car model for its description and setup: wheel positions, masses, the
// centre of gravity, the static settle on the tyres, the main body's inertia, the front
// links with their caster, the steering geometry and the links' rest state.
#include <algorithm>
#include <cmath>
#include <string>

#include "dynamics/body_math.h"
#include "dynamics/hdvehicle.h"
#include "engine/util/ascii.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/vehicle_description.h"

namespace {

constexpr double kGravity = 9.81;
constexpr double kFuelMassPerLitre = 0.726;
constexpr double kRadiusWithoutBrand = 0.325;
constexpr double kTyreRateWithoutBrand = 275000.0;
// Wheels: front left, front right, rear left, rear right.
constexpr int kFL = 0, kFR = 1, kRL = 2, kRR = 3;

bool IsLeft(int corner) { return corner == kFL || corner == kRL; }

void MoveBody(PhysicsBody* body, const Vec3d& by) {
  if (body != nullptr) body->position = body->position + by;
}

}  // namespace

Vec3d HDVehicle::GetBarPoint(const char* name, const PhysicsBody* body) {
  MultiBodyBar* bar = model_.FindBar(name);
  if (bar == nullptr || body == nullptr) {
    HD_TRACE_OUTSIDE_FRAME("Could not find suspension bar %s", name != nullptr ? name : "");
    return Vec3d();
  }
  const BarPoint* point = bar->posBody == body ? bar->posPoint : bar->negPoint;
  return BodyToWorld(*body, point->local);
}

void HDVehicle::Assemble(const VehicleSetup& setup, const VehicleDescription& description) {
  if (!IsBuilt()) return;
  // 1. The wheel centres from the model file's wheel bodies, in the car frame.
  Vec3d wheel[kWheels];
  for (int c = 0; c < kWheels; ++c) wheel[c] = modelWheels_[c] = wheels_[c].wheelBody->position;

  // 2. The geometry signature.
  float signature = 0.0f;
  for (int c = 0; c < kWheels; ++c) {
    const float lateral = static_cast<float>(wheel[c].x), longitudinal = static_cast<float>(wheel[c].z);
    signature += lateral * (static_cast<float>(c + 1) + 0.13f) + longitudinal * (static_cast<float>(c + 1) + 0.31f);
  }
  signature_ = signature;

  // 3. Symmetric wheels: each axle centred on the car's centre line.
  if (description.alignWheels) {
    for (int left : {kFL, kRL}) {
      Vec3d& l = wheel[left];
      Vec3d& r = wheel[left + 1];
      const double z = 0.5 * (l.z + r.z), half = 0.5 * (l.x - r.x);
      l.z = r.z = z;
      l.x = half;
      r.x = -half;
    }
  }
  // 4. Track and wheelbase overrides, each keeping its centre.
  auto spread = [](double& a, double& b, double length) {
    const double change = 0.5 * (length - (a - b));
    a += change;
    b -= change;
  };
  if (description.frontWheelTrack != 0.0) spread(wheel[kFL].x, wheel[kFR].x, description.frontWheelTrack);
  if (description.rearWheelTrack != 0.0) spread(wheel[kRL].x, wheel[kRR].x, description.rearWheelTrack);
  if (description.leftWheelBase != 0.0) spread(wheel[kRL].z, wheel[kFL].z, description.leftWheelBase);
  if (description.rightWheelBase != 0.0) spread(wheel[kRR].z, wheel[kFR].z, description.rightWheelBase);

  // 5. Radii and heights over the floor plane: the model's front wheels stand at the front
  // ride height on their tyres.
  const TireBrand* brand = GetTireManager().FindBrand(description.tireBrand);
  const TireCompound* compound =
      brand != nullptr ? brand->GetCompound(setup.general[VehicleSetup::kTireCompound].index) : nullptr;
  double radius[kWheels];
  for (int c = 0; c < kWheels; ++c) radius[c] = compound != nullptr ? compound->wheels[c].radius : kRadiusWithoutBrand;
  const double frontRide = setup.Wheel(kFL, VehicleSetup::kRideHeight).Value();
  const double graphicsFloor = 0.5 * (modelWheels_[kFL].y + modelWheels_[kFR].y) - radius[kFL] + frontRide;
  floor_ = graphicsFloor - description.graphicalOffset[1];
  for (int c = 0; c < kWheels; ++c) wheel[c].y = floor_ - setup.Wheel(c, VehicleSetup::kRideHeight).Value() + radius[c];

  // 6. Masses: the tank empty at 1 kg while the main body takes what the others leave.
  if (fuelTank_ != nullptr) fuelTank_->mass = fuelTank_->inverseMass = 1.0;
  double others = 0.0;
  for (int i = 0; i < model_.GetBodyCount(); ++i) {
    const PhysicsBody* b = model_.GetBody(i);
    if (b != chassis_ && b != headBody_) others += b->mass;
  }
  chassis_->mass = description.mass - others;
  chassis_->inverseMass = chassis_->mass != 0.0 ? 1.0 / chassis_->mass : 0.0;
  const VehicleSetupValue& fuel = setup.general[VehicleSetup::kFuel];
  // One step below the chosen index, never below empty.
  const double litres = std::max(0.0, fuel.minimum + (fuel.index - 1) * fuel.step);
  if (fuelTank_ != nullptr) {
    fuelTank_->mass = litres * kFuelMassPerLitre + 1.0;
    fuelTank_->inverseMass = 1.0 / fuelTank_->mass;
  }

  // 7. Wheels, spindles and axle to their places; the tank to its place over the floor; the
  // main body so that the car's centre of gravity lands on the setup's target.
  Vec3d rearShift;
  for (int c = 0; c < kWheels; ++c) {
    const Vec3d by = wheel[c] - wheels_[c].wheelBody->position;
    MoveBody(wheels_[c].wheelBody, by);
    MoveBody(wheels_[c].spindleBody, by);
    if (c >= kRL) rearShift = rearShift + by * 0.5;
  }
  MoveBody(rearAxle_, rearShift);
  if (fuelTank_ != nullptr) {
    const double* t = description.fuelTankPos;
    fuelTank_->position = {t[0], floor_ + t[1], t[2]};
  }
  const double leftLine = 0.5 * (wheel[kFL].x + wheel[kRL].x), rightLine = 0.5 * (wheel[kFR].x + wheel[kRR].x);
  const double frontAxle = 0.5 * (wheel[kFL].z + wheel[kFR].z), rearAxle = 0.5 * (wheel[kRL].z + wheel[kRR].z);
  const double rightShare = setup.general[VehicleSetup::kCGRight].Value();
  const double rearShare = setup.general[VehicleSetup::kCGRear].Value();
  const Vec3d target{leftLine + (rightLine - leftLine) * rightShare, floor_ + description.cgHeight,
                     frontAxle + (rearAxle - frontAxle) * rearShare};
  double total = 0.0;
  Vec3d moment;
  for (int i = 0; i < model_.GetBodyCount(); ++i) {
    const PhysicsBody* b = model_.GetBody(i);
    if (b == headBody_) continue;
    total += b->mass;
    if (b != chassis_) moment = moment + b->position * b->mass;
  }
  const Vec3d before = chassis_->position;
  if (chassis_->mass != 0.0) chassis_->position = (target * total - moment) * (1.0 / chassis_->mass);
  centreOfGravity_ = target;
  const double* given = description.graphicalOffset;
  bodyOffset_ = chassis_->position - before + Vec3d{given[0], given[1], given[2]};

  // 8. The sprung corner loads from the weight's rear and right shares.
  const double weight = ((fuelTank_ != nullptr ? fuelTank_->mass : 0.0) + chassis_->mass) * kGravity;
  const double f = rearAxle != frontAxle ? (target.z - frontAxle) / (rearAxle - frontAxle) : 0.5;
  const double l = rightLine != leftLine ? (target.x - leftLine) / (rightLine - leftLine) : 0.5;
  wheels_[kFL].cornerLoad = weight * (1.0 - f) * (1.0 - l);
  wheels_[kFR].cornerLoad = weight * l * (1.0 - f);
  wheels_[kRL].cornerLoad = weight * f * (1.0 - l);
  wheels_[kRR].cornerLoad = weight * l * f;

  // 9. Each wheel settles on its tyre; toe and camber become the corner's rotation.
  const double rideOffset = description.graphicalOffset[1] - graphicsFloor;
  for (int c = 0; c < kWheels; ++c) {
    HDWheel& w = wheels_[c];
    const double pressure = setup.Wheel(c, VehicleSetup::kPressure).Value();
    w.staticTyreRate = compound != nullptr ? compound->GetSpringRate(compound->wheels[c], pressure) : kTyreRateWithoutBrand;
    w.axleWheel = w.spindleBody == nullptr && rearAxle_ != nullptr;
    w.unsprungMass = w.wheelBody->mass + (w.spindleBody != nullptr ? w.spindleBody->mass
                                          : rearAxle_ != nullptr   ? 0.5 * rearAxle_->mass
                                                                   : 0.0);
    w.staticDeflection = w.staticTyreRate > 0.0 ? (w.unsprungMass * kGravity + w.cornerLoad) / w.staticTyreRate : 0.0;
    const double ride = setup.Wheel(c, VehicleSetup::kRideHeight).Value();
    w.rideHeightOffset = radius[c] - ride - rideOffset - w.staticDeflection;
    const double toeIn = setup.general[c < kRL ? VehicleSetup::kFrontToeIn : VehicleSetup::kRearToeIn].Value();
    w.toe = IsLeft(c) ? 0.5 * toeIn : -0.5 * toeIn;
    const double camber = setup.Wheel(c, VehicleSetup::kCamber).Value();
    w.camber = IsLeft(c) ? -camber : camber;
    w.cornerRotation = {0.0, w.toe, w.camber};
    w.useCornerRotation = w.toe != 0.0 || w.camber != 0.0;
    const Vec3d down{0.0, -w.staticDeflection, 0.0};
    MoveBody(w.wheelBody, down);
    MoveBody(w.spindleBody, down);
  }
  MoveBody(rearAxle_, Vec3d{0.0, -0.5 * (wheels_[kRL].staticDeflection + wheels_[kRR].staticDeflection), 0.0});
  auto sidePitch = [&](int front, int rear) {
    const double base = std::fabs(wheel[rear].z - wheel[front].z);
    return std::atan2(setup.Wheel(front, VehicleSetup::kRideHeight).Value() -
                          setup.Wheel(rear, VehicleSetup::kRideHeight).Value(),
                      base);
  };
  chassis_->SetOrientation({-0.5 * (sidePitch(kFL, kRL) + sidePitch(kFR, kRR)), 0.0, 0.0});
  // The pose's reference point: the centre of gravity in the main body's coordinates.
  reference_ = WorldToBody(*chassis_, target);

  // 10. The main body's inertia: the car's less every other body's own and its mass times
  // its distance from each axis through the centre of gravity.
  descriptionInertia_ = {description.inertia[0], description.inertia[1], description.inertia[2]};
  Vec3d inertia = descriptionInertia_;
  for (int i = 0; i < model_.GetBodyCount(); ++i) {
    const PhysicsBody* b = model_.GetBody(i);
    if (b == chassis_ || b == fuelTank_ || b == headBody_) continue;
    const Vec3d d = b->position - target;
    inertia = inertia - b->inertia - Vec3d{std::sqrt(d.y * d.y + d.z * d.z), std::sqrt(d.x * d.x + d.z * d.z),
                                           std::sqrt(d.x * d.x + d.y * d.y)} * b->mass;
  }
  if (!(inertia.x > 0.0 && inertia.y > 0.0 && inertia.z > 0.0)) {
    HD_TRACE_OUTSIDE_FRAME("Vehicle has zero or negative inertia in at least one direction");
    // A component that is not positive would give an infinite or negative inverse.
    if (!(inertia.x > 0.0)) inertia.x = 0.1 * descriptionInertia_.x;
    if (!(inertia.y > 0.0)) inertia.y = 0.1 * descriptionInertia_.y;
    if (!(inertia.z > 0.0)) inertia.z = 0.1 * descriptionInertia_.z;
  }
  if (inertia.x > 0.0 && inertia.y > 0.0 && inertia.z > 0.0) chassis_->SetInertia(inertia);

  // 11-13. Front links, steering and the links' rest state.
  SetupFrontLinks(setup, description);
  MeasureSteering(setup, description);
  model_.RefreshRestState();
}

void HDVehicle::SetupFrontLinks(const VehicleSetup& setup, const VehicleDescription& /*description*/) {
  if (!IsBuilt()) return;
  const char* steering[2] = {"fl_steering", "fr_steering"};
  for (int c = kFL; c <= kFR; ++c) {
    HDWheel& w = wheels_[c];
    w.hasKingpin = 0;
    PhysicsBody* spindle = w.spindleBody;
    if (spindle == nullptr) continue;
    // The links between spindle and main body but the steering link: joints or bars.
    struct Link {
      Vec3d* local;  // the spindle side, spindle frame
      Vec3d outer;   // world
    };
    Link links[8];
    int count = 0;
    for (int i = 0; i < model_.GetBarCount(); ++i) {
      MultiBodyBar* b = model_.GetBar(i);
      const bool ties = (b->posBody == spindle && b->negBody == chassis_) || (b->posBody == chassis_ && b->negBody == spindle);
      if (!ties || AsciiEqualNoCase(b->name.c_str(), steering[c])) continue;
      BarPoint* p = b->posBody == spindle ? b->posPoint : b->negPoint;
      if (count < 8) links[count] = {&p->local, BodyToWorld(*spindle, p->local)};
      ++count;
    }
    for (int i = 0; i < model_.GetJointCount(); ++i) {
      MultiBodyJoint* j = model_.GetJoint(i);
      const bool ties = (j->posBody == spindle && j->negBody == chassis_) || (j->posBody == chassis_ && j->negBody == spindle);
      if (!ties || j->posPoint == nullptr || j->negPoint == nullptr) continue;
      JointPoint* p = j->posBody == spindle ? j->posPoint : j->negPoint;
      if (count < 8) links[count] = {&p->local, BodyToWorld(*spindle, p->local)};
      ++count;
    }
    if (count != 4) {
      // That wheel keeps its links as they are and does not steer.
      HD_TRACE_OUTSIDE_FRAME("Sorry, only support independent 5-link front suspensions right now");
      continue;
    }
    // Two pairs: first the two links whose outer points lie closest, then the other two.
    int a = 0, b = 1;
    double best = -1.0;
    for (int i = 0; i < 4; ++i) {
      for (int k = i + 1; k < 4; ++k) {
        const double d = DistanceSquared(links[i].outer, links[k].outer);
        if (best < 0.0 || d < best) {
          best = d;
          a = i;
          b = k;
        }
      }
    }
    int rest[2], n = 0;
    for (int i = 0; i < 4; ++i) {
      if (i != a && i != b) rest[n++] = i;
    }
    Vec3d first = (links[a].outer + links[b].outer) * 0.5, second = (links[rest[0]].outer + links[rest[1]].outer) * 0.5;
    int upper[2] = {a, b}, lower[2] = {rest[0], rest[1]};
    if (second.y > first.y) {
      std::swap(first, second);
      std::swap(upper, lower);
    }
    const double caster = setup.general[c == kFL ? VehicleSetup::kLeftCaster : VehicleSetup::kRightCaster].Value();
    const double d = (std::tan(caster) * (first.y - second.y) - (first.z - second.z)) * 0.5;
    for (int i : upper) *links[i].local = WorldToBody(*spindle, links[i].outer + Vec3d{0.0, 0.0, d});
    for (int i : lower) *links[i].local = WorldToBody(*spindle, links[i].outer - Vec3d{0.0, 0.0, d});
    w.upperBallJoint = first + Vec3d{0.0, 0.0, d};
    w.lowerBallJoint = second - Vec3d{0.0, 0.0, d};
    w.hasKingpin = 1;
  }
}

void HDVehicle::MeasureSteering(const VehicleSetup& setup, const VehicleDescription& /*description*/) {
  if (!IsBuilt()) return;
  const VehicleSetupValue& lock = setup.general[VehicleSetup::kSteerLock];
  steering_.lock = lock.Value();
  steering_.maximum = lock.minimum + lock.step * std::max(lock.count - 1, 0);
  steering_.inverseMaximum = steering_.maximum > 0.0 ? 1.0 / steering_.maximum : 0.0;
  steering_.fraction = steering_.lock * steering_.inverseMaximum;
  steering_.half = -0.5 * steering_.maximum;
  const char* names[2][3] = {{"fl_steering", "fl_fore_upper", "fl_fore_lower"},
                             {"fr_steering", "fr_fore_upper", "fr_fore_lower"}};
  for (int c = kFL; c <= kFR; ++c) {
    HDWheel& w = wheels_[c];
    w.steeringLever = 0.0;
    if (!w.hasKingpin || w.spindleBody == nullptr) continue;
    const Vec3d point = GetBarPoint(names[c][0], w.spindleBody);
    const Vec3d upper = GetBarPoint(names[c][1], w.spindleBody);
    const Vec3d lower = GetBarPoint(names[c][2], w.spindleBody);
    const Vec3d line = upper - lower;
    const double length = Length(line);
    if (length == 0.0) continue;
    const Vec3d across = Cross(line * (1.0 / length), Vec3d{0.0, 1.0, 0.0});
    w.steeringLever = -(Dot(across, point - upper) * std::fabs(std::sin(steering_.maximum)));
  }
}
