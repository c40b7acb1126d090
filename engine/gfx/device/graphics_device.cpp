// GraphicsDevice: creation of the device with its formats, multisampling and depth
// surface, the default states, and the release and restore of device-memory resources
// around resets.
#include "engine/gfx/device/graphics_device.h"

#include <cstring>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/display_settings.h"
#include "engine/gfx/device/pixel_formats.h"
#include "platform/gpu/gpu.h"

using gpu::Format;

namespace {

// These flags are copied unchanged into the SurfaceHolder that CreateDevice fills for the back
// buffer; depth surfaces get their own value below.
constexpr uint32_t kBackBufferHolderFlags = 0x40002;
constexpr uint32_t kDepthHolderFlags = 0x2;

// The request flags that ask for multisampling, in the order they are tried, with the
// sample counts they stand for.
struct SampleRequest {
  uint32_t flag;
  uint32_t samples;
};
// The request flags are numbered differently from the adapter bits of the same names: three
// samples is 0x100 in a request but 0x80 in adapter_bits, and 0x80 in a request means vertical
// sync. Never test one set against the other.
constexpr SampleRequest kSampleRequests[] = {
    {request_flags::kSamples2, 2}, {request_flags::kSamples3, 3}, {request_flags::kSamples4, 4},
    {request_flags::kSamples6, 6}, {request_flags::kSamples16, 16}};

// The first multisampling the request flags ask for (0 flag and 0 samples for none).
SampleRequest FirstSampleRequest(uint32_t requestFlags) {
  // When several flags are set, the earliest table entry wins, which is the lowest count: 0x60
  // asks for 2 and 4 samples and yields {0x20, 2}.
  for (const auto& r : kSampleRequests) {
    if (requestFlags & r.flag) return r;
  }
  return {0, 0};
}

// A display format never carries alpha.
Format WithoutAlpha(Format f) {
  // Only the two formats with an alpha twin change; others, such as kR5G6B5 or kUnknown, pass
  // through.
  if (f == Format::kA8R8G8B8) return Format::kX8R8G8B8;
  if (f == Format::kA1R5G5B5) return Format::kX1R5G5B5;
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Texture frames: the default render-target handling.

void TextureFrame::ReleaseRenderTarget(GraphicsDevice& device) {
  // The surface goes before the texture. Without a device there is nothing to release through, so
  // the handle is simply forgotten.
  if (targetSurface && device.Device()) device.SetLastResult(device.Device()->ReleaseSurface(targetSurface));
  targetSurface = gpu::SurfaceHandle{};
  if (deviceTexture) {
    // The bit is saved before the release and put back after it, so a frame that was resident
    // still counts as resident whatever the release does to its flags. A frame that was not
    // resident gains nothing.
    const uint32_t keep = flags & kResident;  // a render target stays drawable across resets
    device.ReleaseDeviceTexture(this);
    flags |= keep;
  }
}

// An existing texture counts as success and is left alone, so repeated calls are harmless. A
// missing texture needs a device, or the result is -1. Only the texture is made here;
// targetSurface stays as it was.
int TextureFrame::RecreateRenderTarget(GraphicsDevice& device) {
  gpu::Device* d = device.Device();
  if (!d || deviceTexture) return deviceTexture ? 0 : -1;
  // A frame format without a device equivalent falls back to the 32-bit render-target format that
  // CreateDevice probed, so this depends on that probing having run.
  Format f = DeviceTextureFormat(format);
  if (f == Format::kUnknown) f = device.RenderTargetFormat32();
  const gpu::Result r = d->CreateTexture(width, height, 1, gpu::kUsageRenderTarget, f,
                                         gpu::Pool::kDefault, &deviceTexture);
  device.SetLastResult(r);
  if (gpu::Failed(r)) return -1;
  // Set only after a successful creation. Nothing is uploaded, because the contents of a render
  // target come from drawing into it.
  flags |= kResident;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Construction and the system.

GraphicsDevice::GraphicsDevice() {
  // Each cache needs its owner and its own stage number, since it sends its changes back through
  // this device.
  for (uint32_t i = 0; i < kStageCount; ++i) stages_[i].Attach(this, i);
  // Both ends of the fade start as the identity ramp, and fadeSpan_ is 0, so no fade is running.
  fadeStart_ = gpu::IdentityGammaRamp();
  fadeEnd_ = fadeStart_;
  fadeTimer_.Init();
  fadeTimer_.Pause();
}

GraphicsDevice::~GraphicsDevice() {
  // No scene is passed, so the scene's own resources are not released here; Shutdown does that
  // with currentScene_.
  ReleaseDevice();
  ReleasePools();
  detachedVertexBlocks_.clear();
  detachedIndexBlocks_.clear();
}

GraphicsDevice& GraphicsDevice::Global() {
  // Built on the first call and destroyed at program exit. If resources are still made by then,
  // the destructor calls every client left in polygons_ and fonts_, so call Shutdown, or take the
  // clients out, before they die.
  static GraphicsDevice device;
  return device;
}

// The timer is started afresh on the new clock and left paused, the same state the constructor
// leaves it in.
void GraphicsDevice::SetFadeClock(const TickClock& clock) {
  fadeTimer_.SetClock(clock);
  fadeTimer_.Init();
  fadeTimer_.Pause();
}

// The device has to go before the system that made it. Registered polygons and fonts are told to
// release their objects while the old device still exists, and the lists are emptied at the end,
// so clients must register again after Init.
int GraphicsDevice::Init() {
  ReleaseDevice();
  system_.reset();
  adapterCount_ = 0;
  currentAdapter_ = 0;
  ReleasePools();
  // An empty factory selects the recording back end, so a program that wants another one must call
  // SetSystemFactory before Init.
  system_ = systemFactory_ ? systemFactory_() : gpu::CreateRecordingSystem();
  if (!system_) {
    EngineCore::ReportError(EngineCore::kError, "Error creating DirectDraw primary device");
    return -1;
  }
  // Setting 0 turns pooling off; 1 and 2 turn it on.
  pooling_ = vertexProcessing_ != 0;
  rtFormat16_ = rtFormat32_ = Format::kUnknown;
  texFormatX888_ = texFormat8888_ = texFormat565_ = texFormat555_ = Format::kUnknown;
  polygons_.clear();
  fonts_.clear();
  return 0;
}

// Unlike Init, this keeps the polygon and font lists. currentScene_ must still be alive, because
// its resources are released through it before the pointer is dropped.
void GraphicsDevice::Shutdown() {
  ReleaseDevice(currentScene_);
  ReleasePools();
  system_.reset();
  adapterCount_ = 0;
  window_ = nullptr;  // the program's window may go after the engine
  currentScene_ = nullptr;
}

// This only stores the values; the device is not touched.
void GraphicsDevice::SetDisplaySettings(int width, int height, int format, bool windowed) {
  settingsWidth_ = width;
  settingsHeight_ = height;
  settingsFormat_ = format;
  settingsWindowed_ = windowed;
}

int GraphicsDevice::RenderTargetEngineFormat16() const {
  int e = 0;
  LookupPixelFormat(rtFormat16_, nullptr, &e);
  return e;
}

int GraphicsDevice::RenderTargetEngineFormat32() const {
  int e = 0;
  LookupPixelFormat(rtFormat32_, nullptr, &e);
  return e;
}

// ---------------------------------------------------------------------------------------
// Sending states.

void GraphicsDevice::SendRenderState(gpu::RenderState state, uint32_t value) {
  // The value is recorded below even when there is no device or the send fails. Entries made
  // without a device do not survive into the next one, because CreateDevice begins with
  // ReleaseDevice, which calls ForgetStates.
  if (device_) lastResult_ = device_->SetRenderState(state, value);
  const uint32_t slot = uint32_t(state);
  // States numbered beyond the table are sent but not remembered, so SetRenderState sends them
  // every time.
  if (slot < gpu::kRenderStateSlots) {
    renderStates_[slot] = value;
    renderStateKnown_[slot] = true;
  }
}

void GraphicsDevice::SendStageState(uint32_t stage, gpu::StageState state, uint32_t value) {
  // No value is remembered at this level, so code that calls this directly must bring stages_ back
  // in step afterwards, as RestoreResources does with Reset.
  if (device_) lastResult_ = device_->SetStageState(stage, state, value);
}

void GraphicsDevice::SendTexture(uint32_t stage, gpu::TextureHandle texture) {
  if (device_) lastResult_ = device_->SetTexture(stage, texture);
}

void GraphicsDevice::SetRenderState(gpu::RenderState state, uint32_t value) {
  const uint32_t slot = uint32_t(state);
  // A stored value counts only while its known flag is set. After ForgetStates the first request
  // for a value is sent, and an identical second one is dropped.
  if (slot < gpu::kRenderStateSlots && renderStateKnown_[slot] && renderStates_[slot] == value) {
    return;
  }
  SendRenderState(state, value);
}

void GraphicsDevice::ForceRenderState(gpu::RenderState state, uint32_t value) {
  SendRenderState(state, value);
}

// After the device lost its states (a release before a reset or a new device): nothing
// the caches hold is on the device any more. Depth writing is on after a reset.
void GraphicsDevice::ForgetStates() {
  // Only the known flags are cleared; the old values stay in renderStates_ but are ignored until
  // their state is sent again.
  std::memset(renderStateKnown_, 0, sizeof(renderStateKnown_));
  // Depth writing is entered as known and on, so SetRenderState with 1 sends nothing until a 0 has
  // gone out.
  renderStates_[uint32_t(gpu::RenderState::kDepthWrite)] = 1;
  renderStateKnown_[uint32_t(gpu::RenderState::kDepthWrite)] = true;
  for (auto& s : stages_) s.Invalidate();
  boundStream_ = gpu::VertexBufferHandle{};
  boundInput_ = 0;
  deviceCull_ = 0;
  inScene_ = false;
  worldChanged_ = false;  // a new or reset device starts with the identity
}

// ---------------------------------------------------------------------------------------
// Device creation.

Format GraphicsDevice::BackBufferFormatByDepth(uint32_t bits, int depth) const {
  using namespace adapter_bits;
  // The order of the tests is the order of preference: at depth 16, an adapter with both k565On565
  // and k555On555 gets kR5G6B5. Depths 24 and 32 share one list, and any other depth, or no
  // matching bit, gives kUnknown.
  if (depth == 16) {
    if (bits & k565On565) return Format::kR5G6B5;
    if (bits & k555On555) return Format::kX1R5G5B5;
    if (bits & k1555On555) return Format::kA1R5G5B5;
  } else if (depth == 24 || depth == 32) {
    if (bits & k888On888) return Format::kR8G8B8;
    if (bits & kX888OnX888) return Format::kX8R8G8B8;
    if (bits & k8888OnX888) return Format::kA8R8G8B8;
  }
  return Format::kUnknown;
}

// Bad parameters are refused before anything is released, so the old device survives them. A
// failure in step 8 leaves no device, but one in step 10 or 12 returns -1 with device_ still set,
// so callers must go by the return value and not by Device().
int GraphicsDevice::CreateDevice(DisplayAdapter* driver, void* window, int width, int height,
                                 int format, uint32_t requestFlags, int refresh) {
  if (!system_ || !driver || width <= 0 || height <= 0) {
    EngineCore::ReportError(EngineCore::kError, "Invalid parameters");
    return -1;
  }
  // 1. The old device goes; the adapters are listed again.
  ReleaseDevice(currentScene_);
  // CreateDepthSurface later looks up the adapter's bits in this table by ordinal, so the table
  // has to be filled before step 10.
  EnumerateAdapters();

  // 2. The presentation parameters start empty; the back-buffer depth follows the format.
  backBuffer_ = SurfaceHolder{};
  depthBuffer_ = SurfaceHolder{};
  spareSurface_ = SurfaceHolder{};
  params_ = gpu::PresentParams{};
  Format requested = Format::kUnknown;
  // The format is an engine number. If the conversion writes nothing, requested stays kUnknown and
  // the depth is taken from that.
  ConvertPixelFormat(format, 0, &requested);
  const int depth = int(gpu::FormatBits(requested));
  const uint32_t a = driver->ordinal;

  // 3. Render-target and plain texture formats.
  auto can = [&](Format adapterFormat, uint32_t usage, Format f) {
    // Every probe overwrites lastResult_, so after a refused format it holds a failure although
    // CreateDevice carries on.
    lastResult_ = system_->CheckDeviceFormat(a, adapterFormat, usage, gpu::ResourceType::kTexture, f);
    return !gpu::Failed(lastResult_);
  };
  const uint32_t rt = gpu::kUsageRenderTarget;
  // Formats with alpha are preferred. An adapter that refuses both 555 kinds but takes 565 on a
  // 565 display ends with kR5G6B5; the last test tries the same format on a 555 display.
  if (can(Format::kX1R5G5B5, rt, Format::kA1R5G5B5)) {
    rtFormat16_ = Format::kA1R5G5B5;
  } else if (can(Format::kX1R5G5B5, rt, Format::kX1R5G5B5)) {
    rtFormat16_ = Format::kX1R5G5B5;
  } else if (can(Format::kR5G6B5, rt, Format::kR5G6B5) ||
             can(Format::kX1R5G5B5, rt, Format::kR5G6B5)) {
    rtFormat16_ = Format::kR5G6B5;
  } else {
    rtFormat16_ = Format::kUnknown;
  }
  // The last choice is a 16-bit format, so rtFormat32_ names the target used with 32-bit displays
  // and does not promise 32 bits per pixel.
  if (can(Format::kX8R8G8B8, rt, Format::kA8R8G8B8)) {
    rtFormat32_ = Format::kA8R8G8B8;
  } else if (can(Format::kX8R8G8B8, rt, Format::kX8R8G8B8)) {
    rtFormat32_ = Format::kX8R8G8B8;
  } else if (can(Format::kX8R8G8B8, rt, Format::kR5G6B5)) {
    rtFormat32_ = Format::kR5G6B5;
  } else {
    rtFormat32_ = Format::kUnknown;
  }
  // Usage 0 asks about ordinary textures. Each format is probed against a display of its own
  // depth, and kUnknown marks one the adapter refuses.
  texFormat565_ = can(Format::kR5G6B5, 0, Format::kR5G6B5) ? Format::kR5G6B5 : Format::kUnknown;
  texFormat555_ = can(Format::kR5G6B5, 0, Format::kX1R5G5B5)   ? Format::kX1R5G5B5
                  : can(Format::kR5G6B5, 0, Format::kA1R5G5B5) ? Format::kA1R5G5B5
                                                                : Format::kUnknown;
  texFormat8888_ = can(Format::kX8R8G8B8, 0, Format::kA8R8G8B8) ? Format::kA8R8G8B8 : Format::kUnknown;
  texFormatX888_ = can(Format::kX8R8G8B8, 0, Format::kX8R8G8B8) ? Format::kX8R8G8B8 : Format::kUnknown;

  // 4. The back buffer by depth and what the adapter shows full screen.
  params_.format = BackBufferFormatByDepth(driver->bits, depth);
  // Every depth other than 16 takes the 32-bit choice. MakeShadowTexture uses this format for the
  // texture and its engine number for the frame.
  renderTextureGpuFormat_ = depth == 16 ? rtFormat16_ : rtFormat32_;
  LookupPixelFormat(renderTextureGpuFormat_, nullptr, &renderTextureFormat_);

  // 5. Multisampling: only the first requested kind is tried.
  params_.multisample = 0;
  multisampleRequest_ = 0;
  const SampleRequest wanted = FirstSampleRequest(requestFlags);
  // The adapter bit only says that some sample count works; CheckMultisample decides about the
  // wanted one for this back-buffer format. On refusal both fields stay 0, so the depth surface is
  // made without multisampling too.
  if (wanted.flag && (driver->bits & adapter_bits::kAnySamples)) {
    lastResult_ = system_->CheckMultisample(a, params_.format, false, wanted.samples);
    if (!gpu::Failed(lastResult_)) {
      params_.multisample = wanted.samples;
      multisampleRequest_ = wanted.flag;
    }
  }

  // 6. Full screen or windowed, swapping and pacing.
  const bool vsync = (requestFlags & request_flags::kVerticalSync) &&
                     (driver->bits & adapter_bits::kIntervalOne);
  // Vertical sync needs both the request and the adapter's kIntervalOne bit. Full screen expresses
  // it through the interval, windowed mode through the swap effect, and multisampling selects
  // discard in both cases.
  if (requestFlags & request_flags::kFullScreen) {
    params_.windowed = false;
    params_.swapEffect = params_.multisample ? gpu::kSwapDiscard : gpu::kSwapFlip;
    params_.interval = vsync ? gpu::kIntervalOne : gpu::kIntervalImmediate;
    // A negative rate becomes 0 before the cast; otherwise -1 would turn into 4294967295.
    params_.refresh = uint32_t(refresh > 0 ? refresh : 0);
  } else {
    params_.windowed = true;
    params_.swapEffect = params_.multisample ? gpu::kSwapDiscard
                         : vsync             ? gpu::kSwapCopyVsync
                                             : gpu::kSwapCopy;
    params_.refresh = 0;
  }

  // 7. Size and window; one back buffer; the depth surface is made below.
  params_.width = uint32_t(width);
  params_.height = uint32_t(height);
  params_.window = window;
  params_.backBufferCount = 1;
  params_.autoDepthStencil = false;
  params_.depthFormat = Format::kD16;

  // 8. Vertex processing by what the adapter does in hardware.
  uint32_t behaviour;
  // The hardware mode needs the transform bit, setting 2 and the vertex-program switch off,
  // because CreateVertexPrograms makes its programs for software processing. With the transform
  // bit every other combination, setting 0 included, gives mixed mode.
  if (!(driver->bits & adapter_bits::kHardwareTransform)) {
    vertexProcessingMode_ = 0;
    behaviour = gpu::kBehaviourSoftwareVertices;
  } else if (vertexProcessing_ == 2 && !vertexProgramSwitch_) {
    vertexProcessingMode_ = 2;
    behaviour = gpu::kBehaviourHardwareVertices;
  } else {
    vertexProcessingMode_ = 1;
    behaviour = gpu::kBehaviourMixedVertices;
  }
  behaviour |= gpu::kBehaviourMultithreaded;
  lastResult_ = system_->CreateDevice(a, window, behaviour, &params_, &device_);
  // A call that reports success but hands back no device is treated as a failure as well.
  if (gpu::Failed(lastResult_) || !device_) {
    device_.reset();
    EngineCore::ReportError(EngineCore::kError, "%s - 0x%X", "Could not set display mode",
                            unsigned(lastResult_));
    return -1;
  }

  // 9. The adapter in use and the back buffer.
  currentAdapter_ = a;
  gpu::SurfaceHandle back;
  lastResult_ = device_->GetBackBuffer(0, &back);
  backBuffer_.surface = back;
  // The sizes are read from params_ after CreateDevice was given its address, so any change made
  // to them there is picked up.
  backBuffer_.width = params_.width;
  backBuffer_.height = params_.height;
  backBuffer_.flags = kBackBufferHolderFlags;
  LookupPixelFormat(params_.format, nullptr, &backBuffer_.format);

  // 10. Antialiasing and the depth surface, on adapters that draw in hardware.
  if (driver->bits & adapter_bits::kHardwareRasterizer) {
    SendRenderState(gpu::RenderState::kMultisampleAntialias, params_.multisample ? 1 : 0);
    // The depth surface takes the multisampling the back buffer really has, not the one
    // asked for: a refused request would leave the two surfaces unable to work together.
    if (CreateDepthSurface(backBuffer_, true, multisampleRequest_, &depthBuffer_) != 0) return -1;
    lastResult_ = device_->SetRenderTarget(gpu::SurfaceHandle{}, depthBuffer_.surface);
    if (gpu::Failed(lastResult_)) {
      EngineCore::ReportError(EngineCore::kError, "Invalid parameters");
      return -1;
    }
  }

  // 11. Texture memory and the capability flags.
  driver->textureMemory = device_->AvailableTextureMemory();
  gpu::Caps caps;
  lastResult_ = device_->GetCaps(&caps);
  // Clamped to 1..8 because stages_ has kStageCount entries: a reported 0 becomes 1 and 12 becomes
  // 8.
  maxStages_ = stagesInUse_ = caps.maxStages < 1 ? 1 : (caps.maxStages > kStageCount ? kStageCount : caps.maxStages);
  // Everything except kResourcesMade is rebuilt from zero, so no capability of the previous
  // adapter lingers.
  uint32_t c = caps_ & device_caps::kResourcesMade;
  if (caps.linearMipFilter) c |= device_caps::kLinearMipFilter;
  if (caps.separateTextureMemories) c |= device_caps::kSeparateTextureMemories;
  if (caps.nonLocalTextures) c |= device_caps::kNonLocalTextures;
  // stageOps has one bit per operation, at the position of the operation's number.
  if (caps.stageOps & (1u << gpu::kOpDotProduct3)) c |= device_caps::kDotProduct;
  // Any one of these three operations is enough to set the flag.
  if (caps.stageOps & ((1u << gpu::kOpSelectArg1) | (1u << gpu::kOpSelectArg2) | (1u << gpu::kOpModulate2x))) {
    c |= device_caps::kSelectOps;
  }
  if (caps.depthBias) c |= device_caps::kDepthBias;
  if (caps.tableFog) c |= device_caps::kTableFog;
  if (caps.vertexFog) c |= device_caps::kVertexFog;
  // Texture support is asked against a display format, so a kA8R8G8B8 back buffer is probed as
  // kX8R8G8B8.
  const Format display = WithoutAlpha(params_.format);
  const struct {
    Format f;
    uint32_t bit;
  } dxt[] = {{Format::kDxt1, device_caps::kDxt1}, {Format::kDxt2, device_caps::kDxt2},
             {Format::kDxt3, device_caps::kDxt3}, {Format::kDxt4, device_caps::kDxt4},
             {Format::kDxt5, device_caps::kDxt5}};
  for (const auto& d : dxt) {
    if (can(display, 0, d.f)) c |= d.bit;
  }
  gpu::AdapterIdentifier id;
  tileRenderer_ = false;
  maxRenderTextureSize_ = 512;
  // A failed identification counts as an ordinary adapter, with the 512 limit. The limit is also
  // the side length of the shadow textures.
  if (!gpu::Failed(system_->GetAdapterIdentifier(a, &id)) && id.vendor == kTileRendererVendor) {
    c |= device_caps::kTileRenderer;
    tileRenderer_ = true;
    maxRenderTextureSize_ = 256;
  }
  // This has to come before RestoreResources, which tests and sets kResourcesMade in caps_;
  // assigning later would wipe that bit.
  caps_ = c;

  // 12. The device's own resources.
  return RestoreResources(nullptr) == 0 ? 0 : -1;
}

// On failure *out is left untouched. color.format is an engine format number, and the new surface
// takes the colour surface's size.
int GraphicsDevice::CreateDepthSurface(const SurfaceHolder& color, bool useAdapter,
                                       uint32_t requestFlags, SurfaceHolder* out) {
  if (!device_ || !system_ || !out) {
    EngineCore::ReportError(EngineCore::kError, "Invalid parameters");
    return -1;
  }
  // An ordinal missing from the table leaves 0 bits, for which BackBufferFormatByDepth finds
  // nothing, so both formats stay as converted.
  uint32_t bits = 0;
  for (int i = 0; i < adapterCount_; ++i) {
    if (adapters_[i].ordinal == currentAdapter_) bits = adapters_[i].bits;
  }
  Format colorFormat = Format::kUnknown;
  ConvertPixelFormat(color.format, 0, &colorFormat);
  Format display = WithoutAlpha(colorFormat);
  // If the mode cannot be read, the display format derived from the colour surface is kept.
  if (useAdapter) {
    gpu::DisplayMode mode;
    lastResult_ = system_->GetCurrentMode(currentAdapter_, &mode);
    if (!gpu::Failed(lastResult_)) display = mode.format;
  }
  // Both formats as the adapter offers them at their depth.
  if (Format f = BackBufferFormatByDepth(bits, int(gpu::FormatBits(colorFormat))); f != Format::kUnknown) {
    // Example: a kA8R8G8B8 colour surface on an adapter whose only 32-bit bit is kX888OnX888 is
    // checked as kX8R8G8B8.
    colorFormat = f;
  }
  if (Format f = BackBufferFormatByDepth(bits, int(gpu::FormatBits(display))); f != Format::kUnknown) {
    display = WithoutAlpha(f);
  }
  const uint32_t samples = FirstSampleRequest(requestFlags).samples;
  // The deepest format comes first. Each candidate must be allowed as a depth surface, match the
  // colour format and actually be created; a failure at any of the three moves on to the next.
  for (Format depth : {Format::kD32, Format::kD24X8, Format::kD16}) {
    lastResult_ = system_->CheckDeviceFormat(currentAdapter_, display, gpu::kUsageDepthStencil,
                                             gpu::ResourceType::kSurface, depth);
    if (gpu::Failed(lastResult_)) continue;
    lastResult_ = system_->CheckDepthStencilMatch(currentAdapter_, display, colorFormat, depth);
    if (gpu::Failed(lastResult_)) continue;
    gpu::SurfaceHandle s;
    lastResult_ = device_->CreateDepthStencil(color.width, color.height, depth, samples, &s);
    if (gpu::Failed(lastResult_)) continue;
    *out = SurfaceHolder{s, color.width, color.height, kDepthHolderFlags, 0};
    return 0;
  }
  EngineCore::ReportError(EngineCore::kError, "Invalid parameters");
  return -1;
}

// The order matters: resources, surfaces, programs and pools are all released through device_, so
// it is reset last. Without a device this still clears the holders and caches, which lets Init and
// CreateDevice call it unconditionally.
void GraphicsDevice::ReleaseDevice(DeviceScene* scene) {
  ReleaseResources(scene);
  if (device_) {
    // The depth and spare surfaces are released explicitly; the back buffer's holder is only
    // cleared below.
    if (depthBuffer_.surface) lastResult_ = device_->ReleaseSurface(depthBuffer_.surface);
    if (spareSurface_.surface) lastResult_ = device_->ReleaseSurface(spareSurface_.surface);
    ReleaseVertexPrograms();
  }
  backBuffer_ = SurfaceHolder{};
  depthBuffer_ = SurfaceHolder{};
  spareSurface_ = SurfaceHolder{};
  // Pool blocks belong to the device that made them.
  ReleasePools();
  ForgetStates();
  device_.reset();
}

// ---------------------------------------------------------------------------------------
// Device-memory resources.

int GraphicsDevice::CreateVertexPrograms() {
  // Releasing first lets this run again without losing the handles of an earlier call.
  ReleaseVertexPrograms();
  // With the switch off, pre-transformed vertices are described by the fixed format code, and
  // success does not depend on a device.
  if (!vertexProgramSwitch_) {
    screenVertexInput_ = kScreenVertexFormat;
    return 0;
  }
  if (!device_) return -1;
  const struct {
    gpu::VertexProgram kind;
    uint32_t* handle;
  } programs[] = {{gpu::VertexProgram::kFixedColor, &programFixedColor_},
                  {gpu::VertexProgram::kDirectionalLight, &programDirectional_},
                  {gpu::VertexProgram::kScreenVertex, &programScreen_}};
  for (const auto& p : programs) {
    // A failure returns at once and leaves the programs already made in their handles, where
    // ReleaseVertexPrograms finds them.
    lastResult_ = device_->CreateVertexProgram(p.kind, gpu::kUsageSoftwareProcessing, p.handle);
    if (gpu::Failed(lastResult_)) return -1;
  }
  screenVertexInput_ = programScreen_;
  // The programs were created for software processing, so the device is switched to it.
  SendRenderState(gpu::RenderState::kSoftwareVertexProcessing, 1);
  return 0;
}

void GraphicsDevice::ReleaseVertexPrograms() {
  for (uint32_t* h : {&programFixedColor_, &programDirectional_, &programScreen_}) {
    // Without a device the handles are only zeroed, so ReleaseDevice calls this before it resets
    // device_.
    if (*h && device_) lastResult_ = device_->ReleaseVertexProgram(*h);
    *h = 0;
  }
  screenVertexInput_ = kScreenVertexFormat;
}

int GraphicsDevice::MakeShadowTexture(TextureFrame* frame) {
  *frame = TextureFrame{};
  const Format f = renderTextureGpuFormat_;
  const uint32_t size = maxRenderTextureSize_;
  // The caller must have checked device_; it is used here without a test.
  lastResult_ = device_->CreateTexture(size, size, 1, gpu::kUsageRenderTarget, f,
                                       gpu::Pool::kDefault, &frame->deviceTexture);
  if (gpu::Failed(lastResult_)) {
    *frame = TextureFrame{};
    return -1;
  }
  frame->width = frame->height = size;
  frame->format = renderTextureFormat_;
  frame->levels = 1;
  frame->flags = TextureFrame::kDeviceCopy | TextureFrame::kResident |
                 TextureFrame::kRenderTarget | TextureFrame::kPinned;
  return 0;
}

void GraphicsDevice::ReleaseShadowTextures() {
  for (auto& t : shadowTextures_) {
    if (t.deviceTexture) ReleaseDeviceTexture(&t);
    t = TextureFrame{};
  }
}

void GraphicsDevice::ReleaseScratchBuffers() {
  ReleaseVertexBuffer(&scratch3D_);
  ReleaseVertexBuffer(&scratch2D_);
  ReleaseIndexBuffer(&boxIndices_);
}

int GraphicsDevice::RestoreResources(DeviceScene* scene) {
  // The bit makes a repeated call free: the work is done again only after ReleaseResources has
  // cleared it.
  if (caps_ & device_caps::kResourcesMade) return 0;
  if (!device_) return -1;
  using gpu::RenderState;

  // 1. Default render states and stage states.
  ForceRenderState(RenderState::kCullMode, cullMode_);
  // The cull mode was sent directly, so the record of the last one sent is brought in line by
  // hand.
  deviceCull_ = cullMode_;
  ForceRenderState(RenderState::kDither, 1);
  ForceRenderState(RenderState::kFog, 0);
  ForceRenderState(RenderState::kClipping, 1);
  ForceRenderState(RenderState::kDepthTest, depthEnable_ ? 1 : 0);
  ForceRenderState(RenderState::kDepthFunc, gpu::kCompareLess);
  SetDepthWrite(true);
  ForceRenderState(RenderState::kTextureFactor, textureFactor_);
  ForceRenderState(RenderState::kAlphaFunc, gpu::kCompareGreater);
  // With the greater-than comparison, 63 lets alpha 64 and above through once the test is switched
  // on; it starts off.
  ForceRenderState(RenderState::kAlphaRef, 63);
  ForceRenderState(RenderState::kSpecular, 0);
  ForceRenderState(RenderState::kBlend, 0);
  ForceRenderState(RenderState::kSrcBlend, gpu::kBlendOne);
  ForceRenderState(RenderState::kDstBlend, gpu::kBlendZero);
  ForceRenderState(RenderState::kShadeMode, gpu::kShadeGouraud);
  ForceRenderState(RenderState::kAlphaTest, 0);
  // The material-flag cache now matches a material with no flags.
  lastFlags_ = 0;
  // The pair 0x10002 holds source 2 in its low half and destination 1 in its high half, matching
  // the one and zero factors sent above. These members must mirror those sends, or later changes
  // would be compared with the wrong state.
  blendPair_ = blend_pair::kOneZero;
  blendOn_ = false;
  alphaRef_ = 63;
  for (uint32_t s = 0; s < stagesInUse_; ++s) {
    SendStageState(s, gpu::StageState::kMinFilter, gpu::kFilterLinear);
    SendStageState(s, gpu::StageState::kMagFilter, gpu::kFilterLinear);
  }
  // All eight caches are reset, not just those in use, after the filters were sent past them.
  for (auto& s : stages_) s.Reset();

  // 2. Stream, vertex input, material and lighting.
  lastResult_ = device_->SetStreamSource(0, gpu::VertexBufferHandle{}, 0);
  boundStream_ = gpu::VertexBufferHandle{};
  lastResult_ = device_->SetVertexInput(kMeshVertexFormat);
  boundInput_ = kMeshVertexFormat;
  gpu::Material material;
  material.diffuse = {1, 1, 1, 0};
  material.ambient = {1, 1, 1, 0};
  material.specular = {0, 0, 0, 1};
  lastResult_ = device_->SetMaterial(material);
  ForceRenderState(RenderState::kColorVertex, 0);
  ForceRenderState(RenderState::kDiffuseSource, gpu::kSourceColor1);
  ForceRenderState(RenderState::kAmbientSource, gpu::kSourceMaterial);
  ForceRenderState(RenderState::kSpecularSource, gpu::kSourceMaterial);
  ForceRenderState(RenderState::kEmissiveSource, gpu::kSourceMaterial);
  ForceRenderState(RenderState::kLighting, 0);
  if (CreateVertexPrograms() != 0) return -1;

  // 3. Scratch buffers: 2D vertices (with z and rhw 1.0), 3D line vertices, box edges.
  scratch2D_ = VertexBufferRecord{};
  scratch2D_.flags = buffer_flags::kWriteOnly | buffer_flags::kDynamic;
  scratch2D_.count = kScratch2DVertices;
  // A vertex is 16 bytes of x, y, z and rhw, 4 of diffuse colour and 8 for one texture pair, 28 in
  // all. That puts z at offset 8 and rhw at 12 in the loop below.
  scratch2D_.stride = 28;
  scratch2D_.format = kScreenVertexFormat;
  if (CreateVertexBuffer(&scratch2D_) != 0) return -1;
  // Count 0 locks to the end of the buffer. A failed lock only skips the fill and does not fail
  // the restore.
  if (auto* v = static_cast<uint8_t*>(LockVertexBuffer(&scratch2D_, 0, 0, 0))) {
    const float one = 1.0f;
    for (uint32_t i = 0; i < kScratch2DVertices; ++i) {
      std::memcpy(v + i * 28 + 8, &one, 4);
      std::memcpy(v + i * 28 + 12, &one, 4);
    }
    UnlockVertexBuffer(&scratch2D_);
  }
  scratch3D_ = VertexBufferRecord{};
  scratch3D_.flags = buffer_flags::kWriteOnly | buffer_flags::kDynamic;
  scratch3D_.count = kScratch3DVertices;
  // 12 bytes of position, 4 of colour and 8 for one texture pair.
  scratch3D_.stride = 24;
  scratch3D_.format = gpu::kVertexPosition | gpu::kVertexDiffuse | (1u << gpu::kVertexTexCountShift);
  if (CreateVertexBuffer(&scratch3D_) != 0) return -1;
  boxIndices_ = IndexBufferRecord{};
  boxIndices_.flags = buffer_flags::kWriteOnly;
  boxIndices_.count = 24;
  if (CreateIndexBuffer(&boxIndices_) != 0) return -1;
  if (uint16_t* ix = LockIndexBuffer(&boxIndices_, 0, 0, 0)) {
    // Twelve edges of two indices: the ring of corners 0 to 3, the ring 4 to 7, then the four
    // edges joining n to n + 4. Corners must be supplied in that order.
    static const uint16_t kBoxEdges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6,
                                           6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
    std::memcpy(ix, kBoxEdges, sizeof(kBoxEdges));
    UnlockIndexBuffer(&boxIndices_);
  }

  // 4. The shadow textures and the scene's own resources.
  if (scene) {
    // The results are ignored, so a shadow texture that could not be made stays an empty frame and
    // the restore continues.
    for (auto& t : shadowTextures_) MakeShadowTexture(&t);
    if (scene->CreateDeviceResources(*this) != 0) return -1;
    if (scene->RestoreMaterials(*this) != 0) return -1;
  }
  RecreateRenderTargets(scene);

  // 5. 2D polygons and fonts.
  for (DeviceResourceClient* p : polygons_) p->RestoreDeviceObjects(*this);
  for (DeviceResourceClient* f : fonts_) f->RestoreDeviceObjects(*this);
  // Set last, so an early -1 leaves the bit clear and the next call runs every step again.
  caps_ |= device_caps::kResourcesMade;
  return 0;
}

void GraphicsDevice::ReleaseResources(DeviceScene* scene) {
  // Nothing happens unless a restore ran to its end, so a second release in a row is harmless.
  if (!(caps_ & device_caps::kResourcesMade)) return;
  ReleaseScratchBuffers();
  ForgetStates();
  for (DeviceResourceClient* p : polygons_) p->ReleaseDeviceObjects(*this);
  for (DeviceResourceClient* f : fonts_) f->ReleaseDeviceObjects(*this);
  ReleaseRenderTargets(scene);
  ReleaseShadowTextures();
  if (scene) {
    scene->ReleaseDeviceResources(*this);
    // The scene is marked after its resources are gone, so that it knows to build them again.
    scene->MarkNeedsRebuild();
  }
  caps_ &= ~device_caps::kResourcesMade;
}

// ---------------------------------------------------------------------------------------
// Rebuild lists.

void GraphicsDevice::AddPolygon(DeviceResourceClient* polygon) {
  // The list keeps a plain pointer and does not own it, so a client must be removed before it is
  // destroyed. Null is ignored, but duplicates are not: a client added twice is called twice.
  if (polygon) polygons_.push_back(polygon);
}

void GraphicsDevice::RemovePolygon(DeviceResourceClient* polygon) {
  // Every matching entry goes, including duplicates, and an unknown pointer changes nothing.
  std::erase(polygons_, polygon);
}

void GraphicsDevice::AddFont(DeviceResourceClient* font) {
  // Fonts follow the same ownership rules as polygons and are called after them in both release
  // and restore.
  if (font) fonts_.push_back(font);
}

void GraphicsDevice::RemoveFont(DeviceResourceClient* font) { std::erase(fonts_, font); }
