// The OpenGL graphics system: adapter, modes, format queries and device creation.
#include "platform/gpu/gl/gl_system.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gpu/gl/gl_api.h"
#include "platform/gpu/gl/gl_device.h"
#include "platform/gpu/gl/gl_formats.h"
#include "platform/window/window.h"
#include "platform/window/window_sdl.h"

namespace gpu::gl {

namespace {

// The sizes offered as display modes. Frames are scaled to the window, so every size
// works full screen without changing the display's mode.
constexpr uint32_t kStandardSizes[][2] = {
    {640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720}, {1280, 800},
    {1280, 960},  {1280, 1024}, {1360, 768},  {1366, 768},  {1440, 900}, {1600, 900},
    {1600, 1024}, {1600, 1200},
};
// Modes that are offered whatever the desktop's size.
constexpr uint32_t kAlwaysOfferedWidth = 800;
constexpr uint32_t kAlwaysOfferedHeight = 600;
// The desktop when the video driver knows none (headless drivers report 0x0 or nothing).
constexpr uint32_t kHeadlessDesktopWidth = 1024;
constexpr uint32_t kHeadlessDesktopHeight = 768;
constexpr uint32_t kDefaultRefresh = 60;
// Texture memory assumed when the driver does not say.
constexpr uint64_t kAssumedVideoMemory = 512ull << 20;

// The frames' own formats: 32-bit modes and the desktop are both X8R8G8B8, so that a
// windowed mode always matches the desktop's depth.
constexpr Format kDesktopFormat = Format::kX8R8G8B8;

// A stable adapter identifier made from the renderer's names (FNV-1a), so that a
// configuration naming the adapter recognises it on the next run.
AdapterGuid GuidOf(const std::string& text) {
  // Both states take in each byte with the same multiplier, but h2 starts elsewhere and adds a
  // constant each round, so the two halves differ. A change to any number here gives every adapter
  // a new identifier, and saved configurations stop matching.
  uint64_t h1 = 1469598103934665603ull, h2 = 0x9E3779B97F4A7C15ull;
  for (unsigned char c : text) {
    h1 = (h1 ^ c) * 1099511628211ull;
    h2 = (h2 ^ c) * 0x100000001B3ull + 0x7F4A7C15;
  }
  AdapterGuid g;
  // h1 fills the first three fields from its top bits down: bits 32 to 63, 16 to 31, then 0 to 15.
  // h2 fills data4 lowest byte first by shifting, so the result does not depend on the machine's
  // byte order.
  g.data1 = uint32_t(h1 >> 32);
  g.data2 = uint16_t(h1 >> 16);
  g.data3 = uint16_t(h1);
  for (int i = 0; i < 8; ++i) g.data4[i] = uint8_t(h2 >> (8 * i));
  return g;
}

bool Contains(const std::vector<Format>& list, Format f) {
  return std::find(list.begin(), list.end(), f) != list.end();
}

// Is a framebuffer with this one attachment complete?
bool FramebufferCompletes(const FormatInfo& info) {
  GLuint rb = 0, fb = 0;
  fn.GenRenderbuffers(1, &rb);
  fn.BindRenderbuffer(GL_RENDERBUFFER, rb);
  // Zero samples asks for ordinary single-sample storage. A format the driver rejects raises an
  // OpenGL error here, which the check below picks up.
  fn.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, info.internal, 16, 16);
  fn.GenFramebuffers(1, &fb);
  fn.BindFramebuffer(GL_FRAMEBUFFER, fb);
  fn.FramebufferRenderbuffer(GL_FRAMEBUFFER, info.depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0,
                             GL_RENDERBUFFER, rb);
  // With no colour image attached, draw and read buffers that still name a colour attachment can
  // make the framebuffer incomplete, and a usable depth format would be turned down.
  if (info.depth) {
    fn.DrawBuffer(GL_NONE);
    fn.ReadBuffer(GL_NONE);
  }
  const bool ok = fn.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
                  fn.GetError() == GL_NO_ERROR;
  fn.BindFramebuffer(GL_FRAMEBUFFER, 0);
  fn.DeleteFramebuffers(1, &fb);
  fn.DeleteRenderbuffers(1, &rb);
  // Errors stay queued until read. Left over from a rejected format, one would make the next
  // format's probe fail too.
  while (fn.GetError() != GL_NO_ERROR) {
  }
  return ok;
}

}  // namespace

GlSystem::~GlSystem() { context_.Destroy(); }

// The context comes first because the names, limits and format probes are all read through it. On
// failure the lists stay unfilled and the adapter queries answer with zero or kInvalidCall.
bool GlSystem::Init(std::string* error) {
  if (!context_.Create(error)) return false;
  const ContextInfo& info = context_.Info();

  // Long names are cut to fit the array and still terminated. The identifier below hashes the full
  // strings, so a cut does not affect it.
  std::snprintf(identifier_.description, sizeof(identifier_.description), "OpenGL %s (%s)",
                info.renderer.c_str(), info.vendor.c_str());
  // The separator keeps different splits apart: "ab" with "c" and "a" with "bc" would otherwise
  // hash alike.
  identifier_.guid = GuidOf(info.vendor + "|" + info.renderer);

  caps_ = Caps{};
  // Only what the program generator implements (gl_programs.cpp).
  caps_.stageOps = ImplementedStageOps();
  caps_.linearMipFilter = true;
  caps_.depthBias = true;
  caps_.tableFog = true;
  caps_.vertexFog = true;
  // A negative limit would turn into a huge unsigned number, so it is raised to 0, with which
  // CreateDevice refuses every size.
  caps_.maxTextureWidth = caps_.maxTextureHeight = uint32_t(std::max(info.maxTextureSize, 0));
  // The result lies between 1 and kMaxStages, the length of the stage arrays in ProgramKey and
  // Program: 0 reported units give 1 stage, and a larger count than kMaxStages is cut to it.
  caps_.maxStages = std::min<uint32_t>(kMaxStages, uint32_t(std::max(info.maxTextureUnits, 1)));
  videoMemory_ = info.videoMemory ? info.videoMemory : kAssumedVideoMemory;

  ProbeFormats();
  ReadDesktop();
  return true;
}

// Needs the context current. The lists are emptied first, so a repeated call leaves no duplicates.
void GlSystem::ProbeFormats() {
  renderTargets_.clear();
  textures_.clear();
  depths_.clear();
  samples_.clear();
  for (Format f : kColorFormats) {
    // Colour formats count as textures without a test; only drawing to them depends on the driver.
    textures_.push_back(f);
    if (FramebufferCompletes(LookUp(f))) renderTargets_.push_back(f);
  }
  if (context_.Info().s3tc) {
    // Block-compressed formats go into the texture list alone, so they are refused as back buffers
    // and render targets.
    for (Format f : kBlockFormats) textures_.push_back(f);
  }
  for (Format f : kDepthFormats) {
    if (FramebufferCompletes(LookUp(f))) depths_.push_back(f);
  }
  // OpenGL may give more samples than asked for, never fewer.
  for (uint32_t n : {2u, 3u, 4u, 6u, 8u, 16u}) {
    // A limit of 4 offers 2, 3 and 4. A limit below 2 leaves the list empty, and OffersSamples
    // then accepts only 0.
    if (int(n) <= context_.Info().maxSamples) samples_.push_back(n);
  }
}

void GlSystem::ReadDesktop() {
  SDL_DisplayMode mode{};
  uint32_t w = 0, h = 0, refresh = 0;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    w = uint32_t(mode.w);
    h = uint32_t(mode.h);
    refresh = mode.refresh_rate > 0 ? uint32_t(mode.refresh_rate) : 0;
  }
  if (refresh == 0) refresh = kDefaultRefresh;
  // Must run before the headless size is filled in: zeros make StandardModes offer all its sizes,
  // while 1024x768 would cut them to three.
  modes_ = StandardModes(w, h, refresh);
  if (w == 0 || h == 0) {
    w = kHeadlessDesktopWidth;
    h = kHeadlessDesktopHeight;
  }
  desktop_ = DisplayMode{w, h, refresh, kDesktopFormat};
}

std::vector<DisplayMode> GlSystem::StandardModes(uint32_t desktopWidth, uint32_t desktopHeight,
                                                 uint32_t refresh) {
  std::vector<DisplayMode> modes;
  const bool known = desktopWidth > 0 && desktopHeight > 0;
  for (const auto& s : kStandardSizes) {
    // Both sides must fit. A 1366x768 desktop gets 1280x720 but not 1280x800, and a 640x480
    // desktop still gets 800x600. The desktop's own size is not added when the table lacks it.
    const bool always = s[0] <= kAlwaysOfferedWidth && s[1] <= kAlwaysOfferedHeight;
    if (always || !known || (s[0] <= desktopWidth && s[1] <= desktopHeight)) {
      modes.push_back(DisplayMode{s[0], s[1], refresh, kDesktopFormat});
    }
  }
  return modes;
}

void GlSystem::DeviceGone(GlDevice* device) {
  // The pointer is only compared, not followed, so a device may pass itself while being destroyed.
  // Another device's pointer leaves the active one registered.
  if (active_ == device) active_ = nullptr;
}

bool GlSystem::IsRenderTargetFormat(Format f) const { return Contains(renderTargets_, f); }
bool GlSystem::IsTextureFormat(Format f) const { return Contains(textures_, f); }
bool GlSystem::IsDepthFormat(Format f) const { return Contains(depths_, f); }
bool GlSystem::OffersSamples(uint32_t samples) const {
  // 0 means no multisampling. 1 is refused, as ProbeFormats does not list it.
  return samples == 0 || std::find(samples_.begin(), samples_.end(), samples) != samples_.end();
}

uint32_t GlSystem::AdapterCount() { return context_.IsValid() ? 1 : 0; }

Result GlSystem::GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) {
  if (adapter != 0 || !out || !context_.IsValid()) return kInvalidCall;
  *out = identifier_;
  return kOk;
}

Result GlSystem::GetAdapterCaps(uint32_t adapter, Caps* out) {
  if (adapter != 0 || !out || !context_.IsValid()) return kInvalidCall;
  *out = caps_;
  return kOk;
}

uint32_t GlSystem::ModeCount(uint32_t adapter) {
  return adapter == 0 && context_.IsValid() ? uint32_t(modes_.size()) : 0;
}

Result GlSystem::EnumMode(uint32_t adapter, uint32_t index, DisplayMode* out) {
  // The index test also covers a system without a context, whose mode list is still empty.
  if (adapter != 0 || !out || index >= modes_.size()) return kInvalidCall;
  *out = modes_[index];
  return kOk;
}

Result GlSystem::GetCurrentMode(uint32_t adapter, DisplayMode* out) {
  if (adapter != 0 || !out || !context_.IsValid()) return kInvalidCall;
  *out = desktop_;
  return kOk;
}

Result GlSystem::CheckDeviceType(uint32_t adapter, Format display, Format backBuffer,
                                 bool windowed) {
  if (adapter != 0 || !context_.IsValid()) return kInvalidCall;
  if (!IsRenderTargetFormat(backBuffer)) return kNotAvailable;
  // Any renderable back buffer passes in a window, even R5G6B5 on the X8R8G8B8 desktop; only the
  // display format has to match.
  if (windowed) return display == desktop_.format ? kOk : kNotAvailable;
  // Full screen: the display formats a back buffer of each kind is shown on.
  switch (display) {
    case Format::kR5G6B5: return backBuffer == Format::kR5G6B5 ? kOk : kNotAvailable;
    case Format::kX1R5G5B5:
      return backBuffer == Format::kX1R5G5B5 || backBuffer == Format::kA1R5G5B5 ? kOk : kNotAvailable;
    case Format::kX8R8G8B8:
      return backBuffer == Format::kX8R8G8B8 || backBuffer == Format::kA8R8G8B8 ? kOk : kNotAvailable;
    default: return kNotAvailable;
  }
}

Result GlSystem::CheckDeviceFormat(uint32_t adapter, Format adapterFormat, uint32_t usage,
                                   ResourceType type, Format format) {
  (void)adapterFormat;  // every format works on every display format
  if (adapter != 0 || !context_.IsValid()) return kInvalidCall;
  bool ok;
  // Depth usage is tested first and decides alone when both usage bits are set.
  if (usage & kUsageDepthStencil) {
    ok = type == ResourceType::kSurface && IsDepthFormat(format);
  } else if (usage & kUsageRenderTarget) {
    ok = IsRenderTargetFormat(format);
  } else {
    ok = IsTextureFormat(format);
  }
  return ok ? kOk : kNotAvailable;
}

Result GlSystem::CheckMultisample(uint32_t adapter, Format surface, bool windowed,
                                  uint32_t samples) {
  (void)windowed;  // frames are multisampled offscreen, windowed or not
  if (adapter != 0 || !context_.IsValid()) return kInvalidCall;
  if (!IsRenderTargetFormat(surface) && !IsDepthFormat(surface)) return kNotAvailable;
  return OffersSamples(samples) ? kOk : kNotAvailable;
}

Result GlSystem::CheckDepthStencilMatch(uint32_t adapter, Format adapterFormat,
                                        Format renderTarget, Format depth) {
  (void)adapterFormat;
  if (adapter != 0 || !context_.IsValid()) return kInvalidCall;
  // Each format was probed on its own, so the answer is the same for every pairing of offered
  // formats.
  return IsRenderTargetFormat(renderTarget) && IsDepthFormat(depth) ? kOk : kNotAvailable;
}

Result GlSystem::CreateDevice(uint32_t adapter, void* focusWindow, uint32_t behaviour,
                              PresentParams* params, std::unique_ptr<Device>* out) {
  if (adapter != 0 || !params || !out || !context_.IsValid()) return kInvalidCall;
  // One context, one device: the device before must be gone.
  if (active_ != nullptr) return kInvalidCall;
  // The window in params wins over the focus window. Both may be null, and a windowed device then
  // takes its missing sizes from the desktop.
  void* window = params->window ? params->window : focusWindow;
  if (window != nullptr && !wnd::IsWindow(static_cast<wnd::WindowHandle>(window))) {
    return kInvalidCall;
  }
  // Defaults are written back into the caller's params, and only for windowed devices. With a
  // 1000x700 window, a request of 640x0 becomes 640x700. Full screen gets no defaults, so a zero
  // size is refused below.
  if (params->windowed) {
    SDL_Window* sdl = window ? wnd::GetSdlWindow(static_cast<wnd::WindowHandle>(window)) : nullptr;
    int w = 0, h = 0;
    if (sdl) SDL_GetWindowSize(sdl, &w, &h);
    if (params->width == 0) params->width = w > 0 ? uint32_t(w) : desktop_.width;
    if (params->height == 0) params->height = h > 0 ? uint32_t(h) : desktop_.height;
    if (params->format == Format::kUnknown) params->format = desktop_.format;
  }
  if (params->width == 0 || params->height == 0 || !IsRenderTargetFormat(params->format) ||
      !OffersSamples(params->multisample) ||
      params->width > caps_.maxTextureWidth || params->height > caps_.maxTextureHeight) {
    return kInvalidCall;
  }
  // depthFormat is looked at only when an automatic depth surface is asked for; otherwise it may
  // hold anything.
  if (params->autoDepthStencil && !IsDepthFormat(params->depthFormat)) return kInvalidCall;

  auto device = std::make_unique<GlDevice>(this, behaviour, *params, window);
  // Registered before Init, so that a device that fails is released through the same DeviceGone
  // match as one that closes normally. `out` is written only after success.
  active_ = device.get();
  const Result r = device->Init();
  if (Failed(r)) return r;  // the device's destructor lets go of the context again
  *out = std::move(device);
  return kOk;
}

}  // namespace gpu::gl
