// Ambient sound objects: their samples, their triggers and the set that runs them.
#include "audio/ambient_sound.h"

#include <algorithm>
#include <cstdio>

#include "audio/audio_device.h"
#include "audio/audio_sample.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/view/view.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/random.h"

namespace {

constexpr double kCountdownSpread = 1.5;  // seconds of random delay before the first trigger
constexpr int32_t kLoopedRandomStart = kSampleRandomStart | kSampleNoDoppler;  // 0x11
// Session phases in which the crowd and horns stay quiet: before the session and after the
// chequered flag (the announcer only after the flag).
constexpr int32_t kPhaseBeforeSession = 0;
constexpr int32_t kPhaseChequered = 8;

const Vec3f kStill{0.0f, 0.0f, 0.0f};

float SoundFxVolume() { return GetPlayerFile().sound.soundFXVolume.Get(); }

bool QuietPhase(int32_t phase) { return phase == kPhaseBeforeSession || phase == kPhaseChequered; }

AmbientAttenuation CrowdAttenuation() {
  const auto& s = GetPlayerFile().sound;
  return {s.crowdRange.Get(), s.crowdAmbient.Get(), s.crowdShape.Get()};
}
AmbientAttenuation AirhornAttenuation() {
  const auto& s = GetPlayerFile().sound;
  return {s.airhornRange.Get(), s.airhornAmbient.Get(), s.airhornShape.Get()};
}
AmbientAttenuation PublicAddressAttenuation() {
  const auto& s = GetPlayerFile().sound;
  return {s.publicAddressRange.Get(), s.publicAddressAmbient.Get(), s.publicAddressShape.Get()};
}

}  // namespace

std::unique_ptr<AudioSample> LoadAmbientSample(AudioDevice* device, const char* stem, int number, int32_t mode,
                                               int32_t flags, const AmbientAttenuation& attenuation) {
  if (device == nullptr) return nullptr;
  char name[512];
  std::snprintf(name, sizeof name, "%s%s%s%d%s", GetConfig().GetSoundDir(), "Ambient\\", stem, number, ".wav");
  SampleSource source;
  source.name = name;
  std::unique_ptr<AudioSample> sample(device->CreateSample(&source, mode, flags));
  if (sample == nullptr || sample->Load() != 0) return nullptr;
  const float scale = attenuation.range > 0.0f ? 1.0f / attenuation.range : 1.0f;
  sample->attenuationScale = scale;
  sample->attenuationOffset = 1.0f - scale * attenuation.ambient;
  sample->attenuationShape = attenuation.shape;
  return sample;
}

// ---------------------------------------------------------------- AmbientSound

AmbientSound::AmbientSound(AmbientSet& set, float interval)
    : set_(set), interval_(interval > 0.0f ? interval : 1.0f) {
  countdown_ = interval_ + kCountdownSpread * GetRandom().NextUniform();
}

void AmbientSound::Step(double frameTime, uint32_t viewGroups, uint32_t engineGroups) {
  countdown_ -= frameTime;
  if (countdown_ > 0.0) return;
  countdown_ = interval_;
  if (owner_ == nullptr || owner_->IsGroupVisible(viewGroups, engineGroups) != 0) Trigger();
}

// ---------------------------------------------------------------- CrowdFans

CrowdFans::CrowdFans(AmbientSet& set) : AmbientSound(set, 1.0f) {}

int CrowdFans::Load() {
  samples_[0] = LoadAmbientSample(set_.Device(), "fans_normal_", 1, kSampleLoop, kLoopedRandomStart,
                                  CrowdAttenuation());
  return samples_[0] != nullptr ? 0 : 1;
}

void CrowdFans::Release() {
  for (auto& sample : samples_) {
    if (sample != nullptr) sample->Release();
    sample.reset();
  }
}

void CrowdFans::Trigger() {
  AudioSample* loop = samples_[0].get();
  if (loop == nullptr) return;
  if (loop->Status() == kSampleStopped) {
    for (auto& sample : samples_) {
      if (sample != nullptr) sample->Release();
    }
  }
  if (QuietPhase(GetGame().GetSessionPhase())) return;
  state_ = 0;
  // A loop already playing only takes the new volume.
  loop->Play(1, Position(), kStill, set_.Level() * SoundFxVolume(), 1.0f, 1);
}

// ---------------------------------------------------------------- AirHorns

AirHorns::AirHorns(AmbientSet& set) : AmbientSound(set, 1.0f) {}

int AirHorns::Load() {
  // A horn that does not load leaves its place empty; the others still sound.
  const AmbientAttenuation attenuation = AirhornAttenuation();
  for (int i = 0; i < kHorns; ++i) {
    samples_[i] = LoadAmbientSample(set_.Device(), "air_horns_", i + 1, 0, kSampleNoDoppler, attenuation);
  }
  return 0;
}

void AirHorns::Release() {
  for (auto& sample : samples_) {
    if (sample != nullptr) sample->Release();
    sample.reset();
  }
}

bool AirHorns::AnyPlaying() const {
  return std::any_of(samples_.begin(), samples_.end(),
                     [](const auto& s) { return s != nullptr && s->Status() != kSampleStopped; });
}

void AirHorns::Trigger() {
  if (QuietPhase(GetGame().GetSessionPhase())) return;
  const float r = GetRandom().NextUniform();
  if (!(r < set_.Level() / AmbientSet::kFullLevel * kChancePerTrigger) || AnyPlaying()) return;
  const int horn = std::min(static_cast<int>(GetRandom().NextUniform() * kHorns), kHorns - 1);
  if (samples_[horn] != nullptr) samples_[horn]->Play(0, Position(), kStill, SoundFxVolume(), 1.0f, 1);
}

// ---------------------------------------------------------------- EnvironmentZone

EnvironmentZone::EnvironmentZone(AmbientSet& set) : AmbientSound(set, 0.05f) {}

void EnvironmentZone::Trigger() {
  AudioDevice* device = set_.Device();
  if (device == nullptr) return;
  const Vec3f d = device->ListenerPosition() - Position();
  if (Dot(d, d) < kRadius * kRadius) device->SetEnvironment(1, kLevel, kTime);
}

// ---------------------------------------------------------------- Announcer

Announcer::Announcer(AmbientSet& set) : AmbientSound(set, 5.0f) {}

int Announcer::Load() {
  sample_ = LoadAmbientSample(set_.Device(), "announcer_", 1, kSampleLoop, kLoopedRandomStart,
                              PublicAddressAttenuation());
  return sample_ != nullptr ? 0 : 1;
}

void Announcer::Release() {
  if (sample_ != nullptr) sample_->Release();
  sample_.reset();
}

void Announcer::Trigger() {
  if (sample_ == nullptr || sample_->Status() != kSampleStopped) return;
  state_ = 0;
  const Game& game = GetGame();
  if (game.GetSessionPhase() == kPhaseChequered || game.GetSessionKind() == kSilentSessionKind) return;
  sample_->Play(0, Position(), kStill, SoundFxVolume(), 1.0f, 1);
}

// ---------------------------------------------------------------- AmbientSet

std::unique_ptr<AmbientSound> AmbientSet::Make(int32_t value) {
  switch (static_cast<AmbientKind>(value)) {
    case AmbientKind::kCrowdFans:
      return std::make_unique<CrowdFans>(*this);
    case AmbientKind::kAirHorns:
      return std::make_unique<AirHorns>(*this);
    case AmbientKind::kEnvironmentZone:
      return std::make_unique<EnvironmentZone>(*this);
    case AmbientKind::kAnnouncer:
      return std::make_unique<Announcer>(*this);
  }
  return nullptr;
}

void AmbientSet::LoadFromScene(const Scene* scene, AudioDevice* device) {
  device_ = device;
  // Each session's crowd rises from silence: the level the last session reached must not
  // carry over (the horns' chance follows the level).
  level_ = 0.0f;
  timer_ = 0.0;
  if (scene == nullptr || device == nullptr) return;
  const int count = scene->GetInstanceCount();
  for (int i = 0; i < count; ++i) {
    Instance* instance = scene->GetInstance(i);
    if (instance == nullptr) continue;
    // The kind is the instance's SPECIAL2 value; SPECIAL1 carries other numbers (sector
    // lines, car slots).
    uint32_t value = 0;
    instance->GetSpecial(&value, instance_flags::kSpecial2);
    std::unique_ptr<AmbientSound> object = Make(static_cast<int32_t>(value));
    if (object == nullptr) continue;
    // World coordinates, y up: the frame of the listener and of every other sound.
    object->SetOwner(instance, instance->Position());
    if (object->Load() != 0) continue;
    objects_.push_back(std::move(object));
  }
}

void AmbientSet::Update(double frameTime, const View* mainView) {
  if (objects_.empty()) return;
  timer_ -= frameTime;
  if (timer_ <= 0.0) {
    // Toward full from either side; within half a step counts as there, so rounding never
    // leaves the level a hair short of full.
    if (level_ < kFullLevel) {
      level_ += kLevelStep;
      if (level_ > kFullLevel - kLevelStep / 2) level_ = kFullLevel;
    } else if (level_ > kFullLevel) {
      level_ -= kLevelStep;
      if (level_ < kFullLevel + kLevelStep / 2) level_ = kFullLevel;
    }
    timer_ += kStepTime;
    if (timer_ <= 0.0) timer_ = 0.0;
  }
  if (device_ != nullptr) device_->SetEnvironment(0, 0.0f, 0.0f);
  // A view's group word of -1 draws every group; without a main view every owner counts as
  // shown.
  const uint32_t viewGroups = mainView != nullptr ? mainView->GroupWord() : 0xFFFFFFFFu;
  const uint32_t engineGroups = EngineCore::VisGroupMask();
  for (auto& object : objects_) object->Step(frameTime, viewGroups, engineGroups);
}

void AmbientSet::Clear() { objects_.clear(); }

AmbientSet& GetAmbientSet() {
  static AmbientSet set;
  return set;
}
