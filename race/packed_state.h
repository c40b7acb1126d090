// PackedState: the field codecs of a car's state in race events, each a pack and an unpack.
// Values are scaled in single precision and rounded half to even; values outside a field's
// range saturate to the symmetric end code (the most negative two's-complement code never
// occurs) and never spill into other fields. A NaN packs as 0. docs/race-events.md gives
// every scale, range and bit position.
//
// CompactState: the 14-byte compact form of a car's state kept by the network state buffers
// and carried by class-1 type-7 events.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/math/math_types.h"

class EventRecord;

namespace PackedState {

// The field helpers of the codecs. The packers a car's full state uses every frame are
// defined here, in line: each is a few instructions, and every car posts its state every
// frame (the replay records it whoever looks).
namespace detail {

// The low `bits` bits of a two's-complement value.
inline uint32_t Bits(int32_t value, int bits) { return static_cast<uint32_t>(value) & ((1u << bits) - 1u); }

// `value` into bits shift .. shift + bits - 1 of `word`, the others kept.
inline uint32_t Put(uint32_t word, int shift, int bits, uint32_t value) {
  const uint32_t mask = ((1u << bits) - 1u) << shift;
  return (word & ~mask) | ((value << shift) & mask);
}

// A magnitude code, rounded half to even and kept within 0..max.
inline int32_t Magnitude(float value, int32_t max) {
  if (!(value > 0.0f)) return 0;
  const float r = std::nearbyintf(value);
  return r >= static_cast<float>(max) ? max : static_cast<int32_t>(r);
}

}  // namespace detail

// Round half to even of the single-precision product, saturated to +-limit (NaN gives 0).
inline int32_t Quantise(float value, float scale, int32_t limit) {
  const float r = std::nearbyintf(value * scale);
  if (std::isnan(r)) return 0;
  if (r >= static_cast<float>(limit)) return limit;
  if (r <= -static_cast<float>(limit)) return -limit;
  return static_cast<int32_t>(r);
}

// Position: x, z x 64 in 22 bits, y x 128 in 20 bits split over both words.
void PackPosition(const Vec3f& position, uint32_t* p0, uint32_t* p1);
Vec3f UnpackPosition(uint32_t p0, uint32_t p1);

// Orientation: smallest-three quaternion in one word (component order w, x, y, z).
uint32_t PackQuaternion(const Quaternion& q);
// Always a finite unit quaternion, whatever the word.
Quaternion UnpackQuaternion(uint32_t word);
uint32_t PackOrientation(const EulerAngles& angles);
EulerAngles UnpackOrientation(uint32_t word);

// The motion block M0, M1, M2, written in this order: velocity, then angular velocity
// (which writes the whole of M2), then the planar acceleration (M2 bits 8-31).
inline void PackVelocity(const Vec3f& velocity, uint32_t m[3]) {
  const int32_t x = Quantise(velocity.x, 32.0f, 8191);
  const int32_t y = Quantise(velocity.y, 32.0f, 4095);
  const uint32_t z = detail::Bits(Quantise(velocity.z, 32.0f, 8191), 14);
  m[0] = detail::Bits(x, 14) | (detail::Bits(y, 13) << 14) | ((z & 31u) << 27);
  m[1] = detail::Put(m[1], 0, 9, z >> 5);
}
Vec3f UnpackVelocity(const uint32_t m[3]);
inline void PackAngularVelocity(const Vec3f& w, uint32_t m[3]) {
  const int32_t x = Quantise(w.x, 32.0f, 255);
  const int32_t y = Quantise(w.y, 128.0f, 4095);
  const int32_t z = Quantise(w.z, 32.0f, 255);
  m[1] = detail::Put(m[1], 9, 9, detail::Bits(x, 9));
  m[1] = detail::Put(m[1], 18, 13, detail::Bits(y, 13));
  m[1] = detail::Put(m[1], 31, 1, detail::Bits(z, 1));
  // The whole of M2: z shifted right by one (arithmetically); the acceleration follows.
  m[2] = static_cast<uint32_t>(z >> 1);
}
Vec3f UnpackAngularVelocity(const uint32_t m[3]);
// Only x and z are carried.
inline void PackAcceleration(float ax, float az, uint32_t m[3]) {
  m[2] = detail::Put(m[2], 8, 12, detail::Bits(Quantise(ax, 32.0f, 2047), 12));
  m[2] = detail::Put(m[2], 20, 12, detail::Bits(Quantise(az, 32.0f, 2047), 12));
}
void UnpackAcceleration(const uint32_t m[3], float* ax, float* az);

// A wheel word: A in bits 0-6, B in bits 7-15, each a magnitude and a range code.
inline uint16_t PackWheelValues(float a, float b) {
  if (std::isnan(a)) a = 0.0f;
  if (std::isnan(b)) b = 0.0f;
  const float absA = std::fabs(a);
  uint32_t rangeA, codeA;
  if (absA < 0.123046875f) {
    rangeA = 0;
    codeA = static_cast<uint32_t>(detail::Magnitude(absA * 256.0f, 31));
  } else {
    rangeA = 1;
    codeA = static_cast<uint32_t>(detail::Magnitude((absA - 0.125f) * 64.0f, 31));
  }
  if (a < 0.0f) rangeA += 2;
  const float absB = std::fabs(b);
  uint32_t rangeB, codeB;
  if (absB < 3.96875f) {
    rangeB = 0;
    codeB = static_cast<uint32_t>(detail::Magnitude(absB * 16.0f, 63));
  } else if (absB < 19.875f) {
    rangeB = 1;
    codeB = static_cast<uint32_t>(detail::Magnitude((absB - 4.0f) * 4.0f, 63));
  } else if (absB < 83.5f) {
    rangeB = 2;
    codeB = static_cast<uint32_t>(detail::Magnitude(absB - 20.0f, 63));
  } else {
    rangeB = 3;
    codeB = static_cast<uint32_t>(detail::Magnitude((absB - 84.0f) / 4.0f, 63));
  }
  if (b < 0.0f) rangeB += 4;
  return static_cast<uint16_t>(codeA | (rangeA << 5) | (codeB << 7) | (rangeB << 13));
}
void UnpackWheelValues(uint16_t word, float* a, float* b);

// Control word C0.
// Bits 0-6, -1..1, 64 straight.
inline void PackSteering(uint32_t* c0, float steering) {
  const int32_t code = Quantise(steering, 63.0f, 63) + 64;
  *c0 = detail::Put(*c0, 0, 7, static_cast<uint32_t>(code));
}
float UnpackSteering(uint32_t c0);
// Bits 8-11, gear + 1 (-1 reverse, 0 neutral).
inline void PackGear(uint32_t* c0, int gear) {
  int field = gear + 1;
  if (gear < -1) field = 0;
  if (gear > 14) field = 15;
  *c0 = detail::Put(*c0, 8, 4, static_cast<uint32_t>(field));
}
int UnpackGear(uint32_t c0);
// Bits 12-15, 0..1 in fifteenths.
inline void PackThrottle(uint32_t* c0, float throttle) {
  const int32_t code = Quantise(throttle, 15.0f, 15);
  *c0 = detail::Put(*c0, 12, 4, static_cast<uint32_t>(code < 0 ? 0 : code));
}
float UnpackThrottle(uint32_t c0);
// Bits 17-31, engine value x 10.
inline void PackSpeed(uint32_t* c0, float engine) {
  const int32_t code = Quantise(engine, 10.0f, 32767);
  *c0 = detail::Put(*c0, 17, 15, static_cast<uint32_t>(code < 0 ? 0 : code));
}
float UnpackSpeed(uint32_t c0);
constexpr int kControlFlagA = 7;   // the car's two flags in C0
constexpr int kControlFlagB = 16;

// Bit n of a word (C0, C1) set or cleared.
inline void SetFlag(uint32_t* word, int bit, bool on) {
  if (bit < 0 || bit > 31) return;
  *word = on ? (*word | (1u << bit)) : (*word & ~(1u << bit));
}
bool TestFlag(uint32_t word, int bit);
// Status word C1.
// Bits 18-23.
inline void PackViewedSlot(uint32_t* c1, int slot) {
  *c1 = detail::Put(*c1, 18, 6, static_cast<uint32_t>(slot < 0 ? 0 : (slot > 63 ? 63 : slot)));
}
int UnpackViewedSlot(uint32_t c1);
// Bits 28-30.
inline void PackModeValue(uint32_t* c1, int mode) {
  *c1 = detail::Put(*c1, 28, 3, static_cast<uint32_t>(mode < 0 ? 0 : (mode > 7 ? 7 : mode)));
}
int UnpackModeValue(uint32_t c1);

// Compact words V and K.
void PackCompactVelocity(const Vec3f& velocity, uint32_t* v, uint16_t* k);
Vec3f UnpackCompactVelocity(uint32_t v, uint16_t k);
// Heading from the first two orientation angles, 64 steps per turn, kept modulo 64.
void PackHeading(uint16_t* k, float angleA, float angleB);
float UnpackHeading(uint16_t k);
void PackThrottleClass(uint16_t* k, float throttle);
float UnpackThrottleClass(uint16_t k);
void PackCompactEngine(uint16_t* k, float engine);  // round(v / 50), saturated to 0..63
float UnpackCompactEngine(uint16_t k);

// Dynamic-object state (class 1 types 1-6), 26 bytes.
struct ObjectState {
  uint16_t index = 0;
  Vec3f position;
  Quaternion orientation;
  Vec3f velocity;
  Vec3f angularVelocity;
};
constexpr int kObjectStateSize = 26;
void PackObjectState(const ObjectState& state, uint8_t out[kObjectStateSize]);
ObjectState UnpackObjectState(const uint8_t in[kObjectStateSize]);

}  // namespace PackedState

// The layout of the full (52-byte) and wire (40-byte) state payloads.
namespace VehicleStateLayout {
constexpr int kFullSize = 52;
constexpr int kWireSize = 40;
constexpr int kControl = 0;   // C0
constexpr int kStatus = 4;    // C1
constexpr int kWheels = 8;    // four 16-bit words
constexpr int kMotion = 16;   // M0, M1, M2
constexpr int kPosition = 28; // three floats, or P0, P1 on the wire
constexpr int kAngles = 40;   // three floats
constexpr int kPackedOrientation = 36;  // Q on the wire
}  // namespace VehicleStateLayout

class CompactState {
 public:
  static constexpr int kSize = 14;

  // Packs a full state's payload (52 bytes): position, heading from the angles, velocity
  // re-packed from the motion block, throttle class and engine value from C0.
  void Pack(const EventRecord& full);

  void Read(const uint8_t in[kSize]);
  void Write(uint8_t out[kSize]) const;

  uint32_t p0 = 0, p1 = 0;
  uint32_t v = 0;
  uint16_t k = 0;
};

// The angles a compact state's heading gives on a ground normal (y up): zero when the side
// vector stays within pi/64 of the world x axis.
EulerAngles HeadingOnGround(float heading, const Vec3f& normal);
