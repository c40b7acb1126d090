// The driver's head of the full car model: a body of the multibody model hung on springs
// from the chassis, read from the car's head physics file. The springs act on the head
// only; the cockpit view reads the head's offset from its rest pose, scaled by the player's
// options and held within the file's limits. Without a head body everything gives zeros.
#pragma once

#include <cstdint>
#include <memory>

#include "dynamics/physics_body.h"

struct HeadSpring {
  enum Kind : int32_t { kSliding = 0, kNormal = 1, kFreeDamping = 2 };
  int32_t kind = kSliding;
  Vec3d direction{0.0, 1.0, 0.0};  // a sliding spring's line, chassis axes
  Vec3d headPoint;                 // head coordinates
  Vec3d chassisPoint;              // chassis coordinates
  double collisionLength = 0.0;    // 0 or less: an ordinary spring
  double stiffness = 0.0;          // N/m
  double damping = 0.0;            // N s/m
};

class DriverHead {
 public:
  // A hostile file cannot grow the list further.
  static constexpr int kMaxSprings = 64;
  static constexpr int kSettleIterations = 65536;
  static constexpr double kSettleFirstStage = 0.0015625;
  static constexpr double kSettleSecondStage = 0.003125;
  static constexpr double kGravity = 9.81;

  DriverHead() = default;
  DriverHead(const DriverHead&) = delete;
  DriverHead& operator=(const DriverHead&) = delete;

  // Everything zero, no head, no springs.
  void Reset();
  // Binds the head body and reads the head physics file; a file that cannot be opened
  // leaves no springs. A value that is not finite or beyond its plausible size (a head's
  // mass, inertia, limits, anchors and spring constants) is refused with a trace line and
  // the old value kept. A head whose mass or inertia is not positive is dropped.
  void Build(PhysicsBody* head, const char* file, const Vec3d& restPosition, const Vec3d& restOrientation);
  // Lets the head come to rest against the chassis; true with the settled position offset,
  // false (offset zero) when it does not come to rest within kSettleIterations (fewer for a
  // head on more than four springs: a few milliseconds' work at most), and at once when it
  // cannot: its motion stops being finite, it travels a metre from its rest point, or its
  // springs need a step cut to a thousandth.
  bool Settle(const PhysicsBody& chassis, Vec3d* positionOffset);
  // Every spring's force on the head.
  void AddSpringForces(const PhysicsBody& chassis);
  // The view offset of the head from its rest pose (zeros without a head).
  void GetOffset(const PhysicsBody& chassis, Vec3d* position, Vec3d* orientation) const;

  PhysicsBody* GetHead() const { return head_; }
  int GetSpringCount() const { return count_; }
  int GetSpringCapacity() const { return capacity_; }
  const HeadSpring& GetSpring(int i) const { return springs_[i]; }
  const Vec3d& GetRestPosition() const { return restPosition_; }
  const Vec3d& GetMinPosition() const { return minPosition_; }
  const Vec3d& GetMaxPosition() const { return maxPosition_; }
  const Vec3d& GetMinOrientation() const { return minOrientation_; }
  const Vec3d& GetMaxOrientation() const { return maxOrientation_; }
  int GetResetCount() const { return resets_; }
  // The integration steps the last Settle took, shrunk retries included: its cost.
  int GetSettleSteps() const { return settleSteps_; }

 private:
  void ReadFile(const char* file);
  HeadSpring* AddSpring(int32_t kind);

  PhysicsBody* head_ = nullptr;
  Vec3d restPosition_;
  Vec3d minPosition_, maxPosition_;
  Vec3d restOrientation_;
  Vec3d minOrientation_, maxOrientation_;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  std::unique_ptr<HeadSpring[]> springs_;
  int resets_ = 0;
  int settleSteps_ = 0;
};
