// Test support for the multibody library: a per-test user folder for model files and the
// error file, gains set for one test, the evaluation sequence of a car step, and energy.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "dynamics/body_math.h"
#include "dynamics/multi_body.h"
#include "engine/util/tests/temp_folder.h"
#include "shell/config.h"

namespace mbtest {

inline constexpr double kGravity = 9.81;

// Model files and "pmodel_error.txt" in a private folder that is the user data folder.
class ModelFolder {
 public:
  ModelFolder() {
    old_ = GetConfig().GetUserDataDir();
    GetConfig().SetUserDataDir((folder_.Path() + "/").c_str());
  }
  ~ModelFolder() { GetConfig().SetUserDataDir(old_.c_str()); }

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string ErrorPath() const { return folder_ / MultiBody::kErrorFileName; }
  bool HasErrorFile() const { return std::ifstream(ErrorPath()).good(); }
  // The error file's text, empty when there is none.
  std::string ErrorText() const {
    std::ifstream in(ErrorPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int ErrorLines() const {
    int n = 0;
    for (char c : ErrorText()) n += c == '\n';
    return n;
  }

 private:
  TempFolder folder_;
  std::string old_;
};

// The car's gains for one test (320 steps a second: kp = (0.8 f)^2, kd = 2 (0.8 f)).
class ScopedGains {
 public:
  ScopedGains(double kp, double kd) : old_(GetMultiBodyGains()) { GetMultiBodyGains() = {kp, kd}; }
  ~ScopedGains() { GetMultiBodyGains() = old_; }

 private:
  MultiBodyGains old_;
};
inline constexpr double kCarKp = 65536.0, kCarKd = 512.0, kCarStep = 1.0 / 320.0;

// The evaluation sequence of a model step: forces, solve and apply, first stage over h/2;
// again, second stage over h; when the step factor is below 1, back to the saved state and
// again with the shorter step. Returns the step taken.
template <typename Forces>
double StepModel(MultiBody& model, double h, Forces&& forces) {
  for (int attempt = 0;; ++attempt) {
    model.ClearForces();
    forces();
    model.Solve();
    model.ApplyConstraintForces();
    model.Integrate(0.5 * h);
    model.ClearForces();
    forces();
    model.Solve();
    model.ApplyConstraintForces();
    const double factor = model.Correct(h);
    if (factor >= 1.0 || attempt == 8) return h;
    model.Restore();
    h *= factor;
  }
}

// Gravity on every body except those named `fixedName` (a ground body).
inline void AddGravity(MultiBody& model, const char* fixedName = "GROUND") {
  for (int i = 0; i < model.GetBodyCount(); ++i) {
    PhysicsBody& b = *model.GetBody(i);
    if (b.GetName() == fixedName) continue;
    b.AddForceAtArm({}, {0.0, -kGravity * b.mass, 0.0});
  }
}

// Kinetic plus potential energy of every body except the ground.
inline double Energy(MultiBody& model, const char* fixedName = "GROUND") {
  double e = 0.0;
  for (int i = 0; i < model.GetBodyCount(); ++i) {
    PhysicsBody& b = *model.GetBody(i);
    if (b.GetName() == fixedName) continue;
    e += 0.5 * b.mass * Dot(b.velocity, b.velocity) + 0.5 * Dot(b.angularVelocity, b.angularMomentum) +
         b.mass * kGravity * b.position.y;
  }
  return e;
}

// World point of a local attachment point.
inline Vec3d World(const PhysicsBody& b, const Vec3d& local) {
  return b.position + body_math::MulVec(b.orientation, local);
}

// The largest violation over the model's constraints: joint separation, bar length error
// and hinge axis misalignment (radians).
inline double WorstSeparation(MultiBody& m) {
  double worst = 0.0;
  for (int i = 0; i < m.GetJointCount(); ++i) {
    const MultiBodyJoint& j = *m.GetJoint(i);
    worst = std::max(worst, Length(World(*j.posBody, j.posPoint->local) - World(*j.negBody, j.negPoint->local)));
  }
  for (int i = 0; i < m.GetBarCount(); ++i) {
    const MultiBodyBar& b = *m.GetBar(i);
    const double length = Length(World(*b.posBody, b.posPoint->local) - World(*b.negBody, b.negPoint->local));
    worst = std::max(worst, std::fabs(length - b.posPoint->restLength));
  }
  for (int i = 0; i < m.GetHingeCount(); ++i) {
    const MultiBodyHinge& h = *m.GetHinge(i);
    const Vec3d a = body_math::MulVec(h.posBody->orientation, h.posAxis->axis);
    const Vec3d b = body_math::MulVec(h.negBody->orientation, h.negAxis->axis);
    worst = std::max(worst, Length(body_math::RotationVectorBetween(b, a)));
  }
  return worst;
}

}  // namespace mbtest
