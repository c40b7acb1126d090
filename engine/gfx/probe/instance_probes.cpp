// The probe operations of an instance: setting probes, reading and clearing their hits,
// the collision-target mark and the test of every probe against a target's triangles.
#include <algorithm>
#include <cmath>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_geometry.h"
#include "engine/gfx/probe/probe_table.h"
#include "engine/math/point_transform.h"

namespace {

// A triangle of the target in world space.
struct WorldTriangle {
  Vec3f corners[3];
  Vec3f normal;
  float distance = 0.0f;
  Vec3f centroid;
  float radius = 0.0f;
  int axis = 0;
};

// A static target's triangles lie in the world as stored; a moving target's corners, plane
// and centre follow its draw matrix, and its projection axis is chosen again for the turned
// normal by the mesh's own rule.
WorldTriangle TriangleInWorld(const Mesh& mesh, int n, const Mat4f* moving) {
  const MeshTriangle& t = mesh.triangles[static_cast<size_t>(n)];
  WorldTriangle w;
  mesh.GetTriangle(n, w.corners);
  if (moving == nullptr) {
    w.normal = t.plane < mesh.planes.size() ? mesh.planes[t.plane].normal : Vec3f();
    w.distance = t.planeDistance;
    w.centroid = t.centroid;
    w.radius = t.radius;
    w.axis = t.axis;
    return w;
  }
  for (Vec3f& c : w.corners) TransformPoint(c, c, *moving);
  const TrianglePlane plane = ComputeTrianglePlane(w.corners[0], w.corners[1], w.corners[2]);
  w.normal = plane.normal;
  w.distance = plane.distance;
  w.centroid = (w.corners[0] + w.corners[1] + w.corners[2]) * (1.0f / 3.0f);
  float largest = 0.0f;
  for (const Vec3f& c : w.corners) largest = std::max(largest, DistanceSquared(c, w.centroid));
  w.radius = std::sqrt(largest);
  w.axis = ComputeProjectionAxis(plane.normal);
  return w;
}

}  // namespace

int Instance::SetProbes(const float* points, int n) {
  if (probes == nullptr) probes = new InstanceProbeTable;
  probes->Set(points, n, firstMesh_ != nullptr ? firstMesh_->centre : Vec3f());
  return 0;
}

int Instance::SetProbe(int n, const Vec3f& a, const Vec3f& b) {
  if (probes != nullptr) probes->SetProbe(n, a, b);
  return 0;
}

int Instance::GetProbeHit(int n, ProbeHitRecord* out) const {
  return probes != nullptr && probes->GetHit(n, out) ? 1 : 0;
}

const ProbeHitRecord* Instance::FindProbeHit(int n) const {
  if (probes == nullptr || n < 0 || n >= probes->Count()) return nullptr;
  const Probe& p = probes->probes[static_cast<size_t>(n)];
  return (p.flags & probe_flags::kHit) != 0 ? &p.hit : nullptr;
}

void Instance::ClearProbeHits(int n) {
  if (probes != nullptr) probes->ClearHits(n);
}

void Instance::ReleaseProbes() {
  delete probes;
  probes = nullptr;
}

void Instance::SetCollisionTarget(int on) {
  if (firstMesh_ == nullptr) return;
  if (on != 0)
    firstMesh_->flags |= mesh_flags::kCollisionTarget;
  else
    firstMesh_->flags &= ~mesh_flags::kCollisionTarget;
}

int Instance::IsCollisionTarget() const {
  return firstMesh_ != nullptr && (firstMesh_->flags & mesh_flags::kCollisionTarget) != 0 ? 1 : 0;
}

int Instance::TestProbes(Instance* target, uint32_t flags) {
  if (target == this || probes == nullptr || probes->probes.empty()) return 0;
  InstanceProbeTable& table = *probes;
  SetProbeHitCount(0);

  // The probes' centre: the first mesh's bounding centre in the world.
  Vec3f centre;
  if (firstMesh_ != nullptr)
    GetWorldCentre(&centre.x, &centre.y, &centre.z);
  else
    TransformPoint(table.centre, centre, draw_);

  // Settled probes keep their ends and count as hits already.
  int settled = 0;
  for (Probe& p : table.probes) {
    if (p.flags == probe_flags::kSettled) {
      ++settled;
      continue;
    }
    TransformPoint(p.a, p.worldA, draw_);
    TransformPoint(p.b, p.worldB, draw_);
  }
  SetProbeHitCount(settled);
  if (settled >= table.Count()) return 1;
  if (target == nullptr || (target->flags_ & instance_flags::kNotDrawn) != 0) return 0;

  Mesh* mesh = target->firstMesh_;
  if (mesh == nullptr) return 0;
  const bool moving = (target->flags_ & instance_flags::kMoving) != 0;
  Vec3f targetCentre = mesh->centre;
  if (moving) target->GetWorldCentre(&targetCentre.x, &targetCentre.y, &targetCentre.z);
  if ((mesh->flags & mesh_flags::kCollisionTarget) == 0) return 0;

  // Sphere pretest of the target mesh against the probes.
  const float reach = mesh->radius + table.radius;
  if (!(DistanceSquared(centre, targetCentre) < reach * reach)) return 0;
  if ((flags & kTestTriangles) == 0) return 0;

  int hits = 0;
  const Mat4f* matrix = moving ? &target->draw_ : nullptr;
  // A static target's runs of triangles are passed over where a run's sphere lies clear of
  // the probes by a thousandth more than the triangles' own test asks, which no rounding of
  // that test closes: no triangle that test would keep is passed over. (Probes reaching a
  // millimetre at least keep the squared distances clear of the smallest floats.)
  constexpr int kRun = MeshTriangleRun::kTriangles;
  constexpr float kRunMargin = 1.001f;
  const int triangleCount = mesh->GetTriangleCount();
  const bool runs = matrix == nullptr && table.radius >= 1e-3f &&
                    mesh->triangleRuns.size() == static_cast<size_t>((triangleCount + kRun - 1) / kRun);
  for (int n = 0; n < triangleCount; ++n) {
    if (runs && n % kRun == 0) {
      const MeshTriangleRun& run = mesh->triangleRuns[static_cast<size_t>(n / kRun)];
      const float clear = (run.radius + table.radius) * kRunMargin;
      if (DistanceSquared(run.centre, centre) > clear * clear) {
        n += kRun - 1;
        continue;
      }
    }
    if (matrix == nullptr) {
      // A static target's triangle is judged on its stored centre and radius before its
      // corners are read: most of a wall lies far from the probes.
      const MeshTriangle& stored = mesh->triangles[static_cast<size_t>(n)];
      const float near = stored.radius + table.radius;
      if (DistanceSquared(stored.centroid, centre) > near * near) continue;
    }
    const WorldTriangle t = TriangleInWorld(*mesh, n, matrix);
    const float near = t.radius + table.radius;
    if (DistanceSquared(t.centroid, centre) > near * near) continue;
    for (int i = 0; i < table.Count(); ++i) {
      Probe& p = table.probes[static_cast<size_t>(i)];
      if ((p.flags & probe_flags::kSkipped) != 0) continue;
      Vec3f point;
      if (!ProbeCrossesPlane(p.worldA, p.worldB, t.normal, t.distance, &point)) continue;
      if (!PointInTriangle(t.axis, point, t.corners[0], t.corners[1], t.corners[2])) continue;
      p.flags |= probe_flags::kHit;
      ProbeHitRecord& r = p.hit;
      r = ProbeHitRecord{};
      r.prober = this;
      r.target = target;
      r.mesh = mesh;
      r.section = mesh->triangles[static_cast<size_t>(n)].section;
      r.probe = i;
      r.triangle = n;
      r.normal = t.normal;
      r.point = point;
      r.remaining = Length(p.worldB - point);
      ReportCollision(r);
      ++hits;
    }
  }
  SetProbeHitCount(ProbeHitCount() + hits);
  // The two instances met: the target's responses for this instance's actor, then the actor
  // itself, run once for the test however many probes hit. The probes keep their hits while
  // the callbacks run, so a callback can read where and when the crossing happened.
  if (hits > 0 && (actors.actor != nullptr || !target->actors.bindings.empty())) {
    ActorDispatch record;
    record.acting = this;
    record.met = target;
    GetActorRegistry().Dispatch(&record);
  }
  return 0;
}
