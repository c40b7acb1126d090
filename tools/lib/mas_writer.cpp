// MAS archive writer: header, 256-byte directory entries, then the data of each entry.
#include "tools/lib/mas_writer.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "engine/util/byte_io.h"
#include "platform/os/os_path.h"

namespace {

// Collects named payloads and lays them out as one archive in memory. The Add methods only store
// entries; compression, offsets and sizes are worked out in Build, which WriteFile calls before it
// opens the output. Optional overrides on an entry replace single directory fields, so an archive
// can be made whose directory disagrees with its data.
constexpr uint8_t kCompressedFlag = 0x10;
// Fills the entry up to 256 bytes: 4 of flags, four 32-bit fields and 236 of name.
constexpr size_t kEntryNameSize = 236;

// The buffer starts at zlib's worst-case size and is cut to the length compress2 reports. A
// failure gives an empty vector, which Build stores as an entry without data.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& payload, int level) {
  uLongf size = compressBound(static_cast<uLong>(payload.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, payload.data(), static_cast<uLong>(payload.size()), level) != Z_OK) {
    return std::vector<uint8_t>();
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

MasWriter::MasWriter(const char* magic) { std::strncpy(magic_, magic, sizeof(magic_) - 1); }

MasWriter::Entry& MasWriter::AddPlain(const std::string& name, const std::vector<uint8_t>& payload) {
  Entry e;
  e.name = name;
  e.payload = payload;
  entries_.push_back(std::move(e));
  return entries_.back();
}

MasWriter::Entry& MasWriter::AddPlain(const std::string& name, const std::string& payload) {
  return AddPlain(name, Bytes(payload));
}

MasWriter::Entry& MasWriter::AddCompressed(const std::string& name, const std::vector<uint8_t>& payload, int level) {
  Entry& e = AddPlain(name, payload);
  e.compressed = true;
  e.level = level;
  return e;
}

MasWriter::Entry& MasWriter::AddCompressed(const std::string& name, const std::string& payload, int level) {
  return AddCompressed(name, Bytes(payload), level);
}

std::vector<uint8_t> MasWriter::Build() const {
  std::vector<std::vector<uint8_t>> stored;
  stored.reserve(entries_.size());
  for (const Entry& e : entries_) {
    std::vector<uint8_t> data = e.compressed ? Deflate(e.payload, e.level) : e.payload;
    // Cuts the data after compression, so the directory's stored size and later offsets follow the
    // shortened length while the unpacked size stays that of the payload.
    if (e.keepStoredBytes && *e.keepStoredBytes < data.size()) data.resize(*e.keepStoredBytes);
    stored.push_back(std::move(data));
  }

  ByteWriter w;
  w.Raw(magic_, sizeof(magic_));
  w.U32(flags_);
  w.U32(countOverride_ ? *countOverride_ : static_cast<uint32_t>(entries_.size()));
  w.U32(reserved_);
  // Offsets count from the start of the data area, not of the file: stored sizes 100 and 40 give 0
  // and 100. An override changes only the written field, not this running sum.
  uint32_t offset = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    const uint32_t storedSize = static_cast<uint32_t>(stored[i].size());
    w.U8(e.flagsOverride ? *e.flagsOverride : (e.compressed ? kCompressedFlag : 0));
    w.U8(0);
    w.U8(0);
    w.U8(0);
    w.U32(e.offsetOverride ? *e.offsetOverride : offset);
    w.U32(e.unpackedSizeOverride ? *e.unpackedSizeOverride : static_cast<uint32_t>(e.payload.size()));
    w.U32(e.storedSizeOverride ? *e.storedSizeOverride : storedSize);
    w.U32(0);
    w.FixedString(e.name, kEntryNameSize);
    offset += storedSize;
  }
  for (const std::vector<uint8_t>& data : stored) w.Raw(data.data(), data.size());
  return w.Bytes();
}

bool MasWriter::WriteFile(const std::string& path) const {
  const std::vector<uint8_t> bytes = Build();
  FILE* f = os::OpenFile(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write; its
  // result counts because buffered bytes may fail only then.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}
