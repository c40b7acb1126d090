// The audio engine's print hook and assertion lines.
#include "audio/audio_assert.h"

#include <cstdarg>
#include <cstdio>

#include "shell/trace_log.h"

namespace {

void TraceHook(int level, const char* text) { TRACE(level, "%s", text); }

AudioPrintHook& CurrentHook() {
  // Function-local, so the trace hook is already in force for the first print, even one made while
  // other files' statics are still being constructed.
  static AudioPrintHook hook = &TraceHook;
  return hook;
}

}  // namespace

AudioPrintHook SetAudioPrintHook(AudioPrintHook hook) {
  AudioPrintHook previous = CurrentHook();
  // The holder never keeps null, so AudioPrint calls the hook without a check.
  CurrentHook() = hook != nullptr ? hook : &TraceHook;
  return previous;
}

void AudioPrint(int level, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // The size includes the terminator, so at most 255 characters reach the hook.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  CurrentHook()(level, text);
}

void AudioHalt() { AudioPrint(kAudioAssertLevel, "- Halting program\n\n\n"); }

int AudioAssertFailed(const char* sourceFile, int line, const char* message) {
  AudioPrint(kAudioAssertLevel, "\n\n\nAUDIO ASSERT !!! ... \n");
  AudioPrint(kAudioAssertLevel, "%s(%d) : %s\n", TraceBaseName(sourceFile), line, message);
  AudioHalt();
  return -1;
}
