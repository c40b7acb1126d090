// The graphics device's texture work: making and releasing the objects of each kind, render
// textures with their fallbacks, picture loading through the picture layer, copies (device,
// converting and keyed CPU copies), fills, locks and read-back.
#include "engine/gfx/texture/texture_device.h"

#include <algorithm>
#include <cstring>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/pixel_copy.h"
#include "engine/gfx/device/pixel_formats.h"
#include "engine/gfx/texture/texture.h"

namespace {

// Does the device side of textures: makes the objects a texture's flags name, decodes pictures
// into them, moves pixels between them and releases them. SurfaceOf turns a kind and level into a
// surface; ReadSurface and WriteLevel move whole levels through locks or a temporary surface, and
// the copies, read-back and CPU fills build on these. A texture's kind bits and handles are the
// shared state: CreateSurface must fill the handles before pixels can move, and making a render
// texture may change its kind and format.
constexpr size_t kDdsHeaderBytes = 128;

// The first kind of `order` present in the flags, or 0.
uint32_t KindOrder(const uint32_t* order, size_t n, uint32_t flags) {
  // The array's order is the priority, not the bit values: flags 0x6 (render surface and system
  // texture) give 0x4 when the system texture is listed first.
  for (size_t i = 0; i < n; ++i)
    if (flags & order[i]) return order[i];
  return 0;
}

}  // namespace

TextureDevice& TextureDevice::Global() {
  static TextureDevice device;
  // The graphics device is looked up while none is attached, so one given through Attach stays in
  // use, and attaching null to this object lasts only until the next Global() call.
  if (device.graphics_ == nullptr) device.graphics_ = &GraphicsDevice::Global();
  // The engine core forgets its archive picture loader when it starts: offer this one
  // again whenever it has none.
  if (EngineCore::GetTextureMemoryLoader() == nullptr) EngineCore::SetTextureMemoryLoader(&device);
  return device;
}

void TextureDevice::Attach(GraphicsDevice* graphics) { graphics_ = graphics; }

gpu::Format TextureDevice::DisplayLayerFormat() const {
  gpu::DisplayMode mode;
  // The adapter's current mode is preferred. Without a system object, or when the query fails, the
  // format the device was set up to present with stands in, and kUnknown is the last resort.
  if (System() != nullptr && !gpu::Failed(System()->GetCurrentMode(Adapter(), &mode))) return mode.format;
  return graphics_ != nullptr ? graphics_->PresentParams().format : gpu::Format::kUnknown;
}

// The adapter's capabilities, which the device it made shares.
static gpu::Caps AdapterCaps(gpu::System* system, uint32_t adapter) {
  gpu::Caps caps;
  // Without a system object the default-constructed capabilities are returned, so the two size
  // limits below can be asked for before the device exists.
  if (system != nullptr) system->GetAdapterCaps(adapter, &caps);
  return caps;
}

uint32_t TextureDevice::MaxTextureWidth() const { return AdapterCaps(System(), Adapter()).maxTextureWidth; }
uint32_t TextureDevice::MaxTextureHeight() const { return AdapterCaps(System(), Adapter()).maxTextureHeight; }

// The DXT1 capability bit alone answers for block formats in general; DXT2 to DXT5 are not asked
// about separately.
bool TextureDevice::BlockFormats() const { return Ready() && (graphics_->Caps() & device_caps::kDxt1) != 0; }

uint32_t TextureDevice::ModeWidth() const { return graphics_ != nullptr ? graphics_->PresentParams().width : 0; }
uint32_t TextureDevice::ModeHeight() const { return graphics_ != nullptr ? graphics_->PresentParams().height : 0; }

// Formats 7 and 8 share one layer format, so only the texture's format_ tells them apart
// afterwards, as FillRect does for alpha. kDropAlpha affects formats 5, 7 and 8, not 4444. Formats
// such as 4 (palette) come out as kUnknown, which makes CreateSurface refuse them.
gpu::Format TextureDevice::LayerFormat(int engineFormat, uint32_t flags) {
  const bool drop = (flags & Texture::kDropAlpha) != 0;
  switch (engineFormat) {
    case Texture::kFormat4444: return gpu::Format::kA4R4G4B4;
    case Texture::kFormat1555: return drop ? gpu::Format::kX1R5G5B5 : gpu::Format::kA1R5G5B5;
    case Texture::kFormat565: return gpu::Format::kR5G6B5;
    case Texture::kFormatRgb:
    case Texture::kFormatArgb: return drop ? gpu::Format::kX8R8G8B8 : gpu::Format::kA8R8G8B8;
    case 9: return gpu::Format::kDxt1;
    case 10: return gpu::Format::kDxt2;
    case 11: return gpu::Format::kDxt3;
    case 12: return gpu::Format::kDxt4;
    case 13: return gpu::Format::kDxt5;
    default: return gpu::Format::kUnknown;
  }
}

int TextureDevice::EngineFormat(gpu::Format format) {
  // Starts at 0, the answer for a layer format with no engine counterpart; SetFormat stores that
  // as 255 under kFormatFromFlags.
  int engine = 0;
  LookupPixelFormat(format, nullptr, &engine);
  return engine;
}

int TextureDevice::DisplayFormat() const {
  if (!Ready()) return Texture::kFormatUndefined;
  // A 32-bit mode counts as format 8, as the desktop mode reports it.
  const int f = EngineFormat(DisplayLayerFormat());
  // SetFormat treats 255 as "no display format" and fails, so both a missing device and an
  // unmapped mode must end up as that value rather than 0.
  return f == Texture::kFormatRgb ? Texture::kFormatArgb : (f == 0 ? Texture::kFormatUndefined : f);
}

// Each channel keeps its top bits: 0xFF8040 becomes 0xFC08 in 565 (5, 6 and 5 bits) and 0x7E08 in
// 1555 (5 bits each). The alpha of the input is ignored, and the top bit of a 1555 result stays 0.
uint16_t TextureDevice::ColorTo16(int format, uint32_t color) {
  const uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
  if (format == Texture::kFormat565) return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
  if (format == Texture::kFormat1555) return static_cast<uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3));
  return 0;
}

uint32_t TextureDevice::LoadKey(const Texture* texture) {
  if (texture->flags_ & Texture::kColorKeyed) {
    const uint32_t c = texture->colorKey_ & 0x00FFFFFF;
    // The key is compared as an opaque colour, so 0x123456 becomes 0xFF123456. A colour of 0 means
    // none was set and selects the default key, so black cannot be chosen through SetColorKey.
    return c != 0 ? (c | 0xFF000000u) : kDefaultKey;
  }
  // With neither flag the default key still applies; a picture loads without any key only under
  // kNoColorKey, and kColorKeyed wins when both are set.
  return (texture->flags_ & Texture::kNoColorKey) ? gpu::kNoColorKey : kDefaultKey;
}

// ---------------------------------------------------------------------------------------
// Creation and release.

int TextureDevice::CreateSurface(Texture* t, int mipLevels) {
  auto fail = [](gpu::Result r) {
    EngineCore::ReportError(EngineCore::kError, "%s - 0x%x", "Could not allocate DirectDraw surface", r);
    return -1;
  };
  if (!Ready()) return fail(gpu::kInvalidCall);
  gpu::Device* dev = Device();
  gpu::Format format = LayerFormat(t->format_, t->flags_);
  const uint32_t w = static_cast<uint32_t>(std::max(t->width_, 1));
  const uint32_t h = static_cast<uint32_t>(std::max(t->height_, 1));
  if (t->width_ < 1 || t->height_ < 1) return fail(gpu::kInvalidCall);

  // Here and below, an object is made only when its flag is set and its handle is empty. Calling
  // again adds missing kinds and leaves existing ones alone, so a new size or format takes effect
  // only after the old objects are released.
  if ((t->flags_ & Texture::kImageSurface) && !t->imageSurface) {
    if (format == gpu::Format::kUnknown) return fail(gpu::kInvalidCall);
    if (gpu::Failed(Note(dev->CreateImageSurface(w, h, format, &t->imageSurface)))) return fail(graphics_->LastResult());
  }
  if ((t->flags_ & Texture::kRenderSurface) && !t->renderSurface) {
    // depth_ selects the render-target format, not format_. Any depth other than 16 or 32, or a
    // depth with no known format, falls through to the format of the back buffer.
    gpu::Format rt = t->depth_ == 32 ? graphics_->RenderTargetFormat32()
                     : t->depth_ == 16 ? graphics_->RenderTargetFormat16()
                                       : gpu::Format::kUnknown;
    if (rt == gpu::Format::kUnknown) {
      gpu::SurfaceHandle back;
      gpu::SurfaceDesc desc;
      if (!gpu::Failed(dev->GetBackBuffer(0, &back)) && !gpu::Failed(dev->DescribeSurface(back, &desc))) rt = desc.format;
    }
    if (gpu::Failed(Note(System()->CheckDeviceFormat(Adapter(), DisplayLayerFormat(), gpu::kUsageRenderTarget,
                                                         gpu::ResourceType::kSurface, rt))) ||
        gpu::Failed(Note(dev->CreateRenderTarget(w, h, rt, 0, false, &t->renderSurface)))) {
      return fail(graphics_->LastResult());
    }
  }
  if ((t->flags_ & Texture::kRenderTexture) && !t->deviceTexture) {
    // This may change the flags and format_, so it has to run before the two texture blocks below.
    // On success the device texture is set and the video block is skipped; on fallback the flags
    // name a system-memory texture, which the last block then makes. The layer format is worked
    // out again to match.
    if (CreateRenderTexture(t, mipLevels, format) != 0) return fail(graphics_->LastResult());
    format = LayerFormat(t->format_, t->flags_);
  }
  if ((t->flags_ & Texture::kVideoTexture) && !t->deviceTexture) {
    if (format == gpu::Format::kUnknown) return fail(gpu::kInvalidCall);
    // The device texture takes its level count from the argument, the system-memory texture from
    // mipLevels_. Zero or a negative count means one level in both.
    const uint32_t levels = mipLevels > 0 ? static_cast<uint32_t>(mipLevels) : 1;
    if (gpu::Failed(Note(dev->CreateTexture(w, h, levels, 0, format, gpu::Pool::kDefault, &t->deviceTexture)))) {
      return fail(graphics_->LastResult());
    }
  }
  if ((t->flags_ & Texture::kSystemTexture) && !t->systemTexture) {
    if (format == gpu::Format::kUnknown) return fail(gpu::kInvalidCall);
    const uint32_t levels = t->mipLevels_ > 0 ? static_cast<uint32_t>(t->mipLevels_) : 1;
    if (gpu::Failed(Note(dev->CreateTexture(w, h, levels, 0, format, gpu::Pool::kSystemMemory, &t->systemTexture)))) {
      return fail(graphics_->LastResult());
    }
  }
  // A device texture made here is filled here: the device need not upload it.
  t->SyncFrame();
  if (t->deviceTexture) t->TextureFrame::flags |= TextureFrame::kDeviceCopy | TextureFrame::kResident;
  // Tested after creation on purpose: a render texture that fell back to system memory has lost
  // the flag and must not be marked as a render target.
  if (t->flags_ & Texture::kRenderTexture) t->TextureFrame::flags |= TextureFrame::kRenderTarget;
  return 0;
}

// A render texture in device memory, in the render-target format of its depth or else of
// the other depth. When the device takes neither, or refuses to make it, the texture
// becomes a plain system-memory texture that loads and copies like any other.
int TextureDevice::CreateRenderTexture(Texture* t, int mipLevels, gpu::Format format) {
  gpu::Device* dev = Device();
  const uint32_t w = static_cast<uint32_t>(t->width_), h = static_cast<uint32_t>(t->height_);
  // Any depth other than 16 is treated as 32 here, so an unset depth tries the 32-bit format first
  // and the 16-bit one second.
  const gpu::Format wanted = t->depth_ == 16 ? graphics_->RenderTargetFormat16() : graphics_->RenderTargetFormat32();
  const gpu::Format other = t->depth_ == 16 ? graphics_->RenderTargetFormat32() : graphics_->RenderTargetFormat16();
  auto usable = [&](gpu::Format f) {
    return f != gpu::Format::kUnknown &&
           !gpu::Failed(Note(System()->CheckDeviceFormat(Adapter(), DisplayLayerFormat(), gpu::kUsageRenderTarget,
                                                              gpu::ResourceType::kTexture, f)));
  };
  gpu::Format rt = usable(wanted) ? wanted : usable(other) ? other : gpu::Format::kUnknown;
  // A render texture has a single level whatever mipLevels says; the argument matters only for the
  // fallback.
  if (rt != gpu::Format::kUnknown &&
      !gpu::Failed(Note(dev->CreateTexture(w, h, 1, gpu::kUsageRenderTarget, rt, gpu::Pool::kDefault, &t->deviceTexture)))) {
    // kVideoTexture is added so that SurfaceOf users, copies and release find the new object by
    // its kind, even when the caller passed only kRenderTexture.
    t->flags_ |= Texture::kVideoTexture | Texture::kRenderMade | Texture::kNotWritten;
    // The format follows what the device accepted, which may be the other depth's, so
    // bitsPerPixel_ has to be worked out again as well.
    t->format_ = EngineFormat(rt);
    t->bitsPerPixel_ = Texture::FormatBits(t->format_);
    if (!(t->flags_ & Texture::kNoDepth)) CreateDepthSurface(t);  // stands without one on failure
    // A new render texture starts black.
    gpu::SurfaceHandle level, oldTarget, oldDepth;
    gpu::Viewport oldViewport;
    if (!gpu::Failed(dev->GetTextureLevel(t->deviceTexture, 0, &level))) {
      // Clearing draws to the current target, so the target, depth surface and viewport are saved
      // here and put back afterwards. Otherwise the scene being drawn would go on into this
      // texture.
      dev->GetRenderTarget(&oldTarget);
      dev->GetDepthStencil(&oldDepth);
      dev->GetViewport(&oldViewport);
      dev->SetRenderTarget(level, gpu::SurfaceHandle{});
      gpu::Viewport whole;
      whole.width = w;
      whole.height = h;
      dev->SetViewport(whole);
      // Colour 0 also means alpha 0: the texture starts fully transparent where its format has
      // alpha.
      dev->Clear(0, nullptr, gpu::kClearTarget, 0, 1.0f, 0);
      dev->SetRenderTarget(oldTarget, oldDepth);
      dev->SetViewport(oldViewport);
    }
    return 0;
  }
  // A plain texture instead.
  t->deviceTexture = gpu::TextureHandle{};
  t->flags_ = (t->flags_ & ~(Texture::kRenderTexture | Texture::kVideoTexture)) | Texture::kSystemTexture;
  // The caller's own format is kept when it maps to a layer format; otherwise 16-bit depth gives
  // 565 and other depths give 8, so that the system-memory texture can be made.
  if (format == gpu::Format::kUnknown) {
    t->format_ = t->depth_ == 16 ? Texture::kFormat565 : Texture::kFormatArgb;
    t->bitsPerPixel_ = Texture::FormatBits(t->format_);
  }
  // CreateSurface sizes a system-memory texture from mipLevels_, so the requested count is stored
  // there.
  if (mipLevels > 0) t->mipLevels_ = mipLevels;
  return 0;
}

int TextureDevice::CreateDepthSurface(Texture* t) {
  static constexpr gpu::Format kDepthFormats[] = {gpu::Format::kD32, gpu::Format::kD24X8, gpu::Format::kD16};
  gpu::SurfaceDesc desc;
  // Size and format are taken from the texture as made, since the depth surface must pair with the
  // format the device really used.
  if (gpu::Failed(Device()->DescribeTexture(t->deviceTexture, 0, &desc))) return -1;
  for (gpu::Format f : kDepthFormats) {
    // Two separate questions: whether the format works as a depth surface at all, and whether it
    // works together with this colour format. Failing either one, or failing to be created, moves
    // on to the next format in the list.
    if (gpu::Failed(System()->CheckDeviceFormat(Adapter(), DisplayLayerFormat(), gpu::kUsageDepthStencil,
                                                     gpu::ResourceType::kSurface, f)) ||
        gpu::Failed(System()->CheckDepthStencilMatch(Adapter(), DisplayLayerFormat(), desc.format, f))) {
      continue;
    }
    if (!gpu::Failed(Note(Device()->CreateDepthStencil(desc.width, desc.height, f, 0, &t->depthSurface)))) return 0;
  }
  return -1;
}

int TextureDevice::ReleaseSurface(Texture* t) {
  int result = 0;
  // A failed release is reported and remembered, but the remaining objects are still released and
  // their handles cleared, so one failure does not hold up the others.
  auto check = [&](gpu::Result r) {
    if (gpu::Failed(Note(r))) {
      EngineCore::ReportError(EngineCore::kError, "Invalid parameters");
      result = -1;
    }
  };
  gpu::Device* dev = Device();
  // Only the handle is forgotten. Releasing it would take the back buffer away from the device
  // that still draws to it.
  if (t->borrowed_) {  // the back buffer belongs to the device
    t->renderSurface = gpu::SurfaceHandle{};
    t->flags_ &= ~Texture::kKindMask;
    t->borrowed_ = false;
    return 0;
  }
  if (dev == nullptr) {
    // Objects of a device that is gone cannot be released any more; forget them.
    t->systemTexture = gpu::TextureHandle{};
    t->deviceTexture = gpu::TextureHandle{};
    t->imageSurface = t->renderSurface = t->depthSurface = gpu::SurfaceHandle{};
    t->flags_ &= ~Texture::kKindMask;
    t->TextureFrame::flags = 0;
    return 0;
  }
  if (t->systemTexture) check(dev->ReleaseTexture(t->systemTexture));
  t->systemTexture = gpu::TextureHandle{};
  // Each kind bit is dropped together with its handle, since later code picks an object by the
  // bits and then expects its handle to be set.
  t->flags_ &= ~Texture::kSystemTexture;
  if (t->depthSurface) check(dev->ReleaseSurface(t->depthSurface));
  t->depthSurface = gpu::SurfaceHandle{};
  // Through the device, which unbinds it from the stages that hold it.
  if (t->deviceTexture) graphics_->ReleaseDeviceTexture(t);
  t->deviceTexture = gpu::TextureHandle{};
  t->flags_ &= ~Texture::kVideoTexture;
  if (t->imageSurface) check(dev->ReleaseSurface(t->imageSurface));
  t->imageSurface = gpu::SurfaceHandle{};
  t->flags_ &= ~Texture::kImageSurface;
  if (t->renderSurface) check(dev->ReleaseSurface(t->renderSurface));
  t->renderSurface = gpu::SurfaceHandle{};
  t->flags_ &= ~Texture::kRenderSurface;
  return result;
}

void TextureDevice::GetBackBufferTexture(Texture* out) {
  // Whatever the texture held is freed first. When the device is not ready or the query fails, the
  // caller is left with an empty texture rather than an error code.
  out->Free();
  if (!Ready()) return;
  gpu::SurfaceHandle back;
  gpu::SurfaceDesc desc;
  if (gpu::Failed(Device()->GetBackBuffer(0, &back)) || gpu::Failed(Device()->DescribeSurface(back, &desc))) return;
  out->renderSurface = back;
  // borrowed_ must go with the handle: it is what makes ReleaseSurface let go of the surface
  // without releasing it.
  out->borrowed_ = true;
  out->width_ = static_cast<int>(desc.width);
  out->height_ = static_cast<int>(desc.height);
  // kRenderTexture sends FillRect down the device's clear path, which picks renderSurface because
  // it is set.
  out->flags_ = Texture::kRenderTexture | Texture::kRenderSurface;
  out->format_ = EngineFormat(desc.format);
  out->bitsPerPixel_ = Texture::FormatBits(out->format_);
}

// ---------------------------------------------------------------------------------------
// Reading and writing levels.

gpu::SurfaceHandle TextureDevice::SurfaceOf(Texture* t, uint32_t kind, int level) {
  // An empty handle is the answer for a missing object, a negative level or an unknown kind, so
  // callers test the result. Image and render surfaces have one level, hence any level but 0 is
  // empty for them.
  gpu::SurfaceHandle s;
  if (!Ready() || level < 0) return s;
  switch (kind) {
    case Texture::kImageSurface: return level == 0 ? t->imageSurface : s;
    case Texture::kRenderSurface: return level == 0 ? t->renderSurface : s;
    case Texture::kSystemTexture:
      if (t->systemTexture) Device()->GetTextureLevel(t->systemTexture, static_cast<uint32_t>(level), &s);
      return s;
    case Texture::kVideoTexture:
      if (t->deviceTexture) Device()->GetTextureLevel(t->deviceTexture, static_cast<uint32_t>(level), &s);
      return s;
    default: return s;
  }
}

namespace {

// A level's pixels read through a lock, or through a copy into a lockable surface when the
// object cannot be locked (render targets, device memory).
bool ReadSurface(gpu::Device* dev, gpu::SurfaceHandle s, gpu::PixelImage* out) {
  gpu::SurfaceDesc desc;
  if (!s || gpu::Failed(dev->DescribeSurface(s, &desc)) || !gpu::IsImageFormat(desc.format)) return false;
  out->format = desc.format;
  out->width = desc.width;
  out->height = desc.height;
  // The copy is packed by the format's own row size, which may be smaller than the pitch of the
  // locked surface; that is why the rows are copied one at a time below.
  out->pitch = gpu::FormatRowBytes(desc.format, desc.width);
  out->bytes.assign(gpu::FormatLevelBytes(desc.format, desc.width, desc.height), 0);
  // Block formats store rows of 4x4 blocks, and a partial block counts whole: a height of 10 gives
  // (10 + 3) / 4 = 3 rows.
  const uint32_t rows = gpu::IsBlockCompressed(desc.format) ? (desc.height + 3) / 4 : desc.height;
  // Returns false only when the lock fails, which is how the caller learns that it needs the
  // detour through a lockable copy. The signed offset also copes with a negative pitch.
  auto take = [&](gpu::SurfaceHandle from) {
    gpu::LockedRect lr;
    if (gpu::Failed(dev->LockSurface(from, nullptr, gpu::kLockReadOnly, &lr))) return false;
    for (uint32_t y = 0; y < rows; ++y) {
      std::memcpy(out->bytes.data() + size_t(y) * out->pitch, static_cast<const uint8_t*>(lr.bits) + ptrdiff_t(y) * lr.pitch,
                  out->pitch);
    }
    dev->UnlockSurface(from);
    return true;
  };
  if (take(s)) return true;
  gpu::SurfaceHandle temp;
  if (gpu::Failed(dev->CreateImageSurface(desc.width, desc.height, desc.format, &temp))) return false;
  // The temporary surface is released whether or not the copy worked, so the result is kept in
  // `ok` first.
  const bool ok = !gpu::Failed(dev->CopyRects(s, nullptr, 1, temp, nullptr)) && take(temp);
  dev->ReleaseSurface(temp);
  return ok;
}

}  // namespace

// Writes one whole level. LoadPixels converts the source to the level's format, applying the
// filter and key given, so the source's format may differ from the target's. Returns -1 when the
// object or level does not exist.
int TextureDevice::WriteLevel(Texture* t, uint32_t kind, int level, const gpu::PixelRegion& source,
                              gpu::ImageFilter filter, uint32_t colorKey) {
  const gpu::SurfaceHandle target = SurfaceOf(t, kind, level);
  gpu::SurfaceDesc desc;
  if (!target || gpu::Failed(Note(Device()->DescribeSurface(target, &desc)))) return -1;
  gpu::Device* dev = Device();
  // Used for both the target and the temporary surface, which works because both have the size and
  // format in `desc`. The surface is unlocked before the result is returned, also when the
  // conversion failed.
  auto fill = [&](gpu::SurfaceHandle s) {
    gpu::LockedRect lr;
    if (gpu::Failed(Note(dev->LockSurface(s, nullptr, 0, &lr)))) return false;
    const gpu::MutablePixelRegion dst{desc.format, desc.width, desc.height, lr.pitch, static_cast<uint8_t*>(lr.bits)};
    const bool ok = gpu::LoadPixels(dst, source, filter, colorKey) == gpu::kOk;
    dev->UnlockSurface(s);
    return ok;
  };
  if (fill(target)) return 0;
  // Not lockable: fill a system-memory surface of the same format and copy it across.
  gpu::SurfaceHandle temp;
  if (gpu::Failed(Note(dev->CreateImageSurface(desc.width, desc.height, desc.format, &temp)))) return -1;
  const bool ok = fill(temp) && !gpu::Failed(Note(dev->CopyRects(temp, nullptr, 1, target, nullptr)));
  dev->ReleaseSurface(temp);
  return ok ? 0 : -1;
}

// Returns a rectangle in the requested format from the first of the texture's objects that can be
// read. The whole top level is fetched first, so the cost depends on the texture's size, not on
// the rectangle's.
int TextureDevice::ReadBack(Texture* t, int x, int y, int width, int height, gpu::Format format,
                            gpu::PixelImage* out) {
  if (!Ready() || width < 1 || height < 1 || x < 0 || y < 0) return -1;
  static constexpr uint32_t kOrder[] = {Texture::kSystemTexture, Texture::kVideoTexture, Texture::kImageSurface,
                                        Texture::kRenderSurface};
  gpu::PixelImage whole;
  bool read = false;
  for (uint32_t kind : kOrder) {
    const gpu::SurfaceHandle s = SurfaceOf(t, kind, 0);
    // An object that is missing or unreadable is passed over for the next kind, so a texture
    // holding several kinds still reads as long as one works.
    if (s && ReadSurface(Device(), s, &whole)) {
      read = true;
      break;
    }
  }
  // Negative values were refused above, so the unsigned sums cannot wrap: two ints add up to at
  // most 4294967294. A rectangle past the edge is refused, not clipped.
  if (!read || uint32_t(x) + uint32_t(width) > whole.width || uint32_t(y) + uint32_t(height) > whole.height) return -1;
  // kUnknown asks for the surface's own format. Block formats are decoded to 32 bits instead,
  // because a rectangle need not start or end on a block edge.
  if (format == gpu::Format::kUnknown) {
    format = gpu::IsBlockCompressed(whole.format) ? gpu::Format::kA8R8G8B8 : whole.format;
  }
  // Only the rectangle's pixels are converted (a single pixel decodes one block).
  std::vector<uint32_t> rect(size_t(width) * height);
  const gpu::PixelRegion region = gpu::RegionOf(whole);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      rect[size_t(row) * width + col] = gpu::ReadArgbPixel(region, uint32_t(x + col), uint32_t(y + row));
    }
  }
  out->format = format;
  out->width = static_cast<uint32_t>(width);
  out->height = static_cast<uint32_t>(height);
  out->pitch = gpu::FormatRowBytes(format, out->width);
  out->bytes.assign(gpu::FormatLevelBytes(format, out->width, out->height), 0);
  // Same layouts come across byte for byte (the unused bits of X formats included).
  if (format == whole.format) {
    const uint32_t bpp = gpu::FormatBits(format) / 8;
    for (int row = 0; row < height; ++row) {
      // Source rows start at the rectangle's corner: with 2 bytes per pixel and x 10, each begins
      // 20 bytes in. out->pitch is the packed row size, so exactly the rectangle's pixels are
      // copied.
      std::memcpy(out->bytes.data() + size_t(row) * out->pitch,
                  whole.bytes.data() + size_t(y + row) * whole.pitch + size_t(x) * bpp, out->pitch);
    }
    return 0;
  }
  return gpu::WriteArgb(gpu::RegionOf(out), rect.data()) ? 0 : -1;
}

// ---------------------------------------------------------------------------------------
// Pictures.

namespace {

// Why a picture file could not be read, in the player's words.
const char* PictureFailure(const uint8_t* data, size_t size, gpu::Result result) {
  // Checked before the result code, so an empty or unrecognised file is called no picture at all,
  // and "damaged" is left for files whose type is known but whose content fails.
  if (data == nullptr || size == 0 || gpu::DetectImageFileType(data, size) == gpu::ImageFileType::kUnknown) {
    return "not a picture";
  }
  if (result == gpu::kOutOfMemory || result == gpu::kOutOfVideoMemory) return "too large";
  if (result == gpu::kNotAvailable) return "a kind of picture that is not read";
  return "damaged";
}

void ReportPictureFailure(const char* name, const char* why) {
  EngineCore::ReportError(EngineCore::kError, "Could not load picture %s: %s",
                          name != nullptr && name[0] != '\0' ? name : "(unnamed)", why);
}

}  // namespace

int TextureDevice::GetImageInfo(const uint8_t* data, size_t size, int* width, int* height, int* format,
                                int* mipLevels, gpu::ImageInfo* infoOut, const char* name) {
  gpu::ImageInfo info;
  // Null data is turned into a failure without being read, and PictureFailure then reports it as
  // not a picture.
  const gpu::Result result = data == nullptr ? gpu::kInvalidCall : gpu::GetImageInfo(data, size, &info);
  if (gpu::Failed(result)) {
    ReportPictureFailure(name, PictureFailure(data, size, result));
    return -1;
  }
  // A DDS file is exactly its header and the levels it names: anything else is damaged.
  if (info.fileType == gpu::ImageFileType::kDds && size != kDdsHeaderBytes + info.levelBytes) {
    ReportPictureFailure(name, "damaged (its size does not match its header)");
    return -1;
  }
  // Results are written only after both checks have passed, so on failure the caller's variables
  // keep their values. Each pointer may be null.
  if (width != nullptr) *width = static_cast<int>(info.width);
  if (height != nullptr) *height = static_cast<int>(info.height);
  if (format != nullptr) *format = EngineFormat(info.format);
  if (mipLevels != nullptr) *mipLevels = static_cast<int>(info.mipLevels);
  if (infoOut != nullptr) *infoOut = info;
  return 0;
}

int TextureDevice::LoadImage(const uint8_t* data, size_t size, Texture* t, uint32_t kinds, int level,
                             const char* name) {
  if (!Ready()) return -1;
  gpu::ImageInfo info;
  if (GetImageInfo(data, size, nullptr, nullptr, nullptr, nullptr, &info, name) != 0) return -1;
  // Level 0 defines the texture: it takes the picture's size, depth and format and makes the
  // objects. For other levels the objects must already exist, as nothing is made here.
  if (level == 0) {
    t->width_ = static_cast<int>(info.width);
    t->height_ = static_cast<int>(info.height);
    t->depth_ = static_cast<int>(gpu::FormatBits(info.format));
    // kFormatFromFlags keeps a picture format without an engine counterpart from being replaced by
    // the display's; it becomes 255, and making an image surface or texture with it fails.
    if (t->SetFormat(EngineFormat(info.format), Texture::kFormatFromFlags) != 0) return -1;
    t->flags_ |= kinds & Texture::kKindMask;
    if (CreateSurface(t, t->mipLevels_) != 0) return -1;
  }
  static constexpr uint32_t kOrder[] = {Texture::kSystemTexture, Texture::kVideoTexture, Texture::kImageSurface,
                                        Texture::kRenderSurface};
  // Only one object receives the picture, the first in this order. With both a video texture and
  // an image surface, the video texture is filled; CopyTexture is the way to fill several kinds.
  const uint32_t kind = KindOrder(kOrder, 4, t->flags_);
  gpu::PixelImage picture;
  const gpu::Result decoded = kind == 0 ? gpu::kInvalidCall : gpu::DecodeImage(data, size, 0, &picture);
  if (gpu::Failed(decoded)) {
    ReportPictureFailure(name, PictureFailure(data, size, decoded));
    return -1;
  }
  // The key is applied in this step, while pixels are converted into the texture. Later copies
  // that pass kNoColorKey rely on that.
  if (WriteLevel(t, kind, level, gpu::RegionOf(picture), gpu::ImageFilter::kNone, LoadKey(t)) != 0) {
    ReportPictureFailure(name, "no room for it on the device");
    return -1;
  }
  t->flags_ &= ~Texture::kNotWritten;
  return 0;
}

int TextureDevice::LoadTextureFromMemory(Texture* texture, const uint8_t* data, size_t size, const char* name) {
  // Without a device the archive's lookup alone decides, as when no loader is known.
  if (!Ready()) return 0;
  // The kinds come from the texture's own flags, so the caller has to set them before handing the
  // texture over.
  return LoadImage(data, size, texture, texture->flags_ & Texture::kKindMask, 0, name);
}

int TextureDevice::CopySurface(Texture* source, Texture* dest, int level) {
  gpu::PixelImage picture;
  if (ReadBack(source, 0, 0, source->width_, source->height_, gpu::Format::kUnknown, &picture) != 0) return -1;
  // A level takes only a picture of its own size: the top level halved per level.
  const uint32_t w = std::max(1u, static_cast<uint32_t>(dest->width_) >> level);
  // Sizes never halve below 1: at level 7 a 256x64 texture expects a 2x1 picture.
  const uint32_t h = std::max(1u, static_cast<uint32_t>(dest->height_) >> level);
  if (picture.width != w || picture.height != h) {
    EngineCore::ReportError(EngineCore::kError, "Mip level %d is %ux%u, not %ux%u", level, picture.width, picture.height, w, h);
    return -1;
  }
  static constexpr uint32_t kOrder[] = {Texture::kSystemTexture, Texture::kVideoTexture, Texture::kImageSurface,
                                        Texture::kRenderSurface};
  const uint32_t kind = KindOrder(kOrder, 4, dest->flags_);
  // No filter is needed because the sizes are equal, and no key because the picture was keyed when
  // it was decoded.
  if (kind == 0 || WriteLevel(dest, kind, level, gpu::RegionOf(picture), gpu::ImageFilter::kNone, gpu::kNoColorKey) != 0) return -1;
  dest->flags_ &= ~Texture::kNotWritten;
  return 0;
}

// Makes the objects of destKinds in `dest` and fills them from one kind of `source`, scaling and
// converting as needed. Texture::Load calls it once for each kind, so a call must not disturb the
// kinds made by earlier ones.
int TextureDevice::CopyTexture(Texture* source, uint32_t sourceKinds, Texture* dest, uint32_t destKinds,
                               uint32_t options) {
  if (!Ready()) return -1;
  // Make only the objects of `destKinds`; the texture keeps its other kinds' bits.
  const uint32_t otherKinds = dest->flags_ & Texture::kKindMask & ~destKinds;
  dest->flags_ = (dest->flags_ & ~Texture::kKindMask) | (destKinds & Texture::kKindMask);
  const int made = CreateSurface(dest, dest->mipLevels_);
  // Read before the other kinds' bits return, so that it shows what CreateSurface made for this
  // call, including a render texture that turned into a system-memory one.
  const uint32_t madeKinds = dest->flags_ & Texture::kKindMask;
  // Put back before the error check, so a failed call does not lose track of objects made earlier,
  // which would still need releasing.
  dest->flags_ |= otherKinds;
  if (made != 0) return -1;
  if (options & Texture::kNoFileRead) return 0;

  // A render texture may have become a system-memory texture: copy into what was made.
  const uint32_t kind = madeKinds & destKinds ? madeKinds & destKinds : madeKinds;
  uint32_t levels = 1;
  if (kind == Texture::kSystemTexture || kind == Texture::kVideoTexture) {
    const gpu::TextureHandle handle = kind == Texture::kSystemTexture ? dest->systemTexture : dest->deviceTexture;
    // Only kMipFiles copies more than the top level. The source then needs a surface for each
    // level of the target, since reading a missing one fails the copy.
    if (dest->flags_ & Texture::kMipFiles) levels = Device()->TextureLevelCount(handle);
  }
  const uint32_t key = (dest->flags_ & Texture::kColorKeyed) ? kKeyedCopyKey
                       : (dest->flags_ & Texture::kNoColorKey) ? gpu::kNoColorKey
                                                               : kDefaultKey;
  const uint32_t sourceKind = sourceKinds & Texture::kKindMask;
  // WriteLevel stretches or shrinks with the box filter when the requested size differs from the
  // picture's, for example a 256x256 file loaded at 128x128.
  for (uint32_t level = 0; level < levels; ++level) {
    gpu::PixelImage picture;
    const gpu::SurfaceHandle s = SurfaceOf(source, sourceKind, static_cast<int>(level));
    if (!ReadSurface(Device(), s, &picture) ||
        WriteLevel(dest, kind, static_cast<int>(level), gpu::RegionOf(picture), gpu::ImageFilter::kBox, key) != 0) {
      return -1;
    }
  }
  // Lower levels of a system-memory texture filtered from the top level down.
  if ((dest->flags_ & Texture::kGenerateMips) && kind == Texture::kSystemTexture) {
    const uint32_t count = Device()->TextureLevelCount(dest->systemTexture);
    // Starts below the levels already copied. With 4 levels and one copied, levels 1, 2 and 3 are
    // made, each from the level above, so the order must run downwards from the top.
    for (uint32_t level = std::max(levels, 1u); level < count; ++level) {
      gpu::PixelImage above;
      if (!ReadSurface(Device(), SurfaceOf(dest, kind, static_cast<int>(level - 1)), &above) ||
          WriteLevel(dest, kind, static_cast<int>(level), gpu::RegionOf(above), gpu::ImageFilter::kBox, gpu::kNoColorKey) != 0) {
        return -1;
      }
    }
  }
  dest->flags_ &= ~Texture::kNotWritten;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Locks, copies and fills.

uint8_t* TextureDevice::LockSurface(Texture* t, int level, uint32_t flags) {
  if (!Ready()) return nullptr;
  gpu::LockedRect lr;
  // Of the caller's flags only the read-only one is passed on; the rest are dropped.
  const uint32_t lockFlags = (flags & kLockReadOnly) ? uint32_t{gpu::kLockReadOnly} : 0u;
  gpu::Device* dev = Device();
  gpu::Result r = gpu::kInvalidCall;
  // One object is locked: image surface first, then render surface, then system-memory texture.
  // `level` counts only for the last. A texture with just a device texture matches none, so the
  // call returns null.
  if (t->imageSurface) {
    r = dev->LockSurface(t->imageSurface, nullptr, lockFlags, &lr);
  } else if (t->renderSurface) {
    r = dev->LockSurface(t->renderSurface, nullptr, lockFlags, &lr);
  } else if (t->systemTexture) {
    r = dev->LockTexture(t->systemTexture, static_cast<uint32_t>(level), nullptr, lockFlags, &lr);
  }
  if (gpu::Failed(Note(r))) return nullptr;
  // The pitch is known only once locked, and it belongs to this lock: locking another level may
  // change it, so callers read Pitch() after each Lock.
  t->pitch_ = lr.pitch;
  return static_cast<uint8_t*>(lr.bits);
}

void TextureDevice::UnlockSurface(Texture* t, int level) {
  if (!Ready()) return;
  gpu::Device* dev = Device();
  // The same order as in LockSurface picks the object to unlock. Adding or releasing an object
  // between the two calls could therefore unlock a different one from the one that was locked.
  if (t->imageSurface) {
    Note(dev->UnlockSurface(t->imageSurface));
  } else if (t->renderSurface) {
    Note(dev->UnlockSurface(t->renderSurface));
  } else if (t->systemTexture) {
    Note(dev->UnlockTexture(t->systemTexture, static_cast<uint32_t>(level)));
  }
}

namespace {

// The object a copy or fill writes: the system-memory texture, the image surface, the
// device texture, the render surface, in that order.
uint32_t TargetKind(uint32_t flags) {
  // Differs from the order used for loading, where the video texture comes before the image
  // surface: with both present, copies and fills go to the image surface.
  static constexpr uint32_t kOrder[] = {Texture::kSystemTexture, Texture::kImageSurface, Texture::kVideoTexture,
                                        Texture::kRenderSurface};
  return KindOrder(kOrder, 4, flags);
}

}  // namespace

// Takes rectangles already clipped to both textures, as Texture::CopyRect does. Two ways lead
// through it: a direct device copy between equal formats, or a CPU copy that can convert or leave
// out keyed pixels.
int TextureDevice::CopyRect(Texture* source, int sourceX, int sourceY, Texture* dest, int x, int y, int width,
                            int height, uint32_t colorKey) {
  if (!Ready() || width < 1 || height < 1) return -1;
  const gpu::Format sourceFormat = LayerFormat(source->format_, source->flags_);
  const gpu::Format destFormat = LayerFormat(dest->format_, dest->flags_);
  const uint32_t destKind = TargetKind(dest->flags_);
  const gpu::SurfaceHandle target = SurfaceOf(dest, destKind, 0);
  if (!target) return -1;
  // The device copies when the caller forces it, when either format lies above 8 (the block
  // formats, which the CPU path does not merge), or when the source has only device-memory
  // objects.
  const bool deviceCopy = colorKey == kDeviceCopyKey || source->format_ > Texture::kFormatArgb ||
                          dest->format_ > Texture::kFormatArgb ||
                          !(source->flags_ & (Texture::kImageSurface | Texture::kSystemTexture));
  int result = -1;
  if (deviceCopy) {
    // Without conversion: the formats must agree.
    static constexpr uint32_t kOrder[] = {Texture::kSystemTexture, Texture::kImageSurface, Texture::kVideoTexture,
                                          Texture::kRenderSurface};
    const gpu::SurfaceHandle from = SurfaceOf(source, KindOrder(kOrder, 4, source->flags_), 0);
    gpu::SurfaceDesc a, b;
    // When the formats differ, `result` stays -1 and nothing is copied: this path has no
    // conversion to fall back on.
    if (from && !gpu::Failed(Device()->DescribeSurface(from, &a)) &&
        !gpu::Failed(Device()->DescribeSurface(target, &b)) && a.format == b.format) {
      const gpu::Rect rect{sourceX, sourceY, sourceX + width, sourceY + height};
      const gpu::Point point{x, y};
      result = gpu::Failed(Note(Device()->CopyRects(from, &rect, 1, target, &point))) ? -1 : 0;
    }
  } else {
    // Read both rectangles, merge (converting, or a keyed CPU copy in one format), write back.
    gpu::PixelImage from, to;
    // The target's rectangle is read as well because a keyed copy leaves some pixels out, and
    // those must keep what the target had when the rectangle is written back.
    if (ReadBack(source, sourceX, sourceY, width, height, destFormat, &from) == 0 &&
        ReadBack(dest, x, y, width, height, destFormat, &to) == 0) {
      // The key is used only when both formats agree. Between different formats every pixel of the
      // rectangle is taken over.
      if (sourceFormat != destFormat) {
        gpu::LoadPixels(gpu::RegionOf(&to), gpu::RegionOf(from), gpu::ImageFilter::kNone, gpu::kNoColorKey);
      } else {
        CopyPixels(source->format_, from.bytes.data(), static_cast<int>(from.pitch), to.bytes.data(),
                  static_cast<int>(to.pitch), width, height, colorKey);
      }
      result = WriteRect(dest, destKind, x, y, to);
    }
  }
  dest->flags_ &= ~Texture::kNotWritten;
  return result;
}

int TextureDevice::WriteRect(Texture* t, uint32_t kind, int x, int y, const gpu::PixelImage& pixels) {
  // A rectangle covering the whole texture replaces the level outright, which saves reading pixels
  // that would all be overwritten.
  if (x == 0 && y == 0 && int(pixels.width) == t->width_ && int(pixels.height) == t->height_) {
    return WriteLevel(t, kind, 0, gpu::RegionOf(pixels), gpu::ImageFilter::kNone, gpu::kNoColorKey);
  }
  // Part of a level: read it whole, put the rectangle in, write it back.
  const gpu::SurfaceHandle target = SurfaceOf(t, kind, 0);
  gpu::PixelImage whole;
  // Rows are pasted byte for byte below, so the formats must be identical and the rectangle must
  // lie inside the level; either mismatch gives -1 with the level untouched.
  if (!ReadSurface(Device(), target, &whole) || whole.format != pixels.format ||
      uint32_t(x) + pixels.width > whole.width || uint32_t(y) + pixels.height > whole.height) {
    return -1;
  }
  const uint32_t bpp = gpu::FormatBits(whole.format) / 8;
  for (uint32_t row = 0; row < pixels.height; ++row) {
    // With 4 bytes per pixel, a pitch of 256 and the corner at (3, 2), the first row lands at byte
    // 2 * 256 + 3 * 4 = 524. pixels.pitch must be the packed row size: padding would be written
    // over the pixels to the right.
    std::memcpy(whole.bytes.data() + size_t(y + row) * whole.pitch + size_t(x) * bpp,
                pixels.bytes.data() + size_t(row) * pixels.pitch, pixels.pitch);
  }
  return WriteLevel(t, kind, 0, gpu::RegionOf(whole), gpu::ImageFilter::kNone, gpu::kNoColorKey);
}

// Expects a rectangle already clipped by Texture::FillRect. Render textures are cleared by the
// device, formats up to 8 are filled through memory, and block formats return 0 unchanged.
int TextureDevice::FillRect(Texture* t, int x, int y, int width, int height, uint32_t color) {
  if (!Ready() || width < 1 || height < 1) return -1;
  gpu::Device* dev = Device();
  int result = 0;
  if ((t->flags_ & Texture::kRenderTexture) && (t->deviceTexture || t->renderSurface)) {
    // Render textures are cleared by the device, drawing to them for the moment.
    const gpu::SurfaceHandle target = t->renderSurface ? t->renderSurface : SurfaceOf(t, Texture::kVideoTexture, 0);
    gpu::SurfaceHandle oldTarget, oldDepth;
    gpu::Viewport oldViewport;
    // The current target, depth surface and viewport are saved so that a fill in the middle of a
    // frame does not redirect the drawing that follows.
    dev->GetRenderTarget(&oldTarget);
    dev->GetDepthStencil(&oldDepth);
    dev->GetViewport(&oldViewport);
    dev->SetRenderTarget(target, gpu::SurfaceHandle{});
    // The viewport is widened to the whole texture, since one left from a smaller target could cut
    // the rectangle short.
    gpu::Viewport whole;
    whole.width = static_cast<uint32_t>(t->width_);
    whole.height = static_cast<uint32_t>(t->height_);
    dev->SetViewport(whole);
    const gpu::Rect rect{x, y, x + width, y + height};
    result = gpu::Failed(Note(dev->Clear(1, &rect, gpu::kClearTarget, color, 1.0f, 0))) ? -1 : 0;
    dev->SetRenderTarget(oldTarget, oldDepth);
    dev->SetViewport(oldViewport);
  } else if (t->format_ <= Texture::kFormatArgb) {
    // Formats 9 to 13 (blocks) are left as they are.
    gpu::PixelImage pixels;
    const gpu::Format format = LayerFormat(t->format_, t->flags_);
    pixels.format = format;
    pixels.width = static_cast<uint32_t>(width);
    pixels.height = static_cast<uint32_t>(height);
    pixels.pitch = gpu::FormatRowBytes(format, pixels.width);
    pixels.bytes.resize(gpu::FormatLevelBytes(format, pixels.width, pixels.height));
    // Pixels are taken as either 4 or 2 bytes wide, and this flag picks the step and the number of
    // bytes written in the loop.
    const bool four = gpu::FormatBits(format) == 32;
    // Format 7 has no alpha: its fill is opaque; format 8 takes the colour as given.
    const uint32_t value = four ? (t->format_ == Texture::kFormatRgb ? color | 0xFF000000u : color)
                                : ColorTo16(t->format_, color);
    // Low byte first: the 565 value 0xFC08 is stored as 08 FC. The buffer has no padding between
    // rows, so one loop covers the whole rectangle.
    for (size_t i = 0; i < pixels.bytes.size(); i += four ? 4 : 2) {
      pixels.bytes[i] = static_cast<uint8_t>(value);
      pixels.bytes[i + 1] = static_cast<uint8_t>(value >> 8);
      if (four) {
        pixels.bytes[i + 2] = static_cast<uint8_t>(value >> 16);
        pixels.bytes[i + 3] = static_cast<uint8_t>(value >> 24);
      }
    }
    result = WriteRect(t, TargetKind(t->flags_), x, y, pixels);
  }
  t->flags_ &= ~Texture::kNotWritten;
  return result;
}

int TextureDevice::GetDesktopMode(int* width, int* height, int* format) {
  gpu::DisplayMode mode;
  if (!Ready() || gpu::Failed(Note(System()->GetCurrentMode(Adapter(), &mode)))) {
    EngineCore::ReportError(EngineCore::kError, "Could not get current display mode");
    return -1;
  }
  if (width != nullptr) *width = static_cast<int>(mode.width);
  if (height != nullptr) *height = static_cast<int>(mode.height);
  // X8R8G8B8 is reported as 8, not 7, which agrees with what DisplayFormat answers for a 32-bit
  // mode.
  if (format != nullptr) *format = mode.format == gpu::Format::kX8R8G8B8 ? Texture::kFormatArgb : EngineFormat(mode.format);
  return 0;
}

int TextureDevice::GetSurfaceFormat(Texture* t) {
  // Asks the device about the real surface instead of trusting format_, as a render surface takes
  // its format from the depth or the back buffer. A texture with neither surface gives 255.
  const gpu::SurfaceHandle s = t->imageSurface ? t->imageSurface : t->renderSurface;
  gpu::SurfaceDesc desc;
  if (!Ready() || !s || gpu::Failed(Note(Device()->DescribeSurface(s, &desc)))) return Texture::kFormatUndefined;
  return desc.format == gpu::Format::kX8R8G8B8 ? Texture::kFormatArgb : EngineFormat(desc.format);
}
