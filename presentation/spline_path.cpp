// SplinePath: reading, distance parameterisation and evaluation of a camera path.
#include "presentation/spline_path.h"

#include <cmath>
#include <utility>

#include "engine/math/math_routines.h"
#include "engine/util/data_file.h"
#include "engine/util/line_parser.h"
#include "shell/trace_log.h"

namespace {

constexpr char kControlPointKey[] = "CONTROLPOINT";

// Segment measurement: the first estimate samples this many intervals, doubling until two
// estimates agree within the tolerance or the count passes the limit.
constexpr int kFirstSamples = 10;
constexpr int kSampleLimit = 200;
constexpr float kLengthTolerance = 0.05f;

bool AllFinite(const float* v, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// Reads one "ControlPoint" line: six values, or three with orientation 0. 0 when the line
// holds none, -1 when it holds a point with a value that is not finite, else 1.
int ReadControlPoint(LineParser& parser, SplinePath::ControlPoint* out) {
  float v[6] = {};
  int n = 6;
  if (parser.GetFloats(kControlPointKey, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 0) {
    n = 3;
    v[3] = v[4] = v[5] = 0;
    if (parser.GetFloats(kControlPointKey, &v[0], &v[1], &v[2]) == 0) return 0;
  }
  if (!AllFinite(v, n)) return -1;
  out->position = Vec3f(v[0], v[1], v[2]);
  out->orientation = EulerAngles(v[3], v[4], v[5]);
  out->parameter = 0;
  return 1;
}

}  // namespace

bool SplinePath::Read(DataFile& file, LineParser& parser) {
  std::vector<ControlPoint> read;
  bool pointsEnded = false;  // later points of the block are passed over
  while (file.ReadLine(parser.RawLine(), LineParser::kLineSize) != nullptr) {
    if (parser.Prepare() == LineParser::kCloseBrace) break;
    if (pointsEnded) continue;
    ControlPoint point;
    const int got = ReadControlPoint(parser, &point);
    if (got == 0) continue;
    if (got < 0) {
      TRACE(1, "Camera path: a control point that is not a number ends the path after %d points",
            static_cast<int>(read.size()));
      pointsEnded = true;
    } else if (static_cast<int>(read.size()) == kMaxPoints) {
      TRACE(1, "Camera path: more than %d control points; the rest are ignored", kMaxPoints);
      pointsEnded = true;
    } else {
      read.push_back(point);
    }
  }
  if (static_cast<int>(read.size()) < kMinPoints) {
    TRACE(1, "Camera path with %d control points ignored (at least %d are needed)", static_cast<int>(read.size()),
          kMinPoints);
    points_.clear();
    return false;
  }
  points_ = std::move(read);
  Parameterise();
  return true;
}

bool SplinePath::Build(const ControlPoint* points, int count) {
  if (points == nullptr || count < kMinPoints || count > kMaxPoints) return false;
  points_.assign(points, points + count);
  Parameterise();
  return true;
}

float SplinePath::GetLength() const { return IsValid() ? points_[points_.size() - 2].parameter : 0.0f; }

float SplinePath::GetParameter(int n) const {
  return n >= 0 && n < GetPointCount() ? points_[static_cast<size_t>(n)].parameter : 0.0f;
}

Vec3f SplinePath::SegmentPosition(int i, float t) const {
  const Vec3f& p0 = points_[static_cast<size_t>(i - 1)].position;
  const Vec3f& p1 = points_[static_cast<size_t>(i)].position;
  const Vec3f& p2 = points_[static_cast<size_t>(i + 1)].position;
  const Vec3f& p3 = points_[static_cast<size_t>(i + 2)].position;
  const float t2 = t * t, t3 = t2 * t;
  return (p0 * (-t3 + 2 * t2 - t) + p1 * (3 * t3 - 5 * t2 + 2) + p2 * (-3 * t3 + 4 * t2 + t) + p3 * (t3 - t2)) *
         0.5f;
}

float SplinePath::MeasureSegment(int i) const {
  float estimate = Length(points_[static_cast<size_t>(i + 1)].position - points_[static_cast<size_t>(i)].position);
  for (int samples = kFirstSamples;; samples *= 2) {
    float sum = 0;
    Vec3f last = SegmentPosition(i, 0.0f);
    for (int k = 1; k <= samples; ++k) {
      const Vec3f next = SegmentPosition(i, static_cast<float>(k) / static_cast<float>(samples));
      sum += Length(next - last);
      last = next;
    }
    const bool settled = std::fabs(sum - estimate) < kLengthTolerance * estimate;
    estimate = sum;
    if (settled || samples > kSampleLimit) return estimate;
  }
}

void SplinePath::Parameterise() {
  const int n = GetPointCount();
  // The parameters first run evenly from 0 at point 1 to 1 at point n - 2; the outer points
  // only shape the curve and carry -1.
  points_[0].parameter = -1;
  points_[static_cast<size_t>(n - 1)].parameter = -1;
  points_[1].parameter = 0;
  for (int i = 2; i < n - 2; ++i)
    points_[static_cast<size_t>(i)].parameter = points_[static_cast<size_t>(i - 1)].parameter + 1.0f / (n - 3);
  points_[static_cast<size_t>(n - 2)].parameter = 1;

  // Then they become distances along the curve.
  std::vector<float> lengths(static_cast<size_t>(n), 0.0f);
  for (int i = 1; i <= n - 3; ++i) lengths[static_cast<size_t>(i)] = MeasureSegment(i);
  points_[0].parameter = 0;
  points_[1].parameter = 0;
  for (int i = 1; i <= n - 3; ++i)
    points_[static_cast<size_t>(i + 1)].parameter =
        points_[static_cast<size_t>(i)].parameter + lengths[static_cast<size_t>(i)];
  points_[static_cast<size_t>(n - 1)].parameter = 0;
}

bool SplinePath::GetPointAt(float s, Vec3f* position, EulerAngles* orientation) const {
  if (!IsValid()) return false;
  const int n = GetPointCount();
  const ControlPoint* at = nullptr;
  if (!(s > 0)) {  // also a distance that is not a number
    at = &points_[1];
  } else if (s >= GetLength()) {
    at = &points_[static_cast<size_t>(n - 2)];
  }
  int segment = -1;
  for (int i = 1; at == nullptr && i <= n - 3; ++i) {
    // A segment of length 0 (repeated points) never holds s, so its span is never divided by.
    if (points_[static_cast<size_t>(i)].parameter <= s && s < points_[static_cast<size_t>(i + 1)].parameter) {
      segment = i;
      break;
    }
  }
  if (at == nullptr && segment < 0) at = &points_[1];
  if (at != nullptr) {
    if (position != nullptr) *position = at->position;
    if (orientation != nullptr) *orientation = at->orientation;
    return true;
  }

  const ControlPoint& a = points_[static_cast<size_t>(segment)];
  const ControlPoint& b = points_[static_cast<size_t>(segment + 1)];
  const float t = (s - a.parameter) / (b.parameter - a.parameter);
  if (position != nullptr) *position = SegmentPosition(segment, t);
  if (orientation != nullptr) {
    Quaternion qa, qb, q;
    EulerToQuaternion(a.orientation, qa);
    EulerToQuaternion(b.orientation, qb);
    QuaternionSlerp(q, qa, qb, t);
    // The slerp's linear fall-back leaves q slightly short of unit length.
    const float len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (len > 0) q = Quaternion(q.w / len, q.x / len, q.y / len, q.z / len);
    QuaternionToEuler(q, *orientation);
  }
  return true;
}
