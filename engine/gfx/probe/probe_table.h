// Collision probes: line segments fixed to an instance (from a car body outwards, say)
// that are tested against the triangles of collision-target instances. Each probe keeps
// its ends in the instance's space and in the world, and the record of its last hit.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/math_types.h"

class Instance;
class Mesh;
struct MeshSection;

namespace probe_flags {
inline constexpr uint32_t kHit = 0x1;
inline constexpr uint32_t kSettled = 0x2;  // flags exactly 0x2: counts as a hit already
inline constexpr uint32_t kDisabled = 0x4;
inline constexpr uint32_t kChanged = 0x8;
inline constexpr uint32_t kSkipped = kSettled | kDisabled;  // either bit: not tested
}  // namespace probe_flags

// Where a probe crossed a triangle. `target`, `mesh`, `section` and `triangle` name what
// was hit; `remaining` is the distance from the hit point to the probe's end B.
struct ProbeHitRecord {
  const Instance* prober = nullptr;
  uint32_t reserved1 = 0;
  const Instance* target = nullptr;
  const Mesh* mesh = nullptr;
  const MeshSection* section = nullptr;
  int32_t probe = 0;
  int32_t triangle = 0;  // index into the mesh's triangle table
  uint32_t reserved2 = 0;
  uint32_t spare = 0;
  Vec3f normal;  // the triangle's plane normal (world space)
  Vec3f point;   // the hit point (world space)
  float remaining = 0.0f;
};

struct Probe {
  uint32_t flags = 0;  // probe_flags
  Vec3f a, b;          // ends in the instance's space
  Vec3f worldA, worldB;
  ProbeHitRecord hit;
};

// The probes of one instance.
struct InstanceProbeTable {
  // ClearHits' value for every probe.
  static constexpr int kAllProbes = 0x8000000;

  // The largest distance from the centre the radius was measured from to a probe end.
  float radius = 0.0f;
  Vec3f centre;  // the mesh's bounding centre the radius is measured from
  std::vector<Probe> probes;

  int Count() const { return static_cast<int>(probes.size()); }
  // Replaces the probes by `n` (none for n below 1) from `points`, 8 floats each: end A
  // from the first three, end B from the next three. The radius is measured from `centre`.
  void Set(const float* points, int n, const Vec3f& centre);
  // Both ends of probe n, marked changed; the radius grows to reach them. Ignored outside
  // the table.
  void SetProbe(int n, const Vec3f& a, const Vec3f& b);
  // True, with the record, when probe n hit; false outside the table.
  bool GetHit(int n, ProbeHitRecord* out) const;
  // Clears probe n's hit flag and its target mesh; kAllProbes clears every probe, any
  // other value outside the table nothing.
  void ClearHits(int n);
  void UpdateRadius();
};

// The engine's probe-hit count of the current test.
int ProbeHitCount();
void SetProbeHitCount(int count);

// The scene's collision-report list receives every hit; none is kept without a receiver.
using CollisionReportSink = std::function<void(const ProbeHitRecord&)>;
void SetCollisionReportSink(CollisionReportSink sink);
void ReportCollision(const ProbeHitRecord& record);

// Where the segment from a to b crosses the plane normal . x = distance, coming from behind
// (normal . a below the distance) to on or in front of it (normal . b at least the
// distance): true and the point, else false.
bool ProbeCrossesPlane(const Vec3f& a, const Vec3f& b, const Vec3f& normal, float distance,
                       Vec3f* point);
