// A growable byte array with a table of bit fields: the store behind the transport's packet
// header. Bit b lies in byte b / 8 under the mask 1 << (b % 8); a field of n bits at bit f
// keeps its value most significant bit first (value bit i at buffer bit f + n - 1 - i).
#pragma once

#include <cstddef>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

class BitFieldBuffer {
 public:
  // Growth stops once the byte capacity reaches this; a request that still does not fit is
  // refused rather than written past the end.
  static constexpr uint32_t kMaxGrowthBytes = 128000;
  // Set and get move at most this many bits at once.
  static constexpr uint32_t kMaxFieldWidth = 32;

  struct Field {
    uint16_t firstBit = 0;
    uint16_t bitCount = 0;
  };

  // Everything starts zeroed; a step of 0 is taken as 1.
  BitFieldBuffer(uint32_t initialBytes, uint32_t byteStep, uint32_t initialFields, uint32_t fieldStep);
  BitFieldBuffer(const BitFieldBuffer& other);
  BitFieldBuffer& operator=(const BitFieldBuffer& other);
  ~BitFieldBuffer() = default;

  // True when `bitCount` more bits fit after the bits in use, growing the byte array by whole
  // steps when needed; false (nothing changed) when they cannot be had.
  bool EnsureBits(uint64_t bitCount);
  // True when one more field entry fits in the table, growing it by the field step.
  bool EnsureField();
  // Appends a field of `bitCount` bits at the bits in use, clears its bits and gives its
  // index (the previous field count). False, with nothing added, when the bits or the entry
  // cannot be had or the field would start beyond what an entry can record.
  bool AddField(uint32_t bitCount, uint32_t* index);
  // Writes the low bits of `value` into field `index`. An index outside the table or a field
  // wider than 32 bits writes nothing and gives false.
  inline bool SetField(uint32_t index, uint32_t value);
  // The value of field `index`; 0 for an index outside the table or a field wider than 32.
  inline uint32_t GetField(uint32_t index) const;

  uint32_t GetBitsUsed() const { return bitsUsed_; }
  uint32_t GetFieldCount() const { return fieldCount_; }
  uint32_t GetByteCapacity() const { return byteCapacity_; }
  uint32_t GetFieldCapacity() const { return fieldCapacity_; }
  uint32_t GetByteStep() const { return byteStep_; }
  uint32_t GetFieldStep() const { return fieldStep_; }
  // The bits in use rounded up to whole bytes.
  uint32_t GetUsedBytes() const { return (bitsUsed_ + 7) / 8; }
  Field GetFieldEntry(uint32_t index) const { return index < fieldCount_ ? fields_[index] : Field{}; }
  const uint8_t* Data() const { return data_.get(); }
  uint8_t* Data() { return data_.get(); }

 private:
  bool GrowBytes(uint32_t newCapacity);
  bool GrowFields(uint32_t newCapacity);
  // On a little-endian machine a field that lies within four bytes, with four bytes readable
  // from its first, is moved as one word.
  bool UseWordAccess(const Field& f) const {
    return std::endian::native == std::endian::little && f.firstBit % 8 + f.bitCount <= 32 &&
           f.firstBit / 8 + 4u <= byteCapacity_;
  }
  // The low `bitCount` bits of `value` in reverse order: bit i becomes bit bitCount - 1 - i.
  static uint32_t ReverseLowBits(uint32_t value, uint32_t bitCount);
  // A field lies inside the bytes when it is at most 32 bits wide and ends within capacity.
  bool FieldFits(const Field& f) const {
    return f.bitCount != 0 && f.bitCount <= kMaxFieldWidth &&
           static_cast<uint32_t>(f.firstBit) + f.bitCount <= static_cast<uint64_t>(byteCapacity_) * 8;
  }

  std::unique_ptr<uint8_t[]> data_;
  uint32_t byteCapacity_ = 0;
  std::unique_ptr<Field[]> fields_;
  uint32_t fieldCapacity_ = 0;
  uint32_t bitsUsed_ = 0;
  uint32_t fieldCount_ = 0;
  uint32_t byteStep_ = 1;
  uint32_t fieldStep_ = 1;
};

// Set and get are inline: the packet header is written and read on every send and receive.

namespace bit_field_detail {
// Each byte with its bits in reverse order.
constexpr struct ReversedBytes {
  uint8_t table[256];
  constexpr ReversedBytes() : table() {
    for (int v = 0; v < 256; ++v) {
      int r = 0;
      for (int b = 0; b < 8; ++b) r |= ((v >> b) & 1) << (7 - b);
      table[v] = static_cast<uint8_t>(r);
    }
  }
} kReversedBytes;
}  // namespace bit_field_detail

inline uint32_t BitFieldBuffer::ReverseLowBits(uint32_t value, uint32_t bitCount) {
  const uint8_t* t = bit_field_detail::kReversedBytes.table;
  if (bitCount <= 8) return t[value & 0xFF] >> (8 - bitCount);
  if (bitCount <= 16) return ((static_cast<uint32_t>(t[value & 0xFF]) << 8) | t[(value >> 8) & 0xFF]) >> (16 - bitCount);
  const uint32_t r = (static_cast<uint32_t>(t[value & 0xFF]) << 24) | (static_cast<uint32_t>(t[(value >> 8) & 0xFF]) << 16) |
                     (static_cast<uint32_t>(t[(value >> 16) & 0xFF]) << 8) | t[value >> 24];
  return r >> (32 - bitCount);
}

inline bool BitFieldBuffer::SetField(uint32_t index, uint32_t value) {
  if (index >= fieldCount_) return false;
  const Field f = fields_[index];
  if (f.bitCount == 0) return true;
  if (!FieldFits(f)) return false;
  // Buffer bit firstBit + j takes value bit bitCount - 1 - j: the reversed value, laid down
  // least significant bit first across the bytes the field spans (at most five).
  const uint32_t shift = f.firstBit % 8;
  const uint64_t mask = (0xFFFFFFFFull >> (32 - f.bitCount)) << shift;
  const uint64_t bits = (static_cast<uint64_t>(ReverseLowBits(value, f.bitCount)) << shift) & mask;
  uint8_t* p = data_.get() + f.firstBit / 8;
  if (UseWordAccess(f)) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    word = (word & ~static_cast<uint32_t>(mask)) | static_cast<uint32_t>(bits);
    std::memcpy(p, &word, 4);
    return true;
  }
  const uint32_t byteCount = (shift + f.bitCount + 7) / 8;
  for (uint32_t i = 0; i < byteCount; ++i) {
    const uint8_t m = static_cast<uint8_t>(mask >> (8 * i));
    p[i] = static_cast<uint8_t>((p[i] & ~m) | static_cast<uint8_t>(bits >> (8 * i)));
  }
  return true;
}

inline uint32_t BitFieldBuffer::GetField(uint32_t index) const {
  if (index >= fieldCount_) return 0;
  const Field f = fields_[index];
  if (!FieldFits(f)) return 0;
  const uint32_t shift = f.firstBit % 8;
  const uint8_t* p = data_.get() + f.firstBit / 8;
  uint64_t window = 0;
  if (UseWordAccess(f)) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    window = word;
  } else {
    const uint32_t byteCount = (shift + f.bitCount + 7) / 8;
    for (uint32_t i = 0; i < byteCount; ++i) window |= static_cast<uint64_t>(p[i]) << (8 * i);
  }
  return ReverseLowBits(static_cast<uint32_t>((window >> shift) & (0xFFFFFFFFull >> (32 - f.bitCount))),
                        f.bitCount);
}
