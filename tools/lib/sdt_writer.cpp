// Sound bank writer.
#include "tools/lib/sdt_writer.h"

#include "engine/util/byte_io.h"

namespace sdt_tools {

namespace {
constexpr size_t kHeaderBytes = 40;
}  // namespace

SdtEntry PcmEntry(int channels, int rate, const std::vector<int16_t>& samples) {
  SdtEntry e;
  ByteWriter w;
  for (int16_t s : samples) w.I16(s);
  e.data = w.Bytes();
  e.rate = static_cast<uint16_t>(rate);
  e.bits = 16;
  e.flags = channels == 2 ? kStereo : 0;
  return e;
}

SdtEntry MpegEntry(const std::vector<uint8_t>& stream, int channels, int rate, uint32_t decodedLength) {
  SdtEntry e;
  e.data = stream;
  e.rate = static_cast<uint16_t>(rate);
  e.bits = 16;
  e.flags = static_cast<uint8_t>(kMpeg | kDecodedLength | (channels == 2 ? kStereo : 0));
  e.decodedLength = decodedLength;
  return e;
}

// Skips the 4-byte count, a 4-byte offset per entry, then the header and data of the entries
// before `index`. With two entries and 100 bytes in the first, entry 0 lies at 4 + 8 = 12 and
// entry 1 at 12 + 40 + 100 = 152. Stated lengths play no part.
size_t EntryHeaderOffset(const std::vector<SdtEntry>& entries, size_t index) {
  size_t at = 4 + 4 * entries.size();
  for (size_t i = 0; i < index && i < entries.size(); ++i) at += kHeaderBytes + entries[i].data.size();
  return at;
}

std::vector<uint8_t> WriteSoundBank(const std::vector<SdtEntry>& entries, int64_t statedCount) {
  ByteWriter w;
  w.U32(static_cast<uint32_t>(statedCount >= 0 ? statedCount : static_cast<int64_t>(entries.size())));
  for (size_t i = 0; i < entries.size(); ++i) {
    // A given offset changes only the directory, not the place where the entry is written.
    const int64_t offset = entries[i].offset >= 0 ? entries[i].offset
                                                   : static_cast<int64_t>(EntryHeaderOffset(entries, i));
    w.U32(static_cast<uint32_t>(offset));
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const SdtEntry& e = entries[i];
    // Only the number in the header changes; the data is still written whole below.
    const int64_t stored = e.statedLength >= 0 ? e.statedLength : static_cast<int64_t>(e.data.size());
    w.U32(static_cast<uint32_t>(i));  // an index the reader does not use
    w.U32(static_cast<uint32_t>(stored));
    // The fields from the index on add up to kHeaderBytes: 4 + 4 + 16 + 2 + 1 + 1 + 4 + 4 + 4 =
    // 40. EntryHeaderOffset relies on that sum, so both have to change together.
    w.Raw(std::vector<uint8_t>(16, 0).data(), 16);
    w.U16(e.rate);
    w.U8(e.bits);
    w.U8(e.flags);
    w.U32(0);
    w.U32(e.decodedLength);
    w.U32(0);
    w.Raw(e.data.data(), e.data.size());
  }
  return w.Bytes();
}

}  // namespace sdt_tools
