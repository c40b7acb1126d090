// Writer of sound banks (".SDT") for the demo installation, the tests and the fuzz seeds:
// PCM and MPEG entries with their 40-byte headers, and the means to write broken banks
// (counts, offsets and lengths that do not fit the file, fields out of range).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sdt_tools {

// Entry flags.
constexpr uint8_t kStereo = 0x01;
constexpr uint8_t kDecodedLength = 0x04;
constexpr uint8_t kMpeg = 0x20;

struct SdtEntry {
  std::vector<uint8_t> data;   // the stored bytes
  uint16_t rate = 22050;
  uint8_t bits = 16;
  uint8_t flags = 0;
  uint32_t decodedLength = 0;  // PCM bytes of an MPEG entry (with kDecodedLength)
  int64_t statedLength = -1;   // the stored length written; -1: the data's size
  int64_t offset = -1;         // the directory's offset for it; -1: where it is written
};

// A 16-bit PCM entry from interleaved samples (one or two channels).
SdtEntry PcmEntry(int channels, int rate, const std::vector<int16_t>& samples);
// An MPEG entry over a whole MPEG audio stream and the PCM bytes it decodes to.
SdtEntry MpegEntry(const std::vector<uint8_t>& stream, int channels, int rate, uint32_t decodedLength);

// The bank: the entry count (`statedCount` when >= 0, else the number of entries), the
// directory, then each entry's header and data in order.
std::vector<uint8_t> WriteSoundBank(const std::vector<SdtEntry>& entries, int64_t statedCount = -1);

// Where entry `index`'s header lies in a bank that WriteSoundBank wrote.
size_t EntryHeaderOffset(const std::vector<SdtEntry>& entries, size_t index);

}  // namespace sdt_tools
