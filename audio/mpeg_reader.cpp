// The reader over memory.
#include "audio/mpeg_reader.h"

#include <cstring>

// Serves reads and seeks from one position over borrowed memory: reads stop at the available limit
// or the size, whichever is smaller, while seeks are checked against the size alone.
int MemoryMpegReader::Read(void* buffer, int count, int /*flags*/) {
  if (count <= 0 || buffer == nullptr) return 0;
  const size_t end = available_ < size_ ? available_ : size_;
  if (pos_ >= end) return 0;
  size_t n = end - pos_;
  if (n > static_cast<size_t>(count)) n = static_cast<size_t>(count);
  std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return static_cast<int>(n);
}

int MemoryMpegReader::Seek(int32_t offset, int origin) {
  int64_t base = 0;
  if (origin == 1) base = static_cast<int64_t>(pos_);
  else if (origin == 2) base = static_cast<int64_t>(size_);
  else if (origin != 0) return -1;
  // Signed 64-bit arithmetic lets a target before the start show up as negative instead of
  // wrapping.
  const int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(size_)) return -1;
  pos_ = static_cast<size_t>(target);
  return 0;
}
