// Fuzzes the DDS decoder: any input is refused or every level it names decodes to pixels
// matching its header, inside the file.
#include "fuzz/image_fuzz.h"
#include "platform/gpu/image/image_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gpu::ImageInfo info;
  if (gpu::Failed(gpu::image_detail::DdsInfo(data, size, &info))) return 0;
  image_fuzz::Check(128 + info.levelBytes <= size);
  image_fuzz::Check(info.mipLevels >= 1);
  if (uint64_t(info.width) * info.height > image_fuzz::kMaxDecodedPixels) return 0;
  for (uint32_t level = 0; level < info.mipLevels; ++level) {
    gpu::PixelImage image;
    image_fuzz::Check(gpu::image_detail::DdsDecode(data, size, level, &image) == gpu::kOk);
    gpu::ImageInfo levelInfo = info;
    levelInfo.width = info.width >> level ? info.width >> level : 1;
    levelInfo.height = info.height >> level ? info.height >> level : 1;
    image_fuzz::CheckDecoded(levelInfo, image);
  }
  return 0;
}
