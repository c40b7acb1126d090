// The loading screens: the general background "Load.jpg", the oval's own
// "Tracks/Oval/Oval_Load.jpg" and the animation "VMLOAD.MAS" (a turning wheel in
// "VMLoad0000.tga" .. "VMLoad0007.tga"), all drawn here.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/loading_image_writer.h"
#include "tools/lib/mas_writer.h"

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr int kFrameSide = 64;
constexpr int kFrameCount = 8;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

Rgb Mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

uint32_t Pack(Rgb c, double alpha = 1.0) {
  auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0) + 0.5); };
  return byte(alpha * 255.0) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

struct Picture {
  int width, height;
  std::vector<uint32_t> px;
  Picture(int w, int h) : width(w), height(h), px(size_t(w) * size_t(h), 0xFF000000u) {}
  void Set(int x, int y, Rgb c) { px[size_t(y) * size_t(width) + size_t(x)] = Pack(c); }
};

const Rgb kSkyTop{18, 36, 88};
const Rgb kSkyHorizon{150, 182, 222};
const Rgb kGrass{46, 104, 44};
const Rgb kGrassFar{70, 120, 64};
const Rgb kHills{38, 74, 52};
const Rgb kAsphalt{72, 72, 78};
const Rgb kWall{214, 214, 206};
const Rgb kApron{120, 118, 112};
const Rgb kWhite{240, 240, 240};
const Rgb kBlack{16, 16, 16};

// Sky, far hills and the ground: the picture every background starts from.
void DrawLandscape(Picture* p, int horizon) {
  for (int y = 0; y < p->height; ++y) {
    for (int x = 0; x < p->width; ++x) {
      const double hill = horizon - 18.0 - 10.0 * std::sin(x * 0.021) - 6.0 * std::sin(x * 0.053 + 1.3);
      Rgb c;
      if (y < hill) {
        c = Mix(kSkyTop, kSkyHorizon, double(y) / horizon);
      } else if (y < horizon) {
        c = kHills;
      } else {
        c = Mix(kGrassFar, kGrass, double(y - horizon) / (p->height - horizon));
      }
      p->Set(x, y, c);
    }
  }
}

// A chequered band across the bottom of the screen.
void DrawChequeredBand(Picture* p, int top, int square) {
  for (int y = top; y < p->height; ++y) {
    for (int x = 0; x < p->width; ++x) {
      const bool dark = ((x / square) + ((y - top) / square)) % 2 == 0;
      p->Set(x, y, dark ? kBlack : kWhite);
    }
  }
}

// The oval seen from above the front straight: wall, banked racing surface, apron and the
// start line, the far side darker as the banking turns away.
void DrawOval(Picture* p) {
  const double cx = 400.0, cy = 392.0;
  for (int y = 0; y < p->height; ++y) {
    for (int x = 0; x < p->width; ++x) {
      const double dx = (x - cx) / 372.0, dy = (y - cy) / 150.0;
      const double r = std::sqrt(dx * dx + dy * dy);  // 1 at the wall's outer edge
      const double far = std::clamp((cy - y) / 150.0, 0.0, 1.0);
      if (r > 1.0) continue;
      Rgb c;
      if (r > 0.965) {
        c = kWall;
      } else if (r > 0.70) {
        c = Mix(kAsphalt, Rgb{52, 52, 58}, far);
        // The racing groove and the lane lines.
        if (std::fabs(r - 0.83) < 0.004) c = Mix(c, kWhite, 0.35);
      } else if (r > 0.66) {
        c = kApron;
      } else {
        continue;  // infield grass
      }
      // The start line across the front straight.
      if (y > cy && std::fabs(x - cx) < 3.0 && r > 0.70 && r <= 0.965) c = kWhite;
      p->Set(x, y, c);
    }
  }
  // A grandstand beyond the far turn.
  for (int y = 214; y < 248; ++y) {
    for (int x = 250; x < 550; ++x) {
      const bool row = ((y - 214) / 4) % 2 == 0;
      p->Set(x, y, row ? Rgb{150, 150, 160} : Rgb{96, 60, 60});
    }
  }
}

std::vector<uint32_t> TrackBackground() {
  Picture p(kScreenWidth, kScreenHeight);
  DrawLandscape(&p, 250);
  DrawOval(&p);
  DrawChequeredBand(&p, kScreenHeight - 24, 12);
  return p.px;
}

// The general background: sky and ground with a chequered flag waving across the middle.
std::vector<uint32_t> GeneralBackground() {
  Picture p(kScreenWidth, kScreenHeight);
  DrawLandscape(&p, 330);
  for (int y = 150; y < 330; ++y) {
    for (int x = 160; x < 640; ++x) {
      const double wave = 14.0 * std::sin((x - 160) * 0.02);
      const double fy = y - 150 + wave;
      if (fy < 0 || fy >= 150) continue;
      const double shade = 0.85 + 0.15 * std::cos((x - 160) * 0.02);
      const bool dark = ((x - 160) / 30 + int(fy) / 30) % 2 == 0;
      const Rgb c = dark ? kBlack : kWhite;
      p.Set(x, y, Rgb{c.r * shade, c.g * shade, c.b * shade});
    }
  }
  DrawChequeredBand(&p, kScreenHeight - 24, 12);
  return p.px;
}

// Frame n of the turning wheel: tyre, rim and five spokes, turned by n/8 of a spoke's
// pitch, with smooth edges in the alpha channel (4 x 4 samples per pixel).
std::vector<uint32_t> WheelFrame(int n) {
  std::vector<uint32_t> px(size_t(kFrameSide) * kFrameSide);
  const double centre = kFrameSide / 2.0;
  const double turn = n * (2.0 * kPi / 5.0) / kFrameCount;
  for (int y = 0; y < kFrameSide; ++y) {
    for (int x = 0; x < kFrameSide; ++x) {
      double cover = 0.0, r = 0.0, g = 0.0, b = 0.0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const double dx = x + (sx + 0.5) / 4.0 - centre, dy = y + (sy + 0.5) / 4.0 - centre;
          const double d = std::sqrt(dx * dx + dy * dy);
          Rgb c;
          if (d > 30.0) continue;
          if (d > 21.0) {
            c = Rgb{34, 34, 36};  // tyre
          } else if (d > 18.0 || d < 5.0) {
            c = Rgb{196, 196, 204};  // rim edge and hub
          } else {
            const double a = std::atan2(dy, dx) - turn;
            const double spoke = std::fabs(std::remainder(a, 2.0 * kPi / 5.0));
            if (spoke * d > 3.0) continue;  // between the spokes: see-through
            c = Rgb{170, 170, 180};
          }
          cover += 1.0 / 16.0;
          r += c.r / 16.0;
          g += c.g / 16.0;
          b += c.b / 16.0;
        }
      }
      px[size_t(y) * kFrameSide + size_t(x)] =
          cover > 0.0 ? Pack(Rgb{r / cover, g / cover, b / cover}, cover) : 0u;
    }
  }
  return px;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) {
    std::fprintf(stderr, "vortrek_gen: could not encode %s\n", path.c_str());
    return false;
  }
  return GenWriteFile(path, std::string(bytes.begin(), bytes.end()));
}

bool WriteLoadingScreens(GenContext& ctx) {
  if (!WriteBytes(ctx.Path("Load.jpg"), WriteJpeg(kScreenWidth, kScreenHeight, GeneralBackground())) ||
      !WriteBytes(ctx.Path("Tracks/Oval/Oval_Load.jpg"),
                  WriteJpeg(kScreenWidth, kScreenHeight, TrackBackground()))) {
    return false;
  }
  MasWriter archive;
  for (int n = 0; n < kFrameCount; ++n) {
    char name[32];
    std::snprintf(name, sizeof(name), "VMLOAD%04d.TGA", n);
    archive.AddCompressed(name, WriteTga32(kFrameSide, kFrameSide, WheelFrame(n)));
  }
  return archive.WriteFile(ctx.Path("VMLOAD.MAS"));
}

}  // namespace

VORTREK_GEN_STEP("loading_screens", 40, WriteLoadingScreens);
