// RIFF WAVE images read chunk by chunk, every size checked against the bytes there.
#include <cstring>

#include "platform/audio/audio_layer.h"
#include "platform/audio/pcm_image.h"

namespace snd {
namespace {

constexpr size_t kRiffHeaderBytes = 12;  // "RIFF", size, "WAVE"
constexpr size_t kChunkHeaderBytes = 8;  // id, size
constexpr size_t kFmtMinBytes = 16;
constexpr uint16_t kFormatPcm = 1;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

bool GetWavInfo(const void* image, size_t size, WavInfo* info) {
  if (!image || !info || size < kRiffHeaderBytes) return false;
  const auto* bytes = static_cast<const uint8_t*>(image);
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return false;
  // The RIFF size is not trusted: the chunks are walked up to the image's own end.
  WavInfo found;
  bool haveFormat = false, haveData = false;
  size_t at = kRiffHeaderBytes;
  while (size - at >= kChunkHeaderBytes && !(haveFormat && haveData)) {
    const uint8_t* chunk = bytes + at;
    const uint32_t chunkSize = Le32(chunk + 4);
    const size_t body = at + kChunkHeaderBytes;
    const size_t available = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
      if (chunkSize < kFmtMinBytes || available < kFmtMinBytes) return false;
      const uint8_t* f = bytes + body;
      found.format = Le16(f);
      found.channels = Le16(f + 2);
      found.rate = Le32(f + 4);
      found.blockAlign = Le16(f + 12);
      found.bits = Le16(f + 14);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
      found.dataOffset = body;
      found.dataLength = static_cast<uint32_t>(chunkSize <= available ? chunkSize : available);
      haveData = true;
    }
    if (chunkSize >= available) break;  // the last chunk (or one cut short) ends the walk
    at = body + chunkSize + (chunkSize & 1u);  // odd sizes are padded to a word
  }
  if (!haveFormat || !haveData) return false;
  *info = found;
  return true;
}

bool GetWavInfo(const Block* block, WavInfo* info) {
  return GetWavInfo(BlockData(block), BlockSize(block), info);
}

bool ReadPcmImage(const void* image, size_t size, PcmImage* out) {
  WavInfo info;
  if (!GetWavInfo(image, size, &info)) return false;
  if (info.format != kFormatPcm || (info.bits != 8 && info.bits != 16)) return false;
  if (info.channels != 1 && info.channels != 2) return false;
  if (info.rate < 1) return false;
  PcmImage pcm;
  pcm.data = static_cast<const uint8_t*>(image) + info.dataOffset;
  pcm.channels = info.channels;
  pcm.bits = info.bits;
  pcm.rate = info.rate;
  // The frame layout follows from channels and bits; a block align that disagrees is ignored.
  pcm.frames = info.dataLength / pcm.FrameBytes();
  if (pcm.frames == 0) return false;
  *out = pcm;
  return true;
}

}  // namespace snd
