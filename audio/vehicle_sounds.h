// VehicleSounds: a car's engine, tyre, gearbox and event sounds. Each car holds two sets of
// 45 samples (heard from inside the car and from outside), up to five engine layers per set
// cross-faded by engine speed, and one request per slot that the car's code fills during the
// frame and Update turns into sound (docs/audio-vehicles.md).
//
// Collaborators: the audio device (samples, search paths), the configuration (the season,
// vehicles and vehicle-sound folders), the profile ("Engine Volume", "Other Volume Ratio",
// "SoundFX Volume"), the car's slot (is it the player's car, its definition's sound file)
// and the shared random tables.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/audio_sample.h"
#include "engine/math/math_types.h"

class AudioDevice;
class VehicleSlot;

// The sound slots.
inline constexpr int kVehicleSoundSlots = 45;
inline constexpr int kEngineLayers = 5;  // slots 0..4
enum VehicleSoundSlot : int {
  kSoundEngine1 = 0,
  kSoundWindNoise = 5,
  kSoundRoadNoiseDry = 6,  // dry, wet, grass, dirt, gravel, rumble strip
  kSoundShiftUp1 = 12,
  kSoundShiftDown1 = 15,
  kSoundBackfire1 = 18,
  kSoundTireScrub = 21,
  kSoundSkidDry = 22,  // dry, wet, grass, dirt, gravel
  kSoundScraping = 27,
  kSoundHitWall1 = 28,
  kSoundHitOtherCar1 = 33,
  kSoundHitCone = 38,
  kSoundEngineStarting = 39,
  kSoundEngineStarter = 40,
  kSoundSpeedLimiterToggle = 41,
  kSoundLaunchControlToggle = 42,
  kSoundOnFire = 43,
  kSoundHorn = 44,
};
// The first slot that requests drive (the engine layers are played by speed).
inline constexpr int kFirstRequestSlot = kSoundWindNoise;

// Attenuation groups: engine, shift, other.
enum SoundGroup : int { kGroupEngine = 0, kGroupShift = 1, kGroupOther = 2, kSoundGroups = 3 };

struct VehicleSoundSlotInfo {
  const char* name;  // the key's slot name ("ENGINE_1", "HORN")
  int32_t mode;      // 1 loop, 0 once
  SoundGroup group;
};
extern const VehicleSoundSlotInfo kVehicleSoundSlotInfo[kVehicleSoundSlots];

// Rev/min to rad/s.
inline constexpr float kRpmToRadians = 0.10471976f;

// One engine layer: the speeds (rad/s) between which it sounds and the pitch per rad/s.
struct EngineLayer {
  float min = 0.0f;
  float max = 0.0f;
  float scale = 0.0f;  // 1 / natural speed; 0 without one
};

// What a sound-set file gives one set: a file per slot (empty: none) and the engine layers.
struct SoundSetSources {
  std::array<std::string, kVehicleSoundSlots> files;
  std::array<EngineLayer, kEngineLayers> layers;
};

// Engine-volume terms: minimum + throttle and rev fractions, summing to 1.
struct EngineVolumeTerms {
  float minimum = 0.0f;
  float throttleFraction = 0.0f;
  float revFraction = 0.0f;
};

// Distance attenuation of one group (docs/audio.md's gain curve).
struct SoundGroupAttenuation {
  float range = 0.0f;    // metres; the scale is 1 / range (1 when range <= 0)
  float shape = 0.0f;
  float ambient = 0.0f;  // metres heard at full volume
};

// The settings shared by every car: whichever sound-set file was read last sets them.
struct SoundSetGlobals {
  EngineVolumeTerms player{0.2f, 0.5f, 0.3f};
  EngineVolumeTerms other{0.5f, 0.3f, 0.2f};
  std::array<SoundGroupAttenuation, kSoundGroups> groups{
      {{75.0f, 0.5f, 2.5f}, {70.0f, 0.5f, 2.5f}, {20.0f, 0.5f, 2.5f}}};
};
SoundSetGlobals& GetSoundSetGlobals();

// Reads a sound-set file over both sets' sources and the globals. False when the file does
// not open.
bool ReadSoundSetFile(const char* path, SoundSetSources* inside, SoundSetSources* outside);

// The default sources every car starts from: "%s%s%s" of SEASONDIR, VEHICLESDIR and
// "korvan_sounds.sfx", read on first use until a read succeeds.
inline constexpr char kDefaultSoundSetFile[] = "korvan_sounds.sfx";
struct DefaultSoundSets {
  SoundSetSources inside;
  SoundSetSources outside;
  bool read = false;
};
const DefaultSoundSets& GetDefaultSoundSets();
// Forgets the defaults, so the next car reads them again (tests, a changed installation).
void ResetDefaultSoundSets();

// The engine layers and samples of one set.
class EngineLayerSet {
 public:
  EngineLayerSet();
  ~EngineLayerSet();
  EngineLayerSet(const EngineLayerSet&) = delete;
  EngineLayerSet& operator=(const EngineLayerSet&) = delete;

  int32_t layerCount = 0;  // leading engine slots that have a sample
  std::array<EngineLayer, kEngineLayers> layers;
  std::array<std::unique_ptr<AudioSample>, kVehicleSoundSlots> samples;

  // Counts the leading engine slots with a sample.
  void CountLayers();
  // Plays the layers that hold engine speed `w` (rad/s), cross-fading two that overlap with
  // equal power; every other layer is released.
  void Play(float w, const Vec3f& position, const Vec3f& velocity, float volume);
  void ReleaseAll();
};

class VehicleSounds {
 public:
  // One slot's request for the coming update.
  struct Request {
    uint8_t requested = 0;
    int32_t priority = 0;  // 0..3
    float volume = 0.0f;
    float pitch = 1.0f;
    uint8_t hasPosition = 0;
    Vec3f position;  // car coordinates
  };

  VehicleSounds();
  ~VehicleSounds();
  VehicleSounds(const VehicleSounds&) = delete;
  VehicleSounds& operator=(const VehicleSounds&) = delete;

  void SetOwner(VehicleSlot* owner) { owner_ = owner; }
  VehicleSlot* GetOwner() const { return owner_; }

  // Session start of the car: released, loaded, every slot marked changed.
  void Init();
  // Builds both sample sets once: the defaults, the car's own file over them, the
  // VEHICLESOUND folder added to the device's search paths, a sample per named slot.
  void Load();
  void Release();
  // Stops every sound, then switches between the inside and the outside set.
  void SetInside(bool inside);
  bool IsInside() const { return inside_; }
  // Every request cleared and every loop of the active set released.
  void StopAll();

  void TriggerEvent(int slot, int variant, float volume, float pitch);
  void TriggerEventAt(int slot, int variant, float volume, float pitch, const Vec3f& position);
  // Gear-change and backfire sounds, one of three slots drawn at random; the load ratio and
  // wheel ratio (0..1) come from the car.
  void TriggerShiftUp(float loadRatio, float wheelRatio);
  void TriggerShiftDown(float wheelRatio);
  void TriggerBackfire();
  // The same with the draws given: r in 0..32767, u1 and u2 in 0..1.
  void TriggerShiftUpWith(int r, float u1, float u2, float loadRatio, float wheelRatio);
  void TriggerShiftDownWith(int r, float u1, float u2, float wheelRatio);
  void TriggerBackfireWith(int r);
  float GetRequestVolume(int slot) const;
  const Request& GetRequest(int slot) const { return requests_[slot]; }
  bool IsChanged(int slot) const { return changed_[slot] != 0; }

  // Once a frame (the Sound manager).
  void Update();

  // --- What the car writes each frame -------------------------------------------------
  void SetPose(const Vec3f& position, const Mat3f& orientation, const Vec3f& velocity) {
    position_ = position;
    orientation_ = orientation;
    velocity_ = velocity;
  }
  void SetEngineState(float speed, float throttle) {
    engineSpeed_ = speed;
    throttle_ = throttle;
  }
  void SetScraping(float volume, float pitch) {
    scrapingVolume_ = volume;
    scrapingPitch_ = pitch;
  }
  void SetSoundEnabled(bool on) { soundEnabled_ = on; }
  // The engine's speed range (rad/s) the engine volume is scaled over.
  void UpdateEngineRange(float maximum, float minimum);
  // The point of the car (car coordinates) the engine sounds come from.
  void SetEngineOffset(const Vec3f& offset) { engineOffset_ = offset; }
  const Vec3f& GetEngineOffset() const { return engineOffset_; }
  float GetEngineMax() const { return engineMax_; }
  float GetEngineMin() const { return engineMin_; }
  // Whether the car is the one driven on this machine; without an owner the flag set here
  // decides (tests).
  void SetLocalCar(bool local) { localCar_ = local; }
  bool IsLocalCar() const;
  // The car's own sound-set file (its definition's "Sounds"); empty: the defaults only.
  void SetSoundFile(const std::string& path) { soundFile_ = path; }

  bool IsLoaded() const { return loaded_; }
  const EngineLayerSet* GetSet(bool inside) const { return (inside ? insideSet_ : outsideSet_).get(); }
  EngineLayerSet* GetSet(bool inside) { return (inside ? insideSet_ : outsideSet_).get(); }
  const Vec3f& GetSoundPosition() const { return soundPosition_; }
  // The engine volume the last Update played the layers with.
  float GetEngineVolume() const { return engineVolume_; }

  // --- The calls of the car's services under their earlier names -----------------------
  // Stops the car's sounds (it stopped being driven during the frame loop); counted.
  void Stop();
  int GetStopCount() const { return stops_; }
  // The exhaust point is where the engine is heard.
  void SetExhaustPoint(const Vec3f& point) { SetEngineOffset(point); }
  const Vec3f& GetExhaustPoint() const { return engineOffset_; }
  // A gear change of a car without the full model: its load and wheel ratios are not known,
  // so the shift sounds at half load and half wheel ratio.
  void PlayShiftSound(bool up);
  // The car's sounds start afresh (a race event): StopAll; counted.
  void Reset();
  int GetResetCount() const { return resets_; }

 private:
  void Trigger(int slot, int variant, float volume, float pitch, const Vec3f* position);
  float EngineVolume() const;
  AudioDevice* Device() const;

  VehicleSlot* owner_ = nullptr;
  bool loaded_ = false;
  Vec3f position_;
  Mat3f orientation_ = Mat3f::Identity();
  Vec3f engineOffset_;
  Vec3f velocity_;
  float engineMin_ = 0.0f, engineMax_ = 0.0f, engineRangeInverse_ = 0.0f;
  float engineSpeed_ = 0.0f;
  float throttle_ = 0.0f;
  float scrapingVolume_ = 0.0f;
  float scrapingPitch_ = 1.0f;
  bool soundEnabled_ = true;
  bool inside_ = false;
  bool localCar_ = false;
  std::array<uint8_t, kVehicleSoundSlots> changed_{};
  std::array<Request, kVehicleSoundSlots> requests_{};
  std::unique_ptr<EngineLayerSet> insideSet_;
  std::unique_ptr<EngineLayerSet> outsideSet_;
  std::string soundFile_;
  Vec3f soundPosition_;
  float engineVolume_ = 0.0f;
  int stops_ = 0;
  int resets_ = 0;
};
