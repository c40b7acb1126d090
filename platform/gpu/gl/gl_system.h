// The OpenGL graphics system: one adapter (the display the context runs on), a list of
// standard display modes, the formats the context can sample and render, and the device.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gl/gl_context.h"
#include "platform/gpu/gpu_device.h"

namespace gpu::gl {

class GlDevice;

class GlSystem : public System {
 public:
  GlSystem() = default;
  ~GlSystem() override;

  // Makes the context and learns what it offers. False with a reason in `error`.
  bool Init(std::string* error);

  Context& GetContext() { return context_; }
  // The device that owns the context's state now (null when none).
  GlDevice* ActiveDevice() const { return active_; }
  void DeviceGone(GlDevice* device);

  bool IsRenderTargetFormat(Format f) const;
  bool IsTextureFormat(Format f) const;
  bool IsDepthFormat(Format f) const;
  bool OffersSamples(uint32_t samples) const;
  const Caps& AdapterCaps() const { return caps_; }
  uint64_t VideoMemory() const { return videoMemory_; }

  uint32_t AdapterCount() override;
  Result GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier* out) override;
  Result GetAdapterCaps(uint32_t adapter, Caps* out) override;
  uint32_t ModeCount(uint32_t adapter) override;
  Result EnumMode(uint32_t adapter, uint32_t index, DisplayMode* out) override;
  Result GetCurrentMode(uint32_t adapter, DisplayMode* out) override;
  Result CheckDeviceType(uint32_t adapter, Format display, Format backBuffer,
                         bool windowed) override;
  Result CheckDeviceFormat(uint32_t adapter, Format adapterFormat, uint32_t usage,
                           ResourceType type, Format format) override;
  Result CheckMultisample(uint32_t adapter, Format surface, bool windowed,
                          uint32_t samples) override;
  Result CheckDepthStencilMatch(uint32_t adapter, Format adapterFormat, Format renderTarget,
                                Format depth) override;
  Result CreateDevice(uint32_t adapter, void* focusWindow, uint32_t behaviour,
                      PresentParams* params, std::unique_ptr<Device>* out) override;

  // The standard sizes offered, smallest first; the list is cut at the desktop size (a
  // desktop of unknown size offers them all) but always keeps 640x480 and 800x600.
  static std::vector<DisplayMode> StandardModes(uint32_t desktopWidth, uint32_t desktopHeight,
                                                uint32_t refresh);

 private:
  void ProbeFormats();
  void ReadDesktop();

  Context context_;
  GlDevice* active_ = nullptr;
  Caps caps_;
  AdapterIdentifier identifier_;
  DisplayMode desktop_;
  std::vector<DisplayMode> modes_;
  std::vector<Format> renderTargets_;
  std::vector<Format> textures_;
  std::vector<Format> depths_;
  std::vector<uint32_t> samples_;
  uint64_t videoMemory_ = 0;
};

}  // namespace gpu::gl
