// Sound: the game's sound manager. It opens the audio device, owns the music, pit, effects
// and event streams, keeps the music playlist and its fades, starts the track's ambient
// sounds, drives every car's sounds once a frame and services the commentary's speech
// player (docs/audio-sound-manager.md).
//
// Collaborators: the audio device, the ambient set, every car's VehicleSounds (through
// DynMan), the speech player, the configuration (the "sound=" switch, SOUNDDIR, MUSICDIR),
// the profile ("Maximum Effects", "Music Volume"), the game (paused), the replay (mode and
// playback command), the Options bridge (monitor mode), VidMan (frame time, track scene)
// and the camera manager (the main view).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class AudioDevice;
class AudioStream;
struct StreamItem;

class Sound {
 public:
  static constexpr int kEventSounds = 9;
  static constexpr int32_t kMusicBankId = 100;
  static constexpr int kBankRotation = 4;
  static constexpr float kDefaultFadeRate = 100.0f;
  static constexpr float kFadeInStart = 0.01f;
  // The track the playlist always puts first (any file whose path contains it).
  static constexpr const char* kOpeningTitle = "vortrek_theme";
  static constexpr const char* kMusicBankFile = "musicHD.SDT";
  static constexpr const char* kPitSounds = "Pit\\pitSounds.mp3";
  static constexpr const char* kEventSoundFiles[kEventSounds] = {
      "options\\welcome.wav",      "options\\playerJoined.wav", "options\\playerLeft.wav",
      "options\\playerKicked.wav", "options\\chatMessageIn.wav", "ambient\\thunder_1.wav",
      "ambient\\thunder_2.wav",    "ambient\\thunder_3.wav",    "ambient\\jets.wav"};
  enum FadeMode : int32_t { kFadeNone = 0, kFadeIn = 1, kFadeOut = 2 };

  Sound() = default;
  ~Sound();
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // Always 0: a game without sound runs silent.
  int Enter();
  void Setup();
  void Init();
  void Restart();
  void Update();
  void Post();
  void Exit();

  // --- Music ------------------------------------------------------------------------------
  // A named file repeating (".djs" plays as an MPEG section over the whole file), or with a
  // null name the playlist (or the music bank's rotation).
  void PlayMusicFile(const char* name);
  void StopMusic();
  bool IsMusicPlaying();
  void PauseMusic();
  void ResumeMusic();
  void SetMusicVolume(float volume);
  void FadeInMusic(float seconds, const char* name);
  void FadeOutMusic(float seconds);
  // The fade's step, the next track when one has ended, the stream's service; dt <= 0 means
  // the frame time.
  void ServiceMusic(double dt);
  void BuildMusicList();

  // --- Wrappers ---------------------------------------------------------------------------
  void PauseAllSounds();
  void PauseSampleSounds();
  void ResumeAllSounds();
  void StopAllSounds();
  void SetServiceMode(int mode);
  void SetPlaybackRateScale(float factor);
  // Event sound 0..8 of the table under SOUNDDIR at a volume of 0..1; others do nothing.
  void PlayEventSound(int number, float volume);
  void PlaySoundFile(const char* name, float volume);

  // --- State (tests, the shell) -----------------------------------------------------------
  AudioDevice* GetDevice() const { return device_; }
  bool IsEnabled() const { return enabled_ != 0; }
  const std::vector<std::string>& GetPlaylist() const { return playlist_; }
  int GetPlaylistCursor() const { return cursor_; }
  bool IsMusicOn() const { return musicOn_ != 0; }
  int GetFadeMode() const { return fadeMode_; }
  float GetFadeRate() const { return fadeRate_; }
  const std::string& GetMusicFile() const { return musicFile_; }
  int GetBankRotationIndex() const { return bankRotation_; }
  AudioStream* GetMusicStream() const { return music_; }
  AudioStream* GetPitStream() const { return pit_; }
  AudioStream* GetEffectsStream() const { return effects_; }
  AudioStream* GetEventStream() const { return events_; }
  // The last event sound asked for and its volume (-1 before any), whether heard or not.
  int GetLastEventSound() const { return lastEventSound_; }
  float GetLastEventVolume() const { return lastEventVolume_; }
  // The number of frames whose cars, device and ambient objects were updated.
  long GetWorldUpdateCount() const { return worldUpdates_; }

 private:
  void CloseDevice();
  StreamItem MusicItem(const std::string& path) const;
  bool NextMusicItem(StreamItem* item);
  void DestroyStream(AudioStream** stream);
  float MusicVolume() const;

  uint8_t enabled_ = 1;
  std::vector<std::string> playlist_;
  int cursor_ = 0;
  int32_t musicOn_ = 0;
  int32_t fadeMode_ = kFadeNone;
  float fadeRate_ = kDefaultFadeRate;
  std::string musicFile_;

  AudioDevice* device_ = nullptr;
  AudioStream* music_ = nullptr;
  AudioStream* pit_ = nullptr;
  AudioStream* effects_ = nullptr;
  AudioStream* events_ = nullptr;
  int bankRotation_ = 0;
  bool firstTrack_ = true;

  int lastEventSound_ = -1;
  float lastEventVolume_ = 0.0f;
  long worldUpdates_ = 0;
};

Sound& GetSound();

// The device the game's sounds play on: the Sound manager's, null when the game is silent.
AudioDevice* GetSoundDevice();
// Tests hand their own device to the car and ambient sounds (null: the manager's again).
void SetSoundDeviceOverride(AudioDevice* device);
