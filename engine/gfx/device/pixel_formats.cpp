// Engine pixel-format numbers against the graphics layer's formats.
#include "engine/gfx/device/pixel_formats.h"

using gpu::Format;

void LookupPixelFormat(Format format, int* bits, int* engineFormat) {
  int b = 0;
  // These starting values are what an unlisted format reports, as the default case changes
  // nothing.
  int e = pixel_format::kNone;
  switch (format) {
    case Format::kA4R4G4B4: b = 16; e = pixel_format::k4444; break;
    case Format::kA8P8:
    case Format::kP8: b = 8; e = pixel_format::kPalette; break;
    // Both layouts share one number, so converting back yields kA1R5G5B5 even for a surface that
    // began as kX1R5G5B5.
    case Format::kX1R5G5B5:
    case Format::kA1R5G5B5: b = 16; e = pixel_format::k1555; break;
    case Format::kR5G6B5: b = 16; e = pixel_format::k565; break;
    case Format::kR8G8B8: b = 24; e = pixel_format::kRgb; break;
    // Same engine number as kR8G8B8, so only the bit count tells them apart. ConvertPixelFormat
    // has no match for format 7 at depth 32.
    case Format::kX8R8G8B8: b = 32; e = pixel_format::kRgb; break;
    case Format::kA8R8G8B8: b = 32; e = pixel_format::kArgb; break;
    case Format::kDxt1: b = 1; e = 9; break;
    case Format::kDxt2: b = 1; e = 10; break;
    case Format::kDxt3: b = 1; e = 11; break;
    case Format::kDxt4: b = 1; e = 12; break;
    case Format::kDxt5: b = 1; e = 13; break;
    default: break;
  }
  if (bits) *bits = b;
  if (engineFormat) *engineFormat = e;
}

void ConvertPixelFormat(int engineFormat, int depth, Format* out) {
  if (!out) return;
  // The order must follow the engine numbers, since the format is used as an index: 10 - 9 = 1
  // picks kDxt2. This path returns before depth is looked at.
  static const Format kDxt[] = {Format::kDxt1, Format::kDxt2, Format::kDxt3, Format::kDxt4,
                                Format::kDxt5};
  if (engineFormat >= pixel_format::kDxt1 && engineFormat <= pixel_format::kDxt5) {
    *out = kDxt[engineFormat - pixel_format::kDxt1];
    return;
  }
  const bool any = depth == 0;
  switch (engineFormat) {
    case pixel_format::kArgb:
      // A depth that doesn't fit writes nothing, so callers should set *out beforehand to be able
      // to detect it.
      if (any || depth == 32) *out = Format::kA8R8G8B8;
      break;
    case pixel_format::kRgb:
      if (any || depth == 24) *out = Format::kR8G8B8;
      break;
    case pixel_format::k565:
      if (any || depth == 16) *out = Format::kR5G6B5;
      break;
    case pixel_format::k1555:
      if (any || depth == 16) *out = Format::kA1R5G5B5;
      break;
    case pixel_format::k4444:
      if (any || depth == 16) *out = Format::kA4R4G4B4;
      break;
    case pixel_format::kPalette:
      if (any || depth == 8) *out = Format::kP8;
      break;
    default:
      break;
  }
}

Format DeviceTextureFormat(int engineFormat) {
  // Handled first because the conversion below would give the three-byte kR8G8B8 for format 7.
  if (engineFormat == pixel_format::kRgb) return Format::kX8R8G8B8;
  // ConvertPixelFormat leaves f alone for numbers it doesn't map, so format 0, for one, returns
  // kUnknown.
  Format f = Format::kUnknown;
  ConvertPixelFormat(engineFormat, 0, &f);
  return f;
}
