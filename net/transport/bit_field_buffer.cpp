// The bit-field buffer: growth by whole steps, field table, most-significant-bit-first fields.
#include "net/transport/bit_field_buffer.h"

#include <cstring>
#include <new>

namespace {

// Grows two zeroed arrays, one of bytes and one of field entries, and lays fields back to back in
// the bytes. Adding a field makes room for its entry, then for its bits, and moves the two counts
// last, so a refusal leaves both counts alone even if the table has already grown. Steps are at
// least 1 because growth divides by the byte step.
uint32_t StepOrOne(uint32_t step) { return step == 0 ? 1 : step; }

}  // namespace

BitFieldBuffer::BitFieldBuffer(uint32_t initialBytes, uint32_t byteStep, uint32_t initialFields,
                               uint32_t fieldStep)
    : byteStep_(StepOrOne(byteStep)), fieldStep_(StepOrOne(fieldStep)) {
  GrowBytes(initialBytes);
  GrowFields(initialFields);
}

// Starts with no arrays and lets assignment allocate them. The steps are set here because
// assignment leaves them alone.
BitFieldBuffer::BitFieldBuffer(const BitFieldBuffer& other)
    : byteStep_(other.byteStep_), fieldStep_(other.fieldStep_) {
  *this = other;
}

BitFieldBuffer& BitFieldBuffer::operator=(const BitFieldBuffer& other) {
  if (this == &other) return *this;
  // Own arrays are enlarged first, so that the other's contents always fit. Should that
  // fail, this buffer keeps what it had.
  if (byteCapacity_ < other.byteCapacity_ && !GrowBytes(other.byteCapacity_)) return *this;
  if (fieldCapacity_ < other.fieldCapacity_ && !GrowFields(other.fieldCapacity_)) return *this;
  if (other.byteCapacity_ != 0) std::memcpy(data_.get(), other.data_.get(), other.byteCapacity_);
  // A larger array of our own is kept, so its tail is zeroed to drop the old contents.
  if (byteCapacity_ > other.byteCapacity_) {
    std::memset(data_.get() + other.byteCapacity_, 0, byteCapacity_ - other.byteCapacity_);
  }
  for (uint32_t i = 0; i < fieldCapacity_; ++i) {
    fields_[i] = i < other.fieldCapacity_ ? other.fields_[i] : Field{};
  }
  bitsUsed_ = other.bitsUsed_;
  fieldCount_ = other.fieldCount_;
  return *this;
}

bool BitFieldBuffer::GrowBytes(uint32_t newCapacity) {
  // The null test lets a first request for 0 bytes through, which allocates one byte but records
  // capacity 0.
  if (newCapacity <= byteCapacity_ && data_ != nullptr) return true;
  std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[newCapacity == 0 ? 1 : newCapacity]());
  if (bigger == nullptr) return false;
  if (byteCapacity_ != 0) std::memcpy(bigger.get(), data_.get(), byteCapacity_);
  data_ = std::move(bigger);
  byteCapacity_ = newCapacity;
  return true;
}

bool BitFieldBuffer::GrowFields(uint32_t newCapacity) {
  if (newCapacity <= fieldCapacity_ && fields_ != nullptr) return true;
  std::unique_ptr<Field[]> bigger(new (std::nothrow) Field[newCapacity == 0 ? 1 : newCapacity]());
  if (bigger == nullptr) return false;
  for (uint32_t i = 0; i < fieldCapacity_; ++i) bigger[i] = fields_[i];
  fields_ = std::move(bigger);
  fieldCapacity_ = newCapacity;
  return true;
}

bool BitFieldBuffer::EnsureBits(uint64_t bitCount) {
  const uint64_t needBits = static_cast<uint64_t>(bitsUsed_) + bitCount;
  if (needBits <= static_cast<uint64_t>(byteCapacity_) * 8) return true;
  // Growth stops once the capacity has reached the limit.
  if (byteCapacity_ >= kMaxGrowthBytes) return false;
  const uint64_t needBytes = (needBits + 7) / 8;
  // One step, then as many more as the request needs, but none once the limit is reached.
  uint64_t steps = 1;
  if (needBytes > static_cast<uint64_t>(byteCapacity_) + byteStep_) {
    steps = (needBytes - byteCapacity_ + byteStep_ - 1) / byteStep_;
  }
  // Rounded up, so the last step may pass the limit: at 127990 bytes with step 16, one step is
  // allowed and gives 128006.
  const uint64_t stepsToLimit = (kMaxGrowthBytes - byteCapacity_ + byteStep_ - 1) / byteStep_;
  if (steps > stepsToLimit) steps = stepsToLimit;
  // With 16 bytes, step 8 and 200 bits needed, needBytes is 25, steps is 2 and the capacity
  // becomes 32.
  const uint64_t newCapacity = byteCapacity_ + steps * byteStep_;
  if (newCapacity < needBytes || newCapacity > UINT32_MAX) return false;
  return GrowBytes(static_cast<uint32_t>(newCapacity));
}

bool BitFieldBuffer::EnsureField() {
  if (fieldCount_ < fieldCapacity_) return true;
  // One step is enough, since a single entry is wanted and the step is never 0.
  const uint64_t newCapacity = static_cast<uint64_t>(fieldCapacity_) + fieldStep_;
  if (newCapacity > UINT32_MAX) return false;
  return GrowFields(static_cast<uint32_t>(newCapacity));
}

// Only the start is bounded by 65535, not the end: a field may begin at bit 65535, but once it has
// any width no further field can follow.
bool BitFieldBuffer::AddField(uint32_t bitCount, uint32_t* index) {
  // An entry records its first bit and width in 16 bits each.
  if (bitsUsed_ > UINT16_MAX || bitCount > UINT16_MAX) return false;
  if (!EnsureField() || !EnsureBits(bitCount)) return false;
  Field& f = fields_[fieldCount_];
  f.firstBit = static_cast<uint16_t>(bitsUsed_);
  f.bitCount = static_cast<uint16_t>(bitCount);
  // Bits past those in use may hold values written through Data(), so they are cleared one by one,
  // sparing neighbours in a shared byte.
  for (uint32_t b = bitsUsed_; b < bitsUsed_ + bitCount; ++b) data_[b / 8] &= static_cast<uint8_t>(~(1u << (b % 8)));
  bitsUsed_ += bitCount;
  if (index != nullptr) *index = fieldCount_;
  ++fieldCount_;
  return true;
}
