// The front end's five mouse cursors, "Cursor00.cur" to "Cursor04.cur" in the options
// folder: an arrow, a pointing hand, an hourglass, a text beam and a crosshair, drawn here
// and stored at 32, 8, 4, 1 and 24 bits so the installation carries every common depth.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/cursor_writer.h"

namespace {

constexpr int kSide = 32;
constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kAmber = 0xFFE0A020;

struct Canvas {
  std::vector<uint32_t> px = std::vector<uint32_t>(kSide * kSide, kClear);
  void Set(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < kSide && y < kSide) px[y * kSide + x] = c;
  }
  uint32_t Get(int x, int y) const {
    return (x >= 0 && y >= 0 && x < kSide && y < kSide) ? px[y * kSide + x] : kClear;
  }
  void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y, c);
  }
  // A one-pixel black outline around every drawn pixel, so the cursor shows on any
  // background.
  void Outline() {
    Canvas out = *this;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        if (Get(x, y) != kClear) continue;
        bool edge = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (Get(x + dx, y + dy) != kClear && Get(x + dx, y + dy) != kBlack) edge = true;
        if (edge) out.Set(x, y, kBlack);
      }
    *this = out;
  }
};

Canvas DrawArrow() {
  Canvas c;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x <= y * 10 / 16; ++x) c.Set(x + 1, y + 1, kWhite);
  c.Fill(5, 15, 7, 21, kWhite);  // tail
  c.Outline();
  return c;
}

Canvas DrawHand() {
  Canvas c;
  c.Fill(6, 1, 8, 12, kWhite);    // pointing finger
  c.Fill(9, 7, 17, 12, kWhite);   // folded fingers
  c.Fill(3, 10, 5, 14, kWhite);   // thumb
  c.Fill(4, 12, 17, 20, kWhite);  // palm
  c.Outline();
  return c;
}

Canvas DrawHourglass() {
  Canvas c;
  c.Fill(7, 2, 24, 4, kBlack);
  c.Fill(7, 27, 24, 29, kBlack);
  for (int y = 5; y < 27; ++y) {
    const int half = y < 16 ? 16 - y : y - 15;
    const int inset = 8 - (half * 8) / 11;
    for (int x = 8 + inset; x <= 23 - inset; ++x) {
      const bool sand = (y < 16 && y > 9) || y > 21;
      c.Set(x, y, sand ? kAmber : kWhite);
    }
  }
  c.Outline();
  return c;
}

Canvas DrawTextBeam() {
  Canvas c;
  c.Fill(13, 6, 18, 7, kWhite);
  c.Fill(15, 6, 16, 25, kWhite);
  c.Fill(13, 24, 18, 25, kWhite);
  c.Outline();
  return c;
}

Canvas DrawCrosshair() {
  Canvas c;
  c.Fill(15, 2, 16, 12, kWhite);
  c.Fill(15, 19, 16, 29, kWhite);
  c.Fill(2, 15, 12, 16, kWhite);
  c.Fill(19, 15, 29, 16, kWhite);
  c.Outline();
  return c;
}

// Turns a drawing into a cursor of the given depth: transparent pixels set the AND mask
// over black, drawn pixels come from the palette (paletted depths) or directly.
CursorBitmapDesc ToSpec(const Canvas& canvas, int bits, int hotX, int hotY) {
  CursorBitmapDesc image;
  image.width = kSide;
  image.height = kSide;
  image.bits = bits;
  image.hotX = hotX;
  image.hotY = hotY;
  image.mask.resize(canvas.px.size());
  image.pixels.resize(canvas.px.size());
  if (bits <= 8) image.palette = {kBlack, kWhite, kAmber};
  if (bits == 1) image.palette = {kBlack, kWhite};
  for (size_t i = 0; i < canvas.px.size(); ++i) {
    const uint32_t c = canvas.px[i];
    if (bits == 32) {
      image.pixels[i] = c;  // alpha carries the shape; the mask still marks it
      image.mask[i] = c == kClear;
      continue;
    }
    image.mask[i] = c == kClear;
    if (bits == 24) {
      image.pixels[i] = c == kClear ? 0 : (c & 0x00FFFFFF);
      continue;
    }
    uint32_t index = 0;
    for (size_t p = 0; p < image.palette.size(); ++p)
      if (image.palette[p] == c) index = static_cast<uint32_t>(p);
    image.pixels[i] = c == kClear ? 0 : index;
  }
  return image;
}

bool WriteCursors(GenContext& ctx) {
  const CursorBitmapDesc specs[] = {
      ToSpec(DrawArrow(), 32, 1, 1),
      ToSpec(DrawHand(), 8, 7, 1),
      ToSpec(DrawHourglass(), 4, 15, 15),
      ToSpec(DrawTextBeam(), 1, 15, 15),
      ToSpec(DrawCrosshair(), 24, 15, 15),
  };
  for (int i = 0; i < 5; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "Options/Cursor%02d.cur", i);
    const std::vector<uint8_t> bytes = WriteCursorBitmap(specs[i]);
    if (!GenWriteFile(ctx.Path(name), std::string(bytes.begin(), bytes.end()))) return false;
  }
  return true;
}

}  // namespace

VORTREK_GEN_STEP("cursors", 20, WriteCursors);
