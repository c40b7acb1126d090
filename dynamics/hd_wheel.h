// The full car model's wheel record (one per corner) and the fitting of a tyre compound to
// it: the compound's wheel values turned into the units and constants every physics tick
// uses, a new tyre at its starting temperature and set pressure.
#pragma once

#include <cstdint>

#include "dynamics/aero_blocks.h"
#include "dynamics/physics_body.h"
#include "dynamics/tire_manager.h"

struct TerrainMaterial;
struct HatPoly;

// One corner of the full model: its bodies and its tyre, brake and detachment state.
struct HDWheel {
  int32_t corner = 0;
  PhysicsBody* wheelBody = nullptr;
  PhysicsBody* spindleBody = nullptr;

  // ---- tyre (fitted by HDVehicle::InitTire) ----
  double slipSpeedFloor = 0.0;
  double inverseSlipSpeedFloor = 0.0;
  double radius = 0.0;
  double radiusGrowth = 0.0;  // per rad/s of spin
  double widthOuter = 0.0;
  double widthInner = 0.0;
  double verticalRate = 0.0;  // N/m
  double tireDamper = 0.0;
  double lobeLift = 0.0, lobePeak = 0.0, lobeDwell = 0.0, lobeZeroLiftSpeed = 0.0, lobesPerRev = 0.0;
  double speedEffects[2] = {};
  CubicCurve loadSensitivity;
  double dryLatGrip = 0.0, latWetLoss = 0.0, dryLongGrip = 0.0, longWetLoss = 0.0;
  TireLoadFactor latPeak, longPeak;
  const SlipCurve* latCurve = nullptr;
  const SlipCurve* brakingCurve = nullptr;
  const SlipCurve* tractiveCurve = nullptr;
  double inverseLatStiffness = 0.0;
  double camberLatFactor = 0.0, optimumCamber = 0.0, camberLongFactor = 0.0, camberScale = 0.0, camberFalloff = 0.0;
  double rollingResistanceFirst = 0.0;
  double startingTemp = 0.0;  // K
  double optimumTemp = 0.0;   // K
  double inverseOptimumTemp = 0.0;
  double tempGripOffset = 0.0, tempGripSlope = 0.0, tempGripLimit = 0.0;
  double optimumPressureBase = 0.0, optimumPressureMult = 0.0;
  double pressureGripFactor = 0.0;
  uint8_t tireFlag = 0;
  double treadTemps[3] = {};  // inside, middle, outside, K
  double gasTemp = 0.0;       // K
  double secondTemp = 0.0;    // K
  double pressurePerKelvin = 0.0;
  double pressure = 0.0;      // current, kPa
  double setPressure = 0.0;   // cold, kPa
  double springBase = 0.0, springPerKPa = 0.0;
  double treadState = 0.0;
  double inverseHeatDistrib[2] = {};
  double heating[2] = {};
  double transfer[3] = {};
  double airTreadRate = 0.0;
  double wearRate = 0.0;
  double dryLatGripCopy = 0.0, dryLongGripCopy = 0.0;
  double rollingResistance = 0.0;

  // ---- placement and suspension ----
  double unsprungMass = 0.0;
  uint8_t axleWheel = 0;         // hangs on the rear axle (no spindle)
  double staticTyreRate = 0.0;   // N/m at the setup's pressure
  double cornerLoad = 0.0;       // N, sprung
  double staticDeflection = 0.0;
  double rideHeightOffset = 0.0;
  double toe = 0.0, camber = 0.0;  // rad
  double steeringLever = 0.0;
  uint8_t hasKingpin = 0;
  Vec3d upperBallJoint, lowerBallJoint;  // world, as placed
  DamperUnit suspension;  // the corner's spring-damper; its reference travel is the free length
  double travelLimits[2] = {};  // bump, rebound
  double suspensionScales[2] = {};
  double wheelRate = 0.0;         // N/m at the wheel
  double staticCompression = 0.0;
  double springLength = 0.0;      // settled
  Vec3d springSpindleEnd, springBodyEnd;  // local to the carrier and to the main body

  // ---- brake ----
  double brakeTemp = 0.0;       // K
  double brakeThickness = 0.0;  // m
  double brakeHeating = 0.0;
  double brakeCooling = 0.0, brakeCoolingPerSpeed = 0.0;
  double brakeOptimumTemp = 0.0, brakeFadeWindow = 0.0, brakeFadeRate = 0.0;
  double brakeEffectiveness = 0.0;
  double brakeBaseEffectiveness = 1.0;
  double brakeMinThickness = 0.0, brakeFailureSecond = 0.0;
  double brakeWearRate = 0.0;
  double spinInertiaPerThickness = 0.0, baseSpinInertia = 0.0;
  double brakeTorqueGain = 0.0, brakeTorqueOffset = 0.0;

  // ---- wheel motion and state ----
  Vec3d cornerRotation;          // the corner's own rotation vector (body axes)
  uint8_t useCornerRotation = 0;
  double rotationAngle = 0.0;    // about the axle
  double spin = 0.0;             // rad/s about the axle
  double damage = 0.0;           // the bends summed (rad)
  uint8_t bent = 0;
  double bend[2] = {};           // rad: about the car's length, about the vertical; each within 10 degrees
  uint8_t detached = 0;
  uint8_t spindleDetached = 0;
  double lastContactHeight[2] = {};
  // ---- contact (written by each evaluation) ----
  double tyreDeflection = 0.0;
  double tyreLoad = 0.0;
  double slidingSpeed = 0.0;
  double maxForce = 0.0;
  double slideRatio = 0.0, slideRoot = 0.0;
  double surfaceGrip = 0.0;
  const TerrainMaterial* material = nullptr;
  double groundCamber = 0.0;     // rad, positive with the top leaning away from the car
  double rollingForce = 0.0;
  Vec3d anchor;                  // world
  double anchorTime = -1.7976931348623157e308;
  double wetness = 0.0;
  double roadTorque = 0.0;       // the tyre's torque about the axle (N m)
  double slipValue = 0.0;        // slip magnitude over the peak slip (1 at the curve's peak)
  double longitudinalSlip = 0.0, lateralSlip = 0.0;
  double longitudinalForce = 0.0, lateralForce = 0.0;
  double groundSpeed = 0.0;      // the wheel body's speed in the contact plane
  const HatPoly* probePolys[5] = {};
  // ---- tyre state (the per-tick update) ----
  double gripFactor = 1.0;
  double gripOffset = 0.0;       // N added to the tyre's most force (the steering help's bonus)
  double inverseSpinInertia = 0.0;
  double brakeTorque = 0.0;      // the brake's torque this tick (N m)
  Vec3d mountPoint;              // the wheel centre in main-body coordinates, as built
};

// A level-1 trace line that stays silent during the frame loop (needs shell/game.h and
// shell/trace_log.h).
#define HD_TRACE_OUTSIDE_FRAME(...)                                 \
  do {                                                              \
    if (GetGame().GetPhase() != kPhaseFrame) TRACE(1, __VA_ARGS__); \
  } while (0)

// Fits compound `compoundIndex` of `brand` to wheel position `wheel` (0 front left .. 3 rear
// right) with the car's tyre grip multiplier. On success stores the car's wet-grip reference
// as this wheel gives it; false (nothing changed) when the brand has no such compound.
bool FitTire(HDWheel& w, const TireBrand& brand, int compoundIndex, int wheel, double gripMultiplier,
             double* wetGripReference);

// The tyre's failure (wear, overheating or the car's puncture), once per tyre: softer,
// weaker, deflated and lobed.
struct TireThermal {
  static void Fail(HDWheel& w);
};

// The ground's bump under a point: the material's amplitude x (sin(k x) + sin(k z)) in single
// precision (0 without a material).
double TerrainBump(const TerrainMaterial* material, double x, double z);
// height + TerrainBump(material, x, z), the same bits. A material without bumps (amplitude
// +-0) adds a zero, which leaves every height but -0 as it was: there the sines are not
// worked out (they decide only the zero's sign, which matters for a -0 height alone).
double BumpedHeight(const TerrainMaterial* material, double height, double x, double z);

// The track's tyre-wear factor for the player's car: the effects manager's "PlayerTireWear".
double TrackPlayerTireWear();
