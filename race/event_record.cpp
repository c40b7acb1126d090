// EventRecord: the header composition, the copy and the byte-by-byte field access.
#include "race/event_record.h"

#include <cassert>
#include <cstring>

#include "shell/game.h"
#include "shell/trace_log.h"

namespace {

// A header field outside its width: an assertion in debug builds, masked and traced in
// release builds so it never spills into the neighbouring field.
int Field(int value, int max, const char* name) {
  if (value >= 0 && value <= max) return value;
  assert(!"race event header field out of range");
  TRACE(1, "Race event header: %s %d outside 0..%d, masked", name, value, max);
  // Each max is a power of two minus one, so it doubles as the bit mask: size 1030 becomes 6, and
  // sub-index -1 becomes 63, the same value as kNoCar.
  return value & max;
}

}  // namespace

uint32_t EventRecord::ComposeHeader(int eventClass, int type, int size, int subIndex, int sessionType,
                                    int flags) {
  const uint32_t c = static_cast<uint32_t>(Field(eventClass, kMaxClass, "class"));
  const uint32_t f = static_cast<uint32_t>(Field(flags, kMaxFlags, "flags"));
  const uint32_t s = static_cast<uint32_t>(Field(sessionType, kMaxSessionType, "session type"));
  const uint32_t t = static_cast<uint32_t>(Field(type, kMaxType, "type"));
  const uint32_t n = static_cast<uint32_t>(Field(size, kMaxSize, "size"));
  const uint32_t i = static_cast<uint32_t>(Field(subIndex, kMaxSubIndex, "sub-index"));
  // Each multiplication shifts the fields so far to make room for the next, leaving class in bits
  // 28-31, flags 26-27, session type 22-25, type 16-21, size 6-15 and sub-index 0-5. Class 1, size
  // 40, sub-index 3 and zeros elsewhere give 0x10000A03.
  return (((((f + c * 4u) * 16u + s) * 64u + t) * 1024u + n) * 64u) + i;
}

uint32_t EventRecord::SetHeader(int eventClass, int type, int size, int subIndex, float time,
                                int flags) {
  uint32_t bits;
  std::memcpy(&bits, &time, sizeof bits);
  return SetHeaderWord(eventClass, type, size, subIndex, bits, flags);
}

// The payload is left as it was, so in a reused queue slot the caller must write every byte that
// the size covers.
uint32_t EventRecord::SetHeaderWord(int eventClass, int type, int size, int subIndex,
                                    uint32_t argument, int flags) {
  const uint32_t header =
      ComposeHeader(eventClass, type, size, subIndex, static_cast<int>(GetGame().GetSession()), flags);
  SetWord(0, header);
  SetWord(4, argument);
  SetLink(-1);
  return header;
}

void EventRecord::CopyFrom(const EventRecord& source) {
  // memcpy must not be given overlapping ranges.
  if (&source == this) return;
  // A size of 40 copies 48 bytes. Even a size field of 1023 counts as 132, so the copy stops at
  // byte 140, where the link begins; the link therefore needs its own copy.
  std::memcpy(bytes_, source.bytes_, static_cast<size_t>(source.WireLength()));
  std::memcpy(bytes_ + kLinkOffset, source.bytes_ + kLinkOffset, 4);
}

void EventRecord::SetSize(int size) {
  const uint32_t n = static_cast<uint32_t>(Field(size, kMaxSize, "size"));
  // Raising the size makes further payload bytes readable with whatever they already hold.
  SetWord(0, (GetHeader() & ~(1023u << 6)) | (n << 6));
}

float EventRecord::GetArgumentFloat() const {
  const uint32_t bits = GetArgument();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void EventRecord::SetArgumentFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  SetWord(4, bits);
}

void EventRecord::ClearPayload(int offset, int count) {
  if (offset < 0 || count <= 0 || offset >= kPayloadCapacity) return;
  // Subtracting from the capacity avoids overflow in offset + count; offset 120 with count 50
  // clears 12 bytes, leaving the link intact.
  if (count > kPayloadCapacity - offset) count = kPayloadCapacity - offset;
  std::memset(bytes_ + kPayloadOffset + offset, 0, static_cast<size_t>(count));
}
