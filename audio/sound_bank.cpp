// Sound banks, virtual names, the synthetic WAV header and the stdio file reader.
#include "audio/sound_bank.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "audio/audio_assert.h"
#include "engine/util/byte_io.h"
#include "platform/os/os_path.h"

namespace {

// Trace level of a bank or entry that is refused.
constexpr int kBankTraceLevel = 2;

FILE* StdioOpen(const char* name) { return os::OpenFile(name, "rb"); }
int StdioClose(FILE* file) { return fclose(file); }
size_t StdioRead(void* buffer, size_t n, FILE* file) { return fread(buffer, 1, n, file); }
int StdioSeek(FILE* file, long offset, int origin) { return fseek(file, offset, origin); }
long StdioSize(FILE* file) {
  if (fseek(file, 0, SEEK_END) != 0) return 0;
  const long size = ftell(file);
  fseek(file, 0, SEEK_SET);
  return size < 0 ? 0 : size;
}
long StdioTell(FILE* file) { return ftell(file); }

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v & 0xFFFFu);
  PutLe16(p + 2, v >> 16);
}

}  // namespace

// --- Virtual names ------------------------------------------------------------------------

bool IsVirtualName(const char* name) {
  return name != nullptr && std::strlen(name) >= kVirtualPrefixLength + 1 &&
         std::strstr(name, kVirtualPrefix) != nullptr;
}

// The digits are taken from the fifth character on, and strtol stops at the first character that
// is no digit, so the name made by MpegSectionName(7, 4096) yields 7. Testing the first character
// keeps out signs and blanks, which strtol would accept.
int VirtualNameHandle(const char* name) {
  if (!IsVirtualName(name)) return -1;
  const char* digits = name + kVirtualPrefixLength;
  if (*digits < '0' || *digits > '9') return -1;
  errno = 0;
  const long value = std::strtol(digits, nullptr, 10);
  if (errno != 0 || value > INT_MAX) return -1;
  return static_cast<int>(value);
}

std::string BankEntryName(int bankHandle) {
  return std::string(kVirtualPrefix) + std::to_string(bankHandle);
}

std::string MpegSectionName(int fileHandle, int32_t length) {
  return std::string(kVirtualPrefix) + std::to_string(fileHandle) + "," + std::to_string(length) + ".mp3";
}

// --- The stdio table and the file reader ------------------------------------------------

const StdioFileTable& DefaultStdioFileTable() {
  static const StdioFileTable table = {&StdioOpen, &StdioClose, &StdioRead, &StdioSeek,
                                       &StdioSize, &StdioTell,  nullptr};
  return table;
}

// Zeroing the count makes Close release the file however many references are left.
FileReader::~FileReader() {
  count_ = 0;
  Close();
}

FILE* FileReader::Open(const char* name) {
  if (handle_ == nullptr && name != nullptr) {
    handle_ = table_->open(name);
    if (handle_ != nullptr) ++count_;
  }
  return handle_;
}

// Only the last reference closes. An extra call finds the count below zero, sets it back to 0 and
// skips the null handle. The read limit is dropped too, so it does not carry over to the next
// file.
void FileReader::Close() {
  --count_;
  if (count_ > 0) return;
  count_ = 0;
  if (handle_ != nullptr) table_->close(handle_);
  handle_ = nullptr;
  buffer_.clear();
  buffer_.shrink_to_fit();
  limit_ = -1;
}

size_t FileReader::Read(void* buffer, size_t n) {
  return handle_ != nullptr ? table_->read(buffer, n, handle_) : 0;
}

int FileReader::Seek(int32_t offset, int origin) {
  return handle_ != nullptr ? table_->seek(handle_, offset, origin) : -1;
}

long FileReader::Size() { return handle_ != nullptr ? table_->size(handle_) : 0; }

long FileReader::Tell() { return handle_ != nullptr ? table_->tell(handle_) : 0; }

// Size leaves the position at 0, so the read starts with the first byte. The buffer shrinks to
// what was really read, so LoadedSize shows a short read; the pointer lasts until the next LoadAll
// or until the file is closed.
const uint8_t* FileReader::LoadAll() {
  if (handle_ == nullptr) return nullptr;
  const long size = Size();
  buffer_.assign(static_cast<size_t>(size > 0 ? size : 0), 0);
  const size_t got = buffer_.empty() ? 0 : Read(buffer_.data(), buffer_.size());
  buffer_.resize(got);
  return buffer_.data();
}

bool FileReader::AtEnd() { return table_->atEnd == nullptr || table_->atEnd(handle_); }

int FileReader::Read(void* buffer, int count, int /*flags*/) {
  if (count <= 0 || buffer == nullptr) return 0;
  size_t n = static_cast<size_t>(count);
  if (limit_ >= 0) {
    const long at = Tell();
    if (at < 0 || at >= limit_) return 0;
    // With a limit of 1000 and the position at 990, a request for 64 bytes is cut to 10; at 1000
    // or past it the read returns 0.
    if (static_cast<long>(n) > limit_ - at) n = static_cast<size_t>(limit_ - at);
  }
  return static_cast<int>(Read(buffer, n));
}

// An earlier file is closed whatever its count, and that Close also clears the limit, so SetLimit
// has to follow Attach. Attach(nullptr) simply lets the file go.
void FileReader::Attach(FILE* file) {
  if (handle_ != nullptr) {
    count_ = 0;
    Close();
  }
  handle_ = file;
  count_ = file != nullptr ? 1 : 0;
}

// --- Entry headers ----------------------------------------------------------------------

BankEntryHeader ParseBankEntryHeader(const uint8_t bytes[kBankEntryHeaderBytes]) {
  // Reads only the fields the bank uses: stored length at byte 4, rate at 24, bits at 26, flags at
  // 27 and decoded length at 32; the bytes between are skipped.
  ByteReader in(bytes, kBankEntryHeaderBytes);
  BankEntryHeader h;
  in.Seek(4);
  h.storedLength = in.U32();
  in.Seek(24);
  h.rate = in.U16();
  h.bits = in.U8();
  h.flags = in.U8();
  in.Seek(32);
  h.decodedLength = in.U32();
  return h;
}

void BuildWavHeader(const BankEntryHeader& entry, uint32_t length, uint8_t out[kWavHeaderBytes]) {
  const uint32_t channels = (entry.flags & kEntryStereo) ? 2 : 1;
  // For 16-bit stereo this gives 16 * 2 / 8 = 4 bytes a frame, and at 44100 Hz a byte rate of
  // 176400. OpenEntry lets only 8 and 16 bits through, so the division is exact.
  const uint32_t blockAlign = entry.bits * channels / 8;
  std::memcpy(out, "RIFF", 4);
  // The RIFF size leaves out its own 8 bytes of tag and size: 44 - 8 = 36 header bytes plus the
  // data.
  PutLe32(out + 4, length + 36);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  PutLe32(out + 16, 16);
  PutLe16(out + 20, 1);  // PCM
  PutLe16(out + 22, channels);
  PutLe32(out + 24, entry.rate);
  PutLe32(out + 28, entry.rate * blockAlign);
  PutLe16(out + 32, blockAlign);
  PutLe16(out + 34, entry.bits);
  std::memcpy(out + 36, "data", 4);
  PutLe32(out + 40, length);
}

// --- The bank ---------------------------------------------------------------------------

SoundBank::~SoundBank() { Close(); }

// An open bank must be closed before it is opened again. The handle, id and name are set only once
// the directory has been read, so a failed call leaves their old values in place.
bool SoundBank::Open(const std::string& path, int32_t id) {
  std::lock_guard<std::mutex> hold(lock_);
  if (file_ != nullptr || path.empty()) return false;
  file_ = os::OpenFile(path.c_str(), "rb");
  if (file_ == nullptr) return false;
  if (!ReadDirectory()) {
    AudioPrint(kBankTraceLevel, "Sound bank \"%s\": unreadable directory\n", path.c_str());
    fclose(file_);
    file_ = nullptr;
    return false;
  }
  handle_ = fileno(file_);
  id_ = id;
  name_ = path;
  return true;
}

// The file starts with a 32-bit count, then that many 32-bit offsets from the start of the file. A
// 100-byte file can hold at most 24 offsets, since 24 * 4 = 96 = 100 - 4. Offsets and count are
// stored only after the whole table has been read, so a short file leaves no partial directory.
bool SoundBank::ReadDirectory() {
  if (file_ == nullptr || directoryRead_) return false;
  if (fseeko(file_, 0, SEEK_END) != 0) return false;
  const off_t size = ftello(file_);
  if (size < 4 || fseeko(file_, 0, SEEK_SET) != 0) return false;
  fileSize_ = static_cast<uint64_t>(size);
  uint8_t four[4];
  if (fread(four, 1, 4, file_) != 4) return false;
  const uint32_t count = ByteReader(four, 4).U32();
  // The directory must fit the file before anything is allocated for it.
  if (uint64_t{count} * 4 > fileSize_ - 4) return false;
  std::vector<uint8_t> bytes(size_t{count} * 4);
  if (!bytes.empty() && fread(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return false;
  ByteReader in(bytes.data(), bytes.size());
  entryOffsets_.resize(count);
  for (uint32_t& offset : entryOffsets_) offset = in.U32();
  entryCount_ = count;
  directoryRead_ = true;
  return true;
}

void SoundBank::Close() {
  std::lock_guard<std::mutex> hold(lock_);
  CloseEntryLocked();
  if (file_ != nullptr) fclose(file_);
  file_ = nullptr;
  handle_ = -1;
  entryOffsets_.clear();
  entryOffsets_.shrink_to_fit();
  entryCount_ = 0;
  directoryRead_ = false;
}

int SoundBank::OpenEntry(uint32_t index) {
  std::lock_guard<std::mutex> hold(lock_);
  CloseEntryLocked();  // a later entry replaces the one open
  if (file_ == nullptr || index >= entryCount_) return 1;
  const uint64_t offset = entryOffsets_[index];
  uint8_t bytes[kBankEntryHeaderBytes];
  // The sums are made in 64 bits, so an offset near the 32-bit limit cannot wrap round and pass
  // the test against the file size.
  if (offset + kBankEntryHeaderBytes > fileSize_ ||
      fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
      fread(bytes, 1, sizeof bytes, file_) != sizeof bytes) {
    AudioPrint(kBankTraceLevel, "Sound bank \"%s\": entry %u has no header\n", name_.c_str(), index);
    return 1;
  }
  const BankEntryHeader entry = ParseBankEntryHeader(bytes);
  const uint64_t dataStart = offset + kBankEntryHeaderBytes;
  const bool mpeg = (entry.flags & kEntryMpeg) != 0;
  const char* refusal = nullptr;
  if (dataStart + entry.storedLength > fileSize_) {
    refusal = "its data lies past the end of the file";
  } else if (entry.rate < kEntryMinRate || entry.rate > kEntryMaxRate) {
    refusal = "its sample rate is out of range";
  } else if (entry.bits != 8 && entry.bits != 16) {
    refusal = "its sample size is neither 8 nor 16 bits";
  } else if (mpeg && !(entry.flags & kEntryDecodedLength)) {
    refusal = "an MPEG entry without its decoded length";
  } else if (mpeg && entry.decodedLength > kEntryMaxDecodedLength) {
    refusal = "its decoded length is too large";
  }
  if (refusal != nullptr) {
    AudioPrint(kBankTraceLevel, "Sound bank \"%s\": entry %u refused: %s\n", name_.c_str(), index,
               refusal);
    return 1;
  }
  const uint32_t length = mpeg ? entry.decodedLength : entry.storedLength;
  kind_ = mpeg ? 1 : 0;
  BuildWavHeader(entry, length, header_);
  currentEntry_ = static_cast<int32_t>(index);
  readPosition_ = 0;
  dataStart_ = static_cast<uint32_t>(dataStart);
  formLength_ = length + static_cast<uint32_t>(kWavHeaderBytes);
  seekPosition_ = 0;
  if (!mpeg) return 0;
  // The decoder reads through its own stdio file on a duplicate of the bank's descriptor,
  // and no further than the entry's stored data.
  const int copy = dup(handle_);
  // fdopen takes over the duplicate, so closing the reader's file leaves the bank's own descriptor
  // open; if fdopen fails, the duplicate still has to be closed by hand.
  FILE* second = copy >= 0 ? fdopen(copy, "rb") : nullptr;
  if (second == nullptr) {
    if (copy >= 0) close(copy);
    CloseEntryLocked();
    return 1;
  }
  reader_.Attach(second);
  reader_.SetLimit(static_cast<long>(dataStart + entry.storedLength));
  reader_.Seek(static_cast<int32_t>(dataStart_), SEEK_SET);
  if (!decoder_.Create(&reader_, static_cast<int32_t>(dataStart_),
                       static_cast<int32_t>(formLength_ - kWavHeaderBytes))) {
    AudioPrint(kBankTraceLevel, "Sound bank \"%s\": entry %u does not decode\n", name_.c_str(), index);
    CloseEntryLocked();
    return 1;
  }
  return 0;
}

void SoundBank::CloseEntry() {
  std::lock_guard<std::mutex> hold(lock_);
  CloseEntryLocked();
}

// The caller holds lock_, which is not recursive, hence the split from CloseEntry. The decoder
// goes before the reader it was created on. With currentEntry_ at -1, ReadCallback serves nothing
// but silence.
void SoundBank::CloseEntryLocked() {
  currentEntry_ = -1;
  readPosition_ = formLength_ = dataStart_ = 0;
  kind_ = 0;
  decoder_.Release();
  if (reader_.Handle() != nullptr) reader_.Attach(nullptr);
  std::memset(header_, 0, sizeof header_);
  positioned_ = false;
  seekPosition_ = 0;
}

// Types 0, 1 and 2 count from the start, the current position and the end. Seeking 0 from the end
// of a 1044-byte form returns 1044. A refused seek returns 0 and leaves the position as it was.
int32_t SoundBank::SeekCallback(int32_t offset, int32_t type) {
  std::lock_guard<std::mutex> hold(lock_);
  // Positions count from the entry's data start; only the position is kept, since reads
  // find their bytes from the served count, not from the descriptor.
  int64_t to;
  switch (type) {
    case 0: to = offset; break;
    case 1: to = seekPosition_ + offset; break;
    case 2:
      if (offset != 0) return 0;  // only the end itself is honoured
      to = formLength_;
      break;
    default: return 0;
  }
  if (to < 0 || to > INT32_MAX) return 0;
  seekPosition_ = to;
  return static_cast<int32_t>(to);
}

// An entry with 100 PCM bytes has a form of 144. A first read of 64 bytes serves 44 header bytes
// and 20 of sound; a second of 100 gets the remaining 80 and 20 zero bytes, and returns 80.
uint32_t SoundBank::ReadCallback(void* buffer, uint32_t bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  auto* out = static_cast<uint8_t*>(buffer);
  if (out == nullptr) return 0;
  uint32_t produced = 0;  // real bytes
  uint32_t filled = 0;    // bytes of the buffer written, the decoder's silence included
  if (currentEntry_ >= 0) {
    // The header's unserved bytes first.
    if (readPosition_ < kWavHeaderBytes) {
      const uint32_t k = std::min<uint32_t>(static_cast<uint32_t>(kWavHeaderBytes) - readPosition_, bytes);
      std::memcpy(out, header_ + readPosition_, k);
      readPosition_ += k;
      produced = filled = k;
    }
    uint32_t r = bytes - produced;
    if (r > formLength_ - readPosition_) r = formLength_ - readPosition_;
    if (r > 0) {
      const uint64_t at = uint64_t{dataStart_} + readPosition_ - kWavHeaderBytes;
      // The decoder's file is placed once, before the entry's first sound bytes; from then on the
      // decoder moves it along itself, and another seek would break into its stream.
      if (!positioned_) {
        if (kind_ == 1) reader_.Seek(static_cast<int32_t>(at), SEEK_SET);
        positioned_ = true;
      }
      uint32_t got = 0;
      if (kind_ == 1) {
        // The decoder fills all r bytes, a frame that failed with silence, and counts only
        // what it decoded.
        r = std::min<uint32_t>(r, INT32_MAX);
        const int n = decoder_.Read(out + filled, static_cast<int>(r));
        got = n > 0 ? std::min(static_cast<uint32_t>(n), r) : 0;
        filled += r;
      } else {
        // PCM is read at its place in the file: the descriptor's own offset plays no part.
        const ssize_t n = pread(handle_, out + filled, r, static_cast<off_t>(at));
        got = n > 0 ? std::min(static_cast<uint32_t>(n), r) : 0;
        filled += got;
      }
      // The position moves by what was asked for, even when less arrived, so a failed read costs
      // its stretch of sound and the end of the form is still reached.
      readPosition_ += r;
      produced += got;
    }
  }
  if (filled < bytes) std::memset(out + filled, 0, bytes - filled);
  return produced;
}
