// TextureDevice: the graphics device's work for textures. It makes, fills, copies, locks and
// releases the device objects behind Texture, and loads pictures into them through the
// picture layer (platform/gpu/image). Whoever makes the graphics device attaches it here
// (with the formats it chose); until then every texture operation that needs a device fails.
// It is also the engine core's loader of pictures kept in MAS archives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/core/texture_memory_loader.h"
#include "engine/gfx/device/graphics_device.h"
#include "platform/gpu/gpu_device.h"
#include "platform/gpu/image/image.h"

class Texture;
struct LineSegment;

class TextureDevice : public TextureMemoryLoader {
 public:
  // The keys of picture loads (0xAARRGGBB): magenta unless the texture says otherwise, and
  // opaque black for the copy into a texture keyed on its own colour.
  static constexpr uint32_t kDefaultKey = 0xFFFF00FF;
  static constexpr uint32_t kKeyedCopyKey = 0xFF000000;
  // Keys of CopyRect: -2 asks for a device copy, 0xFFFFFFFF for no key.
  static constexpr uint32_t kDeviceCopyKey = 0xFFFFFFFE;
  static constexpr uint32_t kNoCopyKey = 0xFFFFFFFF;
  static constexpr uint32_t kLockReadOnly = 0x100;

  static TextureDevice& Global();

  // Textures work through `graphics` (the engine's GraphicsDevice unless a test gives its
  // own); its device, formats and capabilities are read from it as they are now. Textures
  // made on one device must be freed before another is attached.
  void Attach(GraphicsDevice* graphics);
  GraphicsDevice* Graphics() const { return graphics_; }
  bool Ready() const { return graphics_ != nullptr && graphics_->Device() != nullptr; }
  gpu::Device* Device() const { return graphics_ != nullptr ? graphics_->Device() : nullptr; }
  gpu::System* System() const { return graphics_ != nullptr ? graphics_->System() : nullptr; }
  uint32_t Adapter() const { return graphics_ != nullptr ? graphics_->CurrentAdapter() : 0; }
  // The format of the mode the adapter shows.
  gpu::Format DisplayLayerFormat() const;
  // The device's largest texture (2048 without a device).
  uint32_t MaxTextureWidth() const;
  uint32_t MaxTextureHeight() const;
  bool BlockFormats() const;  // DXT1 textures can be made
  // The display mode selected last (the back buffer's size).
  uint32_t ModeWidth() const;
  uint32_t ModeHeight() const;
  // The back buffer as a texture (render-surface kind, flags 0x40002), for screenshots.
  // Rebuilt on each call; its surface belongs to the device.
  void GetBackBufferTexture(Texture* out);
  // Render textures hand their clipped line segments here (the device's line drawing).
  using LineDrawer = std::function<void(Texture*, const LineSegment*, int, uint32_t)>;
  void SetLineDrawer(LineDrawer drawer) { lineDrawer_ = std::move(drawer); }
  const LineDrawer& GetLineDrawer() const { return lineDrawer_; }

  // The layer format a texture of an engine format is made in. Format 7 takes 32 bits like
  // format 8, with alpha so that keyed pixels stay transparent (X8R8G8B8 with kDropAlpha);
  // 5 is A1R5G5B5 (X1R5G5B5 with kDropAlpha).
  static gpu::Format LayerFormat(int engineFormat, uint32_t flags);
  static int EngineFormat(gpu::Format format);
  // The engine's current display format (7 for a 32-bit mode, 6 or 5 for 16 bits).
  int DisplayFormat() const;
  // 0x00RRGGBB as a 16-bit pixel: format 6 (5-6-5), 5 (5-5-5); other formats give 0.
  static uint16_t ColorTo16(int format, uint32_t color);

  // Makes the device objects the texture's kind flags ask for. 0 or -1.
  int CreateSurface(Texture* texture, int mipLevels);
  // Releases them in the order system texture, device texture (with a render texture's
  // depth surface first), image surface, render surface. 0 or -1 ("Invalid parameters").
  int ReleaseSurface(Texture* texture);
  // One level converted without filter (sizes must match). 0 or -1.
  int CopySurface(Texture* source, Texture* dest, int level);
  // Makes the destination's objects of `destKinds`, then (unless `options` has
  // Texture::kNoFileRead) copies level 0, or every level under kMipFiles, with the box
  // filter and the copy key; kGenerateMips then filters the lower levels. 0 or -1.
  int CopyTexture(Texture* source, uint32_t sourceKinds, Texture* dest, uint32_t destKinds,
                  uint32_t options);
  // Decodes a picture file into `level` of the texture. For level 0 the texture takes the
  // picture's size and format and its objects of `kinds` are made. 0 or -1. A failure names
  // the file (`name`) and why: "not a picture", "damaged", "too large" or "a kind of
  // picture that is not read".
  int LoadImage(const uint8_t* data, size_t size, Texture* texture, uint32_t kinds, int level,
                const char* name = nullptr);
  // Size, engine format and levels of a picture file in memory (DDS files must be exactly
  // their header and levels). 0 or -1, with the file and the reason in the error text.
  int GetImageInfo(const uint8_t* data, size_t size, int* width, int* height, int* format,
                   int* mipLevels, gpu::ImageInfo* info = nullptr, const char* name = nullptr);
  // The image or render surface, else `level` of the system-memory texture; null when
  // nothing lockable exists. The pitch goes into the texture. kLockReadOnly reads only.
  uint8_t* LockSurface(Texture* texture, int level, uint32_t flags);
  void UnlockSurface(Texture* texture, int level);
  // Rectangle copy (callers clip): a device copy, a converting copy or a keyed CPU copy.
  int CopyRect(Texture* source, int sourceX, int sourceY, Texture* dest, int x, int y, int width,
               int height, uint32_t colorKey);
  // Fills a rectangle (callers clip): render textures are cleared by the device, others
  // locked and filled. 0 or -1.
  int FillRect(Texture* texture, int x, int y, int width, int height, uint32_t color);
  // The adapter's current mode. 0 or -1 ("Could not get current display mode").
  int GetDesktopMode(int* width, int* height, int* format);
  // The engine format of the image or render surface; 255 when unreadable.
  int GetSurfaceFormat(Texture* texture);
  // Reads a rectangle of the texture's first readable object (system texture level 0,
  // device texture, image surface, render surface) into `out`, converted to `format`
  // (kUnknown keeps the object's format). 0 or -1.
  int ReadBack(Texture* texture, int x, int y, int width, int height, gpu::Format format,
               gpu::PixelImage* out);
  // Writes pixels into `level` of the texture's object of `kind`, whether or not it can be
  // locked. 0 or -1.
  int WriteLevel(Texture* texture, uint32_t kind, int level, const gpu::PixelRegion& source,
                 gpu::ImageFilter filter, uint32_t colorKey);

  // TextureMemoryLoader: a picture from an archive into the texture's kinds.
  int LoadTextureFromMemory(Texture* texture, const uint8_t* data, size_t size,
                            const char* name) override;

 private:
  gpu::Result Note(gpu::Result r) {
    if (graphics_ != nullptr) graphics_->SetLastResult(r);
    return r;
  }
  int CreateRenderTexture(Texture* texture, int mipLevels, gpu::Format format);
  int CreateDepthSurface(Texture* texture);
  // Writes a rectangle of pixels (in the object's format) at x, y of level 0.
  int WriteRect(Texture* texture, uint32_t kind, int x, int y, const gpu::PixelImage& pixels);
  // The surface holding `level` of the texture's object of `kind` (0 when none).
  gpu::SurfaceHandle SurfaceOf(Texture* texture, uint32_t kind, int level);
  // The key a picture load uses for the texture's flags.
  static uint32_t LoadKey(const Texture* texture);

  GraphicsDevice* graphics_ = nullptr;
  LineDrawer lineDrawer_;
};
