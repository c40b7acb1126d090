// Sound: the lifecycle of the game's sound, the music playlist and its fades, and the
// wrappers the shell, the video manager, replay and networking call.
#include "audio/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/ambient_sound.h"
#include "audio/audio_device.h"
#include "audio/audio_stream.h"
#include "audio/speech_player.h"
#include "audio/vehicle_sounds.h"
#include "engine/core/engine_core.h"
#include "engine/util/ascii.h"
#include "engine/util/dir_list.h"
#include "frontend/toolkit/options.h"
#include "net/netcomm.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "presentation/camera_manager.h"
#include "replay/replay.h"
#include "shell/call_log.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/random.h"
#include "shell/trace_log.h"
#include "shell/vidman.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kDeviceKind = 1;
constexpr int kQuality44100 = 2;
constexpr float kFullVolume = 1.0f;
// Entries of the music bank in the order NextMusicItem walks them: successive picks give 0, 2, 3,
// 1 and then 0 again.
constexpr int kBankOrder[Sound::kBankRotation] = {0, 2, 3, 1};
// The visibility group of the objects drawn only while the world's sound runs.
constexpr uint32_t kSoundVisGroup = 0x20;
constexpr const char* kMusicPatterns[] = {"*.wav", "*.mp3", "*.djs"};

// Null means no override, so GetSoundDevice falls back to the manager's own device.
AudioDevice* g_deviceOverride = nullptr;

bool ContainsNoCase(const std::string& text, const char* part) {
  std::string a = text, b = part;
  for (char& c : a) c = AsciiUpper(c);
  for (char& c : b) c = AsciiUpper(c);
  return a.find(b) != std::string::npos;
}

bool IsSectionFile(const std::string& path) { return ContainsNoCase(path, ".djs"); }

// The car's state the sounds follow: its pose, motion and engine.
void FeedVehicleSounds(Vehicle& car) {
  // Update calls this right before the car's own sound update, so that update works from the
  // current pose and engine values.
  VehicleSounds& sounds = car.GetSounds();
  sounds.SetPose(car.GetPosition(), car.GetOrientation(), car.GetVelocity());
  sounds.SetEngineState(car.GetEngineSpeed(), car.GetThrottle());
}

}  // namespace

Sound& GetSound() {
  static Sound manager;
  return manager;
}

// An override reaches only callers of this function. Sound's own playback methods use device_
// directly and ignore it.
AudioDevice* GetSoundDevice() { return g_deviceOverride != nullptr ? g_deviceOverride : GetSound().GetDevice(); }

void SetSoundDeviceOverride(AudioDevice* device) { g_deviceOverride = device; }

Sound::~Sound() {
  // The streams are the device's; at program exit the device may already be gone.
  music_ = pit_ = effects_ = events_ = nullptr;
  device_ = nullptr;
}

float Sound::MusicVolume() const { return GetPlayerFile().sound.musicVolume.Get(); }

// ---------------------------------------------------------------------------------------
// Lifecycle

int Sound::Enter() {
  TRACE(2, "Entered Sound::Enter()");
  // Closing first makes a repeated Enter possible and leaves device_ null for every early return
  // below. That null is how the other methods know the game is silent, since the return value is 0
  // either way.
  CloseDevice();
  enabled_ = GetConfig().GetSoundEnabled() ? 1 : 0;
  // A dedicated server has nobody to hear it: it runs silent, as with "sound=off", and its
  // idle loop carries no mixing thread.
  if (GetNetComm().IsDedicatedServer()) {
    TRACE(2, "Sound: a dedicated server runs silent");
    enabled_ = 0;
  }
  if (!enabled_) return 0;
  AudioDevice* device = CreateAudioDevice(kDeviceKind);
  if (device == nullptr) return 0;
  device->SetQuality(kQuality44100);
  // The output layer needs no window.
  if (device->Startup(nullptr) != 0) {
    TRACE(1, "No sound driver: the game runs silent");
    return 0;
  }
  // The member is set only after Startup succeeded, and before BuildMusicList, which opens the
  // fallback bank through it. The music and event streams are not made here but on their first
  // use.
  device_ = device;
  device_->SetMasterVolume(kFullVolume);
  device_->SetVoiceCount(GetPlayerFile().sound.maximumEffects.Get());
  BuildMusicList();
  pit_ = device_->CreateStream();
  effects_ = device_->CreateStream();
  GetSpeechPlayer().Start(device_);
  return 0;
}

void Sound::Setup() { TRACE(2, "Entered Sound::Setup()"); }

void Sound::Init() {
  TRACE(2, "Entered Sound::Init()");
  GetAmbientSet().LoadFromScene(GetVidMan().GetTrackScene(), GetSoundDevice());
}

void Sound::Restart() {
  TRACE(2, "Entered Sound::Restart()");
  StopMusic();
  GetAmbientSet().ResetTimer();
  GetSpeechPlayer().StopAll();
}

void Sound::Update() {
  Replay& replay = GetReplay();
  const bool replayRunning = replay.IsPlayingBack() && replay.GetPlaybackCommand() != Replay::kCommandStop;
  // The world sounds while a replay is running or, outside playback, while the game is not paused.
  // A replay held at the stop command meets neither condition.
  if (replayRunning || (!replay.IsPlayingBack() && !GetGame().IsPaused())) {
    DynMan& dynman = GetDynMan();
    for (int i = 0; i < dynman.GetVehicleCount(); ++i) {
      VehicleSlot* slot = dynman.GetSlot(i);
      if (slot == nullptr) continue;
      Vehicle& car = slot->GetVehicle();
      FeedVehicleSounds(car);
      car.GetSounds().Update();
    }
    // The device comes after the car loop, so it sees every car's state for this frame.
    if (device_ != nullptr) device_->Update();
    EngineCore::SetVisGroupMask(kSoundVisGroup, 1);
    GetAmbientSet().Update(GetVidMan().GetFrameTime(), GetCameraManager().GetMainView());
    ++worldUpdates_;
  }
  // Speech is serviced even when the world is paused, because this stands outside the block above.
  GetSpeechPlayer().Service();
  if (replayRunning) return;
  // The pit sound repeats by being opened again whenever its stream has run out. A changed music
  // volume therefore reaches it only at the next reopening.
  if (GetOptions().IsMonitorMode() && pit_ != nullptr && !pit_->IsPlaying()) {
    const StreamItem item = StreamItem::File(std::string(GetConfig().GetSoundDir()) + kPitSounds);
    pit_->Open(&item, 1, 0);
    pit_->SetVolume(MusicVolume());
  }
}

void Sound::Post() {
  TRACE(2, "Entered Sound::Post()");
  if (device_ != nullptr) device_->SetEnvironment(0, 0.0f, 0.0f);
  GetAmbientSet().Clear();
  GetSpeechPlayer().StopAll();
  StopAllSounds();
}

void Sound::Exit() {
  TRACE(2, "Entered Sound::Exit()");
  // The speech player was started on this device, so it has to stop before CloseDevice shuts the
  // device down.
  GetSpeechPlayer().Stop();
  StopMusic();
  CloseDevice();
}

void Sound::DestroyStream(AudioStream** stream) {
  // Deleting null does nothing, so streams that were never created and repeated calls are both
  // fine. Taking the pointer's address lets the member itself be cleared.
  delete *stream;
  *stream = nullptr;
}

void Sound::CloseDevice() {
  // The streams belong to the device and must go before its Shutdown.
  DestroyStream(&music_);
  DestroyStream(&pit_);
  DestroyStream(&effects_);
  DestroyStream(&events_);
  if (device_ != nullptr) device_->Shutdown();
  device_ = nullptr;
  musicOn_ = 0;
  fadeMode_ = kFadeNone;
}

// ---------------------------------------------------------------------------------------
// Music

void Sound::BuildMusicList() {
  playlist_.clear();
  cursor_ = 0;
  firstTrack_ = true;
  const std::string folder = GetConfig().GetMusicDir();
  std::vector<std::string> found;
  DirList list;
  for (const char* pattern : kMusicPatterns) {
    list.Scan(pattern, false, folder.empty() ? "." : folder.c_str(), true);
    for (bool more = list.First(); more; more = list.Next()) {
      // Folder and name are joined as they are, so a configured music folder has to end with its
      // own separator.
      if (list.GetFileName() != nullptr) found.push_back(folder + list.GetFileName());
    }
  }
  // With no files found the playlist stays empty, and that is what makes NextMusicItem draw from
  // the bank opened here.
  if (found.empty()) {
    if (device_ != nullptr) device_->OpenBank({folder.c_str(), kMusicBankFile}, kMusicBankId);
    return;
  }
  std::string title;
  // Only the first match is held out of the shuffle, to be put back at the front; further matches
  // are shuffled like any other track.
  auto first = std::find_if(found.begin(), found.end(),
                            [](const std::string& path) { return ContainsNoCase(path, kOpeningTitle); });
  if (first != found.end()) {
    title = *first;
    found.erase(first);
  }
  // The shuffle takes the entry nearest to count x r, so its picks are not quite even.
  std::vector<std::string> shuffled;
  while (!found.empty()) {
    const int count = static_cast<int>(found.size());
    int i = static_cast<int>(std::lround(count * GetRandom().NextUniform()));
    // Rounding can yield count itself, one past the end. With 4 files, r = 0.1 gives 0, r = 0.5
    // gives 2, and r = 0.9 rounds to 4 and is brought back to 3.
    i = std::clamp(i, 0, count - 1);
    shuffled.push_back(found[i]);
    found.erase(found.begin() + i);
  }
  if (!title.empty()) shuffled.insert(shuffled.begin(), title);
  playlist_ = std::move(shuffled);
}

StreamItem Sound::MusicItem(const std::string& path) const {
  if (IsSectionFile(path)) {
    os::FileInfo info;
    // A section carries its length as a 32-bit value, hence the upper limit. A missing, empty or
    // larger file is passed on as a plain file item instead.
    if (os::GetFileInfo(path.c_str(), &info) && !info.isDirectory && info.size > 0 && info.size <= INT32_MAX) {
      return StreamItem::Section(path, 0, static_cast<int32_t>(info.size));
    }
  }
  return StreamItem::File(path);
}

void Sound::PlayMusicFile(const char* name) {
  if (device_ == nullptr) return;
  if (music_ == nullptr) {
    music_ = device_->CreateStream();
    if (music_ == nullptr) return;
    music_->SetVolume(MusicVolume());
  }
  // A null name opens nothing here: it clears the fixed file, so ServiceMusic moves to the
  // playlist or bank once the stream is no longer playing. A given name is remembered and repeats
  // until replaced.
  if (name == nullptr) {
    musicFile_.clear();
  } else {
    if (music_->IsPlaying()) music_->Stop();
    const StreamItem item = MusicItem(name);
    music_->Open(&item, 1, 0);
    musicFile_ = name;
  }
  musicOn_ = 1;
  fadeMode_ = kFadeNone;
  music_->SetVolume(MusicVolume());
}

void Sound::StopMusic() {
  if (music_ != nullptr) music_->Stop();
  // Without this, ServiceMusic would find the stream idle and open the next track.
  musicOn_ = 0;
}

bool Sound::IsMusicPlaying() { return music_ != nullptr && music_->IsPlaying(); }

void Sound::PauseMusic() {
  if (IsMusicPlaying()) music_->Pause();
}

void Sound::ResumeMusic() {
  if (music_ != nullptr) music_->Resume();
}

void Sound::SetMusicVolume(float volume) {
  if (music_ != nullptr) music_->SetVolume(volume);
}

void Sound::FadeInMusic(float seconds, const char* name) {
  if (music_ == nullptr) return;
  // This must precede the fade setup below, since PlayMusicFile sets musicOn_, cancels any fade
  // and restores the full volume.
  if (name != nullptr) PlayMusicFile(name);
  if (!musicOn_) return;
  const float target = MusicVolume();
  // Without a music volume the stream stays silent: a start of 0.01 would let the service
  // choose tracks nobody hears.
  if (!(target > 0.0f)) {
    music_->SetVolume(target);
    return;
  }
  music_->SetVolume(kFadeInStart);
  fadeMode_ = kFadeIn;
  // The rate is volume per second: a target of 0.8 over 4 seconds gives 0.2. A zero or negative
  // time uses the target itself, a fade of about one second.
  fadeRate_ = seconds > 0.0f ? target / seconds : target;
}

void Sound::FadeOutMusic(float seconds) {
  if (!musicOn_ || music_ == nullptr || !(music_->Volume() >= 0.0f)) return;
  fadeMode_ = kFadeOut;
  // The fade starts from the present volume, so a fade-in interrupted at 0.4 and faded out over 2
  // seconds falls by 0.2 per second.
  fadeRate_ = seconds > 0.0f ? music_->Volume() / seconds : MusicVolume();
}

bool Sound::NextMusicItem(StreamItem* item) {
  if (!musicFile_.empty()) {
    *item = MusicItem(musicFile_);
    return true;
  }
  if (playlist_.empty()) {
    *item = StreamItem::BankEntry(kBankOrder[bankRotation_], kMusicBankId);
    bankRotation_ = (bankRotation_ + 1) % kBankRotation;
    return true;
  }
  // The first pick must not advance the cursor, or the opening title at index 0 would be skipped.
  // Three tracks then play as 0, 1, 2, 0.
  if (firstTrack_) {
    firstTrack_ = false;
    cursor_ = 0;
  } else {
    cursor_ = (cursor_ + 1) % static_cast<int>(playlist_.size());
  }
  *item = MusicItem(playlist_[cursor_]);
  return true;
}

void Sound::ServiceMusic(double dt) {
  if (!musicOn_ || music_ == nullptr) return;
  if (dt <= 0.0) dt = GetVidMan().GetFrameTime();
  const float volume = music_->Volume();
  // At volume zero neither fades nor track changes happen. A finished fade-out thus leaves
  // musicOn_ set, but no new track opens until the volume is raised.
  if (volume > 0.0f) {
    if (music_->IsPlaying()) {
      float v = volume;
      const float step = static_cast<float>(dt) * fadeRate_;
      if (fadeMode_ == kFadeIn) {
        v = volume + step;
        // The player's volume is read afresh at each step, so a setting changed during the fade
        // moves its end point too.
        if (v >= MusicVolume()) {
          v = MusicVolume();
          fadeMode_ = kFadeNone;
        }
      } else if (fadeMode_ == kFadeOut) {
        v = volume - step;
        if (v <= 0.0f) {
          v = 0.0f;
          fadeMode_ = kFadeNone;
        }
      }
      music_->SetVolume(v);
    } else {
      StreamItem item;
      if (NextMusicItem(&item)) music_->Open(&item, 1, 0);
    }
  }
  // The stream is serviced on every call that gets this far, even at volume zero.
  music_->Service();
}

// ---------------------------------------------------------------------------------------
// Wrappers

void Sound::PauseAllSounds() {
  // In a silent game device_ is null, which turns this and the wrappers below into no-ops.
  if (device_ != nullptr) device_->PauseAll();
}

void Sound::PauseSampleSounds() {
  if (device_ != nullptr) device_->PauseSamples();
}

void Sound::ResumeAllSounds() {
  if (device_ != nullptr) device_->ResumeAll();
}

void Sound::StopAllSounds() {
  if (device_ != nullptr) device_->StopAll();
}

void Sound::SetServiceMode(int mode) {
  if (device_ != nullptr) device_->SetServiceMode(mode);
}

void Sound::SetPlaybackRateScale(float factor) {
  if (device_ != nullptr) device_->SetRateFactor(factor);
}

void Sound::PlayEventSound(int number, float volume) {
  LogCall("Sound::PlayEventSound");
  // The request is recorded before any check, so it is kept even when the number is out of range
  // or the game is silent.
  lastEventSound_ = number;
  lastEventVolume_ = volume;
  if (number < 0 || number >= kEventSounds || device_ == nullptr) return;
  // All event sounds share this one stream, created at the first event and kept until CloseDevice.
  if (events_ == nullptr) events_ = device_->CreateStream();
  if (events_ == nullptr) return;
  char path[512];
  std::snprintf(path, sizeof path, "%s%s", GetConfig().GetSoundDir(), kEventSoundFiles[number]);
  const StreamItem item = StreamItem::File(path);
  events_->SetVolume(volume);
  events_->Open(&item, 1, 0);
}

void Sound::PlaySoundFile(const char* name, float volume) {
  // Enter creates this stream only once the device has started, so the null test also covers the
  // silent game.
  if (effects_ == nullptr || name == nullptr) return;
  const StreamItem item = StreamItem::File(name);
  effects_->SetVolume(volume);
  effects_->Open(&item, 1, 0);
}
