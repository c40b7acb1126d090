// The demo paint shop's catalogue, skins and pictures, drawn by code.
#include "tools/lib/demo_paint_shop.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace demo_paint_shop {

namespace {

constexpr uint32_t kClear = 0x00FFFFFFu;  // transparent white
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kSide = kCompositeSize;

std::string Upper(std::string s) {
  for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return s;
}

std::string PictureName(int model, const char* part) { return Upper(std::string(kModels[model]) + "_" + part + ".TGA"); }

template <typename F>
ArgbPicture Paint(F inside) {
  ArgbPicture p(kSide, kSide, kClear);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) p.At(x, y) = inside(static_cast<int>(x), static_cast<int>(y));
  }
  return p;
}

// The body: white with the model's shading (the Marauder a lighter roof, the Javelin a
// grey sill), so the two models differ under one colour.
ArgbPicture Body(int model) {
  return Paint([model](int, int y) -> uint32_t {
    if (model == 0) return y < 96 ? kWhite : 0xFFE0E0E0u;
    return y > 420 ? 0xFFA0A0A0u : kWhite;
  });
}

// Stripe 1: a wide band (level on the Marauder, slanted on the Javelin); stripe 2: two thin
// bands along it.
ArgbPicture Stripe(int model, int which) {
  return Paint([model, which](int x, int y) -> uint32_t {
    const int centre = model == 0 ? 256 : 160 + x / 3;
    const int d = std::abs(y - centre);
    const bool in = which == 1 ? d < 40 : (d >= 48 && d < 58);
    return in ? kWhite : kClear;
  });
}

// Panel lines: dark half-opaque lines of the doors and the hood, drawn in their own colour.
ArgbPicture Panel(int model) {
  const int door = model == 0 ? 180 : 200;
  return Paint([door](int x, int y) -> uint32_t {
    const bool line = (x == door || x == door + 150 || y == 120 || y == 400) && x > 8 && x < 504 && y > 8 && y < 504;
    return line ? 0xA0000000u : kClear;
  });
}

// Decals in their own colours: a gold star or a red-orange flame, on the hood.
ArgbPicture Decal(int model, int decal) {
  const double cx = model == 0 ? 110.0 : 400.0, cy = 60.0;
  return Paint([=](int x, int y) -> uint32_t {
    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
    const double r = std::hypot(dx, dy);
    if (decal == 0) {
      // A five-pointed star: the radius swings with the angle.
      const double a = std::atan2(dy, dx);
      const double edge = 26.0 + 14.0 * std::cos(5.0 * a);
      return r < edge ? 0xFFFFC820u : kClear;
    }
    // A flame: a teardrop growing upwards, yellow at its heart.
    const double t = (cy + 40.0 - (y + 0.5)) / 80.0;
    if (t < 0.0 || t > 1.0) return kClear;
    const double half = 30.0 * std::sin(3.14159265 * t) * (1.0 - 0.5 * t);
    if (std::abs(dx) >= half) return kClear;
    return std::abs(dx) < half * 0.4 ? 0xFFFFE040u : 0xFFF05010u;
  });
}

// The alpha stamp: opaque paint, the windows half see-through, the corners cut away.
ArgbPicture AlphaStamp() {
  return Paint([](int x, int y) -> uint32_t {
    const bool corner = (x < 24 || x >= 488) && (y < 24 || y >= 488);
    const bool window = x >= 200 && x < 312 && y >= 8 && y < 40;
    const uint32_t alpha = corner ? 0x00u : window ? 0x80u : 0xFFu;
    return alpha << 24 | 0x00FFFFFFu;
  });
}

std::string Colour(int r, int g, int b) {
  char text[48];
  std::snprintf(text, sizeof text, "(%d, %d, %d)", r, g, b);
  return text;
}

}  // namespace

std::string CatalogueText() {
  std::string out = "// Vortrek demo paint shop: the composite's size, the pictures' archive, the lettering\n"
                    "// font and the decals of each car model.\n";
  out += "COMPOSITEIMAGESIZE=" + std::to_string(kCompositeSize) + "\n";
  out += "MASFILE=\"" + std::string(kArchive) + "\"\n\n";
  out += "FONT=\"" + std::string(kFontName) + "\"\n{\n  FILE=\"" + kFontFile + "\"\n}\n\n";
  for (int m = 0; m < kModelCount; ++m) {
    for (int d = 0; d < kDecalCount; ++d) {
      out += "DECAL=\"" + std::string(kDecals[d]) + "\"\n{\n  FILE=\"" + PictureName(m, kDecals[d]) + "\"\n  MODEL=\"" +
             kModels[m] + "\"\n}\n\n";
    }
  }
  return out;
}

std::string SkinText(int model, int style) {
  static const int kLayerColours[2][3][3] = {
      {{200, 30, 30}, {240, 240, 240}, {20, 20, 20}},
      {{30, 60, 200}, {250, 200, 0}, {250, 250, 250}},
  };
  static const char* const kParts[3] = {"BODY", "STRIPE1", "STRIPE2"};
  std::string out = "Skin=\"" + std::string(kStyles[style]) + "\"\n{\n";
  out += "  Model=\"" + std::string(kModels[model]) + "\"\n\n";
  out += "  Style=\"" + std::string(kStyles[style]) + "\"\n\n\n";
  for (int l = 0; l < 3; ++l) {
    const int* c = kLayerColours[style][l];
    out += "  Layer=\"" + PictureName(model, kParts[l]) + "\"\n  {\n    Color=" + Colour(c[0], c[1], c[2]) + "\n  }\n\n";
  }
  // The Classic number lies level on the door; the Lightning one runs up the side.
  const bool turned = style == 1;
  out += "  Word=\"" + std::string(kLettering) + "\"\n  {\n    Font=\"" + kFontName + "\"\n    Color=" +
         (turned ? Colour(20, 20, 20) : Colour(255, 255, 255)) + "\n" +
         (turned ? "    Pos=(0.62, 0.30)\n    Ori=(90.00)\n" : "    Pos=(0.38, 0.38)\n    Ori=(0.00)\n") +
         "    Size=(0.25, 0.22)\n  }\n\n";
  out += "  Decal=\"" + std::string(kDecals[style]) + "\"\n";
  out += "  Stamp=\"" + PictureName(model, "PANEL") + "\"\n";
  out += "  AlphaStamp=\"" + std::string(kAlphaStamp) + "\"\n}\n";
  return out;
}

std::string SkinFileName(int model, int style) { return std::string(kModels[model]) + "_" + kStyles[style] + ".skn"; }
std::string DefaultSkinFileName(int model) { return std::string(kModels[model]) + ".skn"; }

std::vector<NamedPicture> ArchivePictures() {
  std::vector<NamedPicture> out;
  for (int m = 0; m < kModelCount; ++m) {
    out.push_back({PictureName(m, "BODY"), Body(m)});
    out.push_back({PictureName(m, "STRIPE1"), Stripe(m, 1)});
    out.push_back({PictureName(m, "STRIPE2"), Stripe(m, 2)});
    out.push_back({PictureName(m, "PANEL"), Panel(m)});
    for (int d = 0; d < kDecalCount; ++d) out.push_back({PictureName(m, kDecals[d]), Decal(m, d)});
  }
  out.push_back({kAlphaStamp, AlphaStamp()});
  return out;
}

}  // namespace demo_paint_shop
