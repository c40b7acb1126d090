// The engine's vector, matrix, quaternion and Euler-angle types.
// Matrices are row-major (element (r, c) at m[r * N + c]). The engine's 4x4 transforms use
// row vectors: a point p becomes p x M, rows 0 to 2 are the object's axes and row 3 its
// position. The 3x3 orientation routines (math_routines.h) build column-vector matrices
// whose transpose is the rotation part of a 4x4 transform; docs/math-conventions.md has the
// full table. Every type is plain data with the layout of its float (or double) array, so
// vertex and file data may be copied into it with memcpy.
#pragma once

#include <cmath>
#include <cstddef>

template <typename T>
struct Vec2T {
  T x = 0, y = 0;

  constexpr Vec2T() = default;
  constexpr Vec2T(T x_, T y_) : x(x_), y(y_) {}

  constexpr T& operator[](int i) { return i == 0 ? x : y; }
  constexpr const T& operator[](int i) const { return i == 0 ? x : y; }
  constexpr Vec2T operator+(const Vec2T& o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2T operator-(const Vec2T& o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2T operator*(T s) const { return {x * s, y * s}; }
  constexpr bool operator==(const Vec2T&) const = default;
};

template <typename T>
struct Vec3T {
  T x = 0, y = 0, z = 0;

  constexpr Vec3T() = default;
  constexpr Vec3T(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}
  // From three consecutive values (vertex records, file fields).
  static constexpr Vec3T FromArray(const T* p) { return {p[0], p[1], p[2]}; }
  constexpr void ToArray(T* p) const {
    p[0] = x;
    p[1] = y;
    p[2] = z;
  }

  constexpr T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr const T& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  constexpr Vec3T operator+(const Vec3T& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3T operator-(const Vec3T& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3T operator-() const { return {-x, -y, -z}; }
  constexpr Vec3T operator*(T s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3T operator/(T s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3T& operator+=(const Vec3T& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr Vec3T& operator-=(const Vec3T& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  constexpr Vec3T& operator*=(T s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  constexpr bool operator==(const Vec3T&) const = default;
  // a x b.
  static constexpr Vec3T Cross(const Vec3T& a, const Vec3T& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
};

template <typename T>
constexpr Vec3T<T> operator*(T s, const Vec3T<T>& v) {
  return v * s;
}
template <typename T>
constexpr T Dot(const Vec3T<T>& a, const Vec3T<T>& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
template <typename T>
constexpr Vec3T<T> Cross(const Vec3T<T>& a, const Vec3T<T>& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <typename T>
constexpr T LengthSquared(const Vec3T<T>& v) {
  return Dot(v, v);
}
// In line: g++ otherwise calls an out-of-line copy per file, and the car models and drivers
// ask for lengths on every pass.
template <typename T>
[[gnu::always_inline]] inline T Length(const Vec3T<T>& v) {
  return std::sqrt(Dot(v, v));
}
template <typename T>
constexpr T DistanceSquared(const Vec3T<T>& a, const Vec3T<T>& b) {
  return LengthSquared(a - b);
}
// The unit vector along v; the zero vector stays zero (no division by 0).
template <typename T>
Vec3T<T> Normalized(const Vec3T<T>& v) {
  const T len = Length(v);
  return len > 0 ? v * (T(1) / len) : v;
}

// A plane (a, b, c, d) or a homogeneous point.
template <typename T>
struct Vec4T {
  T x = 0, y = 0, z = 0, w = 0;

  constexpr Vec4T() = default;
  constexpr Vec4T(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}

  constexpr T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  constexpr const T& operator[](int i) const {
    return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
  }
  constexpr bool operator==(const Vec4T&) const = default;
};

// 3x3 matrix, row-major: m[0] m[1] m[2] is the first row.
template <typename T>
struct Mat3T {
  T m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  static constexpr Mat3T Identity() { return {}; }
  static constexpr Mat3T Zero() {
    Mat3T r;
    for (T& e : r.m) e = 0;
    return r;
  }
  static constexpr Mat3T FromRows(const Vec3T<T>& r0, const Vec3T<T>& r1, const Vec3T<T>& r2) {
    Mat3T r;
    r.SetRow(0, r0);
    r.SetRow(1, r1);
    r.SetRow(2, r2);
    return r;
  }

  constexpr T& operator()(int r, int c) { return m[r * 3 + c]; }
  constexpr const T& operator()(int r, int c) const { return m[r * 3 + c]; }
  constexpr T& operator[](int i) { return m[i]; }
  constexpr const T& operator[](int i) const { return m[i]; }
  constexpr Vec3T<T> Row(int r) const { return {m[r * 3], m[r * 3 + 1], m[r * 3 + 2]}; }
  // The matrix (row-major) times a column vector.
  constexpr Vec3T<T> Transform(const Vec3T<T>& v) const {
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
            m[6] * v.x + m[7] * v.y + m[8] * v.z};
  }
  constexpr Vec3T<T> Column(int c) const { return {m[c], m[3 + c], m[6 + c]}; }
  constexpr void SetRow(int r, const Vec3T<T>& v) {
    m[r * 3] = v.x;
    m[r * 3 + 1] = v.y;
    m[r * 3 + 2] = v.z;
  }
  constexpr void SetColumn(int c, const Vec3T<T>& v) {
    m[c] = v.x;
    m[3 + c] = v.y;
    m[6 + c] = v.z;
  }
  constexpr Mat3T Transposed() const {
    Mat3T r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r(i, j) = (*this)(j, i);
    return r;
  }
  constexpr bool operator==(const Mat3T&) const = default;
};

// Written out element by element: the body's turn multiplies two of these every step, and the
// loops were left rolled. Each element is a(i,0) b(0,j) + a(i,1) b(1,j) + a(i,2) b(2,j),
// summed left to right.
template <typename T>
constexpr Mat3T<T> operator*(const Mat3T<T>& a, const Mat3T<T>& b) {
  Mat3T<T> r;
  r[0] = a[0] * b[0] + a[1] * b[3] + a[2] * b[6];
  r[1] = a[0] * b[1] + a[1] * b[4] + a[2] * b[7];
  r[2] = a[0] * b[2] + a[1] * b[5] + a[2] * b[8];
  r[3] = a[3] * b[0] + a[4] * b[3] + a[5] * b[6];
  r[4] = a[3] * b[1] + a[4] * b[4] + a[5] * b[7];
  r[5] = a[3] * b[2] + a[4] * b[5] + a[5] * b[8];
  r[6] = a[6] * b[0] + a[7] * b[3] + a[8] * b[6];
  r[7] = a[6] * b[1] + a[7] * b[4] + a[8] * b[7];
  r[8] = a[6] * b[2] + a[7] * b[5] + a[8] * b[8];
  return r;
}
// Row vector times matrix: v x M.
template <typename T>
constexpr Vec3T<T> operator*(const Vec3T<T>& v, const Mat3T<T>& a) {
  return {v.x * a[0] + v.y * a[3] + v.z * a[6], v.x * a[1] + v.y * a[4] + v.z * a[7],
          v.x * a[2] + v.y * a[5] + v.z * a[8]};
}
// Matrix times column vector: M x v. The car models call this for every wheel on every pass;
// kept in line at each caller (g++ otherwise calls one out-of-line copy per file). Each row is
// summed left to right, as Dot does.
template <typename T>
[[gnu::always_inline]] constexpr Vec3T<T> operator*(const Mat3T<T>& a, const Vec3T<T>& v) {
  return {a[0] * v.x + a[1] * v.y + a[2] * v.z, a[3] * v.x + a[4] * v.y + a[5] * v.z,
          a[6] * v.x + a[7] * v.y + a[8] * v.z};
}

// 4x4 matrix, row-major; as a transform, rows 0 to 2 are the axes and row 3 the position
// (m[12], m[13], m[14]), and points are row vectors.
template <typename T>
struct Mat4T {
  T m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static constexpr Mat4T Identity() { return {}; }
  static constexpr Mat4T Zero() {
    Mat4T r;
    for (T& e : r.m) e = 0;
    return r;
  }
  // A transform with the rotation rows of `rot` and the translation `pos`.
  static constexpr Mat4T FromRotationTranslation(const Mat3T<T>& rot, const Vec3T<T>& pos) {
    Mat4T r;
    r.SetRotation(rot);
    r.SetTranslation(pos);
    return r;
  }

  constexpr T& operator()(int r, int c) { return m[r * 4 + c]; }
  constexpr const T& operator()(int r, int c) const { return m[r * 4 + c]; }
  constexpr T& operator[](int i) { return m[i]; }
  constexpr const T& operator[](int i) const { return m[i]; }
  // The first three elements of row r.
  constexpr Vec3T<T> Row3(int r) const { return {m[r * 4], m[r * 4 + 1], m[r * 4 + 2]}; }
  constexpr void SetRow3(int r, const Vec3T<T>& v) {
    m[r * 4] = v.x;
    m[r * 4 + 1] = v.y;
    m[r * 4 + 2] = v.z;
  }
  constexpr Vec3T<T> Translation() const { return Row3(3); }
  constexpr void SetTranslation(const Vec3T<T>& p) { SetRow3(3, p); }
  // The upper-left 3x3 part.
  constexpr Mat3T<T> Rotation() const { return Mat3T<T>::FromRows(Row3(0), Row3(1), Row3(2)); }
  constexpr void SetRotation(const Mat3T<T>& r) {
    for (int i = 0; i < 3; ++i) SetRow3(i, r.Row(i));
  }
  constexpr Mat4T Transposed() const {
    Mat4T r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) r(i, j) = (*this)(j, i);
    return r;
  }
  constexpr bool operator==(const Mat4T&) const = default;
};

template <typename T>
constexpr Mat4T<T> operator*(const Mat4T<T>& a, const Mat4T<T>& b) {
  Mat4T<T> r = Mat4T<T>::Zero();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j) + a(i, 3) * b(3, j);
  return r;
}
// A point through a row-vector transform: p x M with w = 1 (translation added).
template <typename T>
constexpr Vec3T<T> TransformPoint(const Vec3T<T>& p, const Mat4T<T>& a) {
  return {p.x * a[0] + p.y * a[4] + p.z * a[8] + a[12], p.x * a[1] + p.y * a[5] + p.z * a[9] + a[13],
          p.x * a[2] + p.y * a[6] + p.z * a[10] + a[14]};
}
// A direction through a row-vector transform: p x M with w = 0 (no translation).
template <typename T>
constexpr Vec3T<T> TransformDirection(const Vec3T<T>& d, const Mat4T<T>& a) {
  return {d.x * a[0] + d.y * a[4] + d.z * a[8], d.x * a[1] + d.y * a[5] + d.z * a[9],
          d.x * a[2] + d.y * a[6] + d.z * a[10]};
}

using Vec2f = Vec2T<float>;
using Vec3f = Vec3T<float>;
using Vec3d = Vec3T<double>;
using Vec4f = Vec4T<float>;
using Mat3f = Mat3T<float>;
using Mat3d = Mat3T<double>;
using Mat4f = Mat4T<float>;
using Mat4d = Mat4T<double>;

// Euler angles (x, y, z) in radians; see EulerToMatrix for the order they combine in.
using EulerAngles = Vec3f;

// Unit quaternion in the engine's component order w, x, y, z: index 0 is w. Animation
// keys and the packed orientation of network states use this order.
struct Quaternion {
  float w = 1, x = 0, y = 0, z = 0;

  constexpr Quaternion() = default;
  constexpr Quaternion(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}

  constexpr float& operator[](int i) { return i == 0 ? w : (i == 1 ? x : (i == 2 ? y : z)); }
  constexpr const float& operator[](int i) const {
    return i == 0 ? w : (i == 1 ? x : (i == 2 ? y : z));
  }
  constexpr Quaternion operator-() const { return {-w, -x, -y, -z}; }
  constexpr bool operator==(const Quaternion&) const = default;
};

// The same quaternion stored x, y, z, w (index 3 is w): the order of the 3D engine's
// row-vector quaternion routines (QuaternionXyzwToMatrix, QuaternionXyzwSlerp).
struct QuaternionXyzw {
  float x = 0, y = 0, z = 0, w = 1;

  constexpr QuaternionXyzw() = default;
  constexpr QuaternionXyzw(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr explicit QuaternionXyzw(const Quaternion& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}
  constexpr Quaternion ToWxyz() const { return {w, x, y, z}; }

  constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  constexpr const float& operator[](int i) const {
    return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
  }
  constexpr bool operator==(const QuaternionXyzw&) const = default;
};

static_assert(sizeof(Vec3f) == 12 && sizeof(Vec4f) == 16 && sizeof(Mat3f) == 36 &&
                  sizeof(Mat4f) == 64 && sizeof(Mat3d) == 72 && sizeof(Quaternion) == 16 &&
                  sizeof(QuaternionXyzw) == 16,
              "math types must keep the layout of their arrays");

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kTwoPi = 6.2831855f;  // 2 pi rounded to single precision
inline constexpr double kPiD = 3.14159265358979323846;

// An angle reduced modulo 2 pi with fmod: the result keeps the sign of the input, so 7
// becomes 7 - 2 pi and -7 becomes -(7 - 2 pi). Orientation setters store angles this way.
inline float ReduceAngle(float a) { return std::fmod(a, kTwoPi); }
