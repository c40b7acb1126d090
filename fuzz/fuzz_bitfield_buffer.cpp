// Fuzzes the bit-field buffer with a program of operations read from the input: add a field
// of any width, set and get by any index, ensure bits, copy into a fresh or an existing
// buffer. A shadow model of the fields checks every value read back.
#include <cstdint>
#include <vector>

#include "engine/util/byte_io.h"
#include "net/transport/bit_field_buffer.h"

namespace {

// Traps instead of using assert, so the checks also hold in builds with NDEBUG.
void Require(bool ok) {
  if (!ok) __builtin_trap();
}

// Parallel lists indexed by field number; a field wider than 32 bits keeps the value 0.
struct Shadow {
  std::vector<uint32_t> widths;
  std::vector<uint32_t> values;
};

// Shifting a 32-bit value by 32 is undefined, so such widths return early. Width 5 turns 0xFF into
// 31.
uint32_t Masked(uint32_t value, uint32_t width) {
  if (width >= 32) return value;
  return value & ((1u << width) - 1);
}

void CheckAll(const BitFieldBuffer& b, const Shadow& s) {
  Require(b.GetFieldCount() == s.widths.size());
  Require(b.GetBitsUsed() <= static_cast<uint64_t>(b.GetByteCapacity()) * 8);
  for (uint32_t i = 0; i < s.widths.size(); ++i) {
    Require(b.GetField(i) == (s.widths[i] > 32 ? 0 : s.values[i]));
  }
}

}  // namespace

// The first four bytes size the buffer; each operation is then one byte followed by its operands,
// at most 256 in all.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  const uint32_t initialBytes = in.U8();
  const uint32_t byteStep = in.U8();
  const uint32_t initialFields = in.U8() % 8;
  const uint32_t fieldStep = in.U8() % 8;
  BitFieldBuffer buffer(initialBytes, byteStep, initialFields, fieldStep);
  // Lives across steps, so a later assignment overwrites what an earlier one left.
  BitFieldBuffer other(1, 0, 0, 0);
  Shadow shadow;
  for (int step = 0; step < 256 && in.Remaining() > 0; ++step) {
    const uint8_t op = in.U8();
    switch (op % 6) {
      case 0: {
        // Mostly header-sized widths, now and then a wide one.
        const uint32_t width = (op & 0x80) ? in.U16() : in.U8() % 40;
        // Starts at a value no field count here reaches, so an index left unwritten fails the
        // check.
        uint32_t index = 0xFFFFFFFFu;
        const uint32_t countBefore = buffer.GetFieldCount();
        if (buffer.AddField(width, &index)) {
          Require(index == countBefore);
          shadow.widths.push_back(width);
          shadow.values.push_back(0);
        } else {
          Require(buffer.GetFieldCount() == countBefore);
        }
        break;
      }
      case 1: {
        const uint32_t index = in.U8();
        const uint32_t value = in.U32();
        const bool written = buffer.SetField(index, value);
        // Fields over 32 bits can be added but must refuse a write.
        const bool expected = index < shadow.widths.size() && shadow.widths[index] <= 32;
        Require(written == expected);
        if (written) shadow.values[index] = Masked(value, shadow.widths[index]);
        break;
      }
      case 2: {
        const uint32_t index = in.U8();
        const uint32_t value = buffer.GetField(index);
        // Indices in range are compared by CheckAll after the switch.
        if (index >= shadow.widths.size()) Require(value == 0);
        break;
      }
      case 3: {
        const uint64_t bits = in.U32() % (1u << 21);
        const uint32_t before = buffer.GetByteCapacity();
        if (buffer.EnsureBits(bits)) {
          // Compares in 64 bits, as capacity times 8 could wrap in 32.
          Require(buffer.GetBitsUsed() + bits <= static_cast<uint64_t>(buffer.GetByteCapacity()) * 8);
        } else {
          Require(buffer.GetByteCapacity() == before);
        }
        break;
      }
      case 4: {
        other = buffer;
        CheckAll(other, shadow);
        break;
      }
      case 5: {
        // The copy is destroyed before the CheckAll below, which then shows whether the source
        // survived it.
        const BitFieldBuffer copy(buffer);
        CheckAll(copy, shadow);
        break;
      }
    }
    CheckAll(buffer, shadow);
  }
  return 0;
}
