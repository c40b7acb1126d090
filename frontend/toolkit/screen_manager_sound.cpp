// ScreenManager: the widget sounds (samples of the options sound folder, cached by name)
// and the game-title picture.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "audio/audio_device.h"
#include "audio/audio_sample.h"
#include "audio/sound.h"
#include "frontend/toolkit/screen_manager.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/vidman.h"

namespace {

// Widget sounds are heard the same everywhere: no distance, centred, no Doppler shift.
constexpr int32_t kWidgetSoundFlags = kSampleNoDistance | kSampleCentrePan | kSampleNoDoppler;
constexpr int32_t kPlayOnce = 0;
constexpr int32_t kWidgetSoundPriority = 1;

}  // namespace

AudioDevice* ScreenManager::GetAudioDevice() const {
  return audioDevice_ != nullptr ? audioDevice_ : GetSound().GetDevice();
}

AudioSample* ScreenManager::FindSound(const char* name) const {
  if (name == nullptr) return nullptr;
  // Names are kept cut to the record's size; a longer name is compared as it was kept.
  for (const SoundRecord& sound : sounds_) {
    if (strncasecmp(sound.name, name, kMaxSoundName) == 0) return sound.sample.get();
  }
  return nullptr;
}

bool ScreenManager::LoadSound(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (FindSound(name) != nullptr) return true;
  AudioDevice* device = GetAudioDevice();
  if (device == nullptr) return false;
  device->AddSearchPath(GetConfig().GetOptionsSoundsDir());
  SoundRecord record;
  std::strncpy(record.name, name, kMaxSoundName);
  record.name[kMaxSoundName] = '\0';
  SampleSource source;
  source.name = record.name;
  record.sample.reset(device->CreateSample(&source, kPlayOnce, kWidgetSoundFlags));
  if (record.sample == nullptr || record.sample->Load() != 0) return false;
  sounds_.push_back(std::move(record));
  return true;
}

void ScreenManager::PlaySound(AudioSample* sample) const {
  if (sample == nullptr || GetAudioDevice() == nullptr) return;
  const float volume = std::clamp(GetPlayerFile().sound.soundFXVolume.Get(), 0.0f, 1.0f);
  SetFrontEndSoundVolume(volume);
  const Vec3f still{};
  sample->Play(kWidgetSoundPriority, still, still, volume, 1.0f, 1);
}

void ScreenManager::ShowTitle() { GetVidMan().ShowPicture(kTitlePicture, kTitleSeconds, true); }
