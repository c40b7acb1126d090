// Display adapters and their mode lists, and the choice of a display mode.
#include "engine/gfx/device/display_settings.h"

#include "engine/gfx/device/graphics_device.h"
#include "engine/util/safe_snprintf.h"

// A format outside 3 to 8 gives 0, and AddMode stores that 0 without refusing the mode.
int BitsPerPixelOfFormat(int engineFormat) {
  switch (engineFormat) {
    case 3:
    case 5:
    case 6: return 16;
    case 4: return 8;
    case 7: return 24;
    case 8: return 32;
    default: return 0;
  }
}

void FormatModeName(const DisplayModeInfo& mode, char* buffer, size_t size) {
  // The zero check must come first: size is unsigned, so size - 1 would wrap to a huge limit.
  if (!buffer || size == 0) return;
  // Both sizes are left-aligned and padded to four characters, so 800 by 600 at 32 bits reads "800
  // x 600  32 bit".
  SafeSnprintf(buffer, size - 1, "%-4d x %-4d %d bit", mode.width, mode.height, mode.bitsPerPixel);
}

void DisplayAdapter::SetName(const char* name) {
  SafeSnprintf(name_, sizeof(name_) - 1, "%s", name ? name : "");
}

int DisplayAdapter::AddMode(int width, int height, int format, int refresh) {
  for (const auto& m : modes_) {
    if (m.width == width && m.height == height && m.format == format && m.refresh == refresh) {
      return -3;
    }
  }
  DisplayModeInfo m;
  // Modes are only appended or cleared together, so a mode's index equals its position in modes_.
  // SelectMode stores this index and GetMode takes it as a subscript, so removing or sorting
  // single modes would break both.
  m.index = int(modes_.size());
  m.width = width;
  m.height = height;
  m.bitsPerPixel = BitsPerPixelOfFormat(format);
  m.format = format;
  m.refresh = refresh;
  modes_.push_back(m);
  return 0;
}

int DisplayAdapter::SelectMode(GraphicsDevice& device, int width, int height, int format,
                               int refresh, uint32_t windowFlags, int matchRefresh) {
  for (const auto& m : modes_) {
    if (m.width != width || m.height != height || m.format != format) continue;
    // With matchRefresh zero, the first entry of the right size and format wins: if 60 and 75 Hz
    // are listed in that order, the 60 Hz one is chosen whatever refresh says.
    if (matchRefresh && m.refresh != refresh) continue;
    currentMode_ = m.index;
    device.SetDisplaySettings(width, height, format, (windowFlags & 1) != 0);
    if (device.CreateDevice(this, device.Window(), width, height, format, windowFlags, refresh) != 0) {
      // A failed device creation ends the search; later modes that also match are not tried.
      return -1;
    }
    return 0;
  }
  return -1;
}

const DisplayModeInfo* DisplayAdapter::GetMode(int index) const {
  if (index < 0 || index >= int(modes_.size())) return nullptr;
  return &modes_[size_t(index)];
}

int DisplayAdapter::GetModeInfo(int index, int* width, int* height, int* format,
                                int* modeIndex) const {
  const DisplayModeInfo* m = GetMode(index);
  // On failure the outputs keep whatever the caller had in them.
  if (!m) return -1;
  if (width) *width = m->width;
  if (height) *height = m->height;
  if (format) *format = m->format;
  if (modeIndex) *modeIndex = m->index;
  return 0;
}

void DisplayAdapter::GetInfo(char* name, size_t nameSize, int* value1, int* value2) const {
  if (name && nameSize > 0) SafeSnprintf(name, nameSize - 1, "%s", name_);
  if (value1) *value1 = value1_;
  if (value2) *value2 = value2_;
}

int DisplayAdapterList::Build(GraphicsDevice& device, int value) {
  (void)value;  // passed to the enumeration, which takes nothing from it
  // Emptying the list first keeps a second Build from appending duplicates, but it also destroys
  // the adapters, so pointers from an earlier GetAdapter dangle.
  Destroy();
  const int count = device.EnumerateAdapters();
  if (count < 1) return count;
  for (int i = 0; i < count; ++i) {
    const AdapterRecord* record = device.GetAdapter(i);
    auto adapter = std::make_unique<DisplayAdapter>(i);
    adapter->SetName(record->description);
    adapter->ordinal = record->ordinal;
    adapter->bits = record->bits;
    device.RefreshAdapter(adapter.get());
    // The list holds adapters by pointer, so an adapter's address stays the same as the vector
    // grows.
    adapters_.push_back(std::move(adapter));
  }
  return int(adapters_.size());
}

void DisplayAdapterList::Destroy() {
  adapters_.clear();
  // 0 is also a valid adapter index, so on an empty list InUse() gives 0 while GetAdapter(0) gives
  // null.
  inUse_ = 0;
}

DisplayAdapter* DisplayAdapterList::GetAdapter(int index) {
  if (index < 0 || index >= int(adapters_.size())) return nullptr;
  return adapters_[size_t(index)].get();
}

int DisplayAdapterList::SelectDisplayMode(GraphicsDevice& device, int adapter, int width,
                                          int height, int format, int refresh,
                                          uint32_t windowFlags, int matchRefresh) {
  DisplayAdapter* a = GetAdapter(adapter);
  if (!a) return -1;
  if (a->SelectMode(device, width, height, format, refresh, windowFlags, matchRefresh) != 0) return -1;
  // Reached only on success, so a refused mode leaves the previous adapter recorded as in use.
  inUse_ = adapter;
  return 0;
}
