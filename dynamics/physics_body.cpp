// PhysicsBody: state, forces, attachments, constraint terms and two-stage integration.
#include "dynamics/physics_body.h"

#include <algorithm>
#include <cmath>

#include "dynamics/body_math.h"
#include "dynamics/multi_body.h"

using body_math::MulTransposed;
using body_math::MulVec;

// Advances one rigid body by a two-stage step and turns its attachments into terms of a shared
// linear system. Angular momentum is the integrated quantity; the world inverse inertia and
// angular velocity are derived from it and the orientation. Attachments are counted, allocated and
// then appended, after which AddConstraintTerms expands them into Jacobian rows and adds to the
// matrix and vector given by SetSystem. In a step, Integrate saves and advances the state, the
// accumulators are cleared and refilled at the new pose, and Correct redoes the step from the
// saved state.
void PhysicsBody::Clear() {
  name_.clear();
  joints_.reset();
  hinges_.reset();
  bars_.reset();
  rowScratch_.reset();
  angularScratch_.reset();
  jointCount_ = hingeCount_ = barCount_ = 0;
  jointCapacity_ = hingeCapacity_ = barCapacity_ = 0;
  vector_ = nullptr;
  rows_ = nullptr;
}

void PhysicsBody::Init(const char* name, double m, const Vec3d& i) {
  name_ = name != nullptr ? name : "";
  mass = m;
  inverseMass = 1.0 / m;
  SetInertia(i);
}

void PhysicsBody::SetInertia(const Vec3d& i) {
  // UpdateWorldInertia derives angularVelocity from the old momentum, so the spin is copied first
  // and put back through SetAngularVelocity, which rebuilds the momentum for the new inertia.
  const Vec3d w = angularVelocity;
  inertia = i;
  inverseInertia = {1.0 / i.x, 1.0 / i.y, 1.0 / i.z};
  UpdateWorldInertia();
  SetAngularVelocity(w);
}

void PhysicsBody::SetOrientation(const Vec3d& angles) {
  body_math::AnglesToMatrix(angles, orientation);
  UpdateWorldInertia();
}

void PhysicsBody::SetAngularVelocity(const Vec3d& w) {
  angularVelocity = w;
  angularMomentum = WorldInertiaTimes(w);
}

Vec3d PhysicsBody::WorldInertiaTimes(const Vec3d& w) const {
  const Vec3d local = MulTransposed(orientation, w);
  return MulVec(orientation, {inertia.x * local.x, inertia.y * local.y, inertia.z * local.z});
}

void PhysicsBody::UpdateWorldInertia() {
  const Mat3d& m = orientation;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      worldInverseInertia(r, c) = m(r, 0) * inverseInertia.x * m(c, 0) +
                                  m(r, 1) * inverseInertia.y * m(c, 1) +
                                  m(r, 2) * inverseInertia.z * m(c, 2);
  // Momentum is the source here: a value written straight to angularVelocity is lost at this line
  // unless the momentum was set to match.
  angularVelocity = MulVec(worldInverseInertia, angularMomentum);
}

void PhysicsBody::AddForce(const Vec3d& point, const Vec3d& force) {
  force_ += force;
  torque_ += Cross(point - position, force);
}

void PhysicsBody::AddForceAtArm(const Vec3d& arm, const Vec3d& force) {
  force_ += force;
  torque_ += Cross(arm, force);
}

void PhysicsBody::SubForceAtArm(const Vec3d& arm, const Vec3d& force) {
  force_ -= force;
  torque_ -= Cross(arm, force);
}

void PhysicsBody::ApplyImpulse(const Vec3d& impulse, const Vec3d& toCentre) {
  velocity += impulse * inverseMass;
  // toCentre is minus the arm r, so this product equals r x impulse. The pose has not moved, so
  // worldInverseInertia still holds and only w needs recomputing.
  angularMomentum += Cross(impulse, toCentre);
  angularVelocity = MulVec(worldInverseInertia, angularMomentum);
}

void PhysicsBody::GetPointResponse(const Vec3d& point, const Vec3d& n, double* speed, double* invMass,
                                   Vec3d* tangential) const {
  const Vec3d r = point - position;
  const Vec3d pointVelocity = velocity + Cross(angularVelocity, r);
  const double s = Dot(n, pointVelocity);
  if (speed != nullptr) *speed = s;
  // With unit mass and inertia, r = (1,0,0) and n = (0,1,0), r x n is (0,0,1) and the angular part
  // adds 1, giving 2: the point feels half as heavy as the centre of mass.
  if (invMass != nullptr)
    *invMass = inverseMass + Dot(n, Cross(MulVec(worldInverseInertia, Cross(r, n)), r));
  if (tangential != nullptr) *tangential = pointVelocity - n * s;
}

void PhysicsBody::CountAttachments(int joints, int hinges, int bars) {
  jointCount_ += joints;
  hingeCount_ += hinges;
  barCount_ += bars;
}

void PhysicsBody::AllocateAttachments() {
  jointCapacity_ = jointCount_;
  hingeCapacity_ = hingeCount_;
  barCapacity_ = barCount_;
  joints_.reset(jointCapacity_ > 0 ? new JointPoint[jointCapacity_] : nullptr);
  hinges_.reset(hingeCapacity_ > 0 ? new HingeAxis[hingeCapacity_] : nullptr);
  bars_.reset(barCapacity_ > 0 ? new BarPoint[barCapacity_] : nullptr);
  // Scratch space for the worst case, all slots filled: 2 joints, 1 hinge and 1 bar need 6 + 2 + 1
  // = 9 rows.
  const int rows = 3 * jointCapacity_ + 2 * hingeCapacity_ + barCapacity_;
  rowScratch_.reset(rows > 0 ? new ConstraintRow[rows] : nullptr);
  angularScratch_.reset(rows > 0 ? new Vec3d[rows] : nullptr);
  // The counts have become capacities; from zero they now count the filled slots. The arrays do
  // not grow, so pointers returned by the Add methods hold until the next allocation or Clear.
  jointCount_ = hingeCount_ = barCount_ = 0;
}

void PhysicsBody::SetJointPoint(JointPoint& p, const Vec3d& worldPoint) const {
  p.local = MulTransposed(orientation, worldPoint - position);
  p.arm = MulVec(orientation, p.local);
}

void PhysicsBody::SetHingeAxis(HingeAxis& h, const Vec3d& worldAxis) const {
  h.axis = Normalized(MulTransposed(orientation, worldAxis));
  // The auxiliary vector must stay well away from the axis: x for an axis far from x, else
  // y (the other way round, a wheel's axis along x would give no perpendicular at all).
  const Vec3d aux = std::fabs(h.axis.x) < 0.7 ? Vec3d{1.0, 0.0, 0.0} : Vec3d{0.0, 1.0, 0.0};
  // This order of products gives u x v = axis, which AddConstraintTerms uses to rebuild the world
  // axis. For an axis along z, u is y and v is -x.
  h.u = Normalized(Cross(h.axis, aux));
  h.v = Normalized(Cross(h.axis, h.u));
  h.worldU = MulVec(orientation, h.u);
  h.worldV = MulVec(orientation, h.v);
}

JointPoint* PhysicsBody::AddJointPoint(const Vec3d& worldPoint, int row, int sign) {
  if (jointCount_ >= jointCapacity_) return nullptr;
  JointPoint& p = joints_[jointCount_++];
  SetJointPoint(p, worldPoint);
  p.row = row;
  p.sign = sign;
  return &p;
}

HingeAxis* PhysicsBody::AddHingeAxis(const Vec3d& worldAxis, int row, int sign, MultiBodyHinge* hinge) {
  if (hingeCount_ >= hingeCapacity_) return nullptr;
  HingeAxis& h = hinges_[hingeCount_++];
  SetHingeAxis(h, worldAxis);
  h.hinge = hinge;
  h.row = row;
  h.sign = sign;
  return &h;
}

BarPoint* PhysicsBody::AddBarPoint(const Vec3d& worldPoint, int row, int sign, double restLength) {
  if (barCount_ >= barCapacity_) return nullptr;
  BarPoint& p = bars_[barCount_++];
  p.local = MulTransposed(orientation, worldPoint - position);
  p.arm = MulVec(orientation, p.local);
  p.row = row;
  p.sign = sign;
  p.restLength = restLength;
  // Until a direction is stored, JacobianRows gives an all-zero row for this bar.
  p.direction = {};
  return &p;
}

int PhysicsBody::JacobianRows(const JointPoint& p, ConstraintRow* out) {
  // The point's velocity v + w x r: linear part s I, angular part s (r x e_k).
  const double s = p.sign;
  for (int k = 0; k < 3; ++k) {
    Vec3d e;
    e[k] = 1.0;
    out[k].row = p.row + k;
    out[k].linear = e * s;
    // Follows from e . (w x r) = w . (r x e). For arm (0,0,2) and k = 0 it is (0,2,0) times the
    // sign.
    out[k].angular = Cross(p.arm, e) * s;
  }
  return 3;
}

int PhysicsBody::JacobianRows(const BarPoint& p, ConstraintRow* out) {
  const double s = p.sign;
  out[0].row = p.row;
  out[0].linear = p.direction * s;
  out[0].angular = Cross(p.arm, p.direction) * s;
  return 1;
}

int PhysicsBody::JacobianRows(const HingeAxis& a, ConstraintRow* out) {
  const double s = a.sign;
  // No linear part, and no row along the axis itself: only rotation across the axis is
  // constrained, so the bodies stay free to turn about it.
  out[0] = {a.row, {}, a.worldU * s};
  out[1] = {a.row + 1, {}, a.worldV * s};
  return 2;
}

// Sums linear, angular and centripetal acceleration, then the gains on the point's velocity and
// position. The position is absolute; only when the two ends are combined with opposite signs does
// it become their separation.
Vec3d PhysicsBody::PointTerm(const Vec3d& r, const Vec3d& alpha, double kp, double kd) const {
  const Vec3d wr = Cross(angularVelocity, r);
  return force_ * inverseMass + Cross(alpha, r) + Cross(angularVelocity, wr) + (velocity + wr) * kd +
         (position + r) * kp;
}

// Arms, world axes and bar directions are read as stored, and the integration methods do not
// refresh them, so they must match the current pose before this call.
void PhysicsBody::AddConstraintTerms(double kp, double kd) {
  if (rows_ == nullptr || vector_ == nullptr) return;
  // Matrix blocks J_i M^-1 J_j^T between every pair of this body's attachment rows.
  int n = 0;
  for (int i = 0; i < jointCount_; ++i) n += JacobianRows(joints_[i], rowScratch_.get() + n);
  for (int i = 0; i < hingeCount_; ++i) n += JacobianRows(hinges_[i], rowScratch_.get() + n);
  for (int i = 0; i < barCount_; ++i) n += JacobianRows(bars_[i], rowScratch_.get() + n);
  const ConstraintRow* rows = rowScratch_.get();
  Vec3d* weighted = angularScratch_.get();
  for (int i = 0; i < n; ++i) weighted[i] = MulVec(worldInverseInertia, rows[i].angular);
  // Each unordered pair once, written where row >= column; two rows of one number (both
  // ends of a constraint on this body) take the block of both orders.
  for (int i = 0; i < n; ++i) {
    const int ri = rows[i].row;
    for (int j = 0; j <= i; ++j) {
      const int rj = rows[j].row;
      double v = Dot(rows[i].linear, rows[j].linear) * inverseMass + Dot(rows[i].angular, weighted[j]);
      if (ri == rj && i != j) v += v;
      // Scratch order is joints, hinges, bars, not row order, so the larger number must be picked
      // as the row: a joint row 7 paired with a bar row 3 goes to rows_[7][3].
      if (ri >= rj) {
        rows_[ri][rj] += v;
      } else {
        rows_[rj][ri] += v;
      }
    }
  }

  // Right-hand side: the negative attachment adds its term, the positive one subtracts it.
  const Vec3d alpha = MulVec(worldInverseInertia, torque_ - Cross(angularVelocity, angularMomentum));
  for (int i = 0; i < jointCount_; ++i) {
    const JointPoint& p = joints_[i];
    const Vec3d e = PointTerm(p.arm, alpha, kp, kd);
    for (int k = 0; k < 3; ++k) vector_[p.row + k] -= p.sign * e[k];
  }
  for (int i = 0; i < barCount_; ++i) {
    const BarPoint& p = bars_[i];
    double t = Dot(p.direction, PointTerm(p.arm, alpha, kp, kd));
    // Only the positive end subtracts the rest length, so it counts once. Ends 1.02 apart with a
    // rest length of 1.0 leave kp * 0.02.
    if (p.sign > 0) t -= kp * p.restLength;
    vector_[p.row] -= p.sign * t;
  }
  const Vec3d& w = angularVelocity;
  for (int i = 0; i < hingeCount_; ++i) {
    const HingeAxis& a = hinges_[i];
    const Vec3d axis = Cross(a.worldU, a.worldV);
    Vec3d h = alpha + w * kd;
    // The axis misalignment is likewise added by the positive side alone; it reads the other
    // body's worldU and worldV, which must be current too.
    if (a.sign > 0 && a.hinge != nullptr && a.hinge->negAxis != nullptr) {
      const HingeAxis& neg = *a.hinge->negAxis;
      h += body_math::RotationVectorBetween(Cross(neg.worldU, neg.worldV), axis) * kp;
    }
    const double spin = Dot(w, axis);
    // Together these two lines subtract spin * (w x axis), the change in w that comes merely from
    // the axis turning. Its u part is spin * (w . v) and its v part -spin * (w . u), hence the
    // opposite signs.
    vector_[a.row] -= a.sign * (Dot(h, a.worldU) - Dot(w, a.worldV) * spin);
    vector_[a.row + 1] -= a.sign * (Dot(h, a.worldV) + Dot(w, a.worldU) * spin);
  }
}

void PhysicsBody::Integrate(double dt) {
  // Force and torque are saved as well, because Correct compares the new ones with them and
  // Restore puts them back.
  saved_ = {position, orientation, velocity, angularMomentum, force_, torque_};
  // Position and orientation advance with the velocities from the start of the step, so each is
  // updated before its velocity changes.
  position += velocity * dt;
  velocity += force_ * (dt * inverseMass);
  body_math::RotateByWorldVector(orientation, angularVelocity * dt);
  angularMomentum += torque_ * dt;
  UpdateWorldInertia();
}

namespace {

// The step factor for one accumulator: how far it moved between the stages against its
// first-stage value plus a floor of 128 times the body's mass (or largest inertia).
double StepFactor(const Vec3d& now, const Vec3d& before, double scale) {
  const Vec3d change = now - before;
  const double change2 = Dot(change, change), before2 = Dot(before, before);
  // A change of up to half the earlier value passes without using the floor.
  if (!(change2 > 0.25 * before2)) return 1.0;
  const double r = std::sqrt(change2) / (std::sqrt(before2) + 128.0 * scale);
  // From 872 with scale 1, a change of 2000 gives r = 2000 / 1000 = 2 and a factor of 0.25. From
  // 100, a change of 60 gives 60 / 228, about 0.26, so the floor keeps the factor at 1.
  return r > 0.5 ? 0.5 / r : 1.0;
}

}  // namespace

// Expects the accumulators to hold only forces gathered at the first stage's state; Integrate does
// not clear them. The factor is just reported, and the full dt is applied regardless. The saved
// state stays intact, so Restore still works afterwards.
double PhysicsBody::Correct(double dt) {
  const double largest = std::max({inertia.x, inertia.y, inertia.z});
  const double factor =
      std::min({1.0, StepFactor(force_, saved_.force, mass), StepFactor(torque_, saved_.torque, largest)});
  // Must run before velocity is overwritten, as it needs the first stage's result. From position 0
  // and velocity 1 with acceleration 2 and dt 0.1, the first stage reaches 0.1 and this gives 1.2
  // * 0.1 = 0.12.
  position = saved_.position + velocity * dt;
  velocity = saved_.velocity + force_ * (dt * inverseMass);
  orientation = saved_.orientation;
  body_math::RotateByWorldVector(orientation, angularVelocity * dt);
  angularMomentum = saved_.angularMomentum + torque_ * dt;
  UpdateWorldInertia();
  return factor;
}

void PhysicsBody::Restore() {
  position = saved_.position;
  orientation = saved_.orientation;
  velocity = saved_.velocity;
  angularMomentum = saved_.angularMomentum;
  force_ = saved_.force;
  torque_ = saved_.torque;
  // Angular velocity and world inverse inertia are not saved; they are rebuilt from the restored
  // orientation and momentum.
  UpdateWorldInertia();
}
