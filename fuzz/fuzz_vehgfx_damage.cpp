// Fuzzes body damage: the bytes up to the first zero byte are a damage file's text; the
// rest is a sequence of operations on a box part built with it (an impact: time, position,
// vector; a repair mark: time, kind; a replay: time). Every vertex must stay finite and
// within its limit of its rest position, and the history at most 20 records long.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "presentation/tests/vehgfx_shapes.h"
#include "presentation/vehgfx_damage.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  bool Float(float* out) {
    if (size < 4) return false;
    std::memcpy(out, data, 4);
    data += 4;
    size -= 4;
    return true;
  }
  bool Byte(uint8_t* out) {
    if (size < 1) return false;
    *out = *data++;
    --size;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t textSize = zero != nullptr ? static_cast<size_t>(zero - data) : size;
  DamageFile file;
  file.ReadText(std::string(reinterpret_cast<const char*>(data), textSize));
  VehicleGraphicsFixtureBox box(1.0f);
  DeformablePart part;
  part.Build(box.instance.get(), file, false);
  Reader in{data + textSize, size - textSize};
  uint8_t op = 0;
  for (int steps = 0; steps < 200 && in.Byte(&op); ++steps) {
    float t = 0.0f;
    if (!in.Float(&t)) break;
    if (op % 3 == 0) {
      ImpactRecord r;
      float v[6];
      bool whole = true;
      for (float& f : v) whole = whole && in.Float(&f);
      if (!whole) break;
      r.time = t;
      r.position = Vec3f(v[0], v[1], v[2]);
      r.vector = Vec3f(v[3], v[4], v[5]);
      r.length = std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5]);
      // What VehicleGraphics::AddImpact lets through.
      if (!(r.length > 0.0f) || !std::isfinite(r.length) || !std::isfinite(t) || !std::isfinite(v[0]) ||
          !std::isfinite(v[1]) || !std::isfinite(v[2])) {
        continue;
      }
      part.Add(r);
    } else if (op % 3 == 1) {
      uint8_t kind = 0;
      if (!in.Byte(&kind)) break;
      if (!std::isfinite(t) || part.history.empty()) continue;
      ImpactRecord r;
      r.kind = 1 + kind % 2;
      r.time = t;
      part.Add(r);
    } else {
      part.ApplyUpTo(t, -1);
    }
    if (part.history.size() > DeformablePart::kMaxHistory) __builtin_trap();
  }
  for (const DeformablePart::MeshTable& table : part.meshes) {
    for (const DeformablePart::Vertex& v : table.vertices) {
      const Vec3f d = v.current - v.rest;
      const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
      if (!std::isfinite(d2) || d2 > v.limit2 * 1.001f + 1e-6f) __builtin_trap();
    }
  }
  return 0;
}
