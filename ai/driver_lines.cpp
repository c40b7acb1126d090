// The AI's lateral lines: the lateral of each line, line changes and their blend, the
// lateral bounds of the step, the lateral target handed to steering and the line choice
// (docs/ai-driver.md). Laterals are metres from the racing line, positive to the right.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/driver.h"
#include "shell/game.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr int kQualifyingSession = 5;
constexpr float kLaneShift = 3.5f;
constexpr float kFarInsideShift = 6.5f;
constexpr float kPitExitShift = 2.25f;
constexpr float kLeastLaneRun = 400.0f;
constexpr float kExtraBelow = 2.0f;
constexpr float kZoneMargin = 2.0f;
constexpr float kOffLineMargin = 2.0f;
constexpr float kHoldValue = 5.25f;
constexpr float kResponseSpeed = 15.0f;
constexpr float kFixedShift = 0.5f;
constexpr float kUndoTime = 2.0f;
constexpr float kChangeRate = 0.005f;
constexpr float kFastSpeed = 50.0f;
constexpr float kFastRatio = 0.75f;
constexpr float kStuckHoldWindow = 0.5f;
constexpr float kLineNineReach = 1.0f;
constexpr float kCautionInsideRoom = 0.5f;
// How far the inside line's cap comes in per AI step (4 m/s at 40 steps a second).
constexpr float kCautionInsideStep = 0.1f;
// A re-expressed groove this close to the line goes straight onto it.
constexpr float kRebaseTolerance = 0.05f;
constexpr int kHighLine = 11;
constexpr int kBlendLine = 14;
constexpr int kHandOverLine = 13;
constexpr int kNoLine = 18;
constexpr int kLeastBlendedLine = 15;
constexpr int kMostChangeState = 4;
constexpr int kSmoothingChangeState = 5;
constexpr int kFormationPhase = 3;
constexpr int kPausedPhase = 6;

bool IsStoredLine(int line) { return line == kHandOverLine || line == kBlendLine; }
}  // namespace

// --- Line laterals -----------------------------------------------------------------------

float Driver::WanderTerm() const {
  if (GetGame().GetSession() == kQualifyingSession || !(control.reaction[0] > 0.0f)) return 0.0f;
  const float amplitude = control.reaction[1];
  return (std::sin(track.lastUpdateTime / control.reaction[0]) * amplitude - amplitude) * lines.wanderFactor;
}

float Driver::BaseLineLateral(int line, const Waypoint& w) const {
  switch (line) {
    case 0:
    case 1: {
      // 1.5 m inside the nearer edge (the rooms keep that margin), over both waypoints.
      const Waypoint& r = track.lookAhead[0] != nullptr ? *track.lookAhead[0] : w;
      const float right = 0.5f * (r.rightRoom + w.rightRoom);
      const float left = -0.5f * (r.leftRoom + w.leftRoom);
      return track.lateral >= 0.5f * (left + right) ? right : left;
    }
    case 5:
      return w.GetLaneLateral(0) - kFarInsideShift;
    case 6:
      return w.GetLaneLateral(0) - kLaneShift;
    case 7:
      return w.GetLaneLateral(0);
    case 8:
      return w.GetLaneLateral(1);
    case 9:
      return w.GetLaneLateral(1) + kLaneShift;
    case 10:
      return -kLaneShift;  // lane 2 is the racing line
    case kHighLine: {
      // Drawn toward lane 0 or lane 1 while a car in the pit lane's way is near.
      const int side = traffic.pitCarSide;
      if (side != 1 && side != 2) return 0.0f;
      const float c = std::clamp(traffic.pitCarCloseness, 0.0f, 1.0f);
      return c * c * (3.0f - 2.0f * c) * w.GetLaneLateral(side - 1);
    }
    case 12:
      return w.GetLaneLateral(0) + kPitExitShift;
    case kHandOverLine:
    case kBlendLine:
      return (IsStoredLine(lines.storedLine) ? 0.0f : BaseLineLateral(lines.storedLine, w)) + lines.storedOffset;
    case 15:
      return w.GetLaneLateral(3);
    case 16:
      return 0.5f * (w.GetLaneLateral(3) + w.GetLaneLateral(4));
    case 17:
      return w.GetLaneLateral(4);
    default:
      return 0.0f;
  }
}

float Driver::GetLineLateral(int line, const Waypoint* w) const {
  if (w == nullptr) w = track.lookAhead[0];
  if (w == nullptr) return 0.0f;
  return BaseLineLateral(line, *w) + WanderTerm();
}

float Driver::GetGrooveLateral(const Waypoint* w) const {
  const float current = GetLineLateral(lines.lineState, w);
  if (!(lines.blend > 0.0f)) return current;
  return lines.blend * GetLineLateral(lines.previousLine, w) + (1.0f - lines.blend) * current;
}

int Driver::NearestLine(bool force) const {
  if (!force && vehicle_.GetControlMode() == kModeSimplified) return lines.lineState;
  int best = lines.lineState;
  float bestDistance = 0.0f;
  bool first = true;
  for (int line : {6, 7, 8, 9, kHighLine}) {
    const float d = std::fabs(GetLineLateral(line) - track.lateral);
    if (first || d < bestDistance) {
      best = line;
      bestDistance = d;
      first = false;
    }
  }
  return best;
}

// --- Line changes ----------------------------------------------------------------------------

void Driver::SetCurrentLine(int line) {
  lines.lineState = line;
  lines.previousLine = line;
  lines.blend = 0.0f;
  lines.cutTimer = 0.0f;
  lines.lineChangeState = 0;
}

bool Driver::ChangeLine(int line, float rate, bool force) {
  const float now = track.lastUpdateTime;
  if (now < lines.lineHoldUntil || line == kNoLine) return false;
  if (lines.lineChangeState > kMostChangeState) return false;
  const Waypoint* w = track.lookAhead[0];
  const float from = GetLineLateral(lines.lineState, w);
  const float to = GetLineLateral(line, w);
  if (line < kLeastBlendedLine && !force) {
    if (to > from && !traffic.sideFree[1]) return false;
    if (to < from && !traffic.sideFree[0]) return false;
  }
  if (w != nullptr) {
    const float run0 = w->GetLaneRunLength(0), run1 = w->GetLaneRunLength(1);
    if (line == 6 && run0 < kLeastLaneRun) return false;
    if (line == 9 && run1 < kLeastLaneRun) return false;
    if (line == 10 && !(w->GetLaneLateral(0) - 1.0f < -kLaneShift) && run0 < kLeastLaneRun) return false;
  }
  if (line == lines.lineState) return true;
  if (line == kBlendLine) {
    // Line 14 holds the car where it is, relative to the line it leaves.
    const int left = lines.lineState;
    if (!IsStoredLine(left)) {
      lines.storedLine = left;
      lines.storedOffset = lines.desiredLateral - GetLineLateral(left, w);
    }
    SetCurrentLine(kBlendLine);
    return true;
  }
  if (!(lines.blend > 0.5f)) {
    // A blend starts from where the car aims now: from the line it leaves, or from line 14
    // at that line plus the offset when the car is not on it.
    const int left = lines.lineState;
    const float offset = lines.desiredLateral - from;
    if (!IsStoredLine(left) && std::fabs(offset) > 0.05f) {
      lines.storedLine = left;
      lines.storedOffset = offset;
      lines.previousLine = kBlendLine;
    } else {
      lines.previousLine = left;
    }
  }
  lines.lineState = line;
  lines.blend = 1.0f;
  lines.changeRate = rate;
  lines.cutTimer = 0.0f;
  return true;
}

void Driver::UpdateLineBlend() {
  if (aiMode_ == kModeDisabled) return;
  lines.desiredLateral = GetGrooveLateral(track.lookAhead[0]);
  if (lines.cutFlag == 0) {
    lines.blend = std::max(0.0f, lines.blend - lines.changeRate);
    return;
  }
  if (track.currentBranch == 1) return;
  lines.cutTimer += kStepTime;
  if (lines.cutTimer > kUndoTime && lines.previousLine != kBlendLine) {
    std::swap(lines.lineState, lines.previousLine);
    lines.blend = 1.0f - lines.blend;
    lines.cutTimer = 0.0f;
  }
}

void Driver::RebaseLateral(const Waypoint& from, const Waypoint& to) {
  // Laterals are metres from the current waypoint's racing line, and two paths' racing
  // lines lie apart where they meet (4 m at the demo oval's pit exit): the same number on
  // the new path is another place on the road.
  const float old = lines.desiredLateral;
  const Vec3f aim = from.racingPoint + from.perp * old;
  const float rebased = LateralAt(to, aim);
  const float shift = rebased - old;
  lines.desiredLateral = rebased;
  lines.targetLateral += shift;
  if (lines.insideCap != FLT_MAX) lines.insideCap += shift;
  const int line = lines.lineState;
  const float offset = rebased - GetLineLateral(line, &to);
  if (std::fabs(offset) <= kRebaseTolerance) {
    lines.blend = 0.0f;
    lines.previousLine = line;
    return;
  }
  if (IsStoredLine(line)) {
    // A held line holds its place on the road.
    lines.storedOffset += offset;
    lines.blend = 0.0f;
    lines.previousLine = line;
    return;
  }
  // From line 14 at the re-expressed lateral onto the line.
  lines.storedLine = line;
  lines.storedOffset = offset;
  lines.previousLine = kBlendLine;
  lines.blend = 1.0f;
  if (!(lines.changeRate > 0.0f)) lines.changeRate = kChangeRate;
  lines.cutTimer = 0.0f;
}

// --- Bounds ----------------------------------------------------------------------------------

bool Driver::CapLateral(float value, bool absolute) {
  float* b = absolute ? lines.bounds : lines.relativeTargets;
  if (!absolute) value -= lines.desiredLateral;
  if (value >= b[1]) return true;  // only inward
  if (value < b[0]) {
    b[1] = b[0];
    return false;
  }
  b[1] = value;
  return true;
}

bool Driver::FloorLateral(float value, bool absolute) {
  float* b = absolute ? lines.bounds : lines.relativeTargets;
  if (!absolute) value -= lines.desiredLateral;
  if (value <= b[0]) return true;
  if (value > b[1]) {
    b[0] = b[1];
    return false;
  }
  b[0] = value;
  return true;
}

void Driver::SetupLateralBounds() {
  NoteStep("Driver::SetupLateralBounds");
  const float desired = lines.desiredLateral;
  const float now = track.lastUpdateTime;
  // 1: the track's limits, 2 m more below.
  lines.previousBounds[0] = lines.bounds[0];
  lines.previousBounds[1] = lines.bounds[1];
  lines.bounds[0] = track.bounds[1] - kExtraBelow;
  lines.bounds[1] = track.bounds[0];
  lines.relativeTargets[0] = lines.bounds[0] - desired;
  lines.relativeTargets[1] = lines.bounds[1] - desired;
  // 2: on the route branch, its further limits.
  if (lines.routeBranch != 0 && track.currentBranch == lines.routeBranch) {
    FloorLateral(track.bounds[3], true);
    CapLateral(track.bounds[2], true);
  }
  // 3: under caution on the inside line, no further out than lane 0. The cap comes in from
  // where the car aimed at most kCautionInsideStep a step: dropped on the car at once it
  // moved the target up to 4 m in one step at caution speed, and the car swung across the
  // banking.
  const Waypoint* current = track.lookAhead[0];
  if (aiMode_ == kModeCautionInside && current != nullptr) {
    const float cap = current->GetLaneLateral(0) + kCautionInsideRoom;
    float& held = lines.insideCap;
    if (held == FLT_MAX) held = std::max(cap, lines.targetLateral);
    held = std::max(cap, held - kCautionInsideStep);
    CapLateral(held, true);
  } else {
    lines.insideCap = FLT_MAX;
  }
  // 4: around the slow car's zone, below or above it.
  if (plan.zone[0] < plan.zone[1]) {
    plan.zoneActive = true;
    const Waypoint* zw = plan.zoneWaypoint;
    const float reference = zw != nullptr ? GetGrooveLateral(zw) : track.lateral;
    float high = plan.zone[1];
    if (zw != nullptr && zw->widths[1] - zw->racingLateral < high) high += 100.0f;
    float low = plan.zone[0] - reference;
    high -= reference;
    if (!traffic.sideFree[1]) high += kZoneMargin;
    if (!traffic.sideFree[0]) low -= kZoneMargin;
    if (std::fabs(low) < std::fabs(high)) {
      if (!traffic.sideFree[0]) low += kZoneMargin;
      CapLateral(low + desired, false);
    } else {
      if (!traffic.sideFree[1]) high -= kZoneMargin;
      FloorLateral(high + desired, false);
    }
  } else if (lines.lineState != 0 && lines.lineState != 1 && aiMode_ != kModeDisabled && now >= lines.lineHoldUntil) {
    // 5: the off-line limits keep a car near the centre.
    const float lateral = track.lateral;
    if ((lateral < 0.0f && lateral + kOffLineMargin < lines.offLine[0]) ||
        (lateral > 0.0f && lateral - kOffLineMargin > lines.offLine[1])) {
      FloorLateral(desired + lines.offLine[0], false);
      CapLateral(desired + lines.offLine[1], false);
    }
  }
}

void Driver::UpdateRoomFractions() {
  lines.roomFraction[0] = lines.roomFraction[1] = 1.0f;
  if (lines.blend > 0.0f) return;
  const float left = lines.bounds[0], right = lines.bounds[1];
  const float h = (right - left) * 0.5f;
  if (!(h > 0.0f)) return;
  const float toLeft = std::max(0.0f, lines.desiredLateral - left);
  const float toRight = std::max(0.0f, right - lines.desiredLateral);
  if (toLeft < h) lines.roomFraction[0] = toLeft / h;
  if (toRight < h) lines.roomFraction[1] = toRight / h;
}

namespace {
// One smoothing step of a relative bound toward its target; `other` is the other smoothed
// bound. A bound that crosses 0 toward its target stops at 0 first.
float SmoothLower(float l, float t, float other, bool zone) {
  if (l < 0.0f && 0.0f < t && t > l + 0.1f) return std::min(0.0f, l + 0.1f);
  if (t > l + 0.1f && zone) return l + 0.1f;
  if (t > l + 0.05f) return l + 0.05f;
  if (t < l - 0.1f && other < 0.0f) return l - 0.1f;
  if (t < l - 0.025f) return l - 0.025f;
  return t;
}
float SmoothUpper(float u, float t, float other, bool zone) {
  if (u > 0.0f && 0.0f > t && t < u - 0.1f) return std::max(0.0f, u - 0.1f);
  if (t < u - 0.1f && zone) return u - 0.1f;
  if (t < u - 0.05f) return u - 0.05f;
  if (t > u + 0.1f && other > 0.0f) return u + 0.1f;
  if (t > u + 0.025f) return u + 0.025f;
  return t;
}
}  // namespace

void Driver::ResolveLateralTarget() {
  NoteStep("Driver::ResolveLateralTarget");
  lines.lateralResponse = 1.0f;
  // 1: the hold values of the side the road turns to.
  if (lines.steeringSide > 0) lines.holdValue[1] = kHoldValue;
  if (lines.steeringSide < 0) lines.holdValue[0] = kHoldValue;
  // 2, 3: the desired lateral, and the relative bounds moved toward their targets.
  const float desired = lines.desiredLateral;
  float target = desired;
  float* s = lines.smoothedBounds;
  const float* t = lines.relativeTargets;
  if (lines.lineChangeState < kSmoothingChangeState && track.currentBranch == 0 && lines.smoothing) {
    const bool zone = plan.zone[0] < plan.zone[1] || traffic.steerRound;
    const float lower = SmoothLower(s[0], t[0], s[1], zone);
    const float upper = SmoothUpper(s[1], t[1], s[0], zone);
    s[0] = lower;
    s[1] = upper;
  } else {
    s[0] = t[0];
    s[1] = t[1];
  }
  // 4, 5: into the absolute bounds; a cut on the side the change goes to is flagged.
  FloorLateral(desired + s[0], true);
  CapLateral(desired + s[1], true);
  const float to = GetLineLateral(lines.lineState), from = GetLineLateral(lines.previousLine);
  const int preference = lines.blend > 0.0f ? (to > from ? 1 : to < from ? -1 : 0) : 0;
  float overshoot = 0.0f;
  lines.cutFlag = 0;
  if (target > lines.bounds[1]) {
    overshoot = target - lines.bounds[1];
    target = lines.bounds[1];
    if (preference > 0) lines.cutFlag = 1;
  } else if (target < lines.bounds[0]) {
    overshoot = lines.bounds[0] - target;
    target = lines.bounds[0];
    if (preference < 0) lines.cutFlag = -1;
  }
  if (lines.cutFlag != 0 && lines.lineChangeState == 0 && track.speed > kResponseSpeed)
    lines.lateralResponse *= 0.5f + std::max(0.0f, 0.5f - overshoot * 0.1f);
  // 6: a held or fixed lateral, and the shift the driver events ask for.
  const Waypoint* current = track.lookAhead[0];
  if (lines.holdLateral) {
    target = track.lateral;
  } else if (lines.fixedLateral != 0.0f) {
    target = lines.fixedLateral;
    if (current != nullptr) {
      const float left = -(current->widths[0] + current->racingLateral);
      const float right = current->widths[1] - current->racingLateral;
      if (left <= right) target = std::clamp(target, left, right);
    }
  }
  if (track.lastUpdateTime < lines.shiftUntil) target += kFixedShift;
  // 7: at the track's edge.
  lines.edgeTouch = target >= track.bounds[0] || target <= track.bounds[1];
  lines.targetLateral = target;
}

// --- Line choice -------------------------------------------------------------------------------

void Driver::ChooseLine() {
  NoteStep("Driver::ChooseLine");
  const float now = track.lastUpdateTime;
  const int phase = GetGame().GetSessionPhase();
  const Traffic& t = traffic;
  const bool leftFree = t.sideFree[0], rightFree = t.sideFree[1];
  const bool highLineHoldPassed = now >= lines.highLineHoldUntil;
  float wear = 0.0f;
  for (int i = 0; i < Vehicle::kWheels; ++i) wear += vehicle_.GetWheel(i).wear;
  wear /= static_cast<float>(Vehicle::kWheels);
  const bool freshTyres = wear > highLineTireWear;
  int proposal = -1;
  // 1: on pit road, the pit-side line.
  if (aiMode_ == kModeOnPitRoad) {
    const AIDatabase& db = GetAIDatabase();
    const int side = db.leftHandedPits ? 0 : 1;
    const int pitLine = db.pitLanePaths[side];
    if (lines.lineState != pitLine && t.beside[side] < 0) proposal = pitLine;
  }
  // 2: nothing else during a blend, at the formation and in a pause, or going to the pits.
  const bool choose = !(lines.blend > 0.0f) && phase != kFormationPhase && phase != kPausedPhase &&
                      aiMode_ != kModeRejoining && aiMode_ != kModePitRequested && proposal < 0;
  const bool fast = track.speed > kFastSpeed ||
                    (now < lines.stuckHoldUntil + kStuckHoldWindow && track.speedRatio > kFastRatio);
  if (choose) {
    const bool free = t.draftPartner < 0 && track.currentBranch == 0 && leftFree && rightFree && highLineHoldPassed;
    switch (lines.lineState) {
      case 8:  // 3
        if (free && freshTyres && !t.lapping) {
          proposal = kHighLine;
        } else if (t.beside[1] >= 0 && leftFree) {
          proposal = 7;
        }
        break;
      case 6: {  // 4
        const int nearest = NearestLine(true);
        if (!fast && (nearest == 8 || nearest == 9)) {
          SetCurrentLine(9);
        } else if (fast && rightFree) {
          proposal = 7;
        }
        break;
      }
      case 9: {
        const int nearest = NearestLine(true);
        if (!fast && (nearest == 7 || nearest == 6)) {
          SetCurrentLine(6);
        } else if (fast && leftFree) {
          proposal = 8;
        }
        break;
      }
      case 7:  // 5
        if (t.lapping && rightFree) {
          proposal = 8;
        } else if (free) {
          proposal = kHighLine;
        } else if (t.beside[0] >= 0 && rightFree) {
          proposal = 8;
        } else if (!freshTyres && rightFree) {
          proposal = 8;
        }
        break;
      case kHandOverLine:  // 6
        if (now >= lines.lineHoldUntil) proposal = !leftFree ? 8 : rightFree ? kHighLine : 7;
        break;
      case 10:
        if (highLineHoldPassed && rightFree) proposal = kHighLine;
        break;
      case kHighLine: {  // 7: back down (docs/ai-driver.md)
        const bool nearLineNine = std::fabs(track.lateral - GetLineLateral(9)) <= kLineNineReach;
        if (t.lapping) {
          if (rightFree) proposal = 8;
        } else if (t.beside[1] >= 0) {
          if (leftFree) proposal = 7;
        } else if (t.beside[0] >= 0) {
          if (rightFree) proposal = 8;
        } else if (!freshTyres || nearLineNine) {
          proposal = rightFree ? 8 : leftFree ? 7 : -1;
        }
        break;
      }
      default:
        break;
    }
  }
  // 8: the request, then the stuck and recovery checks.
  if (proposal >= 0) {
    ChangeLine(proposal, kChangeRate, true);
    lines.lastProposal = proposal;
  }
  if (!RecoverAfterLineChoice()) return;
  // 9: the rivals' pass margins and battle timers age; the wander flag is off; the
  // side-free flags come from traffic's hold times.
  AgeRivals();
  RefreshSideFree();
  MarkWhileRecovering(fast);
}
