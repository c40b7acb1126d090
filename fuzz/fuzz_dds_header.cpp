// Fuzzes the DDS header checks with well-formed headers of any sizes, formats and level
// counts followed by any number of payload bytes: the information must never promise
// more bytes than the file holds, and every promised level must decode.
#include <cstring>
#include <vector>

#include "fuzz/image_fuzz.h"
#include "platform/gpu/image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 20) return 0;
  auto u32 = [&](size_t at) {
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
  };
  static const uint32_t kFourCc[] = {0x31545844, 0x32545844, 0x33545844, 0x34545844, 0x35545844};
  static const uint32_t kMasks[][5] = {
      {16, 0xF800, 0x07E0, 0x001F, 0},          {16, 0x7C00, 0x03E0, 0x001F, 0x8000},
      {16, 0x0F00, 0x00F0, 0x000F, 0xF000},     {24, 0xFF0000, 0xFF00, 0xFF, 0},
      {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {32, 0xFF, 0xFF00, 0xFF0000, 0},
  };
  // Small sides most of the time, any side now and then.
  const uint32_t width = data[0] & 0x80 ? u32(4) : (u32(4) & 0x3FF);
  const uint32_t height = data[0] & 0x40 ? u32(8) : (u32(8) & 0x3FF);
  const uint32_t levels = data[1];
  const uint32_t kind = data[2] % 11;
  const uint32_t payload = u32(12) % (1u << 22);
  std::vector<uint8_t> file(128, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(file.data(), "DDS ", 4);
  put(4, 124);
  put(8, 0x1007 | (levels ? 0x20000 : 0));
  put(12, height);
  put(16, width);
  put(28, levels);
  put(76, 32);
  if (kind < 5) {
    put(80, 0x4);
    put(84, kFourCc[kind]);
  } else {
    const uint32_t* m = kMasks[kind - 5];
    put(80, 0x40 | (m[4] ? 0x1 : 0));
    put(88, m[0]);
    put(92, m[1]);
    put(96, m[2]);
    put(100, m[3]);
    put(104, m[4]);
  }
  put(108, 0x1000);
  const size_t fill = payload < (size - 16) * 64 ? payload : (size - 16) * 64;
  for (size_t i = 0; i < fill; ++i) file.push_back(data[16 + i % (size - 16)]);
  gpu::ImageInfo info;
  if (gpu::Failed(gpu::GetImageInfo(file.data(), file.size(), &info))) return 0;
  image_fuzz::Check(info.fileType == gpu::ImageFileType::kDds);
  image_fuzz::Check(128 + info.levelBytes <= file.size());
  if (uint64_t(info.width) * info.height > image_fuzz::kMaxDecodedPixels) return 0;
  for (uint32_t level = 0; level < info.mipLevels; ++level) {
    gpu::PixelImage image;
    image_fuzz::Check(gpu::DecodeImage(file.data(), file.size(), level, &image) == gpu::kOk);
    image_fuzz::Check(image.bytes.size() == gpu::FormatLevelBytes(image.format, image.width, image.height));
  }
  return 0;
}
