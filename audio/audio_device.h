// The audio device: the one object through which the game reaches the sound library. It
// opens the driver, hands its fixed pool of voices to samples by priority and distance,
// keeps the listener, registers every sample, stream and open sound bank, and serves the
// library's file callbacks (docs/audio.md, docs/audio-banks.md).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/math/math_types.h"

namespace snd {
struct Driver;
struct Voice;
struct Stream;
}  // namespace snd

class AudioSample;
class AudioStream;
class SoundBank;

// What a sample or stream item loads: a file name, or a bank entry (empty name, entry and
// bank id set). isFile marks a stream's MPEG file section.
struct SampleSource {
  std::string name;
  int32_t entry = -1;
  int32_t bankId = -1;
  bool isFile = false;
};

// One of the library's voice handles and the sample that holds it.
struct SoundVoice {
  AudioSample* owner = nullptr;
  int32_t priority = 0;
  float distance = 0.0f;  // metres, at the owner's last Play
  uint8_t pending = 0;    // play requested, not started yet
  snd::Voice* handle = nullptr;
};

// A bank's folder and file name.
struct BankPath {
  const char* folder = nullptr;
  const char* file = nullptr;
};

class AudioDevice {
 public:
  // The process-wide device, made on first use (fields at their initial values) and
  // destroyed at program exit.
  static AudioDevice* Instance();

  virtual ~AudioDevice();
  // 0 = the driver is open, 1 = no driver (the library is left shut down).
  virtual int Startup(void* window);
  virtual void Update();
  virtual void Shutdown();
  virtual void StopAll();
  virtual void PauseAll();
  virtual void PauseSamples();
  virtual void ResumeAll();
  // Positions in metres (world, y up), angles in radians (the second is the heading that
  // gives the right vector), velocities in metres per second.
  virtual void SetListener(const Vec3f& position, const Vec3f& angles);
  virtual void SetListener(const Vec3f& position, const Vec3f& angles, const Vec3f& velocity);
  virtual void GetListenerPosition(float* x, float* y, float* z) const;
  virtual void SetEnvironment(int on, float level, float time);
  virtual void SetMasterVolume(float volume);
  virtual float GetMasterVolume() const;
  virtual void SetVoiceCount(int count);
  virtual void SetQuality(int quality);
  virtual void SetServiceMode(int mode);
  virtual int GetQuality() const;
  virtual void AddSearchPath(const char* folder);
  virtual bool OpenBank(const BankPath& pathPair, int32_t id);
  virtual void CloseBank(int32_t id);
  virtual void SetRateFactor(float factor);
  virtual void SetEnabled(int flag);
  virtual int IsEnabled() const;
  // Null before Startup or without a source.
  virtual AudioSample* CreateSample(const SampleSource* source, int32_t mode, int32_t flags);
  virtual AudioStream* CreateStream();

  // The voice for a request at `priority` and `distance` metres, its previous owner
  // released; null when every voice holds a sound that may not be taken.
  SoundVoice* AllocateVoice(int32_t priority, float distance, bool reclaimFinished);
  // The shared data of a sample source, loaded or shared; null when it cannot be read.
  struct SampleData* LoadSampleData(const std::string& name, int32_t entry, int32_t bankId);
  std::shared_ptr<SoundBank> FindBankById(int32_t id);
  std::shared_ptr<SoundBank> FindBankByHandle(int handle);
  AudioStream* FindStreamByHandle(int handle);
  AudioStream* FindStreamByName(const char* name);
  void RemoveSample(AudioSample* sample);
  void RemoveStream(AudioStream* stream);
  // The library's end-of-stream callback: marks the stream that played it as ended.
  static void OnStreamEnd(snd::Stream* stream);

  // For the file callbacks, each under the registry lock: the own file handle of the stream
  // whose playing item has this name (-1 none); the byte section (offset, length) of the
  // stream holding this handle; and closing that handle for the stream.
  int StreamHandleForName(const char* name);
  bool StreamSection(int handle, int64_t* offset, int64_t* length);
  bool CloseStreamFile(int handle);

  // What the samples read.
  bool IsStarted() const { return started_ != 0; }
  snd::Driver* Driver() const { return driver_; }
  const Vec3f& ListenerPosition() const { return listenerPosition_; }
  const Vec3f& ListenerRight() const { return listenerRight_; }
  const Vec3f& ListenerVelocity() const { return listenerVelocity_; }
  const Vec3f& ListenerAngles() const { return listenerAngles_; }
  const float* Environment() const { return environment_; }
  float GetRateFactor() const { return rateFactor_; }
  int VoiceCount() const { return voiceCount_; }
  SoundVoice* Voice(int i) { return i >= 0 && i < voiceCount_ ? &voices_[i] : nullptr; }
  const std::vector<std::string>& SearchPaths() const { return searchPaths_; }
  size_t SampleCount() const { return samples_.size(); }
  size_t StreamCount() const;
  size_t BankCount() const;

  // Guards the stream and bank lists (and a stream's file fields), which the library's
  // callbacks read on its feeder thread. Never held while calling into the library.
  std::mutex& RegistryLock() const { return registry_; }

 protected:
  AudioDevice() = default;

 private:
  friend class AudioSample;
  friend class AudioStream;

  void AddSample(AudioSample* sample);
  // A copy of the stream list, to call into the streams without the registry lock.
  std::vector<AudioStream*> StreamList() const;
  void ForEachOwner(void (AudioSample::*operation)());
  std::shared_ptr<SoundBank> FindBankByIdLocked(int32_t id) const;

  int32_t enabled_ = 1;
  std::vector<AudioSample*> samples_;
  std::vector<AudioStream*> streams_;     // under registry_
  std::vector<std::string> searchPaths_;
  std::vector<std::shared_ptr<SoundBank>> banks_;  // under registry_
  std::vector<SoundVoice> voices_;
  int32_t voiceCount_ = 0;
  float masterVolume_ = 0.0f;
  int32_t quality_ = 1;
  Vec3f listenerPosition_;
  Vec3f listenerAngles_;
  Vec3f listenerRight_;
  Vec3f listenerVelocity_;
  int32_t started_ = 0;
  float rateFactor_ = 1.0f;
  snd::Driver* driver_ = nullptr;
  float environment_[3] = {0.0f, 0.0f, 0.0f};
  mutable std::mutex registry_;
};

// The device for kind 1, null for any other kind.
AudioDevice* CreateAudioDevice(int kind);
