// Writer of RIFF WAVE images for the demo installation, the tests and the fuzz seeds: the
// usual "fmt " + "data" layout, or any list of chunks for images laid out otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WavChunk {
  std::string id;              // four characters
  std::vector<uint8_t> body;   // an odd-sized body is followed by one pad byte
  int64_t statedSize = -1;     // the size written in the chunk header; -1: the body's size
};

// "RIFF", the size of what follows, "WAVE", then the chunks in the order given.
std::vector<uint8_t> WriteWavChunks(const std::vector<WavChunk>& chunks);

// A 16-byte "fmt " body.
std::vector<uint8_t> WavFormatBody(int format, int channels, int rate, int bits);

// A PCM image: `data` holds the frames as stored (8-bit unsigned, 16-bit little-endian).
std::vector<uint8_t> WritePcmWav(int channels, int rate, int bits, const std::vector<uint8_t>& data);
// A 16-bit PCM image from interleaved samples.
std::vector<uint8_t> WritePcmWav16(int channels, int rate, const std::vector<int16_t>& samples);
