// The track's ambient sounds: scene instances marked as emitters become crowd, air-horn,
// public-address and environment-zone objects at the instance's position, each deciding on
// its own timer whether to sound. One shared level rises from 0 to 1 after every session
// start and scales the crowd and the horns' chance (docs/audio-ambient.md).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/math_types.h"

class AmbientSet;
class AudioDevice;
class AudioSample;
class Instance;
class Scene;
class View;

// The instance's SPECIAL2 value that makes each kind; other values make nothing.
enum class AmbientKind : int32_t {
  kCrowdFans = 1,
  kAirHorns = 2,
  kEnvironmentZone = 5,
  kAnnouncer = 6,
};

// Distance attenuation of an ambient sample, from three profile values.
struct AmbientAttenuation {
  float range = 75.0f;   // metres; the gain's scale is 1 / range (1 when range <= 0)
  float ambient = 2.5f;  // metres heard at full volume
  float shape = 0.75f;
};

class AmbientSound {
 public:
  // The countdown starts at interval + 1.5 r, r from the shared random tables; an interval
  // of 0 or less counts as 1 s.
  AmbientSound(AmbientSet& set, float interval);
  virtual ~AmbientSound() = default;
  AmbientSound(const AmbientSound&) = delete;
  AmbientSound& operator=(const AmbientSound&) = delete;

  // 0 = ready to sound; anything else drops the object.
  virtual int Load() { return 0; }
  // Gives up every sample.
  virtual void Release() {}
  virtual void Trigger() = 0;
  virtual AmbientKind Kind() const = 0;

  void SetOwner(Instance* owner, const Vec3f& position) {
    owner_ = owner;
    position_ = position;
  }
  Instance* Owner() const { return owner_; }
  const Vec3f& Position() const { return position_; }
  float Interval() const { return interval_; }
  double Countdown() const { return countdown_; }

  // One frame: the countdown runs; when it reaches 0 it starts again from the interval and,
  // when the owner instance is shown through the view's and the engine's group masks,
  // Trigger runs.
  void Step(double frameTime, uint32_t viewGroups, uint32_t engineGroups);

 protected:
  AmbientSet& set_;

 private:
  Instance* owner_ = nullptr;
  Vec3f position_;
  float interval_ = 1.0f;
  double countdown_ = 0.0;
};

// A crowd along the stands: one loop whose volume follows the ambient level.
class CrowdFans : public AmbientSound {
 public:
  static constexpr int kStates = 3;  // only state 0 has a sound
  explicit CrowdFans(AmbientSet& set);
  ~CrowdFans() override { CrowdFans::Release(); }
  int Load() override;
  void Release() override;
  void Trigger() override;
  AmbientKind Kind() const override { return AmbientKind::kCrowdFans; }
  AudioSample* Sample(int state) const { return samples_[state].get(); }

 private:
  std::array<std::unique_ptr<AudioSample>, kStates> samples_;
  int state_ = 0;
};

// Air horns in the stands: now and then one of three blasts, never two at once.
class AirHorns : public AmbientSound {
 public:
  static constexpr int kHorns = 3;
  static constexpr float kChancePerTrigger = 0.15f;  // at level 1
  explicit AirHorns(AmbientSet& set);
  ~AirHorns() override { AirHorns::Release(); }
  int Load() override;
  void Release() override;
  void Trigger() override;
  AmbientKind Kind() const override { return AmbientKind::kAirHorns; }
  AudioSample* Sample(int horn) const { return samples_[horn].get(); }
  bool AnyPlaying() const;

 private:
  std::array<std::unique_ptr<AudioSample>, kHorns> samples_;
};

// A place where the listener's surroundings change the sound: near it the device's
// environment is switched on.
class EnvironmentZone : public AmbientSound {
 public:
  static constexpr float kRadius = 10.0f;  // metres
  static constexpr float kLevel = 1.0f;
  static constexpr float kTime = 0.35f;
  explicit EnvironmentZone(AmbientSet& set);
  void Trigger() override;
  AmbientKind Kind() const override { return AmbientKind::kEnvironmentZone; }
};

// The public-address loudspeakers: a loop started again whenever it has stopped.
class Announcer : public AmbientSound {
 public:
  static constexpr int32_t kSilentSessionKind = 2;
  explicit Announcer(AmbientSet& set);
  ~Announcer() override { Announcer::Release(); }
  int Load() override;
  void Release() override;
  void Trigger() override;
  AmbientKind Kind() const override { return AmbientKind::kAnnouncer; }
  AudioSample* Sample() const { return sample_.get(); }

 private:
  std::unique_ptr<AudioSample> sample_;
  int state_ = 0;
};

class AmbientSet {
 public:
  static constexpr double kStepTime = 0.4;   // seconds between level steps
  static constexpr float kLevelStep = 0.05f;  // max(0.4 x 0.125, 0.05)
  static constexpr float kFullLevel = 1.0f;

  AmbientSet() = default;
  ~AmbientSet() { Clear(); }
  AmbientSet(const AmbientSet&) = delete;
  AmbientSet& operator=(const AmbientSet&) = delete;

  // A session's start: the level and its timer start again from 0, and an object is made
  // for every instance of the scene, in index order, whose SPECIAL2 value names a kind, at
  // the instance's position; objects whose Load fails are dropped. No objects without a
  // scene or a device.
  void LoadFromScene(const Scene* scene, AudioDevice* device);
  // One frame: the level's step, the environment switched off, every object's countdown.
  // `mainView` decides which owners are shown (none: every group is).
  void Update(double frameTime, const View* mainView);
  // Deletes every object with its samples.
  void Clear();
  void ResetTimer() { timer_ = 0.0; }

  float Level() const { return level_; }
  void SetLevel(float level) { level_ = level; }
  double Timer() const { return timer_; }
  AudioDevice* Device() const { return device_; }
  const std::vector<std::unique_ptr<AmbientSound>>& Objects() const { return objects_; }

  // The object of a kind (null for a value that names none).
  std::unique_ptr<AmbientSound> Make(int32_t value);

 private:
  double timer_ = 0.0;
  float level_ = 0.0f;
  AudioDevice* device_ = nullptr;
  std::vector<std::unique_ptr<AmbientSound>> objects_;
};

AmbientSet& GetAmbientSet();

// The sample of an ambient sound: "%s%s%s%d%s" of the sound folder, "Ambient\", the stem,
// the number and ".wav"; null when the device cannot make it or its file does not load.
std::unique_ptr<AudioSample> LoadAmbientSample(AudioDevice* device, const char* stem, int number, int32_t mode,
                                               int32_t flags, const AmbientAttenuation& attenuation);
