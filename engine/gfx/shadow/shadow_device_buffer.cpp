/*
 * Makes a fixed-size vertex buffer on the device and lends out a pointer for filling it. Creation,
 * locking and release pass the same record by address, and the device is held by reference, so it
 * must outlive the buffer.
 */
#include "engine/gfx/shadow/shadow_device_buffer.h"

#include "engine/gfx/device/graphics_device.h"

std::unique_ptr<DeviceShadowVertexBuffer> DeviceShadowVertexBuffer::Create(GraphicsDevice& device,
                                                                           uint32_t vertices) {
  std::unique_ptr<DeviceShadowVertexBuffer> b(new DeviceShadowVertexBuffer(device));
  b->record_.flags = kFlags;
  b->record_.format = kFormat;
  b->record_.stride = kStride;
  b->record_.count = vertices;
  // On failure b is destroyed on return, so the destructor still hands this record to
  // ReleaseVertexBuffer.
  if (device.CreateVertexBuffer(&b->record_) != 0) return nullptr;
  return b;
}

DeviceShadowVertexBuffer::~DeviceShadowVertexBuffer() { device_.ReleaseVertexBuffer(&record_); }

ShadowVertex* DeviceShadowVertexBuffer::Lock() {
  return static_cast<ShadowVertex*>(device_.LockVertexBuffer(&record_, kLockHint, 0, 0));
}

void DeviceShadowVertexBuffer::Unlock() { device_.UnlockVertexBuffer(&record_); }
