// MPEG audio writers for the demo content, tests and benchmarks: Layer II through
// libtwolame, and syntactically valid random Layer I and II frames (Debian has no
// Layer I encoder); and reference decoding through libmpg123's generic decoder.
#pragma once

#include <cstdint>
#include <vector>

namespace mpeg_tools {

enum class ChannelMode { kStereo = 0, kJointStereo = 1, kDualChannel = 2, kMono = 3 };

struct Layer2Options {
  int sampleRate = 44100;  // 32000, 44100, 48000, or 16000, 22050, 24000
  ChannelMode mode = ChannelMode::kStereo;
  int bitRate = 192;  // kbit/s, a rate the standard allows for the sample rate and mode
  bool crc = false;
};

// Encodes interleaved 16-bit PCM (one channel for kMono, else two) into Layer II frames.
// False when libtwolame refuses the settings.
bool EncodeLayer2(const std::vector<int16_t>& pcm, const Layer2Options& options,
                  std::vector<uint8_t>* stream);

struct RandomStreamOptions {
  int layer = 2;                // 1 or 2
  int sampleRate = 44100;       // one of the six rates
  ChannelMode mode = ChannelMode::kStereo;
  int modeExtension = 0;        // joint stereo bound: 4, 8, 12, 16 subbands for 0..3
  int bitRateIndex = 14;        // 1..14
  bool crc = false;
  int frames = 20;
  uint32_t seed = 1;
};

// Random allocations, scale factors and samples in valid frames (codes that the
// standard forbids are never written); scale factors keep the output mostly below
// clipping. Every allocation code and grouping class is reached over enough frames.
std::vector<uint8_t> WriteRandomStream(const RandomStreamOptions& options);

// Decodes a whole stream with libmpg123's generic decoder into interleaved 16-bit PCM.
struct ReferencePcm {
  bool ok = false;
  int sampleRate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
};
ReferencePcm DecodeReference(const std::vector<uint8_t>& stream);

}  // namespace mpeg_tools
