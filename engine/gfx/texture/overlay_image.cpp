// Overlay images: the engine-wide list, blank images, and the picture and DDS loaders with
// their level rule, the halving to the device's largest texture and the texture reduction
// (applied here, once, and not again when the device makes the texture).
#include "engine/gfx/texture/overlay_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/core/engine_names.h"
#include "engine/gfx/texture/texture_device.h"

namespace {

// The list is doubly linked through the images' own previous and next fields; head is null while
// it is empty, and only Append and Unlink change count.
struct ImageList {
  OverlayImage* head = nullptr;
  int count = 0;
};

ImageList& List() {
  static ImageList list;
  return list;
}

// Clearing the lowest set bit leaves 0 only for a single-bit number: 64 & 63 is 0, while 96 & 95
// is 64. The n >= 1 test is needed because 0 would pass the bit test.
bool PowerOfTwoSide(int n) { return n >= 1 && n <= OverlayImage::kMaxBlankSide && (n & (n - 1)) == 0; }

constexpr uint32_t kLoadKeyed = Texture::kColorKeyed;        // 0x800
constexpr uint32_t kLoadAlpha = Texture::kRenderTexture;     // 0x40000: wants a format with alpha
constexpr uint32_t kLoadArgb = Texture::kNoColorKey;         // 0x800000
// Tested against the image's own flags, not loadFlags. Its low bit is kKeepFullSize, so an image
// kept at full size is never compressed either.
constexpr uint32_t kNoCompression = 0x8001;                  // image flags that keep pictures uncompressed
constexpr uint32_t kDefaultKeyColor = 0xFF00FF;

// Halves both sides (not below 1) and the wanted levels (not below 1).
void Halve(int* w, int* h, int* levels) {
  *w = std::max(1, *w / 2);
  *h = std::max(1, *h / 2);
  // One level goes with each halving, so the chain still ends at the same smallest size: 256 with
  // 8 levels becomes 128 with 7.
  if (*levels > 1) --*levels;
}

// The level rule: no wanted count, or one above what a side allows, becomes the smaller
// side's count.
int LevelRule(int wanted, int width, int height) {
  // For 256x64 the logs are 8 and 6: a wanted 0 or 7 becomes 6, and a wanted 3 stays. A side of 1
  // has log 0, which the last line lifts to one level.
  const int lw = RoundedLog2(width), lh = RoundedLog2(height);
  if (wanted == 0 || wanted > lw || wanted > lh) wanted = std::min(lw, lh);
  return std::max(wanted, 1);
}

}  // namespace

// Rounds to the nearest power rather than down: 90 gives 6 and 96 gives 7.
int RoundedLog2(int n) { return n <= 1 ? 0 : static_cast<int>(std::lround(std::log2(static_cast<double>(n)))); }

namespace overlay_images {

OverlayImage* Head() { return List().head; }
int Count() { return List().count; }

OverlayImage* Find(const char* path) {
  if (path == nullptr || *path == '\0') return nullptr;
  std::string leaf = EngineUpper(EngineLeafName(path));
  // The same cut as in SetName, so a long name still matches its stored form. Two names alike in
  // their first 63 characters therefore find the same image.
  if (leaf.size() >= OverlayImage::kNameSize) leaf.resize(OverlayImage::kNameSize - 1);
  for (OverlayImage* i = List().head; i != nullptr; i = i->next) {
    if (leaf == i->name) return i;
  }
  return nullptr;
}

// Walks to the last null link, so an empty list needs no special case. The image must not be in
// the list already, because its links are reset first.
void Append(OverlayImage* image) {
  image->next = nullptr;
  image->previous = nullptr;
  OverlayImage** link = &List().head;
  while (*link != nullptr) {
    image->previous = *link;
    link = &(*link)->next;
  }
  *link = image;
  ++List().count;
}

// An image with no previous that is not the head counts as unlisted. Clearing both links at the
// end makes a second call return without lowering count again.
void Unlink(OverlayImage* image) {
  if (image->previous != nullptr) {
    image->previous->next = image->next;
  } else if (List().head == image) {
    List().head = image->next;
  } else {
    return;  // not in the list
  }
  if (image->next != nullptr) image->next->previous = image->previous;
  image->previous = image->next = nullptr;
  --List().count;
}

}  // namespace overlay_images

void OverlayImage::SetName(const char* path) {
  const std::string leaf = EngineUpper(EngineLeafName(path != nullptr ? path : ""));
  const size_t n = std::min(leaf.size(), kNameSize - 1);
  std::memcpy(name, leaf.data(), n);
  name[n] = '\0';
}

// The sides are checked before anything changes, so a refused size leaves the old name. Like the
// two loaders, this neither lists the image nor touches references.
int OverlayImage::CreateBlank(const char* path, int width, int height, int format, uint32_t loadFlags) {
  if (!PowerOfTwoSide(width) || !PowerOfTwoSide(height)) {
    EngineCore::ReportError(EngineCore::kError, "Texture %s size not power of 2", path != nullptr ? path : "");
    return -1;
  }
  SetName(path);
  if (bitmap.Init(width, height, format, mipLevels, loadFlags) != 0) return -1;
  mipLevels = bitmap.MipLevels();
  return 0;
}

int OverlayImage::LoadPicture(const char* path, uint32_t colorKey, uint32_t loadFlags) {
  SetName(path);
  int w = 0, h = 0, depth = 0, fileFormat = 0;
  if (bitmap.GetImageInfo(path, &w, &h, &depth, &fileFormat, nullptr, nullptr) != 0) return -1;
  mipLevels = LevelRule(mipLevels, w, h);

  TextureDevice& device = TextureDevice::Global();
  if (!(flags & kKeepFullSize)) {
    const int maxW = static_cast<int>(device.MaxTextureWidth());
    const int maxH = static_cast<int>(device.MaxTextureHeight());
    bool halved = false;
    // A 4096x1024 picture under a 2048 limit is halved once, to 2048x512. The second condition
    // ends the loop at 1x1, where Halve can shrink no further even if the limit is 0.
    while ((w > maxW || h > maxH) && (w > 1 || h > 1)) {
      Halve(&w, &h, &mipLevels);
      halved = true;
    }
    // The reduction is skipped when the size limit has already halved the picture. Otherwise a
    // reduction of 2 takes 512x256 to 128x64.
    if (!halved) {
      for (int n = EngineCore::TextureReduction(); n > 0; --n) Halve(&w, &h, &mipLevels);
    }
  }

  int format;
  // Uses the sides left after halving, so a picture reduced below 8 on either side stays
  // uncompressed.
  const bool compress = EngineCore::OverlayFormatSwitch() != 0 && device.BlockFormats() &&
                        !(flags & kNoCompression) && w >= 8 && h >= 8;
  // The order decides between flags: kLoadArgb beats compression, and compression beats the keyed
  // and alpha formats.
  if (loadFlags & kLoadArgb) {
    format = Texture::kFormatArgb;
  } else if (compress) {
    format = Texture::kFormatDxt1;
  } else if (loadFlags & kLoadKeyed) {
    format = Texture::kFormat1555;
  } else if (loadFlags & kLoadAlpha) {
    format = Texture::kFormatArgb;
  } else {
    format = device.DisplayFormat();
    if (format == Texture::kFormatUndefined) format = Texture::kFormat565;
  }
  // A key of 0 selects the default, so 0 itself cannot be asked for as a key.
  if (loadFlags & kLoadKeyed) bitmap.SetColorKey(colorKey != 0 ? colorKey : kDefaultKeyColor);
  // Load takes no level count, so the count must be set on the bitmap beforehand; the count it
  // ends up with is read back after.
  bitmap.SetMipLevels(mipLevels);
  if (bitmap.Load(path, w, h, format, loadFlags) != 0) return -1;
  mipLevels = bitmap.MipLevels();
  return 0;
}

int OverlayImage::LoadDds(const char* path, uint32_t colorKey, uint32_t loadFlags) {
  SetName(path);
  std::vector<uint8_t> data;
  size_t size = 0;
  TextureDevice& device = TextureDevice::Global();
  int w = 0, h = 0, format = 0, fileLevels = 0;
  if (bitmap.ReadFileToMemory(path, &data, &size) != 0 ||
      device.GetImageInfo(data.data(), size, &w, &h, &format, &fileLevels, nullptr, path) != 0) {
    return -1;
  }
  mipLevels = LevelRule(mipLevels, w, h);
  if (loadFlags & kLoadKeyed) bitmap.SetColorKey(colorKey != 0 ? colorKey : kDefaultKeyColor);
  // Texture reduction drops whole top levels while both halved sides stay above 2.
  int skip = 0;
  if (!(flags & kKeepFullSize)) {
    // For 16x16 and a reduction of 3, the sides go to 8 and then 4 and stop, since 4 / 2 is not
    // above 2; skip ends at 2.
    for (int n = EngineCore::TextureReduction(); n > 0 && w / 2 > 2 && h / 2 > 2; --n) {
      Halve(&w, &h, &mipLevels);
      ++skip;
    }
  }
  if (bitmap.Init(w, h, format, mipLevels, loadFlags) != 0) return -1;

  // The file's own levels are copied as they are; levels beyond them (or beyond a reduced
  // file) are box-filtered from the level above.
  static constexpr uint32_t kOrder[] = {Texture::kSystemTexture, Texture::kVideoTexture, Texture::kImageSurface,
                                        Texture::kRenderSurface};
  // The first kind in kOrder that the bitmap holds receives the pixels; if it holds none, kind
  // stays 0 and the level loop does not run.
  uint32_t kind = 0;
  for (uint32_t k : kOrder)
    if (bitmap.Flags() & k) {
      kind = k;
      break;
    }
  const int levels = (kind == Texture::kSystemTexture || kind == Texture::kVideoTexture) ? mipLevels : 1;
  gpu::PixelImage above;
  for (int level = 0; level < levels && kind != 0; ++level) {
    const int fileLevel = skip + level;
    gpu::PixelImage picture;
    // With three file levels and skip 1, levels 0 and 1 come from file levels 1 and 2, and level 2
    // is filtered from level 1.
    if (fileLevel < fileLevels) {
      if (gpu::Failed(gpu::DecodeImage(data.data(), size, static_cast<uint32_t>(fileLevel), &picture)) ||
          device.WriteLevel(&bitmap, kind, level, gpu::RegionOf(picture), gpu::ImageFilter::kNone, gpu::kNoColorKey) != 0) {
        return -1;
      }
    } else {
      // Empty only at level 0, when skip has passed every file level; later levels find the
      // previous one here.
      if (above.bytes.empty()) {
        // Reduced past the file's last level: start from it.
        if (gpu::Failed(gpu::DecodeImage(data.data(), size, static_cast<uint32_t>(fileLevels - 1), &above))) return -1;
      }
      picture.format = gpu::Format::kA8R8G8B8;
      // The shift can reach 0 on the shorter side, so it is held at 1: 8x2 at level 2 is 2x1.
      picture.width = std::max(1u, static_cast<uint32_t>(w) >> level);
      picture.height = std::max(1u, static_cast<uint32_t>(h) >> level);
      picture.pitch = gpu::FormatRowBytes(picture.format, picture.width);
      picture.bytes.resize(gpu::FormatLevelBytes(picture.format, picture.width, picture.height));
      if (gpu::LoadPixels(gpu::RegionOf(&picture), gpu::RegionOf(above), gpu::ImageFilter::kBox, gpu::kNoColorKey) != gpu::kOk ||
          device.WriteLevel(&bitmap, kind, level, gpu::RegionOf(picture), gpu::ImageFilter::kNone, gpu::kNoColorKey) != 0) {
        return -1;
      }
    }
    // Moved only after the level is written, to be the source if the next one must be filtered.
    above = std::move(picture);
  }
  mipLevels = std::max(1, bitmap.MipLevels());
  return 0;
}
