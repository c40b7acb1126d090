// PhysicsBody: one rigid body in double precision with its force and torque accumulators,
// a saved state for two-stage integration and, inside a MultiBody, its attachments to
// joints, hinges and bars, whose terms it adds to the model's constraint system. Also used
// on its own (driver's head, trackside objects) through its force, impulse, orientation and
// integration operations.
#pragma once

#include <memory>
#include <string>

#include "engine/math/math_types.h"

struct MultiBodyHinge;

// A joint's point on one body.
struct JointPoint {
  Vec3d local;  // body frame
  Vec3d arm;    // world arm r = M local
  int row = 0;  // the constraint's first row
  int sign = 1;
};

// A hinge's axis on one body, with the two unit vectors across it.
struct HingeAxis {
  Vec3d axis;  // local unit axis a
  Vec3d u, v;  // local, perpendicular to a and to each other; u x v = a
  Vec3d worldU, worldV;
  MultiBodyHinge* hinge = nullptr;
  int row = 0;
  int sign = 1;
};

// A bar's end point on one body.
struct BarPoint {
  Vec3d local;
  Vec3d arm;
  int row = 0;
  int sign = 1;
  double restLength = 0.0;
  Vec3d direction;  // world unit direction from the negative end to the positive end
};

// One row of the constraint Jacobian as seen by one body: the linear and angular parts.
struct ConstraintRow {
  int row = 0;
  Vec3d linear, angular;
};

class PhysicsBody {
 public:
  PhysicsBody() { Clear(); }
  PhysicsBody(const PhysicsBody&) = delete;
  PhysicsBody& operator=(const PhysicsBody&) = delete;

  // Frees the name and the attachment arrays and forgets the model's system.
  void Clear();
  // Name, mass and principal inertia (with their inverses); L is set from w.
  void Init(const char* name, double mass, const Vec3d& inertia);
  // New principal inertia; w stays, L follows.
  void SetInertia(const Vec3d& inertia);
  // New orientation from three angles; L stays, w follows.
  void SetOrientation(const Vec3d& angles);
  // Sets w and L = M diag(I) M^T w.
  void SetAngularVelocity(const Vec3d& w);
  // Force at a world point.
  void AddForce(const Vec3d& point, const Vec3d& force);
  // Force at a world arm from the centre of mass.
  void AddForceAtArm(const Vec3d& arm, const Vec3d& force);
  void SubForceAtArm(const Vec3d& arm, const Vec3d& force);
  void AddTorque(const Vec3d& torque) { torque_ += torque; }
  // Impulse through a point; `toCentre` runs from that point to the centre of mass.
  void ApplyImpulse(const Vec3d& impulse, const Vec3d& toCentre);
  // How the world point moves along unit normal n: its speed and the inverse of the mass it
  // presents to an impulse along n; optionally the velocity across n.
  void GetPointResponse(const Vec3d& point, const Vec3d& n, double* speed, double* inverseMass,
                        Vec3d* tangential = nullptr) const;

  // Attachments, appended while a model loads (within the capacity reserved before).
  // Each returns the new attachment, or null when the capacity is used up.
  JointPoint* AddJointPoint(const Vec3d& worldPoint, int row, int sign);
  HingeAxis* AddHingeAxis(const Vec3d& worldAxis, int row, int sign, MultiBodyHinge* hinge);
  BarPoint* AddBarPoint(const Vec3d& worldPoint, int row, int sign, double restLength);
  // An attachment taken again at a world point or axis from the body's current pose.
  void SetJointPoint(JointPoint& p, const Vec3d& worldPoint) const;
  void SetHingeAxis(HingeAxis& h, const Vec3d& worldAxis) const;
  // Attachment capacities: counted while a model reads its constraints, then allocated.
  void CountAttachments(int joints, int hinges, int bars);
  void AllocateAttachments();
  // The model's right-hand-side vector and row-pointer table.
  void SetSystem(double* vector, double** rows) {
    vector_ = vector;
    rows_ = rows;
  }

  // The Jacobian rows of one attachment (joint 3, bar 1, hinge 2) with its sign; returns
  // the count written.
  static int JacobianRows(const JointPoint& p, ConstraintRow* out);
  static int JacobianRows(const BarPoint& p, ConstraintRow* out);
  static int JacobianRows(const HingeAxis& a, ConstraintRow* out);
  // Adds this body's matrix blocks (lower triangle only) and right-hand-side terms to the
  // model's system with the position and velocity gains.
  void AddConstraintTerms(double kp, double kd);

  // First stage: saves the state and steps it by dt with the current derivatives.
  void Integrate(double dt);
  // Second stage: rebuilds the state from the saved one with the derivatives evaluated at
  // the first stage's state. Returns the step factor (1.0, or less when the force or torque
  // changed too much between the stages).
  double Correct(double dt);
  // Back to the saved state.
  void Restore();

  // Recomputes Iw^-1 = M diag(1/I) M^T and w = Iw^-1 L.
  void UpdateWorldInertia();

  const std::string& GetName() const { return name_; }
  int GetJointCount() const { return jointCount_; }
  int GetHingeCount() const { return hingeCount_; }
  int GetBarCount() const { return barCount_; }
  JointPoint* GetJoint(int i) { return &joints_[i]; }
  HingeAxis* GetHinge(int i) { return &hinges_[i]; }
  BarPoint* GetBar(int i) { return &bars_[i]; }
  const Vec3d& GetForce() const { return force_; }
  const Vec3d& GetTorque() const { return torque_; }
  void ClearForces() {
    force_ = {};
    torque_ = {};
  }

  // The state, read and written by the body's owner.
  Vec3d position;
  Mat3d orientation;
  Vec3d velocity;
  Vec3d angularVelocity;
  Vec3d angularMomentum;
  double mass = 1.0;
  double inverseMass = 1.0;
  Vec3d inertia{1.0, 1.0, 1.0};
  Vec3d inverseInertia{1.0, 1.0, 1.0};
  Mat3d worldInverseInertia;

 private:
  // World inertia tensor M diag(I) M^T times a vector.
  Vec3d WorldInertiaTimes(const Vec3d& w) const;
  // The free acceleration of a world arm's point plus the gain terms (without the sign).
  Vec3d PointTerm(const Vec3d& arm, const Vec3d& alpha, double kp, double kd) const;

  std::string name_;
  Vec3d force_, torque_;
  struct Saved {
    Vec3d position;
    Mat3d orientation;
    Vec3d velocity, angularMomentum, force, torque;
  } saved_;
  double* vector_ = nullptr;
  double** rows_ = nullptr;
  int jointCount_ = 0, hingeCount_ = 0, barCount_ = 0;
  int jointCapacity_ = 0, hingeCapacity_ = 0, barCapacity_ = 0;
  std::unique_ptr<JointPoint[]> joints_;
  std::unique_ptr<HingeAxis[]> hinges_;
  std::unique_ptr<BarPoint[]> bars_;
  // Work space for one evaluation: every attachment row and Iw^-1 times its angular part.
  std::unique_ptr<ConstraintRow[]> rowScratch_;
  std::unique_ptr<Vec3d[]> angularScratch_;
};
