// SpeechEvents: turns posted speech events into sentences of recorded clips. Events are
// queued by priority per channel; the best one is chosen, one of its phrases is filled with
// clips from the speech banks whose attributes match the event's arguments, and each clip is
// handed to the host's play callback as a byte range of its bank's audio.
//
// One module with one process-wide state of fixed capacities: nothing is allocated after
// `Init`, and the host's event file and bank headers are used (and written) in place, so they
// must stay in memory and writable while loaded. Single-threaded, called from the game thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/speech_files.h"

namespace SpeechEvents {

constexpr uint32_t kInitialisedWord = 24681012;
constexpr int kMaxFiles = 8;
constexpr int kChannels = 8;
constexpr int kQueueEntries = 16;
constexpr int kMaxArguments = 19;
constexpr int kMaxPhrases = 8;       // phrases of one prepared sentence
constexpr int kMaxSegments = 48;     // clips of one prepared sentence
constexpr int kRandomHistory = 32;   // (value, key) pairs of the recency-avoiding numbers
constexpr int kCandidatePool = 200;  // candidate clips of all slots of one phrase together
constexpr int kFillPasses = 200;
// The shuffled search over the slots' candidates stops here: the phrase fails, so a build
// always ends.
constexpr uint32_t kMaxCombinations = 100000;
// A fallback hook that keeps asking for retries is not asked more often than this.
constexpr int kMaxFallbackAttempts = 64;
constexpr uint16_t kNone = 0xFFFF;

// One clip handed to the play callback: seven 32-bit words.
struct PlaySegment {
  uint32_t bank = 0;     // bank number in the host's table
  uint32_t offset = 0;   // byte offset into the bank's audio
  uint32_t length = 0;   // bytes
  uint32_t key = 0;      // the event key that produced it
  uint32_t channel = 0;
  uint32_t variant = 0;  // the bank's variant
  uint32_t byteB = 0;    // the event file's byte B
};

// A queued event's key and arguments, as the filter and fallback hooks see them.
struct PostedEvent {
  uint32_t key = 0;
  int32_t args[kMaxArguments] = {};
};

using PlayCallback = void (*)(const PlaySegment& segment);
using ClockCallback = uint32_t (*)();
// Result 0 false, 1 or more true, negative unknown.
using ConditionCallback = int (*)(const uint8_t* eventFile, int conditionId, int32_t value, int channel);
using VariableCallback = void (*)(const uint8_t* eventFile, int conditionId, int32_t value, int channel);
// 1 lets the chosen event play; anything else drops it.
using FilterCallback = int (*)(const PostedEvent* event);
// Negative stops; 0 retries once more and stops; positive retries and may be asked again.
using FallbackCallback = int (*)(int attempt, PostedEvent* event);
using PostEntry = int (*)(uint32_t key, int count, ...);

// The host's slots: two reserved ones that are kept but never called, and the clock.
struct HostCallbacks {
  void* reserved[2] = {nullptr, nullptr};
  ClockCallback clock = nullptr;
};

// Clears every callback, the queue, the channels, the files, the prepared sentence and the
// random history; seeds the generator with `variant`. Returns 1.
int Init(PlayCallback play, int variant, uint32_t bytesPerSecond);
void Shutdown();
bool IsInitialised();
// The post entry published by `Init` (null before).
PostEntry GetPostEntry();

// rate x bits / 8; kind 1 divides that by 10, kind 2 takes 2/7 of it.
uint32_t BytesPerSecond(uint32_t rate, uint32_t bits, int kind);

// The host's array of `count` bank views, zeroed here; a view without data is a free number.
void SetBankTable(int count, speech::SpeechBankHeader* table);
void ResetBankTable();
// Checks the header, refuses one whose history ring is not fresh, takes the first free number
// and enables a partitioned bank's partition. The bank number, or -1.
int RegisterBank(uint8_t* header, size_t size, const char* name = nullptr);
void RemoveBank(int n);
// The bank registered as number n; a view without data when there is none.
speech::SpeechBankHeader GetBank(int n);
uint16_t FindBank(uint16_t id);
uint16_t FindBankVariant(uint16_t id, uint16_t variant);
// Re-enables, in every partitioned bank, exactly the partition `variant` mod P.
void SetVariant(int variant);

// Checks the file, refuses a second file with the same bytes A and B, resets the state bytes
// of every file of the channel. 1 when loaded.
int LoadEventFile(uint8_t* data, size_t size, int channel, const char* name = nullptr);
// Also drops the queued events and the prepared phrases that come from the file.
int UnloadEventFile(const uint8_t* data, int channel);

HostCallbacks* GetHostCallbacks();
void SetConditionCallbacks(ConditionCallback condition, VariableCallback variable);
void SetFilterCallback(FilterCallback filter);
void SetFallbackCallback(FallbackCallback fallback);
// Mode 0 normal, 1 (held-back events below the threshold wait), 2.
void SetChannelMode(int mode, int channel);
void SetClockOffset(uint32_t ticks);

constexpr uint32_t MakeEventKey(uint8_t a, uint8_t b, uint16_t id) {
  return (uint32_t{a} << 24) | (uint32_t{b} << 16) | id;
}

// Queues an event with `count` (0..19) int arguments. 1 accepted, 0 dropped.
int Post(uint32_t key, int count, ...);
int PostArgs(uint32_t key, int count, const int32_t* args);
// Plays the channel's prepared sentence, or prepares and plays the next one. The number of
// clips handed to the play callback.
int PlayNext(int channel);
// Builds the channel's best queued event without playing it; a sentence already prepared for
// the channel is kept. Nonzero when a sentence is ready.
int Prepare(int channel);
// Builds the channel's open sentence now, removes it and plays what was built.
int PlayChannelNow(int channel);
void ClearQueue();
int QueuedCount(int channel);

// ---- the generator and the recency-avoiding numbers ----------------------------------------

void SeedRandom(uint32_t seed);
uint32_t RandomStep();
// ((step >> 16) x n) >> 16.
uint32_t RandomBelow(uint32_t n);
// A number below n that avoids the last min(n / 2, 10) numbers drawn with the same key; key -1
// draws a plain number and records nothing.
uint32_t RecentAvoidingBelow(uint32_t n, int key);

}  // namespace SpeechEvents
