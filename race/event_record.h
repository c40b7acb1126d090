// EventRecord: one race event, kept as its 144-byte little-endian image. Bytes 0-3 are the
// packed header, 4-7 the argument (as a rule the session time as a float), 8-139 the payload
// (only the first `size` bytes mean anything) and 140-143 a link word the dispatcher never
// reads. Nothing casts the image to a struct: the wire form (size + 8 bytes) and a replay's
// copy are prefixes of it, so every field is read and written byte by byte.
// docs/race-events.md describes every class and type.
#pragma once

#include <cstdint>
#include <cstring>

class EventRecord {
 public:
  static constexpr int kSize = 144;
  static constexpr int kHeaderBytes = 8;  // header and argument
  static constexpr int kPayloadOffset = 8;
  static constexpr int kPayloadCapacity = 132;
  static constexpr int kLinkOffset = 140;

  // Classes.
  static constexpr int kClassState = 1;
  static constexpr int kClassAppearance = 2;
  static constexpr int kClassSound = 3;
  static constexpr int kClassRace = 4;
  static constexpr int kClassPit = 6;

  // Sub-indices: 0-9 race cars, 10 the pace car, 63 no particular car.
  static constexpr int kPaceCarIndex = 10;
  static constexpr int kNoCar = 63;

  // Field widths of the header word.
  static constexpr int kMaxSubIndex = 63;
  static constexpr int kMaxSize = 1023;
  static constexpr int kMaxType = 63;
  static constexpr int kMaxSessionType = 15;
  static constexpr int kMaxFlags = 3;
  static constexpr int kMaxClass = 15;

  // The header word of these fields, composed arithmetically. Every argument must lie within
  // its field: a value outside is a programming error (an assertion in debug builds; in
  // release builds it is masked to its width with a level-1 trace, so it never reaches a
  // neighbouring field).
  static uint32_t ComposeHeader(int eventClass, int type, int size, int subIndex, int sessionType,
                                int flags);

  // Writes the header (the session type is the game's current one), the argument word and
  // the link -1; returns the header.
  uint32_t SetHeader(int eventClass, int type, int size, int subIndex, float time, int flags);
  uint32_t SetHeaderWord(int eventClass, int type, int size, int subIndex, uint32_t argument,
                         int flags);
  // Header, argument and the first `size` payload bytes of `source` (size from its header,
  // never more than the 132 payload bytes there are), then the link. Bytes beyond the size
  // keep their values.
  void CopyFrom(const EventRecord& source);
  // Routes the record to the part of the game that applies it (event_dispatch.cpp).
  void Dispatch() const;

  // --- Header fields ------------------------------------------------------------------
  uint32_t GetHeader() const { return Word(0); }
  void SetHeaderBits(uint32_t header) { SetWord(0, header); }
  int GetClass() const { return static_cast<int>(GetHeader() >> 28); }
  int GetFlags() const { return static_cast<int>((GetHeader() >> 26) & 3u); }
  int GetSessionType() const { return static_cast<int>((GetHeader() >> 22) & 15u); }
  int GetType() const { return static_cast<int>((GetHeader() >> 16) & 63u); }
  // The size field as written (0-1023); PayloadSize() is what of it fits the record.
  int GetSize() const { return static_cast<int>((GetHeader() >> 6) & 1023u); }
  int PayloadSize() const { return GetSize() < kPayloadCapacity ? GetSize() : kPayloadCapacity; }
  // Changes only the size field.
  void SetSize(int size);
  int GetSubIndex() const { return static_cast<int>(GetHeader() & 63u); }
  // Header and argument plus the meaningful payload bytes: the wire and replay length.
  int WireLength() const { return kHeaderBytes + PayloadSize(); }

  uint32_t GetArgument() const { return Word(4); }
  float GetArgumentFloat() const;
  void SetArgument(uint32_t value) { SetWord(4, value); }
  void SetArgumentFloat(float value);

  int32_t GetLink() const { return static_cast<int32_t>(Word(kLinkOffset)); }
  void SetLink(int32_t link) { SetWord(kLinkOffset, static_cast<uint32_t>(link)); }

  // --- Payload fields by offset ---------------------------------------------------------
  // Reads check offset + width against the size in the header and give 0 outside it; writes
  // check against the payload capacity and do nothing outside it.
  // The accessors are in line: every car's state record writes and reads a dozen fields a
  // frame, and each is a bounds check and a few byte moves.
  bool Holds(int offset, int width) const {
    return offset >= 0 && width >= 0 && offset + width <= PayloadSize();
  }
  uint8_t GetU8(int offset) const { return Holds(offset, 1) ? bytes_[kPayloadOffset + offset] : 0; }
  int8_t GetI8(int offset) const { return static_cast<int8_t>(GetU8(offset)); }
  uint16_t GetU16(int offset) const {
    if (!Holds(offset, 2)) return 0;
    const uint8_t* p = bytes_ + kPayloadOffset + offset;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  int16_t GetI16(int offset) const { return static_cast<int16_t>(GetU16(offset)); }
  uint32_t GetU32(int offset) const { return Holds(offset, 4) ? Word(kPayloadOffset + offset) : 0; }
  int32_t GetI32(int offset) const { return static_cast<int32_t>(GetU32(offset)); }
  float GetF32(int offset) const {
    const uint32_t bits = GetU32(offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  void SetU8(int offset, uint8_t value) {
    if (Writable(offset, 1)) bytes_[kPayloadOffset + offset] = value;
  }
  void SetU16(int offset, uint16_t value) {
    if (!Writable(offset, 2)) return;
    bytes_[kPayloadOffset + offset] = static_cast<uint8_t>(value);
    bytes_[kPayloadOffset + offset + 1] = static_cast<uint8_t>(value >> 8);
  }
  void SetU32(int offset, uint32_t value) {
    if (Writable(offset, 4)) SetWord(kPayloadOffset + offset, value);
  }
  void SetI32(int offset, int32_t value) { SetU32(offset, static_cast<uint32_t>(value)); }
  void SetF32(int offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    SetU32(offset, bits);
  }
  // Zeroes payload bytes [offset, offset + count) within the capacity.
  void ClearPayload(int offset, int count);

  // The raw image, for the queues, the network layer and the replay.
  const uint8_t* Bytes() const { return bytes_; }
  uint8_t* Bytes() { return bytes_; }
  const uint8_t* Payload() const { return bytes_ + kPayloadOffset; }

  // --- Vehicle states (packed_state.cpp) -------------------------------------------------
  // A 52-byte full state into the 40-byte wire form in place: position into P0, P1 at 28-35,
  // the angles into Q at 36-39, size 40. Nothing for a record of another size.
  void CompactVehicleState();
  // The inverse on a 40-byte wire state: P0, P1 back to three floats at 28-39, Q back to
  // three angles at 40-51, size 52. Nothing for a record of another size.
  void ExpandVehicleState();
  // Fills this record from a compact state as class 1 type 0, size 52, the sub-index and the
  // time given, flags 0: the velocity from V, the position, the orientation from the heading
  // on the ground under the car, and throttle and engine value into C0.
  void MakeVehicleState(const class CompactState& state, int subIndex, float time);

 private:
  static bool Writable(int offset, int width) { return offset >= 0 && offset + width <= kPayloadCapacity; }
  uint32_t Word(int offset) const {
    const uint8_t* p = bytes_ + offset;
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  void SetWord(int offset, uint32_t value) {
    uint8_t* p = bytes_ + offset;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
  }

  uint8_t bytes_[kSize] = {};
};
