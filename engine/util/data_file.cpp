// DataFile over stdio and zlib; reading always goes through zlib.
#include "engine/util/data_file.h"

#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/util/file_names.h"
#include "platform/os/os_path.h"

namespace {

// The handle carries no type of its own: kind_ decides which of these two casts is valid, so it
// must match the open stream.
FILE* AsFile(void* handle) { return static_cast<FILE*>(handle); }
gzFile AsGz(void* handle) { return static_cast<gzFile>(handle); }

// zlib counts in unsigned int; larger requests go in pieces of this size.
constexpr size_t kGzChunk = 1u << 30;

}  // namespace

DataFile::DataFile() = default;

DataFile::~DataFile() { Close(); }

bool DataFile::OpenPlain(const char* escapedName, const char* mode) {
  handle_ = os::OpenFile(escapedName, mode);
  return handle_ != nullptr;
}

// The order matters: Close still needs the old kind_ to pick fclose or gzclose, so the new kind is
// recorded only afterwards. A refused name therefore still leaves the previous file closed.
bool DataFile::BeginWrite(const char* name, int kind, bool text, bool makeWritable, char* escaped) {
  Close();
  if (name == nullptr) return false;
  if (!SanitizePath(name, escaped, kNameSize)) return false;
  if (makeWritable && !EnsureWritable(escaped)) return false;
  kind_ = kind;
  text_ = text;
  return true;
}

bool DataFile::OpenWrite(const char* name, int kind, bool text, bool makeWritable) {
  char escaped[kNameSize];
  if (!BeginWrite(name, kind, text, makeWritable, escaped)) return false;
  if (kind == kPlain) {
    if (!OpenPlain(escaped, text ? "wt+" : "wb+")) return false;
  } else {
    // The level digit sits at index 2 and starts as 1, which is what kGzipFast and unknown kinds
    // keep.
    char mode[4] = {'w', 'b', '1', '\0'};
    if (kind == kGzipLow) mode[2] = '4';
    if (kind == kGzipHigh) mode[2] = '7';
    if (kind == kGzipBest) mode[2] = '9';
    if (text) mode[1] = 't';  // zlib ignores the t; it is kept for the mode's readers
    const int fd = os::OpenDescriptor(escaped, "w");
    if (fd < 0) return false;
    // On success the gzip stream owns the descriptor and gzclose closes it; on failure it is still
    // ours and must be closed here.
    gzFile gz = gzdopen(fd, mode);
    if (gz == nullptr) {
      ::close(fd);
      return false;
    }
    handle_ = gz;
  }
  readMode_ = false;
  path_.Assign(escaped);
  return true;
}

bool DataFile::OpenAppend(const char* name, int /*kind*/, bool text, bool makeWritable) {
  char escaped[kNameSize];
  // kPlain is recorded whatever the caller passed, so that later calls treat the handle as a
  // FILE*.
  if (!BeginWrite(name, kPlain, text, makeWritable, escaped)) return false;
  if (!OpenPlain(escaped, text ? "at+" : "ab+")) return false;
  readMode_ = false;
  path_.Assign(escaped);
  return true;
}

bool DataFile::OpenRead(const char* name, bool text) {
  Close();
  // A gzip kind sends all later calls through zlib, which hands plain files through unchanged.
  kind_ = kGzipFast;
  text_ = text;
  readMode_ = true;
  if (name == nullptr) return false;
  char escaped[kNameSize];
  if (!SanitizePath(name, escaped, sizeof(escaped))) return false;
  const int fd = os::OpenDescriptor(escaped, "r");
  if (fd < 0) return false;
  gzFile gz = gzdopen(fd, "rb");
  if (gz == nullptr) {
    ::close(fd);
    return false;
  }
  handle_ = gz;
  path_.Assign(escaped);
  return true;
}

bool DataFile::Close() {
  if (handle_ == nullptr) return false;
  // For a gzip stream being written, gzclose also writes the remaining compressed data and the
  // trailer, so a failure here can mean an incomplete file.
  const int result = IsGzip() ? gzclose(AsGz(handle_)) : std::fclose(AsFile(handle_));
  handle_ = nullptr;
  return result == 0;
}

size_t DataFile::Write(const void* buffer, size_t count) {
  if (handle_ == nullptr || buffer == nullptr) return 0;
  if (!IsGzip()) return std::fwrite(buffer, 1, count, AsFile(handle_));
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    // gzwrite takes an unsigned count but returns an int, and 2^30 fits both: 2.5 GiB goes out as
    // pieces of 1, 1 and 0.5 GiB.
    const size_t piece = count - done < kGzChunk ? count - done : kGzChunk;
    const int n = gzwrite(AsGz(handle_), p + done, static_cast<unsigned>(piece));
    // An error ends the loop, and the caller sees it as a count smaller than requested.
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t DataFile::Read(void* buffer, size_t count) {
  if (handle_ == nullptr || buffer == nullptr) return 0;
  if (!IsGzip()) return std::fread(buffer, 1, count, AsFile(handle_));
  char* p = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const size_t piece = count - done < kGzChunk ? count - done : kGzChunk;
    const int n = gzread(AsGz(handle_), p + done, static_cast<unsigned>(piece));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
    // A short piece means the data ended, so no further read is tried.
    if (static_cast<size_t>(n) < piece) break;
  }
  return done;
}

bool DataFile::Printf(const char* format, ...) {
  if (handle_ == nullptr || format == nullptr) return false;
  va_list args;
  va_start(args, format);
  bool ok;
  if (!IsGzip()) {
    ok = std::vfprintf(AsFile(handle_), format, args) >= 0;
  } else {
    // Formatted in a local buffer first; longer text is formatted again on the heap and
    // written whole.
    char local[kPrintfBuffer];
    // The first vsnprintf uses up args, so the second pass over longer text needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(local, sizeof(local), format, args);
    const char* text = local;
    std::unique_ptr<char[]> heap;
    // The length excludes the terminating zero: 2047 characters still fit the local buffer, 2048
    // were cut and go to the heap.
    if (length >= static_cast<int>(sizeof(local))) {
      heap.reset(new char[static_cast<size_t>(length) + 1]);
      std::vsnprintf(heap.get(), static_cast<size_t>(length) + 1, format, again);
      text = heap.get();
    }
    va_end(again);
    ok = length > 0 && Write(text, static_cast<size_t>(length)) == static_cast<size_t>(length);
  }
  va_end(args);
  return ok;
}

char* DataFile::ReadLine(char* buffer, int size) {
  // A size of at least 2 leaves room for one character and the zero, and keeps buffer[length - 1]
  // below inside the buffer.
  if (handle_ == nullptr || buffer == nullptr || size < 2) return nullptr;
  char* line = IsGzip() ? gzgets(AsGz(handle_), buffer, size) : std::fgets(buffer, size, AsFile(handle_));
  if (line == nullptr) return nullptr;
  const size_t length = std::strlen(buffer);
  // A full buffer without a line feed marks a cut line. With size 8, "abcdefghij" returns
  // "abcdefg" and "hij" is dropped with its line feed; a line of exactly 7 characters loses just
  // its line feed.
  if (length == static_cast<size_t>(size) - 1 && buffer[length - 1] != '\n') {
    // The line did not fit: its rest is dropped so that it is not read as a further line.
    int c;
    if (IsGzip()) {
      while ((c = gzgetc(AsGz(handle_))) != -1 && c != '\n') {
      }
    } else {
      while ((c = std::fgetc(AsFile(handle_))) != EOF && c != '\n') {
      }
    }
  }
  return buffer;
}

bool DataFile::WriteString(const char* text) {
  if (handle_ == nullptr || text == nullptr) return false;
  if (IsGzip()) return gzputs(AsGz(handle_), text) >= 0;
  return std::fputs(text, AsFile(handle_)) != EOF;
}

bool DataFile::Flush() {
  if (handle_ == nullptr) return false;
  // A sync flush pushes out all data written so far without ending the stream; frequent flushes
  // make compression worse.
  if (IsGzip()) return gzflush(AsGz(handle_), Z_SYNC_FLUSH) == Z_OK;
  return std::fflush(AsFile(handle_)) == 0;
}

bool DataFile::Rewind() {
  if (handle_ == nullptr) return false;
  // On a gzip stream being read, zlib starts decompressing again from the beginning; one being
  // written can only seek forward, so this fails once data has gone in.
  if (IsGzip()) return gzseek(AsGz(handle_), 0, SEEK_SET) == 0;
  return std::fseek(AsFile(handle_), 0, SEEK_SET) == 0;
}

bool DataFile::SeekEnd() {
  if (handle_ == nullptr) return false;
  if (IsGzip()) return gzseek(AsGz(handle_), 0, SEEK_END) >= 0;  // zlib refuses SEEK_END
  return std::fseek(AsFile(handle_), 0, SEEK_END) == 0;
}

long DataFile::Seek(long offset) {
  if (handle_ == nullptr) return -1;
  // Gzip offsets count uncompressed bytes, and going backwards while reading means decompressing
  // from the start again, which is slow in large files.
  if (IsGzip()) return static_cast<long>(gzseek(AsGz(handle_), offset, SEEK_SET));
  return std::fseek(AsFile(handle_), offset, SEEK_SET) == 0 ? offset : -1;
}

long DataFile::SeekRelative(long offset) {
  if (handle_ == nullptr) return -1;
  if (IsGzip()) return static_cast<long>(gzseek(AsGz(handle_), offset, SEEK_CUR));
  // fseek does not report a position, so on a plain stream a caller that needs it must ask Tell.
  return std::fseek(AsFile(handle_), offset, SEEK_CUR) == 0 ? 0 : -1;
}

long DataFile::Tell() {
  if (handle_ == nullptr) return -1;
  if (IsGzip()) return static_cast<long>(gztell(AsGz(handle_)));
  return std::ftell(AsFile(handle_));
}

bool EnsureWritable(const char* name) {
  if (name == nullptr) return false;
  os::FileInfo info;
  // A file without information counts as missing and passes, since the open that follows can
  // create it.
  if (!os::GetFileInfo(name, &info)) return true;
  if (os::IsReadWritable(name)) return true;
  os::MakeWritable(name);
  // The outcome is judged by testing access again, not by what MakeWritable reports.
  return os::IsReadWritable(name);
}

bool CopyFileData(const char* source, const char* target, uint64_t maxBytes) {
  if (source == nullptr || target == nullptr) return false;
  FILE* in = os::OpenFile(source, "rb");
  if (in == nullptr) return false;
  FILE* out = os::OpenFile(target, "wb");
  if (out == nullptr) {
    std::fclose(in);
    return false;
  }
  char block[2048];
  bool ok = true;
  uint64_t copied = 0;
  size_t n;
  while ((n = std::fread(block, 1, sizeof(block), in)) > 0) {
    copied += n;
    // The block is counted before it is written, so the one that passes the limit never reaches
    // the target: with maxBytes 3000, a source of 3000 bytes copies as 2048 + 952, and one of 3001
    // fails at its second block.
    if (copied > maxBytes || std::fwrite(block, 1, n, out) != n) {
      ok = false;
      break;
    }
  }
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  // Buffered bytes may reach the disk only at fclose, so a full disk can first show here. The
  // target is removed after this, once its stream is closed.
  if (std::fclose(out) != 0) ok = false;
  if (!ok) os::RemoveFile(target);
  return ok;
}
