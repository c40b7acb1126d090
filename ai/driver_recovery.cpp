// The stuck and recovery checks at the end of the line choice: a car that slides, stalls
// against something or faces the wrong way is moved through the recovery lines (0 brake
// and choose, 1 reverse toward the track, 2 rejoin now, 3 reverse after no progress, 4 stop
// then rejoin) until it rejoins on the inner or outer recovery line (6 or 9). While it
// recovers it marks itself on the path as a slow car so the cars behind brake and steer
// around it (docs/ai-driver.md).
#include <algorithm>
#include <bit>
#include <cmath>

#include "ai/driver.h"
#include "engine/math/math_routines.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr float kSlideAngle = 0.5f;
constexpr float kSlideSpeed = 0.5f;
constexpr int kSlideStep = 5;
constexpr float kProgressPeriod = 4.0f;
constexpr float kReverseHold = 2.0f;
constexpr float kFacingTrack = 0.5f;
constexpr float kAwayAngle = 1.5f;
constexpr float kRecoverSpeed = 4.0f;
constexpr float kDriveReadingFree = 0.9f;
constexpr float kTurnHold = 3.0f;
constexpr float kOffLineGap = 1.5f;
constexpr float kRejoinHold = 2.0f;
constexpr float kRecoveryLaneShift = 3.5f;
constexpr float kStoppedSpeed = 0.2f;
constexpr float kStandstill = 0.05f;
constexpr float kMarkHold = 0.25f;
constexpr float kMarkBand = 3.0f;
constexpr int kReverseLine = 3;
constexpr int kInnerRecoveryLine = 6;
constexpr int kOuterRecoveryLine = 9;
}  // namespace

float Driver::YawOf(const Vec3f& d) { return std::atan2(-d.x, -d.z); }

float Driver::AngleDifference(float a, float b) {
  float d = a - b;
  while (d >= kPi) d -= 2.0f * kPi;
  while (d <= -kPi) d += 2.0f * kPi;
  return d;
}

float Driver::YawMemo::Of(const Vec3f& d) {
  const uint32_t bx = std::bit_cast<uint32_t>(d.x), bz = std::bit_cast<uint32_t>(d.z);
  if (!known || bx != x || bz != z) {
    yaw = YawOf(d);
    x = bx;
    z = bz;
    known = true;
  }
  return yaw;
}

float Driver::CarYaw() const { return carYaw_.Of(-vehicle_.GetOrientation().Column(2)); }

float Driver::ForwardYaw() const { return forwardYaw_.Of(track.forward); }

void Driver::MarkSelfAsSlow() {
  Waypoint* w = track.lookAhead[0];
  if (!track.onLine || w == nullptr) return;
  const float floor = GetAIDatabase().slowCarFloor;
  recovery.ownMarkedSpeed = std::max(Dot(vehicle_.GetVelocity(), w->direction), floor);
  if (recovery.ownMarkedSpeed < plan.lowestSpeedCap)
    w->MarkSlowCarAt(track.lastUpdateTime, &recovery.ownMarkedSpeed, kMarkHold, track.lateral - kMarkBand,
                     track.lateral + kMarkBand);
}

bool Driver::RecoverAfterLineChoice() {
  CheckStuck();
  switch (lines.lineState) {
    case kReverseLine:
      MarkSelfAsSlow();
      CheckStuck();
      break;
    case 0:
    case 1:
      RecoverFromSpin();
      break;
    case 2:
      lines.recovering = true;
      Rejoin();
      return false;
    case 4:
      lines.recovering = true;
      control.steer = 0.0f;
      control.brake = 1.0f;
      control.throttle = 0.0f;
      if (track.speed < kStoppedSpeed) Rejoin();
      break;
    default:
      break;
  }
  return true;
}

void Driver::MarkWhileRecovering(bool fast) {
  if (!lines.recovering) return;
  if (fast) {
    lines.recovering = false;
    return;
  }
  Waypoint* w = track.lookAhead[0];
  if (w != nullptr)
    w->MarkSlowCarAt(track.lastUpdateTime, &track.speed, kMarkHold, track.lateral - kMarkBand,
                     track.lateral + kMarkBand);
}

void Driver::CheckStuck() {
  NoteStep("Driver::CheckStuck");
  const float now = track.lastUpdateTime;
  const float yaw = CarYaw();
  const Vec3f moved = vehicle_.GetPosition() - recovery.progressPosition;
  const bool progress = !(Dot(moved, moved) < 1.0f);
  if (lines.lineState == kReverseLine) {
    // 1: reversing; done once facing the waypoint, or at the next progress check when the
    // car has moved (without progress the check below gives the inner recovery line).
    plan.slideCounter = 0;
    const Waypoint* w = track.lookAhead[0];
    bool facing = false;
    if (w != nullptr) {
      const Vec3f d = w->racingPoint - vehicle_.GetPosition();
      facing = (d.x != 0.0f || d.z != 0.0f) && std::fabs(AngleDifference(YawOf(d), yaw)) < kFacingTrack;
    }
    if (facing || (recovery.progressCheckTime < now && progress)) {
      lines.stuckHoldUntil = now + kReverseHold;
      SetCurrentLine(4);
    }
  } else {
    // 2: the slide counter.
    const Vec3f v = vehicle_.GetVelocity();
    const float speed = std::sqrt(v.x * v.x + v.z * v.z);
    if (speed > kSlideSpeed && std::fabs(AngleDifference(YawOf(v), yaw)) > kSlideAngle) {
      plan.slideCounter += kSlideStep;
    } else if (plan.slideCounter > 0) {
      --plan.slideCounter;
    }
    if (plan.slideCounter > recovery.slideLimit) {
      plan.slideCounter = 0;
      const int gear = vehicle_.GetGear();
      if (gear > 2) vehicle_.ShiftGear(gear - 1);
      SetCurrentLine(0);
    }
  }
  // 3: the progress check.
  if (recovery.progressCheckTime < now) {
    if (!progress && lines.stuckHoldUntil < now)
      SetCurrentLine(lines.lineState == kReverseLine ? kInnerRecoveryLine : kReverseLine);
    recovery.progressPosition = vehicle_.GetPosition();
    recovery.progressCheckTime = now + kProgressPeriod;
  }
}

void Driver::RecoverFromSpin() {
  NoteStep("Driver::RecoverFromSpin");
  plan.edgeTouch = true;
  const float now = track.lastUpdateTime;
  const float yaw = CarYaw();
  const float speed = track.speed;
  const bool grip = vehicle_.GetDriveReading(0) > kDriveReadingFree && vehicle_.GetDriveReading(1) > kDriveReadingFree;
  const Waypoint* w = track.lookAhead[0];
  if (lines.lineState == 1) {
    if (w != nullptr) {
      EulerAngles frame;
      if (VectorsToEuler(w->direction, Cross(w->direction, w->perp), &frame) &&
          std::fabs(AngleDifference(frame.y, yaw)) < kFacingTrack)
        SetCurrentLine(0);
    }
    if (lines.lineState == 1) {
      if (lines.stuckHoldUntil < now) {
        SetCurrentLine(4);
        control.throttle = 1.0f;
      } else if (track.onLine && std::fabs(track.lateral - GetLineLateral(lines.lineState)) >= kOffLineGap) {
        control.throttle = 1.0f;
      } else {
        control.brake = 1.0f;
        control.throttle = 1.0f;
        if (speed < kRecoverSpeed || grip) SetCurrentLine(4);
      }
    }
  } else {
    control.brake = 1.0f;
    control.throttle = 0.0f;
    if (speed < kRecoverSpeed || grip) {
      const Vec3f v = vehicle_.GetVelocity();
      const bool awayFromTrack = w != nullptr && std::fabs(AngleDifference(YawOf(w->direction), yaw)) > kAwayAngle;
      // A car at a standstill has no direction of motion: it counts as moving along its
      // nose unless it faces away from the track.
      const bool standing = v.x * v.x + v.z * v.z < kStandstill * kStandstill;
      const bool alongNose =
          standing ? !awayFromTrack : std::fabs(AngleDifference(YawOf(v), yaw)) < kAwayAngle;
      if (alongNose) {
        SetCurrentLine(2);
      } else if (awayFromTrack) {
        lines.stuckHoldUntil = now + kTurnHold;
        SetCurrentLine(1);
      }
    }
  }
  MarkSelfAsSlow();
}

void Driver::Rejoin() {
  NoteStep("Driver::Rejoin");
  MarkSelfAsSlow();
  if (aiMode_ == kModeDisabled) return;
  const Waypoint* w = track.lookAhead[0];
  if (w == nullptr) return;
  const float a = std::fabs(track.lateral - (w->GetLaneLateral(0) - kRecoveryLaneShift));
  const float b = std::fabs(track.lateral - (w->GetLaneLateral(1) + kRecoveryLaneShift));
  SetCurrentLine(b < a ? kOuterRecoveryLine : kInnerRecoveryLine);
  lines.stuckHoldUntil = track.lastUpdateTime + kRejoinHold;
}
