// The engine-wide math operations object: the vector, matrix and lighting-colour operations
// the 3D engine calls through one interface, so that a faster implementation can stand in
// for the plain one. Matrices are 4x4 row-vector transforms (math_types.h).
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

// One colour slot of a light as the colour operations read it: red, green and blue in 0..1
// and the slot's intensity.
struct LightColourTerm {
  Vec3f colour;
  float intensity = 1.0f;
};

// The colour terms of a material that the lighting operations read.
struct MaterialColourTerms {
  Vec3f diffuse;
  Vec3f emissive;
  uint32_t flags = 0;  // kMaterialDiffuseUnscaled, kMaterialEmissiveUnscaled
};

// Material flags: the term is used as stored instead of being scaled by the light intensity.
inline constexpr uint32_t kMaterialDiffuseUnscaled = 0x100000;
inline constexpr uint32_t kMaterialEmissiveUnscaled = 0x20000000;

// The operations, in the order of the interface. Colour results are three floats on the
// 0..255 scale written blue, green, red (the reverse of the inputs), the byte order of a
// packed 0xAARRGGBB colour in memory.
class MathOps {
 public:
  virtual ~MathOps() = default;

  // v x the 3x3 part of m: (x m0 + y m4 + z m8, ...), no translation.
  virtual void RotateVector(const Vec3f& v, const Mat4f& m, Vec3f& out) const = 0;
  // p x m with the translation (m12, m13, m14) added.
  virtual void TransformPoint(const Vec3f& p, const Mat4f& m, Vec3f& out) const = 0;
  // out = a x b (out may be a or b).
  virtual void MultiplyMatrix(const Mat4f& a, const Mat4f& b, Mat4f& out) const = 0;
  // out = a x b for affine transforms (column 3 taken as (0, 0, 0, 1)); out may be a or b.
  virtual void MultiplyAffine(const Mat4f& a, const Mat4f& b, Mat4f& out) const = 0;
  // 0xRRGGBB to red, green, blue, each byte / 255.
  virtual void ColourToFloats(uint32_t rgb, Vec3f& out) const = 0;
  // Per channel: light colour x intensity x material colour x 255, written blue first.
  virtual void DiffuseColour(const LightColourTerm& light, const Vec3f& materialColour,
                             float outBgr[3]) const = 0;
  // Per channel: (light colour x diffuse + emissive + ambient) x 255, written blue first.
  // The diffuse term is scaled by the light's intensity unless the material has
  // kMaterialDiffuseUnscaled, the emissive term unless it has kMaterialEmissiveUnscaled.
  // `ambient` (may be null) is the ambient colour of a second light.
  virtual void LitColour(const LightColourTerm& light, const MaterialColourTerms& material,
                         const Vec3f* ambient, float outBgr[3]) const = 0;
  virtual float Power(float x, float y) const = 0;
  virtual float DotProduct(const Vec3f& a, const Vec3f& b) const = 0;
  // a x b into *out; nothing is written when out is null.
  virtual void CrossProduct(const Vec3f& a, const Vec3f& b, Vec3f* out) const = 0;
  virtual float DistanceSquared(const Vec3f& a, const Vec3f& b) const = 0;
  // Inverse of a rotation-plus-translation: the 3x3 part transposed, translation =
  // -(translation rotated by the transpose), column 3 = (0, 0, 0, 1). out may be m.
  virtual void InvertRigid(const Mat4f& m, Mat4f& out) const = 0;
};

// The plain floating-point implementation.
class PlainMathOps final : public MathOps {
 public:
  void RotateVector(const Vec3f& v, const Mat4f& m, Vec3f& out) const override;
  void TransformPoint(const Vec3f& p, const Mat4f& m, Vec3f& out) const override;
  void MultiplyMatrix(const Mat4f& a, const Mat4f& b, Mat4f& out) const override;
  void MultiplyAffine(const Mat4f& a, const Mat4f& b, Mat4f& out) const override;
  void ColourToFloats(uint32_t rgb, Vec3f& out) const override;
  void DiffuseColour(const LightColourTerm& light, const Vec3f& materialColour,
                     float outBgr[3]) const override;
  void LitColour(const LightColourTerm& light, const MaterialColourTerms& material,
                 const Vec3f* ambient, float outBgr[3]) const override;
  float Power(float x, float y) const override;
  float DotProduct(const Vec3f& a, const Vec3f& b) const override;
  void CrossProduct(const Vec3f& a, const Vec3f& b, Vec3f* out) const override;
  float DistanceSquared(const Vec3f& a, const Vec3f& b) const override;
  void InvertRigid(const Mat4f& m, Mat4f& out) const override;
};

// The engine's current implementation: the plain one until another is installed.
const MathOps& CurrentMathOps();
// Installs `ops` (which must outlive its use) as the current implementation; null restores
// the plain one.
void SetCurrentMathOps(const MathOps* ops);
