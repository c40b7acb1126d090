// The AI speed profile: the racing line's curvature, grade and gravity at every waypoint on
// the track's surface, the line refined by a few centimetres either side for speed, the
// cornering speeds of one car, the braking and acceleration passes, and the reference time
// of every waypoint along the lap (docs/ai-driver.md has the frame and its signs).
#include <algorithm>
#include <cmath>

#include "ai/ai_db.h"
#include "ai/planning_point.h"
#include "ai/surface_height.h"
#include "dynamics/hat_tree.h"
#include "vehicles/vehicle.h"

namespace {

using ai_surface::OnSurface;

constexpr float kGravity = 9.81f;
// The step the cornering-speed solve widens its bracket by.
constexpr float kSolveStep = 16.0f;
// The racing-line refinement's trials: dry lateral - 0.045 m, then 0.01 m further each.
constexpr int kRefineTrials = 10;
constexpr float kRefineFirst = -0.045f;
constexpr float kRefineStep = 0.01f;
// The signed curvature of the circle through (0, 0) and the two outer points given in a
// plane's coordinates (u across, c along): positive when the outer points lie on +u.
float ThreePointCurvature(float au, float ac, float bu, float bc) {
  const float cross = au * bc - ac * bu;
  const float la = std::sqrt(au * au + ac * ac), lb = std::sqrt(bu * bu + bc * bc);
  const float lab = std::sqrt((au - bu) * (au - bu) + (ac - bc) * (ac - bc));
  const float denominator = la * lb * lab;
  if (cross == 0.0f || !(denominator > 0.0f)) return 0.0f;
  const float k = 2.0f * std::fabs(cross) / denominator;
  return au + bu >= 0.0f ? k : -k;
}

}  // namespace

void AIDatabase::ComputeCurvatureOf(Waypoint& w, int lane) {
  if (w.prev == nullptr || w.next == nullptr) return;
  Vec3f p, m, n;
  if (lane < 0) {
    p = w.prev->racingPoint;
    m = w.racingPoint;
    n = w.next->racingPoint;
  } else {
    w.prev->GetLanePoint(lane, &p);
    w.GetLanePoint(lane, &m);
    w.next->GetLanePoint(lane, &n);
  }
  if (!OnSurface(&p, &surfaceHint_) || !OnSurface(&m, &surfaceHint_) || !OnSurface(&n, &surfaceHint_)) return;
  Vec3f chord = p - n;
  const float chordLength = Length(chord);
  if (!(chordLength > 0.0f)) return;
  // The frame: longitudinal along the chord (backward), vertical the normal made square to
  // it, lateral to the left (the side opposite perp), whatever the world's handedness.
  const Vec3f c = chord / chordLength;
  Vec3f v = w.normal - c * Dot(w.normal, c);
  const float vLength = Length(v);
  if (!(vLength > 0.0f)) return;
  v = v / vLength;
  Vec3f l = Cross(v, c);
  const float lLength = Length(l);
  if (!(lLength > 0.0f)) return;
  l = l / lLength;
  if (Dot(l, w.perp) > 0.0f) l = l * -1.0f;

  const Vec3f a = p - m, b = n - m;
  const float aL = Dot(a, l), aV = Dot(a, v), aC = Dot(a, c);
  const float bL = Dot(b, l), bV = Dot(b, v), bC = Dot(b, c);
  const float curvature = ThreePointCurvature(aL, aC, bL, bC);
  if (lane >= 0) {
    w.laneCurvature[lane] = curvature;
    return;
  }
  w.curvature = curvature;
  // Over a crest the outer points lie below the middle one: a positive grade.
  w.grade = -ThreePointCurvature(aV, aC, bV, bC);
  const Vec3f gravity(0.0f, -kGravity, 0.0f);
  w.banking = Vec3f(Dot(gravity, l), Dot(gravity, v), Dot(gravity, c));
}

void AIDatabase::ComputeCurvatures(Waypoint* waypoint) {
  surfaceHint_ = nullptr;
  auto reset = [](Waypoint& w) {
    w.curvature = 0.0f;
    w.grade = 0.0f;
    w.banking = Vec3f(0.0f, -kGravity, 0.0f);
  };
  if (waypoint != nullptr) {
    reset(*waypoint);
    ComputeCurvatureOf(*waypoint, -1);
    return;
  }
  for (Waypoint& w : waypoints_) {
    reset(w);
    w.laneCurvature[0] = w.laneCurvature[1] = 0.0f;
    ComputeCurvatureOf(w, -1);
  }
  for (int lane = 0; lane < 2; ++lane)
    for (Waypoint& w : waypoints_) ComputeCurvatureOf(w, lane);
  surfaceHint_ = nullptr;
}

float AIDatabase::CornerSpeedOf(const Vehicle& vehicle, const Waypoint& w) const {
  return vehicle.SolveCornerSpeed(w.grade, ToPlanningPoint(w.banking), w.curvature, kSolveStep);
}

void AIDatabase::RefineRacingLine(Vehicle& vehicle) {
  for (Waypoint& w : waypoints_) w.racingPoint = w.position + w.perp * w.dryLateral;
  for (Waypoint& w : waypoints_) {
    if (w.prev == nullptr || w.next == nullptr) continue;
    Waypoint* const three[3] = {w.prev, &w, w.next};
    auto slowest = [&] {
      float m = 0.0f;
      for (int i = 0; i < 3; ++i) {
        ComputeCurvatures(three[i]);
        const float v = CornerSpeedOf(vehicle, *three[i]);
        m = i == 0 ? v : std::min(m, v);
      }
      return m;
    };
    float best = slowest();
    float bestLateral = w.dryLateral;
    for (int t = 0; t < kRefineTrials; ++t) {
      const float lateral = w.dryLateral + kRefineFirst + kRefineStep * static_cast<float>(t);
      w.racingPoint = w.position + w.perp * lateral;
      const float m = slowest();
      if (m > best) {
        best = m;
        bestLateral = lateral;
      }
    }
    w.racingPoint = w.position + w.perp * bestLateral;
  }
}

// Walks back from every waypoint while the car would have to brake for it: a predecessor's
// speed is lowered to what the car can brake from to reach this one.
void AIDatabase::BrakingPass(const Vehicle& vehicle) {
  const int limit = static_cast<int>(waypoints_.size());
  for (Waypoint& start : waypoints_) {
    Waypoint* w = &start;
    for (int steps = 0; steps < limit; ++steps) {
      Waypoint* p = w->prev;
      if (p == nullptr || p->next != w) break;
      const float vw = w->brakeSpeed;
      if (!(vw > 0.0f)) break;
      const float d = Length(w->racingPoint - p->racingPoint);
      const PlanningPoint at = ToPlanningPoint(p->banking);
      const float a1 = vehicle.SolveBrakingSpeed(vw, p->grade, at, p->curvature);
      const float mid = vw + a1 * (d / vw) * 0.5f;
      if (!(mid > 0.0f)) break;
      const float a2 = vehicle.SolveBrakingSpeed(mid, p->grade, at, p->curvature);
      const float vp = vw + a2 * (d / mid);
      if (!(vp <= p->brakeSpeed)) break;  // also stops on a speed that is not a number
      p->brakeSpeed = std::max(vp, 0.0f);
      w = p;
    }
  }
}

// Walks forward from every waypoint while the car cannot yet have reached the next one's
// speed: a successor's planned speed is lowered to what the car accelerates to.
void AIDatabase::AccelerationPass(const Vehicle& vehicle) {
  const int limit = static_cast<int>(waypoints_.size());
  for (Waypoint& start : waypoints_) {
    Waypoint* w = &start;
    for (int steps = 0; steps < limit; ++steps) {
      Waypoint* n = w->next;
      if (n == nullptr || n->prev != w) break;
      const float vw = w->plannedSpeed;
      if (!(vw > 0.0f)) break;
      const float d = Length(n->racingPoint - w->racingPoint);
      const PlanningPoint at = ToPlanningPoint(w->banking);
      const float a1 = vehicle.GetCornerAcceleration(vw, w->grade, at, w->curvature);
      const float mid = vw + a1 * (d / vw) * 0.5f;
      if (!(mid > 0.0f)) break;
      const float a2 = vehicle.GetCornerAcceleration(mid, w->grade, at, w->curvature);
      const float vn = vw + a2 * (d / mid);
      if (!(vn < n->plannedSpeed)) break;
      n->plannedSpeed = std::max(vn, 0.0f);
      w = n;
    }
  }
}

void AIDatabase::ComputeReferenceTimes() {
  for (Waypoint& w : waypoints_) w.referenceTime = -1.0f;
  referenceLapTime = 0.0f;
  const int limit = static_cast<int>(waypoints_.size());
  for (Waypoint& start : waypoints_) {
    Waypoint* x = &start;
    for (int steps = 0; steps < limit && x != nullptr; ++steps, x = x->next) {
      const Waypoint* p = x->prev;
      if (p == nullptr || x->referenceTime != -1.0f) break;
      const float mean = (p->plannedSpeed + x->plannedSpeed) * 0.5f;
      if (x->pathDistance < p->pathDistance) {  // the walk crossed the line
        x->referenceTime = mean > 0.0f ? x->pathDistance / mean : 0.0f;
        continue;
      }
      if (p->referenceTime == -1.0f) break;
      x->referenceTime = p->referenceTime;
      if (mean > 0.0f) x->referenceTime += Length(x->racingPoint - p->racingPoint) / mean;
      if (x->branchId == 0) referenceLapTime = std::max(referenceLapTime, x->referenceTime);
    }
  }
}

void AIDatabase::ComputeSpeedProfile(Vehicle& vehicle) {
  ++speedProfiles_;
  surfaceHint_ = nullptr;
  RefineRacingLine(vehicle);
  ComputeCurvatures(nullptr);
  for (Waypoint& w : waypoints_) w.cornerSpeed = w.brakeSpeed = CornerSpeedOf(vehicle, w);
  BrakingPass(vehicle);
  for (Waypoint& w : waypoints_) w.plannedSpeed = w.brakeSpeed;
  AccelerationPass(vehicle);
  ComputeReferenceTimes();
  // The line blended again for the present grip, with its geometry.
  const float grip = ComputeGrip();
  for (Waypoint& w : waypoints_) w.BlendRacingLine(grip);
  for (Waypoint& w : waypoints_) w.ComputeGeometry();
}
