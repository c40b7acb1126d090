// Fuzzes MPEG audio frame headers: every accepted header must give a frame body that
// fits the decoder's frame buffer.
#include <cstdint>
#include <cstdlib>

#include "audio/audio_assert.h"
#include "audio/mpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetAudioPrintHook([](int, const char*) {});
  CMpegBase decoder;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint32_t word = (uint32_t{data[i]} << 24) | (uint32_t{data[i + 1]} << 16) |
                          (uint32_t{data[i + 2]} << 8) | data[i + 3];
    if (decoder.ProcessHeader(word) == 0) {
      if (decoder.cFrameSize < 4 || decoder.cFrameSize > 2049) std::abort();
      if (decoder.cChannels != 1 && decoder.cChannels != 2) std::abort();
    }
  }
  return 0;
}
