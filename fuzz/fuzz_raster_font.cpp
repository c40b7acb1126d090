// Fuzzes the raster font over any font file: the first ten bytes choose the pixel height,
// the weight and styles, three characters and where the first is drawn; the rest is the font
// file. A face that opens has a positive line height, each character's A + B + C is its
// advance and its extent is one line tall, and drawing stays inside a surface allocated to
// its exact size (the sanitizer catches a pixel written outside it).
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/scratch_file.h"
#include "platform/fonts/raster_font.h"

namespace {

constexpr size_t kHeader = 10;
constexpr int kMaxPixelHeight = 96;  // the largest screen font the engine asks for, with room
constexpr int kSurfaceWidth = 40, kSurfaceHeight = 24;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeader) return 0;
  fonts::FaceRequest request;
  request.pixelHeight = 1 + data[0] % kMaxPixelHeight;
  request.weight = (data[1] & 1) != 0 ? 700 : 400;
  request.italic = (data[1] & 2) != 0;
  request.underline = (data[1] & 4) != 0;
  request.strikeOut = (data[1] & 8) != 0;
  const uint32_t codes[3] = {uint32_t(data[2] | data[3] << 8), uint32_t(data[4] | data[5] << 8),
                             uint32_t(data[6] | data[7] << 8)};
  // Anywhere from well before the surface to past its far corner.
  const int x = static_cast<int8_t>(data[8]) / 2, y = static_cast<int8_t>(data[9]) / 4;

  const std::string path = fuzzing::WriteScratchFile("raster_font", ".ttf", data + kHeader, size - kHeader);
  if (path.empty()) return 0;
  std::string error;
  std::unique_ptr<fonts::RasterFont> font = fonts::RasterFont::OpenFile(path, request, &error);
  os::RemoveFile(path.c_str());
  if (font == nullptr) {
    Check(!error.empty());
    return 0;
  }
  Check(font->LineHeight() > 0 && font->LineHeight() == font->Ascent() + font->Descent());

  // Exactly the surface's bytes on the heap: no slack for a write past a row or the end.
  std::unique_ptr<uint8_t[]> bits(new uint8_t[kSurfaceWidth * kSurfaceHeight * 4]());
  const fonts::Surface32 surface{bits.get(), kSurfaceWidth, kSurfaceHeight, kSurfaceWidth * 4};
  int pen = x;
  for (uint32_t code : codes) {
    fonts::CharExtent extent;
    fonts::AbcWidths abc;
    const bool measured = font->Extent(code, &extent);
    if (measured) Check(extent.height == font->LineHeight());
    if (measured && font->Abc(code, &abc)) Check(abc.a + abc.b + abc.c == extent.width && abc.b >= 0);
    font->DrawOpaque(code, pen, y, 0xF0C828, 0x141478, surface);
    pen += extent.width;
  }
  // A surface without pixels takes nothing.
  font->DrawOpaque(codes[0], 0, 0, 0xFFFFFF, 0, fonts::Surface32{});
  return 0;
}
