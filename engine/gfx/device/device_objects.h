// What the graphics device knows of the engine objects around it: texture frames it keeps
// resident, the scene whose device resources it releases and restores, objects that must
// be rebuilt after a reset (2D polygons, fonts), vertex streams and views to clear.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gpu/gpu_types.h"

class GraphicsDevice;

// The device side of one picture: a system-memory texture that holds the pixels and, while
// resident, a device-memory copy. Texture objects embed or derive from it. `flags` is the
// residency word (its own word, not a texture's kind flags).
struct TextureFrame {
  static constexpr uint32_t kDeviceCopy = 0x8;         // the device texture exists
  static constexpr uint32_t kBlockCompressed = 0x80;
  static constexpr uint32_t kResident = 0x400;         // device texture made and uploaded
  static constexpr uint32_t kRenderTarget = 0x40000;   // remade by the device, never uploaded
  static constexpr uint32_t kPinned = 0x80000;         // never evicted or taken over
  static constexpr uint32_t kMaxUseCount = 0x7FFFFFFF;

  gpu::TextureHandle systemTexture;
  gpu::TextureHandle deviceTexture;
  gpu::SurfaceHandle targetSurface;  // render targets: a separate target surface, if any
  uint32_t width = 0;
  uint32_t height = 0;
  int format = 0;         // engine pixel format
  uint32_t levels = 0;    // mip levels (0 counts as 1)
  uint32_t useCount = 0;  // saturates at kMaxUseCount
  uint32_t flags = 0;

  virtual ~TextureFrame() = default;
  // Before a device reset: releases a render target's device objects (its target surface
  // and device texture). Texture objects with more device objects override it.
  virtual void ReleaseRenderTarget(GraphicsDevice& device);
  // After a reset: makes a render target's device texture again (0, or -1 on failure).
  virtual int RecreateRenderTarget(GraphicsDevice& device);
};

// A list of texture frames the device walks (a scene's material library, the engine's
// global texture list). `visit` returns false to stop the walk.
class TextureFrameSource {
 public:
  virtual ~TextureFrameSource() = default;
  virtual void VisitTextureFrames(const std::function<bool(TextureFrame&)>& visit) = 0;
};

// The scene as the device sees it when it releases and restores device resources.
class DeviceScene : public TextureFrameSource {
 public:
  // Makes the scene's device resources (mesh buffers, shadow buffers, particles): 0 or -1.
  virtual int CreateDeviceResources(GraphicsDevice& device) = 0;
  // Restores what the scene's materials keep on the device: 0 or -1.
  virtual int RestoreMaterials(GraphicsDevice& device) { (void)device; return 0; }
  virtual void ReleaseDeviceResources(GraphicsDevice& device) = 0;
  // Marks the scene as needing a rebuild before it is drawn again.
  virtual void MarkNeedsRebuild() = 0;
  // Called once a lost device was reset and rebuilt (with the value 2).
  virtual void RestoreAfterReset(int how) = 0;
};

// An object with device objects of its own that a device reset destroys: 2D polygons and
// fonts. The device releases and rebuilds them around every reset.
class DeviceResourceClient {
 public:
  virtual ~DeviceResourceClient() = default;
  virtual void ReleaseDeviceObjects(GraphicsDevice& device) = 0;
  virtual void RestoreDeviceObjects(GraphicsDevice& device) = 0;
};

// A surface the device keeps with its size and engine format (the back buffer, the depth
// surface, render-texture depth surfaces).
struct SurfaceHolder {
  gpu::SurfaceHandle surface;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t flags = 0;
  int format = 0;  // engine pixel format
};

// What a draw binds to stream 0: a vertex buffer with its stride and the vertex input
// (a vertex format or program handle; kKeepInput leaves the input as it is).
struct VertexSource {
  static constexpr uint32_t kKeepInput = 0xFFFFFFFF;
  gpu::VertexBufferHandle buffer;
  uint32_t stride = 0;
  uint32_t input = kKeepInput;
};

// What clearing a view needs of it.
struct ViewClearInfo {
  uint32_t color = 0;        // 0x00RRGGBB
  bool clearColor = false;   // the view's clear flag
  // Copies the view's background picture over the viewport; empty when it has none.
  std::function<void()> drawBackground;
};
