// SpeechPlayer: connects the speech-event library to the disk and to one audio stream. It
// loads the speech folder (the event file and every bank header), serves the library's
// callbacks, plays each clip as a byte section of its bank's data file and is serviced once a
// frame. In prefetch mode clips are not played: their data files are read through once so
// that the disk cache holds them.
//
// Collaborators: the audio device (the stream), the speech-event library, the configuration
// (the speech folder), the profile ("Announcer Volume", "Commentary Detail") and the game
// (paused).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_stream.h"
#include "audio/speech_events.h"
#include "presentation/ptr_list.h"

class AudioDevice;

class SpeechPlayer {
 public:
  static constexpr size_t kMaxFolder = 127;       // characters of the speech folder
  static constexpr size_t kMaxDataFileName = 39;  // characters of a bank's data file name
  static constexpr int kPendingSegments = SpeechEvents::kMaxSegments;
  static constexpr size_t kPrefetchBlock = 1024;
  static constexpr size_t kPrefetchBlocks = 1024;  // one read: 1 MiB
  static constexpr int kPrefetchRounds = 2;
  // The event file's path under the speech folder.
  static constexpr const char* kEventFile = "eventDat\\events.evt";

  SpeechPlayer() = default;
  ~SpeechPlayer();
  SpeechPlayer(const SpeechPlayer&) = delete;
  SpeechPlayer& operator=(const SpeechPlayer&) = delete;

  // Does nothing once loaded. With a device: the stream at the "Announcer Volume", the
  // configuration's speech folder loaded. 0 when loaded, else `Stop` and 1.
  int Start(AudioDevice* device);
  // Starts the library on the folder's event file and banks; true on success.
  bool Load(const char* folder);
  // Once a frame: the prefetch pump, or the stream serviced and the next sentence played.
  void Service();
  // Silences the speech: the library's queue, the waiting clips and the stream.
  void StopAll();
  // True while the stream plays or clips wait; otherwise whether the library has a sentence
  // ready (which it then keeps prepared for the next PlayNext).
  bool IsPlaying();
  // Only 0..1.
  void SetVolume(float volume);
  void BeginPrefetch();
  void EndPrefetch();
  // The menus' release of speech: everything stopped and the prefetch ended (its name list
  // and buffer freed). The banks stay loaded: nothing would load them again for the rest of
  // the run.
  void UnloadBanks();
  // Destroys the stream and unloads; the player stays marked loaded, so Start does nothing.
  void Stop();
  void Unload();

  bool IsLoaded() const { return loaded_; }
  bool InPrefetch() const { return prefetch_; }
  AudioStream* Stream() const { return stream_.get(); }
  int PrefetchNameCount() const { return names_.Count(); }
  // The first data file waiting to be read in prefetch mode, or null.
  const char* PrefetchName(int i) const;
  int PendingCount() const { return pendingCount_; }
  int BankCount() const { return static_cast<int>(banks_.size()); }
  // The library's number of bank i in scan order (-1 when not registered) and its data file.
  int BankNumber(int i) const { return banks_[i].number; }
  const std::string& DataFileName(int i) const { return banks_[i].dataFile; }
  const std::string& Folder() const { return folder_; }

 private:
  struct BankEntry {
    int16_t number = -1;
    std::string dataFile;
    std::vector<uint8_t> header;
  };

  static void OnPlay(const SpeechEvents::PlaySegment& segment);
  static uint32_t OnClock();
  void Play(const SpeechEvents::PlaySegment& segment);
  // Hands waiting clips to the stream while its queue has room.
  void Feed();
  void Pump();
  void CloseOpenFile();
  void DropFirstName();
  std::string DataFileOf(uint32_t bankNumber) const;

  uint8_t speaking_ = 0;
  uint32_t speakingWord_ = 0;
  bool loaded_ = false;
  std::unique_ptr<AudioStream> stream_;
  bool prefetch_ = false;
  PtrList names_;
  FILE* openFile_ = nullptr;
  std::unique_ptr<uint8_t[]> buffer_;

  std::string folder_;
  std::vector<BankEntry> banks_;
  std::vector<speech::SpeechBankHeader> table_;
  std::vector<uint8_t> eventFile_;
  bool libraryStarted_ = false;

  // The sentence's clips waiting for room in the stream's queue.
  StreamItem pending_[kPendingSegments];
  int pendingFirst_ = 0;
  int pendingCount_ = 0;
  uint32_t clock_ = 0;
};

SpeechPlayer& GetSpeechPlayer();
