// The demo oval's sky decks and cloud textures.
#include "tools/lib/demo_sky.h"

#include <cmath>
#include <cstdio>

#include "tools/lib/image_writer.h"
#include "tools/lib/mesh_builder.h"

namespace {

// Builds the demo's cloud pictures and the flat meshes that carry them, all in memory; the
// functions return bytes or key strings and write no files. A cloud's shape lives only in the
// alpha channel: lattice values are blended into tiling noise, and a cover threshold turns that
// into opacity. The deck mesh repeats such a picture many times over a disc, so the tiling must
// hold from the lattice up to the texture coordinates. The mesh lies at y = 0, and its height
// comes only from the instance's POS key.
constexpr uint32_t kFarLayer = 0x100;  // material class drawn behind everything else
constexpr uint16_t kBlendSourceAlpha = 5;
constexpr uint16_t kBlendInverseSourceAlpha = 6;
constexpr double kTextureMetres = 450.0;  // one repeat of a cloud texture across the deck
constexpr uint32_t kTextureSide = 64;

// A repeatable lattice value in 0..1 that tiles every `period` cells.
float Lattice(int x, int y, int period, uint32_t seed) {
  // Adding the period after the first remainder brings negative cells into range too: with period
  // 4, -1 becomes 3 and 4 becomes 0. The right and bottom neighbours that Noise asks for thus meet
  // the opposite edge.
  x = ((x % period) + period) % period;
  y = ((y % period) + period) % period;
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Smoothly interpolated noise of several octaves, tiling over the picture.
float Noise(float u, float v, uint32_t seed) {
  float sum = 0.0f, weight = 0.5f, total = 0.0f;
  for (int octave = 0; octave < 4; ++octave) {
    // Periods of 4, 8, 16 and 32 cells are whole numbers, so each octave repeats exactly at u or v
    // = 1.
    const int period = 4 << octave;
    const float x = u * static_cast<float>(period), y = v * static_cast<float>(period);
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    const float sx = fx * fx * (3.0f - 2.0f * fx), sy = fy * fy * (3.0f - 2.0f * fy);
    const float a = Lattice(x0, y0, period, seed), b = Lattice(x0 + 1, y0, period, seed);
    const float c = Lattice(x0, y0 + 1, period, seed), d = Lattice(x0 + 1, y0 + 1, period, seed);
    sum += weight * ((a + (b - a) * sx) * (1.0f - sy) + (c + (d - c) * sx) * sy);
    total += weight;
    weight *= 0.5f;
  }
  // The weights add up to 0.9375, so the division brings the result back to the full 0..1 range.
  return sum / total;
}

}  // namespace

std::vector<uint8_t> DemoCloudTexture(uint32_t seed, uint8_t grey, float cover) {
  ArgbPicture picture(kTextureSide, kTextureSide);
  for (uint32_t y = 0; y < kTextureSide; ++y) {
    for (uint32_t x = 0; x < kTextureSide; ++x) {
      const float n = Noise(static_cast<float>(x) / kTextureSide, static_cast<float>(y) / kTextureSide, seed);
      // Noise below 1 - cover is clear sky and the rest is stretched to 0..1. With cover 0.5,
      // noise 0.4 gives alpha 0, 0.75 gives 128 and 1.0 gives 255.
      const float a = std::fmin(std::fmax((n - (1.0f - cover)) / cover, 0.0f), 1.0f);
      const uint32_t alpha = static_cast<uint32_t>(std::lround(a * 255.0f));
      picture.At(x, y) = (alpha << 24) | (uint32_t{grey} << 16) | (uint32_t{grey} << 8) | grey;
    }
  }
  return WriteTga(picture, 32, false);
}

std::vector<uint8_t> DemoCloudDeckMesh(const std::string& material, const std::string& texture, uint32_t rgb,
                                       float alpha, double radius) {
  MeshBuilder m;
  MaterialDesc desc = SceneryMaterial(material, texture, rgb, kFarLayer);
  desc.colours[1][3] = alpha;  // every vertex's alpha, until the weather sets it
  desc.blendSource = kBlendSourceAlpha;
  desc.blendDestination = kBlendInverseSourceAlpha;
  m.Use(m.AddMaterial(desc));
  // A polar grid, so that the vertices spread across the deck's x range (the rain clouds'
  // front rolls across it vertex by vertex).
  constexpr int kRings = 8, kSegments = 32;
  const Vec3d down{0, -1, 0};
  m.Reserve(1 + kRings * kSegments);
  const uint16_t centre = m.Vertex({0, 0, 0}, down, Vec2f(0.0f, 0.0f));
  for (int r = 1; r <= kRings; ++r) {
    for (int k = 0; k < kSegments; ++k) {
      const double a = 2 * kPiD * k / kSegments, d = radius * r / kRings;
      const double x = d * std::cos(a), z = d * std::sin(a);
      // Texture coordinates follow the position, not the angle, so the ring closes without a seam.
      // A 1300 m radius reaches about 2.9 repeats each way from the centre.
      m.Vertex({x, 0, z}, down, Vec2f(static_cast<float>(x / kTextureMetres), static_cast<float>(z / kTextureMetres)));
    }
  }
  // Relies on the centre being vertex 0 and the rings following in order. The remainder closes
  // each ring: at(1, 32) is vertex 1 again, and at(8, 31) is 256, the last one.
  auto at = [&](int ring, int k) {
    return static_cast<uint16_t>(1 + (ring - 1) * kSegments + (k + kSegments) % kSegments);
  };
  for (int k = 0; k < kSegments; ++k) m.Triangle(centre, at(1, k), at(1, k + 1), down);
  for (int r = 1; r < kRings; ++r) {
    for (int k = 0; k < kSegments; ++k) m.Quad(at(r, k), at(r + 1, k), at(r + 1, k + 1), at(r, k + 1), down);
  }
  return m.Build();
}

std::vector<std::string> DemoSkyboxKeys(const char* skyMesh) {
  return {"MOVEABLE=TRUE", std::string("MESHFILE=") + skyMesh};
}

std::vector<std::string> DemoCloudDeckKeys(const char* mesh, double height) {
  char pos[64];
  std::snprintf(pos, sizeof pos, "POS=(0.0,%.1f,0.0)", height);
  return {"MOVEABLE=TRUE", std::string("MESHFILE=") + mesh, pos};
}
