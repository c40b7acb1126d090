// PackedState codecs, the compact state and the three conversions of a vehicle-state
// record (wire form, full form, expansion of a compact state).
#include "race/packed_state.h"

#include <cmath>
#include <cstring>

#include "dynamics/hat_tree.h"
#include "engine/math/math_routines.h"
#include "race/event_record.h"

namespace PackedState {
namespace {

using detail::Bits;
using detail::Put;

// Sign-extends the low `bits` bits.
int32_t SignExtend(uint32_t field, int bits) {
  // Flipping the sign bit and then subtracting it turns a two's-complement field into a signed
  // value: with 9 bits, 0x1FF becomes 0xFF and then -1. The mask comes first, so callers may pass
  // a word with neighbouring fields still above the one they want.
  const uint32_t m = 1u << (bits - 1);
  field &= (1u << bits) - 1u;
  return static_cast<int32_t>((field ^ m) - m);
}

// The result is unsigned; signed fields go through SignExtend instead. The width must stay below
// 32, since the mask is built by a shift.
uint32_t Field(uint32_t word, int shift, int bits) { return (word >> shift) & ((1u << bits) - 1u); }

// Without its largest component, a unit quaternion has no component beyond 1/sqrt 2 in size, so
// this scale spreads the other three over the whole of -511..511.
constexpr float kQuaternionScale = 722.66315f;  // 511 x sqrt 2
constexpr float kQuaternionStep = 0.0013837706f;
constexpr float kHeadingScale = 10.185916f;  // 64 / (2 pi)
constexpr float kHeadingStep = 0.09817477f;  // 2 pi / 64
// The boundaries in PackThrottleClass (0.65, 0.79, 0.93) are the midpoints between these values.
constexpr float kThrottleClassValues[4] = {0.58f, 0.72f, 0.86f, 1.0f};

}  // namespace

// --- Position -------------------------------------------------------------------------

void PackPosition(const Vec3f& position, uint32_t* p0, uint32_t* p1) {
  // The limits keep x and z within about +-32768 and y within about +-4096; a position further out
  // sticks at the edge.
  const int32_t x = Quantise(position.x, 64.0f, 2097151);
  const int32_t y = Quantise(position.y, 128.0f, 524287);
  const int32_t z = Quantise(position.z, 64.0f, 2097151);
  // The low ten bits of y fill the top of p0 and the high ten the top of p1, above the 22 bits of
  // x and z.
  const uint32_t yBits = Bits(y, 20);
  *p0 = Bits(x, 22) | ((yBits & 0x3FFu) << 22);
  *p1 = Bits(z, 22) | ((yBits >> 10) << 22);
}

Vec3f UnpackPosition(uint32_t p0, uint32_t p1) {
  const uint32_t yBits = (p0 >> 22) | ((p1 >> 22) << 10);
  // The y bits above x and z need no clearing here, because SignExtend masks them off.
  return Vec3f(static_cast<float>(SignExtend(p0, 22)) / 64.0f,
               static_cast<float>(SignExtend(yBits, 20)) / 128.0f,
               static_cast<float>(SignExtend(p1, 22)) / 64.0f);
}

// --- Orientation ----------------------------------------------------------------------

uint32_t PackQuaternion(const Quaternion& q) {
  int largest = 0;
  for (int i = 1; i < 4; ++i) {
    // The lower index stays only when it is strictly larger.
    if (!(std::fabs(q[largest]) > std::fabs(q[i]))) largest = i;
  }
  // A quaternion and its negative are the same rotation. Flipping the signs so that the dropped
  // component is positive lets UnpackQuaternion take the positive root without a stored sign.
  const float sign = q[largest] < 0.0f ? -1.0f : 1.0f;
  uint32_t word = static_cast<uint32_t>(largest) << 30;
  int shift = 20;
  for (int i = 0; i < 4; ++i) {
    if (i == largest) continue;
    // Adding 511 makes the code non-negative, 0..1022. A component of 0.5 scales to 361.3, is
    // stored as 872 and unpacks as 361 steps, about 0.4995.
    const int32_t code = Quantise(q[i] * sign, kQuaternionScale, 511) + 511;
    word |= static_cast<uint32_t>(code) << shift;
    shift -= 10;
  }
  return word;
}

Quaternion UnpackQuaternion(uint32_t word) {
  const int dropped = static_cast<int>(word >> 30);
  Quaternion q;
  float sum = 0.0f;
  int shift = 20;
  for (int i = 0; i < 4; ++i) {
    // Skipping the dropped index in the same ascending order as the packer is what matches each
    // 10-bit field to its component.
    if (i == dropped) continue;
    const float c = (static_cast<float>(Field(word, shift, 10)) - 511.0f) * kQuaternionStep;
    q[i] = c;
    sum += c * c;
    shift -= 10;
  }
  // Crafted fields can make the three components longer than a unit: the dropped one is
  // then 0 and the whole is renormalised.
  const float rest = 1.0f - sum;
  q[dropped] = rest > 0.0f ? std::sqrt(rest) : 0.0f;
  if (rest < 0.0f) {
    // The sum is above 1 here, so the length cannot be zero.
    const float length = std::sqrt(sum);
    for (int i = 0; i < 4; ++i) q[i] /= length;
  }
  return q;
}

uint32_t PackOrientation(const EulerAngles& angles) {
  Quaternion q;
  EulerToQuaternion(angles, q);
  return PackQuaternion(q);
}

EulerAngles UnpackOrientation(uint32_t word) {
  EulerAngles angles;
  QuaternionToEuler(UnpackQuaternion(word), angles);
  return angles;
}

// --- Motion block ---------------------------------------------------------------------

Vec3f UnpackVelocity(const uint32_t m[3]) {
  // The 14-bit z straddles two words: five low bits at the top of M0, nine high bits at the bottom
  // of M1. A z of 10 has code 320, which splits into 0 and 10.
  const uint32_t z = (m[0] >> 27) | (Field(m[1], 0, 9) << 5);
  return Vec3f(static_cast<float>(SignExtend(m[0], 14)) / 32.0f,
               static_cast<float>(SignExtend(m[0] >> 14, 13)) / 32.0f,
               static_cast<float>(SignExtend(z, 14)) / 32.0f);
}

Vec3f UnpackAngularVelocity(const uint32_t m[3]) {
  // Only the lowest bit of z lies in M1; the other eight are the bottom of M2, below the
  // acceleration. A z of -1 has code -32, stored as 0 in M1 and 0xF0 in M2.
  const uint32_t z = (m[1] >> 31) | (Field(m[2], 0, 8) << 1);
  // The y rate has a finer step and a wider range, 1/128 up to about 32, against 1/32 up to about
  // 8 for x and z.
  return Vec3f(static_cast<float>(SignExtend(m[1] >> 9, 9)) / 32.0f,
               static_cast<float>(SignExtend(m[1] >> 18, 13)) / 128.0f,
               static_cast<float>(SignExtend(z, 9)) / 32.0f);
}

void UnpackAcceleration(const uint32_t m[3], float* ax, float* az) {
  *ax = static_cast<float>(SignExtend(m[2] >> 8, 12)) / 32.0f;
  *az = static_cast<float>(SignExtend(m[2] >> 20, 12)) / 32.0f;
}

// --- Wheel word -----------------------------------------------------------------------

void UnpackWheelValues(uint16_t word, float* a, float* b) {
  // Bit 5 selects the coarse range and bit 6 the sign. An A of -0.2 is packed as code 5 in range 3
  // and comes back as -(0.125 + 5/64), about -0.203; the largest magnitude is 0.609.
  const float mA = static_cast<float>(word & 31u);
  switch ((word >> 5) & 3u) {
    case 0: *a = mA / 256.0f; break;
    case 1: *a = 0.125f + mA / 64.0f; break;
    case 2: *a = -mA / 256.0f; break;
    default: *a = -(0.125f + mA / 64.0f); break;
  }
  const float mB = static_cast<float>((word >> 7) & 63u);
  const uint32_t rangeB = (word >> 13) & 7u;
  float value;
  // Each range starts one step after the previous one ends, with steps of 1/16, 1/4, 1 and 4, so
  // precision falls as the value grows. A B of 100 is code 4 in range 3, 84 + 16; the top is 336.
  switch (rangeB & 3u) {
    case 0: value = mB / 16.0f; break;
    case 1: value = 4.0f + mB / 4.0f; break;
    case 2: value = 20.0f + mB; break;
    default: value = 84.0f + 4.0f * mB; break;
  }
  *b = rangeB >= 4 ? -value : value;
}

// --- C0 and C1 ------------------------------------------------------------------------

float UnpackSteering(uint32_t c0) { return (static_cast<float>(Field(c0, 0, 7)) - 64.0f) / 63.0f; }

int UnpackGear(uint32_t c0) { return static_cast<int>(Field(c0, 8, 4)) - 1; }

float UnpackThrottle(uint32_t c0) { return static_cast<float>(Field(c0, 12, 4)) / 15.0f; }

float UnpackSpeed(uint32_t c0) { return static_cast<float>(c0 >> 17) * 0.1f; }

// The range test comes before the shift because shifting a 32-bit word by a negative count or by
// 32 or more is undefined.
bool TestFlag(uint32_t word, int bit) { return bit >= 0 && bit <= 31 && ((word >> bit) & 1u) != 0; }

int UnpackViewedSlot(uint32_t c1) { return static_cast<int>(Field(c1, 18, 6)); }

int UnpackModeValue(uint32_t c1) { return static_cast<int>(Field(c1, 28, 3)); }

// --- Compact words --------------------------------------------------------------------

void PackCompactVelocity(const Vec3f& velocity, uint32_t* v, uint16_t* k) {
  // Steps of 1/8 limit x and z to 255.875 and y to 63.875, so a fast vertical motion that fits the
  // full state can saturate here.
  const int32_t x = Quantise(velocity.x, 8.0f, 2047);
  const int32_t y = Quantise(velocity.y, 8.0f, 511);
  // Twelve bits of z do not fit beside x and y: ten go to the top of V and the upper two to bits
  // 0-1 of K, whose other bits are kept.
  const uint32_t z = Bits(Quantise(velocity.z, 8.0f, 2047), 12);
  *v = Bits(x, 12) | (Bits(y, 10) << 12) | ((z & 0x3FFu) << 22);
  *k = static_cast<uint16_t>(Put(*k, 0, 2, z >> 10));
}

Vec3f UnpackCompactVelocity(uint32_t v, uint16_t k) {
  const uint32_t z = (v >> 22) | (Field(k, 0, 2) << 10);
  return Vec3f(static_cast<float>(SignExtend(v, 12)) / 8.0f,
               static_cast<float>(SignExtend(v >> 12, 10)) / 8.0f,
               static_cast<float>(SignExtend(z, 12)) / 8.0f);
}

void PackHeading(uint16_t* k, float angleA, float angleB) {
  // The shared cosine of the first angle cancels while it is positive; when it is negative, the
  // heading turns by half a turn, as for a car pitched past the vertical.
  const float h = std::atan2(std::sin(angleB) * std::cos(angleA), std::cos(angleB) * std::cos(angleA));
  const float r = std::nearbyintf(h * kHeadingScale);
  // Casting a NaN to an integer is undefined, hence the test. Masking to six bits wraps negative
  // headings: -pi/2 gives -16, stored as 48, which unpacks as 3 pi/2.
  const int32_t code = std::isnan(r) ? 0 : static_cast<int32_t>(r);
  *k = static_cast<uint16_t>(Put(*k, 2, 6, static_cast<uint32_t>(code) & 63u));
}

float UnpackHeading(uint16_t k) { return static_cast<float>(Field(k, 2, 6)) * kHeadingStep; }

void PackThrottleClass(uint16_t* k, float throttle) {
  // A throttle of 0.65 or less, even 0, lands in class 0 and so unpacks as 0.58; a NaN fails each
  // comparison and does the same.
  const uint32_t cls = throttle > 0.93f ? 3 : (throttle > 0.79f ? 2 : (throttle > 0.65f ? 1 : 0));
  *k = static_cast<uint16_t>(Put(*k, 8, 2, cls));
}

float UnpackThrottleClass(uint16_t k) { return kThrottleClassValues[Field(k, 8, 2)]; }

void PackCompactEngine(uint16_t* k, float engine) {
  // Negative engine values become 0. A value of 1230 gives 24.6, is stored as 25 and returns as
  // 1250.
  const int32_t code = Quantise(engine, 0.02f, 63);
  *k = static_cast<uint16_t>(Put(*k, 10, 6, static_cast<uint32_t>(code < 0 ? 0 : code)));
}

float UnpackCompactEngine(uint16_t k) { return static_cast<float>(Field(k, 10, 6)) * 50.0f; }

// --- Dynamic objects ------------------------------------------------------------------

namespace {

void Put16(uint8_t* p, uint32_t v) {
  // Bytes are written low first by shifting, so the stored form does not depend on the machine's
  // byte order or on alignment. Higher bits of the value are dropped, which Put32 relies on.
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

uint32_t Get16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (Get16(p + 2) << 16); }

}  // namespace

void PackObjectState(const ObjectState& state, uint8_t out[kObjectStateSize]) {
  // Byte offsets: index 0, position 2, orientation 10, velocity 14, angular velocity 20.
  // UnpackObjectState must use the same ones.
  Put16(out, state.index);
  uint32_t p0, p1;
  PackPosition(state.position, &p0, &p1);
  Put32(out + 2, p0);
  Put32(out + 6, p1);
  Put32(out + 10, PackQuaternion(state.orientation));
  for (int i = 0; i < 3; ++i) {
    // Only the low 16 bits of the signed code are stored: -1.5 gives -96, stored as 0xFFA0, and
    // the int16_t cast on unpacking restores the sign.
    Put16(out + 14 + 2 * i, static_cast<uint32_t>(Quantise(state.velocity[i], 64.0f, 32767)));
    Put16(out + 20 + 2 * i, static_cast<uint32_t>(Quantise(state.angularVelocity[i], 128.0f, 32767)));
  }
}

ObjectState UnpackObjectState(const uint8_t in[kObjectStateSize]) {
  ObjectState state;
  state.index = static_cast<uint16_t>(Get16(in));
  state.position = UnpackPosition(Get32(in + 2), Get32(in + 6));
  state.orientation = UnpackQuaternion(Get32(in + 10));
  for (int i = 0; i < 3; ++i) {
    state.velocity[i] = static_cast<float>(static_cast<int16_t>(Get16(in + 14 + 2 * i))) / 64.0f;
    state.angularVelocity[i] = static_cast<float>(static_cast<int16_t>(Get16(in + 20 + 2 * i))) / 128.0f;
  }
  return state;
}

}  // namespace PackedState

// --- Records ------------------------------------------------------------------------------

namespace L = VehicleStateLayout;

void EventRecord::CompactVehicleState() {
  // The payload size tells the two forms apart, so a second call, or a record of another size,
  // changes nothing.
  if (GetSize() != L::kFullSize) return;
  // All six floats are read before the first write, because the packed words reuse their bytes:
  // the orientation word at 36 overlies the position's z.
  const Vec3f position(GetF32(L::kPosition), GetF32(L::kPosition + 4), GetF32(L::kPosition + 8));
  const EulerAngles angles(GetF32(L::kAngles), GetF32(L::kAngles + 4), GetF32(L::kAngles + 8));
  uint32_t p0, p1;
  PackedState::PackPosition(position, &p0, &p1);
  SetU32(L::kPosition, p0);
  SetU32(L::kPosition + 4, p1);
  SetU32(L::kPackedOrientation, PackedState::PackOrientation(angles));
  SetSize(L::kWireSize);
}

void EventRecord::ExpandVehicleState() {
  if (GetSize() != L::kWireSize) return;
  // Both values are unpacked before anything is written back, since the position's third float
  // overwrites the orientation word.
  const Vec3f position = PackedState::UnpackPosition(GetU32(L::kPosition), GetU32(L::kPosition + 4));
  const EulerAngles angles = PackedState::UnpackOrientation(GetU32(L::kPackedOrientation));
  SetSize(L::kFullSize);
  for (int i = 0; i < 3; ++i) {
    SetF32(L::kPosition + 4 * i, position[i]);
    SetF32(L::kAngles + 4 * i, angles[i]);
  }
}

EulerAngles HeadingOnGround(float heading, const Vec3f& normal) {
  const Vec3f d(std::sin(heading), 0.0f, std::cos(heading));
  const Vec3f& n = normal;
  // The side vector is the cross product of normal and heading direction. The normal must have
  // unit length: only the side vector is normalised, and the asin below needs a value within +-1.
  Vec3f r(n.y * d.z - n.z * d.y, n.z * d.x - n.x * d.z, n.x * d.y - n.y * d.x);
  const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  // A normal parallel to the heading direction, a zero normal or a NaN leaves no side vector to
  // divide by.
  if (!(length > 0.0f)) return EulerAngles();
  r = Vec3f(r.x / length, r.y / length, r.z / length);
  // The current angles are zero, so their rotation's first column is the world x axis.
  constexpr float kCosPiOver64 = 0.9987955f;
  // On level ground r.x is the cosine of the heading, so of the 64 headings only 0 passes; the
  // next, 5.6 degrees, gives 0.995.
  if (r.x >= kCosPiOver64) return EulerAngles();
  // The forward direction laid into the ground plane; on level ground it equals d.
  const Vec3f f(r.y * n.z - r.z * n.y, r.z * n.x - r.x * n.z, r.x * n.y - r.y * n.x);
  EulerAngles a;
  // Pointing straight up or down, f.x and f.z are both zero and hold no heading, so it is taken
  // from the side vector and the third angle is set to 0.
  if (std::fabs(f.y) == 1.0f) {
    a.x = -std::asin(f.y);
    a.y = std::atan2(-r.z, r.x);
    a.z = 0.0f;
  } else {
    a.x = -std::asin(f.y);
    a.y = std::atan2(f.x, f.z);
    a.z = std::atan2(r.y, n.y);
  }
  return a;
}

void EventRecord::MakeVehicleState(const CompactState& state, int subIndex, float time) {
  SetHeader(kClassState, 0, L::kFullSize, subIndex, time, 0);
  ClearPayload(0, 16);
  ClearPayload(L::kAngles, 12);
  uint32_t m[3] = {0, 0, 0};
  // Velocity codes in eighths become exact multiples of four in the full form's 1/32 steps, so
  // nothing more is lost. The compact form has no angular velocity or acceleration; both are
  // written as zero.
  PackedState::PackVelocity(PackedState::UnpackCompactVelocity(state.v, state.k), m);
  PackedState::PackAngularVelocity(Vec3f(), m);
  PackedState::PackAcceleration(0.0f, 0.0f, m);
  for (int i = 0; i < 3; ++i) SetU32(L::kMotion + 4 * i, m[i]);
  const Vec3f position = PackedState::UnpackPosition(state.p0, state.p1);
  for (int i = 0; i < 3; ++i) SetF32(L::kPosition + 4 * i, position[i]);

  // Level ground stands in when the query finds no surface below the position.
  Vec3f normal(0.0f, 1.0f, 0.0f);
  HatQuery query;
  query.x = position.x;
  query.y = position.y;
  query.z = position.z;
  query.limit = 10.0;
  float n[3];
  if (GetHatTree().GetNormal(query, n) != nullptr) normal = Vec3f(n[0], n[1], n[2]);
  const EulerAngles angles = HeadingOnGround(PackedState::UnpackHeading(state.k), normal);
  for (int i = 0; i < 3; ++i) SetF32(L::kAngles + 4 * i, angles[i]);

  uint32_t c0 = 0;
  // The class value is rounded to fifteenths, 0.58 to 9/15 = 0.6, yet stays within its class, so
  // packing the expanded state again gives the same class.
  PackedState::PackThrottle(&c0, PackedState::UnpackThrottleClass(state.k));
  PackedState::PackSpeed(&c0, PackedState::UnpackCompactEngine(state.k));
  SetU32(L::kControl, c0);
}

void CompactState::Pack(const EventRecord& full) {
  // The record must be in its full form: these offsets are read as floats without a size check,
  // and a wire-form record holds packed words there.
  const Vec3f position(full.GetF32(L::kPosition), full.GetF32(L::kPosition + 4),
                       full.GetF32(L::kPosition + 8));
  PackedState::PackPosition(position, &p0, &p1);
  const uint32_t m[3] = {full.GetU32(L::kMotion), full.GetU32(L::kMotion + 4), full.GetU32(L::kMotion + 8)};
  // The packers below replace only their own bits of K, so it starts from zero; together they fill
  // all sixteen: velocity 0-1, heading 2-7, throttle 8-9, engine 10-15.
  k = 0;
  PackedState::PackCompactVelocity(PackedState::UnpackVelocity(m), &v, &k);
  PackedState::PackHeading(&k, full.GetF32(L::kAngles), full.GetF32(L::kAngles + 4));
  const uint32_t c0 = full.GetU32(L::kControl);
  PackedState::PackThrottleClass(&k, PackedState::UnpackThrottle(c0));
  PackedState::PackCompactEngine(&k, PackedState::UnpackSpeed(c0));
}

void CompactState::Read(const uint8_t in[kSize]) {
  // Three 32-bit words and one 16-bit word, low byte first, make up the 14 bytes; Write uses the
  // same offsets.
  p0 = PackedState::Get32(in);
  p1 = PackedState::Get32(in + 4);
  v = PackedState::Get32(in + 8);
  k = static_cast<uint16_t>(PackedState::Get16(in + 12));
}

void CompactState::Write(uint8_t out[kSize]) const {
  PackedState::Put32(out, p0);
  PackedState::Put32(out + 4, p1);
  PackedState::Put32(out + 8, v);
  PackedState::Put16(out + 12, k);
}
