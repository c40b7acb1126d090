// Shared helpers of the MPEG decoder tests: a capture of the audio print hook, and a whole
// stream decoded through the holder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_assert.h"
#include "audio/mpeg_holder.h"
#include "audio/mpeg_reader.h"

// Installs a print hook that keeps every line with its level; restores the previous hook
// when destroyed.
class AudioPrintCapture {
 public:
  AudioPrintCapture() { previous_ = SetAudioPrintHook(&Hook); Lines().clear(); }
  ~AudioPrintCapture() { SetAudioPrintHook(previous_); }
  AudioPrintCapture(const AudioPrintCapture&) = delete;
  AudioPrintCapture& operator=(const AudioPrintCapture&) = delete;

  struct Line {
    int level;
    std::string text;
  };
  static std::vector<Line>& Lines() {
    static std::vector<Line> lines;
    return lines;
  }
  void Clear() { Lines().clear(); }
  size_t Count() const { return Lines().size(); }

 private:
  static void Hook(int level, const char* text) { Lines().push_back({level, text}); }
  AudioPrintHook previous_ = nullptr;
};

// Decodes a whole stream through the holder, one frame's PCM per read.
inline std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& stream) {
  std::vector<int16_t> pcm;
  MemoryMpegReader reader(stream.data(), stream.size());
  MpegDecoderHolder holder;
  if (!holder.Create(&reader, 0, static_cast<int32_t>(stream.size()))) return pcm;
  const int step = holder.Decoder()->cPcmStepBytes;
  std::vector<int16_t> frame(static_cast<size_t>(step) / 2);
  for (;;) {
    const int got = holder.Read(frame.data(), step);
    if (got == 0) break;
    pcm.insert(pcm.end(), frame.begin(), frame.begin() + got / 2);
  }
  return pcm;
}
