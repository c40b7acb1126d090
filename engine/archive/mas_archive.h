// MAS resource archives: a 24-byte header, a directory of 256-byte entries and the entry
// data, each entry stored plain or as a zlib stream. Every entry is checked against the
// file once when the archive opens; an entry that does not fit fails only its own reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

class Texture;

struct MasEntry {
  static constexpr uint8_t kCompressed = 0x10;  // the data is a zlib stream

  uint8_t flags = 0;
  uint8_t spare[3] = {0, 0, 0};  // kept, not interpreted
  uint32_t dataOffset = 0;       // from the end of the directory
  uint32_t unpackedSize = 0;
  uint32_t storedSize = 0;
  uint32_t spare2 = 0;           // kept, not interpreted
  std::string name;              // without folder, as stored (upper case by convention)
  // The bytes a read takes lie inside the file and a compressed size is believable.
  bool readable = false;

  bool IsCompressed() const { return (flags & kCompressed) != 0; }
};

class MasArchive {
 public:
  static constexpr size_t kMagicSize = 12;
  static constexpr char kMagic410[kMagicSize] = "TOLKMAS4.10";
  static constexpr char kMagic401[kMagicSize] = "TOLKMAS4.01";
  static constexpr char kMagic400[kMagicSize] = "TOLKMAS4.00";
  static constexpr uint64_t kHeaderSize = 24;
  static constexpr uint64_t kEntrySize = 256;
  static constexpr size_t kEntryNameSize = 236;
  // The archive's own file name is kept in a 256-character field with its zero.
  static constexpr size_t kFileNameFieldSize = 256;
  // zlib cannot expand a stream by more than about 1032 to 1; a claim beyond that (or
  // beyond the ceiling, which still admits movies kept in archives) is not believed.
  static constexpr uint64_t kMaxInflateRatio = 1032;
  static constexpr uint64_t kInflateSlack = 64;
  static constexpr uint64_t kMaxUnpackedSize = uint64_t{1} << 30;

  // A closed archive; resets the engine's last error.
  MasArchive();
  ~MasArchive();
  MasArchive(const MasArchive&) = delete;
  MasArchive& operator=(const MasArchive&) = delete;

  // Opens any of the three versions, as named or under each search path. 0; -1 (empty
  // name, bad version, damaged header, no memory); -2 (not found).
  int Open(const char* name);
  int Close();

  // Finds an entry by file name (folder dropped, upper-cased, first in directory order
  // wins), makes it the current entry and positions the stream at its data. 0 or -2.
  int Seek(const char* name);
  // Seek for callers that already dropped the folder and upper-cased the name.
  int SeekLeaf(const std::string& upperLeaf);
  // Seek and read the entry (inflated when compressed). The buffer goes to `data` when
  // given; `size` receives its length. 0; -1 (read or inflate failed); -2 (not found).
  int ReadEntry(const char* name, std::vector<uint8_t>* data, uint32_t* size);
  // Seek, then hand the entry's bytes to the graphics device for `texture`; without a
  // device the lookup alone decides (0 or -2).
  int LoadTexture(Texture* texture, const char* name);

  // The checked read every loader uses after a successful Seek: the current entry whole,
  // inflated when compressed. 0, or -1 with "Error loading bit map %s" (no current entry,
  // an entry that does not fit the file, a short read or a failed inflate); the archive
  // stays usable either way.
  int ReadCurrentEntry(std::vector<uint8_t>* out);
  // The current entry's bytes as stored (no inflate); 0 or -1 as above.
  int ReadCurrentEntryStored(std::vector<uint8_t>* out);

  bool IsOpen() const { return stream_ != nullptr; }
  FILE* Stream() const { return stream_; }
  const char* FileName() const { return fileName_.c_str(); }  // upper case
  const char* Magic() const { return header_; }
  uint32_t Flags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  uint32_t Reserved() const { return reserved_; }
  uint32_t EntryCount() const { return static_cast<uint32_t>(entries_.size()); }
  const MasEntry& Entry(uint32_t index) const { return entries_[index]; }
  uint64_t DataBase() const { return dataBase_; }
  uint64_t FileSize() const { return fileSize_; }
  // Index of the entry found by the last successful Seek, or -1.
  int CurrentEntryIndex() const { return current_; }
  const MasEntry* CurrentEntry() const;

 private:
  bool ReadDirectory();
  int FailEntryRead(const MasEntry* entry);

  char header_[kMagicSize];
  FILE* stream_ = nullptr;
  std::string fileName_;
  uint32_t flags_ = 0;
  uint32_t reserved_ = 0;
  uint64_t dataBase_ = 0;
  uint64_t fileSize_ = 0;
  int current_ = -1;
  std::vector<MasEntry> entries_;
  // Upper-case entry name -> first index in directory order.
  std::unordered_map<std::string, uint32_t> index_;
};

// Opens an archive file for reading as named, else as "<search path>\<name>" for each
// engine search path in table order (newest first). Null when none opens.
FILE* OpenMasStream(const char* name);
