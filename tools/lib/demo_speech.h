// The demo's commentary speech: a text description of the event file and the speech banks
// (docs/speech-data.md), and clip audio made by code: a voiced sound (a pulse train through
// two vowel formants, one burst per syllable) over a pitch of its own per clip, encoded as
// MPEG-2 Layer II, 22050 Hz mono, 48 kbit/s.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/speech_compiler.h"

namespace demo_speech {

inline constexpr const char* kFolder = "Audio/Commentary";
inline constexpr int kSampleRate = 22050;
inline constexpr int kBitRate = 48;

// The description the generator compiles.
const std::string& Description();

// A clip's audio name as the description gives it: "s<syllables>p<pitch in Hz>" for a word,
// "n{row}" for the number of the row (the compiler hands the name as written, with the row). Its pitch and syllables, false for another name.
bool ClipVoice(const std::string& audio, int row, double* pitch, int* syllables);

// The voiced sound of a clip as 16-bit mono PCM at 22050 Hz.
std::vector<int16_t> Voice(double pitch, int syllables);

// The audio source for the compiler: every clip voiced and encoded.
speech::SpeechAudioSource AudioSource();

// The compiled event file and banks; false with the reason in `error`.
bool Build(speech::CompiledSpeech* out, std::string* error);

}  // namespace demo_speech
