// Placing the full car model for its description and setup: wheel positions, masses, the
// centre of gravity, the static settle on the tyres, the main body's inertia, the front
// links with their caster, the steering geometry and the links' rest state.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "dynamics/body_math.h"
#include "dynamics/hdvehicle.h"
#include "engine/util/ascii.h"
#include "player/plrfile.h"
#include "presentation/vehgfx.h"
#include "presentation/weather.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"

namespace {

constexpr double kGravity = 9.81;
constexpr double kFuelMassPerLitre = 0.726;
constexpr double kRadiusWithoutBrand = 0.325;
constexpr double kTyreRateWithoutBrand = 275000.0;
// Wheels: front left, front right, rear left, rear right.
constexpr int kFL = 0, kFR = 1, kRL = 2, kRR = 3;

bool IsLeft(int corner) { return corner == kFL || corner == kRL; }

Vec3f ToFloat(const Vec3d& v) {
  return Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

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
  // 1. The wheel centres from the car's graphics, widened to double. Until the car's meshes
  // are read the graphics answer the model file's wheel bodies (car frame).
  VehicleGraphics& graphics = owner_->GetGraphics();
  if (!graphics.HasWheelCentres()) {
    for (int c = 0; c < kWheels; ++c) graphics.SetWheelCentre(c, ToFloat(wheels_[c].wheelBody->position));
  }
  Vec3d wheel[kWheels];
  for (int c = 0; c < kWheels; ++c) {
    const Vec3f& g = graphics.GetWheelCentre(c);
    wheel[c] = modelWheels_[c] = Vec3d{g.x, g.y, g.z};
  }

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
  // Until the meshes are read the graphics' floor is where the model's front wheels stand
  // at the car's own front ride height on their tyres.
  if (!graphics.HasFloorHeight()) {
    graphics.SetFloorHeight(
        static_cast<float>(0.5 * (modelWheels_[kFL].y + modelWheels_[kFR].y) - radius[kFL] + defaultFrontRide_));
  }
  const double graphicsFloor = graphics.GetFloorHeight();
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
  owner_->GetGraphics().SetBodyOffset(
      Vec3f(static_cast<float>(bodyOffset_.x), static_cast<float>(bodyOffset_.y), static_cast<float>(bodyOffset_.z)));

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
  // The track bar's base: the pivot's body-side height as placed, less the setup's value,
  // so the setup's own value leaves the built pose.
  if (const MultiBodyJoint* joint = FindTrackBarJoint()) {
    const JointPoint* bodySide = joint->posBody == chassis_ ? joint->posPoint : joint->negPoint;
    trackBarBase_ = bodySide->local.y - setup.general[VehicleSetup::kRightTrackBar].Value();
  }

  // 14. The springs: softer and less damped with the half-rate aid; each wheel's rate along
  // its spring's line, its static compression under the corner load and its free length.
  const bool halfRate = GetPlayerFile().drivingAids.halfRate.Get() != 0;
  springFactor_ = halfRate ? 0.875 : 1.0;
  damperFactor_ = halfRate ? 0.9 : 1.0;
  for (int c = 0; c < kWheels; ++c) {
    HDWheel& w = wheels_[c];
    const WheelDescription& d = description.wheels[c];
    PhysicsBody* carrier = w.spindleBody != nullptr ? w.spindleBody : rearAxle_ != nullptr ? rearAxle_ : w.wheelBody;
    const Vec3d centre = w.wheelBody->position;
    const Vec3d spindleEnd = centre + Vec3d{d.pushrodSpindle[0], d.pushrodSpindle[1], d.pushrodSpindle[2]};
    const Vec3d bodyEnd = centre + Vec3d{d.pushrodBody[0], d.pushrodBody[1], d.pushrodBody[2]};
    w.springSpindleEnd = WorldToBody(*carrier, spindleEnd);
    w.springBodyEnd = WorldToBody(*chassis_, bodyEnd);
    w.springLength = Length(bodyEnd - spindleEnd);
    const double vertical = w.springLength > 0.0 ? (bodyEnd.y - spindleEnd.y) / w.springLength : 1.0;
    const double third = setup.general[c < kRL ? VehicleSetup::kFront3rdSpring : VehicleSetup::kRear3rdSpring].Value();
    w.wheelRate = (0.5 * third + setup.Wheel(c, VehicleSetup::kSpring).Value() * d.springMult) * springFactor_;
    if (description.adjustSuspRates && vertical != 0.0) w.wheelRate /= vertical * vertical;
    w.staticCompression = w.wheelRate > 0.0 ? w.cornerLoad / w.wheelRate : 0.0;
    w.suspension.referenceTravel = w.springLength + w.staticCompression;
  }

  // 15. The wedge, then the half-rate aid's extra damping from the estimated lift.
  wedgeRate_ = description.wedgePushrod;
  lastWedge_ = 0.0;
  SetWedge(setup.general[VehicleSetup::kWedge].Value());
  float rides = 0.0f;
  double rideSum = 0.0;
  for (int c = 0; c < kWheels; ++c) rideSum += setup.Wheel(c, VehicleSetup::kRideHeight).Value();
  rides = static_cast<float>(0.1 * rideSum);
  const double h = static_cast<double>(rides);
  auto general = [&](int record) { return setup.general[record].Value(); };
  double fenderDrag = 0.0, leftLift = 0.0, rightLift = 0.0;
  description.FenderForces(0, general(VehicleSetup::kLeftFenderFlare), &fenderDrag, &leftLift);
  description.FenderForces(1, general(VehicleSetup::kRightFenderFlare), &fenderDrag, &rightLift);
  liftEstimate_ = static_cast<float>(leftLift) + static_cast<float>(rightLift) +
                  static_cast<float>(description.FrontWingLift(general(VehicleSetup::kFrontWing), h)) +
                  static_cast<float>(description.RearWingLift(general(VehicleSetup::kRearWing))) +
                  static_cast<float>(description.BodyLift(general(VehicleSetup::kRadiator), general(VehicleSetup::kBrakeDuct))) +
                  static_cast<float>(description.DiffuserDownforce(h));
  const double shares[2] = {1.0 - f, f};
  for (int axle = 0; axle < 2; ++axle) {
    extraDamping_[axle] = 0.0;
    const double left = setup.Wheel(2 * axle, VehicleSetup::kSpring).Value();
    const double right = setup.Wheel(2 * axle + 1, VehicleSetup::kSpring).Value();
    if (!halfRate || !(left > 0.0) || !(right > 0.0)) continue;
    extraDamping_[axle] = (1.0 - springFactor_) * shares[axle] * std::sqrt(0.5 / left + 0.5 / right) *
                          -static_cast<double>(liftEstimate_) * 0.88 * 0.5;
  }
}

bool HDVehicle::SetupWheels(const VehicleSetup& setup, const VehicleDescription& description) {
  if (!IsBuilt()) return false;
  // 1. Each wheel's spring-damper, brake and spin inertia.
  const double ambient = static_cast<double>(GetWeather().GetAmbientTemperature()) + 273.16;
  const double duct = setup.general[VehicleSetup::kBrakeDuct].Value();
  for (int c = 0; c < kWheels; ++c) {
    HDWheel& w = wheels_[c];
    const WheelDescription& d = description.wheels[c];
    w.travelLimits[0] = w.travelLimits[1] = -DBL_MAX;
    w.suspensionScales[0] = w.suspensionScales[1] = 1.0;
    const double r = 1.0;  // no key gives a wheel's motion ratio
    const SpringTravelDescription& t = d.travel;
    const double stops[8] = {t.bumpTravel,     t.reboundTravel,        t.bumpStopSpring, t.bumpStopRisingSpring,
                             t.bumpStopDamper, t.bumpStopRisingDamper, t.bumpStage2,     t.reboundStage2};
    auto value = [&](int record) { return setup.Wheel(c, record).Value(); };
    w.suspension.damper.Setup(r, r * springFactor_, r * damperFactor_, stops, value(VehicleSetup::kSpring) * d.springMult,
                              value(VehicleSetup::kPacker), value(VehicleSetup::kFastBump), value(VehicleSetup::kSlowBump),
                              value(VehicleSetup::kFastRebound), value(VehicleSetup::kSlowRebound), w.staticCompression,
                              0.0);
    w.brakeHeating = d.brakeHeating;
    w.brakeCooling = d.brakeCooling[0];
    w.brakeCoolingPerSpeed = d.brakeCooling[1] + duct * d.brakeDuctCooling;
    w.brakeOptimumTemp = d.brakeOptimumTemp;
    w.brakeFadeWindow = d.brakeFadeRange;
    w.brakeFadeRate = d.brakeFadeRange != 0.0 ? M_PI / d.brakeFadeRange : 0.0;
    w.brakeEffectiveness = 1.0;
    w.brakeMinThickness = d.brakeFailure[0];
    w.brakeFailureSecond = d.brakeFailure[1];
    w.brakeWearRate = d.brakeWearRate;
    w.spinInertiaPerThickness = d.brakeDiscInertia;
    w.baseSpinInertia = d.spinInertia;
    const VehicleSetupValue& disc = setup.Wheel(c, VehicleSetup::kBrakeDisc);
    w.brakeThickness = disc.count > 0 ? disc.Value() : kDefaultBrakeThickness;
    w.brakeTorqueGain = d.brakeTorque;
    w.brakeTorqueOffset = d.frictionTorque;
    w.brakeTemp = ambient;
  }

  // 2. The tyres.
  if (!FitTyres(description, setup)) return false;

  // 3. Third springs between each axle and the body.
  thirdSpringsActive_ = 0;
  for (int axle = 0; axle < 2; ++axle) {
    const SpringTravelDescription& t = description.thirdSprings[axle];
    const double stops[8] = {t.bumpTravel,     t.reboundTravel,        t.bumpStopSpring, t.bumpStopRisingSpring,
                             t.bumpStopDamper, t.bumpStopRisingDamper, t.bumpStage2,     t.reboundStage2};
    const int base = axle == 0 ? VehicleSetup::kFront3rdPacker : VehicleSetup::kRear3rdPacker;
    auto value = [&](int offset) { return setup.general[base + offset].Value(); };
    thirdSprings_[axle] = DamperUnit();
    // Records in file order: packer, spring, slow bump, fast bump, slow rebound, fast rebound.
    thirdSpringsActive_ |= thirdSprings_[axle].damper.Setup(1.0, springFactor_, damperFactor_, stops, value(1), value(0),
                                                           value(3), value(2), value(5), value(4), 0.0, 0.0);
  }

  // 4. Anti-roll bars (the wheels' ratio term is 1), 5. brake pressures and bias.
  antiRoll_[0] = description.FrontAntiSwayRate(setup.general[VehicleSetup::kFrontAntiSway].Value()) * 0.5;
  antiRoll_[1] = description.RearAntiSwayRate(setup.general[VehicleSetup::kRearAntiSway].Value()) * 0.5;
  brakePressure_ = setup.general[VehicleSetup::kBrakePressure].Value();
  handbrakePressure_ = setup.general[VehicleSetup::kHandbrakePress].Value();
  rearBrakeBias_ = setup.general[VehicleSetup::kRearBrake].Value();
  // The cockpit's bias steps are the garage's rear-brake steps.
  const VehicleSetupValue& rear = setup.general[VehicleSetup::kRearBrake];
  bias_.adjustable = description.onboardBrakeBias != 0 && rear.count > 0;
  bias_.index = rear.index;
  bias_.count = rear.count;
  bias_.base = rear.minimum;
  bias_.step = rear.step;

  // 6. The aerodynamics, then the career multipliers over all of it.
  SetupAero(setup, description);
  ApplyCareerMultipliers();
  return true;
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
