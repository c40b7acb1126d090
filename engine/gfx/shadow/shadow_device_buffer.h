// The receiver vertex buffer of a shadow on the graphics device: a dynamic, write-only
// buffer of position + diffuse vertices.
#pragma once

#include <memory>

#include "engine/gfx/device/buffer_records.h"
#include "engine/gfx/shadow/shadow.h"

class GraphicsDevice;

class DeviceShadowVertexBuffer : public ShadowVertexBuffer {
 public:
  static constexpr uint32_t kFlags = buffer_flags::kWriteOnly | buffer_flags::kDynamic;  // 0x22
  static constexpr uint32_t kFormat = 0x42;  // position and diffuse colour
  static constexpr uint32_t kStride = sizeof(ShadowVertex);
  static constexpr uint32_t kLockHint = 0x60;  // discard the whole buffer

  // Null when the device cannot make the buffer.
  static std::unique_ptr<DeviceShadowVertexBuffer> Create(GraphicsDevice& device,
                                                          uint32_t vertices);
  ~DeviceShadowVertexBuffer() override;

  ShadowVertex* Lock() override;
  void Unlock() override;
  const VertexBufferRecord& Record() const { return record_; }
  const VertexBufferRecord* DeviceRecord() const override { return &record_; }

 private:
  explicit DeviceShadowVertexBuffer(GraphicsDevice& device) : device_(device) {}
  GraphicsDevice& device_;
  VertexBufferRecord record_;
};
