// The full car model's powertrain: the engine's torque from its table, the clutch, gearbox,
// differential and brakes solved with the four wheels' spins as one linear system per stage
// piece, the fuel, temperatures, gauges and life of the engine with its failure, and the
// starter.
#include <algorithm>
#include <cmath>

#include "dynamics/hdvehicle.h"
#include "audio/commentary.h"
#include "engine/math/math_routines.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "presentation/weather.h"
#include "race/event_queue.h"
#include "race/steward.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/message_log.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_description.h"
#include "vehicles/vehicle_slot.h"

#ifdef __FAST_MATH__
#error "The full car model relies on IEEE arithmetic: build it without -ffast-math."
#endif

namespace {

constexpr double kFuelMassPerLitre = 0.726;
constexpr double kBand = 2.0;              // rad/s: the engine's and drivetrain's band through 0
constexpr double kMatchTolerance = 1e-9;   // rad/s: the drivetrain coupled to the wheels
constexpr int kMaxPasses = 8;              // consistency solves per event
constexpr int kMaxEvents = 64;             // events per stage
constexpr double kWaterPressurePerSpeed = 0.5358549222797928;
constexpr double kOilPressurePerSpeed = 0.301625;
constexpr double kOilPressureLimit = 373.16;
// Has to stay pi times kOilPressureLimit: the oil gauge takes the sine of this over twice the
// temperature, which is then 1 exactly at the limit, so the reading does not jump as the limit is
// crossed.
constexpr double kOilSineScale = 1172.3167146135672;  // pi x 373.16
constexpr double kGaugeRate = 4.0;
constexpr double kFuelPressure = 58.5;
constexpr double kRestrictedWearRate = 0.6;
constexpr double kSessionWarmup = 6;
constexpr int kFailureEventClass = 4;
constexpr int kFailureEventType = 41;

double Sign(double v) { return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0; }

// A linear form in the six unknowns of the drivetrain solve plus a constant.
struct Lin {
  double c[6] = {};
  double k = 0.0;
  static Lin Unknown(int i) {
    Lin l;
    l.c[i] = 1.0;
    return l;
  }
  static Lin Constant(double k) {
    Lin l;
    l.k = k;
    return l;
  }
  Lin operator+(const Lin& o) const {
    Lin r;
    for (int i = 0; i < 6; ++i) r.c[i] = c[i] + o.c[i];
    r.k = k + o.k;
    return r;
  }
  Lin operator*(double s) const {
    Lin r;
    for (int i = 0; i < 6; ++i) r.c[i] = c[i] * s;
    r.k = k * s;
    return r;
  }
  // Evaluates the form at a solved vector. A quantity fixed for a pass gives its constant and an
  // unknown gives its solution, so callers need not know which of the two it was.
  double At(const double* x) const {
    double v = k;
    for (int i = 0; i < 6; ++i) v += c[i] * x[i];
    return v;
  }
};

}  // namespace

// --- Engine torque --------------------------------------------------------------------------

double HDVehicle::EngineTorque(double speed, double throttle) const {
  // Must come before the lookup, whose size() - 1 would wrap around on an empty table.
  if (torqueTable_.empty()) return 0.0;
  // Interpolates both columns of the table at speed w. The first is the torque with the throttle
  // closed, the second what full throttle adds to it, so the caller combines them as closed +
  // throttle * open.
  const auto lookup = [this](double w, double* closed, double* open) {
    w = std::min(w, power_.lookupCap);
    const double x = std::max(0.0, w) / kTorqueStep;
    const size_t last = torqueTable_.size() - 1;
    size_t i = static_cast<size_t>(x);
    // At or beyond the last entry there is no i + 1 to interpolate towards, so the last pair is
    // returned as it stands.
    if (i >= last) {
      *closed = torqueTable_[last].first;
      *open = torqueTable_[last].second;
      return;
    }
    const double f = x - static_cast<double>(i);
    *closed = torqueTable_[i].first + f * (torqueTable_[i + 1].first - torqueTable_[i].first);
    *open = torqueTable_[i].second + f * (torqueTable_[i + 1].second - torqueTable_[i].second);
  };
  double closed = 0.0, open = 0.0;
  if (speed > kBand) {
    lookup(speed, &closed, &open);
    return closed + throttle * open;
  }
  // Within the band the closed-throttle torque is scaled by speed / kBand, so it passes through 0
  // instead of flipping sign at rest. At 1 rad/s half the table's value applies, and at either
  // edge the factor is +1 or -1, which meets the branches outside. The throttle adds torque only
  // from 0 upwards.
  if (speed >= -kBand) {
    lookup(std::fabs(speed), &closed, &open);
    double torque = closed * speed / kBand;
    if (speed >= 0.0) {
      double c2 = 0.0;
      lookup(speed, &c2, &open);
      torque += throttle * open;
    }
    return torque;
  }
  // Turning backwards, the closed-throttle torque is mirrored and the throttle has no effect.
  lookup(-speed, &closed, &open);
  return -closed;
}

double HDVehicle::GetGearRatio(int gear) const {
  // Neutral and gears outside the gearbox give 0, which DrivetrainPiece reads as no connection to
  // the wheels. Reverse is gear -1 and is stored in ratios[0].
  if (gear == 0 || gear < -1 || gear > power_.forwardGears) return 0.0;
  return power_.ratios[gear < 0 ? 0 : gear];
}

// Gives the driven wheels as one contiguous run: layout 0 drives wheels 2 and 3, layout 1 all
// four, any other value wheels 0 and 1.
void HDVehicle::DrivenWheels(int* first, int* count) const {
  *first = power_.driveLayout == 0 ? 2 : 0;
  *count = power_.driveLayout == 1 ? 4 : 2;
}

// --- Set-up ---------------------------------------------------------------------------------

void HDVehicle::SetupPowertrain(const VehicleSetup& setup, const VehicleDescription& d) {
  Powertrain& p = power_;
  // Everything not assigned below falls back to the struct's defaults, waterLimit among them,
  // which the wear temperatures then read. The torque table and maxEngineSpeed_ must already be
  // set, as the lookup cap, limiter and shift speeds derive from them.
  p = Powertrain();
  const EngineDescription& e = d.engine;
  p.lookupCap = torqueTable_.empty() ? 0.0 : static_cast<double>(torqueTable_.size() - 1) * kTorqueStep;
  p.friction = d.clutchFriction;
  p.clutchCapacity = d.clutchTorque;
  // A missing inertia is stored as an inverse of 0, which DrivetrainPiece turns into an inertia of
  // 1 rather than dividing by it.
  p.inverseEngineInertia = e.inertia > 0.0 ? 1.0 / e.inertia : 0.0;
  p.inverseDrivetrainInertia = d.clutchInertia > 0.0 ? 1.0 / d.clutchInertia : 0.0;
  p.forwardGears = std::clamp(setup.ForwardGearCount(), 0, VehicleSetup::kMaxGears);
  p.ratios[0] = setup.GearRatio(VehicleSetup::kReverse);
  for (int g = 1; g <= p.forwardGears; ++g) p.ratios[g] = setup.GearRatio(VehicleSetup::kGear1 + g - 1);
  p.baulkTorque = d.baulkTorque;
  p.driveLayout = std::clamp(static_cast<int>(d.wheelDrive), 0, 2);
  p.diffViscous = setup.general[VehicleSetup::kDiffPump].Value();
  p.diffPower = setup.general[VehicleSetup::kDiffPower].Value();
  p.diffCoast = setup.general[VehicleSetup::kDiffCoast].Value();
  p.diffPreload = setup.general[VehicleSetup::kDiffPreload].Value();
  p.diffPumpTorque = d.diffPumpTorque;
  p.stallSpeed = e.idleRPMLogic[0];
  p.engagedSpeed = e.idleRPMLogic[1];
  p.idleThrottle = e.idleThrottle;
  p.limiterEnd = maxEngineSpeed_;
  p.limiterStart = maxEngineSpeed_ - e.revLimitLogic;
  p.starterAllowed = e.onboardStarter;
  for (int i = 0; i < 3; ++i) p.starterTerms[i] = e.starterTiming[i];
  p.throttleBlend = 0.0;
  p.launchSpeeds[0] = e.launchRPMLogic[0];
  p.launchSpeeds[1] = e.launchRPMLogic[1];
  p.launchAvailable = e.launchEfficiency;
  p.upshiftTime = d.upshiftDelay;
  p.downshiftTime = d.downshiftDelay;
  p.upshiftClutch = d.upshiftClutchTime;
  p.downshiftClutch = d.downshiftClutchTime;
  p.blipThrottle = d.downshiftBlipThrottle;
  p.sequential = d.semiAutomatic;
  p.limiterFitted = d.speedLimiter;
  p.upshiftGrip = d.autoUpshiftGripThresh;
  p.downshiftGrip = d.autoDownshiftGripThresh;
  p.fuelUse = e.fuelConsumption;
  // Scales only the fuel drained from the tank. The heat from burning it is worked out before this
  // factor, so a race with faster fuel use does not run hotter.
  p.fuelScale = static_cast<double>(GetSpecialFX().PlayerFuelMult) *
                static_cast<double>(GetPlayerFile().game.fuelConsumptionMultiplier[0].Get());
  const double ambient = static_cast<double>(GetWeather().GetAmbientTemperature()) + 273.16;
  p.water = p.oil = ambient;
  p.waterSpeedHeat = e.engineSpeedHeat;
  p.waterFuelHeat = e.combustionHeat;
  p.waterCooling = e.waterMinimumCooling + radiator_.currentThird * e.radiatorCooling[0];
  p.transferBase = e.oilWaterHeatTransfer[0];
  p.transferSpeed = e.oilWaterHeatTransfer[1];
  p.oilRestCooling = e.oilMinimumCooling;
  p.oilAirCooling = e.radiatorCooling[1];
  // The engine's life is drawn afresh on each set-up, spread around the average. It is counted in
  // seconds at the reference temperatures, see the wear in UpdateEngineCondition.
  p.life = e.lifetimeAvg + e.lifetimeVar * static_cast<double>(GetSimulationRandom().DrawBell());
  const double span = e.lifetimeOilTemp[1];
  // The inverse of the temperature rise that doubles the wear. A span of 0 gives a scale of 0, so
  // wear then does not depend on temperature.
  const double scale = span > 0.0 ? 1.0 / span : 0.0;
  p.wearTemp[0] = p.waterLimit;
  p.wearTemp[1] = e.lifetimeOilTemp[0];
  p.wearScale[0] = p.wearScale[1] = scale;
  // The aids' tuning and the automatic shift points: up-shifts near the rev limit, each
  // gear's down-shift where the gear below would be back near it, less on an oval.
  AidTuning& a = aidTuning_;
  a = AidTuning();
  for (int i = 0; i < 2; ++i) {
    a.tractionGrip[i] = d.tractionControlGrip[i];
    a.tractionLevel[i] = d.tractionControlLevel[i];
    a.antilockGrip[i] = d.absGrip[i];
    a.antilockLevel[i] = d.absLevel[i];
  }
  a.antilockPerWheel = d.abs4Wheel != 0;
  a.manualAllowed = d.allowManualOverride != 0;
  a.upshiftSpeed = maxEngineSpeed_ * 0.955;
  const double shiftFloor = 0.5 * (p.stallSpeed + p.engagedSpeed) * 1.03;
  const SceneEntry* scene = GetSceneList().GetCurrent();
  const double drop = scene != nullptr && GameDatabase::IsRoadCourse(scene->name) ? 0.835 : 0.705;
  // Gears without a shift point of their own, first gear included, keep this floor a little above
  // the middle of the stall and engaged speeds.
  for (double& speed : a.downshiftSpeeds) speed = shiftFloor;
  for (int g = 2; g <= p.forwardGears; ++g) {
    const double below = p.ratios[g - 1];
    // The engine speed in gear g at which gear g - 1 would turn at drop times the up-shift speed.
    // With a maximum of 1000 rad/s, ratios of 8 over 10 and a road course: 955 * 0.8 * 0.835 =
    // 638, which becomes 797 in the lower gear, clear of the 955 up-shift.
    const double speed = below != 0.0 ? a.upshiftSpeed * p.ratios[g] / below * drop : 0.0;
    a.downshiftSpeeds[g] = std::max(speed, shiftFloor);
  }
  launchState_ = 0;
  reverseThrottleSum_ = reverseBrakeSum_ = 0.0;
  helpCache_ = recoveryCache_ = WaypointCache();
  helpSteering_ = 0.0;
  fuelUsed_ = 0.0;
  capHits_ = 0;
  jacksOn_ = false;
  holdState_ = 0;
  lastShiftRequest_ = 0;
  lastNeutral_ = false;
  lastGearSelection_ = -2;
  lastShiftKind_ = 0;
  lastShiftTime_ = 0.0;
  for (int c = 0; c < kWheels; ++c) {
    wheelHeld_[c] = false;
    slideDirection_[c] = 0.0;
  }
}

void HDVehicle::SetFuel(double litres) {
  // Negative amounts count as an empty tank.
  fuel_ = std::max(0.0, litres);
  if (fuelTank_ != nullptr) {
    // The constant 1 kg keeps the mass above 0 when the tank is empty, so the inverse stays
    // finite. 100 litres give 73.6 kg. Mass and inverse must change together.
    fuelTank_->mass = 1.0 + kFuelMassPerLitre * fuel_;
    fuelTank_->inverseMass = 1.0 / fuelTank_->mass;
  }
}

// --- Drivetrain -----------------------------------------------------------------------------

void HDVehicle::Drivetrain(double h) {
  lastPasses_ = 0;
  // Written as a negation so that NaN is turned away as well as 0 and negative steps.
  if (!(h > 0.0)) return;
  double rest = h;
  int events = 0;
  // Each piece ends at the first change of state or at the end of the stage. With no event the
  // piece returns all of rest, so the subtraction gives exactly 0 and the loop ends.
  while (rest > 0.0) {
    if (events == kMaxEvents) {
      // A state that keeps toggling: the rest of the stage in one piece.
      if (capHits_++ == 0) HD_TRACE_OUTSIDE_FRAME("HDVehicle: drivetrain event cap met; the rest advanced at once");
      // The negative time tells DrivetrainPiece to ignore events and advance over all that is
      // left.
      DrivetrainPiece(-rest, h);
      break;
    }
    rest -= DrivetrainPiece(rest, h);
    ++events;
  }
}

// Advances over at most `dt` (the whole of |dt| when dt is negative: no events) and returns
// the time advanced.
double HDVehicle::DrivetrainPiece(double dt, double h) {
  const bool noEvents = dt < 0.0;
  if (noEvents) dt = -dt;
  Powertrain& p = power_;
  int first = 0, count = 0;
  DrivenWheels(&first, &count);
  // Inertias (a wheel or part without one counts as 1 kg m^2 so the system stays regular).
  double inertia[kWheels], capacity[kWheels];
  bool active[kWheels];
  for (int c = 0; c < kWheels; ++c) {
    const HDWheel& w = wheels_[c];
    // A missing or detached wheel drops out of the solve, the advance and the reactions, but its
    // stored spin still counts in the sum over the driven wheels.
    active[c] = w.wheelBody != nullptr && !w.detached;
    inertia[c] = w.inverseSpinInertia > 0.0 ? 1.0 / w.inverseSpinInertia : 1.0;
    capacity[c] = std::max(0.0, w.brakeTorque);
  }
  const double engineInertia = p.inverseEngineInertia > 0.0 ? 1.0 / p.inverseEngineInertia : 1.0;
  const double driveInertia = p.inverseDrivetrainInertia > 0.0 ? 1.0 / p.inverseDrivetrainInertia : 1.0;
  const double throttle = controls_.throttle;
  // Torque, friction and clutch capacity are taken at the speeds at the start of the piece and
  // held over it, so the system stays linear.
  const double engineTorque = EngineTorque(engineSpeed_, throttle);
  const double wd = drivetrainSpeed_;
  // The -0.5 is -1 / kBand and must change with it: friction then grows linearly from 0 at rest to
  // its full value at 2 rad/s, without a jump at either edge.
  const double friction = wd > kBand ? -p.friction : wd < -kBand ? p.friction : p.friction * wd * -0.5;
  // The shift's clutch and the pedal multiply: each half disengaged leaves a quarter of the
  // capacity.
  const double clutchCapacity = (1.0 - p.shiftClutch) * (1.0 - controls_.clutch) * p.clutchCapacity;
  // 2. States.
  for (int c = 0; c < kWheels; ++c) {
    // A wheel at rest counts as held only if it has no slide direction. One that has just broken
    // free also has a spin of 0, but its direction keeps it from being caught again before it
    // moves.
    if (wheels_[c].spin == 0.0 && slideDirection_[c] == 0.0) wheelHeld_[c] = true;
    if (wheels_[c].spin != 0.0) {
      wheelHeld_[c] = false;
      slideDirection_[c] = Sign(wheels_[c].spin);
    }
  }
  // Exact equality works because a locked clutch ends each piece by copying the drivetrain's speed
  // into the engine's.
  bool locked = engineSpeed_ == drivetrainSpeed_;
  if (!locked) clutchDirection_ = Sign(engineSpeed_ - drivetrainSpeed_);
  // 3. Gear factor, synchroniser and coupling.
  const double ratio = GetGearRatio(p.gear);
  // The ratio applied to the mean of the driven spins, with the sign reversed, so it can multiply
  // their sum directly. With ratio 10 and two wheels at -50 rad/s, g is -5 and the drivetrain
  // matches at 500 rad/s.
  const double g = ratio * (p.driveLayout == 1 ? -0.25 : -0.5);
  double drivenSum = 0.0;
  for (int c = first; c < first + count; ++c) drivenSum += wheels_[c].spin;
  bool coupled = false;
  double sync = 0.0;
  if (g != 0.0) {
    const double mismatch = drivetrainSpeed_ - g * drivenSum;
    if (std::fabs(mismatch) >= kMatchTolerance) {
      // Until the speeds match, the gearbox carries a fixed torque that slows a drivetrain running
      // too fast and speeds up one running too slow, with the counterpart on the wheels through g.
      sync = Sign(mismatch) * p.baulkTorque;
    } else {
      coupled = true;
      // Removes the remaining mismatch below the tolerance so that it cannot build up over many
      // pieces.
      drivetrainSpeed_ = g * drivenSum;
    }
  }
  // 4. Differential torques.
  double diff[kWheels] = {};
  if (p.driveLayout == 1) {
    double mean = 0.0;
    for (const HDWheel& w : wheels_) mean += 0.25 * w.spin;
    // The deviations from the mean add up to 0, so this moves torque between the wheels without
    // adding any.
    for (int c = 0; c < kWheels; ++c) diff[c] = -(wheels_[c].spin - mean) * p.diffViscous;
  } else if (g != 0.0) {
    const int l = first, r = first + 1;
    const double il = 1.0 / inertia[l], ir = 1.0 / inertia[r];
    const double half = 0.5 * dt;
    // The difference in spin predicted half a step ahead from the road torques, so the lock
    // answers to where the wheels are heading and not only to where they are.
    const double difference = (wheels_[l].spin + wheels_[l].roadTorque * il * half) -
                              (wheels_[r].spin + wheels_[r].roadTorque * ir * half);
    const double input = engineTorque * ratio;
    // The signs of the ratio cancel, so the engine's torque alone decides: power when it drives,
    // coast when it brakes, in reverse as in the forward gears.
    const double driving = input * Sign(ratio) >= 0.0 ? p.diffPower : p.diffCoast;
    double lock = Sign(difference) *
                  (std::fabs(difference) * p.diffViscous + std::fabs(input) * driving + p.diffPreload) * 0.5;
    // Never past the point where the two spins meet within the half step.
    const double cancel = difference / ((il + ir) * half);
    // With both inertias 1, a half step of 0.001 s and a difference of 0.01 rad/s, cancel is 5 N
    // m. A preload asking for more would throw the difference to the other side and make the
    // wheels chatter.
    if (std::fabs(lock) > std::fabs(cancel)) lock = cancel;
    diff[l] = -lock;
    diff[r] = lock;
  }
  // 5-6. The solve: unknowns 0-3 the wheels (acceleration, or the brake torque of a held
  // wheel), 4 the drivetrain (acceleration, or the torque it hands the gearbox while
  // coupled), 5 the engine (acceleration, or the clutch torque while locked).
  double x[6] = {};
  Lin accel[kWheels], brake[kWheels], driveAccel, gearTorque, clutchTorque, engineAccel;
  bool solved = false;
  int pass = 0;
  // Assumes the present held and locked states, solves, then checks them. Within the loop states
  // only change from held to sliding or from locked to slipping, so each repeat releases at least
  // one of the four wheels or the clutch and the passes cannot cycle.
  for (; pass < kMaxPasses; ++pass) {
    for (int c = 0; c < kWheels; ++c) {
      // A held wheel has a known acceleration of 0, and the unknown is the torque the brake needs
      // to keep it there. A sliding wheel is the reverse: the brake gives its full capacity
      // against the motion and the acceleration is sought.
      if (wheelHeld_[c] || !active[c]) {
        accel[c] = Lin::Constant(0.0);
        brake[c] = Lin::Unknown(c);
      } else {
        accel[c] = Lin::Unknown(c);
        brake[c] = Lin::Constant(-capacity[c] * slideDirection_[c]);
      }
    }
    if (coupled) {
      gearTorque = Lin::Unknown(4);
      driveAccel = Lin();
      // While coupled the drivetrain has no freedom of its own: it accelerates at g times the sum
      // of the driven wheels, and its unknown becomes the torque through the gears that enforces
      // this.
      for (int c = first; c < first + count; ++c) driveAccel = driveAccel + accel[c] * g;
    } else {
      gearTorque = Lin::Constant(sync);
      driveAccel = Lin::Unknown(4);
    }
    if (locked) {
      clutchTorque = Lin::Unknown(5);
      // A locked clutch gives the engine the drivetrain's acceleration, and the torque needed for
      // that is solved for and checked against the capacity below.
      engineAccel = driveAccel;
    } else {
      // A slipping clutch passes its whole capacity, from the faster side to the slower.
      clutchTorque = Lin::Constant(clutchCapacity * clutchDirection_);
      engineAccel = Lin::Unknown(5);
    }
    Lin rows[6];
    for (int c = 0; c < kWheels; ++c) {
      const bool driven = c >= first && c < first + count;
      Lin torque = brake[c] + Lin::Constant(active[c] ? wheels_[c].roadTorque + diff[c] : 0.0);
      if (driven && active[c]) torque = torque + gearTorque * g;
      // An inactive wheel gets the trivial equation x = 0, since an empty row would leave the
      // system singular.
      rows[c] = active[c] ? accel[c] * inertia[c] + torque * -1.0 : Lin::Unknown(c);
    }
    // Inertia times acceleration less the net torque: the clutch drives, while friction and the
    // gearbox's share act on it. The same clutch torque enters the engine's row below with the
    // opposite sign.
    rows[4] = driveAccel * driveInertia + (clutchTorque + Lin::Constant(friction) + gearTorque * -1.0) * -1.0;
    rows[5] = engineAccel * engineInertia + (Lin::Constant(engineTorque) + clutchTorque * -1.0) * -1.0;
    double m[6][7];
    double* rp[6];
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 6; ++j) m[i][j] = rows[i].c[j];
      // Each row is a form that must equal 0, so its constant moves to the right-hand side with
      // its sign changed.
      m[i][6] = -rows[i].k;
      rp[i] = m[i];
    }
    // If the first solve fails, solved stays false, the accelerations remain 0 and no reactions
    // are applied.
    if (GaussJordanSolve(rp, 6) != 0) break;
    for (int i = 0; i < 6; ++i) x[i] = m[i][6];
    solved = true;
    // Consistency: holding and locking within their limits.
    bool changed = false;
    for (int c = 0; c < kWheels; ++c) {
      if (!wheelHeld_[c] || !active[c]) continue;
      const double b = brake[c].At(x);
      if (std::fabs(b) > capacity[c]) {
        wheelHeld_[c] = false;
        // Chosen so that the sliding brake torque keeps the direction of the holding one. If
        // holding needs +900 N m and the capacity is 600, the direction becomes -1 and the next
        // pass applies +600.
        slideDirection_[c] = -Sign(b);
        changed = true;
      }
    }
    if (locked) {
      const double t = clutchTorque.At(x);
      if (std::fabs(t) > clutchCapacity) {
        locked = false;
        // The slipping torque keeps the sign it had while locked, now limited to the capacity.
        clutchDirection_ = Sign(t);
        changed = true;
      }
    }
    if (!changed) break;
  }
  lastPasses_ += pass + 1;
  if (pass == kMaxPasses && capHits_++ == 0) {
    HD_TRACE_OUTSIDE_FRAME("HDVehicle: drivetrain consistency cap met; the last solve stands");
  }
  double a[kWheels] = {}, ad = 0.0, ae = 0.0;
  if (solved) {
    for (int c = 0; c < kWheels; ++c) a[c] = accel[c].At(x);
    ad = driveAccel.At(x);
    ae = engineAccel.At(x);
  }
  // 7. Events: a sliding wheel reaching 0, the clutch locking, the drivetrain meeting the
  // wheels.
  double advance = dt;
  int event = -1;  // 0-3 a wheel, 4 the clutch, 5 the drivetrain
  if (!noEvents) {
    for (int c = 0; c < kWheels; ++c) {
      const double w = wheels_[c].spin;
      // Only a braked wheel whose spin is falling towards 0 can stop here. Without brake torque it
      // simply rolls through 0.
      if (wheelHeld_[c] || !active[c] || w == 0.0 || !(w * a[c] < 0.0) || capacity[c] <= 0.0) continue;
      const double t = -w / a[c];
      // The earliest event wins. A wheel at 10 rad/s slowing at 5000 rad/s^2 stops after 0.002 s,
      // so a longer piece is cut there and the next one starts with the wheel held.
      if (t >= 0.0 && t < advance) advance = t, event = c;
    }
    if (!locked && clutchCapacity > 0.0) {
      const double slip = engineSpeed_ - drivetrainSpeed_, rate = ae - ad;
      if (slip * rate < 0.0) {
        const double t = -slip / rate;
        if (t >= 0.0 && t < advance) advance = t, event = 4;
      }
    }
    if (!coupled && g != 0.0) {
      double sumAccel = 0.0;
      for (int c = first; c < first + count; ++c) sumAccel += a[c];
      // Uses the sum of spins from before the advance, matching the accelerations just solved.
      const double mismatch = drivetrainSpeed_ - g * drivenSum, rate = ad - g * sumAccel;
      if (mismatch * rate < 0.0) {
        const double t = -mismatch / rate;
        if (t >= 0.0 && t < advance) advance = t, event = 5;
      }
    }
  }
  // The advance with the exact snaps.
  for (int c = 0; c < kWheels; ++c) {
    HDWheel& w = wheels_[c];
    if (!active[c]) continue;
    w.rotationAngle += advance * w.spin;
    if (wheelHeld_[c]) {
      w.spin = 0.0;
      continue;
    }
    const double before = w.spin;
    w.spin += a[c] * advance;
    // Through 0 under the brake (rounding of the event time): stopped and held.
    if (c == event || (capacity[c] > 0.0 && before != 0.0 && before * w.spin < 0.0 && slideDirection_[c] == Sign(before))) {
      // Set to exactly 0, as the state test at the top of the next piece compares against 0.
      w.spin = 0.0;
      wheelHeld_[c] = true;
      slideDirection_[c] = 0.0;
    }
  }
  // Summed again after the wheels have moved and been snapped, so that the coupled drivetrain
  // matches their new spins exactly.
  drivenSum = 0.0;
  for (int c = first; c < first + count; ++c) drivenSum += wheels_[c].spin;
  if (coupled || event == 5) {
    drivetrainSpeed_ = g * drivenSum;
  } else {
    drivetrainSpeed_ += ad * advance;
  }
  // Comes after the drivetrain's update, because a locked engine copies the new speed.
  if (locked || event == 4) {
    engineSpeed_ = drivetrainSpeed_;
  } else {
    engineSpeed_ += ae * advance;
  }
  // 8. The reactions on the carriers and the chassis, for the share of the step advanced.
  const double share = advance / h;
  if (solved && share > 0.0 && chassis_ != nullptr) {
    for (int c = 0; c < kWheels; ++c) {
      const HDWheel& w = wheels_[c];
      if (!active[c]) continue;
      const Vec3d axle = w.wheelBody->orientation.Column(0);
      PhysicsBody* carrier = w.spindleBody != nullptr ? w.spindleBody : rearAxle_ != nullptr ? rearAxle_ : chassis_;
      const bool driven = c >= first && c < first + count;
      // The torque the wheel gets through its shaft: the differential's part plus, on a driven
      // wheel, the gearbox's torque times g. Its opposite goes to the housing, while the brake's
      // goes to the carrier.
      const double drive = diff[c] + (driven ? g * gearTorque.At(x) : 0.0);
      carrier->AddTorque(axle * (-brake[c].At(x) * share));
      PhysicsBody* housing = c >= 2 && rearAxle_ != nullptr ? rearAxle_ : chassis_;
      housing->AddTorque(axle * (-drive * share));
    }
    // The engine and drivetrain spin about the car's length; the block takes their reaction.
    const Vec3d along = chassis_->orientation.Column(2);
    chassis_->AddTorque(along * ((engineInertia * ae + driveInertia * ad) * share));
  }
  return advance;
}

// --- Engine condition -------------------------------------------------------------------------

void HDVehicle::UpdateEngineCondition() {
  Powertrain& p = power_;
  const double h0 = tickLength_;
  const double ambient = static_cast<double>(GetWeather().GetAmbientTemperature()) + 273.16;
  const double speed = std::fabs(engineSpeed_);
  // 1. Fuel.
  double burn = 0.0;
  if (fuel_ > 0.0) {
    // The use is a rate (litres per second per rad/s at full throttle), as the water's heat
    // from the fuel burnt reads it.
    burn = p.fuelUse * controls_.throttle * speed;
    const double used = burn * p.fuelScale * h0;
    fuelUsed_ += std::min(used, fuel_);
    fuel_ -= used;
    if (fuel_ <= 0.0) {
      fuel_ = 0.0;
      VehicleSlot* slot = GetBuiltFor();
      // An existing reason for being out is kept, here and in FailEngine, so the first cause
      // stands.
      if (slot != nullptr && slot->GetStatus().outReason == 0) slot->GetStatus().outReason = 8;
    }
  }
  // Brings the tank body's mass in line with what was burnt.
  SetFuel(fuel_);
  // 2. Water, 3. its gauge.
  double k = p.transferBase;
  // Near its limit the water passes heat to the oil faster as the engine speeds up.
  if (p.water > p.waterLimit - 10.0) k += speed * p.transferSpeed;
  // Worked out once from the temperatures before either changes: what the water loses through q is
  // exactly what the oil gains.
  const double q = (p.water - p.oil) * k;
  p.water += h0 * ((ambient - p.water) * p.waterCooling + speed * p.waterSpeedHeat + burn * p.waterFuelHeat - q);
  double target = speed * kWaterPressurePerSpeed;
  // Above the limit the pressure falls off along a sine that is 1 at the limit, so there is no
  // jump. At twice the limit it is sin(pi / 4), about 0.71 of the normal value.
  if (p.water > p.waterLimit) target *= std::max(0.0, std::sin(M_PI * p.waterLimit / (2.0 * p.water)));
  // The gauge closes the gap at 4 per second: a 0.01 s tick moves it 4% of the way.
  p.waterPressure += (target - p.waterPressure) * h0 * kGaugeRate;
  // 4. Oil, 5. its gauge.
  double airflow = 0.0;
  if (chassis_ != nullptr) {
    // Forward is against the third column, so this is positive when driving ahead. In reverse a
    // fifth of the speed cools the oil: 10 m/s backwards counts as 2.
    airflow = -Dot(chassis_->velocity, chassis_->orientation.Column(2));
    if (airflow < 0.0) airflow *= -0.2;
  }
  p.oil += h0 * ((ambient - p.oil) * (airflow * p.oilAirCooling + p.oilRestCooling) + q);
  target = speed * kOilPressurePerSpeed;
  if (p.oil > kOilPressureLimit) target *= std::max(0.0, std::sin(kOilSineScale / (2.0 * p.oil)));
  p.oilPressure += (target - p.oilPressure) * h0 * kGaugeRate;
  // 6. Life.
  if (p.life > 0.0) {
    const double before = p.life;
    // Each term is 1 at its reference temperature and doubles with every span above it. With both
    // at the reference and no extra wearRate, a second of running costs 1 of life; with both one
    // span hotter it costs 2.
    const double waterTerm = std::exp2((p.water - p.wearTemp[0]) * p.wearScale[0]);
    const double oilTerm = std::exp2((p.oil - p.wearTemp[1]) * p.wearScale[1]);
    p.life -= h0 * ((waterTerm + oilTerm) * 0.5 + p.wearRate);
    if (p.life <= 0.0) FailEngine(before, waterTerm, oilTerm);
    return;
  }
  // 7. After the failure.
  const double carSpeed = chassis_ != nullptr ? Length(chassis_->velocity) : 0.0;
  // Life now serves as a clock running below 0, and it advances only while the car is slower than
  // 5 m/s. The effects weaken as it passes -10.1 and end at -15.4.
  if (p.life > -15.4 && carSpeed < 5.0) {
    const double before = p.life;
    p.life -= h0;
    // Comparing the values before and after the tick makes the halving happen once, on the tick
    // that crosses the mark.
    if (before > -10.1 && p.life <= -10.1) {
      p.effects[2] = 0.0;
      p.effects[0] *= 0.5;
      p.effects[1] *= 0.5;
    }
    if (p.life <= -15.4) {
      p.effects[0] = p.effects[1] = p.effects[2] = 0.0;
      RequestLeaveRealtime();
    }
  } else if (p.life <= -15.4 && p.wearRate > 0.0) {
    p.wearRate = std::min(kRestrictedWearRate, p.wearRate + h0 * 0.002);
  }
}

// Runs when life reaches 0. A first failure may be a partial one, which gives the engine some life
// back and returns; otherwise FinalFailure ends its power.
void HDVehicle::FailEngine(double before, double waterTerm, double oilTerm) {
  Powertrain& p = power_;
  p.life = 0.0;
  GetMessageLog().AddMessage("Engine Damaged", 3, MessageLog::kLevelColour);
  ++disabledNotices_;
  VehicleSlot* slot = GetBuiltFor();
  // Race control is told first: it takes the disabled car out of the caution line-up.
  if (slot != nullptr) GetSteward().NoteDisabledCar(slot->GetSlotId());
  if (slot != nullptr && slot->GetStatus().outReason == 0) slot->GetStatus().outReason = 1;
  if (GetGame().GetSession() == kSessionWarmup) {
    EventQueue& queue = GetSecondRaceEventQueue();
    if (queue.GetCount() < EventQueue::kCapacity) {
      EventRecord& record = queue.Append();
      record.SetHeader(kFailureEventClass, kFailureEventType, 0, slot != nullptr ? slot->GetSlotId() : 0,
                       static_cast<float>(time_), 0);
    }
  }
  Random& random = GetSimulationRandom();
  // 1. A blown engine may fail at once.
  bool delay = true;
  // BlowEngine sets life to this exact value, so finding it at the start of the tick marks a
  // forced failure. Such an engine may skip both the reprieve and the choice of effect below.
  if (before == kBlowSentinel) delay = !(random.DrawBell() <= 0.3f);
  // 2. The after-effects.
  if (p.effects[0] == 0.0 && p.effects[1] == 0.0 && p.effects[2] == 0.0) {
    const double u = random.DrawUniform();
    if (u < 0.5 && delay) {
      // The hotter side shifts the draw. For u = 0.2, d is 0.24 when water wear leads and 0.16
      // otherwise, giving 241 or 161 of life. The higher bands of d leave much less: at most 46
      // below 0.4 and 6 above.
      const double d = std::clamp(waterTerm > oilTerm ? u + 0.04 : u - 0.04, 0.0, 0.5);
      const double b = random.DrawBell();
      if (d < 0.3) {
        p.effects[0] = 0.4 * b - 0.1;
        p.life = 1.0 + 1000.0 * d;
      } else if (d < 0.4) {
        p.effects[1] = 0.4 * b - 0.1;
        p.life = 1.0 + 450.0 * (d - 0.3);
      } else {
        p.effects[2] = 0.4 * b - 0.1;
        p.life = 1.0 + 50.0 * (d - 0.4);
      }
      // Added to the temperature wear, so the life granted above runs out sooner than its number
      // of seconds.
      p.wearRate = 0.15 + 0.1 * random.DrawBell();
      return;
    }
    if (u >= 0.5 && delay) {
      // Picks the effect for an immediate failure: 40% the first, 25% each for the other two. In
      // the remaining 10% none is set and the engine simply loses power.
      const double v = random.DrawUniform();
      if (v < 0.4) {
        p.effects[0] = 1.0;
      } else if (v < 0.65) {
        p.effects[1] = 1.0;
      } else if (v < 0.9) {
        p.effects[2] = 1.0;
      }
    }
  }
  FinalFailure();
}

void HDVehicle::FinalFailure() {
  Powertrain& p = power_;
  Random& random = GetSimulationRandom();
  // The first effect that is set decides the outcome: it is redrawn between 0.7 and 1, and others
  // may join it. With none set, only the loss of power below applies.
  if (p.effects[0] != 0.0) {
    p.effects[0] = 1.0 - 0.3 * random.DrawUniform();
    const double u = random.DrawUniform();
    if (u < 0.2) p.effects[1] = u + 0.1;
  } else if (p.effects[1] != 0.0) {
    p.effects[1] = 1.0 - 0.3 * random.DrawUniform();
    const double u = random.DrawUniform();
    if (u < 0.2) {
      p.effects[0] = u + 0.1;
    } else if (u < 0.8) {
      p.effects[2] = 1.0 - 0.3 * random.DrawUniform();
    }
  } else if (p.effects[2] != 0.0) {
    p.effects[2] = 1.0 - 0.3 * random.DrawUniform();
    p.effects[1] = 1.0 - 0.3 * random.DrawUniform();
  }
  p.wearRate = 0.0;
  // Clears what the throttle adds in EngineTorque. The closed-throttle column stays, so the dead
  // engine still drags on the drivetrain.
  for (TorquePair& pair : torqueTable_) pair.second = 0.0f;
  ++finalFailures_;
  GetCommentary().OnVehicleEvent(owner_, 0);
}

void HDVehicle::BlowEngine() {
  // Only lowers the life; the failure itself follows from UpdateEngineCondition. An engine already
  // at or below the sentinel is left alone.
  if (power_.life > kBlowSentinel) power_.life = kBlowSentinel;
}

// --- Starter and fuel -------------------------------------------------------------------------

bool HDVehicle::CanStartEngine() const {
  if (!switches_.ignition || !switches_.startable) return false;
  // Before the car is built there is no engine state to consult, so the switches alone decide.
  if (!IsBuilt()) return true;
  if (!(power_.life > 0.0) || !(fuel_ > 0.0)) return false;
  const double speed = chassis_ != nullptr ? Length(chassis_->velocity) : 0.0;
  // Without an onboard starter the engine can be started only in the pit with the car almost at
  // rest.
  return power_.starterAllowed != 0 || (inPit_ && speed < 1.0);
}

void HDVehicle::StartEngine(bool quiet) {
  switches_.ignition = true;
  switches_.running = true;
  counts_.lastStartQuiet = quiet;
  ++counts_.starts;
  // An engine already turning at its stall speed or faster needs no cranking, so only the switches
  // and counters change.
  if (!IsBuilt() || !(engineSpeed_ < power_.stallSpeed)) return;
  if (quiet) {
    // A quiet start skips the starter's time and sound and puts the engine straight at its stall
    // speed.
    engineSpeed_ = power_.stallSpeed;
    return;
  }
  const double* t = power_.starterTerms;
  power_.starterTimer = static_cast<double>(GetSimulationRandom().DrawBell()) * t[1] + t[2] + t[0];
  if (owner_ != nullptr) owner_->GetSounds().TriggerEvent(40, 2, 1.0f, 1.0f);
}

// Smooth noise from four points per second, joined by straight lines. At 2.6 s, t is 10.4, i is
// 10, and the result lies 0.4 of the way from value 10 to value 11. The values are read by index
// and not drawn.
double HDVehicle::GetFuelNoise() const {
  const Random& random = GetSimulationRandom();
  const double t = time_ * 4.0;
  const double i = std::round(t - 0.5);
  const int n = static_cast<int>(std::fmod(i, 256.0));
  const double u0 = random.GetUniform(n), u1 = random.GetUniform(n + 1);
  return u0 + (t - i) * (u1 - u0);
}

double HDVehicle::GetFuelDelivery() const {
  if (!switches_.ignition) return 0.0;
  if (fuel_ >= 0.9) return 1.0;
  if (!(fuel_ > 0.0)) return 0.0;
  // Below 0.9 litres the supply starts to falter. With 0.3 litres and noise 0.2 it is 0.3 + 0.1 +
  // 0.3 = 0.7. At 0.9 litres the sum reaches 1 without any noise, so the change is seamless.
  return std::min(1.0, fuel_ + 0.1 + 1.5 * GetFuelNoise());
}

double HDVehicle::GetFuelPressure() const {
  if (fuel_ >= 4.4) return kFuelPressure;
  if (!(fuel_ > 0.0)) return 0.0;
  // The needle wanders between the readings for 0.4 litres less and for the actual amount, full
  // scale being 4 litres. At 2 litres that is 0.4 to 0.5 of full pressure. At 4.4 both ends are 1,
  // which meets the steady reading above.
  const double lo = std::max(fuel_ - 0.4, 0.0) / 4.0, hi = std::min(fuel_, 4.0) / 4.0;
  return kFuelPressure * (lo + GetFuelNoise() * (hi - lo));
}
