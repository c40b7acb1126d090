// The format table. Client format and type are chosen so that OpenGL reads and writes the
// bytes exactly as the layer lays them out in memory (little-endian words, highest
// component named first): A8R8G8B8 is the bytes B, G, R, A; A1R5G5B5 a 16-bit word with
// alpha in bit 15, and so on.
#include "platform/gpu/gl/gl_formats.h"

#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace gpu::gl {

namespace {

constexpr FormatInfo Color(Format f, GLenum internal, GLenum client, GLenum type) {
  FormatInfo i;
  i.format = f;
  i.internal = internal;
  i.client = client;
  i.type = type;
  i.color = true;
  return i;
}

constexpr FormatInfo Block(Format f, GLenum internal) {
  FormatInfo i;
  i.format = f;
  i.internal = internal;
  i.compressed = true;
  i.color = true;
  return i;
}

constexpr FormatInfo Depth(Format f, GLenum internal) {
  FormatInfo i;
  i.format = f;
  i.internal = internal;
  i.client = GL_DEPTH_COMPONENT;
  i.type = GL_UNSIGNED_INT;
  i.depth = true;
  return i;
}

// The X formats are held without alpha, so that their alpha reads as 1 both when sampled
// and as a blend destination, whatever the unused bits hold.
const FormatInfo kTable[] = {
    Color(Format::kA8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE),
    Color(Format::kX8R8G8B8, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE),
    Color(Format::kR8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE),
    Color(Format::kR5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5),
    Color(Format::kX1R5G5B5, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV),
    Color(Format::kA1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV),
    Color(Format::kA4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV),
    // DXT2 and DXT4 carry premultiplied colour in the DXT3 and DXT5 block layouts; the
    // colour is sampled as stored.
    Block(Format::kDxt1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT),
    Block(Format::kDxt2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT),
    Block(Format::kDxt3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT),
    Block(Format::kDxt4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT),
    Block(Format::kDxt5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT),
    Depth(Format::kD16, GL_DEPTH_COMPONENT16),
    Depth(Format::kD24X8, GL_DEPTH_COMPONENT24),
    Depth(Format::kD32, GL_DEPTH_COMPONENT32),
};

const FormatInfo kNone{};

}  // namespace

const FormatInfo& LookUp(Format f) {
  for (const FormatInfo& i : kTable) {
    if (i.format == f) return i;
  }
  return kNone;
}

}  // namespace gpu::gl
