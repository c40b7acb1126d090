// How each graphics-layer format is held in OpenGL: the internal format a texture or
// renderbuffer gets, and the client format and type that move its bytes in and out in the
// layer's own memory layout (so uploads and read-backs need no conversion on our side).
#pragma once

#include <cstdint>

#include "platform/gpu/gl/gl_api.h"
#include "platform/gpu/gpu_types.h"

namespace gpu::gl {

struct FormatInfo {
  Format format = Format::kUnknown;
  GLenum internal = 0;     // 0 = not held in OpenGL
  GLenum client = 0;       // client format for uploads and read-backs
  GLenum type = 0;
  bool compressed = false;
  bool depth = false;
  bool color = false;      // a colour format that can be a texture
};

// The entry for `f`; one with internal == 0 for formats OpenGL does not hold.
const FormatInfo& LookUp(Format f);

// Colour formats in the order the system tests them for render targets.
constexpr Format kColorFormats[] = {Format::kA8R8G8B8, Format::kX8R8G8B8, Format::kR5G6B5,
                                    Format::kX1R5G5B5, Format::kA1R5G5B5, Format::kA4R4G4B4};
constexpr Format kDepthFormats[] = {Format::kD16, Format::kD24X8, Format::kD32};
constexpr Format kBlockFormats[] = {Format::kDxt1, Format::kDxt2, Format::kDxt3, Format::kDxt4,
                                    Format::kDxt5};

}  // namespace gpu::gl
