// DynBody: the rigid-body motion of one trackside object (cone, post, sign, loose wing or
// part, or a piece broken off a car) over a PhysicsBody: probe segments on the object's scene
// instance that find the fixed collidable instances, a spring-damper contact force with
// friction, quadratic drag, gravity, a sweep against tunnelling, coming to rest and removal.
// WheelBody is the variant for wheels (a ring of probes turned towards the ground each pass);
// PartBody the one for wings and parts (always removable). docs/dynamic-objects.md.
#pragma once

#include <cfloat>

#include "dynamics/physics_body.h"
#include "engine/math/math_types.h"

class Instance;
struct ContactRecord;
struct HatPoly;

class DynBody {
 public:
  static constexpr int kMaxProbes = 9;
  static constexpr double kStepTime = 0.0125;  // one integration, run twice a step
  static constexpr double kForceLimit = 65536.0;
  static constexpr double kDragLimit = 16384.0;
  static constexpr float kFallSpeed = -100.0f;
  // Where a removed object is parked.
  static constexpr float kParked = 1.0e9f;

  DynBody();
  virtual ~DynBody() = default;
  DynBody(const DynBody&) = delete;
  DynBody& operator=(const DynBody&) = delete;

  // The probe end points from the instance's mesh (hull points by farthest-point sampling),
  // given to the instance as segments from the centre.
  virtual void BuildProbes();
  // Whether an object whose time is up may be taken away: cones, posts and signs only on or
  // near the track.
  virtual bool CanRemove() const;
  // Before every integration pass (the wheel's ring).
  virtual void UpdateProbes() {}

  // Mass and diagonal inertia (a non-positive value keeps what the body had).
  void SetMass(double mass, const Vec3d& inertia);
  void SetContact(double k, double c, double mu);
  void SetDrag(double linear, double angular) {
    linearDrag_ = linear;
    angularDrag_ = angular;
  }
  // The drawn instance (not owned); its placement becomes the stored one.
  void SetInstance(Instance* instance);
  Instance* GetInstance() const { return instance_; }
  // Takes the instance's current position and angles as the placement a restart restores.
  void StorePlacement();

  // One step of the object at `time` (every 8th physics tick): 1 to stay active, 0 to leave
  // the active list. `out` receives the position.
  int Step(float time, Vec3f* out);
  // Places the instance for drawing at `time` between steps.
  void Extrapolate(float time);
  // A car's impulse through the contact point; the body moves for the next 100 s at least.
  void ApplyImpulse(const ContactRecord& contact, float time);
  // Moves the body by the contact's normal times its depth.
  void Translate(const ContactRecord& contact, Vec3f* out);
  // Back to the stored placement, still.
  void ResetToPlacement(Vec3f* out);
  // The next sweep starts where the body is now: a body placed anew (a received, replayed or
  // thrown state) has not travelled there through what lies between.
  void RestartSweep() { lastPosition_ = GetPosition(); }
  // Two integration passes of dt (gravity, drag, contacts, sweep).
  void Integrate(double dt);
  // Parks the body at 1e9 m with its instance hidden.
  void Park();

  // The static sink mass / k.
  double StaticSink() const { return body.mass / k_; }

  // --- State -------------------------------------------------------------------------------
  PhysicsBody body;
  float placement[6] = {0, 0, 0, 0, 0, 0};
  float expiryTime = FLT_MAX;
  float restTime = FLT_MAX;
  float time = 0.0f;

  int GetProbeCount() const { return probeCount_; }
  const Vec3f& GetProbe(int i) const { return probes_[i]; }
  float GetRadius() const { return radius_; }
  double GetK() const { return k_; }
  double GetC() const { return c_; }
  double GetMu() const { return mu_; }
  double GetLinearDrag() const { return linearDrag_; }
  double GetAngularDrag() const { return angularDrag_; }
  Vec3f GetPosition() const;
  Vec3f GetAngles() const;
  bool IsParked() const { return body.position.x >= kParked; }

  // The contact forces of one pass from the probes that touch (exposed for tests): every
  // force in `forces` is scaled by largest / sum when there is more than one.
  static void ShareForces(double* magnitudes, int count);

 protected:
  void SetProbeCount(int n) { probeCount_ = n; }
  Vec3f* Probes() { return probes_; }
  void SetRadius(float r) { radius_ = r; }
  // Hands the probe end points to the instance as segments from the centre.
  void GiveProbesToInstance();
  // Instance placed at the body's position and angles.
  void PlaceInstance();

 private:
  // One pass: forces, probes, contacts, then the pass's integration stage.
  void Pass(int pass, double dt);
  // Backs the body out of a surface the centre's sweep crossed (probe 0's hit), with no
  // more motion into it.
  void BackOutOfSweptSurface();
  // Sweeps the centre from where the last sweep ended to where the body is now and backs it
  // out of a surface crossed on the way.
  void SweepToHere();
  void ZeroMotion();

  double k_ = 256.0;
  double c_ = 64.0;
  double mu_ = 0.5;
  double linearDrag_ = 0.001;
  double angularDrag_ = 0.0005;
  int probeCount_ = 0;
  Vec3f probes_[kMaxProbes];
  Vec3f lastPosition_;
  float radius_ = 0.0f;
  const HatPoly* hint_ = nullptr;
  Instance* instance_ = nullptr;
};

// A wing or a loose part: hull probes, always removable.
class PartBody : public DynBody {
 public:
  bool CanRemove() const override { return true; }
};

class WheelBody : public DynBody {
 public:
  // Half-width and tyre radius from the instance's box plus the static sink; nine probes,
  // all at the centre until the ring is placed.
  void BuildProbes() override;
  bool CanRemove() const override { return true; }
  // Ring end points 1-8 turned towards the world's down direction.
  void UpdateProbes() override;

  double GetHalfWidth() const { return halfWidth_; }
  double GetTyreRadius() const { return tyreRadius_; }
  // The ring's end points for a down direction `d` in the body frame (probes 1-8).
  static void RingPoints(const Vec3d& d, double halfWidth, double tyreRadius, Vec3f out[8]);

 private:
  double halfWidth_ = 0.0;
  double tyreRadius_ = 0.0;
};

// Up to `n` of `count` points chosen by farthest-point sampling: first the point farthest
// from the origin, then each time the one farthest from its nearest chosen point (ties: the
// earlier point). Returns how many were chosen (min(n, count)); their indices go to `out`.
int FarthestPointSample(const Vec3f* points, int count, int n, int* out);
