// The OpenGL device: lifetime, reset, resources, descriptions and CPU access.
#include "platform/gpu/gl/gl_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gpu/gl/gl_formats.h"
#include "platform/gpu/gl/gl_system.h"
#include "platform/window/window.h"
#include "platform/window/window_sdl.h"

namespace gpu::gl {

namespace {

// Bound of one CPU allocation: sizes come from callers and, through them, from files.
constexpr uint64_t kMaxAllocation = 1ull << 30;

// Checks a lock rectangle against an image and gives the byte offset of its first pixel.
bool LockOffset(Format f, uint32_t width, uint32_t height, const Rect* rect, size_t* offset) {
  *offset = 0;
  // No rectangle means the whole image, so the offset stays 0.
  if (rect == nullptr) return true;
  // The signs are tested before the casts to unsigned. With left and top at least 0 and right and
  // bottom beyond them, neither cast can wrap. Empty and reversed rectangles are refused too.
  if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
      uint32_t(rect->right) > width || uint32_t(rect->bottom) > height) {
    return false;
  }
  const uint32_t pitch = FormatRowBytes(f, width);
  // Block formats store 4x4 blocks, so a lock must start on a block corner: left 6 leaves 2 after
  // the mask and is refused. With 8-byte blocks and a pitch of 128, left 8 and top 4 give 1 * 128
  // + 16 = 144. The right and bottom edges need no alignment.
  if (IsBlockCompressed(f)) {
    if ((rect->left | rect->top) & 3) return false;
    *offset = size_t(rect->top / 4) * pitch + FormatRowBytes(f, uint32_t(rect->left));
  } else {
    *offset = size_t(rect->top) * pitch + size_t(rect->left) * (FormatBits(f) / 8);
  }
  return true;
}

}  // namespace

// Only records what was asked for. The GL objects are made by Init, which has to succeed before
// the device is used. The gamma ramp is set here because Init uploads it.
GlDevice::GlDevice(GlSystem* system, uint32_t behaviour, const PresentParams& params, void* window)
    : system_(system), behaviour_(behaviour), params_(params), window_(window) {
  caps_ = system_->AdapterCaps();
  gamma_ = IdentityGammaRamp();
}

GlDevice::~GlDevice() {
  Context& ctx = system_->GetContext();
  // The hidden window is used because the window the frames were shown in may already be gone.
  // When the context is invalid, the display is lost or the switch fails, no GL call is made and
  // the names are left alone.
  if (ctx.IsValid() && !wnd::ProbeDisplay() && ctx.MakeCurrent(nullptr)) {
    // Textures in system memory have no GL object, so their name is 0 and there is nothing to
    // delete.
    for (auto& [id, t] : textures_) {
      if (t.gl) fn.DeleteTextures(1, &t.gl);
    }
    for (auto& [id, s] : surfaces_) FreeSurfaceStorage(&s);
    for (auto* buffers : {&vertexBuffers_, &indexBuffers_}) {
      for (auto& [id, b] : *buffers) {
        if (b.gl) fn.DeleteBuffers(1, &b.gl);
      }
    }
    for (auto& [key, fb] : framebuffers_) fn.DeleteFramebuffers(1, &fb);
    programs_.Clear();
    if (presentProgram_) fn.DeleteProgram(presentProgram_);
    // From here on names are passed without a test where OpenGL takes a list: it skips the name 0,
    // so a device whose Init stopped early can go through the same calls.
    fn.DeleteSamplers(GLsizei(kMaxStages), samplers_);
    const GLuint framebuffers[] = {readFramebuffer_, drawFramebuffer_, heldFramebuffer_};
    fn.DeleteFramebuffers(3, framebuffers);
    const GLuint textures[] = {heldTexture_, gammaTexture_};
    fn.DeleteTextures(2, textures);
    const GLuint arrays[] = {vertexArray_, presentVertexArray_};
    fn.DeleteVertexArrays(2, arrays);
    fn.Finish();
  }
  // Told on every path, also when the GL objects could not be deleted, so that the system learns
  // that this pointer is no longer valid.
  system_->DeviceGone(this);
}

// The handle is checked at each call because the window can be destroyed between two of them. A
// null result is not an error: Context::MakeCurrent takes it as the hidden window, so resources
// can still be made and released without a visible window.
SDL_Window* GlDevice::PresentWindow() {
  if (window_ != nullptr && !wnd::IsWindow(static_cast<wnd::WindowHandle>(window_))) {
    window_ = nullptr;  // the window went; frames go to the hidden window from now on
  }
  return window_ ? wnd::GetSdlWindow(static_cast<wnd::WindowHandle>(window_)) : nullptr;
}

// Cheap to call before each piece of GL work, as the context returns at once when it is already
// current on that window. It fails when there is no context or the display is lost.
bool GlDevice::MakeCurrent() { return system_->GetContext().MakeCurrent(PresentWindow()); }

void GlDevice::Finish() {
  if (MakeCurrent()) fn.Finish();
}

// The context must be current before anything else here. ResetStates comes last because it takes
// the back buffer and the automatic depth surface that MakeBackBuffer has made. On a failure the
// objects made so far stay in their fields for the destructor to delete.
Result GlDevice::Init() {
  if (!MakeCurrent()) return kInvalidCall;
  ApplyInterval();
  while (fn.GetError() != GL_NO_ERROR) {
  }
  fn.GenVertexArrays(1, &vertexArray_);
  fn.GenVertexArrays(1, &presentVertexArray_);
  // A core profile context cannot draw without a vertex array bound, so one is bound from the
  // start. The present pass has one of its own.
  fn.BindVertexArray(vertexArray_);
  fn.GenSamplers(GLsizei(kMaxStages), samplers_);
  fn.GenFramebuffers(1, &readFramebuffer_);
  fn.GenFramebuffers(1, &drawFramebuffer_);
  fn.GenFramebuffers(1, &heldFramebuffer_);
  fn.GenTextures(1, &gammaTexture_);
  // Rows are handed to OpenGL without padding. With its default alignment of 4, a row of three
  // 16-bit pixels, 6 bytes long, would be read as 8 and each following row would be shifted.
  fn.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  fn.PixelStorei(GL_PACK_ALIGNMENT, 1);
  // With the upper-left clip origin OpenGL judges facing as seen on the screen: a
  // triangle turning clockwise there is a clockwise (back) one (ApplyFixedState).
  fn.FrontFace(GL_CCW);
  // Flat shading takes the colours of a triangle's first vertex (the second of a fan's
  // triangles), as the engine's data expects.
  fn.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  const Result r = BuildPresentProgram();
  if (Failed(r)) return r;
  UploadGammaRamp();
  const Result b = MakeBackBuffer();
  if (Failed(b)) return b;
  ResetStates();
  return fn.GetError() == GL_NO_ERROR ? kOk : kNotAvailable;
}

// The states a freshly made or reset device starts with.
void GlDevice::ResetStates() {
  // The default render states depend on whether there is an automatic depth surface, so autoDepth_
  // must be settled before this runs, as it is in Init and Reset.
  DefaultRenderStates(renderStates_, static_cast<bool>(autoDepth_));
  DefaultStageStates(stageStates_);
  for (TextureHandle& t : stageTextures_) t = TextureHandle{};
  for (auto& m : transforms_) m = Matrix{};
  material_ = Material{};
  // Drawing goes back to the device's own surfaces, and the viewport below covers the whole back
  // buffer with the full depth range from 0 to 1.
  renderTarget_ = backBuffer_;
  depth_ = autoDepth_;
  viewport_ = Viewport{0, 0, params_.width, params_.height, 0.0f, 1.0f};
  stream_ = VertexBufferHandle{};
  streamStride_ = 0;
  indices_ = IndexBufferHandle{};
  baseVertex_ = 0;
  vertexInput_ = 0;
  std::memset(constants_, 0, sizeof(constants_));
  inScene_ = false;
  Invalidate();
}

uint64_t GlDevice::ImageBytes(Format f, uint32_t w, uint32_t h, uint32_t samples) const {
  // A sample count of 0 means a plain image and counts as one sample. A 640x480 image at 32 bits
  // takes 1228800 bytes with 0 samples and 4915200 with 4.
  return FormatLevelBytes(f, w, h) * std::max(1u, samples);
}

Result GlDevice::MakeColorStorage(Format format, uint32_t width, uint32_t height, uint32_t samples,
                                  GLuint* texture, GLuint* renderbuffer) {
  // Just one of the two outputs gets a name: the renderbuffer when samples are asked for, else the
  // texture. After a failure both are 0, so the caller has nothing to free.
  const FormatInfo& info = LookUp(format);
  *texture = 0;
  *renderbuffer = 0;
  // OpenGL keeps an error until it is read. Old ones are cleared first, or the check at the end
  // would blame this allocation for an earlier call.
  while (fn.GetError() != GL_NO_ERROR) {
  }
  if (samples > 0) {
    fn.GenRenderbuffers(1, renderbuffer);
    fn.BindRenderbuffer(GL_RENDERBUFFER, *renderbuffer);
    fn.RenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), info.internal,
                                      GLsizei(width), GLsizei(height));
  } else {
    fn.GenTextures(1, texture);
    // The texture is bound below without going through the cache, so the cached binding of unit 0
    // is marked as unknown. If it were left alone, a later draw could trust a binding that no
    // longer holds.
    cache_.textures[0] = ~0u;
    fn.ActiveTexture(GL_TEXTURE0);
    fn.BindTexture(GL_TEXTURE_2D, *texture);
    fn.TexImage2D(GL_TEXTURE_2D, 0, GLint(info.internal), GLsizei(width), GLsizei(height), 0,
                  info.client, info.type, nullptr);
    // The texture has one level only. Under OpenGL's defaults, which expect a mipmap chain, it
    // would be incomplete and could not be sampled.
    fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  // The storage calls return nothing, so running out of memory shows only in the error flag.
  if (fn.GetError() != GL_NO_ERROR) {
    if (*texture) fn.DeleteTextures(1, texture);
    if (*renderbuffer) fn.DeleteRenderbuffers(1, renderbuffer);
    *texture = *renderbuffer = 0;
    return kOutOfVideoMemory;
  }
  return kOk;
}

// The back buffer (and its automatic depth surface) at the mode's size, and the held
// frame that Present resolves it into.
Result GlDevice::MakeBackBuffer() {
  // Works from params_, so Reset must store the new parameters before calling this.
  SurfaceRes s;
  s.kind = SurfaceKind::kBackBuffer;
  s.format = params_.format;
  s.width = params_.width;
  s.height = params_.height;
  s.samples = params_.multisample;
  // A multisampled back buffer is never lockable, even with the flag set, because a lock hands out
  // one value per pixel.
  s.lockable = (params_.flags & kPresentLockableBackBuffer) != 0 && s.samples == 0;
  Result r = MakeColorStorage(s.format, s.width, s.height, s.samples, &s.texture, &s.renderbuffer);
  // Nothing has been entered in the tables yet, and MakeColorStorage has freed what it made, so
  // returning here leaves no half-made back buffer behind.
  if (Failed(r)) return r;
  const uint32_t id = NewId();
  // The surface is registered before it is cleared, because ViewOf finds it through its handle.
  surfaces_[id] = std::move(s);
  backBuffer_ = SurfaceHandle{id};
  ImageView v;
  ViewOf(backBuffer_, &v);
  ClearImage(v, 0);

  if (params_.autoDepthStencil) {
    // Goes through the public call, so the automatic depth surface is counted in deviceBytes_ like
    // others; FreeBackBuffer takes that count off again.
    SurfaceHandle depth;
    r = CreateDepthStencil(params_.width, params_.height, params_.depthFormat, params_.multisample,
                           &depth);
    if (Failed(r)) return r;
    autoDepth_ = depth;
  }

  // The held frame: what the window shows, single-sampled, before the gamma pass.
  const FormatInfo& info = LookUp(params_.format);
  fn.GenTextures(1, &heldTexture_);
  fn.ActiveTexture(GL_TEXTURE0);
  fn.BindTexture(GL_TEXTURE_2D, heldTexture_);
  cache_.textures[0] = ~0u;
  fn.TexImage2D(GL_TEXTURE_2D, 0, GLint(info.internal), GLsizei(params_.width),
                GLsizei(params_.height), 0, info.client, info.type, nullptr);
  fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  fn.BindFramebuffer(GL_FRAMEBUFFER, heldFramebuffer_);
  // The framebuffer was bound directly, so the cached one is no longer what OpenGL has bound.
  cache_.framebuffer = ~0u;
  fn.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, heldTexture_, 0);
  // The new texture was given no data and its contents are undefined, so it must not count as a
  // frame yet.
  heldValid_ = false;
  return fn.GetError() == GL_NO_ERROR ? kOk : kOutOfVideoMemory;
}

void GlDevice::FreeBackBuffer() {
  // Also copes with a surface that is not there, such as the depth surface of a device made
  // without one: the lookup finds nothing and the loop goes on.
  for (SurfaceHandle* s : {&backBuffer_, &autoDepth_}) {
    auto it = surfaces_.find(s->id);
    if (it == surfaces_.end()) continue;
    // The framebuffers that use the surface are dropped while its id and storage still exist, so
    // that none is left holding a deleted image.
    ForgetFramebuffersOf(s->id);
    deviceBytes_ -= it->second.deviceBytes;
    FreeSurfaceStorage(&it->second);
    surfaces_.erase(it);
    *s = SurfaceHandle{};
  }
  // Only the texture goes. heldFramebuffer_ is kept, and the next MakeBackBuffer attaches the new
  // texture to it.
  if (heldTexture_) fn.DeleteTextures(1, &heldTexture_);
  heldTexture_ = 0;
  heldValid_ = false;
}

void GlDevice::FreeSurfaceStorage(SurfaceRes* s) {
  if (s->texture) fn.DeleteTextures(1, &s->texture);
  if (s->renderbuffer) fn.DeleteRenderbuffers(1, &s->renderbuffer);
  s->texture = s->renderbuffer = 0;
}

size_t GlDevice::DefaultPoolResources() const {
  // Counts what the caller must release before a Reset; each true comparison adds 1. One default
  // texture, one managed texture and one extra render target give 2.
  size_t n = 0;
  for (const auto& [id, t] : textures_) n += t.pool == Pool::kDefault;
  for (const auto& [id, s] : surfaces_) {
    // The back buffer and its depth surface are left out because Reset frees them itself; counting
    // them would make each Reset fail. Level surfaces are left out as well, since their texture is
    // counted above.
    const bool owned = id == backBuffer_.id || id == autoDepth_.id;
    n += !owned && (s.kind == SurfaceKind::kRenderTarget || s.kind == SurfaceKind::kDepth);
  }
  for (const auto& [id, b] : vertexBuffers_) n += b.pool == Pool::kDefault;
  for (const auto& [id, b] : indexBuffers_) n += b.pool == Pool::kDefault;
  return n;
}

// --- lifetime and frames ---------------------------------------------------------------

Result GlDevice::TestCooperativeLevel() { return kOk; }

Result GlDevice::Reset(PresentParams* params) {
  if (!params) return kInvalidCall;
  // As on the device this layer models, device memory must be let go of first.
  if (DefaultPoolResources() != 0) return kInvalidCall;
  if (!MakeCurrent()) return kInvalidCall;
  // The checks work on a copy, so a refused call changes neither the caller's parameters nor the
  // device. The caller sees the values filled in only after they are accepted.
  PresentParams p = *params;
  if (p.window != nullptr && !wnd::IsWindow(static_cast<wnd::WindowHandle>(p.window))) {
    return kInvalidCall;
  }
  DisplayMode desktop;
  system_->GetCurrentMode(0, &desktop);
  // Zero sizes are filled in for windowed mode only: first from the size in use, then from the
  // desktop. A windowed 0x0 request on an 800x600 device stays at 800x600, while the same request
  // for full screen is refused below.
  if (p.windowed && p.width == 0) p.width = params_.width ? params_.width : desktop.width;
  if (p.windowed && p.height == 0) p.height = params_.height ? params_.height : desktop.height;
  if (p.windowed && p.format == Format::kUnknown) p.format = desktop.format;
  if (p.width == 0 || p.height == 0 || !system_->IsRenderTargetFormat(p.format) ||
      !system_->OffersSamples(p.multisample) || p.width > caps_.maxTextureWidth ||
      p.height > caps_.maxTextureHeight ||
      (p.autoDepthStencil && !system_->IsDepthFormat(p.depthFormat))) {
    return kInvalidCall;
  }
  // From here on there is no way back: the old back buffer is gone, and a later failure leaves the
  // device without one. Checks that can refuse the request therefore belong above this line.
  FreeBackBuffer();
  repeat_.Forget();
  // A null window keeps the one in use.
  if (p.window != nullptr) window_ = p.window;
  params_ = p;
  *params = p;
  // Called a second time because the window may have changed. The swap interval is applied after
  // it, while the context is current on the new window.
  if (!MakeCurrent()) return kInvalidCall;
  ApplyInterval();
  const Result r = MakeBackBuffer();
  // Runs even when MakeBackBuffer failed, because renderTarget_ and depth_ would otherwise still
  // name the surfaces freed above.
  ResetStates();
  return r;
}

Result GlDevice::BeginScene() {
  // Scenes do not nest: a second BeginScene fails, and so does an EndScene without a scene open.
  // ResetStates clears the flag, so a Reset also ends an open scene.
  if (inScene_) return kInvalidCall;
  inScene_ = true;
  return kOk;
}

Result GlDevice::EndScene() {
  if (!inScene_) return kInvalidCall;
  inScene_ = false;
  return kOk;
}

uint32_t GlDevice::AvailableTextureMemory() {
  // deviceBytes_ covers textures of the default pool, render targets and depth surfaces, but not
  // buffers or managed textures. The result stops at 0 instead of wrapping, and at 0xFFFFFFFF when
  // more than 4 GiB are left.
  const uint64_t total = system_->VideoMemory();
  const uint64_t left = total > deviceBytes_ ? total - deviceBytes_ : 0;
  return uint32_t(std::min<uint64_t>(left, 0xFFFFFFFFu));
}

Result GlDevice::GetCaps(Caps* out) {
  if (!out) return kInvalidCall;
  *out = caps_;
  return kOk;
}

// There is a single back buffer, so only index 0 exists. The handle stops being valid at the next
// Reset, which makes a new surface with a new id.
Result GlDevice::GetBackBuffer(uint32_t index, SurfaceHandle* out) {
  if (!out || index != 0) return kInvalidCall;
  *out = backBuffer_;
  return kOk;
}

// --- resources -------------------------------------------------------------------------

Result GlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, TextureHandle* out) {
  // The usage decides which list of formats applies. Render targets must also be in the default
  // pool, and depth textures are refused altogether.
  const bool renderTarget = (usage & kUsageRenderTarget) != 0;
  const bool formatOk = renderTarget ? system_->IsRenderTargetFormat(format)
                                     : system_->IsTextureFormat(format);
  if (!out || width == 0 || height == 0 || !formatOk || (usage & kUsageDepthStencil) ||
      width > caps_.maxTextureWidth || height > caps_.maxTextureHeight ||
      (renderTarget && pool != Pool::kDefault)) {
    return kInvalidCall;
  }
  if (!MakeCurrent()) return kInvalidCall;
  const uint32_t full = FullChainLevels(width, height);
  // Both 0 and a count beyond the full chain mean the full chain, so asking for too many levels is
  // not an error.
  if (levels == 0 || levels > full) levels = full;
  // Decides whether the texture can be locked, as LockTexture refuses a level without CPU bytes.
  // Managed and dynamic textures have both a CPU copy and a GL texture, system memory textures
  // only the copy, and other default textures only the GL side.
  const bool cpuCopy = pool == Pool::kSystemMemory || pool == Pool::kManaged ||
                       (pool == Pool::kDefault && (usage & kUsageDynamic) && !renderTarget);
  TextureRes t;
  t.format = format;
  t.usage = usage;
  t.pool = pool;
  uint64_t bytes = 0;
  uint32_t w = width, h = height;
  // Each side halves, rounding down, and stops at 1: 256x64 goes on to 128x32 and later through
  // 4x1 and 2x1 to 1x1. The sizes are added up in 64 bits for the limit below.
  for (uint32_t i = 0; i < levels; ++i) {
    Level l;
    l.width = w;
    l.height = h;
    bytes += FormatLevelBytes(format, w, h);
    t.levels.push_back(std::move(l));
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  // Tested before any memory is taken, on the sum of the levels and not on each one.
  if (bytes > kMaxAllocation) return kOutOfMemory;
  try {
    if (cpuCopy) {
      for (Level& l : t.levels) l.bytes.assign(FormatLevelBytes(format, l.width, l.height), 0);
    }
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  t.levelSurfaces.assign(levels, 0);

  // A system memory texture never gets a GL name; it stays on the CPU, and UnlockTexture skips the
  // upload because of that.
  if (pool != Pool::kSystemMemory) {
    const FormatInfo& info = LookUp(format);
    while (fn.GetError() != GL_NO_ERROR) {
    }
    fn.GenTextures(1, &t.gl);
    fn.ActiveTexture(GL_TEXTURE0);
    fn.BindTexture(GL_TEXTURE_2D, t.gl);
    cache_.textures[0] = ~0u;
    // Exactly the levels asked for: the texture is complete with a short chain.
    fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    fn.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    for (uint32_t i = 0; i < levels; ++i) {
      const Level& l = t.levels[i];
      const void* data = l.bytes.empty() ? nullptr : l.bytes.data();
      if (info.compressed) {
        // Without a CPU copy a compressed level is filled from zeroed bytes made here, so its
        // contents are defined. An uncompressed level without a copy is only allocated, and its
        // contents stay undefined.
        std::vector<uint8_t> zeros;
        if (!data) {
          zeros.assign(FormatLevelBytes(format, l.width, l.height), 0);
          data = zeros.data();
        }
        fn.CompressedTexImage2D(GL_TEXTURE_2D, GLint(i), info.internal, GLsizei(l.width),
                                GLsizei(l.height), 0,
                                GLsizei(FormatLevelBytes(format, l.width, l.height)), data);
      } else {
        fn.TexImage2D(GL_TEXTURE_2D, GLint(i), GLint(info.internal), GLsizei(l.width),
                      GLsizei(l.height), 0, info.client, info.type, data);
      }
    }
    if (fn.GetError() != GL_NO_ERROR) {
      fn.DeleteTextures(1, &t.gl);
      return kOutOfVideoMemory;
    }
    // Only default pool textures count against the device's memory. The amount is kept with the
    // texture, so that releasing it takes off exactly what was added.
    if (pool == Pool::kDefault) {
      t.deviceBytes = bytes;
      deviceBytes_ += bytes;
    }
  }
  const uint32_t id = NewId();
  auto [it, inserted] = textures_.emplace(id, std::move(t));
  (void)inserted;
  if (renderTarget) {
    // New render targets start black.
    ImageView v;
    // The view is filled in by hand because the texture has no level surface yet; GetTextureLevel
    // makes those when they are first asked for.
    v.format = format;
    v.width = width;
    v.height = height;
    v.texture = it->second.gl;
    ClearImage(v, 0);
  }
  *out = TextureHandle{id};
  return kOk;
}

// A buffer's CPU copy and its OpenGL storage, both zeroed.
Result GlDevice::MakeBuffer(uint32_t bytes, uint32_t usage, Pool pool, uint32_t format,
                            BufferRes* out) {
  if (bytes == 0) return kInvalidCall;
  // The limit also keeps the sums of offset and length in LockBuffer's written range well within
  // 32 bits.
  if (bytes > kMaxAllocation) return kOutOfMemory;
  if (!MakeCurrent()) return kInvalidCall;
  try {
    // The CPU copy is made for buffers of every pool, since LockBuffer hands out pointers into it
    // and never maps the GL buffer.
    out->bytes.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  out->usage = usage;
  out->pool = pool;
  out->format = format;
  while (fn.GetError() != GL_NO_ERROR) {
  }
  fn.GenBuffers(1, &out->gl);
  // The copy target is used because no draw reads from it. Binding to the index target instead
  // would change the bound vertex array, which records its index buffer.
  fn.BindBuffer(GL_COPY_WRITE_BUFFER, out->gl);
  fn.BufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(bytes), out->bytes.data(),
                (usage & kUsageDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  if (fn.GetError() != GL_NO_ERROR) {
    fn.DeleteBuffers(1, &out->gl);
    return kOutOfVideoMemory;
  }
  return kOk;
}

Result GlDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t vertexFormat,
                                    Pool pool, VertexBufferHandle* out) {
  if (!out) return kInvalidCall;
  BufferRes b;
  // Relies on kOk converting to false: a different result is returned as it is, before an id is
  // taken or the table is touched.
  if (Result r = MakeBuffer(bytes, usage, pool, vertexFormat, &b)) return r;
  const uint32_t id = NewId();
  vertexBuffers_[id] = std::move(b);
  *out = VertexBufferHandle{id};
  return kOk;
}

Result GlDevice::CreateIndexBuffer(uint32_t bytes, uint32_t usage, Format format, Pool pool,
                                   IndexBufferHandle* out) {
  if (!out || (format != Format::kIndex16 && format != Format::kIndex32)) return kInvalidCall;
  BufferRes b;
  if (Result r = MakeBuffer(bytes, usage, pool, uint32_t(format), &b)) return r;
  const uint32_t id = NewId();
  indexBuffers_[id] = std::move(b);
  *out = IndexBufferHandle{id};
  return kOk;
}

Result GlDevice::CreateRenderTarget(uint32_t width, uint32_t height, Format format,
                                    uint32_t multisample, bool lockable, SurfaceHandle* out) {
  if (!out || width == 0 || height == 0 || !system_->IsRenderTargetFormat(format) ||
      !system_->OffersSamples(multisample) || width > caps_.maxTextureWidth ||
      height > caps_.maxTextureHeight) {
    return kInvalidCall;
  }
  if (!MakeCurrent()) return kInvalidCall;
  SurfaceRes s;
  s.kind = SurfaceKind::kRenderTarget;
  s.format = format;
  s.width = width;
  s.height = height;
  s.samples = multisample;
  // Asking for a lockable multisampled target is not refused; the target is made, but locking it
  // fails later.
  s.lockable = lockable && multisample == 0;
  const Result r = MakeColorStorage(format, width, height, multisample, &s.texture, &s.renderbuffer);
  if (Failed(r)) return r;
  // Counted only once the storage exists, so a failed creation leaves deviceBytes_ unchanged.
  s.deviceBytes = ImageBytes(format, width, height, multisample);
  deviceBytes_ += s.deviceBytes;
  const uint32_t id = NewId();
  surfaces_[id] = std::move(s);
  *out = SurfaceHandle{id};
  ImageView v;
  ViewOf(*out, &v);
  ClearImage(v, 0);
  return kOk;
}

Result GlDevice::CreateDepthStencil(uint32_t width, uint32_t height, Format format,
                                    uint32_t multisample, SurfaceHandle* out) {
  if (!out || width == 0 || height == 0 || !system_->IsDepthFormat(format) ||
      !system_->OffersSamples(multisample) || width > caps_.maxTextureWidth ||
      height > caps_.maxTextureHeight) {
    return kInvalidCall;
  }
  if (!MakeCurrent()) return kInvalidCall;
  SurfaceRes s;
  s.kind = SurfaceKind::kDepth;
  s.format = format;
  s.width = width;
  s.height = height;
  s.samples = multisample;
  s.lockable = false;
  while (fn.GetError() != GL_NO_ERROR) {
  }
  fn.GenRenderbuffers(1, &s.renderbuffer);
  fn.BindRenderbuffer(GL_RENDERBUFFER, s.renderbuffer);
  // With 0 samples this call allocates ordinary single-sampled storage, so both cases share it.
  fn.RenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(multisample), LookUp(format).internal,
                                    GLsizei(width), GLsizei(height));
  if (fn.GetError() != GL_NO_ERROR) {
    fn.DeleteRenderbuffers(1, &s.renderbuffer);
    return kOutOfVideoMemory;
  }
  s.deviceBytes = ImageBytes(format, width, height, multisample);
  deviceBytes_ += s.deviceBytes;
  const uint32_t id = NewId();
  surfaces_[id] = std::move(s);
  *out = SurfaceHandle{id};
  return kOk;
}

Result GlDevice::CreateImageSurface(uint32_t width, uint32_t height, Format format,
                                    SurfaceHandle* out) {
  // The pixels live in CPU memory alone, so unlike the other creation calls this one needs no
  // current context and adds nothing to deviceBytes_.
  if (!out || width == 0 || height == 0 || !system_->IsTextureFormat(format)) return kInvalidCall;
  SurfaceRes s;
  s.kind = SurfaceKind::kImage;
  s.format = format;
  s.width = width;
  s.height = height;
  const uint64_t bytes = FormatLevelBytes(format, width, height);
  if (bytes > kMaxAllocation) return kOutOfMemory;
  try {
    s.bytes.assign(size_t(bytes), 0);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  const uint32_t id = NewId();
  surfaces_[id] = std::move(s);
  *out = SurfaceHandle{id};
  return kOk;
}

Result GlDevice::CreateVertexProgram(VertexProgram program, uint32_t usage, uint32_t* handle) {
  (void)usage;
  if (!handle) return kInvalidCall;
  // The screen-vertex program is the one made here; the others come with their users.
  if (program != VertexProgram::kScreenVertex) return kNotAvailable;
  // The added bit marks the number as a program handle, apart from the plain ids that textures,
  // surfaces and buffers get. The same number is the key in vertexPrograms_ and the value compared
  // with vertexInput_ on release.
  const uint32_t h = kVertexProgramBit | NewId();
  vertexPrograms_[h] = program;
  *handle = h;
  return kOk;
}

Result GlDevice::ReleaseTexture(TextureHandle t) {
  auto it = textures_.find(t.id);
  if (it == textures_.end()) return kInvalidCall;
  MakeCurrent();
  // Level surfaces live and die with their texture, so handles got from GetTextureLevel end here.
  // If one of them was the render target, drawing goes back to the back buffer.
  for (uint32_t s : it->second.levelSurfaces) {
    if (s == 0) continue;
    ForgetFramebuffersOf(s);
    if (renderTarget_.id == s) renderTarget_ = backBuffer_;
    surfaces_.erase(s);
  }
  if (it->second.gl) {
    fn.DeleteTextures(1, &it->second.gl);
    // OpenGL may give a deleted name to the next texture. A cache entry still holding it would
    // then match by chance, and the new texture would not be bound.
    for (GLuint& bound : cache_.textures) {
      if (bound == it->second.gl) bound = ~0u;
    }
  }
  deviceBytes_ -= it->second.deviceBytes;
  textures_.erase(it);
  for (auto& bound : stageTextures_) {
    if (bound == t) bound = TextureHandle{};  // a released texture no longer draws
  }
  return kOk;
}

Result GlDevice::ReleaseSurface(SurfaceHandle s) {
  auto it = surfaces_.find(s.id);
  // These surfaces are not the caller's to release: a level goes with its texture, and the back
  // buffer and automatic depth surface go with a Reset or the device.
  if (it == surfaces_.end() || it->second.kind == SurfaceKind::kLevel ||
      it->second.kind == SurfaceKind::kBackBuffer || s == autoDepth_) {
    return kInvalidCall;
  }
  MakeCurrent();
  ForgetFramebuffersOf(s.id);
  deviceBytes_ -= it->second.deviceBytes;
  FreeSurfaceStorage(&it->second);
  surfaces_.erase(it);
  // A released target is replaced by the back buffer, as there must be something to draw into. A
  // released depth surface leaves none in use.
  if (renderTarget_ == s) renderTarget_ = backBuffer_;
  if (depth_ == s) depth_ = SurfaceHandle{};
  return kOk;
}

Result GlDevice::ReleaseVertexBuffer(VertexBufferHandle b) {
  auto it = vertexBuffers_.find(b.id);
  if (it == vertexBuffers_.end()) return kInvalidCall;
  MakeCurrent();
  // The cached binding is dropped for the same reason as with textures: the name may be given out
  // again for another buffer.
  if (cache_.vertexBuffer == it->second.gl) cache_.vertexBuffer = ~0u;
  fn.DeleteBuffers(1, &it->second.gl);
  vertexBuffers_.erase(it);
  if (stream_ == b) stream_ = VertexBufferHandle{};
  return kOk;
}

Result GlDevice::ReleaseIndexBuffer(IndexBufferHandle b) {
  auto it = indexBuffers_.find(b.id);
  if (it == indexBuffers_.end()) return kInvalidCall;
  MakeCurrent();
  if (cache_.indexBuffer == it->second.gl) cache_.indexBuffer = ~0u;
  fn.DeleteBuffers(1, &it->second.gl);
  indexBuffers_.erase(it);
  if (indices_ == b) indices_ = IndexBufferHandle{};
  return kOk;
}

Result GlDevice::ReleaseVertexProgram(uint32_t handle) {
  // erase returns how many entries it removed, so an unknown handle, or one released before, gives
  // 0 and fails.
  if (vertexPrograms_.erase(handle) == 0) return kInvalidCall;
  if (vertexInput_ == handle) vertexInput_ = 0;
  return kOk;
}

// --- descriptions and levels -----------------------------------------------------------

Result GlDevice::GetTextureLevel(TextureHandle t, uint32_t level, SurfaceHandle* out) {
  auto it = textures_.find(t.id);
  if (!out || it == textures_.end() || level >= it->second.levels.size()) return kInvalidCall;
  uint32_t& sid = it->second.levelSurfaces[level];
  // A level's surface is made at the first request and its id kept, so later requests return the
  // same handle. It holds no pixels, only the owner and level through which the lock calls reach
  // the texture.
  if (sid == 0) {
    sid = NewId();
    SurfaceRes s;
    s.kind = SurfaceKind::kLevel;
    s.format = it->second.format;
    s.width = it->second.levels[level].width;
    s.height = it->second.levels[level].height;
    s.owner = t.id;
    s.level = level;
    surfaces_[sid] = std::move(s);
  }
  *out = SurfaceHandle{sid};
  return kOk;
}

uint32_t GlDevice::TextureLevelCount(TextureHandle t) {
  auto it = textures_.find(t.id);
  return it == textures_.end() ? 0 : uint32_t(it->second.levels.size());
}

Result GlDevice::DescribeTexture(TextureHandle t, uint32_t level, SurfaceDesc* out) {
  auto it = textures_.find(t.id);
  if (!out || it == textures_.end() || level >= it->second.levels.size()) return kInvalidCall;
  out->format = it->second.format;
  out->width = it->second.levels[level].width;
  out->height = it->second.levels[level].height;
  out->usage = it->second.usage;
  out->pool = it->second.pool;
  out->multisample = 0;
  return kOk;
}

Result GlDevice::DescribeSurface(SurfaceHandle s, SurfaceDesc* out) {
  auto it = surfaces_.find(s.id);
  if (!out || it == surfaces_.end()) return kInvalidCall;
  const SurfaceRes& sr = it->second;
  *out = SurfaceDesc{};
  out->format = sr.format;
  out->width = sr.width;
  out->height = sr.height;
  out->multisample = sr.samples;
  switch (sr.kind) {
    case SurfaceKind::kImage: out->pool = Pool::kSystemMemory; break;
    case SurfaceKind::kRenderTarget:
    case SurfaceKind::kBackBuffer: out->usage = kUsageRenderTarget; break;
    case SurfaceKind::kDepth: out->usage = kUsageDepthStencil; break;
    case SurfaceKind::kLevel: {
      // The owner is always found, because ReleaseTexture erases the level surfaces together with
      // the texture.
      const TextureRes& tr = textures_.at(sr.owner);
      out->usage = tr.usage;
      out->pool = tr.pool;
      break;
    }
  }
  return kOk;
}

// --- CPU access ------------------------------------------------------------------------

Result GlDevice::LockTexture(TextureHandle t, uint32_t level, const Rect* rect, uint32_t flags,
                             LockedRect* out) {
  auto it = textures_.find(t.id);
  // Device-memory textures cannot be locked, except dynamic ones; render targets never.
  if (!out || it == textures_.end() || level >= it->second.levels.size() ||
      it->second.levels[level].bytes.empty()) {
    return kInvalidCall;
  }
  TextureRes& tr = it->second;
  Level& l = tr.levels[level];
  size_t offset = 0;
  // Checked before the lock is counted, so a refused lock must not be followed by an unlock.
  if (!LockOffset(tr.format, l.width, l.height, rect, &offset)) return kInvalidCall;
  ++l.locks;
  // The marks are set at the lock, since writes through the pointer cannot be seen. The level's
  // mark decides on the upload at unlock, while the texture's dirty mark is the one AddDirtyRect
  // also sets.
  if (!(flags & kLockReadOnly)) {
    l.written = true;
    tr.dirty = true;
  }
  // The pitch is that of the whole level, also when only a part of it is locked.
  out->pitch = int32_t(FormatRowBytes(tr.format, l.width));
  out->bits = l.bytes.data() + offset;
  return kOk;
}

Result GlDevice::UnlockTexture(TextureHandle t, uint32_t level) {
  auto it = textures_.find(t.id);
  if (it == textures_.end() || level >= it->second.levels.size() ||
      it->second.levels[level].locks == 0) {
    return kInvalidCall;
  }
  Level& l = it->second.levels[level];
  // Only the last of nested locks uploads, and only if one of them could write. With a writing
  // lock and a read-only one open, the first unlock leaves the count at 1 and the second sends the
  // level.
  if (--l.locks == 0 && l.written && it->second.gl) {
    MakeCurrent();
    UploadLevel(&it->second, level);
    l.written = false;
  }
  return kOk;
}

Result GlDevice::LockSurface(SurfaceHandle s, const Rect* rect, uint32_t flags, LockedRect* out) {
  auto it = surfaces_.find(s.id);
  if (!out || it == surfaces_.end()) return kInvalidCall;
  SurfaceRes& sr = it->second;
  if (sr.kind == SurfaceKind::kLevel) {
    auto t = textures_.find(sr.owner);
    if (t == textures_.end()) return kInvalidCall;
    // The texture keeps the lock count and the written mark, so locking through the surface or
    // through the texture comes to the same.
    return LockTexture(TextureHandle{sr.owner}, sr.level, rect, flags, out);
  }
  if (sr.kind == SurfaceKind::kDepth || !sr.lockable) return kInvalidCall;
  size_t offset = 0;
  if (!LockOffset(sr.format, sr.width, sr.height, rect, &offset)) return kInvalidCall;
  ReadingBackBuffer(s);
  // Only the first lock reads the pixels back. A nested lock shares the same bytes; reading again
  // would overwrite what the outer lock has written and could move the memory it points to.
  if (sr.kind != SurfaceKind::kImage && sr.locks == 0) {
    // A lockable target: its pixels come to the CPU for the lock and go back after it.
    MakeCurrent();
    ImageView v;
    ViewOf(s, &v);
    const uint32_t pitch = FormatRowBytes(sr.format, sr.width);
    try {
      sr.bytes.assign(size_t(pitch) * sr.height, 0);
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    // The lock has not been counted yet, so after a failed read the surface is simply unlocked,
    // with no bytes kept.
    if (!ReadPixels(v, Rect{0, 0, int32_t(sr.width), int32_t(sr.height)}, sr.bytes.data(), pitch)) {
      sr.bytes.clear();
      return kInvalidCall;
    }
    sr.lockWrites = false;
  }
  ++sr.locks;
  if (!(flags & kLockReadOnly)) sr.lockWrites = true;
  out->pitch = int32_t(FormatRowBytes(sr.format, sr.width));
  out->bits = sr.bytes.data() + offset;
  return kOk;
}

Result GlDevice::UnlockSurface(SurfaceHandle s) {
  auto it = surfaces_.find(s.id);
  if (it == surfaces_.end()) return kInvalidCall;
  SurfaceRes& sr = it->second;
  if (sr.kind == SurfaceKind::kLevel) return UnlockTexture(TextureHandle{sr.owner}, sr.level);
  if (sr.locks == 0) return kInvalidCall;
  if (--sr.locks == 0 && sr.kind != SurfaceKind::kImage) {
    // When all the locks were read-only the target already holds these pixels, and the upload is
    // saved.
    if (sr.lockWrites) {
      MakeCurrent();
      ImageView v;
      ViewOf(s, &v);
      v.cpu = nullptr;
      const Rect whole{0, 0, int32_t(sr.width), int32_t(sr.height)};
      UploadRect(v, sr.bytes.data(), FormatRowBytes(sr.format, sr.width), whole, Point{0, 0});
    }
    // The copy is needed only while a lock is open. Pointers handed out by the locks end here.
    sr.bytes.clear();
    sr.bytes.shrink_to_fit();
  }
  return kOk;
}

// Buffers: every lock hands out the CPU copy, so ranges of one buffer can be locked at the
// same time and locks can nest; what was written goes up at the outermost unlock, or at
// the next draw that reads the buffer while a lock is still open.
Result GlDevice::LockBuffer(BufferRes* b, uint32_t offset, uint32_t bytes, uint32_t flags,
                            void** out) {
  const uint64_t size = b->bytes.size();
  // An offset equal to the size passes and gives an empty range at the end.
  if (!out || uint64_t(offset) > size) return kInvalidCall;
  // A length of 0 means everything from the offset to the end.
  if (bytes == 0) bytes = uint32_t(size - offset);
  // The sum is made in 64 bits: in 32 bits, offset 16 with length 0xFFFFFFF8 would wrap to 8 and
  // pass.
  if (uint64_t(offset) + bytes > size) return kInvalidCall;
  *out = b->bytes.data() + offset;
  ++b->locks;
  if (flags & kLockDiscard) b->orphan = true;
  if (flags & kLockReadOnly) return kOk;
  // A writing lock may change the contents, so what was worked out from the old ones is dropped.
  // Read-only locks have returned above and keep it.
  b->highest.clear();
  if (bytes == 0) return kOk;
  // An empty range starts afresh; otherwise one range is widened to hold both. Writes to bytes 0
  // to 64 and 256 to 320 become 0 to 320, so the gap is sent too, harmlessly, as the CPU copy
  // holds the full contents.
  if (b->dirtyBegin >= b->dirtyEnd) {
    b->dirtyBegin = offset;
    b->dirtyEnd = offset + bytes;
  } else {
    b->dirtyBegin = std::min(b->dirtyBegin, offset);
    b->dirtyEnd = std::max(b->dirtyEnd, offset + bytes);
  }
  return kOk;
}

Result GlDevice::UnlockBuffer(BufferRes* b) {
  if (b->locks == 0) return kInvalidCall;
  if (--b->locks == 0) {
    MakeCurrent();
    UploadBuffer(b);
  }
  return kOk;
}

Result GlDevice::LockVertexBuffer(VertexBufferHandle b, uint32_t offset, uint32_t bytes,
                                  uint32_t flags, void** out) {
  auto it = vertexBuffers_.find(b.id);
  return it == vertexBuffers_.end() ? kInvalidCall : LockBuffer(&it->second, offset, bytes, flags, out);
}

Result GlDevice::UnlockVertexBuffer(VertexBufferHandle b) {
  auto it = vertexBuffers_.find(b.id);
  return it == vertexBuffers_.end() ? kInvalidCall : UnlockBuffer(&it->second);
}

Result GlDevice::LockIndexBuffer(IndexBufferHandle b, uint32_t offset, uint32_t bytes,
                                 uint32_t flags, void** out) {
  auto it = indexBuffers_.find(b.id);
  return it == indexBuffers_.end() ? kInvalidCall : LockBuffer(&it->second, offset, bytes, flags, out);
}

Result GlDevice::UnlockIndexBuffer(IndexBufferHandle b) {
  auto it = indexBuffers_.find(b.id);
  return it == indexBuffers_.end() ? kInvalidCall : UnlockBuffer(&it->second);
}

// The written range goes up; a discarding lock gets the buffer new storage with the whole
// copy, so draws still reading the old contents are not waited for.
void GlDevice::UploadBuffer(BufferRes* b) {
  // Draws and unlocks can both call this: once the changes are sent the range is empty, and a
  // second call does nothing.
  if (b->gl == 0 || (!b->orphan && b->dirtyBegin >= b->dirtyEnd)) return;
  fn.BindBuffer(GL_COPY_WRITE_BUFFER, b->gl);
  // New storage has none of the old contents, so the whole copy is sent whatever the written range
  // says.
  if (b->orphan) {
    fn.BufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(b->bytes.size()), b->bytes.data(),
                  GL_DYNAMIC_DRAW);
  } else {
    fn.BufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(b->dirtyBegin),
                     GLsizeiptr(b->dirtyEnd - b->dirtyBegin), b->bytes.data() + b->dirtyBegin);
  }
  b->orphan = false;
  b->dirtyBegin = b->dirtyEnd = 0;
}

Result GlDevice::AddDirtyRect(TextureHandle t, const Rect* rect) {
  (void)rect;  // the whole texture goes up at the next UpdateTexture
  auto it = textures_.find(t.id);
  // Only system memory textures can be marked, as they are the source side of UpdateTexture.
  if (it == textures_.end() || it->second.pool != Pool::kSystemMemory) return kInvalidCall;
  it->second.dirty = true;
  return kOk;
}

}  // namespace gpu::gl
