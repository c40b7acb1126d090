// Sound banks (".SDT": many PCM or MPEG sounds in one file) and the small file reader that
// feeds the MPEG decoder. An open entry is presented to the sound library as a whole WAV
// file: a 44-byte header made up for it, then its PCM (decoded on the fly for MPEG entries).
// Sources other than plain files are reached by virtual names (docs/audio-banks.md).
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "audio/mpeg_holder.h"
#include "audio/mpeg_reader.h"

// Four backslashes. A name of at least 5 characters that contains them is virtual; the
// decimal number from its fifth character on is a file handle (a bank's or a stream's own).
inline constexpr char kVirtualPrefix[] = "\\\\\\\\";
inline constexpr size_t kVirtualPrefixLength = 4;
bool IsVirtualName(const char* name);
// The handle of a virtual name; -1 when the name is not virtual or holds no number.
int VirtualNameHandle(const char* name);
// "%s%d": the entry currently open in the bank with this handle.
std::string BankEntryName(int bankHandle);
// "%s%d,%d.mp3": `length` bytes of MPEG audio from where the file handle stands.
std::string MpegSectionName(int fileHandle, int32_t length);

// Six stdio operations over a FILE* and an end test (none here).
struct StdioFileTable {
  FILE* (*open)(const char* name);
  int (*close)(FILE* file);
  size_t (*read)(void* buffer, size_t n, FILE* file);
  int (*seek)(FILE* file, long offset, int origin);
  long (*size)(FILE* file);  // leaves the position at 0
  long (*tell)(FILE* file);
  bool (*atEnd)(FILE* file);  // null: no end test
};
const StdioFileTable& DefaultStdioFileTable();

// A reference-counted stdio file; the MPEG decoder reads its frames through it.
class FileReader : public MpegReader {
 public:
  FileReader() = default;
  explicit FileReader(const StdioFileTable& table) : table_(&table) {}
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Opens the file when none is open (the count goes up on success); returns the handle.
  virtual FILE* Open(const char* name);
  // Count minus 1; at 0 or below the file is closed and the whole-file buffer freed.
  virtual void Close();
  virtual size_t Read(void* buffer, size_t n);      // 0 without a file
  int Seek(int32_t offset, int origin) override;    // -1 without a file
  virtual long Size();                               // 0 without a file; position left at 0
  virtual long Tell();                               // 0 without a file
  // The whole file, kept by the reader until it closes; null without a file.
  virtual const uint8_t* LoadAll();
  virtual bool AtEnd();

  // The decoder's read: no further than the limit.
  int Read(void* buffer, int count, int flags) override;

  // Takes an open file as its own (count 1).
  void Attach(FILE* file);
  // Reads stop at this absolute offset (a bank entry's end); -1: no limit.
  void SetLimit(long end) { limit_ = end; }
  FILE* Handle() const { return handle_; }
  int Count() const { return count_; }
  size_t LoadedSize() const { return buffer_.size(); }

 private:
  const StdioFileTable* table_ = &DefaultStdioFileTable();
  FILE* handle_ = nullptr;
  int count_ = 0;
  std::vector<uint8_t> buffer_;
  long limit_ = -1;
};

// The bank file's layout.
inline constexpr size_t kBankEntryHeaderBytes = 40;
inline constexpr size_t kWavHeaderBytes = 44;
inline constexpr uint8_t kEntryStereo = 0x01;
inline constexpr uint8_t kEntryDecodedLength = 0x04;
inline constexpr uint8_t kEntryMpeg = 0x20;
// What an entry may claim (anything else is refused by OpenEntry).
inline constexpr uint32_t kEntryMinRate = 8000;
inline constexpr uint32_t kEntryMaxRate = 48000;
inline constexpr uint32_t kEntryMaxDecodedLength = 1u << 30;

// The fields of an entry's 40-byte header that are read.
struct BankEntryHeader {
  uint32_t storedLength = 0;
  uint16_t rate = 0;
  uint8_t bits = 0;
  uint8_t flags = 0;
  uint32_t decodedLength = 0;
};
BankEntryHeader ParseBankEntryHeader(const uint8_t bytes[kBankEntryHeaderBytes]);
// The 44-byte WAV header of an entry whose PCM is `length` bytes.
void BuildWavHeader(const BankEntryHeader& entry, uint32_t length, uint8_t out[kWavHeaderBytes]);

// One open bank file, at most one entry open at a time. The callbacks (on the stream
// feeder's thread) and the entry operations (on the game thread) take the bank's lock.
class SoundBank {
 public:
  SoundBank() = default;
  ~SoundBank();
  SoundBank(const SoundBank&) = delete;
  SoundBank& operator=(const SoundBank&) = delete;

  // Opens the file "rb" and reads its directory; false (nothing left open) on failure.
  bool Open(const std::string& path, int32_t id);
  // Closes the entry and the file.
  void Close();
  // 0 success, 1 failure.
  int OpenEntry(uint32_t index);
  void CloseEntry();

  // The file callbacks' work on this bank's handle.
  int32_t SeekCallback(int32_t offset, int32_t type);
  uint32_t ReadCallback(void* buffer, uint32_t bytes);

  int32_t Id() const { return id_; }
  int Handle() const { return handle_; }
  const std::string& Name() const { return name_; }
  uint32_t EntryCount() const { return entryCount_; }
  int32_t CurrentEntry() const { return currentEntry_; }
  uint32_t FormLength() const { return formLength_; }
  uint32_t DataStart() const { return dataStart_; }
  int Kind() const { return kind_; }
  const uint8_t* Header() const { return header_; }
  std::mutex& Lock() { return lock_; }

 private:
  bool ReadDirectory();
  void CloseEntryLocked();

  std::mutex lock_;
  int32_t id_ = -1;
  std::string name_;
  FILE* file_ = nullptr;
  int handle_ = -1;
  uint64_t fileSize_ = 0;
  uint32_t entryCount_ = 0;
  std::vector<uint32_t> entryOffsets_;
  bool directoryRead_ = false;
  int32_t currentEntry_ = -1;
  uint32_t readPosition_ = 0;  // bytes of the WAV form served, header included
  uint32_t formLength_ = 0;    // L + 44
  uint32_t dataStart_ = 0;
  int kind_ = 0;               // 0 PCM, 1 MPEG
  MpegDecoderHolder decoder_;
  FileReader reader_;
  uint8_t header_[kWavHeaderBytes] = {};
  bool positioned_ = false;
  int64_t seekPosition_ = 0;   // where the seek callback left the entry's form
};
