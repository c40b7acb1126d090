// The four file callbacks: a stream's own MPEG section, a bank's open entry, or a plain file.
#include "audio/audio_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <climits>

#include "audio/audio_device.h"
#include "audio/sound_bank.h"
#include "platform/audio/audio_layer.h"
#include "platform/os/os_path.h"

namespace {

// Atomic because the library's feeder thread loads the pointer in the callbacks while the game may
// store or clear it.
std::atomic<AudioDevice*>& Served() {
  static std::atomic<AudioDevice*> device{nullptr};
  return device;
}

int AsDescriptor(intptr_t handle) {
  return handle >= 0 && handle <= INT_MAX ? static_cast<int>(handle) : -1;
}

// The shared pointer keeps the bank alive during a callback, even if the device drops it from its
// list meanwhile.
std::shared_ptr<SoundBank> BankFor(int fd) {
  AudioDevice* device = Served().load();
  return device != nullptr && fd >= 0 ? device->FindBankByHandle(fd) : nullptr;
}

bool SectionFor(int fd, int64_t* offset, int64_t* length) {
  AudioDevice* device = Served().load();
  return device != nullptr && fd >= 0 && device->StreamSection(fd, offset, length);
}

}  // namespace

void RegisterAudioFileCallbacks(AudioDevice* device) {
  Served().store(device);
  snd::FileCallbacks callbacks;
  callbacks.open = &AudioFileOpen;
  callbacks.close = &AudioFileClose;
  callbacks.seek = &AudioFileSeek;
  callbacks.read = &AudioFileRead;
  snd::SetFileCallbacks(callbacks);
}

// Clears the pointer only while it still names this device; one registered later stays in service.
void ForgetAudioFileCallbacks(AudioDevice* device) {
  AudioDevice* expected = device;
  Served().compare_exchange_strong(expected, nullptr);
}

AudioDevice* CallbackDevice() { return Served().load(); }

bool AudioFileOpen(const char* name, intptr_t* handle) {
  if (name == nullptr || handle == nullptr) return false;
  if (AudioDevice* device = Served().load()) {
    // A stream's own section, by the name it gave its playing item.
    const int own = device->StreamHandleForName(name);
    if (own >= 0) {
      *handle = own;
      return true;
    }
    // The entry open in a bank.
    const int bankHandle = VirtualNameHandle(name);
    // The number taken from the name counts only if a bank holds that handle now; otherwise the
    // name is opened as a plain file.
    if (bankHandle >= 0 && device->FindBankByHandle(bankHandle) != nullptr) {
      *handle = bankHandle;
      return true;
    }
  }
  const int fd = os::OpenDescriptor(name, "rb");
  if (fd < 0) return false;
  *handle = fd;
  return true;
}

void AudioFileClose(intptr_t handle) {
  const int fd = AsDescriptor(handle);
  if (fd < 0) return;
  AudioDevice* device = Served().load();
  // Only a plain file reaches close() below: a stream closes its own descriptor, and for a bank
  // just the entry is closed.
  if (device != nullptr && device->CloseStreamFile(fd)) return;
  if (std::shared_ptr<SoundBank> bank = BankFor(fd)) {
    bank->CloseEntry();
    return;
  }
  close(fd);
}

// Positions in a section count from its first byte. With base 1000 and length 500, type 0 with
// offset 20 seeks to 1020 and returns 20; type 2 with offset 0 seeks to 1500 and returns 500. A
// failed seek gives -1 for a plain file but 0 for a section.
int32_t AudioFileSeek(intptr_t handle, int32_t offset, int32_t type) {
  const int fd = AsDescriptor(handle);
  if (fd < 0) return -1;
  if (std::shared_ptr<SoundBank> bank = BankFor(fd)) return bank->SeekCallback(offset, type);
  int64_t base = 0, length = 0;
  if (!SectionFor(fd, &base, &length)) {
    const off_t at = lseek(fd, offset, type == 0 ? SEEK_SET : (type == 1 ? SEEK_CUR : SEEK_END));
    return at < 0 || at > INT32_MAX ? -1 : static_cast<int32_t>(at);
  }
  off_t at;
  switch (type) {
    case 0: at = lseek(fd, static_cast<off_t>(base + offset), SEEK_SET); break;
    case 1: at = lseek(fd, offset, SEEK_CUR); break;
    case 2:
      if (offset != 0) return 0;  // only the end itself is honoured
      at = lseek(fd, static_cast<off_t>(base + length), SEEK_SET);
      break;
    default: return 0;
  }
  if (at < 0) return 0;
  const int64_t result = static_cast<int64_t>(at) - base;
  return result < INT32_MIN || result > INT32_MAX ? 0 : static_cast<int32_t>(result);
}

uint32_t AudioFileRead(intptr_t handle, void* buffer, uint32_t bytes) {
  const int fd = AsDescriptor(handle);
  if (fd < 0 || buffer == nullptr) return 0;
  if (std::shared_ptr<SoundBank> bank = BankFor(fd)) return bank->ReadCallback(buffer, bytes);
  // A stream's own section reads no further than its length: the bytes after it belong to
  // whatever else the file holds.
  int64_t base = 0, length = 0;
  if (SectionFor(fd, &base, &length)) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const int64_t left = at < 0 ? 0 : base + length - static_cast<int64_t>(at);
    // With base 1000, length 500 and the file at 1400, 100 bytes are left, so a request for 256 is
    // cut to 100. This test must come before the cut: a negative rest would become a huge count in
    // the cast.
    if (left <= 0) return 0;
    if (bytes > left) bytes = static_cast<uint32_t>(left);
  }
  const ssize_t n = read(fd, buffer, bytes);
  // A read error comes back as 0, the same as end of file.
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}
