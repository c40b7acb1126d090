// PackedState: the field codecs of a car's state in race events, each a pack and an unpack.
// Values are scaled in single precision and rounded half to even; values outside a field's
// range saturate to the symmetric end code (the most negative two's-complement code never
// occurs) and never spill into other fields. A NaN packs as 0. docs/race-events.md gives
// every scale, range and bit position.
//
// CompactState: the 14-byte compact form of a car's state kept by the network state buffers
// and carried by class-1 type-7 events.
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

class EventRecord;

namespace PackedState {

// Round half to even of the single-precision product, saturated to +-limit (NaN gives 0).
int32_t Quantise(float value, float scale, int32_t limit);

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
void PackVelocity(const Vec3f& velocity, uint32_t m[3]);
Vec3f UnpackVelocity(const uint32_t m[3]);
void PackAngularVelocity(const Vec3f& angularVelocity, uint32_t m[3]);
Vec3f UnpackAngularVelocity(const uint32_t m[3]);
// Only x and z are carried.
void PackAcceleration(float ax, float az, uint32_t m[3]);
void UnpackAcceleration(const uint32_t m[3], float* ax, float* az);

// A wheel word: A in bits 0-6, B in bits 7-15, each a magnitude and a range code.
uint16_t PackWheelValues(float a, float b);
void UnpackWheelValues(uint16_t word, float* a, float* b);

// Control word C0.
void PackSteering(uint32_t* c0, float steering);  // bits 0-6, -1..1, 64 straight
float UnpackSteering(uint32_t c0);
void PackGear(uint32_t* c0, int gear);  // bits 8-11, gear + 1 (-1 reverse, 0 neutral)
int UnpackGear(uint32_t c0);
void PackThrottle(uint32_t* c0, float throttle);  // bits 12-15, 0..1 in fifteenths
float UnpackThrottle(uint32_t c0);
void PackSpeed(uint32_t* c0, float engine);  // bits 17-31, engine value x 10
float UnpackSpeed(uint32_t c0);
constexpr int kControlFlagA = 7;   // the car's two flags in C0
constexpr int kControlFlagB = 16;

// Bit n of a word (C0, C1) set or cleared.
void SetFlag(uint32_t* word, int bit, bool on);
bool TestFlag(uint32_t word, int bit);
// Status word C1.
void PackViewedSlot(uint32_t* c1, int slot);  // bits 18-23
int UnpackViewedSlot(uint32_t c1);
void PackModeValue(uint32_t* c1, int mode);  // bits 28-30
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
