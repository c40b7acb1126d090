// Texture residency: device copies of system-memory textures made when first drawn,
// taken over or evicted when device memory runs out, and render targets released and
// remade around device resets.
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/device/pixel_formats.h"

void GraphicsDevice::VisitAllTextures(TextureFrameSource* scene,
                                      const std::function<bool(TextureFrame&)>& f) {
  bool go = true;
  auto visit = [&](TextureFrame& t) { return go = f(t); };
  if (scene) scene->VisitTextureFrames(visit);
  if (go && globalTextures_ && globalTextures_ != scene) globalTextures_->VisitTextureFrames(visit);
}

int GraphicsDevice::CreateDeviceTexture(TextureFrame* frame) {
  if (!frame) return -1;
  if (frame->deviceTexture) return -2;
  if (!device_) return -1;
  if (frame->systemTexture) lastResult_ = device_->AddDirtyRect(frame->systemTexture, nullptr);
  // The device copy takes the system copy's format, so that the upload can match them.
  gpu::Format format = gpu::Format::kUnknown;
  gpu::SurfaceDesc desc;
  if (frame->systemTexture &&
      !gpu::Failed(device_->DescribeTexture(frame->systemTexture, 0, &desc))) {
    format = desc.format;
  } else {
    format = DeviceTextureFormat(frame->format);
  }
  lastResult_ = device_->CreateTexture(frame->width, frame->height,
                                       frame->levels ? frame->levels : 1, 0, format,
                                       gpu::Pool::kDefault, &frame->deviceTexture);
  if (gpu::Failed(lastResult_)) {
    frame->deviceTexture = gpu::TextureHandle{};
    return -1;
  }
  frame->flags |= TextureFrame::kDeviceCopy;
  return 0;
}

void GraphicsDevice::ReleaseDeviceTexture(TextureFrame* frame) {
  if (!frame) return;
  if (frame->deviceTexture) {
    if (device_) {
      // Unbind it from every stage holding it, and tell that stage's cache.
      for (uint32_t s = 0; s < kStageCount; ++s) {
        gpu::TextureHandle bound;
        if (gpu::Failed(device_->GetTexture(s, &bound)) || bound != frame->deviceTexture) continue;
        lastResult_ = device_->SetTexture(s, gpu::TextureHandle{});
        stages_[s].ForgetTexture();
      }
      lastResult_ = device_->ReleaseTexture(frame->deviceTexture);
    }
    frame->deviceTexture = gpu::TextureHandle{};
  }
  frame->flags &= ~(TextureFrame::kDeviceCopy | TextureFrame::kResident);
  frame->useCount = 0;
}

void GraphicsDevice::RefreshTexture(TextureFrame* frame) {
  if (!frame) return;
  frame->flags &= ~TextureFrame::kResident;
  if (device_ && frame->systemTexture) lastResult_ = device_->AddDirtyRect(frame->systemTexture, nullptr);
}

void GraphicsDevice::EvictAll(TextureFrameSource* scene) {
  for (uint32_t s = 0; s < kStageCount; ++s) {
    SendTexture(s, gpu::TextureHandle{});
    stages_[s].ForgetTexture();
  }
  VisitAllTextures(scene, [this](TextureFrame& t) {
    if (!(t.flags & TextureFrame::kPinned) && t.deviceTexture) ReleaseDeviceTexture(&t);
    return true;
  });
}

int GraphicsDevice::MakeResident(TextureFrameSource* scene, TextureFrame* frame) {
  if (!frame) return 0;
  if (frame->flags & TextureFrame::kResident) {
    if (frame->useCount < TextureFrame::kMaxUseCount) ++frame->useCount;
    return 1;
  }
  if (CreateDeviceTexture(frame) == -1) {
    // Out of device memory: take over the device copy of a resident frame of the same
    // shape that nothing pins, the first in the scene's list.
    bool tookOver = false;
    if (scene) {
      scene->VisitTextureFrames([&](TextureFrame& other) {
        if (&other == frame || !other.deviceTexture) return true;
        if (!(other.flags & TextureFrame::kResident) || (other.flags & TextureFrame::kPinned) ||
            other.useCount >= TextureFrame::kMaxUseCount || other.levels != frame->levels ||
            other.format != frame->format || other.width != frame->width ||
            other.height != frame->height) {
          return true;
        }
        frame->deviceTexture = other.deviceTexture;
        frame->flags |= TextureFrame::kDeviceCopy;
        other.deviceTexture = gpu::TextureHandle{};
        other.useCount = 0;
        other.flags &= ~(TextureFrame::kDeviceCopy | TextureFrame::kResident);
        tookOver = true;
        return false;
      });
    }
    if (!tookOver) {
      // A tile renderer does not thrash its memory: the frame is simply not drawn.
      if (tileRenderer_) return 0;
      EvictAll(scene);
      if (CreateDeviceTexture(frame) != 0) return 0;
    }
  }
  if (!device_ || !frame->systemTexture) return 0;
  lastResult_ = device_->UpdateTexture(frame->systemTexture, frame->deviceTexture);
  if (gpu::Failed(lastResult_)) return 0;
  frame->flags |= TextureFrame::kResident;
  if (frame->useCount < TextureFrame::kMaxUseCount) ++frame->useCount;
  return 1;
}

void GraphicsDevice::ReleaseRenderTargets(TextureFrameSource* scene) {
  VisitAllTextures(scene, [this](TextureFrame& t) {
    if (t.flags & TextureFrame::kRenderTarget) t.ReleaseRenderTarget(*this);
    return true;
  });
}

void GraphicsDevice::RecreateRenderTargets(TextureFrameSource* scene) {
  VisitAllTextures(scene, [this](TextureFrame& t) {
    if ((t.flags & TextureFrame::kRenderTarget) && !t.deviceTexture &&
        t.RecreateRenderTarget(*this) == 0) {
      t.flags |= TextureFrame::kDeviceCopy;
    }
    return true;
  });
}
