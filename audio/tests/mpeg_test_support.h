// Shared helpers of the MPEG decoder tests: a capture of the audio print hook.
#pragma once

#include <string>
#include <vector>

#include "audio/audio_assert.h"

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
