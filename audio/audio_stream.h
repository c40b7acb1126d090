// A longer sound played from disk while it is read (music, pit ambience, menu and event
// sounds), with a queue of up to three items played one after the other. Made by the device,
// owned by whoever asked.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace snd {
struct Stream;
}

class AudioDevice;

// A queue entry in one of three forms: a named file (name, -1, -1), a bank entry ("", entry
// index, bank id) or an MPEG file section (path, byte offset, byte length > 0, isFile).
struct StreamItem {
  std::string name;
  int32_t first = -1;
  int32_t second = -1;
  bool isFile = false;

  static StreamItem File(const std::string& path) { return {path, -1, -1, false}; }
  static StreamItem BankEntry(int32_t entry, int32_t bankId) { return {"", entry, bankId, false}; }
  static StreamItem Section(const std::string& path, int32_t offset, int32_t length) {
    return {path, offset, length, true};
  }
  bool IsFree() const { return name.empty() && first == -1 && second == -1 && !isFile; }
  void Clear() { *this = StreamItem{}; }
  bool IsBankEntry() const { return name.empty() && !isFile && first >= 0; }
};

// A value read and written under its own mutex (the end callback sets it on the library's
// feeder thread). Get returns -1 and Set false when the lock cannot be taken, which a
// standard mutex never reports.
class LockedState {
 public:
  int Get() const {
    std::lock_guard<std::mutex> hold(lock_);
    return value_;
  }
  bool Set(int value) {
    std::lock_guard<std::mutex> hold(lock_);
    value_ = value;
    return true;
  }

 private:
  mutable std::mutex lock_;
  int value_ = 0;
};

// Stream states.
inline constexpr int kStreamIdle = 0;
inline constexpr int kStreamEnded = 1;
inline constexpr int kStreamPlaying = 2;
inline constexpr int kStreamQueueSize = 3;

class AudioStream {
 public:
  explicit AudioStream(AudioDevice* device);
  virtual ~AudioStream();
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  // count 1..3 items: replace the queue and play (append 0), or fill free slots (append set).
  virtual void Open(const StreamItem* items, int count, int append);
  // True while playing and from the end until the next Service.
  virtual bool IsPlaying();
  virtual void Stop();
  virtual void Pause();
  virtual void Resume();
  // Moves the queue on once its item has ended (once a frame, from the device's Update).
  virtual void Service();
  // The item playing: its file path for a virtual name, else its name; null when none.
  virtual const char* GetName();
  // v <= 0 stops a playing stream.
  virtual void SetVolume(float volume);

  float Volume() const { return volume_; }
  int State() const { return state_.Get(); }
  const StreamItem& Item(int slot) const { return queue_[slot]; }
  snd::Stream* Handle() const { return handle_; }
  int FileHandle() const { return fileHandle_; }

 private:
  friend class AudioDevice;

  void Start();
  void CloseCurrent();
  void FreeSlots();

  float volume_ = 1.0f;
  AudioDevice* device_ = nullptr;
  // The library's stream, the queue and the stream's own file change on the game thread
  // under the device's registry lock: the file callbacks read them on the feeder thread.
  snd::Stream* handle_ = nullptr;
  StreamItem queue_[kStreamQueueSize];
  LockedState state_;
  int fileHandle_ = -1;
  std::string filePath_;
};
