// Fuzzes sound banks: any bytes opened as a bank, then every entry (up to 64) opened and read
// through the library's file callbacks with reads and seeks of sizes drawn from the input.
// A read never reports more than it was asked for; a closed entry stays closed.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/audio_device.h"
#include "audio/audio_files.h"
#include "audio/sound_bank.h"
#include "fuzz/scratch_file.h"

namespace {

class FuzzDevice : public AudioDevice {};

constexpr uint32_t kMaxEntries = 64;
constexpr int kOperations = 48;
constexpr uint32_t kMaxRead = 70000;
constexpr uint64_t kMaxBytesPerEntry = 1u << 20;  // a huge stated length is not read out

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDevice* device = [] {
    auto* d = new FuzzDevice;
    RegisterAudioFileCallbacks(d);
    return d;
  }();
  const std::string path = fuzzing::WriteScratchFile("sound_bank", ".SDT", data, size);
  if (path.empty() || !device->OpenBank({"", path.c_str()}, 1)) return 0;
  std::shared_ptr<SoundBank> bank = device->FindBankById(1);
  uint32_t state = 2166136261u;
  for (size_t i = 0; i < size && i < 64; ++i) state = (state ^ data[i]) * 16777619u;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  std::vector<uint8_t> buffer(kMaxRead);
  const uint32_t entries = std::min(bank->EntryCount(), kMaxEntries);
  for (uint32_t e = 0; e < entries; ++e) {
    if (bank->OpenEntry(e) != 0) continue;
    intptr_t handle = -1;
    if (!AudioFileOpen(BankEntryName(bank->Handle()).c_str(), &handle)) __builtin_trap();
    if (AudioFileSeek(handle, 0, 2) != static_cast<int32_t>(bank->FormLength())) __builtin_trap();
    AudioFileSeek(handle, 0, 0);
    uint64_t served = 0;
    for (int op = 0; op < kOperations && served < kMaxBytesPerEntry; ++op) {
      const uint32_t r = next();
      if (r % 5 == 0) {
        AudioFileSeek(handle, static_cast<int32_t>(next() % 100000) - 50000, static_cast<int32_t>(r % 3));
        continue;
      }
      const uint32_t want = next() % kMaxRead;
      std::fill(buffer.begin(), buffer.begin() + want, 0xA5);
      const uint32_t got = AudioFileRead(handle, buffer.data(), want);
      if (got > want) __builtin_trap();
      served += want;
    }
    AudioFileClose(handle);
    if (bank->CurrentEntry() != -1) __builtin_trap();
  }
  device->CloseBank(1);
  return 0;
}
