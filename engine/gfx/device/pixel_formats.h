// The engine's pixel-format numbers and their mapping to and from the graphics layer's
// formats.
#pragma once

#include "platform/gpu/gpu_types.h"

namespace pixel_format {
constexpr int kNone = 0;
constexpr int k4444 = 3;     // A4R4G4B4, alpha in the top nibble
constexpr int kPalette = 4;  // 8-bit palette: expanded when decoded, never a surface
constexpr int k1555 = 5;     // A1R5G5B5, alpha in the top bit (X1R5G5B5 reads the same)
constexpr int k565 = 6;      // R5G6B5
constexpr int kRgb = 7;      // 24-bit colour without alpha (R8G8B8, or X8R8G8B8 in memory)
constexpr int kArgb = 8;     // A8R8G8B8
constexpr int kDxt1 = 9;     // 9 to 13: DXT1 to DXT5
constexpr int kDxt5 = 13;
}  // namespace pixel_format

// A layer format's bits per pixel (1 for block formats) and engine format; either output
// may be null. Formats the engine has no number for give 0 and 0.
void LookupPixelFormat(gpu::Format format, int* bits, int* engineFormat);

// An engine format at a depth (0 = any) as a layer format. Depth 32 maps only format 8,
// 24 only format 7, 16 formats 3, 5 and 6, 8 format 4; formats 9 to 13 map at any depth.
// Any other combination leaves *out untouched.
void ConvertPixelFormat(int engineFormat, int depth, gpu::Format* out);

// The format in which the engine makes device textures of an engine format: as the table
// above at any depth, except that format 7 is held in 32 bits (X8R8G8B8), as every
// surface of format 7 is.
gpu::Format DeviceTextureFormat(int engineFormat);
