// The cloud textures of the weather's sky: "COMMON\LOGOMAP.MAS" under the season's tracks
// folder with two fair-weather ("CLOUDS1", "CLOUDS2") and two rain ("CLOUDR1", "CLOUDR2")
// sets of four textures A-D, drawn as value noise of a few octaves into the alpha channel.
#include <cmath>
#include <cstdint>
#include <string>

#include "tools/gen/gen_registry.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/mas_writer.h"

namespace {

constexpr uint32_t kSide = 64;

// A repeatable lattice value in 0..1 that tiles every `period` cells.
float Lattice(int x, int y, int period, uint32_t seed) {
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
  return sum / total;
}

// One cloud texture: `grey` the cloud's colour, `cover` how much of the sky it fills.
std::vector<uint8_t> CloudTexture(uint32_t seed, uint8_t grey, float cover) {
  ArgbPicture picture(kSide, kSide);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const float n = Noise(static_cast<float>(x) / kSide, static_cast<float>(y) / kSide, seed);
      const float a = std::fmin(std::fmax((n - (1.0f - cover)) / cover, 0.0f), 1.0f);
      const uint32_t alpha = static_cast<uint32_t>(std::lround(a * 255.0f));
      picture.At(x, y) = (alpha << 24) | (uint32_t{grey} << 16) | (uint32_t{grey} << 8) | grey;
    }
  }
  return WriteTga(picture, 32, false);
}

bool WriteWeatherClouds(GenContext& ctx) {
  MasWriter archive;
  struct Set {
    const char* name;
    uint8_t grey;
    float cover;
  };
  const Set sets[] = {{"CLOUDS1", 250, 0.45f}, {"CLOUDS2", 240, 0.6f}, {"CLOUDR1", 120, 0.85f}, {"CLOUDR2", 100, 0.95f}};
  uint32_t seed = 11;
  for (const Set& set : sets) {
    for (char letter = 'A'; letter <= 'D'; ++letter) {
      archive.AddCompressed(std::string(set.name) + letter + ".TGA", CloudTexture(seed++, set.grey, set.cover));
    }
  }
  return GenMakeDirs(ctx.Path("Season04/Tracks/COMMON")) && archive.WriteFile(ctx.Path("Season04/Tracks/COMMON/LOGOMAP.MAS"));
}

}  // namespace

VORTREK_GEN_STEP("weather_clouds", 52, WriteWeatherClouds);
