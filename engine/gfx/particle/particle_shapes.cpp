// The built-in particle shapes. Faces run counter-clockwise seen from outside, the winding
// the device draws as front faces (docs/conventions-3d.md).
#include "engine/gfx/particle/particle_shapes.h"

#include <cmath>

void MakeQuadShape(bool oneSided, float half, uint32_t colour,
                   std::vector<ParticleTemplateVertex>* vertices, std::vector<uint16_t>* indices) {
  // Corners from the lower left, counter-clockwise; v runs down the picture.
  static constexpr float kCorner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  vertices->clear();
  for (const auto& c : kCorner) {
    ParticleTemplateVertex v;
    v.position = Vec3f(c[0] * half, c[1] * half, 0.0f);
    v.normal = Vec3f(0.0f, 0.0f, -1.0f);
    v.colour = colour;
    v.uv0 = Vec2f((c[0] + 1.0f) * 0.5f, (1.0f - c[1]) * 0.5f);
    v.uv1 = v.uv0;
    vertices->push_back(v);
  }
  *indices = {0, 1, 2, 0, 2, 3};
  if (!oneSided) indices->insert(indices->end(), {0, 2, 1, 0, 3, 2});
}

void MakeBoxShape(float half, uint32_t colour, std::vector<ParticleTemplateVertex>* vertices,
                  std::vector<uint16_t>* indices) {
  // Corner n has x from bit 0, y from bit 1 and z from bit 2 (set: +half).
  vertices->clear();
  const float inv = 1.0f / std::sqrt(3.0f);
  for (int n = 0; n < 8; ++n) {
    const float sx = (n & 1) ? 1.0f : -1.0f, sy = (n & 2) ? 1.0f : -1.0f, sz = (n & 4) ? 1.0f : -1.0f;
    ParticleTemplateVertex v;
    v.position = Vec3f(sx * half, sy * half, sz * half);
    v.normal = Vec3f(sx * inv, sy * inv, sz * inv);
    v.colour = colour;
    v.uv0 = Vec2f((sx + 1.0f) * 0.5f, (1.0f - sy) * 0.5f);
    v.uv1 = Vec2f((sz + 1.0f) * 0.5f, (1.0f - sy) * 0.5f);
    vertices->push_back(v);
  }
  // Each face as four corners counter-clockwise from outside: -z, +z, -x, +x, -y, +y.
  static constexpr uint16_t kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 2, 6, 4},
                                            {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}};
  indices->clear();
  for (const auto& f : kFaces) indices->insert(indices->end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
}
