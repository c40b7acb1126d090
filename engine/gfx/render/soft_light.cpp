// Software vertex lighting: unlit, per-face and per-vertex colours, sphere mapping and the
// modulate step, written into a section's draw copy.
#include "engine/gfx/render/soft_light.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/light/light.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/mesh/mesh_buffers.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "engine/math/math_ops.h"
#include "engine/math/power_curve.h"

namespace {

using namespace soft_light;

// Steps of the specular power-curve tables (one per exponent, as materials share levels).
constexpr int kPowerCurveSteps = 1024;

// Added to each source colour byte, in b, g, r, a order, before the modulate multiply. The product
// is shifted down by 8, so with bias 0 full white gives 255 * 255 >> 8 = 254; a bias of 1 gives
// 255 * 256 >> 8 = 255.
uint16_t g_modulateBias[4] = {0, 0, 0, 0};

// Lanes are 16 bits wide so that light sums can pass 255 without wrapping; the cut to a byte waits
// for PackLanes. 200 + 100 stays 300 here and packs to 255.
struct Lanes {
  uint16_t v[4] = {0, 0, 0, 0};  // b, g, r, a
  void Add(const Lanes& o) {
    for (int i = 0; i < 4; ++i) v[i] = static_cast<uint16_t>(std::min<uint32_t>(0xFFFFu, uint32_t{v[i]} + o.v[i]));
  }
};

// Rounds to nearest and limits to 0..255, so each contribution is already a byte value before it
// is added to a lane. 127.5 becomes 128.
uint16_t Channel(float value) {
  if (!(value > 0.0f)) return 0;  // NaN counts as 0
  return static_cast<uint16_t>(std::min(std::lround(value), 255L));
}

// Three floats on the 0..255 scale, blue first (the math operations' order).
Lanes FromBgr(const float bgr[3], uint16_t alpha) {
  Lanes l;
  for (int i = 0; i < 3; ++i) l.v[i] = Channel(bgr[i]);
  l.v[3] = alpha;
  return l;
}

// Tables are keyed by the exact float exponent and kept for the rest of the run. Map nodes do not
// move on insertion, so a returned reference stays valid when further exponents are added.
const PowerCurveTable& CurveFor(float exponent) {
  static std::map<float, PowerCurveTable> tables;
  auto it = tables.find(exponent);
  if (it == tables.end()) it = tables.emplace(exponent, PowerCurveTable(kPowerCurveSteps, exponent)).first;
  return it->second;
}

// A missing light or colour slot gives black at intensity 0, so callers can pass a null light and
// use the result without a branch.
LightColourTerm Term(const Light* light, int slot) {
  LightColourTerm t;
  t.colour = Vec3f{0.0f, 0.0f, 0.0f};
  t.intensity = 0.0f;
  const Light::ColourSlot* s = light != nullptr ? light->Slot(slot) : nullptr;
  if (s != nullptr) {
    t.colour = s->colour;
    t.intensity = s->intensity;
  }
  return t;
}

Vec3f Rgb(const Vec4f& c) { return Vec3f{c.x, c.y, c.z}; }
Vec3f Modulate(const Vec3f& a, const Vec3f& b) { return Vec3f{a.x * b.x, a.y * b.y, a.z * b.z}; }

// What one lighting run computes once for its chunk.
struct Context {
  const SoftLightChunk& c;
  const SoftLightScene& s;
  const Material& m;
  Instance& inst;
  const MathOps& ops = CurrentMathOps();
  // Set only when there is a directional light. Diffuse tests for the light itself; Specular does
  // not, so its callers test hasSpecular first.
  Vec3f lightObj, halfObj;
  float baseBgr[3] = {0, 0, 0};     // lit colour with ambient
  float diffuseBgr[3] = {0, 0, 0};  // the directional light's diffuse colour on the material
  Vec3f specular;                    // 0..1 per channel
  uint16_t alpha = 255;
  bool hasSpecular = false;

  // Dereferences the chunk's material and instance at once, so LightChunk must have ruled out null
  // for both before it builds a Context.
  Context(const SoftLightChunk& chunk, const SoftLightScene& scene)
      : c(chunk), s(scene), m(*chunk.material), inst(*chunk.instance) {
    const Light* sun = s.directional;
    MaterialColourTerms terms;
    terms.diffuse = Rgb(m.GetColor(2));
    terms.emissive = Rgb(m.GetColor(4));
    const Vec3f ambient = Modulate(s.ambient, Rgb(m.GetColor(1)));
    ops.LitColour(Term(sun, kAmbientSlot), terms, &ambient, baseBgr);
    const LightColourTerm diffuse = Term(sun, kDiffuseSlot);
    ops.DiffuseColour(diffuse, terms.diffuse, diffuseBgr);
    if (sun != nullptr) {
      // Turning the two vectors once by the instance's derived matrix lets them be dotted with the
      // stored vertex normals, which saves transforming every normal.
      ops.RotateVector(sun->Direction(), inst.DerivedMatrix(), lightObj);
      ops.RotateVector(inst.halfVector, inst.DerivedMatrix(), halfObj);
    }
    hasSpecular = (m.Flags() & kSpecular) != 0 && sun != nullptr;
    specular = Rgb(m.GetColor(3));
    if ((m.Flags() & kSpecularAsStored) == 0) specular = specular * diffuse.intensity;
    // Alpha comes from the fourth component of colour 2, on a 0..1 scale: 0.5 becomes 127.5 and
    // rounds to 128. Only the base lanes carry it; light contributions are added with alpha 0.
    float a = m.GetColor(2).w;
    if ((m.Flags() & kAlphaByIntensity) != 0) a *= diffuse.intensity;
    alpha = Channel(a * 255.0f);
  }

  const MeshVertex& Vertex(uint32_t i) const { return c.source[i]; }
  Lanes Base() const { return FromBgr(baseBgr, alpha); }
  // The directional light's diffuse term for a normal: nothing when it faces away.
  Lanes Diffuse(const Vec3f& n) const {
    if (s.directional == nullptr) return {};
    // The light direction points away from the light, so a normal facing it has a negative dot
    // product; the minus sign makes that case positive.
    const float d = -ops.DotProduct(n, lightObj);
    if (!(d > 0.0f)) return {};
    const float bgr[3] = {diffuseBgr[0] * d, diffuseBgr[1] * d, diffuseBgr[2] * d};
    return FromBgr(bgr, 0);
  }
  // Looks the half-vector dot product up in the power curve for the material's reflection level.
  // The top byte of the packed result is kept at zero.
  uint32_t Specular(const Vec3f& n) const {
    const float sdot = ops.DotProduct(n, halfObj);
    if (!(sdot > 0.0f)) return 0;
    const float k = CurveFor(m.GetReflectionLevel()).Lookup(sdot);
    const float bgr[3] = {k * specular.z, k * specular.y, k * specular.x};
    const Lanes l = FromBgr(bgr, 0);
    return PackLanes(l.v) & 0x00FFFFFFu;
  }
  // The gathered lights at a world point: volume lights add their whole colour inside their
  // planes, the others by distance (nothing at or beyond the range).
  Lanes Gathered(const Vec3f& world) const {
    if ((c.mode & kGathered) == 0) return {};
    const LightTable& table = inst.Lights();
    float sum[3] = {0, 0, 0};
    for (int k = 0; k < table.count && k < LightTable::kCapacity; ++k) {
      const LightTableEntry& e = table.entries[k];
      const Light* l = e.light;
      if (l == nullptr) continue;
      float f = 1.0f;
      if (l->Type() == light_flags::kVolume) {
        bool inside = true;
        for (int p = 0; p < Light::kPlanes && inside; ++p) {
          const Vec4f& pl = l->Plane(p);
          // Inside is the side where the plane expression is zero or less, the opposite sign to
          // the view planes used for culling. One failing plane ends the loop.
          inside = pl.x * world.x + pl.y * world.y + pl.z * world.z + pl.w <= 0.0f;
        }
        if (!inside) continue;
      } else {
        const float d2 = ops.DistanceSquared(world, l->Position());
        const float range = l->Range();
        // Comparing squares skips the square root for lights out of reach. A range of 0 also fails
        // here, so the division below never sees it. At distance 4 with range 10 the factor is 1 -
        // 4 * 0.1 = 0.6.
        if (!(d2 < range * range)) continue;
        if ((l->Flags() & light_flags::kNoFalloff) == 0) f = 1.0f - std::sqrt(d2) * (1.0f / range);
      }
      sum[0] += e.colour.z * f;  // entry colours are red, green, blue
      sum[1] += e.colour.y * f;
      sum[2] += e.colour.x * f;
    }
    // The sum stays in floats until here, so the gathered lights are rounded and limited to 255
    // once, together.
    return FromBgr(sum, 0);
  }
  // Each gathered light's colour on the material: lit colour (no ambient) plus diffuse.
  void PrepareGathered() {
    // Writes the colours into the instance's own light table. They depend on this chunk's
    // material, so this must run again for each chunk before Gathered reads them.
    if ((c.mode & kGathered) == 0) return;
    LightTable& table = inst.Lights();
    MaterialColourTerms terms;
    terms.diffuse = Rgb(m.GetColor(2));
    // The base colour already holds the material's emissive part; leaving it in here would add it
    // again for every gathered light.
    terms.emissive = Vec3f{0.0f, 0.0f, 0.0f};
    for (int k = 0; k < table.count && k < LightTable::kCapacity; ++k) {
      LightTableEntry& e = table.entries[k];
      float lit[3], diffuse[3];
      ops.LitColour(Term(e.light, kAmbientSlot), terms, nullptr, lit);
      ops.DiffuseColour(Term(e.light, kDiffuseSlot), terms.diffuse, diffuse);
      e.colour = Vec3f{lit[2] + diffuse[2], lit[1] + diffuse[1], lit[0] + diffuse[0]};
    }
  }
};

// Uses one colour for the whole chunk: the base plus the full diffuse colour, with no normal
// involved. A vertex-coloured material instead passes its source colours through untouched, alpha
// included.
void Unlit(const Context& x) {
  const SoftLightChunk& c = x.c;
  if ((x.m.Flags() & kVertexColoured) != 0) {
    for (uint32_t i = 0; i < c.vertexCount; ++i) c.output[i].diffuse = x.Vertex(i).colour;
    return;
  }
  Lanes l = x.Base();
  l.Add(FromBgr(x.diffuseBgr, 0));
  const uint32_t packed = PackLanes(l.v);
  for (uint32_t i = 0; i < c.vertexCount; ++i) c.output[i].diffuse = packed;
}

// Gives all three corners one colour, taken from the first corner's normal and the lights at the
// face centre. A vertex shared by several faces keeps the colour of the last one: in a strip 0, 1,
// 2, 3 the second face recolours 1, 2 and 3, and only 0 keeps the first face's.
void LightFace(const Context& x, const uint16_t tri[3]) {
  const SoftLightChunk& c = x.c;
  if (tri[0] >= c.vertexCount || tri[1] >= c.vertexCount || tri[2] >= c.vertexCount) return;
  Lanes colour = x.Base();
  if ((c.mode & kGathered) != 0) {
    const Vec3f centre =
        (x.Vertex(tri[0]).position + x.Vertex(tri[1]).position + x.Vertex(tri[2]).position) * (1.0f / 3.0f);
    Vec3f world;
    x.ops.TransformPoint(centre, x.inst.WorldMatrix(), world);
    colour.Add(x.Gathered(world));
  }
  const Vec3f& n = x.Vertex(tri[0]).normal;
  colour.Add(x.Diffuse(n));
  const uint32_t packed = PackLanes(colour.v);
  const uint32_t specular = x.hasSpecular ? x.Specular(n) : 0;
  for (int k = 0; k < 3; ++k) {
    c.output[tri[k]].diffuse = packed;
    if (x.hasSpecular) c.output[tri[k]].specular = specular;
  }
}

void PerFace(const Context& x) {
  const SoftLightChunk& c = x.c;
  if (c.indices == nullptr) return;
  if (!c.strip) {
    // Writing the test as t + 2 < indexCount avoids an unsigned underflow for counts below 2 and
    // ignores a partial last triangle: 7 indices give faces at 0 and 3.
    for (uint32_t t = 0; t + 2 < c.indexCount; t += 3) LightFace(x, c.indices + t);
    return;
  }
  // Every index starts a new triangle. The alternating winding of a strip needs no correction,
  // since the normal is read from a vertex and not worked out from the edges.
  for (uint32_t t = 0; t + 2 < c.indexCount; ++t) {
    const uint16_t* tri = c.indices + t;
    if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;  // strip joints
    LightFace(x, tri);
  }
}

void PerVertex(const Context& x) {
  const SoftLightChunk& c = x.c;
  const Vec3f eyeOffset = x.s.viewMatrix.Translation();
  for (uint32_t i = 0; i < c.vertexCount; ++i) {
    const MeshVertex& v = x.Vertex(i);
    Vec3f world;
    x.ops.TransformPoint(v.position, x.inst.WorldMatrix(), world);
    Lanes colour = x.Base();
    // Gathered lights are evaluated at the world position, while the directional terms use the
    // untransformed normal, because their vectors were turned to match it.
    colour.Add(x.Gathered(world));
    colour.Add(x.Diffuse(v.normal));
    DeviceVertex& out = c.output[i];
    out.diffuse = PackLanes(colour.v);
    if (x.hasSpecular) out.specular = x.Specular(v.normal);
    if ((x.m.Flags() & kSphereMapped) != 0) {
      // The eye ray reflected about the camera-space normal, mapped to 0..1.
      const Vec3f eye = Normalized(world + eyeOffset);
      Vec3f worldNormal, cameraNormal;
      x.ops.RotateVector(v.normal, x.inst.WorldMatrix(), worldNormal);
      x.ops.RotateVector(worldNormal, x.s.viewMatrix, cameraNormal);
      const Vec3f n = Normalized(cameraNormal);
      const Vec3f r = n * (2.0f * Dot(n, eye)) - eye;
      out.uv[0] = Vec2f(0.5f * r.x + 0.5f, 0.5f * r.y + 0.5f);
    }
  }
}

// Multiplies the lit colour already in the draw copy, alpha included, by the source colour. It
// must therefore follow the lighting pass and run once per pass; a second run would darken the
// result again.
void ModulateByVertexColours(const Context& x) {
  for (uint32_t i = 0; i < x.c.vertexCount; ++i) {
    const uint32_t lit = x.c.output[i].diffuse, src = x.Vertex(i).colour;
    uint16_t lanes[4];
    for (int k = 0; k < 4; ++k) {
      const uint32_t a = (lit >> (8 * k)) & 0xFF;
      const uint32_t b = ((src >> (8 * k)) & 0xFF) + g_modulateBias[k];
      lanes[k] = static_cast<uint16_t>(std::min<uint32_t>(0xFFFF, (a * b) >> 8));
    }
    x.c.output[i].diffuse = PackLanes(lanes);
  }
}

}  // namespace

// Takes the first directional light whose prepared bit is set, or null if none has it.
// PrepareScene sets that bit from the active flag, so it has to run before this. The volume and
// static omni entries are plain list heads.
SoftLightScene SoftLightScene::For(const Scene& scene, const View& view) {
  SoftLightScene s;
  s.ambient = scene.AmbientColor();
  const Light* sun = scene.FirstLight(light_flags::kDirectional);
  while (sun != nullptr && (sun->Flags() & light_flags::kPrepared) == 0) sun = sun->next;
  s.directional = sun;
  s.volumeLights = scene.FirstLight(light_flags::kVolume);
  s.staticOmniLights = scene.FirstLight(light_flags::kStaticOmni);
  s.viewMatrix = view.ViewMatrix();
  return s;
}

// Limits each lane to 255 and puts blue in the lowest byte and alpha in the highest: lanes 0, 0,
// 300, 255 give 0xFFFF0000.
uint32_t PackLanes(const uint16_t lanes[4]) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) out |= uint32_t{std::min<uint16_t>(lanes[k], 255)} << (8 * k);
  return out;
}

// Affects later lighting runs only; sections already lit keep their colours until they are marked
// for relighting.
void SetModulateBias(const uint16_t bias[4]) { std::copy(bias, bias + 4, g_modulateBias); }

bool SectionIsSoftwareLit(const MeshSection& section) {
  return (section.flags & (mts::kSectionLitPerFace | mts::kSectionLitPerVertex)) != 0;
}

// The chunk borrows pointers into the section and its buffers, so neither may be resized while it
// is in use. The output is set only when the buffer has room for every source vertex.
SoftLightChunk ChunkFor(Instance& instance, Mesh& mesh, MeshSection& section) {
  SoftLightChunk c;
  // The section's flag bits become the mode unchanged, so kPerFace and kPerVertex have to keep the
  // same values as the section flags.
  c.mode = section.flags & (kPerFace | kPerVertex);
  if ((mesh.flags & mesh_flags::kLit) != 0) c.mode |= kGathered;
  c.state = &section.state;
  c.material = section.material;
  c.instance = &instance;
  c.source = section.vertices.data();
  c.vertexCount = static_cast<uint32_t>(section.vertices.size());
  c.indices = section.indices.data();
  c.indexCount = static_cast<uint32_t>(section.indices.size());
  c.strip = !section.IsTriangleList();
  if (section.buffers != nullptr && section.buffers->vertices.size() >= section.vertices.size())
    c.output = section.buffers->vertices.data();
  return c;
}

// Lights a chunk only if it was never lit or is marked for relighting, and returns true only when
// the draw copy was written.
bool LightChunk(SoftLightChunk& c, const SoftLightScene& scene) {
  if (c.state == nullptr) return false;
  uint32_t& state = *c.state;
  if ((state & kLit) != 0 && (state & kNeedsRelight) == 0) return false;
  // The state changes before the pointer checks, so a chunk turned down below still counts as lit
  // and is not tried again until it is marked for relighting.
  state = (state & ~kNeedsRelight) | kLit;
  if (c.material == nullptr || c.instance == nullptr || c.source == nullptr || c.output == nullptr) return false;
  const bool first = (state & kPositionsCopied) == 0;
  if (first || (state & kCopyTexCoords) != 0) {
    for (uint32_t i = 0; i < c.vertexCount; ++i) {
      c.output[i].position = c.source[i].position;
      if (!first) c.output[i].uv[0] = c.source[i].uv0;
    }
    state |= kPositionsCopied;
  }
  Context x(c, scene);
  // Gathered reads the colours this stores, so it has to come before either lit pass. Unlit uses
  // no gathered lights.
  if ((c.mode & kPerVertex) != 0 || (c.mode & kPerFace) != 0) x.PrepareGathered();
  // Per-vertex lighting wins when both mode bits are set.
  if ((c.mode & kPerVertex) != 0)
    PerVertex(x);
  else if ((c.mode & kPerFace) != 0)
    PerFace(x);
  else
    Unlit(x);
  if ((c.instance->Flags() & kModulateInstance) != 0) ModulateByVertexColours(x);
  return true;
}

bool LightSection(Instance& instance, Mesh& mesh, MeshSection& section, const SoftLightScene& scene) {
  // The same test as in LightChunk, made early so that an up-to-date section costs no half-vector
  // update and no chunk.
  if ((section.state & kLit) != 0 && (section.state & kNeedsRelight) == 0) return false;
  // Context copies the instance's half vector when it is built, so the update must come before
  // LightChunk.
  if (section.material != nullptr && (section.material->Flags() & kSpecular) != 0)
    instance.UpdateHalfVector(scene.directional, scene.viewMatrix);
  SoftLightChunk chunk = ChunkFor(instance, mesh, section);
  if (!LightChunk(chunk, scene)) return false;
  mesh.UploadSection(section);
  return true;
}

// Only sets a mark; the lighting is done when LightSection next reaches the section. The lit bit
// stays set, which is why the tests look at both bits.
void MarkMeshForRelight(Mesh& mesh) {
  for (MeshSection& s : mesh.sections) s.state |= kNeedsRelight;
}
