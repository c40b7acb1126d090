/*
 * Unpacks a little-endian effects record into levels between 0 and 1, surface groups and spark
 * values. Decoding works on a local state that is copied out at the end, so a refused record
 * leaves the caller's state alone. A short record carries wheels and brakes, and the engine and
 * spark fields keep their defaults. EffectsStateLength makes the matching choice of length for a
 * packed record.
 */
#include "vehicles/effects_state.h"

#include "shell/trace_log.h"

namespace {

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

float GetSigned16(const uint8_t* p) {
  // The cast to 16 signed bits makes the top bit a sign: bytes C0 FF give -64, so -1.0.
  const auto v = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
  return static_cast<float>(v) / 64.0f;
}

}  // namespace

bool DecodeEffectsState(const uint8_t* data, int size, EffectsState* out) {
  if (data == nullptr || out == nullptr || (size != EffectsState::kShortSize && size != EffectsState::kFullSize)) {
    TRACE(1, "Effects state of %d bytes dropped", size);
    return false;
  }
  EffectsState s;
  // The wheel bytes lie in reverse, so wheel 0 comes from byte 3. A byte of 0xCA gives skid 2/7,
  // smoke 1/7 and group 3 * 8 = 24.
  for (int n = 0; n < 4; ++n) {
    const uint8_t b = data[3 - n];
    s.skid[n] = static_cast<float>(b & 7u) / 7.0f;
    s.smoke[n] = static_cast<float>((b >> 3) & 7u) / 7.0f;
    s.group[n] = static_cast<int>(b >> 6) * 8;
  }
  const unsigned glow = static_cast<unsigned>(data[4]) | static_cast<unsigned>(data[5]) << 8;
  // Wheel 0 takes the highest four bits: 0xF000 lights wheel 0 fully and no other.
  for (int n = 0; n < 4; ++n) s.glow[n] = static_cast<float>((glow >> (4 * (3 - n))) & 15u) / 15.0f;
  if (size == EffectsState::kFullSize) {
    const uint8_t e = data[6];
    s.engineSmoke[0] = static_cast<float>(e & 3u) / 3.0f;
    s.engineSmoke[1] = static_cast<float>((e >> 2) & 7u) / 7.0f;
    s.engineSmoke[2] = static_cast<float>(e >> 5) / 7.0f;
    s.sparkKind = data[7] >> 4;
    s.sparkVariant = data[7] & 15;
    s.sparkMask = Get32(data + 8) & EffectsState::kSparkMask;
    s.sparkVelocity = Vec3f(GetSigned16(data + 12), GetSigned16(data + 14), GetSigned16(data + 16));
  }
  *out = s;
  return true;
}

// Byte 7 is not tested: with no mask bit set, the spark kind and variant may be lost.
int EffectsStateLength(const uint8_t record[EffectsState::kFullSize]) {
  const bool quiet = record[6] == 0 && record[8] == 0 && record[9] == 0 && record[10] == 0 && record[11] == 0;
  return quiet ? EffectsState::kShortSize : EffectsState::kFullSize;
}
