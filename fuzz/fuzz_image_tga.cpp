// Fuzzes the TGA decoder: any input is refused or decodes to pixels matching its header.
#include "fuzz/image_fuzz.h"
#include "platform/gpu/image/image_decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return image_fuzz::Run(data, size, gpu::image_detail::TgaInfo, gpu::image_detail::TgaDecode);
}
