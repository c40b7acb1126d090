// DynBody and its kinds: probes, contact forces, integration, rest and removal.
#include "vehicles/dyn_body.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/ai_db.h"
#include "ai/searchgrid.h"
#include "ai/waypoint.h"
#include "dynamics/body_math.h"
#include "dynamics/hat_tree.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/probe/probe_table.h"
#include "player/plrfile.h"
#include "vehicles/contact_list.h"

using body_math::MulTransposed;
using body_math::MulVec;

namespace {

// Moves single rigid objects by spring-and-damper contact and shows them through a scene instance.
// Step calls Integrate twice, and each Integrate runs Pass twice: pass 0 gathers forces and
// advances half the step, pass 1 gathers them again and corrects over the full step. Pass places
// the instance, lets the search grid fill its probe hits and turns the hits of probes 1 and up
// into forces, while probe 0's hit waits for BackOutOfSweptSurface. Successive sweeps are joined
// by lastPosition_. Mass and contact values have to be set before BuildProbes, which derives
// lengths from them.
Vec3d ToD(const Vec3f& v) { return Vec3d(v.x, v.y, v.z); }
Vec3f ToF(const Vec3d& v) { return Vec3f(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)); }

double Sign(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

// Quadratic drag of one vector: -sign(v_i) x coefficient x v_i^2, the squares' vector held
// to a length of 16384.
Vec3d Drag(const Vec3d& v, double coefficient) {
  Vec3d q(v.x * v.x, v.y * v.y, v.z * v.z);
  const double q2 = Dot(q, q);
  // Scaling the whole vector of squares keeps its direction. A speed of 200 along x alone squares
  // to 40000 and is cut to 16384 before the coefficient is applied.
  if (q2 > DynBody::kDragLimit * DynBody::kDragLimit) q = q * (DynBody::kDragLimit / std::sqrt(q2));
  return Vec3d(-Sign(v.x) * coefficient * q.x, -Sign(v.y) * coefficient * q.y, -Sign(v.z) * coefficient * q.z);
}

// The vertices of the instance's mesh with the most vertices.
std::vector<Vec3f> LargestMeshVertices(const Instance& instance) {
  std::vector<Vec3f> best;
  for (const Mesh* mesh = instance.FirstMesh(); mesh != nullptr; mesh = mesh->next) {
    std::vector<Vec3f> points;
    for (const MeshSection& section : mesh->sections) {
      for (const MeshVertex& v : section.vertices) points.push_back(v.position);
    }
    // Strictly greater, so of two meshes with equal counts the earlier one stays; an instance
    // without vertices gives an empty list.
    if (points.size() > best.size()) best = std::move(points);
  }
  return best;
}

}  // namespace

int FarthestPointSample(const Vec3f* points, int count, int n, int* out) {
  n = std::min(n, count);
  if (n <= 0) return 0;
  // Holds each point's squared distance to its closest chosen point, so a round needs one distance
  // per point instead of one per chosen point.
  std::vector<float> nearest(static_cast<size_t>(count));
  int first = 0;
  for (int i = 1; i < count; ++i) {
    if (LengthSquared(points[i]) > LengthSquared(points[first])) first = i;
  }
  out[0] = first;
  for (int i = 0; i < count; ++i) nearest[static_cast<size_t>(i)] = DistanceSquared(points[i], points[first]);
  // Points at x = 10, 9, 0 and -4 give index 0 first. The squared distances are then 0, 1, 100 and
  // 196, so index 3 follows; they drop to 0, 1, 16 and 0, so index 2 is third. With fewer distinct
  // points than n, all distances reach 0 and index 0 is picked again.
  for (int k = 1; k < n; ++k) {
    int pick = 0;
    for (int i = 1; i < count; ++i) {
      if (nearest[static_cast<size_t>(i)] > nearest[static_cast<size_t>(pick)]) pick = i;
    }
    out[k] = pick;
    for (int i = 0; i < count; ++i) {
      nearest[static_cast<size_t>(i)] = std::min(nearest[static_cast<size_t>(i)], DistanceSquared(points[i], points[pick]));
    }
  }
  return n;
}

DynBody::DynBody() { body.Init("", 1.0, Vec3d(1.0, 1.0, 1.0)); }

void DynBody::SetMass(double mass, const Vec3d& inertia) {
  // The negated comparisons refuse a NaN as well as zero and negative values. One bad component
  // leaves both mass and inertia as they were.
  if (!(mass > 0.0) || !(inertia.x > 0.0) || !(inertia.y > 0.0) || !(inertia.z > 0.0)) return;
  body.Init("", mass, inertia);
}

void DynBody::SetContact(double k, double c, double mu) {
  // k_ is a divisor in StaticSink and BuildProbes, so a value that is not positive is ignored; c
  // and mu are taken as given.
  if (k > 0.0) k_ = k;
  c_ = c;
  mu_ = mu;
}

// Attaching overwrites the body's position and orientation with the instance's placement, so a
// state meant for the body has to be set after this call. Null detaches the instance and leaves
// the body where it is.
void DynBody::SetInstance(Instance* instance) {
  instance_ = instance;
  if (instance_ != nullptr) StorePlacement();
}

void DynBody::StorePlacement() {
  if (instance_ == nullptr) return;
  instance_->GetPlacement(&placement[0], &placement[1], &placement[2], &placement[3], &placement[4], &placement[5]);
  body.position = Vec3d(placement[0], placement[1], placement[2]);
  body.SetOrientation(Vec3d(placement[3], placement[4], placement[5]));
  lastPosition_ = Vec3f(placement[0], placement[1], placement[2]);
}

Vec3f DynBody::GetPosition() const { return ToF(body.position); }

Vec3f DynBody::GetAngles() const {
  Vec3d a;
  body_math::MatrixToAngles(body.orientation, a);
  return ToF(a);
}

void DynBody::GiveProbesToInstance() {
  if (instance_ == nullptr) return;
  // Eight floats a probe: 0-2 stay zero, which starts the segment at the centre, and 3-5 take the
  // end point in the body's own frame.
  float points[kMaxProbes * 8] = {};
  for (int i = 0; i < probeCount_; ++i) {
    points[i * 8 + 3] = probes_[i].x;
    points[i * 8 + 4] = probes_[i].y;
    points[i * 8 + 5] = probes_[i].z;
  }
  instance_->SetProbes(points, probeCount_);
}

void DynBody::BuildProbes() {
  // The margin depends on mass and k: a mass of 2.5 with k 1425.6 gives about 0.0025 + 0.015 =
  // 0.0175. Changing either later does not move probes already built.
  const double margin = std::sqrt(2.0) * body.mass / k_ + 0.015;
  const std::vector<Vec3f> vertices =
      instance_ != nullptr ? LargestMeshVertices(*instance_) : std::vector<Vec3f>();
  int chosen[8];
  const int n = FarthestPointSample(vertices.data(), static_cast<int>(vertices.size()), 8, chosen);
  float largest = 0.0f;
  for (int i = 0; i < n; ++i) {
    Vec3f p = vertices[static_cast<size_t>(chosen[i])];
    const float length = Length(p);
    // Lengthens the point along its own direction, so 0.5 from the centre becomes 0.5175 with a
    // margin of 0.0175. A point at the centre has no direction and is left alone.
    if (length > 0.0f) p = p * static_cast<float>((length + margin) / length);
    probes_[i] = p;
    largest = std::max(largest, length);
  }
  // The first point moves to a new last slot; point 0 is the centre.
  if (n > 0) probes_[n] = probes_[0];
  probes_[0] = Vec3f();
  // Eight samples and the centre just fill kMaxProbes. Without vertices only the centre probe
  // remains and the radius is the margin alone.
  probeCount_ = n + 1;
  radius_ = largest + static_cast<float>(margin);
  GiveProbesToInstance();
}

bool DynBody::CanRemove() const {
  const Vec3f p = GetPosition();
  const Waypoint* w = GetAIDatabase().FindNearestWaypoint(p);
  if (w == nullptr) return false;
  const float l = Dot(p - w->position, w->perp);
  // widths[0] bounds the negative side of perp and widths[1] the positive one. With l = -9 and
  // widths[0] = 7 the body is 2 outside; a radius of 0.5 allows less than 1.5, so it stays.
  const float outside = l < 0.0f ? -l - w->widths[0] : l - w->widths[1];
  return outside < radius_ + 1.0f;
}

void WheelBody::BuildProbes() {
  const double sink = StaticSink();
  Vec3f low, high;
  bool any = false;
  if (GetInstance() != nullptr) {
    for (const Vec3f& p : LargestMeshVertices(*GetInstance())) {
      if (!any) {
        low = high = p;
        any = true;
      }
      low = Vec3f(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
      high = Vec3f(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
  }
  const Vec3f extent = high - low;
  // The x extent is read as the width and the larger of y and z as the diameter, so the mesh needs
  // its axle along x. Both sizes include the sink, which means mass and k must be set first.
  halfWidth_ = extent.x / 2.0 + sink;
  tyreRadius_ = std::max(extent.y, extent.z) / 2.0 + sink;
  SetRadius(static_cast<float>(std::sqrt(halfWidth_ * halfWidth_ + tyreRadius_ * tyreRadius_)));
  for (int i = 0; i < kMaxProbes; ++i) Probes()[i] = Vec3f();
  SetProbeCount(kMaxProbes);
  GiveProbesToInstance();
}

// Five points go to the side that faces down (four on the rim and the hub) and three to the other
// side, which lacks the upward rim point and the hub. For d = (0, -1, 0) the first is (halfWidth,
// -tyreRadius, 0) and the next three follow in quarter turns.
void WheelBody::RingPoints(const Vec3d& d, double halfWidth, double tyreRadius, Vec3f out[8]) {
  const float a = static_cast<float>(d.x >= 0.0 ? halfWidth : -halfWidth);
  const double length = std::sqrt(d.y * d.y + d.z * d.z);
  float b = static_cast<float>(tyreRadius), c = 0.0f;
  // With d along the axle no rim point is lowest and the length is zero; the ring then starts at y
  // = tyreRadius instead of dividing by it.
  if (length > 0.0) {
    b = static_cast<float>(tyreRadius * d.y / length);
    c = static_cast<float>(tyreRadius * d.z / length);
  }
  out[0] = Vec3f(a, b, c);
  out[1] = Vec3f(a, c, -b);
  out[2] = Vec3f(a, -b, -c);
  out[3] = Vec3f(a, -c, b);
  out[4] = Vec3f(a, 0.0f, 0.0f);
  out[5] = Vec3f(-a, b, c);
  out[6] = Vec3f(-a, c, -b);
  out[7] = Vec3f(-a, -c, b);
}

void WheelBody::UpdateProbes() {
  const Vec3d down = MulTransposed(body.orientation, Vec3d(0.0, -1.0, 0.0));
  RingPoints(down, halfWidth_, tyreRadius_, Probes() + 1);
  GiveProbesToInstance();
}

void DynBody::PlaceInstance() {
  if (instance_ == nullptr) return;
  const Vec3f p = GetPosition();
  const Vec3f a = GetAngles();
  instance_->SetPlacement(p.x, p.y, p.z, a.x, a.y, a.z);
  instance_->UpdateTransform(nullptr, nullptr);
}

// After scaling, the magnitudes add up to the largest single one: 300 and 100 are multiplied by
// 0.75 and become 225 and 75. More probes touching at once therefore do not stiffen the contact.
void DynBody::ShareForces(double* magnitudes, int count) {
  if (count <= 1) return;
  double largest = 0.0, sum = 0.0;
  for (int i = 0; i < count; ++i) {
    largest = std::max(largest, magnitudes[i]);
    sum += magnitudes[i];
  }
  if (!(sum > 0.0)) return;
  for (int i = 0; i < count; ++i) magnitudes[i] *= largest / sum;
}

void DynBody::Pass(int pass, double dt) {
  body.ClearForces();
  body.AddForceAtArm(Vec3d(), Vec3d(0.0, -9.81 * body.mass, 0.0));
  body.AddForceAtArm(Vec3d(), Drag(body.velocity, linearDrag_));
  body.AddTorque(Drag(body.angularVelocity, angularDrag_));

  // The probes' ends first: a wheel gives its instance every probe anew, which would undo
  // the sweep set below and let a wheel through a wall's face.
  UpdateProbes();
  // Probe 0 sweeps from where the body was to where it is.
  float reach = radius_;
  if (pass == 1) {
    const Vec3f position = GetPosition();
    // Probe ends are in the body's frame, so the old world position is made relative to the body
    // and turned by the transposed orientation.
    const Vec3f from = ToF(MulTransposed(body.orientation, ToD(lastPosition_) - body.position));
    if (instance_ != nullptr) instance_->SetProbe(0, from, Vec3f());
    // Measured before lastPosition_ moves on; afterwards the distance would be zero and the grid
    // search would miss walls along a long sweep.
    reach = std::max(Length(position - lastPosition_), radius_);
    lastPosition_ = position;
  } else if (instance_ != nullptr) {
    instance_->SetProbe(0, Vec3f(), Vec3f());
  }
  PlaceInstance();
  if (instance_ != nullptr) GetSearchGrid().CollideVehicleWithInstances(instance_, GetPosition(), reach);

  Vec3d arms[kMaxProbes], directions[kMaxProbes];
  double magnitudes[kMaxProbes];
  int contacts = 0;
  for (int i = 1; i < probeCount_ && instance_ != nullptr; ++i) {
    ProbeHitRecord hit;
    if (instance_->GetProbeHit(i, &hit) == 0) continue;
    instance_->ClearProbeHits(i);
    // The surface faces the body: the reverse of the hit plane's normal.
    const Vec3d n = Normalized(ToD(-hit.normal));
    if (LengthSquared(n) == 0.0) continue;
    const Vec3d end = body.position + MulVec(body.orientation, ToD(probes_[i]));
    const Vec3d h = ToD(hit.point);
    // The force acts halfway between the probe's end and the surface point, and the same arm gives
    // the contact's velocity.
    const Vec3d r = (end + h) * 0.5 - body.position;
    // Positive when the probe's end lies beyond the surface. With n pointing up, a surface at
    // height 0 and an end at -0.01 give a depth of 0.01.
    const double depth = Dot(h - end, n);
    const Vec3d u = body.velocity + Cross(body.angularVelocity, r);
    const double un = Dot(u, n);
    double fn = 0.0;
    if (depth >= 0.0) {
      fn = depth * k_ - un * c_;
      // A body leaving quickly makes the damper outweigh the spring, and that pull is halved:
      // depth 0.01, k 1425.6, c 72 and un 0.5 give 14.3 - 36 = -21.7, which becomes about -10.9.
      if (fn < 0.0) fn *= 0.5;
    }
    fn = std::clamp(fn, -kForceLimit, kForceLimit);
    Vec3d t = u - n * un;
    const double tl = Length(t);
    // Sliding faster than 1 is reduced to a unit direction; slower sliding keeps its length, so
    // friction fades out towards standstill instead of flipping at full strength.
    if (tl > 1.0) t = t / tl;
    const Vec3d f = n * fn - t * (mu_ * fn);
    const double fl = Length(f);
    arms[contacts] = r;
    magnitudes[contacts] = fl;
    directions[contacts] = fl > 0.0 ? f / fl : Vec3d();
    ++contacts;
  }
  ShareForces(magnitudes, contacts);
  for (int i = 0; i < contacts; ++i) body.AddForceAtArm(arms[i], directions[i] * magnitudes[i]);

  if (pass == 0) {
    body.Integrate(dt / 2.0);
  } else {
    body.Correct(dt);
  }
}

void DynBody::Integrate(double dt) {
  Pass(0, dt);
  Pass(1, dt);
  // Runs after the correction, so the depth is measured from where the body ended up, using the
  // hit that pass 1's sweep left on probe 0.
  BackOutOfSweptSurface();
}

void DynBody::SweepToHere() {
  if (instance_ == nullptr) return;
  const Vec3f position = GetPosition();
  const Vec3f from = ToF(MulTransposed(body.orientation, ToD(lastPosition_) - body.position));
  instance_->SetProbe(0, from, Vec3f());
  const float reach = std::max(Length(position - lastPosition_), radius_);
  lastPosition_ = position;
  PlaceInstance();
  GetSearchGrid().CollideVehicleWithInstances(instance_, position, reach);
  BackOutOfSweptSurface();
  // The other probes' hits are found again by the next pass at the body's position then.
  instance_->ClearProbeHits(InstanceProbeTable::kAllProbes);
}

void DynBody::BackOutOfSweptSurface() {
  if (instance_ == nullptr) return;
  ProbeHitRecord hit;
  if (instance_->GetProbeHit(0, &hit) == 0) return;
  instance_->ClearProbeHits(0);
  const Vec3f n = Normalized(-hit.normal);
  if (LengthSquared(n) == 0.0f) return;
  // Back out of what the sweep passed through, and no more motion into it.
  ContactRecord back;
  back.normal = n;
  // The extra 0.01 puts the centre just in front of the surface plane, so the next sweep does not
  // start on it.
  back.depth = static_cast<float>(Dot(ToD(hit.point) - body.position, ToD(n)) + static_cast<double>(0.01f));
  Vec3f moved;
  Translate(back, &moved);
  lastPosition_ = moved;
  const Vec3d nd = ToD(n);
  // Takes out the whole component along the normal, and leaves sliding along the surface
  // untouched.
  body.velocity = body.velocity - nd * Dot(nd, body.velocity);
}

void DynBody::ZeroMotion() {
  body.velocity = Vec3d();
  body.SetAngularVelocity(Vec3d());
}

void DynBody::Park() {
  // lastPosition_ goes along with the body, so no sweep spans the distance to the parking place.
  body.position = Vec3d(kParked, kParked, kParked);
  ZeroMotion();
  lastPosition_ = Vec3f(kParked, kParked, kParked);
  if (instance_ != nullptr) {
    instance_->SetPosition(kParked, kParked, kParked);
    instance_->UpdateTransform(nullptr, nullptr);
    instance_->Hide();
  }
}

// While time is within both restTime and expiryTime the body is simulated. After that it lies
// still but active for the debris period, unless expiryTime comes first, and then leaves the list,
// parked only if CanRemove agrees.
int DynBody::Step(float now, Vec3f* out) {
  time = now;
  const float limit = std::min(restTime, expiryTime);
  if (now > limit) {
    const float debris = GetPlayerFile().game.debrisRemoval.Get();
    if (now <= std::min(restTime + debris, expiryTime)) {
      ZeroMotion();
      *out = GetPosition();
      return 1;
    }
    if (CanRemove()) Park();
    *out = GetPosition();
    return 0;
  }
  if (instance_ == nullptr) return 0;
  Integrate(kStepTime);
  Integrate(kStepTime);
  // The last pass's move has not been swept yet: a body that has just crossed a wall's face
  // would otherwise be judged where it stands inside or over the wall, with no ground under
  // it, and parked below.
  SweepToHere();
  *out = GetPosition();
  PlaceInstance();

  if (GetPlayerFile().game.crashRecovery.Get()) {
    HatQuery q;
    q.x = body.position.x;
    q.y = body.position.y;
    q.z = body.position.z;
    q.limit = 5.0;
    q.bestDistance = static_cast<double>(1.0e37f);
    // The polygon found last time is handed to the search as its hint and replaced by the new
    // result.
    q.polygon = hint_;
    const HatPoly* poly = GetHatTree().FindPoly(q);
    hint_ = poly;
    // Without ground the body is parked at once, whatever CanRemove would say.
    if (poly == nullptr) {
      Park();
      *out = GetPosition();
      return 0;
    }
  }
  if (body.velocity.y < kFallSpeed) {
    ZeroMotion();
    // The next step's later time is past restTime, so it takes the resting branch above.
    restTime = now;
    return 1;
  }
  const Vec3d& f = body.GetForce();
  const Vec3d turn = MulVec(body.worldInverseInertia, body.GetTorque());
  // The speed limits amount to 0.2 for movement and 0.02 for turning. Force and torque are tested
  // too, because a thrown body is slow for a moment at the top of its flight while gravity still
  // pulls it.
  if (LengthSquared(body.velocity) < 0.04 && LengthSquared(body.angularVelocity) < 0.0004 &&
      LengthSquared(f) * body.inverseMass < 0.04 && LengthSquared(turn) < 0.0004) {
    ZeroMotion();
    restTime = now;
  }
  return 1;
}

// Works on copies and writes only to the instance, so drawing between steps leaves the simulated
// state alone.
void DynBody::Extrapolate(float now) {
  if (instance_ == nullptr) return;
  const double dt = static_cast<double>(now) - static_cast<double>(time);
  const Vec3d p = body.position + body.velocity * dt;
  Mat3d m = body.orientation;
  body_math::RotateByWorldVector(m, body.angularVelocity * dt);
  Vec3d a;
  body_math::MatrixToAngles(m, a);
  instance_->SetPlacement(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                          static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z));
  instance_->UpdateTransform(nullptr, nullptr);
}

void DynBody::ApplyImpulse(const ContactRecord& contact, float now) {
  time = now;
  // Gives a resting body a new restTime so that Step simulates it again; Step brings the time
  // forward once the body is still. expiryTime keeps its value.
  restTime = now + 100.0f;
  body.ApplyImpulse(ToD(contact.impulseDirection) * static_cast<double>(contact.impulse),
                    body.position - ToD(contact.contactPoint));
}

// lastPosition_ stays behind, so the next sweep also covers this shift; BackOutOfSweptSurface sets
// it itself.
void DynBody::Translate(const ContactRecord& contact, Vec3f* out) {
  body.position += ToD(contact.normal) * static_cast<double>(contact.depth);
  if (instance_ != nullptr) {
    const Vec3f p = GetPosition();
    instance_->SetPosition(p.x, p.y, p.z);
    instance_->UpdateTransform(nullptr, nullptr);
  }
  *out = GetPosition();
}

void DynBody::ResetToPlacement(Vec3f* out) {
  if (instance_ != nullptr) {
    instance_->SetPlacement(placement[0], placement[1], placement[2], placement[3], placement[4], placement[5]);
    instance_->UpdateTransform(nullptr, nullptr);
    instance_->Show();
    instance_->ClearProbeHits(InstanceProbeTable::kAllProbes);
  }
  body.position = Vec3d(placement[0], placement[1], placement[2]);
  body.SetOrientation(Vec3d(placement[3], placement[4], placement[5]));
  ZeroMotion();
  lastPosition_ = Vec3f(placement[0], placement[1], placement[2]);
  hint_ = nullptr;
  // FLT_MAX means no rest time is pending. The hint is dropped as well, since it belongs to the
  // place the body has left.
  restTime = FLT_MAX;
  *out = GetPosition();
}
