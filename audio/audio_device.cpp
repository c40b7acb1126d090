// The audio device: start-up and shut-down of the library, voices and their allocation,
// the listener, global controls, the registered samples, streams and sound banks.
#include "audio/audio_device.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "audio/audio_files.h"
#include "audio/audio_sample.h"
#include "audio/audio_stream.h"
#include "audio/sound_bank.h"
#include "audio/stream_decoders.h"
#include "engine/util/ascii.h"
#include "platform/audio/audio_layer.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

constexpr int kQualityRates[] = {11025, 22050, 44100};
constexpr int kDriverBits = 16;
constexpr int kDriverChannels = 2;
constexpr int kStartupVoices = 12;
constexpr float kMinRateFactor = 0.001f;
constexpr float kMaxRateFactor = 10.0f;
constexpr int32_t kServiceIntervalFast = 8;   // mode 0
constexpr int32_t kServiceIntervalSlow = 50;  // mode 1
constexpr float kEnvironmentStep = 0.01f;

class DeviceObject : public AudioDevice {};

// True when ".wav" stands anywhere in the name, in either case: "horn.WAV" and "horn.wav.old" both
// count. Names under four characters never enter the loop.
bool HasWavEnding(const std::string& name) {
  for (size_t i = 0; i + 4 <= name.size(); ++i) {
    if (AsciiCompareNoCaseN(name.c_str() + i, ".wav", 4) == 0) return true;
  }
  return false;
}

}  // namespace

AudioDevice* AudioDevice::Instance() {
  static DeviceObject device;  // destroyed at program exit
  return &device;
}

AudioDevice* CreateAudioDevice(int kind) { return kind == 1 ? AudioDevice::Instance() : nullptr; }

// Shutdown returns at once on a device that is not started, so the lists are emptied here as well.
// Samples and streams are held as plain pointers and are not deleted.
AudioDevice::~AudioDevice() {
  Shutdown();
  samples_.clear();
  Lock hold(registry_);
  streams_.clear();
  banks_.clear();
  searchPaths_.clear();
}

int AudioDevice::Startup(void* window) {
  Shutdown();  // a second Startup closes the first
  RegisterStreamDecoders();
  snd::Startup();
  snd::SetPreference(snd::kPreferenceMixerOption, 0);
  // Quality 0 gives 11025 and 1 gives 22050; every other value, negative ones too, gives 44100, so
  // the index cannot leave the table.
  const int rate = quality_ >= 0 && quality_ <= 1 ? kQualityRates[quality_] : kQualityRates[2];
  driver_ = snd::OpenDigitalDriver(rate, kDriverBits, kDriverChannels);
  if (driver_ == nullptr) {
    // A failed start closes the library again and leaves started_ at 0, which makes CreateSample
    // and CreateStream return null.
    SetVoiceCount(0);
    snd::Shutdown();
    started_ = 0;
    return 1;
  }
  // Needs driver_ to be set already, since the library's voices are allocated from it.
  SetVoiceCount(kStartupVoices);
  snd::SetDriverWindow(driver_, window);
  listenerPosition_ = listenerRight_ = listenerVelocity_ = Vec3f();
  RegisterAudioFileCallbacks(this);
  started_ = 1;
  return 0;
}

void AudioDevice::Shutdown() {
  if (!started_) return;
  // Samples keep their objects but give up their data (which takes them off the list).
  const std::vector<AudioSample*> samples = samples_;
  // The loop runs over the copy because FreeData shortens samples_ itself, which would upset
  // iteration over the member.
  for (AudioSample* sample : samples) sample->FreeData();
  samples_.clear();
  // Streams are stopped before the library goes, so none keeps a stream of a closed driver.
  for (AudioStream* stream : StreamList()) stream->Stop();
  std::vector<std::shared_ptr<SoundBank>> banks;
  {
    Lock hold(registry_);
    streams_.clear();
    // The banks are moved out under the lock so that their Close runs with registry_ free.
    banks.swap(banks_);
  }
  searchPaths_.clear();
  for (const auto& bank : banks) bank->Close();
  banks.clear();
  // Voices go before the driver: SetVoiceCount hands their handles back only while the driver is
  // still open.
  SetVoiceCount(0);
  if (driver_ != nullptr) {
    snd::CloseDriver(driver_);
    driver_ = nullptr;
  }
  snd::Shutdown();
  started_ = 0;
  ForgetAudioFileCallbacks(this);
}

// A looping sample is repositioned on every call, any other only when its voice is marked pending.
// The pending test comes first, so a one-shot with an update due gets that update and is checked
// for having stopped only on a later call.
void AudioDevice::Update() {
  for (int i = 0; i < voiceCount_; ++i) {
    SoundVoice& voice = voices_[i];
    AudioSample* owner = voice.owner;
    if (owner == nullptr) continue;
    if (owner->mode == kSampleLoop) {
      owner->PositionalUpdate();
      voice.pending = 0;
    } else if (voice.pending) {
      owner->PositionalUpdate();
      voice.pending = 0;
    } else if (owner->Status() == kSampleStopped) {
      owner->Release();
    }
  }
  for (AudioStream* stream : StreamList()) stream->Service();
}

// Returns a copy so that callers can run Stop, Service and the like without holding registry_, a
// mutex that one thread cannot lock twice. The copy does not keep a stream alive.
std::vector<AudioStream*> AudioDevice::StreamList() const {
  Lock hold(registry_);
  return streams_;
}

// Reaches samples through the voices they hold, so a sample without a voice is left untouched.
void AudioDevice::ForEachOwner(void (AudioSample::*operation)()) {
  for (int i = 0; i < voiceCount_; ++i) {
    if (voices_[i].owner != nullptr) (voices_[i].owner->*operation)();
  }
}

void AudioDevice::StopAll() {
  ForEachOwner(&AudioSample::Release);
  for (AudioStream* stream : StreamList()) stream->Stop();
}

// Streams play on here; PauseAll holds them as well.
void AudioDevice::PauseSamples() { ForEachOwner(&AudioSample::Pause); }

void AudioDevice::PauseAll() {
  ForEachOwner(&AudioSample::Pause);
  for (AudioStream* stream : StreamList()) stream->Pause();
}

void AudioDevice::ResumeAll() {
  ForEachOwner(&AudioSample::Resume);
  for (AudioStream* stream : StreamList()) stream->Resume();
}

void AudioDevice::SetListener(const Vec3f& position, const Vec3f& angles) {
  // The zero velocity replaces any set earlier, so the listener counts as standing still.
  SetListener(position, angles, Vec3f());
}

void AudioDevice::SetListener(const Vec3f& position, const Vec3f& angles, const Vec3f& velocity) {
  listenerPosition_ = position;
  listenerAngles_ = angles;
  listenerVelocity_ = velocity;
  // A horizontal vector of length 1 that depends on angles.y alone: 0 gives (1, 0, 0) and a
  // quarter turn gives (0, 0, 1).
  listenerRight_ = Vec3f(std::cos(angles.y), 0.0f, std::sin(angles.y));
}

void AudioDevice::GetListenerPosition(float* x, float* y, float* z) const {
  if (x != nullptr) *x = listenerPosition_.x;
  if (y != nullptr) *y = listenerPosition_.y;
  if (z != nullptr) *z = listenerPosition_.z;
}

void AudioDevice::SetEnvironment(int on, float level, float time) {
  if (on == 0) {
    environment_[0] = environment_[1] = environment_[2] = 0.0f;
    return;
  }
  // The slots are in the order time, step, level, which differs from the parameter order.
  environment_[0] = time;
  environment_[1] = kEnvironmentStep;
  environment_[2] = level;
}

void AudioDevice::SetMasterVolume(float volume) {
  masterVolume_ = volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;  // NaN gives 0
}

float AudioDevice::GetMasterVolume() const { return masterVolume_; }

void AudioDevice::SetVoiceCount(int count) {
  // The library's shutdown closes every open driver with its voices, a second device's too:
  // the voices of a driver closed that way are gone already.
  const bool driverOpen = snd::IsDriverOpen(driver_);
  for (int i = 0; i < voiceCount_; ++i) {
    // The owner lets go first, while the voice's handle has not yet been given back to the
    // library.
    if (voices_[i].owner != nullptr) voices_[i].owner->Release();
    if (driverOpen) snd::ReleaseVoice(voices_[i].handle);
  }
  // AllocateVoice hands out pointers into this vector, so they all become invalid here; that is
  // why every owner was released above.
  voices_.clear();
  voiceCount_ = 0;
  if (count < 1) return;
  voices_.assign(static_cast<size_t>(count), SoundVoice{});
  voiceCount_ = count;
  // Without a driver the voice records exist but get no library voice.
  if (driver_ == nullptr) return;
  for (SoundVoice& voice : voices_) {
    voice.handle = snd::AllocateVoice(driver_);
    snd::InitVoice(voice.handle);
  }
}

// Takes effect at the next Startup, which is where the rate is chosen; an open driver keeps its
// rate.
void AudioDevice::SetQuality(int quality) { quality_ = quality; }

void AudioDevice::SetServiceMode(int mode) {
  if (mode != 0 && mode != 1) return;
  snd::SetPreference(snd::kPreferenceFeederInterval, mode == 0 ? kServiceIntervalFast : kServiceIntervalSlow);
  snd::Serve();
}

int AudioDevice::GetQuality() const { return quality_; }

void AudioDevice::AddSearchPath(const char* folder) {
  if (folder == nullptr) return;
  for (const std::string& path : searchPaths_) {
    if (AsciiCompareNoCase(path.c_str(), folder) == 0) return;
  }
  // The folder is later joined to the file name as it stands, so it must end with its own
  // separator: "Sounds/" and "horn.wav" give "Sounds/horn.wav".
  searchPaths_.emplace_back(folder);
}

bool AudioDevice::OpenBank(const BankPath& pathPair, int32_t id) {
  std::string path;
  if (pathPair.folder != nullptr) path += pathPair.folder;
  if (pathPair.file != nullptr) path += pathPair.file;
  // An id can be open only once. FindBankById locks registry_ itself, so the lock must not be held
  // yet.
  if (FindBankById(id) != nullptr || path.empty()) return false;
  auto bank = std::make_shared<SoundBank>();
  // The bank joins the list only after it has opened, so the lookups never return one that failed
  // to open.
  if (!bank->Open(path, id)) return false;
  Lock hold(registry_);
  banks_.push_back(std::move(bank));
  return true;
}

void AudioDevice::CloseBank(int32_t id) {
  // A stream still playing one of the bank's entries is stopped first: its handle is the
  // bank's descriptor, which the close gives back to the system.
  std::vector<AudioStream*> playing;
  {
    Lock hold(registry_);
    for (AudioStream* stream : streams_) {
      // For a bank entry, the second value of the queue's head is the bank id.
      if (stream->queue_[0].IsBankEntry() && stream->queue_[0].second == id) playing.push_back(stream);
    }
  }
  // Stopping waits until the lock is released, which is why the streams were gathered first.
  for (AudioStream* stream : playing) stream->Stop();
  std::shared_ptr<SoundBank> bank;
  {
    Lock hold(registry_);
    const auto it = std::find_if(banks_.begin(), banks_.end(),
                                 [&](const std::shared_ptr<SoundBank>& b) { return b->Id() == id; });
    if (it == banks_.end()) return;
    // This reference keeps the bank alive past the erase, so it can be closed after the lock is
    // gone.
    bank = *it;
    banks_.erase(it);
  }
  bank->Close();
}

void AudioDevice::SetRateFactor(float factor) {
  // The test is written so that NaN fails it and gives 0.001, as do 0 and negative factors; 25
  // gives 10.
  rateFactor_ = factor >= kMinRateFactor ? std::min(factor, kMaxRateFactor) : kMinRateFactor;
}

void AudioDevice::SetEnabled(int flag) { enabled_ = flag; }

int AudioDevice::IsEnabled() const { return enabled_; }

AudioSample* AudioDevice::CreateSample(const SampleSource* source, int32_t mode, int32_t flags) {
  if (!started_ || source == nullptr) return nullptr;
  // The caller owns the sample; the device only lists it. LoadAmbientSample, for one, puts it
  // straight into a unique_ptr.
  auto* sample = new AudioSample(this, source->name, source->entry, source->bankId, mode, flags);
  AddSample(sample);
  return sample;
}

AudioStream* AudioDevice::CreateStream() {
  if (!started_) return nullptr;
  auto* stream = new AudioStream(this);
  Lock hold(registry_);
  streams_.push_back(stream);
  return stream;
}

// Picks a voice for a request: a free one if there is one, otherwise the one with the greatest
// weight above the request's own. Far and low-priority sounds weigh most and go first: priority 0
// at distance 20 weighs 400, priority 3 at distance 40 weighs 1600 / 8 = 200, so the second may
// take the first's voice but not the reverse.
SoundVoice* AudioDevice::AllocateVoice(int32_t priority, float distance, bool reclaimFinished) {
  // A voice's weight: its squared distance scaled down by two to the power of its priority.
  // The powers are exact floats, so a table gives the same quotient as ldexpf without a libm
  // call for every voice on every allocation.
  static constexpr auto kPowersOfTwo = [] {
    std::array<float, 32> powers{};
    float p = 1.0f;
    for (float& e : powers) {
      e = p;
      p *= 2.0f;
    }
    return powers;
  }();
  static_assert(kPowersOfTwo[31] == 2147483648.0f);
  // The mask keeps the index inside the 32 powers, so priority 32 weighs the same as priority 0.
  const auto weightOf = [](int32_t p, float d) { return d * d / kPowersOfTwo[p & 31]; };
  const float request = weightOf(priority, distance);
  SoundVoice* taken = nullptr;
  // Starting from the request's own weight means a voice that matters as much or more is never
  // taken; if all do, the result is null.
  float best = request;
  for (int i = 0; i < voiceCount_; ++i) {
    SoundVoice& voice = voices_[i];
    if (voice.owner == nullptr ||
        (reclaimFinished && voice.owner->Status() == kSampleStopped)) {
      // A free voice ends the search at once and replaces any heavier candidate found before it,
      // so no playing sound is cut off needlessly.
      taken = &voice;
      break;
    }
    const float weight = weightOf(voice.priority, voice.distance);
    if (weight > best) {  // strictly greater: ties keep the earlier voice
      best = weight;
      taken = &voice;
    }
  }
  if (taken != nullptr && taken->owner != nullptr) taken->owner->Release();
  return taken;
}

// Finds or loads the data of a sample. A name takes precedence, and the entry and bank id count
// only when it is empty. Data already held by a listed sample is shared; otherwise a new copy is
// read. Null means nothing was loaded.
SampleData* AudioDevice::LoadSampleData(const std::string& name, int32_t entry, int32_t bankId) {
  if (name.empty() && entry == -1 && bankId == -1) return nullptr;
  std::shared_ptr<SoundBank> bank;
  if (name.empty()) {
    bank = FindBankById(bankId);
    if (bank == nullptr) return nullptr;
  }
  for (AudioSample* sample : samples_) {
    SampleData* data = sample->data_;
    if (data == nullptr) continue;
    const bool same = name.empty()
                          ? sample->name_.empty() && sample->entry_ == entry && sample->bankId_ == bankId
                          : AsciiCompareNoCase(sample->name_.c_str(), name.c_str()) == 0;
    if (same) {
      // Each sharer adds one to the count that started at 1 when the data was read.
      ++data->references;
      return data;
    }
  }
  snd::Block* copy = nullptr;
  if (bank != nullptr) {
    // The sign is checked before the cast, which would turn -1 into a huge index.
    if (entry < 0 || bank->OpenEntry(static_cast<uint32_t>(entry)) != 0) return nullptr;
    copy = snd::ReadFile(BankEntryName(bank->Handle()).c_str());
    // Closed whether or not the read succeeded, so a failed read does not leave the entry open.
    bank->CloseEntry();
  } else {
    const std::string file = HasWavEnding(name) ? name : name + ".wav";
    copy = snd::ReadFile(file.c_str());
    // The name is tried as given first, then under each folder in the order they were added; the
    // first file that reads ends the search.
    for (size_t i = 0; copy == nullptr && i < searchPaths_.size(); ++i) {
      copy = snd::ReadFile((searchPaths_[i] + file).c_str());
    }
  }
  if (copy == nullptr) return nullptr;
  auto* data = new SampleData;
  data->copy = copy;
  data->references = 1;
  return data;
}

// The caller must hold registry_; locking it again here would be a second lock on the same thread.
std::shared_ptr<SoundBank> AudioDevice::FindBankByIdLocked(int32_t id) const {
  for (const auto& bank : banks_) {
    if (bank->Id() == id) return bank;
  }
  return nullptr;
}

// The shared pointer keeps the bank object alive after the lock is gone, even if CloseBank takes
// it off the list meanwhile.
std::shared_ptr<SoundBank> AudioDevice::FindBankById(int32_t id) {
  Lock hold(registry_);
  return FindBankByIdLocked(id);
}

std::shared_ptr<SoundBank> AudioDevice::FindBankByHandle(int handle) {
  Lock hold(registry_);
  for (const auto& bank : banks_) {
    if (bank->Handle() == handle) return bank;
  }
  return nullptr;
}

AudioStream* AudioDevice::FindStreamByHandle(int handle) {
  Lock hold(registry_);
  for (AudioStream* stream : streams_) {
    // A stream without a file has the handle -1, so the sign test stops a search for -1 from
    // matching it.
    if (stream->fileHandle_ >= 0 && stream->fileHandle_ == handle) return stream;
  }
  return nullptr;
}

AudioStream* AudioDevice::FindStreamByName(const char* name) {
  if (name == nullptr) return nullptr;
  Lock hold(registry_);
  for (AudioStream* stream : streams_) {
    if (AsciiCompareNoCase(stream->queue_[0].name.c_str(), name) == 0) return stream;
  }
  return nullptr;
}

void AudioDevice::AddSample(AudioSample* sample) {
  if (std::find(samples_.begin(), samples_.end(), sample) == samples_.end()) samples_.push_back(sample);
}

void AudioDevice::RemoveSample(AudioSample* sample) {
  samples_.erase(std::remove(samples_.begin(), samples_.end(), sample), samples_.end());
}

// Once this returns, OnStreamEnd can no longer reach the stream, because it walks the same list
// under the same lock.
void AudioDevice::RemoveStream(AudioStream* stream) {
  Lock hold(registry_);
  streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

void AudioDevice::OnStreamEnd(snd::Stream* ended) {
  AudioDevice* device = CallbackDevice();
  if (device == nullptr) return;
  Lock hold(device->registry_);
  for (AudioStream* stream : device->streams_) {
    // The null test keeps a null argument from marking every stream that has no library handle.
    if (stream->handle_ != nullptr && stream->handle_ == ended) stream->state_.Set(kStreamEnded);
  }
}

// Unlike FindStreamByName, this passes over streams whose file is not open, so a match always
// gives a usable number.
int AudioDevice::StreamHandleForName(const char* name) {
  if (name == nullptr) return -1;
  Lock hold(registry_);
  for (AudioStream* stream : streams_) {
    if (stream->fileHandle_ >= 0 && AsciiCompareNoCase(stream->queue_[0].name.c_str(), name) == 0) {
      return stream->fileHandle_;
    }
  }
  return -1;
}

bool AudioDevice::StreamSection(int handle, int64_t* offset, int64_t* length) {
  Lock hold(registry_);
  for (AudioStream* stream : streams_) {
    if (stream->fileHandle_ < 0 || stream->fileHandle_ != handle) continue;
    *offset = stream->queue_[0].first;
    *length = stream->queue_[0].second;
    return true;
  }
  return false;
}

bool AudioDevice::CloseStreamFile(int handle) {
  Lock hold(registry_);
  for (AudioStream* stream : streams_) {
    if (stream->fileHandle_ < 0 || stream->fileHandle_ != handle) continue;
    close(stream->fileHandle_);
    // Forgotten at once, because the system may give the same number to the next file opened, and
    // a later lookup would then match this stream.
    stream->fileHandle_ = -1;
    return true;
  }
  return false;
}

size_t AudioDevice::StreamCount() const {
  Lock hold(registry_);
  return streams_.size();
}

size_t AudioDevice::BankCount() const {
  Lock hold(registry_);
  return banks_.size();
}
