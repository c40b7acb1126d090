// The driver's head: its physics file, spring forces, settling and view offset.
#include "dynamics/driver_head.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "dynamics/body_math.h"
#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "player/plrfile.h"
#include "shell/trace_log.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr int kSpringGrowth = 3;
// Rest: speeds below 1e-5 and residual force and torque below 1e-5 of mass and inertia.
constexpr double kRestSpeedSquared = 1.0000000000000002e-10;
constexpr double kRestScale = 1.0e-5;
// A step the head's springs need cut to less than this part of its length, or cut this
// often in one iteration: the springs are too stiff for the head's mass to come to rest in
// any number of such steps (a step cut the most times leaves the head where it was, so
// the next iteration would cut alike).
constexpr double kSmallestStepScale = 1.0 / 1024.0;
constexpr int kMaxShrinks = 64;
// The settling's work is at most kSettleIterations stage pairs of a head on this many
// springs; a head on more springs gets fewer pairs, so that no file makes a car's load
// wait on its head for more than a few milliseconds.
constexpr int kSettleWorkSprings = 4;
// A head this far from its rest point has left the cockpit: it does not come back to rest.
constexpr double kMaxTravel = 1.0;  // m

bool Finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3d PointVelocity(const PhysicsBody& b, const Vec3d& arm) { return b.velocity + Cross(b.angularVelocity, arm); }

// The largest magnitudes the file may give; beyond them a value is no head of a driver in a
// cockpit, and springs that stiff or anchored that far away leave the head's settling
// nothing but shrinking steps.
constexpr double kMaxMass = 100.0;          // kg
constexpr double kMaxInertia = 10.0;        // kg m^2
constexpr double kMaxLength = 10.0;         // m: limits, anchors, head points, collision length
constexpr double kMaxAngle = 360.0;         // degrees
constexpr double kMaxStiffness = 1.0e7;     // N/m
constexpr double kMaxDamping = 1.0e5;       // N s/m
constexpr double kMaxDirection = 1.0e3;     // a sliding spring's line, any length

// Reads a tuple of `n` doubles into `out` when the key is present with n finite values
// whose magnitudes are at most `limit`; a refused tuple keeps the old values.
bool ReadDoubles(LineParser& parser, const char* file, const char* key, double* out, int n, double limit) {
  double v[3] = {};
  const int got = n == 1   ? parser.GetDoubles(key, &v[0])
                  : n == 2 ? parser.GetDoubles(key, &v[0], &v[1])
                           : parser.GetDoubles(key, &v[0], &v[1], &v[2]);
  if (got == 0) return false;
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) {
      TRACE(1, "Head physics file %s: %s holds a value that is not a number", file, key);
      return false;
    }
    if (std::fabs(v[i]) > limit) {
      TRACE(1, "Head physics file %s: %s holds %g, beyond %g: ignored", file, key, v[i], limit);
      return false;
    }
  }
  std::copy(v, v + n, out);
  return true;
}

bool ReadVector(LineParser& parser, const char* file, const char* key, Vec3d* out, double limit) {
  double v[3];
  if (!ReadDoubles(parser, file, key, v, 3, limit)) return false;
  *out = {v[0], v[1], v[2]};
  return true;
}

}  // namespace

void DriverHead::Reset() {
  head_ = nullptr;
  restPosition_ = minPosition_ = maxPosition_ = Vec3d();
  restOrientation_ = minOrientation_ = maxOrientation_ = Vec3d();
  capacity_ = count_ = 0;
  springs_.reset();
  ++resets_;
}

HeadSpring* DriverHead::AddSpring(int32_t kind) {
  if (count_ >= kMaxSprings) return nullptr;
  if (count_ == capacity_) {
    auto grown = std::make_unique<HeadSpring[]>(static_cast<size_t>(capacity_ + kSpringGrowth));
    for (int i = 0; i < count_; ++i) grown[i] = springs_[i];
    springs_ = std::move(grown);
    capacity_ += kSpringGrowth;
  }
  HeadSpring& s = springs_[count_++];
  s = HeadSpring();
  s.kind = kind;
  return &s;
}

void DriverHead::Build(PhysicsBody* head, const char* file, const Vec3d& restPosition, const Vec3d& restOrientation) {
  Reset();
  head_ = head;
  restPosition_ = restPosition;
  restOrientation_ = restOrientation;
  ReadFile(file);
  if (head_ == nullptr) return;
  const Vec3d& i = head_->inertia;
  const bool usable = std::isfinite(head_->mass) && head_->mass > 0.0 && Finite(i) && i.x > 0.0 && i.y > 0.0 && i.z > 0.0;
  if (!usable) {
    TRACE(1, "Head physics file %s: the head's mass and inertia must be positive", file != nullptr ? file : "");
    head_ = nullptr;
  }
}

void DriverHead::ReadFile(const char* file) {
  if (file == nullptr || file[0] == '\0') return;
  DataFile in;
  if (!in.OpenRead(file, true)) return;
  Mat3d restTurn;
  body_math::AnglesToMatrix(restOrientation_, restTurn);
  LineParser parser;
  HeadSpring* spring = nullptr;
  bool tracedFull = false;
  while (in.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    if (parser.Prepare() != LineParser::kData) continue;
    double value = 0.0;
    Vec3d v;
    if (ReadDoubles(parser, file, "HEADMASS", &value, 1, kMaxMass) && head_ != nullptr) {
      head_->mass = value;
      head_->inverseMass = value != 0.0 ? 1.0 / value : 0.0;
    }
    if (ReadVector(parser, file, "HEADINERTIA", &v, kMaxInertia) && head_ != nullptr) {
      if (v.x > 0.0 && v.y > 0.0 && v.z > 0.0) head_->SetInertia(v);
      else head_->inertia = v;  // refused once the file is read
    }
    ReadVector(parser, file, "MINPOS", &minPosition_, kMaxLength);
    ReadVector(parser, file, "MAXPOS", &maxPosition_, kMaxLength);
    if (ReadVector(parser, file, "MINORI", &v, kMaxAngle)) minOrientation_ = v * kDegToRad;
    if (ReadVector(parser, file, "MAXORI", &v, kMaxAngle)) maxOrientation_ = v * kDegToRad;
    char word[32] = {};
    if (parser.GetQuoted("SPRING", word, sizeof word) != 0) {
      for (char* c = word; *c != '\0'; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
      int32_t kind = -1;
      if (std::strcmp(word, "SLIDING") == 0) kind = HeadSpring::kSliding;
      else if (std::strcmp(word, "NORMAL") == 0) kind = HeadSpring::kNormal;
      else if (std::strcmp(word, "FREEDAMPING") == 0) kind = HeadSpring::kFreeDamping;
      spring = nullptr;
      if (kind >= 0) {
        spring = AddSpring(kind);
        if (spring == nullptr && !tracedFull) {
          TRACE(1, "Head physics file %s: more than %d springs, the rest ignored", file, kMaxSprings);
          tracedFull = true;
        }
      }
    }
    if (spring == nullptr) continue;
    ReadVector(parser, file, "SPRINGDIR", &spring->direction, kMaxDirection);
    ReadVector(parser, file, "SPRINGHEAD", &spring->headPoint, kMaxLength);
    if (ReadVector(parser, file, "SPRINGBODY", &v, kMaxLength)) spring->chassisPoint = body_math::MulVec(restTurn, v) + restPosition_;
    ReadDoubles(parser, file, "SPRINGCOLLLEN", &spring->collisionLength, 1, kMaxLength);
    double params[2];
    if (ReadDoubles(parser, file, "SPRINGPARAMS", params, 2, kMaxStiffness)) {
      if (std::fabs(params[1]) > kMaxDamping) {
        TRACE(1, "Head physics file %s: SPRINGPARAMS holds a damping of %g, beyond %g: ignored", file, params[1],
              kMaxDamping);
      } else {
        spring->stiffness = params[0];
        spring->damping = params[1];
      }
    }
  }
}

void DriverHead::AddSpringForces(const PhysicsBody& chassis) {
  if (head_ == nullptr) return;
  for (int i = 0; i < count_; ++i) {
    const HeadSpring& s = springs_[i];
    const Vec3d headArm = body_math::MulVec(head_->orientation, s.headPoint);
    const Vec3d chassisArm = body_math::MulVec(chassis.orientation, s.chassisPoint);
    const Vec3d ph = head_->position + headArm, pc = chassis.position + chassisArm;
    const Vec3d d = pc - ph;
    const Vec3d dv = PointVelocity(chassis, chassisArm) - PointVelocity(*head_, headArm);
    Vec3d n;
    if (s.kind == HeadSpring::kSliding) {
      n = body_math::MulVec(chassis.orientation, s.direction);
    } else {
      const double length = Length(d);
      n = length > 0.0 ? d * (1.0 / length) : d;
    }
    const double stretch = Dot(n, d);
    const bool collision = s.collisionLength > 0.0;
    if (collision && std::fabs(stretch) < s.collisionLength) continue;
    Vec3d force;
    if (s.kind == HeadSpring::kFreeDamping) {
      force = n * (s.stiffness * stretch) + dv * s.damping;
    } else {
      const double f = s.damping * Dot(n, dv) + s.stiffness * stretch;
      // A collision spring only pushes when compressed and only pulls when stretched.
      if (collision && ((stretch > 0.0 && f < 0.0) || (stretch < 0.0 && f > 0.0))) continue;
      force = n * f;
    }
    head_->AddForce(ph, force);
  }
}

bool DriverHead::Settle(const PhysicsBody& chassis, Vec3d* positionOffset) {
  if (positionOffset != nullptr) *positionOffset = Vec3d();
  settleSteps_ = 0;
  if (head_ == nullptr) return false;
  PhysicsBody& head = *head_;
  const Vec3d gravity{0.0, -head.mass * kGravity, 0.0};
  auto evaluate = [&] {
    head.ClearForces();
    head.AddForce(head.position, gravity);
    AddSpringForces(chassis);
  };
  const double smallest = std::min({head.inertia.x, head.inertia.y, head.inertia.z});
  const double forceLimit = head.mass * kRestScale, torqueLimit = smallest * kRestScale;
  auto giveUp = [&](const char* why) {
    TRACE(2, "Driver head: %s, no settled offset", why);
    return false;
  };
  const int maxSteps = kSettleIterations / std::max(1, count_ / kSettleWorkSprings);
  for (int iteration = 0; iteration < kSettleIterations; ++iteration) {
    double scale = 1.0;
    for (int shrink = 1;; ++shrink) {
      if (settleSteps_ == maxSteps) return giveUp("it does not come to rest");
      ++settleSteps_;
      evaluate();
      head.Integrate(kSettleFirstStage * scale);
      evaluate();
      const double r = head.Correct(kSettleSecondStage * scale);
      if (!(r < 1.0)) break;
      head.Restore();
      scale *= r;
      if (!(scale >= kSmallestStepScale) || shrink == kMaxShrinks) {
        return giveUp("its springs are too stiff for its mass");
      }
    }
    if (!Finite(head.position) || !Finite(head.velocity) || !Finite(head.angularMomentum)) {
      return giveUp("its motion is not finite");
    }
    const Vec3d travel = body_math::MulTransposed(chassis.orientation, head.position - chassis.position) - restPosition_;
    if (LengthSquared(travel) > kMaxTravel * kMaxTravel) return giveUp("it leaves its rest point");
    const bool rest = LengthSquared(head.velocity) < kRestSpeedSquared &&
                      LengthSquared(head.angularVelocity) < kRestSpeedSquared &&
                      LengthSquared(head.GetForce()) < forceLimit * forceLimit &&
                      LengthSquared(head.GetTorque()) < torqueLimit * torqueLimit;
    if (rest) {
      Vec3d orientation;
      if (positionOffset != nullptr) GetOffset(chassis, positionOffset, &orientation);
      return true;
    }
  }
  return giveUp("it does not come to rest");
}

void DriverHead::GetOffset(const PhysicsBody& chassis, Vec3d* position, Vec3d* orientation) const {
  *position = Vec3d();
  *orientation = Vec3d();
  if (head_ == nullptr) return;
  const PlayerFile& profile = GetPlayerFile();
  const double amount = static_cast<double>(profile.graphics.headPhysics.Get());
  const double rotation = amount * static_cast<double>(profile.graphics.headRotation.Get());
  const Vec3d moved = body_math::MulTransposed(chassis.orientation, head_->position - chassis.position) - restPosition_;
  Mat3d relative;
  body_math::Multiply(chassis.orientation.Transposed(), head_->orientation, relative);
  Vec3d angles;
  body_math::MatrixToAngles(relative, angles);
  const double p[3] = {moved.x, moved.y, moved.z}, a[3] = {angles.x, angles.y, angles.z};
  const double pmin[3] = {minPosition_.x, minPosition_.y, minPosition_.z};
  const double pmax[3] = {maxPosition_.x, maxPosition_.y, maxPosition_.z};
  const double omin[3] = {minOrientation_.x, minOrientation_.y, minOrientation_.z};
  const double omax[3] = {maxOrientation_.x, maxOrientation_.y, maxOrientation_.z};
  double po[3], oo[3];
  for (int k = 0; k < 3; ++k) {
    // Held within the limits without std::clamp's order requirement: a file may give them
    // the wrong way round.
    po[k] = std::min(std::max(p[k] * amount, pmin[k]), pmax[k]);
    oo[k] = std::min(std::max(a[k] * rotation, omin[k]), omax[k]);
  }
  *position = {po[0], po[1], po[2]};
  *orientation = {oo[0], oo[1], oo[2]};
}
