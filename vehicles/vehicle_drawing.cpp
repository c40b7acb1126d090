// The car's drawing update, run once a frame for every registered car: the pose moved on to
// the frame's time, the drawing state, the wheels, the body roll and the grid scale handed
// to the graphics, and the car's tyre, surface, impact and engine sounds.
#include <algorithm>
#include <cmath>

#include "dynamics/hat_tree.h"
#include "dynamics/hdvehicle.h"
#include "engine/math/math_routines.h"
#include "presentation/terrain_ini.h"
#include "replay/replay.h"
#include "shell/random.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

// UpdateDrawing branches on controlMode_: cars driven by a physics model or by the network are
// carried forward from their last step, while a replayed car takes its state from the recording.
// The pose goes into graphics_ first, because the sounds read position and orientation back from
// it. frameStep_, set at the top, then times both the wheel turning of networked cars and the body
// roll. The surface sounds are gathered per material code and mixed over the wheels that touch it.
// UpdateWheelGround and UpdateGroundClearance are separate ground queries that UpdateDrawing does
// not call.
float Vehicle::gridCarScale_ = 1.0f;

namespace {

constexpr float kRollLimit = 0.3f;
// UpdateBodyRoll multiplies the step by 8, so a cap of 0.1 s keeps its gain at 0.8 or less. Above
// 0.125 s the gain would pass 1 and the roll would overshoot its goal.
constexpr float kMaxRollStep = 0.1f;
constexpr float kMilesPerHour = 2.2369363f;
// Eight whole turns, so taking the remainder leaves the wheel looking the same while the angle
// stays small enough for float precision.
constexpr float kSpinWrap = 50.265484f;  // 16 pi
// A squared distance, so the radius around the grid spot is 2 m.
constexpr float kNearGridSq = 4.0f;
constexpr uint32_t kGridScaleInterval = 16;
constexpr int kSoundImpact = 5;
constexpr int kSoundScrub = 21;
// This is a material's skid code, compared with soundCodes[1], whereas kSoundScrub is the event
// played on top of it.
constexpr int kSurfaceScrub = 22;
constexpr int kSoundEngineIdle = 39;
constexpr int kSoundSmoke = 43;
constexpr int kSoundSignal = 44;
constexpr float kGroundBand = 2.0f;

// The frame loop's own step, clamped for a first frame or a long stall.
float ClampedStep(double step) { return static_cast<float>(std::clamp(step, 0.0, static_cast<double>(kMaxRollStep))); }

}  // namespace

// Dead reckoning from the last physics step: at 50 m/s and 0.01 s past the step the car is drawn
// 0.5 m further on. The results are local copies, so position_ and orientation_ stay as the
// physics left them. The range test relies on the order of the mode values.
void Vehicle::ExtrapolateGraphicsPose(float time) {
  if (controlMode_ < kModeFullModel || controlMode_ > kModeNetworked) return;
  const float dt = time - static_cast<float>(lastStepTime_);
  const Vec3f position = position_ + velocity_ * dt;
  Mat3f orientation = orientation_;
  // The simplified model turns the body the same way each pass. The drawing works out the
  // Euler angles of the result when it reads them.
  MatrixRotateByVector(orientation, angularVelocity_ * -dt);
  graphics_.SetPose(position, orientation);
}

void Vehicle::UpdateDrawing(float time) {
  // A negative lastDrawTime_ marks a car not drawn yet and gives a zero step. The clamp also turns
  // a clock that went backwards into zero.
  frameStep_ = lastDrawTime_ < 0.0 ? 0.0f : ClampedStep(static_cast<double>(time) - lastDrawTime_);
  lastDrawTime_ = time;
  const bool viewed = owner_ != nullptr && GetDynMan().GetViewedSlot() == owner_;
  const auto signalSound = [this] {
    if (signal_ != 0) sounds_.TriggerEvent(kSoundSignal, 1, 1.0f, 1.0f);
  };
  // Call this after the pose is set, since the sound pose is read from graphics_. A car without
  // fuel passes engine speed 0 to the sounds whatever the model reports.
  const auto drawingState = [this](float engine, float throttle) {
    graphics_.SetSteering(shownSteering_);
    graphics_.SetBrakeWanted(braking_ != 0);
    sounds_.SetPose(graphics_.GetPosition(), graphics_.GetOrientation(), velocity_);
    sounds_.SetEngineState(fuel_ > 0.0f ? engine : 0.0f, throttle);
  };
  switch (controlMode_) {
    case kModeFullModel: {
      HDVehicle& model = GetHDVehicle();
      ExtrapolateGraphicsPose(time);
      graphics_.SetForwardSpeed(bodyVelocity_.z);
      engineOn_ = model.IsIgnitionOn() && model.IsEngineRunning() ? 1 : 0;
      braking_ = brake_ > 0.01f ? 1 : 0;
      const float lock = static_cast<float>(model.GetSteeringLock());
      // Here steering_ is divided by the lock to give a fraction: 0.2 with a lock of 0.4 shows as
      // 0.5. A lock of zero shows straight wheels instead of dividing by it. The simplified and
      // networked branch clamps steering_ without dividing.
      shownSteering_ = std::clamp(lock > 0.0f ? steering_ / lock : 0.0f, -1.0f, 1.0f);
      drawingState(engineSpeed_, throttle_);
      signalSound();
      for (int n = 0; n < kWheels; ++n) {
        if (graphics_.IsPartDetached(n)) continue;
        Vec3f centre;
        Mat3f tire, spindle;
        if (!model.GetWheelPose(n, &centre, &tire, &spindle)) continue;
        graphics_.SetWheelMatrices(n, centre, tire, spindle);
        graphics_.UpdateWheelBlur(n, wheels_[n].spin);
      }
      PlaySurfaceSounds(viewed);
      break;
    }
    case kModeSimplified:
    case kModeNetworked: {
      // A networked car keeps the engineOn_ and braking_ it already has, because they are not
      // derived from local inputs here.
      if (controlMode_ == kModeSimplified) {
        engineOn_ = IsEngineOn() ? 1 : 0;
        braking_ = brake_ > 0.01f ? 1 : 0;
      }
      ExtrapolateGraphicsPose(time);
      graphics_.SetForwardSpeed(bodyVelocity_.z);
      shownSteering_ = std::clamp(steering_, -1.0f, 1.0f);
      drawingState(shownEngineSpeed_ > 0.0f ? shownEngineSpeed_ : engineSpeed_, throttle_);
      signalSound();
      if (controlMode_ == kModeNetworked) {
        // Between samples the wheels keep turning at their last rate.
        wheels_[0].steerAngle = wheels_[1].steerAngle = steeringLock_ * shownSteering_;
        for (SimpleWheel& wheel : wheels_) {
          wheel.spinAngle += wheel.spin * frameStep_;
          // fmod keeps the sign, so wheels turning backwards wrap the same way.
          if (std::fabs(wheel.spinAngle) > kSpinWrap) wheel.spinAngle = std::fmod(wheel.spinAngle, kSpinWrap);
        }
      }
      for (int n = 0; n < kWheels; ++n) {
        if (graphics_.IsPartDetached(n)) continue;
        const SimpleWheel& wheel = wheels_[n];
        const Vec3f centre = wheel.attachment + Vec3f(0.0f, wheel.travel + wheel.lift, 0.0f);
        graphics_.SetWheelPose(n, centre, wheel.spinAngle, wheel.steerAngle, 0.0f);
        graphics_.UpdateWheelBlur(n, wheel.spin);
      }
      PlaySurfaceSounds(viewed);
      break;
    }
    case kModeReplay: {
      // Posed at the replay's cursor: the frame's game clock runs on its own in playback, so
      // the state at that time would depend on how long the session has run.
      EventRecord state;
      if (owner_ != nullptr && GetReplay().GetVehicleState(owner_->GetSlotId(), Replay::kCursorTime, &state)) {
        owner_->ApplyRemoteState(state);
        // Projecting the world velocity on the third body axis gives the same component the other
        // modes read from bodyVelocity_.z.
        const Vec3f forward = graphics_.GetOrientation().Column(2);
        graphics_.SetForwardSpeed(Dot(velocity_, forward));
        signalSound();
      }
      break;
    }
    default:
      UpdateBodyRoll();
      return;
  }
  UpdateBodyRoll();
  graphics_.Update();
  ++drawCount_;
  // The distance test runs on one draw in sixteen, so a car leaving its grid spot can keep the
  // grid scale for up to fifteen further draws.
  if (drawCount_ % kGridScaleInterval == 0) UpdateGridScale();
}

// Builds a speed-dependent shake s with a random sign, adds a lean from sideways acceleration, and
// moves bodyRoll_ towards the result by a share of 8 times the step. Both target and result stay
// within kRollLimit. A lateral acceleration of 4 alone asks for a lean of 0.2 to the negative
// side.
void Vehicle::UpdateBodyRoll() {
  const float v = Length(velocity_);
  // Despite its name this is the speed in mph divided by 400: 200 mph gives 0.5, and s becomes 0.5
  // * 0.5 * 0.3 = 0.075.
  const float mph = v * kMilesPerHour * 0.0025f;
  float s = mph * mph * 0.3f;
  // The sign is a presentation draw: how often cars are drawn never changes the race.
  if ((GetRandom().Next() & 1u) != 0) s = -s;
  const float target = std::clamp(s - bodyAcceleration_.x * 0.05f, -kRollLimit, kRollLimit);
  float h = frameStep_;
  const Replay& replay = GetReplay();
  if (replay.IsPlayingBack()) {
    // In playback the roll follows the replay's own elapsed time, and a stopped replay gives a
    // zero step that freezes it.
    h = replay.GetPlaybackCommand() == Replay::kCommandStop ? 0.0f : ClampedStep(replay.GetElapsedTime());
  }
  h = std::min(h, kMaxRollStep);
  bodyRoll_ = std::clamp(bodyRoll_ + (target + s - bodyRoll_) * h * 8.0f, -kRollLimit, kRollLimit);
  graphics_.SetBodyRoll(bodyRoll_);
}

void Vehicle::UpdateGridScale() {
  drawScale_ = 1.0f;
  // The viewed car keeps scale 1 even on its grid spot.
  if (owner_ != nullptr && GetDynMan().GetViewedSlot() != owner_) {
    Vec3f reference;
    LocalToWorld(&reference, nullptr);
    if (DistanceSquared(reference, owner_->gridSpot.position) < kNearGridSq) drawScale_ = gridCarScale_;
  }
  graphics_.SetDrawScale(drawScale_);
}

// Works from the drawn pose, so it needs graphics_ to be posed first. The polygon found last time
// goes into the next query. Where no ground is found, the wheel keeps its previous polygon and
// normal.
void Vehicle::UpdateWheelGround() {
  if (owner_ == nullptr || (owner_->GetFlags() & VehicleSlot::kFlagInputControl) == 0) return;
  const HatTree& ground = GetHatTree();
  const Mat3f& m = graphics_.GetOrientation();
  for (int n = 0; n < kWheels; ++n) {
    SimpleWheel& wheel = wheels_[n];
    const Vec3f p = graphics_.GetPosition() + m * wheel.attachment;
    HatQuery q;
    q.x = p.x;
    q.y = p.y;
    q.z = p.z;
    q.limit = kGroundBand;
    q.polygon = wheel.polygon;
    float normal[3];
    const HatPoly* poly = ground.GetNormal(q, normal);
    if (poly == nullptr) continue;
    wheel.polygon = poly;
    graphics_.SetWheelGroundNormal(n, Vec3f(normal[0], normal[1], normal[2]));
  }
}

void Vehicle::UpdateGroundClearance(const Vec3f& point) {
  HatQuery q;
  q.x = point.x;
  q.y = point.y;
  q.z = point.z;
  q.limit = kGroundBand;
  if (GetHatTree().FindPoly(q) == nullptr) return;
  // The height is held within 0.1 of nominalRide_ and then averaged with it, so the stored
  // clearance strays by at most 0.05. With a nominal 0.3, a measured 0.5 becomes 0.4 and then
  // 0.35. Without ground below, the old value stays.
  const float h = std::clamp(point.y - static_cast<float>(q.height), nominalRide_ - 0.1f, nominalRide_ + 0.1f);
  groundClearance_ = (h + nominalRide_) * 0.5f;
}

// --- Sounds -------------------------------------------------------------------------------

namespace {

// Null for a wheel in the air or without a polygon; the callers skip such wheels.
const TerrainMaterial* SurfaceOf(const SimpleWheel& wheel) {
  return wheel.grounded != 0 && wheel.polygon != nullptr ? wheel.polygon->material : nullptr;
}

// A sound weighted over the wheels that contribute: position and pitch are w-weighted means,
// the loudness the largest weight (at most 1); silent below 0.001.
struct WheelMix {
  // Weights 0.2 and 0.6 play at loudness 0.6, from a point three quarters of the way to the second
  // wheel.
  float total = 0.0f, largest = 0.0f, pitch = 0.0f;
  Vec3f position;
  void Add(float w, const Vec3f& at, float wheelPitch) {
    if (!(w > 0.0f)) return;
    total += w;
    largest = std::max(largest, w);
    position += at * w;
    pitch += wheelPitch * w;
  }
  void Play(VehicleSounds& sounds, int sound) const {
    // This test also guarantees a positive total for the divisions below.
    if (!(largest > 0.001f)) return;
    sounds.TriggerEventAt(sound, 2, std::min(largest, 1.0f), pitch / total, position * (1.0f / total));
  }
};

}  // namespace

void Vehicle::PlaySurfaceSounds(bool viewed) {
  if (viewed) {
    // One entry per distinct code, so two wheels on the same surface share one mixed sound. A
    // wheel adds at most one code to each list, so kWheels entries are enough. Negative codes mean
    // no sound.
    int skid[kWheels], roll[kWheels];
    int skids = 0, rolls = 0;
    for (const SimpleWheel& wheel : wheels_) {
      const TerrainMaterial* m = SurfaceOf(wheel);
      if (m == nullptr) continue;
      if (m->soundCodes[1] >= 0 && std::find(skid, skid + skids, m->soundCodes[1]) == skid + skids)
        skid[skids++] = m->soundCodes[1];
      if (m->soundCodes[0] >= 0 && std::find(roll, roll + rolls, m->soundCodes[0]) == roll + rolls)
        roll[rolls++] = m->soundCodes[0];
    }
    const float speed = Length(velocity_);
    for (int i = 0; i < skids; ++i) PlaySkidSound(skid[i]);
    for (int i = 0; i < rolls; ++i) PlayRollSound(roll[i], speed);
    // An impact is a jump in velocity since the last call. The first 2 m/s are ignored and the
    // rest is divided by 98, so a jump of 51 m/s gives u = 0.5 and loudness 0.25.
    const float u = (Length(velocity_ - soundVelocity_) - 2.0f) * 0.010204081f;
    if (u > 0.0f) sounds_.TriggerEvent(kSoundImpact, 2, std::min(u * u, 1.0f), speed * 0.00390625f + 0.9f);
  }
  // Stored for cars that are not viewed too; otherwise switching the view to a car would compare
  // with an old velocity and play a false impact.
  soundVelocity_ = velocity_;
  if (smokeLevels_[2] > 0.0f) sounds_.TriggerEvent(kSoundSmoke, 2, smokeLevels_[2], 1.0f);
  if (controlMode_ == kModeFullModel || controlMode_ == kModeSimplified) {
    float shown = shownEngineSpeed_;
    const float centre = idleSpeed_;
    if (controlMode_ == kModeFullModel) shown = static_cast<float>(GetHDVehicle().GetEngineSpeed());
    if (shown > centre) sounds_.TriggerEvent(kSoundEngineIdle, 2, 1.0f, 1.0f);
  }
}

void Vehicle::PlaySkidSound(int surfaceSound) {
  const float limit = controlMode_ == kModeFullModel ? 0.83f : 0.5f;
  if (controlMode_ == kModeFullModel && surfaceSound == kSurfaceScrub) PlayScrubSound();
  WheelMix mix;
  for (const SimpleWheel& wheel : wheels_) {
    const TerrainMaterial* m = SurfaceOf(wheel);
    if (m == nullptr || m->soundCodes[1] != surfaceSound) continue;
    const float g = wheel.frictionScale;
    // A lower friction scale sounds louder. In the full model, 0.33 under a load of 4096 weighs
    // 0.5 * 4096 / 8192 = 0.25.
    if (!(g < limit)) continue;
    const float speed = std::fabs(wheel.spin) * wheel.radius;
    mix.Add((limit - g) * wheel.load * 0.00012207031f, wheel.attachment, speed * 0.001953125f + 1.05f - g * 0.25f);
  }
  mix.Play(sounds_, surfaceSound);
}

void Vehicle::PlayScrubSound() {
  WheelMix mix;
  for (const SimpleWheel& wheel : wheels_) {
    const TerrainMaterial* m = SurfaceOf(wheel);
    if (m == nullptr || m->soundCodes[1] != kSurfaceScrub) continue;
    const float g = wheel.frictionScale;
    if (!(g > -0.22f && g < 0.81f)) continue;
    // Maps the friction scale to an angle for a raised cosine: 0.81 gives 0, 0.47 gives pi and
    // -0.22 gives 2 pi. The weight is therefore zero at both ends of the band and peaks at 0.47,
    // where a load of 8192 gives 0.5. The slopes differ because the two sides have different
    // widths, so changing a band limit means changing its slope.
    const float a = g <= 0.47f ? (0.47f - g) * 4.553033f + 3.14159265f : (0.81f - g) * 9.239979f;
    const float speed = std::fabs(wheel.spin) * wheel.radius;
    mix.Add((1.0f - std::cos(a)) * 0.5f * wheel.load * 6.1035156e-05f, wheel.attachment,
            speed * 0.001953125f + 1.05f - g * 0.25f);
  }
  mix.Play(sounds_, kSoundScrub);
}

void Vehicle::PlayRollSound(int surfaceSound, float speed) {
  WheelMix mix;
  for (const SimpleWheel& wheel : wheels_) {
    const TerrainMaterial* m = SurfaceOf(wheel);
    if (m == nullptr || m->soundCodes[0] != surfaceSound) continue;
    // Loudness uses the car's speed, not the wheel's spin, so a locked wheel still contributes. It
    // stops growing with speed at 32, where a load of 4096 gives 0.5, while the pitch keeps
    // rising.
    mix.Add(std::min(speed, 32.0f) * wheel.load * 3.8146973e-06f, wheel.attachment, speed * 0.00390625f + 0.8f);
  }
  mix.Play(sounds_, surfaceSound);
}
