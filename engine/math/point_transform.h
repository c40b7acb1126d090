// Point and matrix routines of the software vertex path, on row-vector 4x4 matrices.
#pragma once

#include "engine/math/math_types.h"

// Strides of TransformPoints: the source vertices are 48-byte records and the output
// 24-byte records, each starting with x, y, z floats. The bytes after x, y, z are never
// read from the input nor written in the output.
inline constexpr int kTransformPointsInputStride = 48;
inline constexpr int kTransformPointsOutputStride = 24;

// For each of `count` records: (x, y, z) x m plus the translation row.
void TransformPoints(const void* points, void* out, int count, const Mat4f& m);
// One point with the translation; one direction without it. out may alias p.
void TransformPoint(const Vec3f& p, Vec3f& out, const Mat4f& m);
void TransformDirection(const Vec3f& d, Vec3f& out, const Mat4f& m);
// out = a x b (row-major 4x4); out may be a or b.
void MultiplyMatrix4(const Mat4f& a, const Mat4f& b, Mat4f& out);
