// State shared by the layer's sources: the library's settings, the open drivers and their
// voices, and the file blocks waiting until no mixer can still be reading them.
#pragma once

#include <SDL2/SDL_audio.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio_layer.h"
#include "platform/audio/mixer.h"

namespace snd {

struct Block {
  std::vector<uint8_t> bytes;
};

// The game's handle of a voice and what the game last learnt of it.
struct Voice {
  Driver* driver = nullptr;
  int16_t index = 0;
  bool allocated = false;
  VoiceControl control;        // the game's copy; the mixer's state is copied in after mixing
  const void* imageStart = nullptr;  // the image set, to silence it when its block is freed
};

struct Driver {
  explicit Driver(int rate) : mixer(rate) {}
  int rate;
  bool device = false;          // SDL output (mixed on SDL's thread) rather than recording
  SDL_AudioDeviceID deviceId = 0;
  std::vector<int16_t> deviceBuffer;  // one callback's worth, mixed before the copy out
  Mixer mixer;                  // touched only by whoever mixes
  std::vector<VoiceCommand> pending;   // queued by the game, under the library's lock
  std::vector<VoiceCommand> applying;  // the mixer's side of the swap
  uint64_t queuedGeneration = 0;       // under the lock
  uint64_t appliedGeneration = 0;      // under the lock: what the mixer has taken in
  std::array<Voice, kMaxVoices> voices;
  std::array<std::unique_ptr<Reverb>, kMaxVoices> reverbs;  // made on first use, kept
  std::array<bool, kFilterCount + 1> filterOpen{};
  std::vector<Stream*> streams;  // open streams, under the lock; the mixer takes a copy in
};

struct Library {
  std::mutex lock;  // the one short lock between the game and the mixers
  bool started = false;
  std::map<int, int32_t> preferences;
  uint64_t serves = 0;
  OutputKind output = OutputKind::kDevice;
  std::string sdlDriverName;
  std::vector<Driver*> drivers;
  FileCallbacks callbacks;
  uint64_t generation = 0;
  struct FreedBlock {
    Block* block;
    uint64_t generation;
  };
  std::vector<FreedBlock> freedBlocks;
};

// Lives for the whole process (a device thread may still mix while statics are destroyed).
Library& Lib();

// Takes the game's queued commands into the mixer and reports the mixer's voices back.
// The library's lock is held by the caller.
void SyncMixer(Driver& driver);
// Deletes the freed blocks no device mixer can still read. The lock is held by the caller.
void ReapFreedBlocks(Library& lib);

// The SDL output of a driver (sdl_output.cpp): opens and starts it, or stops and closes it.
bool OpenDeviceOutput(Driver& driver, const std::string& sdlDriverName);
void CloseDeviceOutput(Driver& driver);
// Holds a device's mixer off (true) and lets it go on (false); nothing for a recording.
void LockDeviceOutput(Driver& driver, bool lock);

}  // namespace snd
