// Procedural paintings of the demo's textures. Colours come from a fixed hash, so every
// run writes the same bytes; no painting but the fence's uses magenta.
#include "tools/lib/demo_textures.h"

#include <algorithm>

namespace {

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return h;
}

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return 0xFF000000u | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
}

// Grey asphalt with light stone speckles.
ArgbPicture PaintAsphalt() {
  ArgbPicture p(256, 256);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t h = Hash(x, y, 1);
      uint32_t v = 64 + (h & 15);
      if ((h >> 8) % 37 == 0) v += 60;  // stones
      p.At(x, y) = Rgb(v, v, v + 4);
    }
  return p;
}

// Grass in stripes of two greens, as a mown infield.
ArgbPicture PaintGrass() {
  ArgbPicture p(128, 128);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t h = Hash(x, y, 2);
      const bool light = (y / 32) % 2 == 0;
      p.At(x, y) = Rgb((light ? 60 : 44) + (h & 15), (light ? 140 : 112) + ((h >> 4) & 31), 30 + ((h >> 9) & 15));
    }
  return p;
}

// A concrete wall: panels with dark joints and a red band along the top.
ArgbPicture PaintWall() {
  ArgbPicture p(128, 64);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      uint32_t c;
      if (y < 12) {
        c = Rgb(200, 24, 24);
      } else if (x % 32 == 0 || y == 12) {
        c = Rgb(60, 60, 60);
      } else {
        c = Rgb(176, 172, 164);  // flat panels
      }
      p.At(x, y) = c;
    }
  return p;
}

// A catch fence: grey wire diamonds and a post on magenta, which the engine keys out.
ArgbPicture PaintFence() {
  ArgbPicture p(64, 64, kDemoKeyColor);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      if ((x + y) % 16 == 0 || (x + 64 - y) % 16 == 0) p.At(x, y) = Rgb(150, 150, 156);
      if (x < 4) p.At(x, y) = Rgb(90, 90, 96);
    }
  return p;
}

// A sky: blue deepening toward the top.
ArgbPicture PaintSky() {
  ArgbPicture p(256, 128);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) p.At(x, y) = Rgb(90 + y / 2, 140 + y / 2, 230);
  return p;
}

}  // namespace

ArgbPicture PaintLivery(uint32_t body) {
  ArgbPicture p(256, 256, body);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      if (y >= 112 && y < 144) p.At(x, y) = Rgb(250, 210, 0);
      const int dx = static_cast<int>(x) - 192, dy = static_cast<int>(y) - 64;
      if (dx * dx + dy * dy < 40 * 40) p.At(x, y) = Rgb(255, 255, 255);
      if (dx > -6 && dx < 6 && dy > -24 && dy < 24) p.At(x, y) = Rgb(0, 0, 0);
    }
  return p;
}

std::vector<DemoTextureFile> DemoTextureFiles() {
  std::vector<DemoTextureFile> files;
  auto add = [&files](std::string path, std::vector<uint8_t> bytes, ArgbPicture picture,
                      uint32_t tolerance, bool keyed) {
    files.push_back({std::move(path), std::move(bytes), std::move(picture), tolerance, keyed});
  };
  // DXT1 keeps two 5-6-5 end points per block: noise of 16 levels plus speckles may be off
  // by the speckles' height.
  const ArgbPicture asphalt = PaintAsphalt();
  add("Tracks/Oval/ASPHALT.DDS", WriteDds(MipChain(asphalt, 9), gpu::Format::kDxt1), asphalt, 72, false);
  // The grass comes as a chain of separate level files.
  const std::vector<ArgbPicture> grass = MipChain(PaintGrass(), 3);
  add("Tracks/Oval/GRASS.BMP", WriteBmp(grass[0], 24), grass[0], 0, false);
  add("Tracks/Oval/GRASS_MIP01.BMP", WriteBmp(grass[1], 24), grass[1], 0, false);
  add("Tracks/Oval/GRASS_MIP02.BMP", WriteBmp(grass[2], 24), grass[2], 0, false);
  const ArgbPicture wall = PaintWall();
  add("Tracks/Oval/WALL.TGA", WriteTga(wall, 24, true), wall, 0, false);
  const ArgbPicture fence = PaintFence();
  add("Tracks/Oval/FENCE.BMP", WriteBmp(fence, 8), fence, 0, true);
  const ArgbPicture sky = PaintSky();
  add("Tracks/Oval/SKY.JPG", WriteJpeg(sky, 92), sky, 12, false);
  const ArgbPicture livery = PaintLivery(kDemoLiveryBody);
  add("Vehicles/Stock/STOCK.PNG", WritePng(livery, false), livery, 0, false);
  return files;
}
