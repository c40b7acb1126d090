// Fuzzes the MPEG decoder on arbitrary bytes: a holder is created over a memory reader
// holding them, then read in pieces of sizes taken from the input's first bytes, on both
// synthesis forms.
#include <cstdint>
#include <vector>

#include "audio/audio_assert.h"
#include "audio/mpeg_holder.h"
#include "audio/mpeg_reader.h"
#include "audio/mpeg_synth.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetAudioPrintHook([](int, const char*) {});
  if (size < 2) return 0;
  const uint8_t* sizes = data;
  const size_t sizeCount = 8 < size ? 8 : size;
  mpeg::SetMmxPresent(data[0] & 1);
  MemoryMpegReader reader(data, size);
  MpegDecoderHolder holder;
  if (holder.Create(&reader, 0, static_cast<int32_t>(size))) {
    std::vector<uint8_t> pcm(4608 * 3 + 1);
    for (int i = 0; i < 24; ++i) {
      // Sizes from 1 byte to more than two stereo Layer II frames.
      const int count = 1 + (sizes[i % sizeCount] * 61) % static_cast<int>(pcm.size());
      if (holder.Read(pcm.data(), count) > count) __builtin_trap();
    }
  }
  mpeg::SetMmxPresent(0);
  return 0;
}
