// Reading MAS archives: header and directory checks at open, lookup by entry name, and the
// checked read (plain or zlib) of the current entry.
#include "engine/archive/mas_archive.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "engine/core/engine_core.h"
#include "engine/core/engine_names.h"
#include "engine/core/texture_memory_loader.h"
#include "engine/util/byte_io.h"
#include "platform/os/os_path.h"

namespace {

// The comparison covers 12 bytes, the 11 characters of text plus the closing zero, so a match also
// proves that the bytes are a terminated string, which Magic() relies on once Open has copied
// them.
bool IsKnownMagic(const char* bytes) {
  return std::memcmp(bytes, MasArchive::kMagic410, MasArchive::kMagicSize) == 0 ||
         std::memcmp(bytes, MasArchive::kMagic401, MasArchive::kMagicSize) == 0 ||
         std::memcmp(bytes, MasArchive::kMagic400, MasArchive::kMagicSize) == 0;
}

// Reads exactly `size` bytes at `position`; false on a seek failure or a short read.
bool ReadAt(FILE* stream, uint64_t position, void* out, size_t size) {
  // The position is absolute, so a read does not depend on where an earlier Seek or read left the
  // stream.
  if (fseeko(stream, static_cast<off_t>(position), SEEK_SET) != 0) return false;
  // A zero size succeeds without touching `out`, which may be null when it comes from an empty
  // vector.
  return size == 0 || std::fread(out, 1, size, stream) == size;
}

// Decides whether an entry's read stays inside the file: the stored stream for compressed
// entries, the unpacked size for plain ones. Sums are 64-bit, so no 32-bit field wraps.
bool EntryFits(const MasEntry& e, uint64_t dataBase, uint64_t fileSize) {
  const uint64_t readLength = e.IsCompressed() ? e.storedSize : e.unpackedSize;
  const uint64_t start = dataBase + e.dataOffset;
  // The start is tested first so that the subtraction cannot wrap. In a file of 1000 bytes with
  // the data at 900, a length of 100 fits and 101 does not.
  if (start > fileSize || readLength > fileSize - start) return false;
  if (e.IsCompressed()) {
    // A stored size of 10 allows 10 * 1032 + 64 = 10384 unpacked bytes.
    const uint64_t limit = uint64_t{e.storedSize} * MasArchive::kMaxInflateRatio + MasArchive::kInflateSlack;
    // This caps the buffer that ReadCurrentEntry allocates from a size the file merely claims.
    // Plain entries need no such cap, as the file's own length already bounds them.
    if (e.unpackedSize > limit || e.unpackedSize > MasArchive::kMaxUnpackedSize) return false;
  }
  return true;
}

}  // namespace

MasArchive::MasArchive() {
  std::memcpy(header_, kMagic410, kMagicSize);
  EngineCore::ResetError();
}

MasArchive::~MasArchive() { Close(); }

// Works on an archive that is already closed, so Open, its failure paths and the destructor can
// all call it. The file name, magic and header flags keep their last values.
int MasArchive::Close() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  entries_.clear();
  entries_.shrink_to_fit();
  index_.clear();
  current_ = -1;
  dataBase_ = 0;
  fileSize_ = 0;
  return 0;
}

FILE* OpenMasStream(const char* name) {
  FILE* f = os::OpenFile(name, "rb");
  for (int i = 0; f == nullptr && i < EngineCore::SearchPathCount(); ++i) {
    std::string path = EngineCore::SearchPathOnDisk(i) + "\\" + name;
    f = os::OpenFile(path.c_str(), "rb");
  }
  return f;
}

int MasArchive::Open(const char* name) {
  // The previous archive goes first, so an Open that fails leaves nothing open.
  Close();
  if (name == nullptr || name[0] == '\0') {
    EngineCore::ReportError(EngineCore::kError, "Error opening MAS file %s", "");
    return EngineCore::kError;
  }
  // The upper-case copy serves messages and FileName(); the file itself is opened with the
  // caller's spelling.
  fileName_ = EngineUpper(name);
  // A name that does not fit its field is refused, never cut into another file's name.
  if (fileName_.size() >= kFileNameFieldSize) {
    EngineCore::ReportError(EngineCore::kErrorNotFound, "Error opening MAS file %s", fileName_.c_str());
    return EngineCore::kErrorNotFound;
  }
  stream_ = OpenMasStream(name);
  if (stream_ == nullptr) {
    EngineCore::ReportError(EngineCore::kErrorNotFound, "Error opening MAS file %s", fileName_.c_str());
    return EngineCore::kErrorNotFound;
  }
  char magic[kMagicSize];
  if (std::fread(magic, 1, kMagicSize, stream_) != kMagicSize || !IsKnownMagic(magic)) {
    Close();
    EngineCore::ReportError(EngineCore::kError, "Incorrect MAS file version");
    return EngineCore::kError;
  }
  std::memcpy(header_, magic, kMagicSize);
  // ReadDirectory has already reported the error, and Close drops whatever it had filled in.
  if (!ReadDirectory()) {
    Close();
    return EngineCore::kError;
  }
  return 0;
}

// Reads the rest of the header and the directory, checking the directory against the
// file and each entry's data range; the index keeps the first entry of each name.
bool MasArchive::ReadDirectory() {
  if (fseeko(stream_, 0, SEEK_END) != 0) {
    EngineCore::ReportError(EngineCore::kError, "Damaged MAS header in %s", fileName_.c_str());
    return false;
  }
  const off_t end = ftello(stream_);
  // A failed ftello gives -1, which becomes size 0 and is then refused by the header size check.
  fileSize_ = end > 0 ? static_cast<uint64_t>(end) : 0;

  uint8_t head[kHeaderSize - kMagicSize];
  if (fileSize_ < kHeaderSize || !ReadAt(stream_, kMagicSize, head, sizeof(head))) {
    EngineCore::ReportError(EngineCore::kError, "Damaged MAS header in %s", fileName_.c_str());
    return false;
  }
  ByteReader header(head, sizeof(head));
  flags_ = header.U32();
  const uint32_t count = header.U32();
  reserved_ = header.U32();

  const uint64_t directorySize = uint64_t{count} * kEntrySize;
  // The header check above guarantees at least 24 bytes, so the subtraction cannot wrap. Testing
  // the count here, before the allocations, keeps them in proportion to the real file. With 3
  // entries the directory takes 768 bytes, the file needs at least 792, and the data base becomes
  // 792.
  if (directorySize > fileSize_ - kHeaderSize) {
    EngineCore::ReportError(EngineCore::kError, "Damaged MAS header in %s", fileName_.c_str());
    return false;
  }
  dataBase_ = kHeaderSize + directorySize;

  std::vector<uint8_t> directory;
  try {
    directory.resize(directorySize);
    entries_.resize(count);
    index_.reserve(count);
  } catch (const std::bad_alloc&) {
    EngineCore::ReportError(EngineCore::kError, "Unable to allocate for MAS header");
    return false;
  }
  if (!ReadAt(stream_, kHeaderSize, directory.data(), directory.size())) {
    EngineCore::ReportError(EngineCore::kError, "Damaged MAS header in %s", fileName_.c_str());
    return false;
  }
  ByteReader in(directory.data(), directory.size());
  // The reads must add up to kEntrySize, or every later entry shifts: 1 + 3 + 4 * 4 + 236 = 256.
  for (uint32_t i = 0; i < count; ++i) {
    MasEntry& e = entries_[i];
    e.flags = in.U8();
    in.Bytes(e.spare, sizeof(e.spare));
    e.dataOffset = in.U32();
    e.unpackedSize = in.U32();
    e.storedSize = in.U32();
    e.spare2 = in.U32();
    e.name = in.FixedString(kEntryNameSize);
    // A bad range only marks the entry; the archive still opens and the other entries stay usable.
    e.readable = EntryFits(e, dataBase_, fileSize_);
    // emplace leaves an existing key alone, which is what makes the first of two equal names win.
    index_.emplace(e.name, i);
  }
  return in.Ok();
}

// The pointer leads into entries_, so it is dead after Close or another Open.
const MasEntry* MasArchive::CurrentEntry() const {
  if (current_ < 0 || static_cast<size_t>(current_) >= entries_.size()) return nullptr;
  return &entries_[current_];
}

// A failed lookup returns before current_ changes, so the entry found earlier stays current.
int MasArchive::SeekLeaf(const std::string& upperLeaf) {
  if (stream_ == nullptr || entries_.empty()) return EngineCore::kErrorNotFound;
  auto it = index_.find(upperLeaf);
  if (it == index_.end()) return EngineCore::kErrorNotFound;
  current_ = static_cast<int>(it->second);
  const MasEntry& e = entries_[it->second];
  // An entry pointing past the end leaves the stream at the end; its reads fail.
  uint64_t position = dataBase_ + e.dataOffset;
  if (position > fileSize_) position = fileSize_;
  // This serves callers that read through Stream(); the entry reads below seek for themselves.
  fseeko(stream_, static_cast<off_t>(position), SEEK_SET);
  return 0;
}

int MasArchive::Seek(const char* name) {
  if (name == nullptr) return EngineCore::kErrorNotFound;
  return SeekLeaf(EngineUpper(EngineLeafName(name)));
}

// Always returns kError, so a caller can report and leave in one statement. A null entry gives an
// empty name in the message.
int MasArchive::FailEntryRead(const MasEntry* entry) {
  EngineCore::ReportError(EngineCore::kError, "Error loading bit map %s", entry != nullptr ? entry->name.c_str() : "");
  return EngineCore::kError;
}

int MasArchive::ReadCurrentEntryStored(std::vector<uint8_t>* out) {
  const MasEntry* e = CurrentEntry();
  // The readable flag must be tested before the resize, because it bounds the length by the file
  // size.
  if (e == nullptr || stream_ == nullptr || !e->readable) return FailEntryRead(e);
  const uint64_t length = e->IsCompressed() ? e->storedSize : e->unpackedSize;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(length);
  } catch (const std::bad_alloc&) {
    return FailEntryRead(e);
  }
  if (!ReadAt(stream_, dataBase_ + e->dataOffset, bytes.data(), bytes.size())) return FailEntryRead(e);
  // The swap comes last, so a failed read leaves the caller's buffer as it was. With a null `out`
  // the read still runs and only its result counts.
  if (out != nullptr) out->swap(bytes);
  return 0;
}

int MasArchive::ReadCurrentEntry(std::vector<uint8_t>* out) {
  const MasEntry* e = CurrentEntry();
  if (e == nullptr || stream_ == nullptr || !e->readable) return FailEntryRead(e);
  if (!e->IsCompressed()) return ReadCurrentEntryStored(out);

  std::vector<uint8_t> stored;
  std::vector<uint8_t> unpacked;
  try {
    stored.resize(e->storedSize);
    unpacked.resize(e->unpackedSize);
  } catch (const std::bad_alloc&) {
    return FailEntryRead(e);
  }
  if (!ReadAt(stream_, dataBase_ + e->dataOffset, stored.data(), stored.size())) return FailEntryRead(e);
  // zlib wants a non-null destination even for an empty result.
  uint8_t empty = 0;
  // Goes in as the buffer's capacity and comes back as the bytes produced. A stream longer than
  // the claimed size fails with Z_BUF_ERROR instead of overrunning.
  uLongf unpackedLength = e->unpackedSize;
  const int z = uncompress(unpacked.empty() ? &empty : unpacked.data(), &unpackedLength, stored.data(),
                           static_cast<uLong>(stored.size()));
  if (z != Z_OK) return FailEntryRead(e);
  // A stream may end early: an entry that claims 100 bytes but inflates to 80 yields 80.
  unpacked.resize(unpackedLength);
  if (out != nullptr) out->swap(unpacked);
  return 0;
}

int MasArchive::ReadEntry(const char* name, std::vector<uint8_t>* data, uint32_t* size) {
  if (Seek(name) != 0) {
    EngineCore::ReportError(EngineCore::kErrorNotFound, "Could not locate bitmap file %s", name != nullptr ? name : "");
    return EngineCore::kErrorNotFound;
  }
  std::vector<uint8_t> bytes;
  // The read has reported its own error, and neither output has been written yet.
  if (ReadCurrentEntry(&bytes) != 0) return EngineCore::kError;
  if (size != nullptr) *size = static_cast<uint32_t>(bytes.size());
  if (data != nullptr) data->swap(bytes);
  return 0;
}

int MasArchive::LoadTexture(Texture* texture, const char* name) {
  if (Seek(name) != 0) {
    EngineCore::ReportError(EngineCore::kErrorNotFound, "Could not locate bitmap file %s", name != nullptr ? name : "");
    return EngineCore::kErrorNotFound;
  }
  TextureMemoryLoader* device = EngineCore::GetTextureMemoryLoader();
  // The entry is current by now but its data has not been read, so even an unreadable entry gives
  // 0 here.
  if (device == nullptr) return 0;
  std::vector<uint8_t> bytes;
  if (ReadCurrentEntry(&bytes) != 0) return EngineCore::kError;
  // The device gets the name stored in the directory, without the caller's folder. CurrentEntry()
  // cannot be null after the successful Seek.
  if (device->LoadTextureFromMemory(texture, bytes.data(), bytes.size(), CurrentEntry()->name.c_str()) != 0) {
    return FailEntryRead(CurrentEntry());
  }
  return 0;
}
