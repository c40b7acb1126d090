// Fuzzes the cursor file reader: any input is either refused or decodes to a picture
// whose size, pixel buffer and hot spot agree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window/cursor_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wnd::CursorImage image;
  std::string error;
  if (!wnd::ReadCursorFile(data, size, &image, &error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (image.width < 1 || image.height < 1 || image.width > wnd::kMaxCursorSide ||
      image.height > wnd::kMaxCursorSide) {
    __builtin_trap();
  }
  if (image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) __builtin_trap();
  if (image.hotX < 0 || image.hotY < 0 || image.hotX >= image.width || image.hotY >= image.height) {
    __builtin_trap();
  }
  return 0;
}
