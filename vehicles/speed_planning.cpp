// Speed-planning aids: small tables of the car's total tyre force against vertical load and
// of its steady cornering speed against curvature, and the answers the AI and the track's
// speed profile read from them (docs/simplified-car-model.md).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "player/plrfile.h"
#include "vehicles/vehicle.h"

namespace {
// Turns the car's wheel, brake, drag and downforce values into evenly spaced tables, then answers
// speed, throttle and acceleration questions from them by linear interpolation.
// RefreshPlanningTables must run first and again when those values change: it fills the force
// tables, scales them by the grip usage, and only then derives the corner-speed table from them.
// The corner solver starts from that table's speed and searches for where lateral need meets tyre
// force, adding the point's own accelerations and vertical curvature. Its answers sit in a per-car
// memo, emptied when the tables, mass or downforce change.
constexpr float kGravity = 9.81f;
constexpr float kTopSpeed = 128.0f;  // m/s: every planned speed stays below this
// One fourteenth: entry 14 of a table sits at the maximum load or at the tightest curvature. The
// table builder also writes this 14 as a literal, so the two must change together.
constexpr float kFourteenth = 0.071428575f;
// SolveCornerSpeed moves its bracket within 0..128 m/s; this bounds its loop whatever the
// step.
constexpr int kMaxBracketMoves = 512;
}  // namespace

// Interpolates between neighbouring entries: a scaled argument of 2.25 gives entry 2 plus a
// quarter of the step to entry 3. Past the last entry the final interval's slope carries on, so
// results are extrapolated there, not clamped. A scale of 0 makes every finite argument read entry
// 0.
float PlanningTable::Lookup(float argument) const {
  const float x = argument * scale;
  if (!(x >= 0.0f)) return entries[0];  // negative or NaN
  if (std::isinf(x)) return entries[kEntries - 1];
  // The whole part of x, at most the last interval's start. x is 0 or more here, so floor is
  // the truncation, with x's sign kept for -0 as floor keeps it; this avoids the long inline
  // floor sequence of a build without SSE4.1 (the speed plan looks up several tables per
  // waypoint of its walk).
  constexpr float kLast = static_cast<float>(kEntries - 2);
  const float i = x < kLast ? std::copysign(static_cast<float>(static_cast<int>(x)), x) : kLast;
  const int k = static_cast<int>(i);
  return entries[k] + (x - i) * (entries[k + 1] - entries[k]);
}

// Every value is rebuilt from the car's data before the usage factors multiply it, so repeated
// calls do not compound them. The form selects those factors: 0 takes them mostly from the player
// file, any other value uses fixed ones.
void Vehicle::RefreshPlanningTables(int form) {
  ++planningTables_;  // SolveCornerSpeed's memo holds answers from the old tables
  const auto& game = GetPlayerFile().game;
  const float maxLoad = game.aiMaxLoad.Get();
  const float minRadius = game.aiMinRadius.Get();
  // With a maximum load of 14000 the entries are 1000 apart, and a load of 3500 scales to 3.5.
  const float loadScale = maxLoad > 0.0f ? 1.0f / (maxLoad * kFourteenth) : 0.0f;
  // Relies on the enum order: each table numbered in this range is indexed by load.
  for (int t = kTableLateralPositive; t <= kTableTraction; ++t) planning_[t].scale = loadScale;
  // Indexed by curvature, not radius: with a minimum radius of 10 m, a 20 m bend (0.05) scales to
  // 7.
  planning_[kTableCornerSpeed].scale = minRadius > 0.0f ? 1.0f / ((1.0f / minRadius) * kFourteenth) : 0.0f;

  // Total tyre force of the wheels at each load, with the load moved between them.
  const SimpleWheel* w = wheels_;
  // The distance between the mean front and mean rear wheel positions; the track below likewise
  // averages the two axles' widths.
  const float wheelbase = 0.5f * std::fabs(w[0].attachment.z + w[1].attachment.z - w[2].attachment.z - w[3].attachment.z);
  const float track = 0.5f * std::fabs(w[0].attachment.x - w[1].attachment.x + w[2].attachment.x - w[3].attachment.x);
  const bool drivenFront = driveLayout_ != VehicleDescription::kRearDrive;
  const bool drivenRear = driveLayout_ != VehicleDescription::kFrontDrive;
  for (int i = 0; i < PlanningTable::kEntries; ++i) {
    const float total = static_cast<float>(i) * maxLoad / 14.0f;
    // Force of one wheel carrying its static share of the total plus the moved load. The load's
    // effect on the grip factor stops at loadLimit, but the force still grows with the load
    // itself.
    const auto force = [&](int k, float transfer) {
      const SimpleWheel& wheel = w[k];
      const float load = total * wheel.staticShare + transfer;
      return (std::min(load, wheel.loadLimit) * wheel.loadSensitivity + 1.0f) * wheel.grip * load;
    };
    float plain = 0.0f;
    for (int k = 0; k < kWheels; ++k) plain += force(k, 0.0f);
    // The transfer is estimated once from the force without transfer, not iterated. Two wheels
    // share each side of it, hence the half: a moment of 4000 over a 2.5 m wheelbase moves 800
    // onto each wheel of one axle.
    const float moment = loadTransferHeight_[0] * plain;
    const float tl = wheelbase > 0.0f ? moment * 0.5f / wheelbase : 0.0f;
    const float tt = track > 0.0f ? moment * 0.5f / track : 0.0f;
    planning_[kTableBraking].entries[i] = force(0, tl) + force(1, tl) + force(2, -tl) + force(3, -tl);
    // Only driven axles add force, yet the load transfer still comes from the force of all four
    // wheels.
    float traction = 0.0f;
    if (drivenFront) traction += force(0, -tl) + force(1, -tl);
    if (drivenRear) traction += force(2, tl) + force(3, tl);
    planning_[kTableTraction].entries[i] = traction;
    // A positive lateral need is a left turn: its load moves onto the outside, the right
    // wheels (1 and 3; body x points left), and a right turn's onto the left ones.
    planning_[kTableLateralPositive].entries[i] = force(0, -tt) + force(1, tt) + force(2, -tt) + force(3, tt);
    planning_[kTableLateralNegative].entries[i] = force(0, tt) + force(1, -tt) + force(2, tt) + force(3, -tt);
  }

  switch (driveLayout_) {
    case VehicleDescription::kFourDrive:
      drivenRadius_ = (w[0].radius + w[1].radius + w[2].radius + w[3].radius) * 0.25f;
      break;
    case VehicleDescription::kFrontDrive:
      drivenRadius_ = (w[0].radius + w[1].radius) * 0.5f;
      break;
    default:
      drivenRadius_ = (w[2].radius + w[3].radius) * 0.5f;
      break;
  }
  float cap = 0.0f;
  float rolling[kWheels] = {};
  for (int k = 0; k < kWheels; ++k) {
    const int axle = k / 2;
    if (w[k].radius > 0.0f) {
      cap += (brakeCoefficient_[axle] + brakeConstant_[axle]) / w[k].radius;
      // Each wheel is worked out as if it carried the whole car at 64 m/s (4096 is 64 squared).
      // The weights below, 0.225 per front and 0.275 per rear wheel, add up to 1, and dividing by
      // 4096 makes the sum a coefficient of speed squared. It therefore matches at 64 m/s and
      // understates rolling resistance below that.
      rolling[k] = ((downforce_[0] * 4096.0f + kGravity * mass_) / w[k].radius) * w[k].rollingFactor;
    }
  }
  brakingCap_ = inverseMass_ * cap;
  // The rolling resistance at 64 m/s joins the air drag.
  dragFactor_ = drag_[2] + ((rolling[0] + rolling[1]) * 0.225f + (rolling[2] + rolling[3]) * 0.275f) * 0.000244140625f;

  float brakeGrip, cornerGrip, tractionGrip;
  if (form == 0) {
    brakingCap_ *= game.aiBrakePowerUsage.Get();
    brakeGrip = game.aiBrakeGripUsage.Get();
    cornerGrip = game.aiCornerGripUsage.Get();
    tractionGrip = 0.97f;
  } else {
    // A performance scale of 1.25 gives 0.8, so the corner grip becomes 0.688. The braking cap is
    // not divided by the scale.
    const float q = performanceScale_ != 0.0f ? 1.0f / performanceScale_ : 1.0f;
    brakingCap_ *= 0.93f;
    brakeGrip = q * 0.93f;
    cornerGrip = q * 0.86f;
    tractionGrip = q * 0.93f;
  }
  // Must come before the corner-speed loop, which reads the lateral tables with the usage already
  // applied.
  for (int i = 0; i < PlanningTable::kEntries; ++i) {
    planning_[kTableBraking].entries[i] *= brakeGrip;
    planning_[kTableLateralPositive].entries[i] *= cornerGrip;
    planning_[kTableLateralNegative].entries[i] *= cornerGrip;
    planning_[kTableTraction].entries[i] *= tractionGrip;
  }

  // Steady cornering speed at each curvature: bisection from 0, then one secant step.
  for (int i = 0; i < PlanningTable::kEntries; ++i) {
    const float c = minRadius > 0.0f ? static_cast<float>(i) / (14.0f * minRadius) : 0.0f;
    // Available over needed lateral force, taking the better of the two turn directions. With no
    // need, at zero speed or zero curvature, 1024 stands in for the division by zero.
    const auto ratioAt = [&](float v, bool* short_) {
      const float needed = mass_ * v * v * c;
      const float load = v * v * downforce_[0] + kGravity * mass_;
      const float available = std::max(planning_[kTableLateralPositive].Lookup(load), planning_[kTableLateralNegative].Lookup(load));
      *short_ = available < needed;
      return needed != 0.0f ? available / needed : 1024.0f;
    };
    // Nine moves, from 128 down to 0.5 m/s. On a straight the force never falls short, so the
    // speed climbs to their sum, 255.5; the solver caps that at kTopSpeed.
    float v = 0.0f, step = 128.0f;
    bool isShort = false;
    float ratio = ratioAt(v, &isShort);
    float previousV = v, previousRatio = ratio;
    while (step >= 0.4f) {
      previousV = v;
      previousRatio = ratio;
      v = isShort ? v - step : v + step;
      step *= 0.5f;
      ratio = ratioAt(v, &isShort);
    }
    if (ratio != previousRatio) {
      // Finds where the line through the last two samples crosses a ratio of 1: 1.02 at 49.5 and
      // 0.98 at 50 give k = 0.5 and 49.75 m/s. The clamp keeps the answer within one step of
      // either sample.
      const float k = std::clamp((ratio - 1.0f) / (ratio - previousRatio), -1.0f, 2.0f);
      v += (previousV - v) * k;
    }
    planning_[kTableCornerSpeed].entries[i] = std::max(v, 0.0f);
  }
}

// Engine torque is taken as linear in throttle, torqueInterp_[0] + torqueInterp_[1] * throttle;
// this is where it crosses zero. With -30 and 300 that is 0.1.
float Vehicle::GetBaseThrottle() const {
  if (torqueInterp_[1] == 0.0f) return 0.0f;
  return std::clamp(-(torqueInterp_[0] / torqueInterp_[1]), 0.0f, 1.0f);
}

float Vehicle::GetSteadyThrottle() const {
  if (gearRatio_ == 0.0f || torqueInterp_[1] == 0.0f) return 0.0f;
  // Speed along the body axis relative to the drafting air, whose velocity is first turned into
  // body axes.
  const float a = bodyVelocity_.z - (orientation_.Transposed() * draftVelocity_).z;
  // Drag force brought back through wheel radius and gear ratio to engine torque: 600 N at 0.3 m
  // and a ratio of 6 needs 30.
  const float needed = (a * dragFactor_ * a * drivenRadius_) / gearRatio_;
  return std::clamp((needed - torqueInterp_[0]) / torqueInterp_[1], 0.0f, 1.0f);
}

float Vehicle::GetGripLimit() const {
  float best = 0.0f;
  for (int k = 0; k < kWheels; ++k) {
    const bool front = k < 2;
    float share = 0.0f;
    // Splits the closed-throttle engine torque equally over the driven wheels. The comparison
    // below picks the front pair for front drive and the rear pair for rear drive.
    if (driveLayout_ == VehicleDescription::kFourDrive) {
      share = 0.25f;
    } else if ((driveLayout_ == VehicleDescription::kFrontDrive) == front) {
      share = 0.5f;
    }
    const float engine = gearRatio_ * torqueInterp_[0] * share;
    const float value = (wheels_[k].radius * wheels_[k].maxFriction + engine) * wheels_[k].brakeInverse;
    best = std::max(best, value);
  }
  return std::clamp(best, 0.0f, 1.0f);
}

// Expects a positive radius: a negative one reads entry 0, the straight's speed. Speed goes with
// the square root of grip, so a factor of 1.21 raises it by 1.1.
float Vehicle::GetCornerSpeedGuess(float radius, float factor) const {
  const float v = planning_[kTableCornerSpeed].Lookup(1.0f / radius);
  return factor != 1.0f ? v * std::sqrt(factor) : v;
}

// Holds the deceleration found at the starting speed over the whole distance: from 50 m/s at 10
// m/s² over 45 m, 2500 - 900 leaves 40 m/s. A stop within the distance gives 0.
float Vehicle::GetSpeedAfterBraking(float speed, float distance, float factor) const {
  const float load = speed * speed * downforce_[0] + kGravity * mass_;
  const float deceleration = std::min(planning_[kTableBraking].Lookup(load) * inverseMass_, brakingCap_) +
                             dragFactor_ * inverseMass_ * speed * speed;
  if (deceleration <= 0.0f) return speed < 1.0f ? 0.0f : speed;
  const float square = speed * speed - 2.0f * distance * deceleration * factor;
  return square > 0.0f ? std::sqrt(square) : 0.0f;
}

// Adds no gravity itself: point.vertical has to carry it, as -9.81 to match the level-road load
// used elsewhere. A positive a takes load off with the square of speed.
float Vehicle::VerticalLoad(float v, float a, const PlanningPoint& point) const {
  return v * v * downforce_[0] - (v * v * a + point.vertical) * mass_;
}

// Signed, so it also selects the lateral table. The point's lateral acceleration covers part of
// the turn: at 30 m/s and curvature 0.01, a lateral of 2 leaves 7 m/s² for the tyres.
float Vehicle::LateralNeed(float v, float curvature, const PlanningPoint& point) const {
  return (v * v * curvature - point.lateral) * mass_;
}

const PlanningTable& Vehicle::LateralTable(float need) const {
  return planning_[need >= 0.0f ? kTableLateralPositive : kTableLateralNegative];
}

// Mass and downforce are stamped besides the table count because the solver also uses them
// directly, so they can change an answer without a table refresh. Const solver calls write this
// memo, so one car must not be solved from two threads at once.
Vehicle::CornerSpeedMemo& Vehicle::StampedCornerSpeedMemo() const {
  CornerSpeedMemo& memo = cornerSpeedMemo_;
  const uint32_t mass = std::bit_cast<uint32_t>(mass_), downforce = std::bit_cast<uint32_t>(downforce_[0]);
  if (!memo.stamped || memo.tables != planningTables_ || memo.mass != mass || memo.downforce != downforce) {
    for (CornerSpeedMemo::Entry& e : memo.entries) e.used = false;
    memo.tables = planningTables_;
    memo.mass = mass;
    memo.downforce = downforce;
    memo.stamped = true;
  }
  return memo;
}

float Vehicle::MemoisedCornerSpeed(CornerSpeedMemo::Entry& e, const uint32_t (&key)[5], float a,
                                   const PlanningPoint& point, float curvature, float step) const {
  // Keys compare as bits, so 0 and -0 count as different arguments. A mismatch overwrites the
  // slot, which costs only a new solve later.
  if (e.used && e.key[0] == key[0] && e.key[1] == key[1] && e.key[2] == key[2] && e.key[3] == key[3] &&
      e.key[4] == key[4])
    return e.speed;
  const float speed = SolveCornerSpeedAnew(a, point, curvature, step);
  std::memcpy(e.key, key, sizeof key);
  e.speed = speed;
  e.used = true;
  return speed;
}

float Vehicle::SolveCornerSpeed(float a, const PlanningPoint& point, float curvature, float step) const {
  CornerSpeedMemo& memo = StampedCornerSpeedMemo();
  const uint32_t key[5] = {std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(point.lateral),
                           std::bit_cast<uint32_t>(point.vertical), std::bit_cast<uint32_t>(curvature),
                           std::bit_cast<uint32_t>(step)};
  // Mixed so that every bit reaches the slot's index (a mirrored bend flips two sign bits).
  uint64_t h = 0;
  for (uint32_t k : key) {
    h = (h ^ k) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  // Takes the top kIndexBits bits of the product, where the multiplication has mixed in all the
  // lower ones.
  CornerSpeedMemo::Entry& e = memo.entries[(h * 0xBF58476D1CE4E5B9ull) >> (64 - CornerSpeedMemo::kIndexBits)];
  return MemoisedCornerSpeed(e, key, a, point, curvature, step);
}

// The caller picks the slot instead of the hash. It still returns the stored speed when the slot's
// key matches, and it shares its slots with SolveCornerSpeed.
float Vehicle::SolveCornerSpeedInSlotAnew(uint32_t slot, float a, const PlanningPoint& point, float curvature,
                                          float step) const {
  CornerSpeedMemo& memo = StampedCornerSpeedMemo();
  const uint32_t key[5] = {std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(point.lateral),
                           std::bit_cast<uint32_t>(point.vertical), std::bit_cast<uint32_t>(curvature),
                           std::bit_cast<uint32_t>(step)};
  return MemoisedCornerSpeed(memo.entries[slot % CornerSpeedMemo::kEntries], key, a, point, curvature, step);
}

float Vehicle::SolveCornerSpeedAnew(float a, const PlanningPoint& point, float curvature, float step) const {
  const float guess = std::min(planning_[kTableCornerSpeed].Lookup(std::fabs(curvature)), kTopSpeed);
  float lo = guess - 4.0f, hi = guess + 4.0f;
  // Written negated so that a NaN guess also falls back to 0..8 m/s, as does any guess below 4.
  if (!(guess - 4.0f >= 0.0f)) {
    lo = 0.0f;
    hi = 8.0f;
  }
  // Spare lateral force at a speed: positive while the tyres can hold the curve, negative once the
  // need exceeds them.
  const auto margin = [&](float v) {
    const float need = LateralNeed(v, curvature, point);
    return LateralTable(need).Lookup(VerticalLoad(v, a, point)) - std::fabs(need);
  };
  // A move changes one end of the bracket: the other keeps its margin.
  float mlo = margin(lo), mhi = margin(hi);
  for (int move = 0; move < kMaxBracketMoves; ++move) {
    if (std::isnan(mlo) || std::isnan(mhi)) return 0.0f;
    // The margin changes sign inside the bracket, so interpolate: 300 at 40 m/s and -100 at 48
    // give 46. Equal margins here mean both are zero, and the midpoint avoids 0/0.
    if (mlo * mhi <= 0.0f) {
      if (mlo == mhi) return lo + (hi - lo) * 0.5f;
      return lo + (hi - lo) * mlo / (mlo - mhi);
    }
    if (mlo >= 0.0f && mlo < mhi) return kTopSpeed;
    // Search upwards when spare grip shrinks with speed, or when grip is short but the shortfall
    // eases with speed, as on a bank too steep for a slow car. Only the upper end moves, so the
    // bracket widens.
    if ((mlo >= 0.0f && mlo >= mhi) || (mlo < 0.0f && mlo < mhi)) {
      if (hi >= kTopSpeed) return kTopSpeed;
      hi = std::min(hi + step, kTopSpeed);
      mhi = margin(hi);
    } else {
      // Short of grip and no better at higher speed: step down, with the old lower end becoming
      // the upper. Reaching 0 without a crossing means no speed holds.
      if (lo <= 0.0f) return 0.0f;
      hi = lo;
      mhi = mlo;
      lo = std::max(lo - step, 0.0f);
      mlo = margin(lo);
    }
  }
  return lo;
}

// Fraction of tyre force left for braking or driving once the lateral need is met, from the
// friction circle: force 5000 and need 3000 leave 0.8. It is 0 when the need takes everything or
// the force is zero; load is set either way.
float Vehicle::CornerGripShare(float speed, float a, const PlanningPoint& point, float curvature, float* load) const {
  *load = VerticalLoad(speed, a, point);
  const float need = LateralNeed(speed, curvature, point);
  const float f = LateralTable(need).Lookup(*load);
  return f * f > need * need ? std::sqrt(f * f - need * need) / f : 0.0f;
}

// Returns a deceleration, not a speed; positive slows the car. The grip share applies before the
// brake cap, so brakes that are the limit lose nothing until the remaining grip drops below them.
float Vehicle::SolveBrakingSpeed(float speed, float a, const PlanningPoint& point, float curvature) const {
  float load;
  const float share = CornerGripShare(speed, a, point, curvature, &load);
  float tyre = 0.0f;
  if (share > 0.0f) tyre = std::min(planning_[kTableBraking].Lookup(load) * inverseMass_ * share, brakingCap_);
  return tyre + dragFactor_ * inverseMass_ * speed * speed + point.longitudinal;
}

// Counterpart of SolveBrakingSpeed with positive meaning speeding up, so drag and the point's
// longitudinal part are subtracted here.
float Vehicle::GetCornerAcceleration(float speed, float a, const PlanningPoint& point, float curvature) const {
  float load;
  const float share = CornerGripShare(speed, a, point, curvature, &load);
  float tyre = 0.0f;
  if (share > 0.0f) {
    const float grip = planning_[kTableTraction].Lookup(load) * inverseMass_ * share;
    float engine = 0.0f;
    if (drivenRadius_ > 0.0f && mass_ > 0.0f) {
      // Uses the lowest gear that stays under the rev limit, at full throttle. If none does, the
      // engine adds nothing and only the resisting terms remain.
      for (int g = 1; g <= forwardGears_; ++g) {
        const float engineSpeed = speed / drivenRadius_ * gearRatios_[g];
        if (engineSpeed < revLimit_) {
          float zero, extra;
          LookupTorque(engineSpeed, &zero, &extra);
          engine = (zero + extra) * gearRatios_[g] / (drivenRadius_ * mass_);
          break;
        }
      }
    }
    tyre = std::min(grip, engine);
  }
  return tyre - dragFactor_ * inverseMass_ * speed * speed - point.longitudinal;
}
