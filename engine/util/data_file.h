// DataFile: the one file object through which text data files are read and written, over a
// plain stdio stream or a zlib gzip stream. Every file is read through zlib, which reads
// plain and gzip files alike, so any data file may be stored compressed. Names are escaped
// (SanitizePath) before they reach the disk, and every access goes through the path layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/util/dyn_string.h"

class DataFile {
 public:
  // Stream kinds. For writing, 1 to 4 choose the gzip level 1, 4, 7 or 9.
  enum Kind : int { kPlain = 0, kGzipFast = 1, kGzipLow = 2, kGzipHigh = 3, kGzipBest = 4 };
  static constexpr size_t kNameSize = 1024;      // escaped names are cut to this size
  static constexpr size_t kPrintfBuffer = 2048;  // gzip Printf formats here first

  DataFile();
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // Creates (truncates) a file. Kind 0 writes plain ("wt+"/"wb+"); other kinds write gzip
  // ("wb1", "wb4", "wb7", "wb9"; unknown kinds use level 1). With makeWritable, a read-only
  // file is made writable first and the open fails when that fails. Closes whatever was open.
  bool OpenWrite(const char* name, int kind, bool text, bool makeWritable);
  // Opens a plain file for appending ("at+"/"ab+"), whatever kind is passed.
  bool OpenAppend(const char* name, int kind, bool text, bool makeWritable);
  // Opens a plain or gzip file for reading. Kind becomes 1 and the read flag is set even
  // when the open fails.
  bool OpenRead(const char* name, bool text);
  // True when a stream was open and closed without error.
  bool Close();

  size_t Write(const void* buffer, size_t count);
  size_t Read(void* buffer, size_t count);
  // True when the whole formatted text was written (on a gzip stream: and it is not empty).
  bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Reads one line with its line feed into buffer (size bytes). A line longer than the
  // buffer is cut: the rest of it is read and dropped. Null at end of file or on error.
  char* ReadLine(char* buffer, int size);
  bool WriteString(const char* text);
  bool Flush();
  bool Rewind();
  bool SeekEnd();
  long Seek(long offset);          // the offset, or -1
  long SeekRelative(long offset);  // gzip: the new position or -1; plain: 0 or -1
  long Tell();

  bool IsOpen() const { return handle_ != nullptr; }
  const char* Path() const { return path_.CStr(); }  // the escaped name of the open file
  int GetKind() const { return kind_; }
  bool IsText() const { return text_; }
  bool IsReadMode() const { return readMode_; }

 private:
  bool IsGzip() const { return kind_ != kPlain; }
  bool OpenPlain(const char* escapedName, const char* mode);
  // Common start of the write openings: closes, escapes the name into `escaped`
  // (kNameSize bytes), makes the file writable when asked and records kind and text flag.
  bool BeginWrite(const char* name, int kind, bool text, bool makeWritable, char* escaped);

  void* handle_ = nullptr;  // FILE* for kind 0, gzFile otherwise
  DynString path_;
  bool text_ = false;
  int kind_ = kPlain;
  bool readMode_ = false;
};

// True when the file does not exist or may be read and written; otherwise adds the owner's
// write bit and tests again.
bool EnsureWritable(const char* name);

// Copies a file's bytes (names as given, no escaping, no zlib). False when either file
// cannot be opened (the source must be a regular file), a read or write fails, the target
// does not close cleanly or the source holds more than `maxBytes`; a copy that fails after
// the target was made removes the target.
bool CopyFileData(const char* source, const char* target, uint64_t maxBytes = UINT64_MAX);
