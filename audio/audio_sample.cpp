// Samples: playing on a voice, the per-frame positional update (gain, Doppler, pan, rate),
// loading shared data and filters.
#include "audio/audio_sample.h"

#include <cmath>
#include <cstring>

#include "audio/audio_device.h"
#include "platform/audio/audio_layer.h"
#include "shell/random.h"

namespace {

// Volumes below this count as silence.
constexpr float kQuietestVolume = 1.0f / 512.0f;
constexpr float kSpeedOfSound = 330.0f;  // m/s
constexpr float kMinPitch = 0.125f;
constexpr float kMaxPitch = 8.0f;
constexpr float kPanSpread = 0.6f;  // pan 0.2 (left) .. 0.8 (right)
// The library's two playing statuses.
constexpr int kLibraryPlaying = 4;
constexpr int kLibraryPlayingAlso = 16;

}  // namespace

const SampleFilter kSampleFilters[kSampleFilterCount] = {
    {"LowPass Filter", "LowPass Cutoff"},
    {"HighPass Filter", "HighPass Cutoff"},
    {"Lagrangian Interpolator", "None"},
    {"Reverb1 Filter", "Reverb Time"},
};

AudioSample::AudioSample(AudioDevice* device, const std::string& name, int32_t entry, int32_t bankId,
                         int32_t mode_, int32_t flags_)
    : mode(mode_), flags(flags_), name_(name), entry_(entry), bankId_(bankId), device_(device) {}

// The voice is given up before the sample goes, or its owner pointer would be left dangling.
AudioSample::~AudioSample() {
  FreeData();
  if (device_ != nullptr) device_->RemoveSample(this);
}

// With start set, the sound begins inside this call; otherwise the voice is only marked pending
// and PositionalUpdate is left to a later caller. A sample that still has its voice keeps it and
// just takes the new values.
int AudioSample::Play(int32_t priority, const Vec3f& position, const Vec3f& velocity, float volume,
                      float pitch, int start) {
  pitch_ = pitch;
  position_ = position;
  velocity_ = velocity;
  float effective = 0.0f;
  if (device_ != nullptr && device_->IsEnabled()) {
    effective = device_->GetMasterVolume() * (volume >= kQuietestVolume ? volume : 0.0f);
    if (effective > 1.0f) effective = 1.0f;
  }
  volume_ = effective;
  // Reached for a silent request, a disabled device or none at all; written as a negation so that
  // NaN also ends here. A sample that was playing loses its voice, so playing at volume 0 stops
  // it.
  if (!(effective > 0.0f)) {
    Release();
    return 1;
  }
  const float distance =
      (flags & kSampleNoDistance) ? 0.0f : std::sqrt(Dot(position - device_->ListenerPosition(),
                                                         position - device_->ListenerPosition()));
  if (voice_ == nullptr) {
    SoundVoice* voice = device_->AllocateVoice(priority, distance, start != 0);
    if (voice == nullptr) return 1;
    voice->owner = this;
    voice_ = voice;
    // The image, loop count and filter are set only when a voice is newly taken; later calls to
    // Play reuse them. A loop count of 0 repeats without end.
    if (voice->handle != nullptr && data_ != nullptr) {
      snd::SetVoiceImage(voice->handle, data_->copy);
      snd::SetVoiceLoopCount(voice->handle, mode == kSampleLoop ? 0 : 1);
      snd::SetVoiceProcessor(voice->handle, snd::kFilterStage, filterProvider_);
      if (filterIndex_ != -1) {
        snd::SetFilterVoicePreference(voice->handle, kSampleFilters[filterIndex_].preference, &filterValue_);
      }
    }
  }
  voice_->priority = priority;
  voice_->distance = distance;
  voice_->pending = 1;
  if (start) {
    PositionalUpdate();
    voice_->pending = 0;
  }
  return 0;
}

// Only a loop that is already playing is updated in place; in any other state or mode each call
// starts the voice again.
void AudioSample::PositionalUpdate() {
  if (voice_ == nullptr || device_ == nullptr) return;
  snd::Voice* handle = voice_->handle;
  const bool restart = !(mode == kSampleLoop && Status() == kSampleLooping);
  const Vec3f d = position_ - device_->ListenerPosition();
  const float dist = std::sqrt(Dot(d, d));
  // At zero distance n stays the zero vector, which gives a centred pan and a Doppler ratio of 1
  // instead of a division by zero.
  const Vec3f n = dist > 0.0f ? d / dist : d;
  float gain = volume_;
  if (!(flags & kSampleNoDistance)) {
    // Full volume up to x = 1, which the default scale and offset reach at 2 m. At 102 m, x is 2
    // and y is 0.5, so with shape 0.5 the gain is 0.5 + (0.125 - 0.5) * 0.5 = 0.3125 of the
    // volume. Shape 0 gives plain 1/x, shape 1 gives 1/x cubed.
    const float x = attenuationScale * dist + attenuationOffset;
    if (x >= 1.0f) {
      const float y = 1.0f / x;
      gain = (y + (y * y * y - y) * attenuationShape) * volume_;
    }
  }
  // n points from the listener to the source, so a receding source lowers the pitch: at 30 m/s
  // with the listener still, the ratio is 330 / 360, about 0.92. A voice being started keeps the
  // pitch given to Play.
  if (!restart && !(flags & kSampleNoDoppler)) {
    // A source closing at the speed of sound or faster has no meaningful ratio: the
    // highest pitch stands for it.
    const float denominator = Dot(velocity_, n) + kSpeedOfSound;
    const float ratio = denominator > 0.0f ? (Dot(device_->ListenerVelocity(), n) + kSpeedOfSound) / denominator
                                           : kMaxPitch;
    float pitch = pitch_ * ratio;
    if (!(pitch >= kMinPitch)) pitch = kMinPitch;  // NaN gives the lowest
    if (pitch > kMaxPitch) pitch = kMaxPitch;
    pitch_ = pitch;
  }
  float pan = 0.5f;
  // Both flags are needed for a fixed centre; a sample with only kSampleNoDistance is still panned
  // by direction.
  if ((flags & (kSampleCentrePan | kSampleNoDistance)) != (kSampleCentrePan | kSampleNoDistance)) {
    pan = (Dot(device_->ListenerRight(), n) * kPanSpread + 1.0f) * 0.5f;
  }
  snd::SetVoiceLevels(handle, (1.0f - pan) * gain, pan * gain);
  const double hz = std::nearbyint(static_cast<double>(device_->GetRateFactor()) * pitch_ * rate_);
  // Tested before the cast, because converting NaN or a value outside the int32_t range is
  // undefined. At factor 1, pitch 2 and rate 22050 the result is 44100.
  snd::SetVoicePlaybackRate(handle, std::isfinite(hz) && hz < 2147483647.0 && hz > 0.0 ? static_cast<int32_t>(hz) : 0);
  if (!restart) return;
  if (flags & kSampleRandomStart) {
    const float r = GetRandom().NextUniform();
    snd::SetVoicePosition(handle, static_cast<uint32_t>(std::trunc(r * length_)));
    snd::ResumeVoice(handle);
  } else {
    snd::StartVoice(handle);
  }
}

// Clears the link on both sides, so neither the voice nor the sample refers to the other
// afterwards. The data stays loaded, and Play can take a voice again.
void AudioSample::Release() {
  if (voice_ == nullptr) return;
  snd::EndVoice(voice_->handle);
  snd::InitVoice(voice_->handle);
  voice_->owner = nullptr;
  voice_->pending = 0;
  voice_ = nullptr;
}

void AudioSample::Pause() {
  if (voice_ != nullptr) snd::StopVoice(voice_->handle);
}

void AudioSample::Resume() {
  // Only a paused voice goes on: the library's resume would also play a voice that has
  // finished (and is waiting for the device to free it) once more from the start.
  if (voice_ != nullptr && snd::VoiceStatus(voice_->handle) == snd::kVoiceStopped) {
    snd::ResumeVoice(voice_->handle);
  }
}

int AudioSample::Load() {
  if (device_ == nullptr) return 1;
  if (data_ == nullptr) {
    data_ = device_->LoadSampleData(name_, entry_, bankId_);
    if (data_ == nullptr) return 1;
    device_->AddSample(this);  // a sample that gave its data up joins the list again
  }
  snd::WavInfo info;
  // Without readable WAV details the rate and length keep their former values, at first 22050 and
  // 0.
  if (snd::GetWavInfo(data_->copy, &info)) {
    rate_ = static_cast<float>(info.rate);
    length_ = static_cast<float>(info.dataLength);
  }
  return 0;
}

// The voice is released first because it plays straight from the shared block, which the last
// reference frees. The sample itself remains usable: Load fetches the data again.
void AudioSample::FreeData() {
  Release();
  if (data_ != nullptr) {
    if (--data_->references <= 0) {
      snd::FreeBlock(data_->copy);
      delete data_;
    }
    data_ = nullptr;
  }
  if (device_ != nullptr) device_->RemoveSample(this);
}

int AudioSample::Status() {
  if (voice_ == nullptr) return kSampleStopped;
  const int status = snd::VoiceStatus(voice_->handle);
  if (status != kLibraryPlaying && status != kLibraryPlayingAlso) return kSampleStopped;
  return mode != 0 ? kSampleLooping : kSampleOnce;
}

// Only records the choice: Play hands it to the next voice it takes, so a voice already held keeps
// its present filter. An index out of range or a name the library does not list changes nothing.
void AudioSample::SetFilter(int index, float value) {
  if (index < 0 || index >= kSampleFilterCount) return;
  int32_t cursor = 0;
  snd::Provider provider = snd::kNoFilter;
  const char* name = nullptr;
  while (snd::EnumerateFilters(&cursor, &provider, &name)) {
    if (std::strcmp(name, kSampleFilters[index].filter) != 0) continue;
    if (provider != -1 && device_ != nullptr) {
      snd::OpenFilter(provider, device_->Driver());
      filterIndex_ = index;
      filterProvider_ = provider;
      filterValue_ = value;
    }
    return;
  }
}
