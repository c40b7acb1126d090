// Whole-file reads through the game's file callbacks (or the path layer), the blocks they
// fill, and WAV files written for recordings.
#include <cstdio>
#include <cstring>

#include "platform/audio/audio_internal.h"
#include "platform/os/os_path.h"

namespace snd {
namespace {

using Lock = std::lock_guard<std::mutex>;

constexpr int32_t kSeekStart = 0;
constexpr int32_t kSeekEnd = 2;

// Fills a block of `length` bytes from `read`; keeps what came when the source runs short.
template <typename ReadFn>
Block* Fill(size_t length, ReadFn read) {
  if (length == 0 || length > kMaxFileRead) return nullptr;
  auto block = std::make_unique<Block>();
  block->bytes.resize(length);
  size_t got = 0;
  while (got < length) {
    const size_t n = read(block->bytes.data() + got, length - got);
    if (n == 0) break;
    got += n < length - got ? n : length - got;
  }
  if (got == 0) return nullptr;
  block->bytes.resize(got);
  return block.release();
}

Block* ReadThroughCallbacks(const FileCallbacks& cb, const char* name) {
  intptr_t handle = 0;
  if (!cb.open(name, &handle)) return nullptr;
  // The length is learnt by seeking to the end and back: bank entries and stream sections
  // answer with their own length, not the whole file's.
  const int32_t end = cb.seek(handle, 0, kSeekEnd);
  const int32_t start = cb.seek(handle, 0, kSeekStart);
  Block* block = nullptr;
  if (end > 0 && start == 0) {
    block = Fill(static_cast<size_t>(end), [&](uint8_t* to, size_t n) -> size_t {
      return cb.read(handle, to, static_cast<uint32_t>(n));
    });
  }
  cb.close(handle);
  return block;
}

Block* ReadPlainFile(const char* name) {
  FILE* file = os::OpenFile(name, "rb");
  if (!file) return nullptr;
  Block* block = nullptr;
  if (fseeko(file, 0, SEEK_END) == 0) {
    const off_t end = ftello(file);
    if (end > 0 && static_cast<uint64_t>(end) <= kMaxFileRead && fseeko(file, 0, SEEK_SET) == 0) {
      block = Fill(static_cast<size_t>(end), [&](uint8_t* to, size_t n) -> size_t {
        return fread(to, 1, n, file);
      });
    }
  }
  fclose(file);
  return block;
}

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v & 0xFFFF);
  PutLe16(p + 2, v >> 16);
}

}  // namespace

void SetFileCallbacks(const FileCallbacks& callbacks) {
  Lock hold(Lib().lock);
  Lib().callbacks = callbacks;
}

Block* ReadFile(const char* name) {
  if (!name || !*name) return nullptr;
  FileCallbacks cb;
  {
    Lock hold(Lib().lock);
    cb = Lib().callbacks;
  }
  if (cb.open && cb.close && cb.seek && cb.read) return ReadThroughCallbacks(cb, name);
  return ReadPlainFile(name);
}

void FreeBlock(Block* block) {
  if (!block) return;
  Library& lib = Lib();
  Lock hold(lib.lock);
  const uint8_t* start = block->bytes.data();
  const uint8_t* end = start + block->bytes.size();
  bool mixedElsewhere = false;
  for (Driver* driver : lib.drivers) {
    for (Voice& voice : driver->voices) {
      const auto* image = static_cast<const uint8_t*>(voice.imageStart);
      if (!voice.allocated || !image || image < start || image >= end) continue;
      // Still set on a voice: the voice is silenced rather than left reading freed bytes.
      VoiceCommand c;
      c.type = VoiceCommand::kImage;
      c.voice = voice.index;
      voice.control.Apply(c);
      driver->pending.push_back(c);
      voice.imageStart = nullptr;
    }
    mixedElsewhere = mixedElsewhere || driver->device;
  }
  if (!mixedElsewhere) {
    delete block;
    return;
  }
  // A device's mixer may be inside a block that still reads these bytes; they go once every
  // device mixer has taken in the commands queued up to now.
  const uint64_t generation = ++lib.generation;
  for (Driver* driver : lib.drivers) driver->queuedGeneration = generation;
  lib.freedBlocks.push_back({block, generation});
  ReapFreedBlocks(lib);
}

void ReapFreedBlocks(Library& lib) {
  auto& freed = lib.freedBlocks;
  for (size_t i = 0; i < freed.size();) {
    bool safe = true;
    for (const Driver* driver : lib.drivers) {
      if (driver->device && driver->appliedGeneration < freed[i].generation) safe = false;
    }
    if (!safe) {
      ++i;
      continue;
    }
    delete freed[i].block;
    freed[i] = freed.back();
    freed.pop_back();
  }
}

const uint8_t* BlockData(const Block* block) { return block ? block->bytes.data() : nullptr; }
size_t BlockSize(const Block* block) { return block ? block->bytes.size() : 0; }

bool WriteWavFile(const std::string& path, const int16_t* samples, size_t frames, int channels,
                  int rate) {
  if (channels < 1 || channels > 2 || rate < 1) return false;
  const size_t dataBytes = frames * static_cast<size_t>(channels) * 2;
  if (dataBytes > 0xFFFFFFFFu - 36) return false;
  uint8_t header[44];
  std::memcpy(header, "RIFF", 4);
  PutLe32(header + 4, static_cast<uint32_t>(dataBytes + 36));
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe32(header + 16, 16);
  PutLe16(header + 20, 1);  // PCM
  PutLe16(header + 22, static_cast<uint32_t>(channels));
  PutLe32(header + 24, static_cast<uint32_t>(rate));
  PutLe32(header + 28, static_cast<uint32_t>(rate * channels * 2));
  PutLe16(header + 32, static_cast<uint32_t>(channels * 2));
  PutLe16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  PutLe32(header + 40, static_cast<uint32_t>(dataBytes));
  FILE* file = os::OpenFile(path.c_str(), "wb");
  if (!file) return false;
  std::vector<uint8_t> data(dataBytes);
  for (size_t i = 0; i < frames * static_cast<size_t>(channels); ++i) {
    PutLe16(data.data() + 2 * i, static_cast<uint16_t>(samples[i]));
  }
  bool ok = fwrite(header, 1, sizeof header, file) == sizeof header;
  ok = ok && (dataBytes == 0 || fwrite(data.data(), 1, dataBytes, file) == dataBytes);
  return (fclose(file) == 0) && ok;
}

}  // namespace snd
