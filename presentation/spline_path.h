// SplinePath: a camera's path through control points, a Catmull-Rom curve parameterised
// by distance. The first and last control points only shape the curve; the path runs from
// point 1 to point n - 2.
#pragma once

#include <vector>

#include "engine/math/math_types.h"

class DataFile;
class LineParser;

class SplinePath {
 public:
  static constexpr int kMinPoints = 4;
  static constexpr int kMaxPoints = 50;

  struct ControlPoint {
    Vec3f position;
    EulerAngles orientation;
    float parameter = 0;  // metres along the path once parameterised
  };

  // Reads the lines of a path block after its "SplinePath" line: "ControlPoint=(x,y,z,
  // ax,ay,az)" or "ControlPoint=(x,y,z)" (orientation 0), other lines ignored, up to a line
  // ending in "}" or the end of the file. Points stop at the 51st one and at a point that
  // is not finite; the rest of the block up to its "}" is then passed over. True when at
  // least kMinPoints points were read (the path is then parameterised); otherwise the path
  // is left empty.
  bool Read(DataFile& file, LineParser& parser);

  // Copies the positions and orientations of `count` points (kMinPoints to kMaxPoints) and
  // parameterises them. False (path unchanged) for another count or a null array.
  bool Build(const ControlPoint* points, int count);

  int GetPointCount() const { return static_cast<int>(points_.size()); }
  bool IsValid() const { return points_.size() >= kMinPoints; }
  // The length of the path: the parameter of point n - 2 (0 for an empty path).
  float GetLength() const;
  // The parameter of point n; 0 outside the range.
  float GetParameter(int n) const;
  const ControlPoint& GetPoint(int n) const { return points_[static_cast<size_t>(n)]; }

  // The position and orientation at distance s along the path: point 1 for s <= 0, point
  // n - 2 for s >= the length. False (outputs untouched) for an empty path.
  bool GetPointAt(float s, Vec3f* position, EulerAngles* orientation) const;

 private:
  void Parameterise();
  // The curve of segment i (points i to i + 1) at t in [0, 1].
  Vec3f SegmentPosition(int i, float t) const;
  float MeasureSegment(int i) const;

  std::vector<ControlPoint> points_;
};
