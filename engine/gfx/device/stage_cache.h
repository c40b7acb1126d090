// The texture-stage cache: one record per device texture stage holding what was last sent,
// so that a material's stage settings reach the device only where they change.
#pragma once

#include <cstdint>

#include "platform/gpu/gpu_types.h"

class GraphicsDevice;
struct TextureFrame;

// What a material stage asks of a texture stage.
struct StageDescriptor {
  uint32_t material[8] = {};    // stage parameters owned by the material
  uint32_t colorMode = 7;       // colour-mode table below
  uint32_t alphaMode = 0;       // alpha-mode table below
  uint32_t texCoordIndex = 0;
  TextureFrame* frame = nullptr;  // texture to bind, null for none
  uint32_t mipFilter = 0;       // 0 none, 1 mip-mapped
  uint32_t addressU = 0;        // 0 wrap, 1 clamp, 2 mirror
  uint32_t addressV = 0;
  float lodBias = 0.0f;          // added to the device's texture LOD bias
};

// Requested modes of kLeave leave the stage's value as it is.
constexpr uint32_t kLeave = 0xFFFFFFFF;

// Colour modes: 0 disable; 1 select texture; 2 and 8 add texture to current; 4, 7 and 12
// modulate texture with current; 5 select the texture factor; 6 modulate texture with the
// texture factor; 3, 9, 10 and 11 are recorded without a device change; above 12 ignored.
// Alpha modes: 0 and 3 select texture alpha; 1 select current; 2 modulate texture with
// current; 4 select the texture factor; above 4 ignored.
class TextureStageCache {
 public:
  TextureStageCache() = default;
  void Attach(GraphicsDevice* device, uint32_t stage) {
    device_ = device;
    stage_ = stage;
  }

  void SetColorMode(uint32_t mode);
  void SetAlphaMode(uint32_t mode);
  void SetTexCoordIndex(uint32_t index);
  void SetMipFilter(uint32_t mode);
  void SetTexture(TextureFrame* frame);
  void SetAddressU(uint32_t mode);
  void SetAddressV(uint32_t mode);
  void SetLodBias(float bias);
  // Binds a descriptor: colour mode, alpha mode, coordinate index, mip filter, texture,
  // address U, address V, LOD bias (the device's kept bias plus the descriptor's), in that
  // order.
  void Apply(const StageDescriptor& d, TextureFrame* frame);
  void Apply(const StageDescriptor& d) { Apply(d, d.frame); }
  // Colour mode 0, then no texture.
  void Disable();
  // Sends the stage's default values and records them.
  void Reset();
  // Forgets the bound texture (the device unbound it behind the cache's back).
  void ForgetTexture();
  // Forgets the coordinate index (it was sent straight to the device): the next request
  // sends its value whatever it is.
  void ForgetTexCoordIndex() { texCoordIndex_ = kUnknown; }
  // Forgets everything sent (after the device lost its states); the next settings send.
  void Invalidate();

  uint32_t Stage() const { return stage_; }
  uint32_t ColorMode() const { return colorMode_; }
  uint32_t AlphaMode() const { return alphaMode_; }
  TextureFrame* BoundFrame() const { return frame_; }
  gpu::TextureHandle BoundTexture() const { return texture_; }

 private:
  // A mode the cache does not know: whatever is asked next is sent.
  static constexpr uint32_t kUnknown = 0xFFFFFFFE;

  void Send(gpu::StageState state, uint32_t value, uint32_t* cached);

  GraphicsDevice* device_ = nullptr;
  uint32_t stage_ = 0;
  // Values on the device.
  uint32_t colorOp_ = kUnknown, colorArg1_ = kUnknown, colorArg2_ = kUnknown;
  uint32_t alphaOp_ = kUnknown, alphaArg1_ = kUnknown, alphaArg2_ = kUnknown;
  uint32_t addressUValue_ = kUnknown, addressVValue_ = kUnknown, mipFilterValue_ = kUnknown;
  // Modes as requested.
  uint32_t colorMode_ = kUnknown;
  uint32_t alphaMode_ = kUnknown;
  uint32_t texCoordIndex_ = kUnknown;
  uint32_t mipFilter_ = kUnknown;
  uint32_t addressU_ = kUnknown;
  uint32_t addressV_ = kUnknown;
  float lodBias_ = 0.0f;
  bool lodBiasKnown_ = false;
  TextureFrame* frame_ = nullptr;
  gpu::TextureHandle texture_;
  bool textureKnown_ = false;
};
