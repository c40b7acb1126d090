// The waypoint path display, which lays the racing groove: each waypoint's cross-track
// strip fitted to the track surface, and the strips of a stretch of the loop handed to the
// effects manager as quads with the waypoints' draw alphas.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/ai_db.h"
#include "ai/surface_height.h"
#include "player/plrfile.h"
#include "presentation/specialfx.h"
#include "presentation/terrain_ini.h"
#include "shell/trace_log.h"

namespace {

// A walk longer than this draws nothing.
constexpr int kMaxPathSteps = 12000;
// How far a marked waypoint may lie for an unmarked one's alpha to follow it.
constexpr int kAlphaReach = 50;
constexpr uint32_t kMarkedAlpha = 32;
constexpr uint32_t kMarkKindMask = 31;
// An end that finds no surface is pulled in this much of the strip's width at a time.
constexpr float kPullStep = 0.25f;
constexpr float kAlphaScale = 254.0f;
constexpr int kDrivingSchool = 6;

uint32_t White(float alpha) {
  const float a = std::clamp(alpha, 0.0f, 1.0f) * kAlphaScale;
  return (static_cast<uint32_t>(a) << 24) | 0x00FFFFFFu;
}

}  // namespace

void AIDatabase::GetGrooveStrip(const Waypoint& w, GrooveStrip* out, int mode) const {
  *out = GrooveStrip();
  if (grooveWidth <= 0.0f) {
    out->centre = w.position + w.perp * (w.grooveLateral + w.dryLateral);
    return;
  }
  float lateral = w.grooveLateral + w.dryLateral;
  float width = grooveWidth;
  if (mode == 1) {
    lateral = w.wetLateral;
    width = grooveWidthWet;
  } else if (mode == 2) {
    lateral = w.dryLateral;
  }
  Vec3f centre = w.position + w.perp * lateral;
  out->centre = centre;
  out->halfExtent = w.perp * (width * 0.5f);
  const HatPoly* hint = nullptr;
  Vec3f probe = centre;
  if (!ai_surface::OnSurface(&probe, &hint)) return;
  // Each end without a surface under it is pulled in, the centre moving half as far.
  const float share = kPullStep / grooveWidth;
  Vec3f ends[2];
  for (int side = 0; side < 2; ++side) {
    const float toward = side == 0 ? 1.0f : -1.0f;  // the direction of the other end along perp
    for (;;) {
      ends[side] = centre + w.perp * (width * 0.5f * -toward);
      if (ai_surface::OnSurface(&ends[side], &hint) || width <= kPullStep) break;
      width -= kPullStep;
      centre = centre + w.perp * (kPullStep * 0.5f * toward);
      out->fraction[side] += toward * share;
    }
  }
  // The other end moved with the centre while this one was pulled: find both again.
  ends[0] = centre - w.perp * (width * 0.5f);
  ends[1] = centre + w.perp * (width * 0.5f);
  ai_surface::OnSurface(&ends[0], &hint);
  ai_surface::OnSurface(&ends[1], &hint);
  out->centre = centre;
  out->centre.y = (ends[0].y + ends[1].y) * 0.5f + grooveHeight;
  out->halfExtent = w.perp * (width * 0.5f);
  out->halfExtent.y = (ends[1].y - ends[0].y) * 0.5f;
}

void AIDatabase::DrawWaypointPath(int first, int last) {
  const PlayerFile& profile = GetPlayerFile();
  if (!profile.graphics.raceGroove.Get() || waypoints_.empty()) return;
  const int count = static_cast<int>(waypoints_.size());
  if (first < 0 || first >= count) return;
  const bool wholeLoop = last < first;
  // The stretch, walked along next links first.
  std::vector<Waypoint*> path;
  Waypoint* w = &waypoints_[static_cast<size_t>(first)];
  path.push_back(w);
  for (int steps = 0;; ++steps) {
    if (steps >= kMaxPathSteps) return;
    if (!wholeLoop && IndexOf(w) == last) break;
    Waypoint* next = w->next;
    if (next == nullptr) {
      TRACE(2, "Incomplete waypoint path");
      return;
    }
    path.push_back(next);
    if (wholeLoop && next == path.front()) break;
    w = next;
  }

  // Draw alphas: unmarked waypoints follow the marked ones around them when any is marked.
  const int n = static_cast<int>(path.size());
  std::vector<float> alpha(static_cast<size_t>(n));
  bool anyMarked = false;
  for (int i = 0; i < n; ++i) {
    alpha[static_cast<size_t>(i)] = path[static_cast<size_t>(i)]->drawAlpha;
    anyMarked = anyMarked || (path[static_cast<size_t>(i)]->marks & kMarkedAlpha) != 0;
  }
  if (anyMarked) {
    for (int i = 0; i < n; ++i) {
      const Waypoint* p = path[static_cast<size_t>(i)];
      if ((p->marks & kMarkedAlpha) != 0) continue;
      const uint32_t kind = p->marks & kMarkKindMask;
      auto marked = [&](const Waypoint* q) { return (q->marks & kMarkedAlpha) != 0 && (q->marks & kMarkKindMask) == kind; };
      // The nearest marked waypoints each way and how many links away they lie.
      const Waypoint* behind = p->prev;
      int back = 1;
      while (behind != nullptr && back <= kAlphaReach && !marked(behind)) behind = behind->prev, ++back;
      const Waypoint* ahead = p->next;
      int forward = 1;
      while (ahead != nullptr && forward <= kAlphaReach && !marked(ahead)) ahead = ahead->next, ++forward;
      if (behind == nullptr || ahead == nullptr || back > kAlphaReach || forward > kAlphaReach) continue;
      const float t = static_cast<float>(back) / static_cast<float>(back + forward);
      alpha[static_cast<size_t>(i)] = std::clamp(behind->drawAlpha + (ahead->drawAlpha - behind->drawAlpha) * t, 0.0f, 1.0f);
    }
  }

  SpecialFX& fx = GetSpecialFX();
  const bool school = profile.game.settingsType.Get() == kDrivingSchool;
  if (school) {
    for (int kind = reaction_kind::kRedStrip; kind <= reaction_kind::kWhiteStrip; ++kind) fx.ClearKind(kind);
  } else {
    fx.ClearKind(reaction_kind::kGroove);
  }
  fx.ClearKind(reaction_kind::kWetGroove);
  GrooveStrip a, b;
  for (int i = 0; i + 1 < n; ++i) {
    const Waypoint& from = *path[static_cast<size_t>(i)];
    const Waypoint& to = *path[static_cast<size_t>(i + 1)];
    const uint32_t colourA = White(alpha[static_cast<size_t>(i)]);
    const uint32_t colourB = White(alpha[static_cast<size_t>((i + 1) % n)]);
    const int kind = school ? static_cast<int>(from.marks & kMarkKindMask) : reaction_kind::kGroove;
    const int mode = school ? 2 : 0;
    GetGrooveStrip(from, &a, mode);
    GetGrooveStrip(to, &b, mode);
    fx.EmitStripSegment(kind, a.centre - a.halfExtent, a.centre + a.halfExtent, colourA, b.centre - b.halfExtent,
                        b.centre + b.halfExtent, colourB);
    GetGrooveStrip(from, &a, 1);
    GetGrooveStrip(to, &b, 1);
    fx.EmitStripSegment(reaction_kind::kWetGroove, a.centre - a.halfExtent, a.centre + a.halfExtent, colourA,
                        b.centre - b.halfExtent, b.centre + b.halfExtent, colourB);
  }
}
