// A short sound loaded whole into memory and played on one of the device's voices,
// positioned in the world: attenuated by distance, panned by the listener's heading,
// Doppler-shifted and optionally filtered. Made by the device, owned by whoever asked.
#pragma once

#include <cstdint>
#include <string>

#include "engine/math/math_types.h"

namespace snd {
struct Block;
}

class AudioDevice;
struct SoundVoice;

// One memory copy of a sound file, shared by every sample of the same source.
struct SampleData {
  snd::Block* copy = nullptr;
  int32_t references = 0;
};

// Sample flags.
inline constexpr int32_t kSampleNoDoppler = 0x01;
inline constexpr int32_t kSampleCentrePan = 0x04;  // with kSampleNoDistance
inline constexpr int32_t kSampleNoDistance = 0x08;
inline constexpr int32_t kSampleRandomStart = 0x10;
inline constexpr int32_t kSampleLoop = 1;  // the mode that loops for ever

// Sample statuses.
inline constexpr int kSampleOnce = 0;     // playing once
inline constexpr int kSampleLooping = 1;  // playing, mode not 0
inline constexpr int kSampleStopped = 2;  // no voice, or not playing

// The library's filters by index: name and preference.
struct SampleFilter {
  const char* filter;
  const char* preference;
};
inline constexpr int kSampleFilterCount = 4;
extern const SampleFilter kSampleFilters[kSampleFilterCount];

class AudioSample {
 public:
  AudioSample(AudioDevice* device, const std::string& name, int32_t entry, int32_t bankId,
              int32_t mode, int32_t flags);
  virtual ~AudioSample();
  AudioSample(const AudioSample&) = delete;
  AudioSample& operator=(const AudioSample&) = delete;

  // 0 = playing or pending, 1 = refused (no voice, or nothing to hear).
  virtual int Play(int32_t priority, const Vec3f& position, const Vec3f& velocity, float volume,
                   float pitch, int start);
  virtual void Release();
  virtual void Pause();
  virtual void Resume();
  // 0 = loaded, 1 = not found.
  virtual int Load();
  virtual void FreeData();
  virtual int Status();
  virtual void SetFilter(int index, float value);

  // The per-frame work of a voice: levels, rate and (re)start.
  void PositionalUpdate();

  int32_t mode = 0;
  int32_t flags = 0;
  float attenuationScale = 0.01f;   // a
  float attenuationOffset = 0.98f;  // b
  float attenuationShape = 0.5f;    // k

  const std::string& Name() const { return name_; }
  int32_t Entry() const { return entry_; }
  int32_t BankId() const { return bankId_; }
  SampleData* Data() const { return data_; }
  SoundVoice* Voice() const { return voice_; }
  float Rate() const { return rate_; }
  float Length() const { return length_; }
  float Pitch() const { return pitch_; }
  float Volume() const { return volume_; }
  int FilterIndex() const { return filterIndex_; }

 private:
  friend class AudioDevice;

  std::string name_;
  int32_t entry_ = -1;
  int32_t bankId_ = -1;
  Vec3f position_;
  Vec3f velocity_;
  float volume_ = 0.0f;
  float rate_ = 22050.0f;
  float pitch_ = 1.0f;
  float length_ = 0.0f;
  AudioDevice* device_ = nullptr;
  SoundVoice* voice_ = nullptr;
  SampleData* data_ = nullptr;
  int filterIndex_ = -1;
  int32_t filterProvider_ = 0;
  float filterValue_ = 0.0f;
};
