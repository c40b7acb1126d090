// EngineCore's display section: the adapter list, the mode choice and the wrappers of the
// graphics device's present and gamma.
#include <cstring>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/display_settings.h"
#include "engine/gfx/device/graphics_device.h"

namespace {

// The list is built on the first call, so it does not depend on the start-up order of other
// statics, and every wrapper below shares this one instance.
DisplayAdapterList& Adapters() {
  static DisplayAdapterList list;
  return list;
}

bool g_movieTextureUpdate = false;

// The caller's array holds the three channels end to end: red from entry 0, green from 256, blue
// from 512. The offsets count 16-bit entries, so green starts 512 bytes in.
gpu::GammaRamp RampFromEntries(const uint16_t* entries) {
  gpu::GammaRamp ramp;
  std::memcpy(ramp.red, entries, sizeof(ramp.red));
  std::memcpy(ramp.green, entries + 256, sizeof(ramp.green));
  std::memcpy(ramp.blue, entries + 512, sizeof(ramp.blue));
  return ramp;
}

}  // namespace

int EngineCore::InitDisplay(uint32_t flags) {
  GraphicsDevice& device = GraphicsDevice::Global();
  // Either span flag is enough, and the limits go in before Init so that they are already set when
  // it runs.
  if (flags & (kInitSpanHalf | kInitSpanThird)) device.SetModeLimits(-1, -1, 16000, 12000);
  return device.Init();
}

void EngineCore::ShutdownDisplay() {
  Adapters().Destroy();
  GraphicsDevice::Global().Shutdown();
}

int EngineCore::BuildAdapterList(int value) {
  return Adapters().Build(GraphicsDevice::Global(), value);
}

void EngineCore::DestroyAdapterList() { Adapters().Destroy(); }

DisplayAdapter* EngineCore::GetAdapter(int index) { return Adapters().GetAdapter(index); }

int EngineCore::AdapterCount() { return Adapters().Count(); }

int EngineCore::AdapterInUse() { return Adapters().InUse(); }

int EngineCore::SelectDisplayMode(int adapter, int width, int height, int format, int refresh,
                                  uint32_t windowFlags, int matchRefresh) {
  GraphicsDevice& device = GraphicsDevice::Global();
  // The device shows its frames in the window the engine was handed, when it was given one.
  void* window = nullptr;
  // The window stays null unless GetOutputValues fills it in, and a null one leaves the device's
  // window alone.
  GetOutputValues(nullptr, nullptr, &window);
  if (window) device.SetWindow(window);
  return Adapters().SelectDisplayMode(device, adapter, width, height, format, refresh,
                                      windowFlags, matchRefresh);
}

int EngineCore::PresentFrame(uint32_t flags) {
  // Windowed or full screen, forced: the device presents the same way; only pacing differs.
  GraphicsDevice& device = GraphicsDevice::Global();
  // Pacing is set again on each present, so a call without kPresentPaced turns it off.
  if (gpu::Device* d = device.Device()) d->SetPacedPresents((flags & kPresentPaced) != 0);
  return device.Present(Adapters().GetAdapter(Adapters().InUse()), device.CurrentScene());
}

// A non-zero gamma lock is handed back as the result and the ramp is not applied; a null ramp
// changes nothing and returns 0.
int EngineCore::SetGammaRamp(const uint16_t* ramp) {
  GraphicsDevice& device = GraphicsDevice::Global();
  if (device.GammaLock() != 0) return device.GammaLock();
  if (ramp) device.SetGammaRamp(RampFromEntries(ramp));
  return 0;
}

// Does nothing unless both ramps are given. A non-zero wait picks FadeGamma, zero picks
// StartGammaFade.
void EngineCore::StartGammaFade(const uint16_t* from, const uint16_t* to, float seconds, int wait) {
  if (!from || !to) return;
  GraphicsDevice& device = GraphicsDevice::Global();
  if (wait) {
    device.FadeGamma(RampFromEntries(from), RampFromEntries(to), seconds);
  } else {
    device.StartGammaFade(RampFromEntries(from), RampFromEntries(to), seconds);
  }
}

void EngineCore::ReleaseDevice() {
  GraphicsDevice& device = GraphicsDevice::Global();
  device.ReleaseDevice(device.CurrentScene());
}

void EngineCore::SetMovieTextureUpdate(int flag) { g_movieTextureUpdate = flag != 0; }

bool EngineCore::MovieTextureUpdate() { return g_movieTextureUpdate; }
