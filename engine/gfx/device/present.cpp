// The end of a frame: present, rebuild a lost device, and step a running gamma fade.
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/display_settings.h"
#include "engine/gfx/device/graphics_device.h"

namespace {

// Pause between the steps of a blocking fade.
constexpr double kFadeStepSeconds = 0.01;

}  // namespace

uint16_t GraphicsDevice::FadeEntry(uint16_t start, uint16_t end, double f) {
  // Signed: a fade may go down as well as up.
  const int delta = int(end) - int(start);
  const int step = int(std::trunc(double(delta) * f));
  return uint16_t(int(start) + step);
}

gpu::GammaRamp GraphicsDevice::FadeRamp(const gpu::GammaRamp& from, const gpu::GammaRamp& to,
                                        double f) {
  gpu::GammaRamp out;
  for (int i = 0; i < 256; ++i) {
    out.red[i] = FadeEntry(from.red[i], to.red[i], f);
    out.green[i] = FadeEntry(from.green[i], to.green[i], f);
    out.blue[i] = FadeEntry(from.blue[i], to.blue[i], f);
  }
  return out;
}

int GraphicsDevice::Present(DisplayAdapter* adapter, DeviceScene* scene) {
  (void)adapter;  // the device in use is the one made for the adapter in use
  if (!device_) return -1;
  if (inScene_) {
    inScene_ = false;
    lastResult_ = device_->EndScene();
  }
  lastResult_ = device_->Present();
  if (lastResult_ == gpu::kDeviceLost && device_->TestCooperativeLevel() == gpu::kDeviceNotReset) {
    // 1. Let go of everything in device memory.
    lastResult_ = device_->SetRenderTarget(gpu::SurfaceHandle{}, gpu::SurfaceHandle{});
    if (depthBuffer_.surface) lastResult_ = device_->ReleaseSurface(depthBuffer_.surface);
    depthBuffer_ = SurfaceHolder{};
    ReleaseResources(scene);
    // 2. Reset with the kept parameters.
    lastResult_ = device_->Reset(&params_);
    if (gpu::Failed(lastResult_)) {
      const gpu::Result failure = lastResult_;
      if (failure == gpu::kDeviceLost) device_->TestCooperativeLevel();
      EngineCore::ReportError(EngineCore::kError, "%s - 0x%X", "Could not set display mode",
                              unsigned(failure));
      lastResult_ = failure;
      return -1;
    }
    // 3. The back buffer and depth surface again, then the device's resources.
    gpu::SurfaceHandle back;
    lastResult_ = device_->GetBackBuffer(0, &back);
    backBuffer_.surface = back;
    backBuffer_.width = params_.width;
    backBuffer_.height = params_.height;
    if (CreateDepthSurface(backBuffer_, true, request_flags::ForSamples(params_.multisample),
                           &depthBuffer_) == 0) {
      lastResult_ = device_->SetRenderTarget(backBuffer_.surface, depthBuffer_.surface);
    }
    if (RestoreResources(scene) != 0) return -1;
    if (scene) scene->RestoreAfterReset(2);
    return -2;
  }

  // Presented (or lost and not resettable yet): one step of a running fade.
  if (fadeSpan_ != 0.0f) {
    const double t = fadeTimer_.Elapsed();
    if (t < double(fadeSpan_)) {
      SetGammaRamp(FadeRamp(fadeStart_, fadeEnd_, t / double(fadeSpan_)));
      return 0;
    }
    SetGammaRamp(fadeEnd_);
    fadeTimer_.Pause();
    fadeSpan_ = 0.0f;
  }
  return 0;
}

void GraphicsDevice::SetGammaRamp(const gpu::GammaRamp& ramp) {
  if (device_) lastResult_ = device_->SetGammaRamp(ramp);
}

void GraphicsDevice::StartGammaFade(const gpu::GammaRamp& from, const gpu::GammaRamp& to,
                                    float seconds) {
  fadeStart_ = from;
  fadeEnd_ = to;
  if (!(seconds > 0.0f)) {
    fadeSpan_ = 0.0f;
    SetGammaRamp(to);
    return;
  }
  fadeSpan_ = seconds;
  fadeTimer_.Reset(true);
}

void GraphicsDevice::FadeGamma(const gpu::GammaRamp& from, const gpu::GammaRamp& to,
                               float seconds) {
  fadeSpan_ = 0.0f;  // a blocking fade replaces a running one
  fadeStart_ = from;
  fadeEnd_ = to;
  SetGammaRamp(from);
  fadeTimer_.Reset(true);
  for (;;) {
    const double t = fadeTimer_.Elapsed();
    if (!(t < double(seconds))) break;
    SetGammaRamp(FadeRamp(from, to, t / double(seconds)));
    if (sleep_) {
      sleep_(kFadeStepSeconds);
    } else {
      std::this_thread::sleep_for(std::chrono::duration<double>(kFadeStepSeconds));
    }
  }
  SetGammaRamp(to);
  fadeTimer_.Pause();
}
