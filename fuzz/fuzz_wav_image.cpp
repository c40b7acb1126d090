// Fuzzes the WAV reader and the voice's image reader: any input is refused or describes
// data inside itself, and a voice playing it at any rate reads only that data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "platform/audio/pcm_image.h"

namespace {

snd::Driver* RecordingDriver() {
  static snd::Driver* driver = [] {
    snd::SelectOutput(snd::OutputKind::kRecording);
    return snd::OpenDigitalDriver(22050, 16, 2);
  }();
  return driver;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  snd::WavInfo info;
  if (snd::GetWavInfo(data, size, &info)) {
    if (info.dataOffset > size || info.dataLength > size - info.dataOffset) __builtin_trap();
  }
  snd::PcmImage pcm;
  if (!snd::ReadPcmImage(data, size, &pcm)) return 0;
  const uint8_t* end = data + size;
  if (pcm.data < data || pcm.data > end) __builtin_trap();
  if (uint64_t{pcm.frames} * pcm.FrameBytes() > static_cast<uint64_t>(end - pcm.data)) __builtin_trap();

  // Play it once and looping, at a rate taken from the input's last byte (1/8 to 80 times
  // native, and 0), through the interpolator for odd bytes.
  snd::Driver* driver = RecordingDriver();
  snd::OpenFilter(snd::kLagrangeInterpolator, driver);
  snd::Voice* voice = snd::AllocateVoice(driver);
  if (!snd::SetVoiceImage(voice, data, size)) __builtin_trap();
  const uint8_t last = data[size - 1];
  const double factor = last == 0 ? 0.0 : 0.125 + (last % 64) * 1.25;
  // The file's rate may be any 32-bit value: the product is kept within the rate's range.
  snd::SetVoicePlaybackRate(voice, static_cast<int32_t>(std::min(pcm.rate * factor, 2147483647.0)));
  snd::SetVoiceProcessor(voice, snd::kFilterStage, (last & 1) ? snd::kLagrangeInterpolator : snd::kNoFilter);
  snd::SetVoiceLoopCount(voice, (last & 2) ? 0 : 1);
  snd::SetVoicePosition(voice, static_cast<uint32_t>(last) * 7);
  snd::ResumeVoice(voice);
  std::vector<int16_t> out(2 * 512);
  snd::RenderFrames(driver, out.data(), 512);
  snd::ReleaseVoice(voice);
  snd::RenderFrames(driver, out.data(), 1);  // the mixer lets go of the input before it goes
  return 0;
}
