// The audio engine's diagnostic output: a print hook (in place of the debugger's output
// and the standard output) and the three-line assertion that failed operations write.
#pragma once

// Receives one formatted text and the trace level it belongs to. The default hook
// writes the text to the trace log.
using AudioPrintHook = void (*)(int level, const char* text);

// Installs `hook` (null restores the default) and returns the one in force before.
AudioPrintHook SetAudioPrintHook(AudioPrintHook hook);

// Formats into a 256-byte buffer (longer texts are cut) and hands the text to the hook.
void AudioPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Trace levels of the two outputs: assertion lines are errors, the decoder's own
// progress lines ("waiting for cd access", ...) are detail.
constexpr int kAudioAssertLevel = 1;
constexpr int kAudioInfoLevel = 3;

// Writes the halt line. Nothing halts: the caller returns its failure value.
void AudioHalt();

// The assertion: "\n\n\nAUDIO ASSERT !!! ... \n", "<file>(<line>) : <message>\n", then the
// halt line. Returns -1, the failure value of the operations that assert.
int AudioAssertFailed(const char* sourceFile, int line, const char* message);

#define AUDIO_ASSERT_FAILED(message) AudioAssertFailed(__FILE__, __LINE__, (message))
