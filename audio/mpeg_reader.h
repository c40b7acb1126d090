// The byte source an MPEG file player pulls its frames from: the two operations of a
// sound bank's file reader that the player uses, and a reader over memory.
#pragma once

#include <cstddef>
#include <cstdint>

class MpegReader {
 public:
  virtual ~MpegReader() = default;
  // Reads up to `count` bytes; returns the number read (0 at the end). `flags` is 0.
  virtual int Read(void* buffer, int count, int flags) = 0;
  // Moves the position; origin 0 counts from the start. 0 on success, -1 on failure.
  virtual int Seek(int32_t offset, int origin) = 0;
};

// A reader over bytes it does not own.
class MemoryMpegReader : public MpegReader {
 public:
  MemoryMpegReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  int Read(void* buffer, int count, int flags) override;
  int Seek(int32_t offset, int origin) override;
  size_t Position() const { return pos_; }
  // Limits what later reads can reach (a source that has not received its data yet).
  void SetAvailable(size_t available) { available_ = available < size_ ? available : size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  size_t available_ = SIZE_MAX;
};
