// The probe table of an instance, the engine's hit count and the collision-report sink.
#include "engine/gfx/probe/probe_table.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Shared by all instances: TestProbes zeroes it, sets it to the settled probes, then adds the new
// hits, so one settled probe and two crossings give 3.
int g_hitCount = 0;

// A function-local static is built on first call, so the sink can be set even during another
// file's static initialisation.
CollisionReportSink& Sink() {
  static CollisionReportSink sink;
  return sink;
}

// The stride of the input; the last two floats of each eight are never read. Probe 2 starts at
// float 16.
constexpr int kFloatsPerProbe = 8;

}  // namespace

void InstanceProbeTable::UpdateRadius() {
  float largest = 0.0f;
  for (const Probe& p : probes) {
    largest = std::max({largest, LengthSquared(p.a - centre), LengthSquared(p.b - centre)});
  }
  radius = std::sqrt(largest);
}

void InstanceProbeTable::Set(const float* points, int n, const Vec3f& from) {
  // Emptying before the resize gives each probe default flags and no hit; pointers from
  // FindProbeHit into the old records dangle afterwards.
  probes.clear();
  centre = from;
  if (points != nullptr && n > 0) {
    probes.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const float* p = points + static_cast<size_t>(i) * kFloatsPerProbe;
      probes[i].a = Vec3f::FromArray(p);
      probes[i].b = Vec3f::FromArray(p + 3);
    }
  }
  UpdateRadius();
}

void InstanceProbeTable::SetProbe(int n, const Vec3f& a, const Vec3f& b) {
  if (n < 0 || n >= Count()) return;
  Probe& p = probes[n];
  p.a = a;
  p.b = b;
  // An earlier kHit stays set, so GetHit still returns the old record until ClearHits.
  p.flags |= probe_flags::kChanged;
  // A probe set longer than the others must still pass the sphere pretests.
  radius = std::max({radius, Length(a - centre), Length(b - centre)});
}

bool InstanceProbeTable::GetHit(int n, ProbeHitRecord* out) const {
  if (n < 0 || n >= Count() || (probes[n].flags & probe_flags::kHit) == 0) return false;
  if (out != nullptr) *out = probes[n].hit;
  return true;
}

void InstanceProbeTable::ClearHits(int n) {
  auto clear = [](Probe& p) {
    p.flags &= ~probe_flags::kHit;
    // The rest of the record keeps its old values.
    p.hit.mesh = nullptr;
  };
  if (n == kAllProbes) {
    for (Probe& p : probes) clear(p);
  } else if (n >= 0 && n < Count()) {
    clear(probes[n]);
  }
}

int ProbeHitCount() { return g_hitCount; }
void SetProbeHitCount(int count) { g_hitCount = count; }

void SetCollisionReportSink(CollisionReportSink sink) { Sink() = std::move(sink); }

void ReportCollision(const ProbeHitRecord& record) {
  // Calling an empty std::function would throw.
  if (Sink()) Sink()(record);
}

bool ProbeCrossesPlane(const Vec3f& a, const Vec3f& b, const Vec3f& normal, float distance,
                       Vec3f* point) {
  const float d1 = Dot(normal, a);
  // The negated comparisons also reject NaN. With the plane at 10 and ends at 9 and 12, t is 1/3.
  if (!(d1 < distance)) return false;
  const float d2 = Dot(normal, b);
  if (!(d2 >= distance)) return false;
  // d2 > d1 here, so the division is safe.
  const float t = (distance - d1) / (d2 - d1);
  *point = a + (b - a) * t;
  return true;
}
