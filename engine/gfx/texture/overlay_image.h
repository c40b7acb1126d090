// OverlayImage: a named, reference-counted texture shared by the 2D layer, the fonts, the
// movies and the materials' texture stages. Images live in one engine-wide list, found by
// base name (after the last "\", upper case); loading a name that is loaded adds a reference
// and releasing the last reference frees the image. The engine core's LoadOverlayImage and
// ReleaseOverlayImage are the front door.
#pragma once

#include <cstdint>

#include "engine/gfx/texture/texture.h"

struct OverlayImage {
  static constexpr uint32_t kKeepFullSize = 0x1;  // no reduction, no size limit
  static constexpr int kMaxBlankSide = 4096;
  static constexpr size_t kNameSize = 64;

  int references = 0;
  uint32_t flags = 0;
  OverlayImage* previous = nullptr;
  OverlayImage* next = nullptr;
  Texture bitmap;
  char name[kNameSize] = {};
  uint32_t userValue = 1;
  int mipLevels = 1;  // wanted levels before loading, the bitmap's after

  // Keeps the base name of a game path (after the last "\" or "/"), upper case, cut to fit.
  void SetName(const char* path);

  // A blank image of a power-of-two size from 1 to 4096 ("Texture %s size not power of 2"
  // otherwise). 0 or -1.
  int CreateBlank(const char* path, int width, int height, int format, uint32_t loadFlags);
  // A picture file (BMP, TGA, PNG, JPEG) fitted to the device and the texture reduction.
  int LoadPicture(const char* path, uint32_t colorKey, uint32_t loadFlags);
  // A DDS file with its own levels. 0 or -1.
  int LoadDds(const char* path, uint32_t colorKey, uint32_t loadFlags);
};

// The engine-wide list of images, in loading order.
namespace overlay_images {
OverlayImage* Head();
int Count();
// The first image whose name equals the base name of `path`, upper-cased; null when none.
OverlayImage* Find(const char* path);
void Append(OverlayImage* image);
void Unlink(OverlayImage* image);
}  // namespace overlay_images

// round(log2(n)) for n >= 1: the level counts the level rule allows.
int RoundedLog2(int n);
