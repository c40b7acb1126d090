// Archive extraction: one archive open at a time, entries read one after the other, each
// skipped (its data read and checked) or extracted into a folder. The format is found by
// content: zip, tar, 7z and RAR (RAR4 non-solid, RAR5) as libarchive reads them. Extracted
// data is written through the path layer. A null back end stands for a missing library.
//
// Entry names are handed out the Windows way, components joined with "\", without a
// trailing separator; "." and empty components are dropped. A name that is absolute, holds
// a ".." component or a control character, or is longer than kMaxEntryName is unsafe, and
// so is any entry that is neither a file nor a folder (links, devices): such an entry is
// never extracted. Nor is one whose path in the destination runs through a symbolic link
// that leads out of the destination, or that is a link itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace arc {

enum class BackEnd { kLibarchive, kNull };
enum class OpenMode { kList, kExtract };
enum class Operation { kSkip = 0, kExtract = 2 };

// Open results.
inline constexpr int kOpenOk = 0;
inline constexpr int kOpenNoLibrary = 1;  // the null back end
inline constexpr int kOpenFailed = 2;     // missing, unreadable, or not an archive
// ReadHeader results.
inline constexpr int kHeaderEntry = 0;
inline constexpr int kHeaderEnd = 10;
inline constexpr int kHeaderBadData = 12;
// ProcessFile results (any non-zero is an error).
inline constexpr int kProcessOk = 0;
inline constexpr int kProcessFailed = 1;

// The longest entry name accepted: with the trailing "\" of a folder it still fits a line
// of 1,023 characters of an install manifest.
inline constexpr size_t kMaxEntryName = 1000;

enum class EntryKind { kFile, kFolder, kSymbolicLink, kHardLink, kOther };

struct EntryHeader {
  std::string name;      // "\"-joined, as described above
  EntryKind kind = EntryKind::kFile;
  bool nameSafe = false;  // the name rules above hold (the kind is not part of it)
  int64_t size = -1;      // the data size the archive gives, -1 when unknown
  bool IsFolder() const { return kind == EntryKind::kFolder; }
  // What may be extracted: a safe name of a file or a folder.
  bool Extractable() const { return nameSafe && (kind == EntryKind::kFile || kind == EntryKind::kFolder); }
};

// The name rules above: false for an unsafe raw name; else the normalised name in `out`.
bool NormaliseEntryName(const char* raw, std::string* out);

using ErrorHook = void (*)(const char* message);

class ArchiveReader {
 public:
  explicit ArchiveReader(BackEnd backEnd = BackEnd::kLibarchive);
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // False for the null back end: nothing can be opened.
  bool Available() const { return backEnd_ != BackEnd::kNull; }

  // Opens an archive (a game path, read through the path layer) or a buffer that must
  // outlive the reader's use of it. Closes what was open first.
  int Open(const char* path, OpenMode mode);
  int OpenMemory(const void* data, size_t size, OpenMode mode);
  // The next entry's header.
  int ReadHeader(EntryHeader* header);
  // Skips the current entry, reading and checking its data, or extracts it into
  // `destinationFolder` (made when missing). Extraction of an entry that is not
  // Extractable, or whose path leaves the folder, fails without writing anything.
  int ProcessFile(Operation operation, const char* destinationFolder);
  void Close();

  // Told why an open (the reason alone: the caller knows the archive), a header or an entry
  // failed (the entry or the file on disk, and the reason: the system's error where there is
  // one); null (the default) tells nobody.
  void SetErrorHook(ErrorHook hook) { hook_ = hook; }

  struct State;

 private:
  void Report(const std::string& message) const;

  BackEnd backEnd_;
  ErrorHook hook_ = nullptr;
  std::unique_ptr<State> state_;
};

}  // namespace arc
