// MultiBody: an articulated rigid-body model read from a model file (".pm"): named bodies
// tied by joints (a shared point), hinges (a shared axis direction) and bars (a fixed
// distance between two points). The constraint rows are ordered and the system's sparsity
// pattern analysed once at load; every evaluation assembles and solves the system for the
// constraint forces. The owner strings the evaluation together: ClearForces, its external
// forces, Solve, ApplyConstraintForces, then Integrate (first stage) or Correct (second).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dynamics/physics_body.h"
#include "dynamics/sparse_solver.h"

// Bit 0 of a constraint's flags: disabled, its rows removed from the system.
inline constexpr uint32_t kConstraintDisabled = 1u;

struct MultiBodyJoint {
  std::string name;  // upper case; empty when the file gave none
  PhysicsBody* posBody = nullptr;
  JointPoint* posPoint = nullptr;
  PhysicsBody* negBody = nullptr;
  JointPoint* negPoint = nullptr;
  Vec3d position;  // world, as read
  int row = 0;     // first row in the system
  uint32_t flags = 0;
};

struct MultiBodyHinge {
  std::string name;
  PhysicsBody* posBody = nullptr;
  HingeAxis* posAxis = nullptr;
  PhysicsBody* negBody = nullptr;
  HingeAxis* negAxis = nullptr;
  Vec3d axis;  // world, as read
  int row = 0;
  uint32_t flags = 0;
};

struct MultiBodyBar {
  std::string name;
  PhysicsBody* posBody = nullptr;
  BarPoint* posPoint = nullptr;
  PhysicsBody* negBody = nullptr;
  BarPoint* negPoint = nullptr;
  Vec3d posEnd, negEnd;  // world, as read
  int row = 0;
  uint32_t flags = 0;
};

// The position and velocity gains of constraint stabilisation, shared by every model.
struct MultiBodyGains {
  double kp = 16384.0;
  double kd = 256.0;
};
MultiBodyGains& GetMultiBodyGains();

class MultiBody {
 public:
  static constexpr int kMaxConstraints = 128;
  static constexpr int kMaxRows = SparseSolver::kMaxRows;
  static constexpr int kMaxBodies = 4096;
  static constexpr int kNameSize = 64;  // names keep at most 63 characters
  // The error file, written into the per-user data folder.
  static constexpr char kErrorFileName[] = "pmodel_error.txt";

  MultiBody() = default;
  ~MultiBody() { Clear(); }
  MultiBody(const MultiBody&) = delete;
  MultiBody& operator=(const MultiBody&) = delete;

  // Reads a model file (plain or gzip). 0 on success; -1 with one line appended to the
  // error file and the model cleared on failure.
  int Load(const char* file);
  void Clear();

  PhysicsBody* FindBody(const char* name);
  MultiBodyBar* FindBar(const char* name);

  void ClearForces();
  // World data of every constraint from the bodies' current poses.
  void UpdateConstraints();
  // Assembles and solves the system; the vector then holds the multipliers.
  void Solve();
  // The system cleared, the world data updated and every body's terms added, with the rows
  // of disabled constraints removed: the lower triangle and the vector ready to solve.
  void Assemble();
  // Writes 1.0 at every structural entry of an n x n matrix given by its rows.
  void FlagPattern(double** rows);
  void ApplyConstraintForces();
  void Integrate(double dt);
  // Second stage of every body; the smallest step factor, 1.0 at most.
  double Correct(double dt);
  void Restore();
  // Moves `body` to a new position and orientation and carries the other bodies rigidly
  // with it: all of them, or with `connected` those reachable through constraints that are
  // not disabled. Angular momenta stay; linear velocities are not changed.
  void MoveBodies(PhysicsBody* body, const Vec3d& position, const Vec3d& angles, bool connected);
  // The bar's rest length becomes the current distance of its ends.
  void SetBarLengthFromPose(MultiBodyBar* bar);
  // After the bodies were placed: every joint's and hinge's attachments taken again at the
  // point and axis its positive attachment gives now, every bar's rest length from the pose.
  void RefreshRestState();

  int GetBodyCount() const { return bodyCount_; }
  PhysicsBody* GetBody(int i) { return &bodies_[i]; }
  int GetJointCount() const { return jointCount_; }
  MultiBodyJoint* GetJoint(int i) { return &joints_[i]; }
  int GetHingeCount() const { return hingeCount_; }
  MultiBodyHinge* GetHinge(int i) { return &hinges_[i]; }
  int GetBarCount() const { return barCount_; }
  MultiBodyBar* GetBar(int i) { return &bars_[i]; }
  int GetSize() const { return n_; }
  double** GetRows() { return rows_.get(); }
  double* GetVector() { return vector_.get(); }
  const SparseSolver& GetSolver() const { return solver_; }

 private:
  class Reader;
  void RemoveRow(int k);
  // Orders the constraints and stores their first rows; returns n.
  int OrderConstraints();
  // Creates the attachments, the system and the solver's analysis; false (after writing
  // the error line) when the model is refused.
  bool BuildSystem();

  int bodyCount_ = 0;
  std::unique_ptr<PhysicsBody[]> bodies_;
  int jointCount_ = 0;
  std::unique_ptr<MultiBodyJoint[]> joints_;
  int hingeCount_ = 0;
  std::unique_ptr<MultiBodyHinge[]> hinges_;
  int barCount_ = 0;
  std::unique_ptr<MultiBodyBar[]> bars_;
  int n_ = 0;
  std::unique_ptr<double[]> matrix_;
  std::unique_ptr<double*[]> rows_;
  std::unique_ptr<double[]> vector_;
  SparseSolver solver_;
  bool pivotTraced_ = false;
};

// Appends one formatted message to the error file in the per-user data folder.
void WriteModelError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The error file's path.
std::string ModelErrorPath();
