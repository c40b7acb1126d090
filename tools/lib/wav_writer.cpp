/*
 * Builds RIFF WAVE images in memory by appending little-endian numbers and four-byte ids to byte
 * vectors. The PCM helpers assemble a format chunk and a data chunk and pass them to
 * WriteWavChunks, which finishes the chunk list first because the outer size is taken from its
 * length.
 */
#include "tools/lib/wav_writer.h"

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutId(std::vector<uint8_t>& out, const std::string& id) {
  for (size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? static_cast<uint8_t>(id[i]) : ' ');
}

}  // namespace

std::vector<uint8_t> WriteWavChunks(const std::vector<WavChunk>& chunks) {
  std::vector<uint8_t> body;
  PutId(body, "WAVE");
  for (const WavChunk& chunk : chunks) {
    PutId(body, chunk.id);
    // A stated size changes only the header; the real body is still written.
    Put32(body, static_cast<uint32_t>(chunk.statedSize >= 0 ? chunk.statedSize : chunk.body.size()));
    body.insert(body.end(), chunk.body.begin(), chunk.body.end());
    // The pad byte is left out of the chunk's own size but counts in the RIFF size: a 3-byte body
    // says 3 and takes 4 bytes.
    if (chunk.body.size() & 1) body.push_back(0);
  }
  std::vector<uint8_t> out;
  PutId(out, "RIFF");
  Put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> WavFormatBody(int format, int channels, int rate, int bits) {
  std::vector<uint8_t> f;
  // Bytes per frame: 2 channels of 16 bits give 4, so 44100 Hz writes 176400 bytes per second.
  const uint32_t align = static_cast<uint32_t>(channels * bits / 8);
  Put16(f, static_cast<uint32_t>(format));
  Put16(f, static_cast<uint32_t>(channels));
  Put32(f, static_cast<uint32_t>(rate));
  Put32(f, static_cast<uint32_t>(rate) * align);
  Put16(f, align);
  Put16(f, static_cast<uint32_t>(bits));
  return f;
}

std::vector<uint8_t> WritePcmWav(int channels, int rate, int bits, const std::vector<uint8_t>& data) {
  return WriteWavChunks({{"fmt ", WavFormatBody(1, channels, rate, bits)}, {"data", data}});
}

std::vector<uint8_t> WritePcmWav16(int channels, int rate, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> data;
  data.reserve(samples.size() * 2);
  for (int16_t s : samples) Put16(data, static_cast<uint16_t>(s));
  return WritePcmWav(channels, rate, 16, data);
}
