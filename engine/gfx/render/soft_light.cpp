#include "engine/gfx/render/soft_light.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace soft_light;

struct Lanes {
  uint16_t v[4] = {0, 0, 0, 0};  // b, g, r, a
  void Add(const Lanes& o) {
    for (int i = 0; i < 4; ++i) v[i] = uint16_t(std::min<uint32_t>(0xFFFFu, uint32_t(v[i]) + o.v[i]));
  }
};

uint16_t Channel(float value) { return uint16_t(std::clamp(std::lround(value), 0L, 255L)); }

Lanes FromRgb(const float rgb[3], uint16_t alpha) {
  Lanes l;
  l.v[0] = Channel(rgb[2]);
  l.v[1] = Channel(rgb[1]);
  l.v[2] = Channel(rgb[0]);
  l.v[3] = alpha;
  return l;
}

void Put(uint8_t* out, uint32_t vertex, uint32_t offset, uint32_t value) {
  std::memcpy(out + vertex * kOutputStride + offset, &value, 4);
}
uint32_t Get(const uint8_t* out, uint32_t vertex, uint32_t offset) {
  uint32_t v;
  std::memcpy(&v, out + vertex * kOutputStride + offset, 4);
  return v;
}

struct Context {
  const SoftLightChunk& c;
  const SoftLightScene& s;
  const RenderMaterial& m;
  const SoftLightInstance& inst;
  uint32_t words;
  Vec3f lightObj, halfObj;
  float ambientRgb[3], diffuseRgb[3], specRgb[3];
  uint16_t alpha;

  Context(const SoftLightChunk& chunk, const SoftLightScene& scene)
      : c(chunk), s(scene), m(*chunk.material), inst(*chunk.instance) {
    words = (inst.flags & SoftLightInstance::kSixteenWordVertices) ? 16 : 12;
    lightObj = Normalized(TransformDirection(s.directional.direction, inst.inverseWorld));
    halfObj = Normalized(TransformDirection(inst.halfVector, inst.inverseWorld));
    for (int i = 0; i < 3; ++i) {
      ambientRgb[i] = 255.0f * m.ambient[i] * s.ambient[i];
      diffuseRgb[i] = 255.0f * m.diffuse[i] * s.directional.colour[i];
      specRgb[i] = (m.flags & material_bits::kSpecularAsStored) ? m.specular[i]
                                                                : m.specular[i] * s.directional.intensity;
    }
    float a = m.alpha;
    if (m.flags & material_bits::kAlphaByIntensity) a *= s.directional.intensity;
    alpha = Channel(a * 255.0f);
  }
  const float* Vertex(uint32_t i) const { return c.source + size_t(i) * words; }
  Vec3f Position(uint32_t i) const { const float* v = Vertex(i); return {v[0], v[1], v[2]}; }
  Vec3f Normal(uint32_t i) const { const float* v = Vertex(i); return {v[3], v[4], v[5]}; }
  uint32_t SourceColour(uint32_t i) const {
    uint32_t u;
    std::memcpy(&u, Vertex(i) + (words == 16 ? 10 : 6), 4);
    return u;
  }
  Lanes Base() const { return FromRgb(ambientRgb, alpha); }
  // Diffuse from the directional light for a normal: nothing when it faces away.
  Lanes Diffuse(const Vec3f& n) const {
    const float d = -Dot(n, lightObj);
    if (d <= 0.0f) return {};
    const float rgb[3] = {diffuseRgb[0] * d, diffuseRgb[1] * d, diffuseRgb[2] * d};
    return FromRgb(rgb, 0);
  }
  uint32_t Specular(const Vec3f& n) const {
    const float sdot = Dot(n, halfObj);
    if (sdot <= 0.0f) return 0;
    const float k = std::pow(sdot, m.specularPower) * 255.0f;
    const float rgb[3] = {k * specRgb[0], k * specRgb[1], k * specRgb[2]};
    Lanes l = FromRgb(rgb, 0);
    return PackLanes(l.v) & 0x00FFFFFF;
  }
  // Gathered lights at a world point.
  Lanes Gathered(const Vec3f& world) const {
    if ((c.mode & kGathered) == 0) return {};
    float sum[3] = {0, 0, 0};
    for (const SoftGatheredLight& l : inst.lights) {
      if (l.type == SoftGatheredLight::kVolume) {
        bool inside = true;
        for (const Vec4f& p : l.planes) inside = inside && p.x * world.x + p.y * world.y + p.z * world.z + p.w <= 0.0f;
        if (inside)
          for (int i = 0; i < 3; ++i) sum[i] += 255.0f * l.colour[i] * m.diffuse[i];
        continue;
      }
      const float d2 = LengthSquared(world - l.position);
      if (!(d2 < l.range * l.range)) continue;  // at or beyond the range adds nothing
      const float f = (l.flags & SoftGatheredLight::kNoFalloff) ? 1.0f : 1.0f - std::sqrt(d2) * (1.0f / l.range);
      for (int i = 0; i < 3; ++i) sum[i] += 255.0f * l.colour[i] * m.diffuse[i] * f;
    }
    return FromRgb(sum, 0);
  }
};

void Unlit(const Context& x, uint8_t* out) {
  const SoftLightChunk& c = x.c;
  if (x.m.flags & material_bits::kVertexColoured) {
    for (uint32_t i = 0; i < c.vertexCount; ++i) Put(out, i, kDiffuseOffset, x.SourceColour(i));
    return;
  }
  Lanes l = x.Base();
  l.Add(FromRgb(x.diffuseRgb, 0));
  const uint32_t packed = PackLanes(l.v);
  for (uint32_t i = 0; i < c.vertexCount; ++i) Put(out, i, kDiffuseOffset, packed);
}

void PerFace(const Context& x, uint8_t* out) {
  const SoftLightChunk& c = x.c;
  for (uint32_t t = 0; t + 2 < c.indexCount; t += 3) {
    const uint16_t* tri = c.indices + t;
    if (tri[0] >= c.vertexCount || tri[1] >= c.vertexCount || tri[2] >= c.vertexCount) continue;
    Lanes colour = x.Base();
    const size_t face = t / 3;
    if (face < x.inst.faceCentres.size())
      colour.Add(x.Gathered(TransformPoint(x.inst.faceCentres[face], x.inst.world)));
    const Vec3f n = x.Normal(tri[0]);
    colour.Add(x.Diffuse(n));
    const uint32_t packed = PackLanes(colour.v);
    const uint32_t specular = (x.m.flags & material_bits::kSpecular) ? x.Specular(n) : 0;
    for (int k = 0; k < 3; ++k) {
      Put(out, tri[k], kDiffuseOffset, packed);
      if (x.m.flags & material_bits::kSpecular) Put(out, tri[k], kSpecularOffset, specular);
    }
  }
}

void PerVertex(const Context& x, uint8_t* out) {
  const SoftLightChunk& c = x.c;
  for (uint32_t i = 0; i < c.vertexCount; ++i) {
    const Vec3f n = x.Normal(i);
    const Vec3f world = TransformPoint(x.Position(i), x.inst.world);
    Lanes colour = x.Base();
    colour.Add(x.Gathered(world));
    colour.Add(x.Diffuse(n));
    Put(out, i, kDiffuseOffset, PackLanes(colour.v));
    if (x.m.flags & material_bits::kSpecular) Put(out, i, kSpecularOffset, x.Specular(n));
    if (x.m.flags & material_bits::kSphereMapped) {
      // Reflection of the eye ray about the camera-space normal, mapped to 0..1.
      const Vec3f v = Normalized(world + Vec3f{x.s.viewMatrix(3, 0), x.s.viewMatrix(3, 1), x.s.viewMatrix(3, 2)});
      const Vec3f nc = Normalized(TransformDirection(TransformDirection(n, x.inst.world), x.s.viewMatrix));
      const Vec3f r = nc * (2.0f * Dot(nc, v)) - v;
      const float uv[2] = {0.5f * r.x + 0.5f, 0.5f * r.y + 0.5f};
      std::memcpy(out + i * kOutputStride + kTexCoordOffset, uv, 8);
    }
  }
}

void Modulate(const Context& x, uint8_t* out) {
  for (uint32_t i = 0; i < x.c.vertexCount; ++i) {
    const uint32_t lit = Get(out, i, kDiffuseOffset), src = x.SourceColour(i);
    uint16_t lanes[4];
    for (int k = 0; k < 4; ++k) {
      const uint32_t a = (lit >> (8 * k)) & 0xFF;
      const uint32_t b = ((src >> (8 * k)) & 0xFF) + x.inst.modulateBias[k];
      lanes[k] = uint16_t(std::min<uint32_t>(0xFFFF, (a * b) >> 8));
    }
    Put(out, i, kDiffuseOffset, PackLanes(lanes));
  }
}

}  // namespace

uint32_t PackLanes(const uint16_t lanes[4]) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) out |= uint32_t(std::min<uint16_t>(lanes[k], 255)) << (8 * k);
  return out;
}

bool LightChunk(SoftLightChunk& c, const SoftLightScene& scene) {
  if ((c.state & kLit) && (c.state & kNeedsRelight) == 0) return false;
  c.state = (c.state & ~kNeedsRelight) | kLit;
  if (c.material == nullptr || c.instance == nullptr || c.source == nullptr || c.output == nullptr) return false;
  Context x(c, scene);
  const bool first = (c.state & kPositionsCopied) == 0;
  if (first || (c.state & kCopyTexCoords)) {
    for (uint32_t i = 0; i < c.vertexCount; ++i) {
      std::memcpy(c.output + i * kOutputStride, x.Vertex(i), 12);
      if (!first) std::memcpy(c.output + i * kOutputStride + kTexCoordOffset, x.Vertex(i) + 8, 8);
    }
    c.state |= kPositionsCopied;
  }
  if (c.mode & kPerVertex) PerVertex(x, c.output);
  else if (c.mode & kPerFace) PerFace(x, c.output);
  else Unlit(x, c.output);
  if (c.instance->flags & SoftLightInstance::kModulate) Modulate(x, c.output);
  return true;
}
