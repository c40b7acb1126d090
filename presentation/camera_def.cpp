// CameraDef: defaults, reading one camera's lines, and the moves of the three kinds.
#include "presentation/camera_def.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/math/math_routines.h"
#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "shell/random.h"
#include "shell/trace_log.h"

namespace {

constexpr Vec2f kDefaultFov{60.0f, 45.0f};
constexpr Vec2f kDefaultClipPlanes{0.5f, 500.0f};
constexpr float kDefaultActivationRadius = 10.0f;
constexpr float kDefaultTrackingRate = 100.0f;
constexpr float kDefaultSwingmanRadius = 5.0f;

// A Swingman camera after a reset takes this step, so it reaches its target angles at once.
constexpr float kResetStep = 1000.0f;
constexpr float kSwingmanGain = 12.566371f;  // 4 pi: turn rate per unit TrackingRate

// The slow-down toward a path's end: the path fraction is capped here, where the speed is
// down to 1 - kSlowDownDepth of its own.
constexpr float kSlowDownEnd = 0.95f;
constexpr float kSlowDownDepth = 0.95f;

// The World zoom: the field of view is the base one times 35 / (horizontal distance x
// distance), kept within [0.1, 1].
constexpr float kZoomReach = 35.0f;
constexpr float kZoomMin = 0.1f;
constexpr float kZoomMax = 1.0f;

constexpr float kMaxShake = 0.35f;  // radians

constexpr char kPathLine[] = "SPLINEPATH";

// An angle into [-pi, pi]. The remainder is exact, so even a huge angle read from a file
// takes one step (repeated steps of 2 pi would never move it).
float WrapAngle(float a) { return static_cast<float>(std::remainder(static_cast<double>(a), 2.0 * M_PI)); }

// Reads key=(v1, ..., vn) into out only when all n values are present and finite;
// otherwise out keeps its values and a tuple that was there but unusable is traced.
bool ReadTuple(LineParser& parser, const char* key, float* out, int n) {
  float v[4] = {};
  float* p[4] = {};
  for (int i = 0; i < n; ++i) p[i] = &v[i];
  const int got = parser.GetFloats(key, p[0], p[1], p[2], p[3]);
  if (got == 0) {
    if (parser.Token() != nullptr) TRACE(1, "Camera file: %s needs %d numbers: %s", key, n, parser.Token());
    return false;
  }
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) {
      TRACE(1, "Camera file: %s holds a value that is not a number: %s", key, parser.Token());
      return false;
    }
  }
  std::copy(v, v + n, out);
  return true;
}

bool ReadVec3(LineParser& parser, const char* key, Vec3f* out) {
  float v[3] = {out->x, out->y, out->z};
  if (!ReadTuple(parser, key, v, 3)) return false;
  *out = Vec3f::FromArray(v);
  return true;
}

bool ReadVec2(LineParser& parser, const char* key, Vec2f* out) {
  float v[2] = {out->x, out->y};
  if (!ReadTuple(parser, key, v, 2)) return false;
  *out = Vec2f(v[0], v[1]);
  return true;
}

// A one-word value (its double quotes taken off), or null when the key is not on the line.
const char* ReadWord(LineParser& parser, const char* key, std::string* out) {
  if (parser.FindKey(key) == 0) return nullptr;
  std::string word = parser.Token();
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') word = word.substr(1, word.size() - 2);
  *out = word;
  return out->c_str();
}

}  // namespace

CameraDef::CameraDef() { SetDefaults(); }
CameraDef::~CameraDef() = default;

void CameraDef::SetDefaults() {
  name_.clear();
  kind_ = kUnread;
  group_.clear();
  position_ = Vec3f();
  orientation_ = EulerAngles();
  velocity_ = Vec3f();
  fov_ = kDefaultFov;
  baseFov_ = kDefaultFov;
  clipPlanes_ = kDefaultClipPlanes;
  lodMultiplier_ = 1.0f;
  mipmapBias_ = 0.0f;
  activationLocation_ = Vec3f();
  activationRadius_ = kDefaultActivationRadius;
  startOrientation_ = EulerAngles();
  resetFlag_ = false;
  path_.reset();
  movementRate_ = 0.0f;
  pathSpeedFactor_ = 1.0f;
  pathPosition_ = 0.0f;
  trackingRate_ = kDefaultTrackingRate;
  flags1_ = 0;
  swingmanRadius_ = kDefaultSwingmanRadius;
  currentPosition_ = Vec3f();
  currentOrientation_ = EulerAngles();
  special1_.clear();
  special2_.clear();
}

// --- Reading ----------------------------------------------------------------------------

bool CameraDef::Read(const char* name, DataFile& file, LineParser& parser) {
  SetDefaults();
  SetName(name);
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    const int lineClass = parser.Prepare();
    if (lineClass == LineParser::kCloseBrace) break;
    if (lineClass != LineParser::kData) continue;
    if (AsciiEqualNoCase(parser.RawLine(), kPathLine)) {
      ReadPath(file, parser);
    } else {
      ReadKey(parser);
    }
  }
  return true;
}

void CameraDef::ReadPath(DataFile& file, LineParser& parser) {
  auto path = std::make_unique<SplinePath>();
  if (path->Read(file, parser)) {
    path_ = std::move(path);
  } else {
    path_.reset();
  }
}

void CameraDef::ReadKey(LineParser& parser) {
  std::string word;
  if (const char* type = ReadWord(parser, "TYPE", &word)) {
    if (AsciiEqualNoCase(type, "LOCAL")) {
      kind_ = kLocal;
    } else if (AsciiEqualNoCase(type, "SWINGMAN")) {
      kind_ = kSwingman;
    } else {
      kind_ = kWorld;
    }
  }
  if (ReadWord(parser, "GROUP", &word)) group_ = word;
  ReadVec3(parser, "POSITION", &position_);
  if (ReadVec3(parser, "ORIENTATION", &orientation_)) startOrientation_ = orientation_;
  if (ReadVec2(parser, "FOV", &fov_)) baseFov_ = fov_;
  ReadVec2(parser, "CLIPPLANES", &clipPlanes_);
  ReadTuple(parser, "LODMULTIPLIER", &lodMultiplier_, 1);
  ReadTuple(parser, "MIPMAPBIAS", &mipmapBias_, 1);
  ReadVec3(parser, "ACTIVATIONLOCATION", &activationLocation_);
  ReadTuple(parser, "ACTIVATIONRADIUS", &activationRadius_, 1);
  ReadTuple(parser, "TRACKINGRATE", &trackingRate_, 1);
  ReadTuple(parser, "MOVEMENTRATE", &movementRate_, 1);
  ReadTuple(parser, "SWINGMANRADIUS", &swingmanRadius_, 1);
  int flags = 0;
  if (parser.GetInts("FLAGS1", &flags) != 0) {
    flags1_ = flags;
  } else if (parser.Token() != nullptr) {
    TRACE(1, "Camera file: FLAGS1 needs a whole number: %s", parser.Token());
  }
  char text[LineParser::kLineSize];
  if (parser.GetQuoted("SPECIAL1", text, sizeof(text)) != 0) special1_ = text;
  if (parser.GetQuoted("SPECIAL2", text, sizeof(text)) != 0) special2_ = text;
}

// --- Operations -------------------------------------------------------------------------

void CameraDef::ResetToStart() {
  orientation_ = startOrientation_;
  pathPosition_ = 0.0f;
  resetFlag_ = true;
}

void CameraDef::SetOrientation(const EulerAngles& a, bool setStart) {
  orientation_ = a;
  if (setStart) startOrientation_ = a;
}

void CameraDef::RotateByVector(const Vec3f& v, float scale, float timeStep) {
  orientation_ += v * (scale * timeStep);
}

void CameraDef::SetTrackingRate(float v) {
  // Written so that a value that is not a number ends at 0.
  trackingRate_ = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

bool CameraDef::GetActivationLocation(Vec3f* out) const {
  if (HasNoActivation() || out == nullptr) return false;
  *out = activationLocation_;
  return true;
}

void CameraDef::Shake(float amount, float scale) {
  if (!(amount > 0.0f)) return;
  const float m = std::min(kMaxShake, amount * scale * kMaxShake);
  if (!(m > 0.0f)) return;
  for (int i = 0; i < 3; ++i) {
    // A 15-bit value from the high half of the presentation stream's 32-bit draw: its
    // low bits follow a short cycle.
    const uint32_t value = (GetRandom().Next() >> 16) & 0x7FFFu;
    currentOrientation_[i] += (value & 1u) != 0 ? -m : m;
  }
}

// --- Moves ------------------------------------------------------------------------------

bool CameraDef::Move(const Vec3f* targetPosition, const EulerAngles* targetOrientation, const Vec3f* targetVelocity,
                     double timeStep) {
  if (targetPosition == nullptr || targetOrientation == nullptr || targetVelocity == nullptr) return false;
  const float dt = static_cast<float>(timeStep);
  switch (kind_) {
    case kLocal:
      MoveLocal(*targetPosition, *targetOrientation, *targetVelocity, dt);
      return true;
    case kSwingman:
      MoveSwingman(*targetPosition, *targetOrientation, *targetVelocity, dt);
      return true;
    case kWorld:
      MoveWorld(*targetPosition, *targetVelocity, dt);
      return true;
    default:
      return false;
  }
}

void CameraDef::AdvancePath(float step) {
  const float length = path_->GetLength();
  const float p = pathPosition_ + step;
  // Written so that a position that is not a number ends at 0.
  pathPosition_ = p > 0.0f ? (p < length ? p : length) : 0.0f;
}

void CameraDef::MoveLocal(const Vec3f& targetPosition, const EulerAngles& targetOrientation,
                          const Vec3f& targetVelocity, float dt) {
  Vec3f localPosition = position_;
  EulerAngles localOrientation = orientation_;
  if (HasPath()) {
    AdvancePath(pathSpeedFactor_ * movementRate_ * dt);
    path_->GetPointAt(pathPosition_, &localPosition, &localOrientation);
  }
  Mat3f r;
  EulerToMatrix(localOrientation, r);
  if (trackingRate_ == 0.0f) {
    currentOrientation_ = localOrientation;
  } else {
    // The local rotation first, then the car's (column vectors: car x local).
    Mat3f car;
    EulerToMatrix(targetOrientation, car);
    r = car * r;
    MatrixToEuler(r, currentOrientation_);
  }
  currentPosition_ = targetPosition + r * localPosition;
  velocity_ = targetVelocity;
}

void CameraDef::MoveSwingman(const Vec3f& targetPosition, const EulerAngles& targetOrientation,
                             const Vec3f& targetVelocity, float dt) {
  float step = dt;
  if (resetFlag_) {
    step = kResetStep;
    resetFlag_ = false;
  }
  const float k = trackingRate_ * kSwingmanGain;
  for (int i = 0; i < 2; ++i) {
    const float error = WrapAngle(orientation_[i] + targetOrientation[i] - currentOrientation_[i]);
    float change = error * k * step;
    if (std::fabs(change) > std::fabs(error)) change = error;
    currentOrientation_[i] = WrapAngle(currentOrientation_[i] + change);
  }
  currentOrientation_.z = 0.0f;
  Mat3f car;
  EulerToMatrix(targetOrientation, car);
  Vec3f forward;
  EulerToVectors(currentOrientation_, &forward, nullptr, nullptr);
  currentPosition_ = targetPosition + car * position_ - forward * swingmanRadius_;
  velocity_ = targetVelocity;
}

void CameraDef::MoveWorld(const Vec3f& targetPosition, const Vec3f& targetVelocity, float dt) {
  const bool onPath = HasPath();
  if (onPath) {
    float step = pathSpeedFactor_ * movementRate_ * dt;
    const float length = path_->GetLength();
    if ((flags1_ & kSlowTowardPathEnd) != 0 && length > 0.0f) {
      // Past the start of the last segment (fraction g) the speed falls off linearly.
      float f = pathPosition_ / length;
      const float g = path_->GetParameter(path_->GetPointCount() - 3) / length;
      if (f > g) {
        f = std::min(f, kSlowDownEnd);
        // A last segment shorter than 5 % of the path starts beyond the cap: fully slowed
        // there (the share is 1), never a division by 0.
        const float share = g < kSlowDownEnd ? (f - g) / (kSlowDownEnd - g) : 1.0f;
        step *= 1.0f - share * kSlowDownDepth;
      }
    }
    if ((flags1_ & kPathSpeedByTarget) != 0) step *= Length(targetVelocity);
    AdvancePath(step);
    path_->GetPointAt(pathPosition_, &currentPosition_, &currentOrientation_);
  } else {
    currentPosition_ = position_;
  }
  if (!(trackingRate_ > 0.0f)) {
    if (!onPath) currentOrientation_ = orientation_;
    return;
  }
  // Looks at the target at once. Exactly at it, or straight above or below it, there is no
  // direction to look in, and the last orientation stays.
  const Vec3f d = targetPosition - currentPosition_;
  const Vec3f up = Cross(Cross(d, Vec3f(0.0f, 1.0f, 0.0f)), d);
  EulerAngles look;
  if (VectorsToEuler(d, up, &look)) currentOrientation_ = look;
  if ((flags1_ & kZoomWithDistance) != 0) {
    const float reach = Length(up);  // horizontal distance x distance
    const float zoom = reach > 0.0f ? std::clamp(kZoomReach / reach, kZoomMin, kZoomMax) : kZoomMax;
    fov_ = baseFov_ * zoom;
  }
}
