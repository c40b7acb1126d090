// The device's adapter table and the refresh of a display driver's bits and modes.
#include <cstdio>
#include <cstring>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/display_settings.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/device/pixel_formats.h"
#include "engine/util/safe_snprintf.h"

using gpu::Format;

namespace {

// Adapters whose textures cannot exceed this are not worth listing.
constexpr uint32_t kMinUsefulTextureSize = 512;

// A display and back-buffer format pair to probe, with the bit that records its support.
struct FullScreenType {
  Format display;
  Format backBuffer;
  uint32_t bit;
};
// The order does not matter, since each pair is probed and the bits are ORed. Pairs sharing a
// display format differ in whether the back buffer has alpha.
constexpr FullScreenType kFullScreenTypes[] = {
    {Format::kR5G6B5, Format::kR5G6B5, adapter_bits::k565On565},
    {Format::kX1R5G5B5, Format::kA1R5G5B5, adapter_bits::k1555On555},
    {Format::kX1R5G5B5, Format::kX1R5G5B5, adapter_bits::k555On555},
    {Format::kR8G8B8, Format::kR8G8B8, adapter_bits::k888On888},
    {Format::kX8R8G8B8, Format::kA8R8G8B8, adapter_bits::k8888OnX888},
    {Format::kX8R8G8B8, Format::kX8R8G8B8, adapter_bits::kX888OnX888},
};

// A sample count to probe and the bit that reports it.
struct SampleBit {
  uint32_t samples;
  uint32_t bit;
};
constexpr SampleBit kSampleBits[] = {{2, adapter_bits::kSamples2},
                                     {3, adapter_bits::kSamples3},
                                     {4, adapter_bits::kSamples4},
                                     {6, adapter_bits::kSamples6},
                                     {16, adapter_bits::kSamples16}};

}  // namespace

// Probes each pair in the table and returns the accepted ones, or 0 when the adapter takes none.
// Refusals are normal here, yet lastResult_ keeps the outcome of the last probe.
uint32_t GraphicsDevice::FullScreenFormatBits(uint32_t ordinal) {
  uint32_t bits = 0;
  for (const auto& t : kFullScreenTypes) {
    lastResult_ = system_->CheckDeviceType(ordinal, t.display, t.backBuffer, false);
    if (!gpu::Failed(lastResult_)) bits |= t.bit;
  }
  return bits;
}

// Rebuilds the table from nothing and returns the number of entries. Skipped adapters leave no
// gap, so the table index can differ from the system ordinal: if adapter 0 is skipped, adapter 1
// becomes entry 0 with ordinal 1.
int GraphicsDevice::EnumerateAdapters() {
  adapterCount_ = 0;
  for (auto& a : adapters_) a = AdapterRecord{};
  if (!system_) return 0;
  const uint32_t count = system_->AdapterCount();
  for (uint32_t ordinal = 0; ordinal < count && adapterCount_ < int(kMaxAdapters); ++ordinal) {
    const uint32_t bits = FullScreenFormatBits(ordinal);
    if (bits == 0) continue;
    gpu::Caps caps;
    lastResult_ = system_->GetAdapterCaps(ordinal, &caps);
    // A limit of exactly 512 in either direction is dropped too. An adapter whose caps cannot be
    // read stays listed, as its limits are unknown.
    if (!gpu::Failed(lastResult_) &&
        (caps.maxTextureWidth <= kMinUsefulTextureSize || caps.maxTextureHeight <= kMinUsefulTextureSize)) {
      continue;
    }
    AdapterRecord& r = adapters_[adapterCount_];
    r.bits = bits;
    r.ordinal = ordinal;
    gpu::AdapterIdentifier id;
    lastResult_ = system_->GetAdapterIdentifier(ordinal, &id);
    // Without an identifier the adapter is still listed, with the default guid and description
    // from the reset above.
    if (!gpu::Failed(lastResult_)) {
      r.guid = id.guid;
      SafeSnprintf(r.description, sizeof(r.description) - 1, "%s", id.description);
    }
    ++adapterCount_;
  }
  return adapterCount_;
}

int GraphicsDevice::RefreshAdapter(DisplayAdapter* driver) {
  if (!system_ || !driver) return -1;
  const uint32_t a = driver->ordinal;
  // A tile renderer shows modes up to 1024 x 768 only; the limit holds for this adapter.
  int maxWidth = maxWidth_, maxHeight = maxHeight_;
  gpu::AdapterIdentifier id;
  lastResult_ = system_->GetAdapterIdentifier(a, &id);
  if (!gpu::Failed(lastResult_) && id.vendor == kTileRendererVendor) {
    if (maxWidth > 1024) maxWidth = 1024;
    if (maxHeight > 768) maxHeight = 768;
  }
  // Assigned, not ORed, so bits from an earlier refresh are dropped before the capability and
  // sample bits are added. A later failure returns -1 with the bits already changed.
  driver->bits = FullScreenFormatBits(a);
  gpu::Caps caps;
  lastResult_ = system_->GetAdapterCaps(a, &caps);
  if (gpu::Failed(lastResult_)) return -1;
  if (caps.hardwareTransform) driver->bits |= adapter_bits::kHardwareTransform;
  if (caps.pureDevice) driver->bits |= adapter_bits::kPureDevice;
  if (caps.hardwareRasterizer) driver->bits |= adapter_bits::kHardwareRasterizer;
  if (caps.renderWindowed) driver->bits |= adapter_bits::kWindowed;
  if (caps.intervalOne) driver->bits |= adapter_bits::kIntervalOne;
  // One of the two formats is enough to report a sample count; the 32-bit one is asked only when
  // the 16-bit one is refused.
  for (const auto& s : kSampleBits) {
    bool offered = !gpu::Failed(lastResult_ = system_->CheckMultisample(a, Format::kR5G6B5, false, s.samples));
    if (!offered) {
      offered = !gpu::Failed(lastResult_ = system_->CheckMultisample(a, Format::kX8R8G8B8, false, s.samples));
    }
    if (offered) driver->bits |= s.bit;
  }
  gpu::DisplayMode current;
  lastResult_ = system_->GetCurrentMode(a, &current);
  if (gpu::Failed(lastResult_)) {
    EngineCore::ReportError(EngineCore::kError, "Could not get current display mode");
    return -1;
  }
  // Widened before multiplying to keep the product in 64 bits: 1920 x 1080 at 32 bits is 8,294,400
  // bytes.
  driver->desktopBytes = uint64_t(current.width) * current.height * (gpu::FormatBits(current.format) / 8);
  const uint32_t modes = system_->ModeCount(a);
  if (modes < 1) {
    EngineCore::ReportError(EngineCore::kError, "Error enum display modes");
    return -1;
  }
  for (uint32_t i = 0; i < modes; ++i) {
    gpu::DisplayMode m;
    lastResult_ = system_->EnumMode(a, i, &m);
    // One unreadable mode is skipped and does not end the list.
    if (gpu::Failed(lastResult_)) continue;
    // Starts at 0, so a format the lookup leaves unset fails the 16-bit minimum below.
    int bits = 0, format = 0;
    LookupPixelFormat(m.format, &bits, &format);
    if (bits < 16) continue;
    // The limits are inclusive. The casts need them non-negative, which SetModeLimits keeps by
    // ignoring negative arguments; a negative one would turn into a huge unsigned value.
    if (m.width < uint32_t(minWidth_) || m.width > uint32_t(maxWidth) ||
        m.height < uint32_t(minHeight_) || m.height > uint32_t(maxHeight)) {
      continue;
    }
    driver->AddMode(int(m.width), int(m.height), format, int(m.refresh));
  }
  return 0;
}

// A negative argument leaves that limit as it was: (-1, -1, 1280, 1024) changes only the two
// maxima. The limits take effect at the next RefreshAdapter.
void GraphicsDevice::SetModeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) {
  if (minWidth >= 0) minWidth_ = minWidth;
  if (minHeight >= 0) minHeight_ = minHeight;
  if (maxWidth >= 0) maxWidth_ = maxWidth;
  if (maxHeight >= 0) maxHeight_ = maxHeight;
}

// Takes the table index, not the system ordinal. The pointer leads into the device's own table, so
// the next EnumerateAdapters rewrites what it shows.
const AdapterRecord* GraphicsDevice::GetAdapter(int n) const {
  if (n < 0 || n >= adapterCount_) return nullptr;
  return &adapters_[n];
}

// The full text is 36 characters, groups of 8, 4, 4, 4 and 12 hex digits, plus the terminator; the
// last two groups come from the eight data4 bytes in order.
void GraphicsDevice::AdapterGuidText(const gpu::AdapterGuid& g, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  SafeSnprintf(buffer, size - 1, "%.8X-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X",
               unsigned(g.data1), unsigned(g.data2), unsigned(g.data3), g.data4[0], g.data4[1],
               g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}
