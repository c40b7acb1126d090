// Screenshots: a rectangle of a texture (VidMan passes the back buffer) written as a 24-bit
// BMP, bottom row first, in blue, green, red order.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/util/byte_io.h"
#include "engine/util/safe_snprintf.h"
#include "platform/os/os_path.h"

namespace {

constexpr uint32_t kHeadersSize = 14 + 40;
constexpr uint32_t kPixelsPerMetre = 3700;
// Numbers tried past files already present before giving up.
constexpr int kMaxScreenshotNumber = 100000;

// Counts through the run; files left by earlier runs are skipped, never overwritten.
int g_screenshotCounter = 0;

}  // namespace

void Texture::ResetScreenshotCounter() { g_screenshotCounter = 0; }

int Texture::SaveScreenshot(int x, int y, int width, int height, const char* folder) {
  if (width < 1 || height < 1) return -1;
  const char* prefix = folder != nullptr ? folder : "";
  char name[1024];
  int number = g_screenshotCounter;
  for (;; ++number) {
    SafeSnprintf(name, sizeof(name) - 1, "%sGRAB_%.3d.BMP", prefix, number);
    if (number >= kMaxScreenshotNumber || !os::FileExists(name)) break;
  }
  g_screenshotCounter = number + 1;
  FILE* f = os::OpenFile(name, "wb");
  if (f == nullptr) {
    EngineCore::ReportError(EngineCore::kError, "Error opening bitmap file %s", name);
    return -1;
  }

  const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  ByteWriter w;
  w.U8('B');
  w.U8('M');
  w.U32(kHeadersSize + rowBytes * static_cast<uint32_t>(height));
  w.U16(0);
  w.U16(0);
  w.U32(kHeadersSize);
  w.U32(40);
  w.I32(width);
  w.I32(height);
  w.U16(1);
  w.U16(24);
  w.U32(0);  // no compression
  w.U32(0);  // image size
  w.U32(kPixelsPerMetre);
  w.U32(kPixelsPerMetre);
  w.U32(0);
  w.U32(0);

  // The rectangle through a device copy into a surface of the texture's own layout.
  gpu::PixelImage pixels;
  if (TextureDevice::Global().ReadBack(this, x, y, width, height, gpu::Format::kUnknown, &pixels) != 0) {
    std::fclose(f);
    os::RemoveFile(name);
    EngineCore::ReportError(EngineCore::kError, "Error allocating temp surface memory");
    return -1;
  }
  // Each pixel to blue, green, red by the engine format; formats without a rule stay black.
  std::vector<uint8_t> rows(size_t(rowBytes) * height, 0);
  for (int row = 0; row < height; ++row) {
    const uint8_t* s = pixels.bytes.data() + size_t(row) * pixels.pitch;
    uint8_t* o = rows.data() + size_t(row) * rowBytes;
    for (int col = 0; col < width; ++col, o += 3) {
      switch (format_) {
        case kFormat1555: {
          const uint32_t v = uint32_t(s[col * 2]) | uint32_t(s[col * 2 + 1]) << 8;
          o[0] = static_cast<uint8_t>(v << 3);
          o[1] = static_cast<uint8_t>((v >> 2) & 0xF8);
          o[2] = static_cast<uint8_t>((v >> 7) & 0xF8);
          break;
        }
        case kFormat565: {
          const uint32_t v = uint32_t(s[col * 2]) | uint32_t(s[col * 2 + 1]) << 8;
          o[0] = static_cast<uint8_t>(v << 3);
          o[1] = static_cast<uint8_t>((v >> 3) & 0xFC);
          o[2] = static_cast<uint8_t>((v >> 8) & 0xF8);
          break;
        }
        case kFormatRgb:  // held in 32 bits like format 8
        case kFormatArgb:
          o[0] = s[col * 4];
          o[1] = s[col * 4 + 1];
          o[2] = s[col * 4 + 2];
          break;
        default:
          break;
      }
    }
  }
  for (int row = height - 1; row >= 0; --row) w.Raw(rows.data() + size_t(row) * rowBytes, rowBytes);
  // A full disk or the file-size limit shows as a short write or a failed close: the
  // partial picture is removed, so no damaged file is left behind.
  const bool written = std::fwrite(w.Bytes().data(), 1, w.Size(), f) == w.Size();
  const int writeError = errno;
  if (std::fclose(f) != 0 || !written) {
    const int error = written ? errno : writeError;
    os::RemoveFile(name);
    EngineCore::ReportError(EngineCore::kError, "Error writing bitmap file %s: %s", name, std::strerror(error));
    return -1;
  }
  return 0;
}
