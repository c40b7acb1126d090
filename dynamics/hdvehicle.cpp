// The full car model: its lifecycle, build, driving aids, career multipliers, aero damage
// and the operations on its multibody model.
#include "dynamics/hdvehicle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "dynamics/body_math.h"
#include "engine/math/math_routines.h"
#include "engine/util/ascii.h"
#include "player/career.h"
#include "player/plrfile.h"
#include "replay/data_logger.h"
#include "shell/call_log.h"
#include "shell/force_feedback.h"
#include "shell/game.h"
#include "shell/trace_log.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

// The settingsType value at which Build asks the career for car multipliers instead of leaving
// them at 1.
constexpr int kCareerMode = 8;
// Aero damage: per unit of damage, and the window above the as-loaded value it stays in.
constexpr double kLiftDamage = 0.23;
constexpr double kDragDamage = 0.18;
constexpr double kLiftDamageLimit = 0.25;
constexpr double kDragDamageLimit = 0.2;
// What a repair leaves at most.
constexpr double kRepairedLift = 0.06;
// Applied as an upper bound, so damage already below these amounts is left as it is by a repair.
constexpr double kRepairedDrag = 0.04;
constexpr double kRepairedRadiatorDrag = 0.1;
constexpr double kSpeedSensitiveScale = 0.925;

// Restores the precision field it found when it goes out of scope.
class DoublePrecisionScope {
 public:
  // Build holds one of these as a local, so the field is put back on its early failure returns as
  // well as on success.
  DoublePrecisionScope() : previous_(SetFpuPrecision(kFpuPrecisionDouble)) {}
  ~DoublePrecisionScope() { LoadFpuPrecision(previous_); }
  // A copy would restore the same saved field a second time, at a moment of its own.
  DoublePrecisionScope(const DoublePrecisionScope&) = delete;
  DoublePrecisionScope& operator=(const DoublePrecisionScope&) = delete;

 private:
  uint32_t previous_;
};

// Coefficients run constant, linear, square: {0.1, 0.02, 0.001} at 10 gives 0.1 + 0.2 + 0.1 = 0.4.
double Quadratic(const double c[3], double s) { return c[0] + c[1] * s + c[2] * s * s; }

// Sets a torque-table pair's second float so that the pair's sum becomes `value`.
void SetPairValue(HDVehicle::TorquePair& pair, double value) {
  // The first float stays as it is: -50 with a wanted sum of 300 stores 350. Rounding to float can
  // move the sum slightly, so ReshapeTorqueTable reads it back before scaling again.
  pair.second = static_cast<float>(value - static_cast<double>(pair.first));
}

// A description's force vectors (left, right, up, down, aft, fore) as the +x, -x, +y, -y,
// +z, -z coefficients of the body axes (x left, y up, z aft).
DirectionalDrag ToDirectionalDrag(const AeroDirectionBlock& block) {
  DirectionalDrag d;
  const double* vectors[DirectionalDrag::kDirections] = {block.left, block.right, block.up,
                                                         block.down, block.aft,   block.fore};
  for (int i = 0; i < DirectionalDrag::kDirections; ++i) std::copy(vectors[i], vectors[i] + 3, d.vectors[i]);
  std::copy(std::begin(block.rot), std::end(block.rot), d.rotation);
  return d;
}

// A wing's polynomials and their constant terms as the as-loaded copies.
void SetWingPolynomials(HDWingAero& wing, const double lift[3], const double drag[3]) {
  std::copy(lift, lift + 3, wing.lift);
  std::copy(drag, drag + 3, wing.drag);
  // Only the constant terms need a loaded copy, because damage and repair change no other
  // coefficient.
  wing.loadedLift = wing.lift[0];
  wing.loadedDrag = wing.drag[0];
}

double PairValue(const HDVehicle::TorquePair& pair) {
  return static_cast<double>(pair.first) + static_cast<double>(pair.second);
}

}  // namespace

// BindParts relies on this order: the chassis at 0, corner c's wheel at 1 + 2c and its spindle at
// 2 + 2c, then axle, tank and head at 9, 10 and 11. Moving a name means changing those indices
// too.
const char* const HDVehicle::kBodyNames[kBoundBodies] = {
    "body",      "fl_wheel",   "fl_spindle", "fr_wheel",  "fr_spindle", "rl_wheel",
    "rl_spindle", "rr_wheel", "rr_spindle", "rear_axle", "fuel_tank",  "driver_head"};

HDVehicle::HDVehicle() {
  // Made before the model, so they are still there when the model is destroyed at exit.
  GetVehicleSetup();
  GetDataLogger();
  GetForceFeedback();
  Clear();
  SetDefaults();
  Reset();
}

// Reset may still write readings into the vehicle setup and closes the data logger, which is why
// the constructor touches those objects first.
HDVehicle::~HDVehicle() { Reset(); }

VehicleSlot* HDVehicle::GetBuiltFor() const { return owner_ != nullptr ? owner_->GetOwner() : nullptr; }

// --- Lifecycle -----------------------------------------------------------------------------

void HDVehicle::Clear() {
  // The reset and aid-refresh counters are not touched here, so they keep counting across builds.
  // Defaults that are not zero come from SetDefaults, which has to run afterwards.
  time_ = 0.0;
  tickLength_ = 0.0;
  std::fill(std::begin(aids_), std::end(aids_), uint8_t{0});
  shiftAssist_ = 0;
  speedSensitiveFactor_ = 0.0;
  stepValue_ = 0;
  std::fill(std::begin(stepAccumulator_), std::end(stepAccumulator_), 0.0);
  // These point at bodies of model_, so they are dropped together with the model that is cleared
  // below.
  fuelTank_ = headBody_ = rearAxle_ = chassis_ = nullptr;
  for (HDWheel& w : wheels_) w = HDWheel();
  settingRecord_ = VehicleSetupValue();
  model_.Clear();
  reference_ = eyePoint_ = Vec3d();
  for (Vec3d& w : modelWheels_) w = Vec3d();
  floor_ = 0.0;
  defaultFrontRide_ = 0.0;
  signature_ = 0.0f;
  centreOfGravity_ = bodyOffset_ = descriptionInertia_ = Vec3d();
  steering_ = Steering();
  bodies_.reset();
  steeringEnds_[0] = steeringEnds_[1] = nullptr;
  frontWing_ = rearWing_ = HDWingAero();
  radiator_ = HDRadiatorAero();
  bodyAero_ = HDBodyAero();
  fenders_[0] = fenders_[1] = AeroElement();
  splitter_ = HDSplitterAero();
  splitterPolygon_ = nullptr;
  splitterHeight_ = 0.0;
  fenderCentres_[0] = fenderCentres_[1] = Vec3d();
  diffuserForce_ = splitterForce_ = fenderForces_[0] = fenderForces_[1] = wingForces_[0] = wingForces_[1] = Vec3d();
  springFactor_ = damperFactor_ = 1.0;
  extraDamping_[0] = extraDamping_[1] = 0.0;
  liftEstimate_ = 0.0f;
  thirdSprings_[0] = thirdSprings_[1] = DamperUnit();
  thirdSpringsActive_ = 0;
  antiRoll_[0] = antiRoll_[1] = 0.0;
  brakePressure_ = handbrakePressure_ = rearBrakeBias_ = 0.0;
  bias_ = BrakeBias();
  lastWedge_ = wedgeRate_ = trackBarBase_ = 0.0;
  torqueTable_.clear();
  // clear() alone keeps the vector's capacity; this asks for the memory back as well.
  torqueTable_.shrink_to_fit();
  maxEngineSpeed_ = 0.0;
  engineTemps_[0] = engineTemps_[1] = 0.0;
  owner_ = nullptr;
  std::fill(std::begin(external_), std::end(external_), 0.0);
  std::fill(std::begin(career_), std::end(career_), 0.0);
  brand_ = nullptr;
  compoundIndex_ = 0;
  wetGripReference_ = 0.0;
  headOffset_ = Vec3d();
  switches_ = Switches();
  engineSpeed_ = drivetrainSpeed_ = savedEngineSpeed_ = savedDrivetrainSpeed_ = 0.0;
  for (SavedWheel& w : savedWheels_) w = SavedWheel();
  forceSnapshot_.clear();
  std::fill(std::begin(aidForce_), std::end(aidForce_), 0.0);
  controls_ = ControlInputs();
  steeringTarget_[0] = steeringTarget_[1] = steeringArm_[0] = steeringArm_[1] = 0.0;
  steeringRest_[0] = steeringRest_[1] = Vec3d();
  linkage_[0] = linkage_[1] = SteeringLinkage();
  rackForce_ = 0.0;
  for (Corner& c : corners_) c = Corner();
  scrapeForce_ = 0.0;
  spark_ = Spark();
  aeroRide_[0] = aeroRide_[1] = 0.0;
  bodyAeroForce_ = Vec3d();
  fuel_ = 0.0;
  tankMount_ = frameOrigin_ = wind_ = Vec3d();
  tankRate_ = tankDamping_ = 0.0;
  inPit_ = false;
  pitState_ = 0;
  lastTickSteps_.clear();
  scriptedFactors_.clear();
  scriptedNext_ = 0;
}

void HDVehicle::SetDefaults() {
  // Runs after Clear, which has replaced each wheel with a blank one. That also zeroed the corner
  // numbers, so they are written again here along with the temperatures, brake thickness and
  // pressure.
  engineTemps_[0] = engineTemps_[1] = kDefaultTemperature;
  for (int i = 0; i < kWheels; ++i) {
    HDWheel& w = wheels_[i];
    w.corner = i;
    w.brakeTemp = kDefaultTemperature;
    w.brakeThickness = kDefaultBrakeThickness;
    for (double& t : w.treadTemps) t = kDefaultTemperature;
    w.pressure = kDefaultPressure;
  }
}

void HDVehicle::Reset() {
  // Only a built model has readings of its own: handing a cleared model's defaults over
  // would wipe the readings an earlier reset gave the garage.
  if (IsBuilt()) {
    // The readings are copied out before Clear wipes the wheels and engine temperatures, and are
    // narrowed to float on the way.
    VehicleSetup& setup = GetVehicleSetup();
    for (int i = 0; i < kWheels; ++i) {
      const HDWheel& w = wheels_[i];
      setup.brakeTemperature[i] = static_cast<float>(w.brakeTemp);
      setup.brakeSecond[i] = static_cast<float>(w.brakeThickness);
      for (int k = 0; k < 3; ++k) setup.tyreTemperatures[i][k] = static_cast<float>(w.treadTemps[k]);
      setup.tyrePressure[i] = static_cast<float>(w.pressure);
    }
    setup.readingTemperatures[0] = static_cast<float>(engineTemps_[0]);
    setup.readingTemperatures[1] = static_cast<float>(engineTemps_[1]);
  }
  GetDataLogger().Close();
  // The head was built on a body of the model, so it is reset before Clear drops that model.
  head_.Reset();
  Clear();
  SetDefaults();
  ++resets_;
}

// --- Build -------------------------------------------------------------------------------

bool HDVehicle::Build(Vehicle& owner) {
  // Gathers the file names and eye point for the other overload. A missing slot or definition
  // becomes an empty name, and a missing eye point the zero vector, so null never reaches the
  // loader from here.
  const VehicleSlot* slot = owner.GetOwner();
  const VehicleDefinition* definition =
      slot != nullptr ? GetVehicleList().GetDefinition(slot->GetDefinitionIndex()) : nullptr;
  const float* eye = definition != nullptr ? definition->eyePoint : nullptr;
  return Build(owner, definition != nullptr ? definition->physicsFile.c_str() : "",
               slot != nullptr ? slot->GetSetupFile() : "",
               definition != nullptr ? definition->headPhysicsFile.c_str() : "",
               eye != nullptr ? Vec3d{eye[0], eye[1], eye[2]} : Vec3d());
}

// Loads the car's description, then the setup over it, binds the model's bodies, places them, and
// fits engine and wheels before the first step is prepared. When binding or wheel setup fails, the
// model is reset and false returned, so a partly built car is never left behind.
bool HDVehicle::Build(Vehicle& owner, const char* physicsFile, const char* setupFile, const char* headFile,
                      const Vec3d& eyePoint) {
  // Resetting first hands the previous car's readings over before its model is replaced.
  if (IsBuilt()) Reset();
  owner_ = &owner;
  const DoublePrecisionScope precision;
  LogCall("HDVehicle::BuildSettings");

  const PlayerFile& profile = GetPlayerFile();
  const int halfRate = profile.drivingAids.halfRate.Get() != 0 ? 1 : 0;
  // The half-rate option shifts the tick rate right by one: a rate of 400 would become 200, with a
  // tick of 0.005 s.
  const int rate = kTickRate >> halfRate;
  time_ = 0.0;
  tickLength_ = 1.0 / rate;
  // The gains k squared and 2k are the stiffness and damping of a critically damped correction,
  // which closes an error without overshoot. They follow the tick rate: 400 ticks give k = 320 and
  // gains of 102400 and 640.
  const double k = 0.8 * rate;
  GetMultiBodyGains() = {k * k, 2.0 * k};

  LogCall("HDVehicle::CareerMultipliers");
  std::fill(std::begin(career_), std::end(career_), 1.0);
  float supplied[Career::kCarMultipliers];
  // When the career supplies nothing, the multipliers keep the neutral 1 filled in above, and the
  // supplied array is not read.
  if (profile.game.settingsType.Get() == kCareerMode && GetCareer().GetCarMultipliers(supplied)) {
    for (int i = 0; i < kCareerMultipliers; ++i) career_[i] = static_cast<double>(supplied[i]);
  }

  VehicleSetup setup;
  VehicleDescription description;
  LogCall("HDVehicle::ReadFiles");
  // The vehicle file goes first so that the setup file, loaded into the same objects, can change
  // its values.
  description.Load(physicsFile != nullptr ? physicsFile : "", setup, VehicleDescription::kVehicleFile);
  // The car's own front ride height (before a setup changes it) places its meshes' floor.
  defaultFrontRide_ = setup.Wheel(0, VehicleSetup::kRideHeight).Value();
  description.Load(setupFile != nullptr ? setupFile : "", setup, VehicleDescription::kSetupFile);

  LogCall("HDVehicle::BindParts");
  if (!BindParts(description.physicalModelFile.CStr())) {
    owner_ = nullptr;  // nothing of this build goes to the garage
    Reset();
    return false;
  }
  // The placement puts the chassis reference point on the car's centre of gravity.
  LogCall("HDVehicle::Assemble");
  Assemble(setup, description);
  BuildTorqueTable(description, setup);
  LogCall("HDVehicle::SetupWheels");
  if (!SetupWheels(setup, description)) {
    // Cleared before Reset for the same reason as in the binding failure above.
    owner_ = nullptr;
    Reset();
    return false;
  }
  PrepareStep(setup, description);
  LogCall("HDVehicle::RefreshDrivingAids");
  RefreshDrivingAids();
  LogCall("HDVehicle::PlaceHead");
  // Comes after Assemble because the head is posed from the chassis's position and orientation.
  PlaceHead(headFile, eyePoint);
  return true;
}

void HDVehicle::PlaceHead(const char* headFile, const Vec3d& eyePoint) {
  // The head rests at the eye point, posed with the chassis.
  const Vec3d rest = eyePoint_ + eyePoint;
  // A model without a head body skips the posing, but the head is still built and settled, and its
  // offset still goes to the graphics.
  if (headBody_ != nullptr) {
    Vec3d angles;
    body_math::MatrixToAngles(chassis_->orientation, angles);
    headBody_->position = BodyToWorld(*chassis_, rest);
    headBody_->SetOrientation(angles);
  }
  head_.Build(headBody_, headFile != nullptr ? headFile : "", rest, Vec3d());
  head_.Settle(*chassis_, &headOffset_);
  if (owner_ != nullptr) {
    owner_->GetGraphics().SetHeadOffset(Vec3f(static_cast<float>(headOffset_.x), static_cast<float>(headOffset_.y),
                                              static_cast<float>(headOffset_.z)));
  }
}

// Only the chassis and the four wheels are required. Spindles, rear axle, fuel tank, head and
// steering bars may be absent and then stay null, so users of those pointers must test them.
bool HDVehicle::BindParts(const char* modelFile) {
  if (model_.Load(modelFile) != 0) {
    TRACE(1, "Could not load physical model \"%s\"", modelFile);
    return false;
  }
  const int count = model_.GetBodyCount();
  // The array only lists the bodies; they belong to model_, so it must not be used after the model
  // is cleared.
  bodies_ = std::make_unique<PhysicsBody*[]>(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) bodies_[i] = model_.GetBody(i);

  PhysicsBody* found[kBoundBodies];
  for (int i = 0; i < kBoundBodies; ++i) found[i] = model_.FindBody(kBodyNames[i]);
  chassis_ = found[0];
  for (int c = 0; c < kWheels; ++c) {
    // For corner 3 this takes entries 7 and 8, rr_wheel and rr_spindle.
    wheels_[c].wheelBody = found[1 + 2 * c];
    wheels_[c].spindleBody = found[2 + 2 * c];
  }
  rearAxle_ = found[9];
  // The model file is drawn in the car frame: its origin is the eye point's reference.
  if (chassis_ != nullptr) eyePoint_ = WorldToBody(*chassis_, Vec3d());
  fuelTank_ = found[10];
  headBody_ = found[11];
  for (int i = 0; i < 5; ++i) {
    // Maps 0 to the chassis and 1 to 4 to the wheels at 1, 3, 5 and 7, stepping over the spindles.
    if (found[i == 0 ? 0 : 2 * i - 1] == nullptr) {
      TRACE(1, "Physical model \"%s\" has no body \"%s\"", modelFile, kBodyNames[i == 0 ? 0 : 2 * i - 1]);
      return false;
    }
  }
  const char* steering[2] = {"fl_steering", "fr_steering"};
  for (int side = 0; side < 2; ++side) {
    MultiBodyBar* bar = model_.FindBar(steering[side]);
    if (bar == nullptr) continue;
    // Either end of the bar may be the one on the chassis, so both are tried. If neither is, that
    // side's steering end stays null.
    if (bar->posBody == chassis_) steeringEnds_[side] = bar->posPoint;
    else if (bar->negBody == chassis_) steeringEnds_[side] = bar->negPoint;
  }
  return true;
}

// A car with a live rear axle, tank and head counts 4 + 4 wheels + 2 front spindles = 10.
int HDVehicle::GetBoundBodyCount() const {
  if (!IsBuilt()) return 0;
  int n = 0;
  for (const PhysicsBody* b : {chassis_, rearAxle_, fuelTank_, headBody_}) n += b != nullptr;
  for (const HDWheel& w : wheels_) n += (w.wheelBody != nullptr) + (w.spindleBody != nullptr);
  return n;
}

// Checks brand, compound and curves before storing anything, so on failure the brand, the compound
// index and the wheels are as they were.
bool HDVehicle::FitTyres(const VehicleDescription& description, const VehicleSetup& setup) {
  const TireBrand* brand = GetTireManager().FindBrand(description.tireBrand);
  if (brand == nullptr) {
    HD_TRACE_OUTSIDE_FRAME("*.hdv file references unknown tire compound \"%s\"", description.tireBrand);
    return false;
  }
  const int index = setup.general[VehicleSetup::kTireCompound].index;
  if (brand->GetCompound(index) == nullptr) {
    char name[96];
    std::snprintf(name, sizeof name, "%s:%d", description.tireBrand, index);
    HD_TRACE_OUTSIDE_FRAME("*.hdv file references unknown tire compound \"%s\"", name);
    return false;
  }
  // Every wheel's three curves must exist and have segments: the contact force evaluates
  // them on every tick.
  auto usable = [brand](const char* name) {
    for (const SlipCurve& c : brand->curves) {
      // The first curve whose name matches, ignoring case, decides. If it has no segments the name
      // is unusable, even if a later curve shares it.
      if (AsciiEqualNoCase(c.name.c_str(), name)) return c.GetSegmentCount() > 0;
    }
    return false;
  };
  for (const TireWheelData& t : brand->GetCompound(index)->wheels) {
    if (!usable(t.latCurve) || !usable(t.brakingCurve) || !usable(t.tractiveCurve)) {
      HD_TRACE_OUTSIDE_FRAME("Could not find one of tire slip curves %s/%s/%s", t.latCurve, t.brakingCurve,
                             t.tractiveCurve);
      return false;
    }
  }
  brand_ = brand;
  compoundIndex_ = index;
  for (int i = 0; i < kWheels; ++i) {
    // The pressure must be stored before InitTire, because the fit derives spring rate and
    // pressure per kelvin from it.
    wheels_[i].setPressure = setup.Wheel(i, VehicleSetup::kPressure).Value();
    InitTire(i);
  }
  return true;
}

void HDVehicle::InitTire(int wheel) {
  // Puts a new tyre of the remembered compound on one wheel at that wheel's set pressure, so its
  // temperatures and tread state start afresh. Before FitTyres has chosen a brand it does nothing.
  // Each fit writes the shared wet-grip reference again, so the last wheel fitted decides it.
  if (brand_ == nullptr || wheel < 0 || wheel >= kWheels) return;
  FitTire(wheels_[wheel], *brand_, compoundIndex_, wheel, career_[kGrip], &wetGripReference_);
}

void HDVehicle::SetWheelValue(int wheel, int kind, double value) {
  if (!IsBuilt() || wheel < 0 || wheel >= kWheels) return;
  // Stores the cold pressure only. The current pressure and spring rate stay as they are until
  // InitTire fits the wheel again.
  if (kind == kWheelSetPressure) wheels_[wheel].setPressure = value;
}

void HDVehicle::BuildTorqueTable(const VehicleDescription& description, const VehicleSetup& setup) {
  const EngineDescription& engine = description.engine;
  const VehicleSetupValue& revLimit = setup.general[VehicleSetup::kRevLimit];
  // The setup's rev limit comes first. If it has no steps or is not positive, the speed of the
  // last torque point is used instead.
  double maximum = revLimit.count > 0 ? revLimit.Value() : 0.0;
  if (!(maximum > 0.0) && !engine.torque.empty()) maximum = engine.torque.back().speed;
  std::vector<TorquePair> table;
  if (maximum > 0.0 && std::isfinite(maximum) && !engine.torque.empty()) {
    // Entries up to the first one past the maximum engine speed.
    const int count = static_cast<int>(std::min(maximum / kTorqueStep, 65536.0)) + 2;
    // A maximum of 7.5 steps gives 7 + 2 = 9 entries, speeds 0 to 8 steps. The cap on the step
    // count bounds the table's size when the maximum is huge.
    table.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      double closed = 0.0, open = 0.0;
      engine.LookupTorque(i * kTorqueStep, &closed, &open);
      // The second float holds the rise from closed to open throttle, so the pair's sum is the
      // open-throttle torque.
      table[i] = {static_cast<float>(closed), static_cast<float>(open - closed)};
    }
  }
  SetTorqueTable(std::move(table), maximum > 0.0 ? maximum : 0.0);
}

void HDVehicle::SetTorqueTable(std::vector<TorquePair> table, double maxEngineSpeed) {
  torqueTable_ = std::move(table);
  maxEngineSpeed_ = maxEngineSpeed;
  // The speed of the last entry: nine entries reach 8 steps. The empty case is handled apart
  // because size() - 1 would wrap round to a huge number.
  power_.lookupCap = torqueTable_.empty() ? 0.0 : static_cast<double>(torqueTable_.size() - 1) * kTorqueStep;
}

// --- Aerodynamics ----------------------------------------------------------------------------

void HDVehicle::SetupAero(const VehicleSetup& setup, const VehicleDescription& description) {
  // Turns the description's aero blocks into the working records and applies the setup's
  // positions. Wings, body and radiator start from blank records, so damage from an earlier car
  // cannot carry over.
  for (int side = 0; side < 2; ++side) {
    fenders_[side].Setup(description.fenders[side]);
    const double* c = description.fenders[side].center;
    fenderCentres_[side] = {c[0], c[1], c[2]};
    // Adding the side works only while the right flare's setting id directly follows the left's.
    fenders_[side].ApplySetting(setup.general[VehicleSetup::kLeftFenderFlare + side].Value());
  }

  const FrontWingDescription& fw = description.frontWing;
  frontWing_ = HDWingAero();
  frontWing_.present = fw.present;
  frontWing_.maxHeight = fw.maxHeight;
  frontWing_.liftHeight = fw.liftHeight;
  frontWing_.yaw.Setup(fw.liftSideways, fw.liftPeakYaw[0], fw.liftPeakYaw[1]);
  frontWing_.directional = ToDirectionalDrag(fw.directions);
  frontWing_.centre = {fw.center[0], fw.center[1], fw.center[2]};
  SetWingPolynomials(frontWing_, fw.lift, fw.drag);
  // Must follow SetWingPolynomials, since the current lift and drag are evaluated from the
  // coefficients just copied.
  SetFrontWing(setup.general[VehicleSetup::kFrontWing].Value());

  const RearWingDescription& rw = description.rearWing;
  rearWing_ = HDWingAero();
  rearWing_.present = rw.present;
  rearWing_.yaw.Setup(rw.liftSideways, rw.liftPeakYaw[0], rw.liftPeakYaw[1]);
  rearWing_.directional = ToDirectionalDrag(rw.directions);
  rearWing_.centre = {rw.center[0], rw.center[1], rw.center[2]};
  SetWingPolynomials(rearWing_, rw.lift, rw.drag);
  SetRearWing(setup.general[VehicleSetup::kRearWing].Value());

  const BodyAeroDescription& body = description.body;
  bodyAero_ = HDBodyAero();
  bodyAero_.directional = ToDirectionalDrag(body.directions);
  bodyAero_.centre = {body.center[0], body.center[1], body.center[2]};
  bodyAero_.dragBase = body.dragBase;
  bodyAero_.dragHeight = body.dragHeightAvg;
  bodyAero_.dragRake = body.dragHeightDiff;
  bodyAero_.maxHeight = body.maxHeight;

  const double duct = setup.general[VehicleSetup::kBrakeDuct].Value();
  const VehicleSetupValue& opening = setup.general[VehicleSetup::kRadiator];
  radiator_ = HDRadiatorAero();
  // The brake duct's share depends on the duct setting alone, so it forms the base. The radiator
  // opening adds its own share on top in SetRadiator.
  radiator_.dragBase = duct * description.brakeDuctDrag;
  radiator_.dragRate = description.radiatorDrag;
  radiator_.liftBase = duct * description.brakeDuctLift;
  radiator_.liftRate = description.radiatorLift;
  radiator_.thirdBase = description.engine.radiatorCooling[0];
  radiator_.thirdRate = description.engine.radiatorCooling[1];
  // Taken from the bases before any damage; RepairAeroDamage and GetAeroDamage measure from these
  // copies.
  radiator_.loadedDrag = radiator_.dragBase;
  radiator_.loadedLift = radiator_.liftBase;
  // The top of the setting's range: minimum 0, step 1 and 5 positions give 4. With no positions it
  // falls back to the minimum rather than going a step below.
  radiator_.maximum = opening.minimum + opening.step * std::max(opening.count - 1, 0);
  SetRadiator(opening.Value());

  const DiffuserDescription& d = description.diffuser;
  bodyAero_.diffuserPresent = d.present;
  std::copy(std::begin(d.base), std::end(d.base), bodyAero_.diffuserBase);
  bodyAero_.diffuserBaseLimit = d.baseLimit;
  bodyAero_.diffuserFrontHeight = d.frontHeight;
  bodyAero_.diffuserFrontCoefficient = d.frontHeight;
  std::copy(std::begin(d.rake), std::end(d.rake), bodyAero_.diffuserRake);
  bodyAero_.diffuserRakeLimit = d.rakeLimit;
  bodyAero_.diffuserRakeExtra = d.rakeExtra;
  const double h = d.frontHeight;
  // With these two factors, -x * x / (h * h) + 2 * x / h climbs from 0 at x = 0 to its peak of 1
  // at x = h. A height of 0.05 gives -400 and 40. A height of zero or less leaves the shape at its
  // defaults and avoids the division.
  if (h > 0.0) {
    bodyAero_.diffuserShape[0] = h;
    bodyAero_.diffuserShape[1] = -1.0 / (h * h);
    bodyAero_.diffuserShape[2] = 2.0 / h;
  }
  bodyAero_.diffuserYaw.Setup(d.sideways, d.peakYaw[0], d.peakYaw[1]);
  bodyAero_.diffuserCentre = {d.center[0], d.center[1], d.center[2]};
}

void HDVehicle::ApplySetting(int id, double value) {
  if (!IsBuilt()) return;
  // Changes one setting on the built car without a rebuild. Ids not listed here are ignored, so a
  // change to them needs another route.
  switch (id) {
    case VehicleSetup::kWedge: SetWedge(value); break;
    case VehicleSetup::kLeftFenderFlare: fenders_[0].ApplySetting(value); break;
    case VehicleSetup::kRightFenderFlare: fenders_[1].ApplySetting(value); break;
    case VehicleSetup::kRightTrackBar: SetTrackBar(value); break;
    case VehicleSetup::kFrontWing: SetFrontWing(value); break;
    case VehicleSetup::kRearWing: SetRearWing(value); break;
    case VehicleSetup::kRadiator: SetRadiator(value); break;
    default: break;
  }
}

void HDVehicle::SetWedge(double value) {
  if (!IsBuilt()) return;
  // Only the change since the last call moves the spring of wheel 2, the rear left: from 2 to 5 at
  // a rate of 0.001 adds 0.003. Repeating a value therefore adds nothing, as long as lastWedge_
  // stays in step.
  wheels_[2].suspension.referenceTravel += (value - lastWedge_) * wedgeRate_;
  lastWedge_ = value;
}

// Returns the first joint that ties chassis and rear axle, whichever is the positive side. Joints
// lacking either point are passed over, because SetTrackBar dereferences both.
MultiBodyJoint* HDVehicle::FindTrackBarJoint() {
  if (!IsBuilt() || rearAxle_ == nullptr) return nullptr;
  for (int i = 0; i < model_.GetJointCount(); ++i) {
    MultiBodyJoint* j = model_.GetJoint(i);
    if (j->posPoint == nullptr || j->negPoint == nullptr) continue;
    if ((j->posBody == chassis_ && j->negBody == rearAxle_) || (j->posBody == rearAxle_ && j->negBody == chassis_)) return j;
  }
  return nullptr;
}

void HDVehicle::SetTrackBar(double value) {
  MultiBodyJoint* joint = FindTrackBarJoint();
  if (joint == nullptr) return;
  const bool bodyPositive = joint->posBody == chassis_;
  JointPoint* bodySide = bodyPositive ? joint->posPoint : joint->negPoint;
  JointPoint* axleSide = bodyPositive ? joint->negPoint : joint->posPoint;
  // The body-side point moves to its new height; the axle's point is taken where it now is.
  bodySide->local.y = value + trackBarBase_;
  bodySide->arm = MatrixTimes(chassis_->orientation, bodySide->local);
  // The joint's world position follows from the moved body-side point and has to be ready before
  // the axle side is worked out from it.
  joint->position = chassis_->position + bodySide->arm;
  // Recomputing the axle's local point makes both ends meet at the same world position, so the
  // change opens no gap for the joint to pull shut.
  axleSide->local = WorldToBody(*rearAxle_, joint->position);
  axleSide->arm = joint->position - rearAxle_->position;
}

void HDVehicle::SetFrontWing(double value) {
  // The setting is remembered so that damage and repair can evaluate the wing again at the same
  // position.
  frontWing_.setting = value;
  frontWing_.currentLift = Quadratic(frontWing_.lift, value);
  frontWing_.currentDrag = Quadratic(frontWing_.drag, value);
}

void HDVehicle::SetRearWing(double value) {
  rearWing_.setting = value;
  rearWing_.currentLift = Quadratic(rearWing_.lift, value);
  rearWing_.currentDrag = Quadratic(rearWing_.drag, value);
}

void HDVehicle::SetRadiator(double value) {
  radiator_.setting = value;
  // A base of 0.02 and a rate of 0.01 at setting 3 give a drag of 0.05.
  radiator_.currentDrag = radiator_.dragBase + value * radiator_.dragRate;
  radiator_.currentLift = radiator_.liftBase + value * radiator_.liftRate;
  radiator_.currentThird = radiator_.thirdBase + value * radiator_.thirdRate;
}

void HDVehicle::DamageWing(HDWingAero& wing, double amount) {
  // The lower bound keeps a negative amount from taking the wing below its loaded value. Only the
  // constant term moves, so the caller must set the wing again to refresh the current lift and
  // drag.
  wing.lift[0] = std::clamp(wing.lift[0] + kLiftDamage * amount, wing.loadedLift, wing.loadedLift + kLiftDamageLimit);
  wing.drag[0] = std::clamp(wing.drag[0] + kDragDamage * amount, wing.loadedDrag, wing.loadedDrag + kDragDamageLimit);
}

void HDVehicle::AddAeroDamageA(float amount) {
  if (!IsBuilt()) return;
  DamageWing(frontWing_, static_cast<double>(amount));
  // The setting itself is unchanged; this carries the shifted constant terms into the current
  // values.
  SetFrontWing(frontWing_.setting);
}

void HDVehicle::AddAeroDamageB(float amount) {
  if (!IsBuilt()) return;
  DamageWing(rearWing_, static_cast<double>(amount));
  SetRearWing(rearWing_.setting);
}

void HDVehicle::RepairAeroDamage() {
  if (!IsBuilt()) return;
  // Taking the smaller value means a repair can only lower damage: 0.25 of added lift drops to
  // 0.06, while 0.03 stays.
  for (HDWingAero* w : {&frontWing_, &rearWing_}) {
    w->lift[0] = std::min(w->lift[0], w->loadedLift + kRepairedLift);
    w->drag[0] = std::min(w->drag[0], w->loadedDrag + kRepairedDrag);
  }
  radiator_.liftBase = std::min(radiator_.liftBase, radiator_.loadedLift + kRepairedLift);
  radiator_.dragBase = std::min(radiator_.dragBase, radiator_.loadedDrag + kRepairedRadiatorDrag);
  // The repaired terms take effect only once the current values are worked out again from them.
  SetFrontWing(frontWing_.setting);
  SetRearWing(rearWing_.setting);
  SetRadiator(radiator_.setting);
}

double HDVehicle::GetAeroDamage() const {
  if (!IsBuilt()) return 0.0;
  // Adds lift and drag excess over the loaded values for both wings and the radiator. Two wings at
  // their limits contribute 2 * (0.25 + 0.2) = 0.9. Right after a repair the total is at most 0.2
  // for the wings plus 0.16 for the radiator.
  return (frontWing_.lift[0] - frontWing_.loadedLift) + (frontWing_.drag[0] - frontWing_.loadedDrag) +
         (rearWing_.lift[0] - rearWing_.loadedLift) + (rearWing_.drag[0] - rearWing_.loadedDrag) +
         (radiator_.liftBase - radiator_.loadedLift) + (radiator_.dragBase - radiator_.loadedDrag);
}

double HDVehicle::GetWheelDamage() const {
  if (!IsBuilt()) return 0.0;
  double largest = wheels_[0].damage;
  // The worst wheel counts, not the sum of the four.
  for (const HDWheel& w : wheels_) largest = std::max(largest, w.damage);
  return largest;
}

// --- Career multipliers -------------------------------------------------------------------

void HDVehicle::ApplyCareerMultipliers() {
  // Scales the stored coefficients in place, so it should run once per build; a second call would
  // multiply again. Multipliers of exactly 1 skip the work and leave the values bit for bit as
  // loaded.
  if (!IsBuilt()) return;
  const double drag = career_[kDrag], down = career_[kDownforce];
  if (drag != 1.0 || down != 1.0) {
    // Lift terms (and the as-loaded copies damage is measured from) times the downforce
    // multiplier, drag terms over the drag multiplier.
    auto lift = [down](double& v) { v *= down; };
    // Drag is divided, so a multiplier above 1 is a gain: 1.25 turns a drag of 0.5 into 0.4.
    auto dragTerm = [drag](double& v) { v /= drag; };
    for (HDWingAero* w : {&frontWing_, &rearWing_}) {
      for (double& v : w->lift) lift(v);
      lift(w->currentLift);
      // The loaded copy is scaled along with the coefficient; otherwise the change would show up
      // as damage in GetAeroDamage.
      lift(w->loadedLift);
      for (double& v : w->drag) dragTerm(v);
      dragTerm(w->currentDrag);
      dragTerm(w->loadedDrag);
    }
    for (double* v : {&radiator_.liftBase, &radiator_.liftRate, &radiator_.currentLift, &radiator_.loadedLift}) lift(*v);
    for (double* v : {&radiator_.dragBase, &radiator_.dragRate, &radiator_.currentDrag, &radiator_.loadedDrag})
      dragTerm(*v);
    for (double& v : bodyAero_.diffuserBase) lift(v);
    for (double& v : bodyAero_.diffuserRake) lift(v);
    lift(bodyAero_.diffuserFrontCoefficient);
    for (double* v : {&bodyAero_.dragBase, &bodyAero_.dragHeight, &bodyAero_.dragRake}) dragTerm(*v);
    for (AeroElement& f : fenders_) f.Scale(drag, down);
  }
  if (career_[kTorqueShape] != 1.0 || career_[kRevRange] != 1.0) ReshapeTorqueTable();
}

void HDVehicle::ReshapeTorqueTable() {
  // The speed of the largest power; without any positive power there is nothing to shape.
  double peakPower = 0.0, peakSpeed = 0.0;
  // Power here is torque times table speed, good enough for finding the peak because a constant
  // factor would not move it. The strict comparison keeps the lowest speed among equal peaks.
  for (size_t i = 0; i < torqueTable_.size(); ++i) {
    const double speed = static_cast<double>(i) * kTorqueStep;
    const double power = PairValue(torqueTable_[i]) * speed;
    if (power > peakPower) {
      peakPower = power;
      peakSpeed = speed;
    }
  }
  if (!(peakSpeed > 0.0)) return;
  const double shape = career_[kTorqueShape] - 1.0, range = career_[kRevRange] - 1.0;
  for (size_t i = 0; i < torqueTable_.size(); ++i) {
    TorquePair& pair = torqueTable_[i];
    double value = PairValue(pair);
    // Entries without positive open-throttle torque are left alone.
    if (!(value > 0.0)) continue;
    const double speed = static_cast<double>(i) * kTorqueStep;
    const double x = speed / peakSpeed;
    // The weight is 1 at rest and 0 at the power peak. At half the peak speed it is 1 - 0.0625 =
    // 0.9375, so a shape multiplier of 1.1 raises torque by about 9.4 percent. Past the peak it is
    // negative and the step is skipped.
    const double w = 1.0 - x * x * x * x;
    if (w > 0.0) {
      SetPairValue(pair, value * (shape * w + 1.0));
      value = PairValue(pair);
    }
    // Grows in proportion to speed and reaches the full multiplier at the maximum: 1.1 gives 1.05
    // at half the maximum speed. It works on the value already shaped above.
    if (maxEngineSpeed_ > 0.0) SetPairValue(pair, value * (range * (speed / maxEngineSpeed_) + 1.0));
  }
}

// --- Driving aids ----------------------------------------------------------------------------

void HDVehicle::RefreshDrivingAids() {
  // Counted before the built test, so calls made without a car are included.
  ++counts_.aidRefreshes;
  if (!IsBuilt()) return;
  const PlayerFile& profile = GetPlayerFile();
  for (int i = 0; i < kAids; ++i) {
    // An aid that is not allowed reads as 0 whatever the profile asks for.
    aids_[i] = profile.IsDrivingAidAllowed(i) ? static_cast<uint8_t>(profile.GetDrivingAid(i)) : uint8_t{0};
  }
  // Runs after the loop because it overrides it: stability control or brake help forces the
  // antilock level to 2, even where the loop had just cleared it.
  if (aids_[kStabilityControl] != 0 || aids_[kBrakeHelp] != 0) aids_[kAntilockBrakes] = 2;
  // A nonzero shift mode brings the automatic clutch with it, whatever the profile's own clutch
  // choice.
  if (aids_[kShiftMode] != 0) aids_[kAutoClutch] = 1;
  const auto& d = profile.drivingAids;
  // The two options are summed into one value, which can be told apart only while their constants
  // are separate bits.
  shiftAssist_ = (d.autoLift.Get() ? kAutoLift : 0) + (d.autoBlip.Get() ? kAutoBlip : 0);
  speedSensitiveFactor_ = static_cast<double>(d.speedSensitiveSteering.Get()) * kSpeedSensitiveScale;
}

// --- Motion ----------------------------------------------------------------------------------

void HDVehicle::StopMotion() {
  if (!IsBuilt()) return;
  for (int i = 0; i < model_.GetBodyCount(); ++i) {
    PhysicsBody* b = model_.GetBody(i);
    // Velocity, angular velocity and angular momentum are stored separately, so each must be
    // zeroed; leaving the momentum would keep the body's rotation alive.
    b->velocity = Vec3d();
    b->angularVelocity = Vec3d();
    b->angularMomentum = Vec3d();
  }
  for (HDWheel& w : wheels_) w.spin = 0.0;
  // Forces gathered but not yet used are dropped too, or they could push the car after it has been
  // stopped.
  std::fill(std::begin(stepAccumulator_), std::end(stepAccumulator_), 0.0);
  std::fill(std::begin(external_), std::end(external_), 0.0);
}

void HDVehicle::Teleport(const Vec3d& position, const Mat3d& orientation) {
  if (!IsBuilt()) return;
  Vec3d angles;
  body_math::MatrixToAngles(orientation, angles);
  // The given position is where the reference point must land, so its rotated offset is taken off
  // to get the chassis position. With the car level and the reference 0.2 above the chassis, a
  // target height of 1.0 puts the chassis at 0.8.
  model_.MoveBodies(chassis_, position - MatrixTimes(orientation, reference_), angles, false);
  stepValue_ = 0;
  // Contact heights from the old place mean nothing at the new one, so they are replaced by a
  // value below any finite ground height.
  for (HDWheel& w : wheels_) w.lastContactHeight[0] = w.lastContactHeight[1] = -DBL_MAX;
}

Vec3d HDVehicle::GetSlipstreamVelocity() const {
  // With no owner there is no draft to ask for, and the answer is zero velocity.
  if (owner_ == nullptr) return Vec3d();
  const Vec3f& v = owner_->GetDraftVelocity();
  return Vec3d(v.x, v.y, v.z);
}

void HDVehicle::MoveBy(const Vec3d& offset) {
  if (!IsBuilt()) return;
  Vec3d angles;
  // MoveBodies takes a full pose, so the present attitude is converted to angles and passed back
  // while only the position shifts.
  body_math::MatrixToAngles(chassis_->orientation, angles);
  model_.MoveBodies(chassis_, chassis_->position + offset, angles, false);
}

void HDVehicle::AddExternalForce(const Vec3d& point, const Vec3d& force) {
  if (!IsBuilt()) return;
  // The torque is taken about the chassis position. An upward force of 1000 applied 2 behind it
  // gives a torque of -2000 about x.
  const Vec3d torque = Cross(point - chassis_->position, force);
  const double f[3] = {force.x, force.y, force.z};
  const double t[3] = {torque.x, torque.y, torque.z};
  for (int i = 0; i < 3; ++i) {
    // Forces go in slots 0 to 2 and torques in 3 to 5. They are added, so several pushes before
    // the next use combine.
    external_[i] += f[i];
    external_[3 + i] += t[i];
  }
  GetForceFeedback().AddImpulse(f, t);
}

void HDVehicle::DetachWheel(int corner) {
  if (!IsBuilt() || corner < 0 || corner >= kWheels) return;
  HDWheel& w = wheels_[corner];
  // The constraints below are flagged off, not removed from the model, and a second call only sets
  // the same flags again.
  w.detached = 1;
  if (w.spindleBody == nullptr) {
    if (w.wheelBody == nullptr || rearAxle_ == nullptr) return;
    auto ties = [&](const PhysicsBody* a, const PhysicsBody* b) {
      // The two bodies may be stored in either order, so both are accepted.
      return (a == w.wheelBody && b == rearAxle_) || (a == rearAxle_ && b == w.wheelBody);
    };
    for (int i = 0; i < model_.GetJointCount(); ++i) {
      MultiBodyJoint* j = model_.GetJoint(i);
      if (ties(j->posBody, j->negBody)) j->flags |= kConstraintDisabled;
    }
    for (int i = 0; i < model_.GetHingeCount(); ++i) {
      MultiBodyHinge* h = model_.GetHinge(i);
      if (ties(h->posBody, h->negBody)) h->flags |= kConstraintDisabled;
    }
    return;
  }
  // Here the bars holding the spindle are cut and the wheel's own link to the spindle is left, so
  // wheel and spindle come away together.
  w.spindleDetached = 1;
  for (int i = 0; i < model_.GetBarCount(); ++i) {
    MultiBodyBar* bar = model_.GetBar(i);
    if (bar->posBody == w.spindleBody || bar->negBody == w.spindleBody) bar->flags |= kConstraintDisabled;
  }
}

void HDVehicle::AlignWheelBody(int corner, PhysicsBody* parent) {
  if (!IsBuilt() || corner < 0 || corner >= kWheels) return;
  HDWheel& w = wheels_[corner];
  PhysicsBody* wheel = w.wheelBody;
  if (wheel == nullptr) return;
  // A detached wheel and its spindle are parked motionless at the world origin with no rotation,
  // and the parent is not looked at.
  if (w.detached) {
    for (PhysicsBody* b : {wheel, w.spindleBody}) {
      if (b == nullptr) continue;
      b->position = Vec3d();
      b->velocity = Vec3d();
      b->angularVelocity = Vec3d();
      b->angularMomentum = Vec3d();
      b->orientation = Mat3d::Identity();
      b->UpdateWorldInertia();
    }
    return;
  }
  if (parent == nullptr) return;
  // Builds the wheel's attitude from the parent's: first the corner's own rotation if it is in
  // use, then the roll angle about the axle. The order matters, because the roll must be about the
  // axle as already turned. The position is left alone.
  Mat3d m = parent->orientation;
  if (w.useCornerRotation) body_math::RotateByBodyVector(m, w.cornerRotation);
  body_math::RotateAboutFirstAxis(m, w.rotationAngle);
  wheel->orientation = m;
  wheel->UpdateWorldInertia();
  // Column 0 is the axle's direction in world axes, so the wheel turns with its parent and also
  // spins about its own axle.
  wheel->SetAngularVelocity(parent->angularVelocity + m.Column(0) * w.spin);
}

double HDVehicle::RemoveWheelSpin(int corner) {
  if (!IsBuilt() || corner < 0 || corner >= kWheels || wheels_[corner].wheelBody == nullptr) return 0.0;
  PhysicsBody* wheel = wheels_[corner].wheelBody;
  // Takes out the part of the angular momentum along the axle and returns it: momentum (30, 5, 0)
  // with the axle on x leaves (0, 5, 0) and returns 30. The other components stay, so the wheel
  // still turns with the car. Zero is returned when there is no such wheel.
  const Vec3d axle = wheel->orientation.Column(0);
  const double along = Dot(wheel->angularMomentum, axle);
  wheel->angularMomentum = wheel->angularMomentum - axle * along;
  wheel->UpdateWorldInertia();
  return along;
}

Vec3d HDVehicle::GetReferencePosition() const {
  if (!IsBuilt()) return Vec3d();
  // This is the chassis reference point in world axes, the same point Teleport places.
  return BodyToWorld(*chassis_, reference_);
}

// --- Geometry helpers --------------------------------------------------------------------------

Vec3d HDVehicle::MatrixTimes(const Mat3d& m, const Vec3d& v) { return body_math::MulVec(m, v); }
// For a rotation matrix the transpose is the inverse, so this undoes MatrixTimes.
Vec3d HDVehicle::TransposedTimes(const Mat3d& m, const Vec3d& v) { return body_math::MulTransposed(m, v); }
Vec3d HDVehicle::WorldToBody(const PhysicsBody& body, const Vec3d& point) {
  return TransposedTimes(body.orientation, point - body.position);
}
// The exact reverse of WorldToBody: rotate first, then shift. Swapping the two steps would rotate
// the body's own position as well.
Vec3d HDVehicle::BodyToWorld(const PhysicsBody& body, const Vec3d& point) {
  return MatrixTimes(body.orientation, point) + body.position;
}

HDVehicle& GetHDVehicle() {
  // Made on the first call and destroyed at exit. The objects its constructor touches are
  // completed before it is, so they are destroyed after it.
  static HDVehicle model;
  return model;
}
