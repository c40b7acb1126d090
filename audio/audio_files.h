// The sound library's four file callbacks: every file it opens is read through them, so
// that bank entries (as WAV files made up on the fly) and MPEG sections of files a stream
// opened itself are read like plain files (docs/audio-banks.md).
#pragma once

#include <cstdint>

class AudioDevice;

// Registers the callbacks with the library for `device`'s banks and streams.
void RegisterAudioFileCallbacks(AudioDevice* device);
// The device stops serving them (plain files only from then on).
void ForgetAudioFileCallbacks(AudioDevice* device);
// The device the callbacks serve, null when none.
AudioDevice* CallbackDevice();

// The callbacks themselves. Handles are file descriptors: a bank's, a stream's own, or one
// opened for a plain file.
bool AudioFileOpen(const char* name, intptr_t* handle);
void AudioFileClose(intptr_t handle);
int32_t AudioFileSeek(intptr_t handle, int32_t offset, int32_t type);
uint32_t AudioFileRead(intptr_t handle, void* buffer, uint32_t bytes);
