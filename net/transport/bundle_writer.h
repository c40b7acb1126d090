// Packs small packets bound for one destination into one kind-13 payload: entries of u8
// header length h, h header bytes, u8 payload length m, m payload bytes, in a 1024-byte
// buffer. Keeps the count and the value field of the first packet (500 while empty).
#pragma once

#include <cstddef>
#include <cstdint>

class Packet;

class BundleWriter {
 public:
  static constexpr size_t kCapacity = 1024;
  static constexpr uint32_t kEmptyValue = 500;
  // An entry's lengths are single bytes: a longer payload is always sent alone.
  static constexpr size_t kMaxEntryPayload = 255;

  enum class Fit {
    kFits,        // append it now
    kFlushFirst,  // send the bundle first, then it fits an empty one
    kSendAlone,   // it never goes into a bundle of this size
  };

  // Whether the packet goes in below `bundleSize` (at most kCapacity): the bytes used plus
  // the packet's payload and header lengths must stay below it, and the whole entry must fit
  // the buffer.
  Fit CheckFit(const Packet& packet, size_t bundleSize) const;
  // Appends the packet's entry when it fits now; false, nothing changed, otherwise.
  bool Append(const Packet& packet, size_t bundleSize);
  // Count 0, value 500, nothing used.
  void Clear();
  // The bundle as a packet: header {0, 13, 0, 1, first value}, payload the entries. False,
  // packet untouched, when nothing is bundled.
  bool MakePacket(Packet* packet) const;

  const uint8_t* Data() const { return bytes_; }
  size_t GetUsed() const { return used_; }
  uint32_t GetCount() const { return count_; }
  uint32_t GetFirstValue() const { return firstValue_; }

 private:
  uint8_t bytes_[kCapacity] = {};
  size_t used_ = 0;
  uint32_t count_ = 0;
  uint32_t firstValue_ = kEmptyValue;
};
