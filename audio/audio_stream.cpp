// Streams: the queue of three items, starting each form (named file, bank entry, MPEG file
// section) on the library, and moving on when the library reports the end.
#include "audio/audio_stream.h"

#include <unistd.h>

#include <cstring>

#include "audio/audio_device.h"
#include "audio/sound_bank.h"
#include "platform/audio/audio_layer.h"
#include "platform/os/os_path.h"

namespace {
using Lock = std::lock_guard<std::mutex>;
}  // namespace

AudioStream::AudioStream(AudioDevice* device) : device_(device) {}

// Stop runs while the device still lists the stream, since the file callbacks find a stream's
// descriptor through that list.
AudioStream::~AudioStream() {
  Stop();
  if (device_ != nullptr) device_->RemoveStream(this);
}

void AudioStream::FreeSlots() {
  Lock hold(device_->RegistryLock());
  for (StreamItem& item : queue_) item.Clear();
}

void AudioStream::Open(const StreamItem* items, int count, int append) {
  if (items == nullptr || count < 1 || count > kStreamQueueSize) return;
  if (!append) {
    // Must come before the queue is overwritten: CloseCurrent reads the first item to learn which
    // bank entry to close.
    CloseCurrent();
    {
      Lock hold(device_->RegistryLock());
      for (StreamItem& item : queue_) item.Clear();
      for (int i = 0; i < count; ++i) queue_[i] = items[i];
    }
    Start();
    return;
  }
  int copied = 0;
  {
    Lock hold(device_->RegistryLock());
    // Fills free slots from the front and leaves out what does not fit: with one item queued,
    // appending three takes the first two.
    for (int slot = 0; slot < kStreamQueueSize && copied < count; ++slot) {
      if (queue_[slot].IsFree()) queue_[slot] = items[copied++];
    }
  }
  if (copied > 0 && !IsPlaying()) Start();
}

// An ended stream still counts as playing until Service has handled it, so an append in between
// leaves the start to Service.
bool AudioStream::IsPlaying() { return state_.Get() >= kStreamEnded; }

void AudioStream::Stop() {
  if (handle_ != nullptr) CloseCurrent();
  FreeSlots();
  state_.Set(kStreamIdle);
}

void AudioStream::Pause() { snd::PauseStream(handle_, 1); }

void AudioStream::Resume() { snd::PauseStream(handle_, 0); }

// The end callback only marks the stream; closing the old item and opening the next happen here,
// outside the callback. The old item is closed before the queue moves up, while the first slot
// still describes it.
void AudioStream::Service() {
  if (state_.Get() != kStreamEnded) return;
  CloseCurrent();
  bool idle;
  {
    Lock hold(device_->RegistryLock());
    idle = queue_[1].name.empty() && queue_[1].second == -1;
    if (idle) {
      queue_[0].Clear();
    } else {
      queue_[0] = queue_[1];
      queue_[1] = queue_[2];
      queue_[2].Clear();
    }
  }
  if (idle) {
    state_.Set(kStreamIdle);
  } else {
    // If this item cannot be opened, Start empties the whole queue, so the one behind it is
    // dropped too.
    Start();
  }
}

const char* AudioStream::GetName() {
  if (queue_[0].name.empty()) return nullptr;
  // Start replaces a file section's name with a made-up one, so the real path is returned instead.
  // A bank entry has no name and gives null.
  if (queue_[0].name.compare(0, kVirtualPrefixLength, kVirtualPrefix) == 0) {
    return filePath_.empty() ? nullptr : filePath_.c_str();
  }
  return queue_[0].name.c_str();
}

// The volume is kept for the next Start even when nothing plays. Zero or less on a playing stream
// also clears its queue, so raising the volume later does not bring the sound back.
void AudioStream::SetVolume(float volume) {
  volume_ = volume;
  if (!IsPlaying() || handle_ == nullptr) return;
  if (volume <= 0.0f) {
    Stop();
  } else {
    snd::SetStreamLevels(handle_, volume, volume);
  }
}

// Works on a copy of the first item so the lock is free during OpenStream: the library's open
// callback takes the same lock and would deadlock.
void AudioStream::Start() {
  StreamItem item;
  {
    Lock hold(device_->RegistryLock());
    item = queue_[0];
  }
  std::string name;
  if (item.isFile) {
    if (item.second > 0) {
      {
        Lock hold(device_->RegistryLock());
        if (fileHandle_ >= 0) close(fileHandle_);
        fileHandle_ = -1;
      }
      const int fd = os::OpenDescriptor(item.name.c_str(), "rb");
      if (fd >= 0 && lseek(fd, item.first, SEEK_SET) == item.first) {
        name = MpegSectionName(fd, item.second);
        Lock hold(device_->RegistryLock());
        // Handle and section name are set before OpenStream, because AudioFileOpen looks the
        // handle up by that name.
        fileHandle_ = fd;
        filePath_ = item.name;
        queue_[0].name = name;
      } else if (fd >= 0) {
        close(fd);
      }
    }
  } else if (!item.name.empty()) {
    name = item.name;
  } else if (std::shared_ptr<SoundBank> bank = device_->FindBankById(item.second)) {
    if (item.first >= 0 && bank->OpenEntry(static_cast<uint32_t>(item.first)) == 0) {
      name = BankEntryName(bank->Handle());
    }
  }
  snd::Stream* opened = name.empty() ? nullptr : snd::OpenStream(device_->Driver(), name.c_str());
  if (opened != nullptr) {
    {
      Lock hold(device_->RegistryLock());
      // Stored before the end callback is registered, so that the callback can match the library's
      // stream to this one.
      handle_ = opened;
    }
    snd::RegisterStreamCallback(opened, &AudioDevice::OnStreamEnd);
    snd::StartStream(opened);
    snd::SetStreamLevels(opened, volume_, volume_);
    state_.Set(kStreamPlaying);
    return;
  }
  // Nothing opened: the stream goes idle with an empty queue, its own file and a bank
  // entry it opened given back.
  CloseCurrent();
  FreeSlots();
  state_.Set(kStreamIdle);
}

void AudioStream::CloseCurrent() {
  snd::Stream* open = handle_;
  if (open != nullptr) {
    {
      Lock hold(device_->RegistryLock());
      handle_ = nullptr;
    }
    snd::CloseStream(open);  // no end callback for it runs after this
  }
  StreamItem item;
  {
    Lock hold(device_->RegistryLock());
    // Covers a section file that the library's close callback has not already closed, for instance
    // when OpenStream failed.
    if (fileHandle_ >= 0) close(fileHandle_);
    fileHandle_ = -1;
    item = queue_[0];
  }
  // Only a bank-entry item names a bank: a section's length is no bank id.
  if (item.IsBankEntry()) {
    if (std::shared_ptr<SoundBank> bank = device_->FindBankById(item.second)) bank->CloseEntry();
  }
}
