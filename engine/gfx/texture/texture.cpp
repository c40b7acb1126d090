// Texture objects: formats, creation, loading through a staging copy and "_MIPnn" chains,
// file lookup, rectangle copies and fills, pixel read-back.
#include "engine/gfx/texture/texture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/core/engine_names.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/util/safe_snprintf.h"
#include "platform/os/os_path.h"

// Carries one picture through its life: choosing a format, reading bytes from disk or an archive,
// and copying, filling and reading back pixels, with the device work passed to TextureDevice. Load
// decodes into a temporary staging texture and copies that into each kind of object the flags ask
// for, so the file's size and format need not match the texture's. The kind bits in flags_ decide
// what is made and where pixels go, so they must be set before ReadFile. Free clears them, and the
// destructor calls Free while any device object is held.
Texture::~Texture() {
  if (imageSurface || renderSurface || systemTexture || deviceTexture || depthSurface) Free();
}

// The frame's fields are unsigned, so a negative size becomes 0 instead of wrapping (-1 would turn
// into 4294967295).
void Texture::SyncFrame() {
  width = static_cast<uint32_t>(width_ > 0 ? width_ : 0);
  height = static_cast<uint32_t>(height_ > 0 ? height_ : 0);
  format = format_;
  levels = static_cast<uint32_t>(mipLevels_ > 0 ? mipLevels_ : 1);
}

int Texture::FormatBits(int format) {
  switch (format) {
    case 1:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13: return 1;
    case 2: return 2;
    case kFormat4444:
    case kFormat1555:
    case kFormat565: return 16;
    case kFormatPalette: return 8;
    case kFormatRgb: return 24;
    case kFormatArgb: return 32;
    default: return 0;
  }
}

// A format without a bit depth is stored as 255 and still returns 0; the failure comes later, when
// CreateSurface needs a layer format for it. Only a missing display format returns -1, leaving the
// old format in place.
int Texture::SetFormat(int format, uint32_t flags) {
  if (format == 0 && !(flags & kFormatFromFlags)) {
    format = TextureDevice::Global().DisplayFormat();
    if (format == kFormatUndefined) {
      EngineCore::ReportError(EngineCore::kError, "Undefined video format");
      return -1;
    }
  }
  bitsPerPixel_ = FormatBits(format);
  format_ = bitsPerPixel_ == 0 ? kFormatUndefined : format;
  return 0;
}

// CreateSurface reads size, format and flags from the texture, so they are stored first.
// kRenderTexture lies outside kKindMask: without a kind bit beside it, nothing is made.
int Texture::Init(int width, int height, int format, int mipLevels, uint32_t flags) {
  if (SetFormat(format, flags) != 0) return -1;
  width_ = width;
  height_ = height;
  flags_ = flags;
  mipLevels_ = mipLevels;
  if ((flags & kKindMask) == 0) return 0;
  return TextureDevice::Global().CreateSurface(this, mipLevels);
}

namespace {

// "<stem>_MIPnn<ext>": the name without its extension (from the last '.'), the level, the
// extension.
std::string MipFileName(const char* name, int level) {
  const std::string full(name);
  const size_t dot = full.find_last_of('.');
  const size_t slash = full.find_last_of("\\/");
  // A dot counts only after the last slash: "maps.v2/wall" at level 1 gives "maps.v2/wall_MIP01",
  // while "wall.tga" at level 3 gives "wall_MIP03.tga".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? full.substr(0, dot) : full;
  const std::string extension = hasExtension ? full.substr(dot) : std::string();
  char number[16];
  SafeSnprintf(number, sizeof(number) - 1, "_MIP%.2d", level);
  return stem + number + extension;
}

}  // namespace

int Texture::Load(const char* name, int width, int height, int format, uint32_t flags) {
  if ((flags & kKindMask) == 0) return 0;
  TextureDevice& device = TextureDevice::Global();
  // Staging needs the key bits and the key colour because LoadImage applies the key while
  // decoding, taking both from the texture it fills.
  const uint32_t keyFlags = flags & (kColorKeyed | kNoColorKey);
  Texture staging;
  staging.flags_ = keyFlags;
  staging.colorKey_ = colorKey_;
  uint32_t stagingKind = kImageSurface;
  if (!(flags & kMipFiles)) {
    staging.width_ = width;
    staging.height_ = height;
    staging.flags_ |= kImageSurface;
    // ReadFile replaces this size with the file's own. Under kNoFileRead staging stays empty and
    // only lends its size, so a width or height of 0 then fails in CreateSurface.
    if (!(flags & kNoFileRead) && staging.ReadFile(name) != 0) return -1;
  } else {
    // Every level from its own file, gathered in a system-memory texture that holds levels.
    Texture picture;
    picture.flags_ = keyFlags | kImageSurface;
    picture.colorKey_ = colorKey_;
    if (picture.ReadFile(name) != 0) return -1;
    if (staging.Init(picture.width_, picture.height_, picture.format_, mipLevels_,
                     keyFlags | kSystemTexture | kFormatFromFlags) != 0 ||
        device.CopySurface(&picture, &staging, 0) != 0) {
      return -1;
    }
    stagingKind = kSystemTexture;
    for (int level = 1; level < mipLevels_; ++level) {
      const std::string levelName = MipFileName(name, level);
      // CreateSurface skips handles already set, so without Free the next, smaller picture would
      // land in the previous level's surface. Free also clears flags_, hence the kind is set
      // again.
      picture.Free();
      picture.flags_ = keyFlags | kImageSurface;
      picture.colorKey_ = colorKey_;
      if (picture.ReadFile(levelName.c_str()) != 0 || device.CopySurface(&picture, &staging, level) != 0) return -1;
    }
  }
  // Staging already holds the colour, and from here the flags alone choose the copy's key. A later
  // Load with kColorKeyed uses the default key unless SetColorKey is called again.
  if (flags & kColorKeyed) colorKey_ = 0;
  int finalFormat = format;
  if (staging.format_ == kFormatArgb) {
    flags |= kNoColorKey;
    finalFormat = kFormatArgb;
  }
  if (SetFormat(finalFormat, flags) != 0) return -1;
  width_ = width != 0 ? width : staging.width_;
  height_ = height != 0 ? height : staging.height_;
  flags_ = flags;
  // The local flags are tested because CopyTexture can change flags_ on the way. A failure leaves
  // the kinds made so far in place until Free.
  for (uint32_t kind : {kImageSurface, kRenderSurface, kSystemTexture, kVideoTexture}) {
    if (!(flags & kind)) continue;
    if (device.CopyTexture(&staging, stagingKind, this, kind, flags & kNoFileRead) != 0) return -1;
  }
  return 0;
}

// Passing level 0 makes LoadImage take over the file's size, depth and format. A missing file is
// -2 from the lookup but leaves here as -1.
int Texture::ReadFile(const char* name) {
  TextureDevice& device = TextureDevice::Global();
  if (!device.Ready()) return -1;
  std::vector<uint8_t> data;
  size_t size = 0;
  const int r = ReadFileToMemory(name, &data, &size);
  if (r == EngineCore::kErrorNotFound) {
    EngineCore::ReportError(EngineCore::kError, "Could not locate bitmap file %s", name != nullptr ? name : "");
    return -1;
  }
  if (r != 0) return -1;
  return device.LoadImage(data.data(), size, this, flags_ & kKindMask, 0, name);
}

int Texture::ReadFileToMemory(const char* name, std::vector<uint8_t>* data, size_t* size) {
  const char* shown = name != nullptr ? name : "";
  if (data == nullptr) {
    EngineCore::ReportError(EngineCore::kError, "Invalid mem file pointer for %s", shown);
    return -1;
  }
  if (size == nullptr) {
    EngineCore::ReportError(EngineCore::kError, "Invalid file size for %s", shown);
    return -1;
  }
  ResourceLocation where;
  // The null test must come before strlen. The temporary upper-case string lives until the whole
  // condition is evaluated, so its c_str() stays valid during FindResource.
  if (name == nullptr || std::strlen(name) > kMaxNameLength || !EngineCore::FindResource(EngineUpper(name).c_str(), &where)) {
    EngineCore::ReportError(EngineCore::kErrorNotFound, "Could not locate bitmap file %s", shown);
    return EngineCore::kErrorNotFound;
  }
  data->clear();
  if (where.archive != nullptr) {
    if (where.archive->ReadCurrentEntry(data) != 0) return -1;
  } else {
    FILE* f = os::OpenFile(where.diskPath.c_str(), "rb");
    if (f == nullptr) {
      EngineCore::ReportError(EngineCore::kErrorNotFound, "Error opening bitmap file %s", shown);
      return EngineCore::kErrorNotFound;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) data->insert(data->end(), buffer, buffer + n);
    // fread returns 0 both at the end and on an error; ferror tells them apart and must be asked
    // before fclose.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
      EngineCore::ReportError(EngineCore::kError, "Error opening bitmap file %s", shown);
      return -1;
    }
  }
  *size = data->size();
  return 0;
}

int Texture::GetImageInfo(const char* name, int* width, int* height, int* depth, int* format,
                          std::vector<uint8_t>* data, size_t* size) {
  std::vector<uint8_t> bytes;
  size_t n = 0;
  gpu::ImageInfo info;
  int w = 0, h = 0, f = 0;
  if (ReadFileToMemory(name, &bytes, &n) != 0 ||
      TextureDevice::Global().GetImageInfo(bytes.data(), n, &w, &h, &f, nullptr, &info, name) != 0) {
    Free();
    return -1;
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  if (depth != nullptr) *depth = static_cast<int>(gpu::FormatBits(info.format));
  if (format != nullptr) *format = f;
  if (size != nullptr) *size = n;
  if (data != nullptr) data->swap(bytes);
  return 0;
}

int Texture::Free() {
  int result = 0;
  // Even when releasing fails, the fields below are reset. colorKey_, depth_ and mipLevels_ are
  // not touched and carry over to the texture's next use.
  if (TextureDevice::Global().ReleaseSurface(this) != 0) {
    EngineCore::ReportError(EngineCore::kError, "Error deallocating DX surface memory");
    result = -1;
  }
  word0_ = word1_ = 0;
  flags_ = 0;
  width_ = height_ = 0;
  format_ = kFormat565;
  bitsPerPixel_ = FormatBits(kFormat565);
  pitch_ = 0;
  SyncFrame();
  TextureFrame::flags = 0;
  useCount = 0;
  pixelCopy.clear();
  pixelCopy.shrink_to_fit();
  return result;
}

uint8_t* Texture::Lock(int level, uint32_t flags) { return TextureDevice::Global().LockSurface(this, level, flags); }

void Texture::Unlock(int level) { TextureDevice::Global().UnlockSurface(this, level); }

// On a texture 64 pixels wide, x -5 with width 20 becomes 0 and 15, and x 60 with width 10 keeps
// 4. With x 70 the width comes out as -6, so callers test for a positive size.
void Texture::ClipRect(int* x, int* y, int* width, int* height) const {
  if (*x < 0) {
    *width += *x;
    *x = 0;
  }
  if (*y < 0) {
    *height += *y;
    *y = 0;
  }
  if (*x + *width > width_) *width = width_ - *x;
  if (*y + *height > height_) *height = height_ - *y;
  if (*width > width_) *width = width_;
  if (*height > height_) *height = height_;
}

void Texture::CopyRect(int sourceX, int sourceY, Texture* source, int x, int y, int width, int height,
                       uint32_t colorKey) {
  if (source == nullptr) return;
  // Clip to both textures, moving the two corners together.
  if (sourceX < 0) {
    // Both corners shift so that pixels stay paired: source x -3, target x 10 and width 20 become
    // 0, 13 and 17. The target steps below only raise the source corner, so it cannot turn
    // negative again.
    x -= sourceX;
    width += sourceX;
    sourceX = 0;
  }
  if (sourceY < 0) {
    y -= sourceY;
    height += sourceY;
    sourceY = 0;
  }
  if (x < 0) {
    sourceX -= x;
    width += x;
    x = 0;
  }
  if (y < 0) {
    sourceY -= y;
    height += y;
    y = 0;
  }
  width = std::min({width, source->width_ - sourceX, width_ - x});
  height = std::min({height, source->height_ - sourceY, height_ - y});
  if (width > 0 && height > 0) {
    TextureDevice::Global().CopyRect(source, sourceX, sourceY, this, x, y, width, height, colorKey);
  }
  source->flags_ &= ~kNotWritten;
}

// Nothing is scaled: width 0.25 of a 64-pixel source copies 16 pixels whatever this texture's
// size. Only the sign of `pixels` matters.
void Texture::CopyRectRelative(float sourceX, float sourceY, Texture* source, float x, float y, float width,
                               float height, uint32_t colorKey, float pixels) {
  if (source == nullptr) return;
  if (pixels < 0) {
    CopyRect(static_cast<int>(sourceX), static_cast<int>(sourceY), source, static_cast<int>(x), static_cast<int>(y),
             static_cast<int>(width), static_cast<int>(height), colorKey);
    return;
  }
  // Source corner in the source's size, target corner in this texture's, the extent in the
  // source's (the rectangle being copied).
  CopyRect(static_cast<int>(sourceX * source->width_), static_cast<int>(sourceY * source->height_), source,
           static_cast<int>(x * width_), static_cast<int>(y * height_), static_cast<int>(width * source->width_),
           static_cast<int>(height * source->height_), colorKey);
}

void Texture::FillRect(int x, int y, int width, int height, uint32_t color) {
  ClipRect(&x, &y, &width, &height);
  if (width > 0 && height > 0) TextureDevice::Global().FillRect(this, x, y, width, height, color);
  flags_ &= ~kNotWritten;
}

void Texture::DrawRects(const TextureRect* rects, uint32_t color, int count) {
  if (rects == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const TextureRect& r = rects[i];
    // Both corners belong to the rectangle, hence the + 1 below: (7, 3) and (4, 3) give left 4,
    // width 4 and height 1.
    const int left = std::min(r.x0, r.x1);
    const int top = std::min(r.y0, r.y1);
    // Computed wide: corners at opposite ends of the int range must not overflow.
    const int64_t width = int64_t(std::max(r.x0, r.x1)) - left + 1;
    const int64_t height = int64_t(std::max(r.y0, r.y1)) - top + 1;
    FillRect(left, top, int(std::min<int64_t>(width, INT32_MAX)), int(std::min<int64_t>(height, INT32_MAX)), color);
  }
}

// Position and size are truncated separately, so neighbours can leave a gap: on a width of 6, x
// 0.25 with width 0.25 fills only pixel 1, and x 0.5 starts at 3.
void Texture::FillRectRelative(float x, float y, float width, float height, uint32_t color) {
  FillRect(static_cast<int>(x * width_), static_cast<int>(y * height_), static_cast<int>(width * width_),
           static_cast<int>(height * height_), color);
}

int Texture::ReadPixel(int x, int y, uint32_t* color) {
  if (color == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
  gpu::PixelImage pixel;
  // ReadBack fetches the whole level even for one pixel, so reading many pixels this way is
  // costly. The bytes lie blue first: 0x80FF4020 is stored as 20 40 FF 80.
  if (TextureDevice::Global().ReadBack(this, x, y, 1, 1, gpu::Format::kA8R8G8B8, &pixel) != 0) return -1;
  *color = uint32_t(pixel.bytes[0]) | uint32_t(pixel.bytes[1]) << 8 | uint32_t(pixel.bytes[2]) << 16 |
           uint32_t(pixel.bytes[3]) << 24;
  return 0;
}
