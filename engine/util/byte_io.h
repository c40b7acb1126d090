// Checked little-endian byte reader and writer, used by every binary format and packet (the
// few big-endian fields of outside protocols have reads of their own). A read that needs more
// bytes than remain fails and leaves the reader failed; later reads return zeros and fail
// too, so a parser can check once at the end of a block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}

  bool Ok() const { return ok_; }
  size_t Position() const { return pos_; }
  size_t Size() const { return size_; }
  size_t Remaining() const { return ok_ ? size_ - pos_ : 0; }
  const uint8_t* Data() const { return data_; }
  // A pointer to the next `n` bytes, or nullptr (and failed) when fewer remain.
  const uint8_t* Take(size_t n) {
    if (!ok_ || n > size_ - pos_) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }
  // True when `count` items of `itemSize` bytes fit in what remains (no overflow).
  bool CanTake(uint64_t count, uint64_t itemSize) const {
    if (!ok_) return false;
    if (itemSize != 0 && count > (uint64_t)(size_ - pos_) / itemSize) return false;
    return true;
  }
  bool Skip(size_t n) { return Take(n) != nullptr; }
  bool Seek(size_t pos) {
    if (!ok_ || pos > size_) {
      ok_ = false;
      return false;
    }
    pos_ = pos;
    return true;
  }
  void Fail() { ok_ = false; }

  uint8_t U8() {
    const uint8_t* p = Take(1);
    return p ? p[0] : 0;
  }
  uint16_t U16() {
    const uint8_t* p = Take(2);
    return p ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : 0;
  }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    return p ? (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24) : 0;
  }
  uint64_t U64() {
    uint64_t lo = U32();
    uint64_t hi = U32();
    return lo | (hi << 32);
  }
  // Big-endian fields.
  uint16_t U16Be() {
    const uint8_t* p = Take(2);
    return p ? static_cast<uint16_t>((p[0] << 8) | p[1]) : 0;
  }
  uint32_t U32Be() {
    const uint8_t* p = Take(4);
    return p ? ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3] : 0;
  }
  int8_t I8() { return static_cast<int8_t>(U8()); }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  int64_t I64() { return static_cast<int64_t>(U64()); }
  float F32() {
    uint32_t u = U32();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
  }
  double F64() {
    uint64_t u = U64();
    double d;
    std::memcpy(&d, &u, 8);
    return d;
  }
  bool Bytes(void* out, size_t n) {
    const uint8_t* p = Take(n);
    if (p == nullptr) {
      if (out != nullptr && n != 0) std::memset(out, 0, n);
      return false;
    }
    if (n != 0) std::memcpy(out, p, n);
    return true;
  }
  // A fixed-size name field: the text up to its first zero, cut at the field's size.
  std::string FixedString(size_t fieldSize) {
    const uint8_t* p = Take(fieldSize);
    if (p == nullptr) return std::string();
    size_t n = 0;
    while (n < fieldSize && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
  }
  // A text ended by a zero byte, read with its zero: where it starts in the buffer (so it
  // stays a C string) and its length without the zero. Fails when no zero remains.
  const char* Text(size_t* length) {
    const void* end = ok_ && pos_ < size_ ? std::memchr(data_ + pos_, 0, size_ - pos_) : nullptr;
    if (end == nullptr) {
      ok_ = false;
      *length = 0;
      return nullptr;
    }
    const char* text = reinterpret_cast<const char*>(data_ + pos_);
    *length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (data_ + pos_));
    pos_ += *length + 1;
    return text;
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  const std::vector<uint8_t>& Bytes() const { return buf_; }
  std::vector<uint8_t>& Bytes() { return buf_; }
  size_t Size() const { return buf_.size(); }

  void U8(uint8_t v) { buf_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void I8(int8_t v) { U8(static_cast<uint8_t>(v)); }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
  void F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    U32(u);
  }
  void F64(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    U64(u);
  }
  void Raw(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    buf_.insert(buf_.end(), p, p + n);
  }
  // A fixed-size name field, zero-padded; text longer than the field is cut.
  void FixedString(const std::string& s, size_t fieldSize) {
    size_t n = s.size() < fieldSize ? s.size() : fieldSize;
    Raw(s.data(), n);
    buf_.insert(buf_.end(), fieldSize - n, 0);
  }
  // Overwrites a 32-bit value at an earlier position (sizes and offsets known later).
  void PatchU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) buf_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }

 private:
  std::vector<uint8_t> buf_;
};
