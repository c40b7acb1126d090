// The plain implementation of the engine's math operations.
#include "engine/math/math_ops.h"

#include <cmath>

namespace {

constexpr float kByteScale = 255.0f;

const MathOps* g_currentOps = nullptr;

// Built on the first call, so it is ready even for callers that run during static initialisation.
const PlainMathOps& Plain() {
  static const PlainMathOps ops;
  return ops;
}

// Nothing is clamped here: a channel of 1.5 comes out as 382.5.
void WriteBgr(const Vec3f& rgb, float out[3]) {
  out[0] = rgb.z * kByteScale;
  out[1] = rgb.y * kByteScale;
  out[2] = rgb.x * kByteScale;
}

Vec3f Modulate(const Vec3f& a, const Vec3f& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

}  // namespace

void PlainMathOps::RotateVector(const Vec3f& v, const Mat4f& m, Vec3f& out) const {
  out = ::TransformDirection(v, m);
}

void PlainMathOps::TransformPoint(const Vec3f& p, const Mat4f& m, Vec3f& out) const {
  // The :: is required, as the unqualified name would find this member instead of the free
  // function.
  out = ::TransformPoint(p, m);
}

void PlainMathOps::MultiplyMatrix(const Mat4f& a, const Mat4f& b, Mat4f& out) const {
  out = a * b;  // the product is built in a temporary, so out may alias a or b
}

void PlainMathOps::MultiplyAffine(const Mat4f& a, const Mat4f& b, Mat4f& out) const {
  const Mat3f r = a.Rotation() * b.Rotation();
  // For row vectors p a b = (p Ra + ta) Rb + tb, so the new translation is a's translation sent
  // through b as a point. Both parts are finished before out is written, which permits aliasing.
  const Vec3f t = ::TransformPoint(a.Translation(), b);
  out = Mat4f::FromRotationTranslation(r, t);
}

void PlainMathOps::ColourToFloats(uint32_t rgb, Vec3f& out) const {
  // Bits 24 to 31 are ignored; 0xFF8000 gives (1, 0.502, 0).
  out = Vec3f(static_cast<float>((rgb >> 16) & 0xFF) / kByteScale,
              static_cast<float>((rgb >> 8) & 0xFF) / kByteScale,
              static_cast<float>(rgb & 0xFF) / kByteScale);
}

void PlainMathOps::DiffuseColour(const LightColourTerm& light, const Vec3f& materialColour,
                                 float outBgr[3]) const {
  WriteBgr(Modulate(light.colour * light.intensity, materialColour), outBgr);
}

void PlainMathOps::LitColour(const LightColourTerm& light, const MaterialColourTerms& material,
                             const Vec3f* ambient, float outBgr[3]) const {
  Vec3f diffuse = Modulate(light.colour, material.diffuse);
  // With light colour 1, intensity 0.5, diffuse 0.8 and emissive 0.2, no flags give (0.4 + 0.1) x
  // 255 = 127.5; kMaterialEmissiveUnscaled makes it 153.
  if (!(material.flags & kMaterialDiffuseUnscaled)) diffuse *= light.intensity;
  Vec3f emissive = material.emissive;
  if (!(material.flags & kMaterialEmissiveUnscaled)) emissive *= light.intensity;
  Vec3f sum = diffuse + emissive;
  // Added after the scaling, so neither this light's intensity nor the material's diffuse colour
  // affects it.
  if (ambient) sum += *ambient;
  WriteBgr(sum, outBgr);
}

float PlainMathOps::Power(float x, float y) const { return std::pow(x, y); }

float PlainMathOps::DotProduct(const Vec3f& a, const Vec3f& b) const { return Dot(a, b); }

void PlainMathOps::CrossProduct(const Vec3f& a, const Vec3f& b, Vec3f* out) const {
  if (out) *out = Cross(a, b);
}

float PlainMathOps::DistanceSquared(const Vec3f& a, const Vec3f& b) const {
  return ::DistanceSquared(a, b);
}

void PlainMathOps::InvertRigid(const Mat4f& m, Mat4f& out) const {
  const Mat3f r = m.Rotation();
  const Vec3f t = m.Translation();
  // t x R^T: component i is the dot product of t with row i of R.
  const Vec3f rotated(Dot(t, r.Row(0)), Dot(t, r.Row(1)), Dot(t, r.Row(2)));
  // From q = p R + t follows p = q R^T - t R^T. This relies on R being orthonormal: a uniform
  // scale of 2 would stay 2 instead of becoming 1/2.
  out = Mat4f::FromRotationTranslation(r.Transposed(), -rotated);
}

// The pointer is read on each call, so a reference obtained earlier keeps naming the previous
// implementation after a switch.
const MathOps& CurrentMathOps() { return g_currentOps ? *g_currentOps : Plain(); }

void SetCurrentMathOps(const MathOps* ops) { g_currentOps = ops; }
