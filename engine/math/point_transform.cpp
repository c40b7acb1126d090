// Point and matrix routines of the software vertex path.
#include "engine/math/point_transform.h"

#include <cstring>

void TransformPoints(const void* points, void* out, int count, const Mat4f& m) {
  const unsigned char* src = static_cast<const unsigned char*>(points);
  unsigned char* dst = static_cast<unsigned char*>(out);
  for (int i = 0; i < count; ++i) {
    // Copied in and out so that records need no float alignment.
    float p[3];
    std::memcpy(p, src + static_cast<size_t>(i) * kTransformPointsInputStride, sizeof p);
    const Vec3f r = TransformPoint(Vec3f::FromArray(p), m);
    r.ToArray(p);
    std::memcpy(dst + static_cast<size_t>(i) * kTransformPointsOutputStride, p, sizeof p);
  }
}

void TransformPoint(const Vec3f& p, Vec3f& out, const Mat4f& m) { out = TransformPoint(p, m); }

void TransformDirection(const Vec3f& d, Vec3f& out, const Mat4f& m) {
  out = TransformDirection(d, m);
}

void MultiplyMatrix4(const Mat4f& a, const Mat4f& b, Mat4f& out) { out = a * b; }
