// The one operation of the graphics device that archive reading needs: filling a texture
// from a picture file already in memory. The device registers itself with the engine core;
// without it, texture loads from archives stop after the lookup.
#pragma once

#include <cstddef>
#include <cstdint>

class Texture;

class TextureMemoryLoader {
 public:
  virtual ~TextureMemoryLoader() = default;
  // Decodes `size` bytes of a picture file (BMP, TGA, DDS, ...) into `texture`.
  // 0 on success; any other value is a failure.
  virtual int LoadTextureFromMemory(Texture* texture, const uint8_t* data, size_t size,
                                    const char* name) = 0;
};
