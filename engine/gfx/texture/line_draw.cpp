// Solid lines on textures: render textures hand their segments to the device's line drawing
// (clipped to the display mode); other textures are locked and rasterised here with integer
// Bresenham lines, every segment clipped to the texture's pixels first.
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"

int ClipSegment(LineSegment* s, float minX, float minY, float maxX, float maxY) {
  // Planes x >= minX, x <= maxX, y >= minY, y <= maxY; a point is inside where the plane's
  // value is at most 0.
  for (int plane = 0; plane < 4; ++plane) {
    auto value = [&](float x, float y) {
      switch (plane) {
        case 0: return minX - x;
        case 1: return x - maxX;
        case 2: return minY - y;
        default: return y - maxY;
      }
    };
    const float p1 = value(s->x1, s->y1), p2 = value(s->x2, s->y2);
    if (p1 <= 0 && p2 <= 0) continue;
    if (p1 > 0 && p2 > 0) return 0;
    const float t = -p1 / (p2 - p1);
    const float x = s->x1 + t * (s->x2 - s->x1), y = s->y1 + t * (s->y2 - s->y1);
    if (p1 > 0) {
      s->x1 = x, s->y1 = y;
    } else {
      s->x2 = x, s->y2 = y;
    }
  }
  return 2;
}

namespace {

template <class Pixel>
void Rasterise(Pixel* base, int pitch, int x1, int y1, int x2, int y2, Pixel color) {
  const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  if (dx >= dy) {
    // Step along x from the left end, deciding y.
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
    const int yStep = y2 >= y1 ? 1 : -1;
    int error = 2 * dy - dx, y = y1;
    for (int x = x1; x <= x2; ++x) {
      base[static_cast<ptrdiff_t>(y) * pitch + x] = color;
      if (error > 0) {
        y += yStep;
        error -= 2 * dx;
      }
      error += 2 * dy;
    }
  } else {
    // Step along y from the top end, deciding x.
    if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
    const int xStep = x2 >= x1 ? 1 : -1;
    int error = 2 * dx - dy, x = x1;
    for (int y = y1; y <= y2; ++y) {
      base[static_cast<ptrdiff_t>(y) * pitch + x] = color;
      if (error > 0) {
        x += xStep;
        error -= 2 * dy;
      }
      error += 2 * dx;
    }
  }
}

int Clamp(long v, int hi) { return v < 0 ? 0 : v > hi ? hi : static_cast<int>(v); }

}  // namespace

void DrawLineSegments(Texture* texture, const LineSegment* segments, uint32_t color, int count) {
  const int format = texture->Format();
  if (segments == nullptr || count < 1 || format < Texture::kFormat1555 || format > Texture::kFormatArgb) return;
  const int w = texture->Width(), h = texture->Height();
  if (w < 1 || h < 1) return;
  uint8_t* bits = texture->Lock(0, 0);
  if (bits == nullptr) return;
  const bool sixteen = texture->BitsPerPixel() == 16;
  uint32_t pixel = color;
  if (format == Texture::kFormat565) {
    pixel = ((color >> 8) & 0xF800) | ((color >> 5) & 0x07E0) | ((color >> 3) & 0x001F);
  } else if (format == Texture::kFormat1555) {
    pixel = ((color >> 9) & 0x7C00) | ((color >> 6) & 0x03E0) | ((color >> 3) & 0x001F);
  }
  for (int i = 0; i < count; ++i) {
    LineSegment s = segments[i];
    if (!std::isfinite(s.x1) || !std::isfinite(s.y1) || !std::isfinite(s.x2) || !std::isfinite(s.y2)) continue;
    // Clipped to the area whose points round into the texture.
    if (ClipSegment(&s, -0.5f, -0.5f, static_cast<float>(w) - 0.5f, static_cast<float>(h) - 0.5f) == 0) continue;
    const int x1 = Clamp(std::lround(s.x1), w - 1), y1 = Clamp(std::lround(s.y1), h - 1);
    const int x2 = Clamp(std::lround(s.x2), w - 1), y2 = Clamp(std::lround(s.y2), h - 1);
    if (sixteen) {
      Rasterise(reinterpret_cast<uint16_t*>(bits), texture->Pitch() / 2, x1, y1, x2, y2, static_cast<uint16_t>(pixel));
    } else {
      Rasterise(reinterpret_cast<uint32_t*>(bits), texture->Pitch() / 4, x1, y1, x2, y2, pixel);
    }
  }
  texture->Unlock(0);
}

void Texture::DrawLines(const LineSegment* segments, uint32_t color, int count) {
  if (segments == nullptr || count < 1) return;
  if (!(flags_ & kRenderTexture)) {
    DrawLineSegments(this, segments, color, count);
    flags_ &= ~kNotWritten;
    return;
  }
  // Render textures: the visible parts of the segments, clipped to the display mode.
  TextureDevice& device = TextureDevice::Global();
  const float modeW = static_cast<float>(device.ModeWidth() != 0 ? device.ModeWidth() : static_cast<uint32_t>(width_));
  const float modeH = static_cast<float>(device.ModeHeight() != 0 ? device.ModeHeight() : static_cast<uint32_t>(height_));
  std::vector<LineSegment> visible;
  for (int i = 0; i < count; ++i) {
    LineSegment s = segments[i];
    if (ClipSegment(&s, 0.0f, 0.0f, modeW, modeH) != 0) visible.push_back(s);
  }
  if (!visible.empty() && device.GetLineDrawer()) {
    device.GetLineDrawer()(this, visible.data(), static_cast<int>(visible.size()), color);
  }
}
