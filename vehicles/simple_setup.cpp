// The simplified model's set-up: from the car's physics description and garage setup to the
// wheel geometry and loads, springs, mass and inertia, fuel, engine torque table, gears and
// shift points, brakes, aerodynamics and collision probes of one car
// (docs/simplified-car-model.md).
#include <algorithm>
#include <cmath>

#include "dynamics/multi_body.h"
#include "dynamics/physics_body.h"
#include "dynamics/tire_manager.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "presentation/weather.h"
#include "shell/game_database.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"

namespace {

constexpr float kGravity = 9.81f;
constexpr float kAmbientCelsius = 20.0f;  // until the weather gives one
constexpr float kCelsiusToKelvin = 273.16f;
// The torque table: one pair per 32 rad/s, at most this many pairs.
constexpr float kTorqueStep = 32.0f;
constexpr int kMaxTorquePoints = 2048;

float Setting(const VehicleSetup& setup, int record) { return static_cast<float>(setup.general[record].Value()); }
float WheelSetting(const VehicleSetup& setup, int wheel, int record) {
  return static_cast<float>(setup.Wheel(wheel, record).Value());
}
// The value at the last index of a record.
float Largest(const VehicleSetupValue& v) {
  // The last index is count - 1, so minimum 5, step 1 and count 96 give 100. A record with count 0
  // yields its minimum rather than a value one step below it.
  return static_cast<float>(v.minimum + v.step * std::max(v.count - 1, 0));
}
// 1 / x, or 0 with a trace for a value that is not positive or not finite.
float SafeInverse(double x, const char* what) {
  // Written as a negated comparison so that NaN fails it too. Returning 0 makes later products
  // with the inverse vanish instead of spreading infinities through the motion.
  if (!(x > 0.0) || !std::isfinite(x)) {
    TRACE(1, "Vehicle: %s %g is not positive, the axis does not move", what, x);
    return 0.0f;
  }
  return static_cast<float>(1.0 / x);
}

bool OnRoadCourse() {
  // With no current scene this returns false, and the shift points then use the lower of their two
  // drop factors.
  const SceneEntry* scene = GetSceneList().GetCurrent();
  return scene != nullptr && GameDatabase::IsRoadCourse(scene->name);
}

}  // namespace

// Sums the wheel, spindle and rear axle bodies of the multibody model and returns their total mass
// and mass-weighted height. The heights come from wheels_[w].attachment.y, so the caller must have
// filled in the attachments first. A missing or unreadable model leaves both results at 0, which
// makes the unsprung term drop out of the caller's average.
void Vehicle::ComputeUnsprungMass(const char* modelFile, float* mass, float* height) {
  *mass = 0.0f;
  *height = 0.0f;
  MultiBody model;
  if (modelFile == nullptr || modelFile[0] == '\0' || model.Load(modelFile) != 0) return;
  static const char* const kBodies[kWheels][2] = {
      {"fl_wheel", "fl_spindle"}, {"fr_wheel", "fr_spindle"}, {"rl_wheel", "rl_spindle"}, {"rr_wheel", "rr_spindle"}};
  double m = 0.0, sum = 0.0;
  for (int w = 0; w < kWheels; ++w) {
    for (const char* name : kBodies[w]) {
      // Bodies are optional: a name the model lacks adds neither mass nor height, so a car with a
      // rear axle and no rear spindles still works.
      if (const PhysicsBody* body = model.FindBody(name)) {
        m += body->mass;
        sum += body->mass * wheels_[w].attachment.y;
      }
    }
  }
  if (const PhysicsBody* axle = model.FindBody("rear_axle")) {
    const PhysicsBody* rl = model.FindBody("rl_wheel");
    const PhysicsBody* rr = model.FindBody("rr_wheel");
    double wheelY = 0.0;
    if (rl != nullptr && rr != nullptr) wheelY = (rl->position.y + rr->position.y) * 0.5;
    // The axle's height is known in the model's coordinates, so its height above the rear wheel
    // bodies is carried over to the attachments. An axle 0.02 above the wheels with attachments at
    // 0.30 counts at 0.32.
    const double attachY = (wheels_[2].attachment.y + wheels_[3].attachment.y) * 0.5;
    m += axle->mass;
    sum += axle->mass * (axle->position.y - wheelY + attachY);
  }
  *mass = static_cast<float>(m);
  // Without any matching body the height stays 0 instead of becoming 0 / 0.
  if (m > 0.0) *height = static_cast<float>(sum / m);
}

// Wheel centres of a car without a drawn model: the multibody model's wheel bodies.
static bool WheelCentresFromModel(const char* modelFile, Vec3f centres[4]) {
  MultiBody model;
  if (modelFile == nullptr || modelFile[0] == '\0' || model.Load(modelFile) != 0) return false;
  static const char* const kNames[4] = {"fl_wheel", "fr_wheel", "rl_wheel", "rr_wheel"};
  for (int w = 0; w < 4; ++w) {
    const PhysicsBody* body = model.FindBody(kNames[w]);
    // Centres before the absent body have already been written at this point. The caller must
    // therefore discard the whole array on false, which it does by zeroing the four entries.
    if (body == nullptr) return false;
    centres[w] = Vec3f(static_cast<float>(body->position.x), static_cast<float>(body->position.y),
                       static_cast<float>(body->position.z));
  }
  return true;
}

// Fills the simplified model section by section, and the order matters: wheel centres give the
// loads, loads and heights give the graphics offset, and the offset moves the attachments into
// coordinates centred on the car's mass. Springs, aerodynamics, damage positions and probes then
// build on these. The local array c keeps the wheel centres without that offset.
void Vehicle::SetupSimplifiedModel(const VehicleDescription& d, const VehicleSetup& setup) {
  VehicleGraphics& gfx = graphics_;
  const PlayerFile& profile = GetPlayerFile();

  // 1. Performance scale and the model's refresh time.
  performanceScale_ = 1.0f;
  // The lowest finite float, so that any ordinary time value counts as later than the last
  // refresh.
  lastRefresh_ = -3.4028235e38f;

  // 2. Wheel centres, made symmetric and set to the described track and wheelbase.
  Vec3f c[kWheels];
  if (gfx.HasWheelCentres()) {
    for (int w = 0; w < kWheels; ++w) c[w] = gfx.GetWheelCentre(w);
  } else if (!WheelCentresFromModel(d.physicalModelFile.CStr(), c)) {
    for (Vec3f& v : c) v = Vec3f();
  }
  // Left is positive x and front is negative z. Each axle gets one common z and equal and opposite
  // x: left 0.80 and right -0.70 become 0.75 and -0.75.
  if (d.alignWheels != 0) {
    for (int axle = 0; axle < 2; ++axle) {
      Vec3f& l = c[axle * 2];
      Vec3f& r = c[axle * 2 + 1];
      const float z = (l.z + r.z) * 0.5f;
      const float half = (l.x - r.x) * 0.5f;
      l.z = r.z = z;
      l.x = half;
      r.x = -half;
    }
  }
  // Splits the missing track evenly between both wheels, which keeps the axle's middle in place. A
  // track of 1.6 with wheels at 0.75 and -0.75 moves each out by 0.05. A track of 0 means not
  // described and keeps the present centres.
  const auto setTrack = [](Vec3f& l, Vec3f& r, double track) {
    if (track == 0.0) return;
    const float move = (static_cast<float>(track) - (l.x - r.x)) * 0.5f;
    l.x += move;
    r.x -= move;
  };
  setTrack(c[0], c[1], d.frontWheelTrack);
  setTrack(c[2], c[3], d.rearWheelTrack);
  // The same idea along z, done per side, so left and right wheelbases may differ. A base of 2.8
  // with wheels at -1.3 and 1.4 gives -1.35 and 1.45. This runs after the alignment, which would
  // otherwise average such a difference away.
  const auto setBase = [](Vec3f& front, Vec3f& rear, double base) {
    if (base == 0.0) return;
    const float move = (static_cast<float>(base) - (rear.z - front.z)) * 0.5f;
    front.z -= move;
    rear.z += move;
  };
  setBase(c[0], c[2], d.leftWheelBase);
  setBase(c[1], c[3], d.rightWheelBase);
  for (int w = 0; w < kWheels; ++w) {
    gfx.SetWheelCentre(w, c[w]);
    wheels_[w].attachment = c[w];
  }

  // 3. Tyres of the setup's compound.
  brand_ = GetTireManager().FindBrand(d.tireBrand);
  SetAllTires(setup.general[VehicleSetup::kTireCompound].index, false);

  // 4. Static loads.
  const float cRight = Setting(setup, VehicleSetup::kCGRight);
  const float r = Setting(setup, VehicleSetup::kCGRear);
  const float f = 1.0f - r;
  const float xLeft = (c[0].x + c[2].x) * 0.5f, xRight = (c[1].x + c[3].x) * 0.5f;
  // Interpolates between the mean left and mean right wheel x. A right share of 0.5 on a symmetric
  // car gives 0; a larger share moves the centre of mass towards negative x.
  cgLateral_ = xLeft + (xRight - xLeft) * cRight;
  // Products of the axle share and the side share, which add up to 1. A rear share of 0.55 and a
  // right share of 0.5 give 0.225 for each front wheel and 0.275 for each rear wheel.
  const float shares[kWheels] = {f * (1.0f - cRight), f * cRight, r * (1.0f - cRight), r * cRight};
  const float mass = static_cast<float>(d.mass);
  for (int w = 0; w < kWheels; ++w) {
    wheels_[w].staticShare = shares[w];
    wheels_[w].staticLoad = mass * kGravity * shares[w];
  }

  // 5. Graphics offset and heights.
  const float floor = gfx.GetFloorHeight() - static_cast<float>(d.graphicalOffset[1]);
  const float boxCentreX = (gfx.GetBoxLow().x + gfx.GetBoxHigh().x) * 0.5f;
  const float zFront = (c[0].z + c[1].z) * 0.5f, zRear = (c[2].z + c[3].z) * 0.5f;
  Vec3f offset;
  // The offset is what must be added to a graphics coordinate to measure it from the centre of
  // mass. Along z that centre is the load-weighted mean of the axles: with axles at -1.4 and 1.4
  // and a rear share of 0.55 it lies at 0.14.
  offset.x = static_cast<float>(d.graphicalOffset[0]) - (boxCentreX + cgLateral_);
  offset.z = static_cast<float>(d.graphicalOffset[2]) - (f * zFront + r * zRear);
  float rideHeight[kWheels];
  for (int w = 0; w < kWheels; ++w) {
    rideHeight[w] = WheelSetting(setup, w, VehicleSetup::kRideHeight);
    // A provisional height without spring sag, needed because ComputeUnsprungMass reads it just
    // below. The spring loop replaces it once the stiffness is known.
    wheels_[w].attachment.y = floor - rideHeight[w] + wheels_[w].radius;
  }
  float unsprungMass = 0.0f, unsprungHeight = 0.0f;
  ComputeUnsprungMass(d.physicalModelFile.CStr(), &unsprungMass, &unsprungHeight);
  // Uses the largest fuel setting rather than the chosen load, so the centre height and the
  // graphics offset do not change with the fuel on board.
  const float tank = Largest(setup.general[VehicleSetup::kFuel]) * kFuelDensity + 1.0f;
  // Mass-weighted mean of three parts: unsprung bodies, the rest of the car and the full tank.
  // With the floor at 0, 100 at 0.33, 600 at 0.30 and a tank of 70 at 0.25 give 230.5 / 770, about
  // 0.299. Both cgHeight and the tank position are measured from the floor.
  const float height = (unsprungMass * unsprungHeight + (mass - unsprungMass) * (static_cast<float>(d.cgHeight) + floor) +
                        (floor + static_cast<float>(d.fuelTankPos[1])) * tank) /
                       (mass + tank);
  offset.y = -height;
  graphicsOffset_ = offset;
  gfx.SetModelOffset(offset);
  float rideSum = 0.0f;
  for (int w = 0; w < kWheels; ++w) rideSum += wheels_[w].staticShare * rideHeight[w];
  // Height of the centre above the floor plus three quarters of the load-weighted ride height:
  // 0.30 and a mean ride height of 0.04 give 0.33. Both axles start with the same value.
  loadTransferHeight_[0] = loadTransferHeight_[1] = height - floor + 0.75f * rideSum;

  // 6. Springs and dampers, evened out by "AIEvenSuspension".
  float k[kWheels], slow[kWheels], fast[kWheels];
  float kMean = 0.0f, slowMean = 0.0f, fastMean = 0.0f;
  for (int w = 0; w < kWheels; ++w) {
    k[w] = WheelSetting(setup, w, VehicleSetup::kSpring) * static_cast<float>(d.wheels[w].springMult);
    slow[w] = (WheelSetting(setup, w, VehicleSetup::kSlowBump) + WheelSetting(setup, w, VehicleSetup::kSlowRebound)) * 0.5f;
    fast[w] = (WheelSetting(setup, w, VehicleSetup::kFastBump) + WheelSetting(setup, w, VehicleSetup::kFastRebound)) * 0.5f;
    kMean += k[w] * 0.25f;
    slowMean += slow[w] * 0.25f;
    fastMean += fast[w] * 0.25f;
  }
  // Blends each wheel towards the mean of the four: 0 keeps the setup's own values, 1 makes the
  // wheels equal. A spring of 100 with a mean of 120 and a factor of 0.5 becomes 110.
  const float even = static_cast<float>(d.aiEvenSuspension);
  const float springRate = static_cast<float>(d.aiSpringRate);
  const TireCompound* compound = nullptr;
  // An unknown brand or an index outside its compounds leaves compound null. The tyre rate is then
  // 0, and so are the series stiffness and the sag.
  if (brand_ != nullptr) {
    const int index = setup.general[VehicleSetup::kTireCompound].index;
    if (index >= 0 && index < brand_->GetCompoundCount()) compound = &brand_->compounds[static_cast<size_t>(index)];
  }
  for (int w = 0; w < kWheels; ++w) {
    SimpleWheel& wheel = wheels_[w];
    const float kw = k[w] + (kMean - k[w]) * even;
    const float sw = slow[w] + (slowMean - slow[w]) * even;
    const float fw = fast[w] + (fastMean - fast[w]) * even;
    const float t = compound != nullptr
                        ? static_cast<float>(compound->GetSpringRate(compound->wheels[w], WheelSetting(setup, w, VehicleSetup::kPressure)))
                        : 0.0f;
    const float sum = kw + t;
    // Spring and tyre act in series, so the result is softer than either: 100000 and 200000 give
    // about 66667. The tyre's share t / sum is then 2/3.
    const float s = sum > 0.0f ? kw * t / sum : 0.0f;
    wheel.seriesStiffness = s;
    wheel.springStiffness = s * springRate;
    wheel.tyreShare = sum > 0.0f ? t / sum : 0.0f;
    // The part of the static load that the scaled spring does not carry. With a spring rate factor
    // of 0.8 and a static load of 2000, the sag of 2000 / s times s * 0.8 gives 1600, and the
    // constant adds the other 400.
    wheel.supportConstant = (1.0f - springRate) * wheel.staticLoad;
    wheel.damperFactor = fw * static_cast<float>(d.aiDamperFast) + sw * static_cast<float>(d.aiDamperSlow);
    // The added 0.5 keeps the term above zero even when both second stages coincide.
    wheel.travelTerm = std::fabs(static_cast<float>(d.wheels[w].travel.bumpStage2 - d.wheels[w].travel.reboundStage2)) + 0.5f;
    wheel.baseInertia = wheel.inertia = 2.0f * static_cast<float>(d.wheels[w].spinInertia);
    wheel.inverseInertia = wheel.inertia > 0.0f ? 1.0f / wheel.inertia : 0.0f;
    wheel.passLength = normalPassLength_;
    wheel.tyreTemperature = kAmbientCelsius + kCelsiusToKelvin;
    // The spring sits static load / s below its unloaded height: with the support it carries
    // the static load at the set ride height.
    const float sag = s > 0.0f ? wheel.staticLoad / s : 0.0f;
    wheel.attachment.y = floor - rideHeight[w] + wheel.radius - sag;
    // From here on the attachment is measured from the centre of mass. The rest height is copied
    // after this shift, so both are in the same coordinates.
    wheel.attachment += offset;
    wheel.restHeight = wheel.attachment.y;
    const bool front = w < 2, right = (w & 1) != 0;
    const float toe = Setting(setup, front ? VehicleSetup::kFrontToeIn : VehicleSetup::kRearToeIn);
    const float camber = WheelSetting(setup, w, VehicleSetup::kCamber);
    // Toe changes sign on the right and camber on the left, so that one setup value tilts the two
    // wheels of an axle as mirror images.
    gfx.SetWheelAlignment(w, right ? -toe : toe, right ? camber : -camber);
  }
  axleStiffness_[0] = (wheels_[0].seriesStiffness + wheels_[1].seriesStiffness) * 0.5f;
  axleStiffness_[1] = (wheels_[2].seriesStiffness + wheels_[3].seriesStiffness) * 0.5f;

  // 7. Spring-coupling terms (kept as data; a zero position gives 0).
  {
    const float a = 1.0f - springRate;
    const float base = wheels_[0].attachment.z - wheels_[2].attachment.z;
    for (int w = 0; w < kWheels; ++w) {
      SimpleWheel& wheel = wheels_[w];
      // A front wheel uses the rear axle's distance and a rear wheel the front's, since an axle's
      // share of a load grows with the distance of the other axle. The left wheels stand for both
      // sides.
      const float zo = w < 2 ? wheels_[2].attachment.z : wheels_[0].attachment.z;
      wheel.coupling[0] = 0.0f;
      wheel.coupling[1] = base != 0.0f ? a * std::fabs(zo / base) * -0.5f : 0.0f;
      wheel.coupling[2] = wheel.attachment.z != 0.0f ? a * 0.25f / wheel.attachment.z : 0.0f;
      wheel.coupling[3] = wheel.attachment.x != 0.0f ? a * -0.25f / wheel.attachment.x : 0.0f;
    }
  }

  // 8. Fuel and mass.
  fuel_ = Setting(setup, VehicleSetup::kFuel);
  tankCapacity_ = Largest(setup.general[VehicleSetup::kFuel]);
  tankInverse_ = tankCapacity_ > 0.0f ? 1.0f / tankCapacity_ : 0.0f;
  lapsPerFuel_ = static_cast<float>(setup.fuelUseEstimate);
  fuelUse_ = GetSpecialFX().AIFuelMult * static_cast<float>(d.engine.fuelConsumption) *
             static_cast<float>(profile.game.fuelConsumptionMultiplier[0].Get()) * profile.game.aiAdditionalFuelMult.Get();
  pitStop_.ApplySetup(setup);
  // This is the fuel-free mass that the static loads were built on. The fuel is added separately
  // in mass_, which is why fuel_ has to be set first.
  emptyMass_ = mass;
  mass_ = MassWithFuel(emptyMass_, fuel_);
  inverseMass_ = SafeInverse(mass_, "mass");
  inertia_ = Vec3f(static_cast<float>(d.inertia[0]), static_cast<float>(d.inertia[1]), static_cast<float>(d.inertia[2]));
  inverseInertia_ = Vec3f(SafeInverse(d.inertia[0], "inertia x"), SafeInverse(d.inertia[1], "inertia y"),
                          SafeInverse(d.inertia[2], "inertia z"));
  rotationScale_ = Vec3f(static_cast<float>(d.aiTorqueStab[0]), static_cast<float>(d.aiTorqueStab[1]),
                         static_cast<float>(d.aiTorqueStab[2]));

  // 9. Steering.
  gfx.SetSteeringLock(Largest(setup.general[VehicleSetup::kSteerLock]));
  steeringLock_ = 0.43f;

  // 10. Roll coupling of the anti-sway bars.
  rollCoupling_ = static_cast<float>((d.FrontAntiSwayRate(Setting(setup, VehicleSetup::kFrontAntiSway)) +
                                      d.RearAntiSwayRate(Setting(setup, VehicleSetup::kRearAntiSway))) *
                                     d.aiSpringRate * 0.25);

  // 11. Engine.
  engineInertia_ = static_cast<float>(d.clutchInertia + d.engine.inertia);
  inverseEngineInertia_ = engineInertia_ > 0.0f ? 1.0f / engineInertia_ : 0.0f;
  engineSpeed_ = 0.0f;
  revLimit_ = Setting(setup, VehicleSetup::kRevLimit);
  // A rev limit that is not finite or absurd would size the torque table without bound.
  const float maxRevLimit = kTorqueStep * (kMaxTorquePoints - 2);
  // Also turns NaN into 0, because any comparison with NaN is false. Infinity is caught by the
  // clamp below, whose bound is 32 * 2046 = 65472 rad/s.
  if (!(revLimit_ >= 0.0f)) revLimit_ = 0.0f;
  if (revLimit_ > maxRevLimit) {
    TRACE(1, "Vehicle: rev limit %g rad/s clamped to %g", static_cast<double>(revLimit_), static_cast<double>(maxRevLimit));
    revLimit_ = maxRevLimit;
  }
  // The two idle figures are ends of a band: 190 and 210 give an idle speed of 200 and a spread of
  // 10. Taking the absolute difference lets them come in either order.
  idleSpeed_ = static_cast<float>((d.engine.idleRPMLogic[0] + d.engine.idleRPMLogic[1]) * 0.5);
  idleSpread_ = static_cast<float>(std::fabs(d.engine.idleRPMLogic[1] - d.engine.idleRPMLogic[0]) * 0.5);
  driveLayout_ = d.wheelDrive;
  speedLimiter_ = d.speedLimiter;
  // The upper bound is raised to at least the idle speed because std::clamp is undefined when its
  // bounds are reversed. A rev limit of 0 therefore gives a launch speed equal to idle.
  launchSpeed_ = std::clamp(static_cast<float>(d.engine.launchRPMLogic[0]), idleSpeed_, std::max(idleSpeed_, revLimit_));
  starterTiming_ = static_cast<float>(d.engine.starterTiming[0]);
  startCountdown_ = starterTiming_;
  sounds_.UpdateEngineRange(revLimit_ * 1.02f, static_cast<float>(d.engine.idleRPMLogic[0]) * 0.94f);

  // 12. Torque-curve table: (torque at zero throttle, extra torque at full throttle).
  torquePoints_ = static_cast<int>(std::floor(revLimit_ / kTorqueStep)) + 2;
  // Despite its name this array holds the torque table, two floats per point.
  speedPlanning_ = std::make_unique<float[]>(static_cast<size_t>(torquePoints_) * 2);
  for (int i = 0; i < torquePoints_; ++i) {
    double b = 0.0, u = 0.0;
    d.engine.LookupTorque(kTorqueStep * i, &b, &u);
    // Storing the difference lets throttle scale the second value alone. Torques of -60 closed and
    // 400 open with a clutch friction of 5 are stored as -65 and 460, and their sum 395 is the net
    // torque at full throttle.
    speedPlanning_[i * 2] = static_cast<float>(b - d.clutchFriction);
    speedPlanning_[i * 2 + 1] = static_cast<float>(u - b);
  }
  torqueInterp_[0] = torqueInterp_[1] = 0.0f;

  // 13. Gears.
  gearRatio_ = 0.0f;
  gear_ = 0;
  previousGear_ = kNoPreviousGear;
  forwardGears_ = std::clamp(d.forwardGears, 1, kMaxForwardGears);
  if (forwardGears_ != d.forwardGears) TRACE(1, "Vehicle: %d forward gears, using %d", d.forwardGears, forwardGears_);
  // Clears the whole array first, so that entries above the last forward gear read as 0 and not as
  // a ratio from an earlier setup.
  for (float& g : gearRatios_) g = 0.0f;
  // Entry 0 takes the reverse record and entry g the record g places after it, which relies on the
  // setup keeping the forward gears directly behind reverse.
  for (int g = 0; g <= forwardGears_; ++g) gearRatios_[g] = static_cast<float>(setup.GearRatio(VehicleSetup::kReverse + g));
  upshiftTime_ = static_cast<float>(d.upshiftDelay + 0.4 * d.upshiftClutchTime);
  downshiftTime_ = static_cast<float>(d.downshiftDelay + 0.4 * d.downshiftClutchTime);
  shiftTimer_ = 0.0f;
  targetGear_ = 0;

  // 14. Shift points.
  upshiftSpeed_ = revLimit_ * 0.955f;
  const float shiftFloor = idleSpeed_ * 1.03f;
  const float drop = OnRoadCourse() ? 0.835f : 0.705f;
  for (float& s : downshiftSpeed_) s = shiftFloor;
  for (int g = 2; g <= forwardGears_; ++g) {
    const float below = gearRatios_[g - 1];
    // An upshift drops the revs by the ratio of the two gears; the downshift point lies a further
    // factor below. With an upshift at 859.5 and ratios 12 and 9 the revs fall to about 645,
    // giving a downshift at about 538 on a road course and 454 elsewhere. The gap keeps the
    // gearbox from shifting straight back. Gears below the second keep the floor value.
    const float s = below != 0.0f ? upshiftSpeed_ * gearRatios_[g] / below * drop : 0.0f;
    downshiftSpeed_[g] = std::max(s, shiftFloor);
  }

  // 15. Brakes per axle, then the balance.
  const float rearBrake = Setting(setup, VehicleSetup::kRearBrake);
  for (int axle = 0; axle < 2; ++axle) {
    const WheelDescription& a = d.wheels[axle * 2];
    const WheelDescription& b = d.wheels[axle * 2 + 1];
    const float duct = Setting(setup, VehicleSetup::kBrakeDuct);
    brakeCoefficient_[axle] = static_cast<float>((a.brakeTorque + b.brakeTorque) * 0.5);
    brakeConstant_[axle] = static_cast<float>((a.frictionTorque + b.frictionTorque) * 0.5);
    // The factor 0.56 on the sum of two wheels is 1.12 times their mean: 100 on each wheel gives
    // 112.
    brakeHeat_[axle][0] = static_cast<float>(0.56 * (a.brakeHeating + b.brakeHeating));
    brakeHeat_[axle][1] = static_cast<float>(0.56 * (a.brakeCooling[0] + b.brakeCooling[0]));
    brakeHeat_[axle][2] = static_cast<float>(
        0.56 * (a.brakeCooling[1] + duct * a.brakeDuctCooling + b.brakeCooling[1] + duct * b.brakeDuctCooling));
  }
  // Splits the braking by the rear share: 0.4 leaves 60% of the front coefficient and 40% of the
  // rear. The inverses below must be taken after this step, and an axle with no braking gets an
  // inverse of 0.
  brakeCoefficient_[0] *= 1.0f - rearBrake;
  brakeCoefficient_[1] *= rearBrake;
  for (int w = 0; w < kWheels; ++w) {
    const float coefficient = brakeCoefficient_[w / 2];
    wheels_[w].brakeInverse = coefficient != 0.0f ? 1.0f / coefficient : 0.0f;
  }

  // 16. Aerodynamics.
  {
    // The sum times 0.1 is 0.4 times the mean ride height, so four wheels at 0.05 give 0.02.
    const double h = 0.1 * (rideHeight[0] + rideHeight[1] + rideHeight[2] + rideHeight[3]);
    double fenderDrag[2] = {}, fenderLift[2] = {};
    d.FenderForces(0, Setting(setup, VehicleSetup::kLeftFenderFlare), &fenderDrag[0], &fenderLift[0]);
    d.FenderForces(1, Setting(setup, VehicleSetup::kRightFenderFlare), &fenderDrag[1], &fenderLift[1]);
    const double frontWing = Setting(setup, VehicleSetup::kFrontWing), rearWing = Setting(setup, VehicleSetup::kRearWing);
    const double radiator = Setting(setup, VehicleSetup::kRadiator), brakeDuct = Setting(setup, VehicleSetup::kBrakeDuct);
    const double frontLift = d.FrontWingLift(frontWing, h);
    double frontDrag[3], rearDrag[3], bodyDrag[3];
    d.FrontWingDrag(frontWing, frontDrag);
    const double rearLift = d.RearWingLift(rearWing);
    d.RearWingDrag(rearWing, rearDrag);
    const double bodyLift = d.BodyLift(radiator, brakeDuct);
    d.BodyDrag(radiator, brakeDuct, h, bodyDrag);
    const double diffuser = d.DiffuserDownforce(h);
    draftVelocity_ = Vec3f();
    for (int axis = 0; axis < 3; ++axis) {
      drag_[axis] = static_cast<float>(frontDrag[axis] + rearDrag[axis] + bodyDrag[axis] + fenderDrag[0] + fenderDrag[1]);
    }
    drag_[3] = drag_[2];
    // The lifts count upward as positive, the diffuser's value included, so the sign is turned to
    // make downforce positive.
    const double down = -(frontLift + rearLift + bodyLift + diffuser + fenderLift[0] + fenderLift[1]);
    downforce_[0] = downforce_[1] = static_cast<float>(down);
    bodyLift_ = static_cast<float>(-(bodyLift + diffuser));
    // The undamaged wing is the whole set-up; a lost one leaves the body and diffuser.
    ResetCollisionDamage();
    double arm = 0.0;
    if (down != 0.0) {
      const double zfw = zFront + d.frontWing.center[2];
      const double zrw = zRear + d.rearWing.center[2];
      const double zb = zRear + d.body.center[2];
      const double zd = zRear + d.diffuser.center[2];
      // The z position where the combined lift acts, as a force-weighted mean. Front lift -400 at
      // -2.0 and rear lift -600 at 1.5, with nothing else, give 0.1, slightly behind the centre of
      // the coordinates. Zero downforce skips the division and leaves 0.
      arm = -(frontLift * zfw + diffuser * zd + bodyLift * zb + rearLift * zrw) / down;
    }
    // Moves the computed arm towards the description's own: a bias of 0 keeps the computed one, 1
    // replaces it.
    arm += (d.aiDownforceZArm - arm) * d.aiDownforceBias;
    pressureArm_ = static_cast<float>(arm);
  }

  // 17. Damage values and the positions of the wings and loose parts.
  damageValues_ = d.damage;
  {
    const auto place = [&](float pos[3], int part) {
      // A position of exactly zero means not given and is taken from the drawn part, if there is
      // one. The test must come before the offset is added. Passing -1 as the part skips this
      // fallback and just shifts the position.
      if (part >= 0 && pos[0] == 0.0f && pos[1] == 0.0f && pos[2] == 0.0f && gfx.GetPart(part).present) {
        const Vec3f& p = gfx.GetPart(part).offset;
        pos[0] = p.x;
        pos[1] = p.y;
        pos[2] = p.z;
      }
      pos[0] += offset.x;
      pos[1] += offset.y;
      pos[2] += offset.z;
    };
    place(damageValues_.frontWing.pos, VehicleGraphics::kPartFrontWing);
    place(damageValues_.rearWing.pos, VehicleGraphics::kPartRearWing);
    for (DamageDescription::Detachable& part : damageValues_.parts) place(part.pos, -1);
  }

  // 18. Contact state.
  Vec3f centre;
  for (const SimpleWheel& wheel : wheels_) centre += wheel.attachment * 0.25f;
  wheelCentre_ = centre;
  probeStart_ = Vec3f(static_cast<float>(d.feelerOffset[0]), static_cast<float>(d.feelerOffset[1]),
                      static_cast<float>(d.feelerOffset[2]));
  UpdateContactCentre();
  // Cleared before SetupProbes, which can set it to 1 but does not reset it.
  probesAdjusted_ = 0;

  // 19, 20. Probe points.
  SetupProbes(d);

  // 21. Exhaust, failures, per-car random number.
  exhaust_ = Vec3f((c[2].x + c[3].x) * 0.5f, -static_cast<float>(d.cgHeight), zRear) +
             Vec3f(static_cast<float>(d.engine.emission[0]), static_cast<float>(d.engine.emission[1]),
                   static_cast<float>(d.engine.emission[2]));
  sounds_.SetExhaustPoint(exhaust_);
  engineLifetime_[0] = d.engine.lifetimeAvg;
  engineLifetime_[1] = d.engine.lifetimeVar;
  brakeTemperature_[0] = brakeTemperature_[1] = GetWeather().GetAmbientTemperature() + 273.16f;
  for (float& mark : smokeMarks_) mark = 0.0f;
  // No failure of an earlier session carries into this one.
  suspensionFailed_ = gearboxStuck_ = 0;
  ScheduleFailures();
  networked_ = 0;
  carRandom_ = static_cast<uint32_t>(GetRandom().Next());
  throttleDrag_ = 0.0f;

  // 22. Top speed in wheel terms.
  const float top = gearRatios_[forwardGears_];
  // Engine speed divided by the top gear's ratio is wheel speed: 900 rad/s with a ratio of 3 gives
  // 300 rad/s.
  topSpeedWheel_ = top != 0.0f ? revLimit_ / top : 0.0f;

  // 23. The graphics' probe and undertray points.
  for (int i = 0; i < kProbes; ++i) {
    // Works on a copy, so the collision probes stay where they are. The four corners handed to the
    // graphics are pulled in by 5% across and 30% along the car.
    Vec3f p = probes_[i];
    if (i < 4) {
      p.x *= 0.95f;
      p.z *= 0.7f;
    }
    gfx.SetProbePoint(i, p);
  }
  for (int w = 0; w < kWheels; ++w) {
    const int axle = w / 2;
    const Vec3f mean((c[axle * 2].x + c[axle * 2 + 1].x) * 0.5f, -static_cast<float>(d.cgHeight),
                     (c[axle * 2].z + c[axle * 2 + 1].z) * 0.5f);
    gfx.SetUndertrayPoint(w, Vec3f(static_cast<float>(d.wheels[w].undertray[0]), static_cast<float>(d.wheels[w].undertray[1]),
                                   static_cast<float>(d.wheels[w].undertray[2])) +
                                 mean);
  }
}

// Takes each probe from the description when it is not all zero, and otherwise derives it from the
// drawn shape. The flag adjustments touch derived points alone, so described ones stay as written.
// It needs graphicsOffset_ to be final, as the results are measured from the centre of mass.
void Vehicle::SetupProbes(const VehicleDescription& d) {
  const VehicleGraphics& gfx = graphics_;
  const Vec3f& offset = graphicsOffset_;
  const Vec3f A = gfx.GetBoxLow(), B = gfx.GetBoxHigh();
  const int flags = d.feelerFlags;
  bool derived[kProbes] = {};
  for (int i = 0; i < kProbes; ++i) {
    const float* given = d.feelers[i];
    if (given[0] != 0.0f || given[1] != 0.0f || given[2] != 0.0f) {
      probes_[i] = Vec3f(given[0], given[1], given[2]) + offset;
      // The origin is the centre of mass, so y = 0 puts the point at its height.
      if (d.feelersAtCGHeight != 0 && i < 8) probes_[i].y = 0.0f;
      continue;
    }
    derived[i] = true;
    if (i < 4) {
      // Lower corners: the outermost of the body's, the wheel's and (in front) the wing's
      // extreme points.
      const bool left = (i & 1) == 0, front = i < 2;
      const Vec3f dir(left ? 1.0f : -1.0f, 0.0f, front ? -1.0f : 1.0f);
      float x = 0.0f, z = 0.0f;
      bool any = false;
      const auto take = [&](int part) {
        Vec3f p;
        if (!gfx.GetExtremePoint(part, dir, &p)) return;
        if (part != VehicleGraphics::kPartBody) p += gfx.GetPart(part).offset;
        // Each axis is maximised separately, so a corner can combine two parts. On the front left,
        // a wheel reaching x 0.9 and a wing reaching z -2.4 give the corner (0.9, -2.4). The flag
        // any makes the first point found count even if it lies on the near side of zero.
        if (!any || p.x * dir.x > x * dir.x) x = p.x;
        if (!any || p.z * dir.z > z * dir.z) z = p.z;
        any = true;
      };
      take(VehicleGraphics::kPartBody);
      // Relies on the four wheel parts being numbered consecutively in the same order as the
      // corners.
      take(VehicleGraphics::kPartWheelFL + i);
      if (front) take(VehicleGraphics::kPartFrontWing);
      probes_[i] = Vec3f(x, 0.0f, z) + offset;
    } else if (i == 4) {
      // Points 4 to 7 sit in the middle of the front, rear, right and left faces of the body's
      // box.
      probes_[i] = Vec3f(0.0f, 0.0f, A.z) + offset;
    } else if (i == 5) {
      probes_[i] = Vec3f(0.0f, 0.0f, B.z) + offset;
    } else if (i == 6) {
      probes_[i] = Vec3f(A.x, 0.0f, 0.0f) + offset;
    } else if (i == 7) {
      probes_[i] = Vec3f(B.x, 0.0f, 0.0f) + offset;
    } else if (i < 12) {
      const bool wide = (flags & 8) != 0;
      const bool leftSide = i == 8 || i == 10;
      const bool rear = i >= 10;
      // The direction points mostly upward, so the search finds high points of the body. Points 8
      // and 10 lean towards negative x, 9 and 11 towards positive x, and the last two also lean
      // backwards. Flag 8 strengthens the sideways lean from 0.1 to 0.5.
      const Vec3f dir(leftSide ? (wide ? -0.5f : -0.1f) : (wide ? 0.5f : 0.1f), 1.0f, rear ? 0.8f : (wide ? -0.1f : 0.0f));
      Vec3f p;
      if (!gfx.GetExtremePoint(VehicleGraphics::kPartBody, dir, &p)) p = Vec3f();
      if (rear) {
        Vec3f wing;
        if (gfx.GetExtremePoint(VehicleGraphics::kPartRearWing, dir, &wing)) {
          wing += gfx.GetPart(VehicleGraphics::kPartRearWing).offset;
          // Both points are compared by their reach along the search direction, so the wing
          // replaces the body's point only where it sticks out further that way.
          if (Dot(wing, dir) > Dot(p, dir)) {
            p = wing;
            probesAdjusted_ = 1;
          }
        }
      }
      probes_[i] = p + offset;
    } else {
      // Halfway between the centre of mass and the bottom of the box: an offset of -0.45 and a box
      // low of 0.05 give -0.2.
      probes_[i] = Vec3f(0.0f, (offset.y + A.y) * 0.5f, 0.0f);
    }
  }
  // The description's flags adjust the derived points.
  for (int i = 0; i < 4; ++i) {
    if (!derived[i]) continue;
    const bool left = (i & 1) == 0, front = i < 2;
    if (flags & 1) {
      // Draws the corner towards that of the bounding box, 62% box and 38% derived point. A box
      // edge at 1.0 and a point at 0.9 give 0.962.
      probes_[i].x = 0.62f * ((left ? B.x : A.x) + offset.x) + 0.38f * probes_[i].x;
      probes_[i].z = 0.62f * ((front ? A.z : B.z) + offset.z) + 0.38f * probes_[i].z;
    }
    if (flags & 2) probes_[i].y = -0.015f;
  }
  for (int i = 4; i < 8; ++i) {
    if (derived[i] && (flags & 2)) probes_[i].y -= 0.015f;
  }
  // Needs both the car's flag and the player's option. It pushes the corners and side points
  // outward, the front upper points forward and up, and the rear upper points up.
  if ((flags & 4) && GetPlayerFile().graphics.feelerAdjustments.Get()) {
    for (int i = 0; i < 4; ++i) {
      if (derived[i]) probes_[i].x += (i & 1) == 0 ? 0.06f : -0.06f;
    }
    if (derived[6]) probes_[6].x -= 0.07f;
    if (derived[7]) probes_[7].x += 0.07f;
    for (int i = 8; i < 10; ++i) {
      if (!derived[i]) continue;
      probes_[i].z -= 0.25f;
      probes_[i].y += 0.2f;
    }
    for (int i = 10; i < 12; ++i) {
      if (derived[i]) probes_[i].y += 0.4f;
    }
  }
  // Distance of the farthest probe from the origin, taken after the adjustments so that moved
  // points count too. The second value adds a margin of 0.1.
  float reach = 0.0f;
  for (const Vec3f& p : probes_) reach = std::max(reach, Length(p));
  probeReach_[0] = reach;
  probeReach_[1] = reach + 0.1f;
  SetInstanceProbes();
}
