// The machine's display adapters with the display modes each offers, as the engine core
// keeps them for VidMan and the display-options screens, and the choice of a mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class GraphicsDevice;

struct DisplayModeInfo {
  int index = 0;     // the number of modes before it
  int unused = -1;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;  // 16 for formats 3, 5 and 6, 24 for 7, 32 for 8, 8 for 4, else 0
  int format = 0;        // engine pixel format
  int refresh = 0;       // Hz
};

// Writes a mode's name as the screens show it ("1024 x 768  32 bit").
void FormatModeName(const DisplayModeInfo& mode, char* buffer, size_t size);
int BitsPerPixelOfFormat(int engineFormat);

// One display adapter: the device's display-driver record (capability bits, ordinal,
// desktop size, texture memory) and the engine's view of it (name, modes, current mode).
class DisplayAdapter {
 public:
  explicit DisplayAdapter(int index) : index_(index), tableIndex_(index) {}

  // Lists a mode: -3 when the same width, height, format and refresh rate are listed.
  int AddMode(int width, int height, int format, int refresh);
  // Chooses the first mode equal in width, height and format (and refresh rate when
  // `matchRefresh` is set) and has the device made for it: 0, or -1 when no mode matches
  // or the device cannot be made. `windowFlags` are the device request flags (bit 0:
  // windowed, 0x2: full screen, multisample and vertical-sync bits).
  int SelectMode(GraphicsDevice& device, int width, int height, int format, int refresh,
                 uint32_t windowFlags, int matchRefresh);
  int GetCurrentMode() const { return currentMode_; }
  int GetModeCount() const { return int(modes_.size()); }
  // The mode record, null when `index` is not below the count or negative; 0 gives the first.
  const DisplayModeInfo* GetMode(int index) const;
  // -1 when `index` is negative or not below the count; else fills what was asked and 0.
  int GetModeInfo(int index, int* width, int* height, int* format, int* modeIndex) const;
  void GetInfo(char* name, size_t nameSize, int* value1, int* value2) const;
  void ClearModes() { modes_.clear(); currentMode_ = 0; }

  int Index() const { return index_; }
  int TableIndex() const { return tableIndex_; }
  const char* Name() const { return name_; }
  void SetName(const char* name);

  // Display-driver fields the device fills.
  uint32_t bits = 0;           // adapter format and capability bits
  uint32_t ordinal = 0;        // the graphics layer's adapter number
  uint64_t desktopBytes = 0;   // current mode's width x height x bytes per pixel
  uint32_t textureMemory = 0;  // 0 until the device is made

 private:
  int index_;
  int tableIndex_;
  char name_[256] = {};
  int value1_ = 0;
  int value2_ = 0;
  int currentMode_ = 0;
  std::vector<DisplayModeInfo> modes_;
};

// The engine core's adapter list.
class DisplayAdapterList {
 public:
  // Has the device enumerate its adapters and lists each with its modes. Returns the
  // adapter count (0 leaves the list empty). `value` is passed to the enumeration.
  int Build(GraphicsDevice& device, int value);
  void Destroy();
  DisplayAdapter* GetAdapter(int index);
  int Count() const { return int(adapters_.size()); }
  int InUse() const { return inUse_; }
  // Selects a mode on an adapter and records that adapter as the one in use: 0, or -1
  // when the adapter does not exist or the mode is refused.
  int SelectDisplayMode(GraphicsDevice& device, int adapter, int width, int height, int format,
                        int refresh, uint32_t windowFlags, int matchRefresh);

 private:
  int inUse_ = 0;
  std::vector<std::unique_ptr<DisplayAdapter>> adapters_;
};
