// The graphics layer's interface: a System that knows the adapters, their modes and the
// formats they take, and the Device made on one adapter. Back ends (the recording device,
// the OpenGL device) implement both. Every call returns a Result; nothing throws.
//
// Model:
// - Resources live in pools. Default-pool resources are device memory: they are lost with
//   the device and must all be released before Reset succeeds. System-memory resources
//   survive a reset and reach the device through UpdateTexture.
// - Locks nest: a resource locked n times needs n unlocks. A lock names its range; locks
//   of different ranges of one buffer may be held at once.
// - State calls (render states, stage states, transforms, bindings) take effect for the
//   following draws and never fail on a lost device; Present reports the loss.
// - Surfaces of texture levels and the back buffer belong to their owner: they need no
//   release and stay valid until the owner goes (or, for the back buffer, until Reset).
#pragma once

#include <memory>

#include "platform/gpu/gpu_types.h"

namespace gpu {

class Device;

class System {
 public:
  virtual ~System() = default;

  virtual uint32_t AdapterCount() = 0;
  virtual Result GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) = 0;
  virtual Result GetAdapterCaps(uint32_t adapter, Caps* out) = 0;
  virtual uint32_t ModeCount(uint32_t adapter) = 0;
  virtual Result EnumMode(uint32_t adapter, uint32_t index, DisplayMode* out) = 0;
  virtual Result GetCurrentMode(uint32_t adapter, DisplayMode* out) = 0;

  // Can the adapter show `backBuffer` on a display in `display` format (kOk or kNotAvailable)?
  virtual Result CheckDeviceType(uint32_t adapter, Format display, Format backBuffer,
                                 bool windowed) = 0;
  // Can a resource of `type` with `usage` be made in `format` while the display is in
  // `adapterFormat`?
  virtual Result CheckDeviceFormat(uint32_t adapter, Format adapterFormat, uint32_t usage,
                                   ResourceType type, Format format) = 0;
  virtual Result CheckMultisample(uint32_t adapter, Format surface, bool windowed,
                                  uint32_t samples) = 0;
  virtual Result CheckDepthStencilMatch(uint32_t adapter, Format adapterFormat,
                                        Format renderTarget, Format depth) = 0;

  // Makes the device; `params` may be adjusted (a windowed device takes the window's size
  // when 0 is given). `behaviour` holds BehaviourFlags.
  virtual Result CreateDevice(uint32_t adapter, void* focusWindow, uint32_t behaviour,
                              PresentParams* params, std::unique_ptr<Device>* out) = 0;
};

class Device {
 public:
  virtual ~Device() = default;

  // Lifetime and frames.
  virtual Result TestCooperativeLevel() = 0;  // kOk, kDeviceLost or kDeviceNotReset
  virtual Result Reset(PresentParams* params) = 0;
  virtual Result Present() = 0;
  // While on, each present comes at least one refresh period after the last, also where the
  // swap does not wait for the vertical blank: pages that change at a person's pace need no
  // more frames than the display shows. Off: only a swap that waits is paced.
  virtual void SetPacedPresents(bool paced) = 0;
  // The frame being drawn may be left undrawn when it would repeat the frame shown exactly
  // (a page nobody touched): called before the frame's first draw, for this frame only. A
  // back end may then draw nothing and show nothing new at the present, which keeps its
  // pace; one that cannot tell draws as usual.
  virtual void AllowRepeatedFrame() = 0;
  virtual Result BeginScene() = 0;
  virtual Result EndScene() = 0;
  virtual uint32_t AvailableTextureMemory() = 0;
  virtual Result GetCaps(Caps* out) = 0;
  virtual Result GetBackBuffer(uint32_t index, SurfaceHandle* out) = 0;
  virtual Result SetGammaRamp(const GammaRamp& ramp) = 0;

  // Resource creation and release.
  virtual Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool, TextureHandle* out) = 0;
  virtual Result CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t vertexFormat,
                                    Pool pool, VertexBufferHandle* out) = 0;
  virtual Result CreateIndexBuffer(uint32_t bytes, uint32_t usage, Format format, Pool pool,
                                   IndexBufferHandle* out) = 0;
  virtual Result CreateRenderTarget(uint32_t width, uint32_t height, Format format,
                                    uint32_t multisample, bool lockable, SurfaceHandle* out) = 0;
  virtual Result CreateDepthStencil(uint32_t width, uint32_t height, Format format,
                                    uint32_t multisample, SurfaceHandle* out) = 0;
  virtual Result CreateImageSurface(uint32_t width, uint32_t height, Format format,
                                    SurfaceHandle* out) = 0;
  virtual Result CreateVertexProgram(VertexProgram program, uint32_t usage, uint32_t* handle) = 0;
  virtual Result ReleaseTexture(TextureHandle t) = 0;
  virtual Result ReleaseSurface(SurfaceHandle s) = 0;  // not for levels or the back buffer
  virtual Result ReleaseVertexBuffer(VertexBufferHandle b) = 0;
  virtual Result ReleaseIndexBuffer(IndexBufferHandle b) = 0;
  virtual Result ReleaseVertexProgram(uint32_t handle) = 0;

  // Descriptions and levels.
  virtual Result GetTextureLevel(TextureHandle t, uint32_t level, SurfaceHandle* out) = 0;
  virtual uint32_t TextureLevelCount(TextureHandle t) = 0;
  virtual Result DescribeTexture(TextureHandle t, uint32_t level, SurfaceDesc* out) = 0;
  virtual Result DescribeSurface(SurfaceHandle s, SurfaceDesc* out) = 0;

  // CPU access. A null rectangle locks the whole level or surface; `bytes` 0 locks the
  // whole buffer from `offset`.
  virtual Result LockTexture(TextureHandle t, uint32_t level, const Rect* rect, uint32_t flags,
                             LockedRect* out) = 0;
  virtual Result UnlockTexture(TextureHandle t, uint32_t level) = 0;
  virtual Result LockSurface(SurfaceHandle s, const Rect* rect, uint32_t flags,
                             LockedRect* out) = 0;
  virtual Result UnlockSurface(SurfaceHandle s) = 0;
  virtual Result LockVertexBuffer(VertexBufferHandle b, uint32_t offset, uint32_t bytes,
                                  uint32_t flags, void** out) = 0;
  virtual Result UnlockVertexBuffer(VertexBufferHandle b) = 0;
  virtual Result LockIndexBuffer(IndexBufferHandle b, uint32_t offset, uint32_t bytes,
                                 uint32_t flags, void** out) = 0;
  virtual Result UnlockIndexBuffer(IndexBufferHandle b) = 0;
  // Marks a region of a system-memory texture (null = all of it) for the next UpdateTexture.
  virtual Result AddDirtyRect(TextureHandle t, const Rect* rect) = 0;

  // Copies without conversion: the formats must agree.
  virtual Result CopyRects(SurfaceHandle source, const Rect* sourceRects, uint32_t count,
                           SurfaceHandle dest, const Point* destPoints) = 0;
  // Uploads the dirty regions of a system-memory texture into a default-pool texture of
  // the same format and size.
  virtual Result UpdateTexture(TextureHandle source, TextureHandle dest) = 0;

  // Targets and clearing. A null colour surface leaves the colour target; a null depth
  // surface draws without depth.
  virtual Result SetRenderTarget(SurfaceHandle color, SurfaceHandle depth) = 0;
  virtual Result GetRenderTarget(SurfaceHandle* out) = 0;
  virtual Result GetDepthStencil(SurfaceHandle* out) = 0;
  // Clears the viewport (or the given rectangles inside it).
  virtual Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color,
                       float z, uint32_t stencil) = 0;

  // States.
  virtual Result SetRenderState(RenderState state, uint32_t value) = 0;
  virtual Result SetStageState(uint32_t stage, StageState state, uint32_t value) = 0;
  virtual Result SetTexture(uint32_t stage, TextureHandle t) = 0;
  virtual Result GetTexture(uint32_t stage, TextureHandle* out) = 0;
  virtual Result SetTransform(Transform kind, const Matrix& m) = 0;
  virtual Result GetTransform(Transform kind, Matrix* out) = 0;
  virtual Result SetViewport(const Viewport& vp) = 0;
  virtual Result GetViewport(Viewport* out) = 0;
  virtual Result SetMaterial(const Material& m) = 0;

  // Drawing. The vertex input is a vertex format or a program handle (kVertexProgramBit).
  virtual Result SetStreamSource(uint32_t stream, VertexBufferHandle b, uint32_t stride) = 0;
  virtual Result SetIndices(IndexBufferHandle b, uint32_t baseVertex) = 0;
  virtual Result SetVertexInput(uint32_t formatOrProgram) = 0;
  virtual Result SetProgramConstants(uint32_t firstRegister, const float* values,
                                     uint32_t registerCount) = 0;
  virtual Result DrawPrimitive(Primitive type, uint32_t startVertex, uint32_t count) = 0;
  virtual Result DrawIndexedPrimitive(Primitive type, uint32_t minIndex, uint32_t vertexCount,
                                      uint32_t startIndex, uint32_t count) = 0;
};

}  // namespace gpu
