// The speech data compiler: a small text description of the event file and the speech banks
// (docs/speech-data.md) becomes the binary event file, each bank's header and its audio data
// file; the dumper turns the binary files back into that text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/speech_files.h"

namespace speech {

struct AttributeSource {
  uint8_t source = kSourceAny;
  uint8_t condition = kNoCondition;
  uint8_t variable = 0;  // below 128 a state byte, from 128 phrase variable (n & 127)
  uint32_t allowed = 0xFFFFFFFFu;
};

struct SlotSource {
  uint16_t bank = 0;
  uint8_t argument = 0;
  uint8_t choice = kChoiceById;
  std::vector<AttributeSource> attributes;
};

struct PhraseSource {
  uint8_t weightCode = 1;
  uint8_t chance = 100;
  uint8_t mask = 0;
  uint8_t values = 0;
  uint8_t modeRule = kModeAny;
  uint8_t variables = 0;
  uint16_t required = 0;             // kept only when the event has an argument pattern
  std::vector<uint32_t> ruleMasks;   // one per rule of the event; missing masks are 0
  std::vector<SlotSource> slots;
};

struct EventSource {
  uint16_t id = 0;
  uint16_t lifetime = 0;
  uint16_t priority = 0;
  int8_t repeat = 0;
  uint8_t chance = 100;
  uint8_t flags = 0;  // every flag but the pattern and follow-up bits, which follow from below
  std::vector<SpeechCondition> conditions;
  std::vector<uint8_t> rules;  // the argument each rule tests
  bool hasPattern = false;
  uint32_t pattern = 0;
  bool hasFollowUps = false;
  std::vector<uint16_t> followUps;
  std::vector<PhraseSource> phrases;
};

struct EventFileSource {
  bool present = false;
  uint8_t a = 0;
  uint8_t b = 0;
  uint16_t states = 0;
  uint16_t longest = 0;
  uint16_t threshold = 0;
  std::vector<EventSource> events;
};

struct ClipSource {
  bool alias = false;
  uint8_t target = 0;            // the clip an alias plays
  std::vector<uint8_t> values;   // attribute values; fewer than the bank's count are 0
  std::string audio;             // the audio's name for the audio source; empty = silence
  int blocks = -1;               // the clip's room in blocks; -1 = as much as its audio needs
  std::vector<bool> inRows;      // row membership; empty = every row
};

struct BankSource {
  std::string name;  // the files are <name>.hdr and <name>.dat
  uint16_t id = 0;
  uint16_t variant = 0;
  uint8_t attributes = 0;
  uint32_t blockBytes = 256;
  uint8_t history = 0;
  uint8_t partitions = 0;  // 0 = not partitioned
  uint16_t rows = 0;
  std::vector<ClipSource> clips;
};

struct SpeechSource {
  EventFileSource events;
  std::vector<BankSource> banks;
};

// Gives the bytes of a clip's audio in a row (row 0 for a bank without rows); false when the
// audio cannot be had.
using SpeechAudioSource = std::function<bool(const std::string& audio, int row, std::vector<uint8_t>* bytes)>;

struct CompiledBank {
  std::string name;
  std::vector<uint8_t> header;
  std::vector<uint8_t> data;
};

struct CompiledSpeech {
  std::vector<uint8_t> eventFile;  // empty when the description has no events
  std::vector<CompiledBank> banks;
};

// Text to description; false with "line N: why" in `error`.
bool ParseSpeechSource(const std::string& text, SpeechSource* out, std::string* error);
// Description to its canonical text: what the dumper writes and the parser reads back.
std::string PrintSpeechSource(const SpeechSource& source);

// Description to binary. Each file is checked as the library checks it before it is returned.
bool EncodeSpeechEventFile(const EventFileSource& source, std::vector<uint8_t>* out, std::string* error);
// The header and the data file: every clip on a block boundary and zero-padded to its room,
// the rows as whole copies of the audio one after another.
bool EncodeSpeechBank(const BankSource& source, const SpeechAudioSource& audio, CompiledBank* out,
                      std::string* error);
bool CompileSpeechData(const std::string& text, const SpeechAudioSource& audio, CompiledSpeech* out,
                       std::string* error);

// Audio names as files below `folder`, "{row}" in a name standing for the row number.
SpeechAudioSource SpeechAudioFromFolder(const std::string& folder);
// Writes "eventDat/events.evt" (when there are events) and every bank's <name>.hdr and
// <name>.dat into `folder`, making the folders it needs.
bool WriteCompiledSpeech(const CompiledSpeech& compiled, const std::string& folder, std::string* error);

// Binary to description; files the check refuses are not read.
bool DecodeSpeechEventFile(const uint8_t* data, size_t size, EventFileSource* out, std::string* error);
bool DecodeSpeechBank(const std::string& name, const uint8_t* data, size_t size, BankSource* out,
                      std::string* error);

// 4^(code >> 5) x (code & 31) for a weight: the code with the smallest exponent, or -1 when the
// weight has none.
int WeightCodeFor(uint32_t weight);

}  // namespace speech
