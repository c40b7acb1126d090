// Big-endian numbers of the list server's stream, read and written byte by byte.
#pragma once

#include <cstdint>
#include <vector>

namespace query::wire {

// Converts 16- and 32-bit numbers to and from big-endian bytes; the readers check no length, so
// two or four bytes must be there at the pointer.
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t Be32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline void PutBe16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}
// The high half goes first, so 0x7F000001 is appended as 7F 00 00 01.
inline void PutBe32(std::vector<uint8_t>* out, uint32_t v) {
  PutBe16(out, v >> 16);
  PutBe16(out, v & 0xFFFF);
}
inline void Append(std::vector<uint8_t>* out, const std::vector<uint8_t>& more) {
  out->insert(out->end(), more.begin(), more.end());
}

}  // namespace query::wire
