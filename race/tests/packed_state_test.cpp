// The packed vehicle state: golden words, round trips over random values, saturation that
// never touches other fields, the full, wire and compact forms and the expansion of a
// compact state on the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstring>
#include <random>

#include "engine/math/math_routines.h"
#include "race/packed_state.h"
#include "race/tests/race_event_fixture.h"

namespace {

namespace L = VehicleStateLayout;
using namespace PackedState;

// Checks the packers and unpackers from both ends: fixed inputs against words worked out by hand,
// then values or raw words sent through a pair and compared with the start. Small wrappers reduce
// a field to float in, float out, so that one table-driven loop can hold many of them to the same
// rules. Several fields share a word, so the tests start from zeroed words and call the packers
// one after another. The later tests move up to whole records, shrunk and expanded in place, and
// to records built from a compact state.
TEST(PackedStateGolden, PositionQuaternionWheelsControlAndVelocity) {
  uint32_t p0, p1;
  // x and z count steps of 1/64 and y steps of 1/128, so 40000 would need the code 2560000 and
  // -5000 the code -640000; both stop at the limits of their 22 and 20 bits.
  PackPosition(Vec3f(40000.0f, -5000.0f, 0.0f), &p0, &p1);
  EXPECT_EQ(p0, 0x005FFFFFu);
  EXPECT_EQ(p1, 0x80000000u);
  // Independently: x saturated to 2097151 in bits 0-21; y -524287 as 20 bits 0x80001, its
  // low ten bits 0x001 above x, its high ten bits 0x200 above z.
  EXPECT_EQ(p0, 2097151u | (0x001u << 22));
  EXPECT_EQ(p1, 0x200u << 22);

  // Ties go to the even code: 0.5 becomes 0, 1.5 becomes 2 and -1.5 becomes -2. Rounding away from
  // zero would show in x, truncation in y and z.
  PackPosition(Vec3f(0.0078125f, 0.01171875f, -0.0234375f), &p0, &p1);  // 0.5, 1.5, -1.5
  EXPECT_EQ(p0, 0x00800000u);
  EXPECT_EQ(p1, 0x003FFFFEu);
  EXPECT_EQ(p0, 2u << 22);                     // x 0, y 2
  EXPECT_EQ(p1, (0x400000u - 2u) & 0x3FFFFFu);  // z -2 in 22 bits

  // The top two bits name the dropped component; the other three take ten bits each, as 511 plus
  // the value times about 722.66 (511 times the square root of 2). For 0.5 that is 511 + 361 =
  // 872.
  const uint32_t halves = (3u << 30) | (872u << 20) | (872u << 10) | 872u;  // 511 + round(361.33)
  EXPECT_EQ(PackQuaternion(Quaternion(0.5f, 0.5f, 0.5f, 0.5f)), 0xF68DA368u);
  // The word has no room for the sign of the dropped component, so q and -q, which are the same
  // rotation, must give the same word.
  EXPECT_EQ(PackQuaternion(-Quaternion(0.5f, 0.5f, 0.5f, 0.5f)), 0xF68DA368u);
  EXPECT_EQ(halves, 0xF68DA368u);
  // No rotation drops index 0, so the top bits are 0, and the three zero components are code 511.
  EXPECT_EQ(PackOrientation(EulerAngles(0.0f, 0.0f, 0.0f)), 0x1FF7FDFFu);
  EXPECT_EQ((511u << 20) | (511u << 10) | 511u, 0x1FF7FDFFu);
  // Zero counts as not negative; among equals the highest index is dropped.
  EXPECT_EQ(PackQuaternion(Quaternion(0.0f, -0.0f, 0.0f, 1.0f)) >> 30, 3u);
  EXPECT_EQ(PackQuaternion(Quaternion(-0.7071068f, 0.0f, 0.7071068f, 0.0f)) >> 30, 2u);

  // A has five bits from bit 0 and its range two bits from bit 5; B has six bits from bit 7 and
  // its code three bits from bit 13. The sums below rebuild both words from these parts.
  EXPECT_EQ(PackWheelValues(0.1f, 10.0f), 0x2C1A);      // A 26 in range 0; B code 1, 24
  EXPECT_EQ(PackWheelValues(-0.2f, -100.0f), 0xE265);   // A range 3, 5; B code 7, 4
  EXPECT_EQ(26u | (24u << 7) | (1u << 13), 0x2C1Au);
  EXPECT_EQ(5u | (3u << 5) | (4u << 7) | (7u << 13), 0xE265u);

  uint32_t c0 = 0;
  // Steering is 64 + 63 * value in the low seven bits, gear is gear + 1 from bit 8, throttle
  // counts fifteenths from bit 12 and speed counts tenths from bit 17. Here that makes 0x40,
  // 0x200, 0xF000 and 0, since a negative speed is held at 0.
  PackSteering(&c0, 0.0f);
  PackGear(&c0, 1);
  PackThrottle(&c0, 1.0f);
  PackSpeed(&c0, -5.0f);
  EXPECT_EQ(c0, 0x0000F240u);
  c0 = 0;
  PackSteering(&c0, -1.0f);
  PackGear(&c0, 0);
  PackThrottle(&c0, 0.5f);  // 7.5 rounds to 8
  PackSpeed(&c0, 600.0f);
  EXPECT_EQ(c0, 0x2EE08101u);
  EXPECT_EQ(1u | (1u << 8) | (8u << 12) | (6000u << 17), 0x2EE08101u);

  uint32_t m[3] = {0, 0, 0};
  // 300 * 32 = 9600 stops at 8191, which is 255.97; the compact form counts eighths, so its 2400
  // stops at 2047, which is 255.875.
  PackVelocity(Vec3f(300.0f, 0.0f, 0.0f), m);
  EXPECT_EQ(m[0], 0x00001FFFu);
  uint32_t v = 0;
  uint16_t k = 0;
  PackCompactVelocity(Vec3f(300.0f, 0.0f, 0.0f), &v, &k);
  EXPECT_EQ(v, 0x000007FFu);
}

// Each codec as a scalar function: pack one value, read it back.
struct Codec {
  const char* name;
  float quantum;  // the step of the code
  float range;    // the largest value packed without saturation
  float (*roundTrip)(float);
};

float RoundPosX(float v) {
  uint32_t p0, p1;
  PackPosition(Vec3f(v, 0, 0), &p0, &p1);
  return UnpackPosition(p0, p1).x;
}
// y is the component split between the two words, so this round trip fails if either half is
// misplaced.
float RoundPosY(float v) {
  uint32_t p0, p1;
  PackPosition(Vec3f(0, v, 0), &p0, &p1);
  return UnpackPosition(p0, p1).y;
}
float RoundPosZ(float v) {
  uint32_t p0, p1;
  PackPosition(Vec3f(0, 0, v), &p0, &p1);
  return UnpackPosition(p0, p1).z;
}
template <int Axis>
float RoundVel(float v) {
  // These words also carry angular velocity and acceleration, which PackVelocity leaves as it
  // finds them, so they need a defined start.
  uint32_t m[3] = {0, 0, 0};
  Vec3f in;
  in[Axis] = v;
  PackVelocity(in, m);
  return UnpackVelocity(m)[Axis];
}
template <int Axis>
float RoundAng(float v) {
  uint32_t m[3] = {0, 0, 0};
  Vec3f in;
  in[Axis] = v;
  PackAngularVelocity(in, m);
  return UnpackAngularVelocity(m)[Axis];
}
float RoundAccX(float v) {
  uint32_t m[3] = {0, 0, 0};
  float x, z;
  PackAcceleration(v, 0, m);
  UnpackAcceleration(m, &x, &z);
  return x;
}
// Compact velocity takes 12 + 10 + 12 = 34 bits, so two of them spill into the low bits of k, and
// both w and k are needed to read it back.
template <int Axis>
float RoundCompact(float v) {
  uint32_t w = 0;
  uint16_t k = 0;
  Vec3f in;
  in[Axis] = v;
  PackCompactVelocity(in, &w, &k);
  return UnpackCompactVelocity(w, k)[Axis];
}
float RoundSteer(float v) {
  uint32_t c = 0;
  PackSteering(&c, v);
  return UnpackSteering(c);
}
// Speed stays out of kSignedCodecs because negative input becomes 0, so it cannot saturate to
// equal and opposite values.
float RoundSpeed(float v) {
  uint32_t c = 0;
  PackSpeed(&c, v);
  return UnpackSpeed(c);
}

// A range sits at or just below the top code times the quantum: velocity x tops out at 8191 / 32 =
// 255.97 and is listed as 255.96. A larger range would let saturated values into the half-quantum
// check.
const Codec kSignedCodecs[] = {
    {"position x", 1 / 64.0f, 32767.98f, RoundPosX},   {"position y", 1 / 128.0f, 4095.99f, RoundPosY},
    {"position z", 1 / 64.0f, 32767.98f, RoundPosZ},   {"velocity x", 1 / 32.0f, 255.96f, RoundVel<0>},
    {"velocity y", 1 / 32.0f, 127.96f, RoundVel<1>},   {"velocity z", 1 / 32.0f, 255.96f, RoundVel<2>},
    {"angular x", 1 / 32.0f, 7.96f, RoundAng<0>},      {"angular y", 1 / 128.0f, 31.99f, RoundAng<1>},
    {"angular z", 1 / 32.0f, 7.96f, RoundAng<2>},      {"acceleration", 1 / 32.0f, 63.96f, RoundAccX},
    {"compact vx", 1 / 8.0f, 255.87f, RoundCompact<0>}, {"compact vy", 1 / 8.0f, 63.87f, RoundCompact<1>},
    {"compact vz", 1 / 8.0f, 255.87f, RoundCompact<2>}, {"steering", 1 / 63.0f, 1.0f, RoundSteer},
};

TEST(PackedStateProperty, WithinHalfAQuantumInRangeAndSymmetricSaturationOutside) {
  std::mt19937 rng(20261212);
  for (const Codec& c : kSignedCodecs) {
    std::uniform_real_distribution<float> in(-c.range, c.range);
    for (int i = 0; i < 2000; ++i) {
      const float v = in(rng);
      // Rounding to the nearest code is off by half a step at most; the relative term makes room
      // for float error, which grows with the value.
      EXPECT_LE(std::fabs(c.roundTrip(v) - v), c.quantum * 0.5f + std::fabs(v) * 1e-6f) << c.name << " " << v;
    }
    const float top = c.roundTrip(c.range * 4.0f);
    // The lowest code of a signed field is left unused so that both ends have the same size:
    // steering runs from 1 to 127 around 64.
    EXPECT_EQ(c.roundTrip(-c.range * 4.0f), -top) << c.name;
    // Converting 1e30 or a NaN to an integer is undefined in C++, so both have to be dealt with
    // while the value is still a float.
    EXPECT_EQ(c.roundTrip(1e30f), top) << c.name;
    EXPECT_EQ(c.roundTrip(std::nanf("")), 0.0f) << c.name;
    EXPECT_LE(std::fabs(top - c.range), c.quantum) << c.name;
  }
  // The engine value: 0 below zero, 3276.7 at most.
  EXPECT_EQ(RoundSpeed(-1.0f), 0.0f);
  EXPECT_FLOAT_EQ(RoundSpeed(1e9f), 3276.7f);
}

TEST(PackedStateProperty, SaturatingOneFieldLeavesTheOthers) {
  // Every field of the motion block at once, then each pushed far out of range alone.
  const Vec3f vel(-12.5f, 3.25f, 100.0f), ang(1.5f, -20.0f, -3.0f);
  // Both are whole multiples of 1/32 and come back exactly, which lets the checks below compare
  // with ax and az themselves.
  const float ax = 10.0f, az = -50.0f;
  // The three packers fill the same three words in turn, so one that ran past its own bits or
  // cleared a neighbour's would change a field checked below.
  auto pack = [](Vec3f v, Vec3f w, float x, float z) {
    std::array<uint32_t, 3> m{};
    PackVelocity(v, m.data());
    PackAngularVelocity(w, m.data());
    PackAcceleration(x, z, m.data());
    return m;
  };
  const auto base = pack(vel, ang, ax, az);
  for (int field = 0; field < 8; ++field) {
    Vec3f v = vel, w = ang;
    float x = ax, z = az;
    // Fields 0-2 are velocity, 3-5 angular velocity, 6 and 7 acceleration. Even ones are pushed up
    // and odd ones down, so spilled bits of both signs would be noticed.
    const float big = field % 2 ? -1e6f : 1e6f;
    if (field < 3) v[field] = big;
    else if (field < 6) w[field - 3] = big;
    else if (field == 6) x = big;
    else z = big;
    const auto m = pack(v, w, x, z);
    const Vec3f uv = UnpackVelocity(m.data()), uw = UnpackAngularVelocity(m.data());
    float ux, uz;
    UnpackAcceleration(m.data(), &ux, &uz);
    for (int i = 0; i < 3; ++i) {
      if (field != i) {
        EXPECT_EQ(uv[i], UnpackVelocity(base.data())[i]) << field;
      }
      if (field != 3 + i) {
        EXPECT_EQ(uw[i], UnpackAngularVelocity(base.data())[i]) << field;
      }
    }
    if (field != 6) {
      EXPECT_EQ(ux, ax) << field;
    }
    if (field != 7) {
      EXPECT_EQ(uz, az) << field;
    }
  }
  // The control word: out-of-range steering, gear, throttle and engine keep to their bits.
  uint32_t c0 = 0;
  SetFlag(&c0, kControlFlagA, true);
  SetFlag(&c0, kControlFlagB, true);
  PackSteering(&c0, 5.0f);
  // Four bits hold gear + 1 up to 15, so 40 stops at 14 and, further down, -9 stops at -1.
  PackGear(&c0, 40);
  PackThrottle(&c0, -3.0f);
  PackSpeed(&c0, 1e9f);
  EXPECT_EQ(UnpackSteering(c0), 1.0f);
  EXPECT_EQ(UnpackGear(c0), 14);
  EXPECT_EQ(UnpackThrottle(c0), 0.0f);
  EXPECT_TRUE(TestFlag(c0, kControlFlagA));
  EXPECT_TRUE(TestFlag(c0, kControlFlagB));
  // The word is packed again without being cleared: gear code 15 has to become 0. A packer that
  // merely ORed its bits in would leave the gear at 14.
  PackSteering(&c0, -5.0f);
  PackGear(&c0, -9);
  PackThrottle(&c0, 9.0f);
  EXPECT_EQ(UnpackSteering(c0), -1.0f);
  EXPECT_EQ(UnpackGear(c0), -1);
  EXPECT_EQ(UnpackThrottle(c0), 1.0f);
  uint16_t k = 0;
  // The engine value has six bits in steps of 50, so it stops at 3150. It is packed before the
  // heading to show that the heading leaves it alone.
  PackCompactEngine(&k, 1e6f);
  PackHeading(&k, 0.0f, -0.1f);  // just below zero: code 63
  EXPECT_EQ(UnpackCompactEngine(k), 63 * 50.0f);
  EXPECT_EQ((k >> 2) & 63, 63);
}

// Runs the other way round, from raw words through unpacking to packing, so a field kept at the
// wrong bits or a bit that no field owns shows up as a changed word.
TEST(PackedStateProperty, EveryCodeTheSignedPackersProduceRepacksToItself) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> word;
  for (int i = 0; i < 5000; ++i) {
    uint32_t p0 = word(rng), p1 = word(rng);
    // Only the most negative code of a field is never produced.
    const Vec3f pos = UnpackPosition(p0, p1);
    uint32_t q0, q1;
    PackPosition(pos, &q0, &q1);
    // The x code -2097152 reads as -32768, which the packer would write as -2097151, so a pair
    // with such a field is skipped.
    if (std::fabs(pos.x) < 32768.0f && std::fabs(pos.y) < 4096.0f && std::fabs(pos.z) < 32768.0f) {
      EXPECT_EQ(q0, p0);
      EXPECT_EQ(q1, p1);
    }
    uint32_t m[3] = {word(rng), word(rng), word(rng)};
    const Vec3f v = UnpackVelocity(m), w = UnpackAngularVelocity(m);
    float ax, az;
    UnpackAcceleration(m, &ax, &az);
    uint32_t n[3] = {0, 0, 0};
    PackVelocity(v, n);
    PackAngularVelocity(w, n);
    PackAcceleration(ax, az, n);
    // The eight fields take 41 + 31 + 24 = 96 bits, exactly three words, so whole words can be
    // compared once no field holds its lowest code.
    const bool producible = std::fabs(v.x) < 256 && std::fabs(v.y) < 128 && std::fabs(v.z) < 256 &&
                            std::fabs(w.x) < 8 && std::fabs(w.y) < 32 && std::fabs(w.z) < 8 &&
                            std::fabs(ax) < 64 && std::fabs(az) < 64;
    if (producible) {
      for (int j = 0; j < 3; ++j) EXPECT_EQ(n[j], m[j]) << i;
    }
    const uint16_t wheel = static_cast<uint16_t>(word(rng));
    float a, b;
    UnpackWheelValues(wheel, &a, &b);
    // Minus zero has two codes (sign ranges with magnitude 0); the packer writes the plus one.
    if (a != 0.0f && b != 0.0f) {
      EXPECT_EQ(PackWheelValues(a, b), wheel) << std::hex << wheel;
    }
    // A random word need not repack to itself, because the component it marks as dropped may not
    // be the largest; unit length is what must hold.
    const uint32_t q = word(rng);
    const Quaternion u = UnpackQuaternion(q);
    EXPECT_NEAR(u.w * u.w + u.x * u.x + u.y * u.y + u.z * u.z, 1.0f, 1e-5f);
  }
}

TEST(PackedStateProperty, CraftedOrientationFieldsUnpackToAFiniteUnitQuaternion) {
  // Three fields of 1023 read as about 0.7085 each, and their squares add up to 1.51, leaving a
  // negative remainder for the dropped component. Its plain square root would be NaN. Fields of 0
  // or 1022 overshoot too, with a sum of 1.5.
  for (uint32_t q : {0xFFFFFFFFu, 0x3FFFFFFFu, 0x00000000u, 0x7FEFFBFEu}) {
    const Quaternion u = UnpackQuaternion(q);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(u[i])) << std::hex << q;
    EXPECT_NEAR(u.w * u.w + u.x * u.x + u.y * u.y + u.z * u.z, 1.0f, 1e-5f) << std::hex << q;
    const EulerAngles a = UnpackOrientation(q);
    EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z));
  }
}

TEST(PackedStateProperty, OrientationRoundTripsWithinOneQuantum) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> angle(-1.5f, 1.5f);
  for (int i = 0; i < 2000; ++i) {
    const EulerAngles a(angle(rng) * 0.5f, angle(rng) * 2.0f, angle(rng) * 0.5f);
    Quaternion q, u;
    EulerToQuaternion(a, q);
    u = UnpackQuaternion(PackQuaternion(q));
    // The packer may have flipped the sign of the whole quaternion, so the size of the dot product
    // is compared.
    const float dot = std::fabs(q.w * u.w + q.x * u.x + q.y * u.y + q.z * u.z);
    // Half a step in three components is a squared error of about 1.4e-6, and the dot product
    // falls by half of that; the rest of the margin is for the rebuilt fourth component.
    EXPECT_GT(dot, 1.0f - 2e-6f) << i;  // the three components within 1/1445 each
  }
}

class VehicleStateForms : public RaceEventTest {};

TEST_F(VehicleStateForms, FullWireAndCompactMatchTheGoldenFiles) {
  const std::vector<uint8_t> full = ReadGolden("full_state.bin");
  const std::vector<uint8_t> wire = ReadGolden("wire_state.bin");
  const std::vector<uint8_t> compact = ReadGolden("compact_state.bin");
  // The full record is 8 header bytes and 52 of state. The wire form cuts the 24 pose bytes to 12,
  // and the compact state is three words and a 16-bit value without a header.
  ASSERT_EQ(full.size(), 60u);
  ASSERT_EQ(wire.size(), 48u);
  ASSERT_EQ(compact.size(), 14u);

  // The full state composed field by field.
  EventRecord r;
  r.SetHeader(1, 0, 52, 3, 12.5f, 0);
  uint32_t c0 = 0, c1 = 0;
  PackSteering(&c0, 0.25f);
  SetFlag(&c0, kControlFlagA, true);
  PackGear(&c0, 3);
  PackThrottle(&c0, 0.6f);
  SetFlag(&c0, kControlFlagB, true);
  PackSpeed(&c0, 712.5f);
  c1 = 0b0101;
  PackViewedSlot(&c1, 3);
  SetFlag(&c1, 26, true);
  PackModeValue(&c1, 5);
  r.SetU32(L::kControl, c0);
  r.SetU32(L::kStatus, c1);
  const uint16_t wheels[4] = {PackWheelValues(0.1f, 10.0f), PackWheelValues(-0.2f, -100.0f),
                              PackWheelValues(0.5f, 2.0f), PackWheelValues(0.0f, 0.0f)};
  for (int w = 0; w < 4; ++w) r.SetU16(L::kWheels + 2 * w, wheels[w]);
  uint32_t m[3] = {0, 0, 0};
  PackVelocity(Vec3f(30.0f, -1.5f, 45.25f), m);
  PackAngularVelocity(Vec3f(0.5f, -2.0f, 1.25f), m);
  PackAcceleration(3.0f, -6.5f, m);
  for (int i = 0; i < 3; ++i) r.SetU32(L::kMotion + 4 * i, m[i]);
  const float pose[6] = {123.456f, 7.89f, -2345.678f, 0.0f, 1.0f, 0.0f};
  for (int i = 0; i < 6; ++i) r.SetF32(L::kPosition + 4 * i, pose[i]);
  ASSERT_EQ(std::memcmp(r.Bytes(), full.data(), full.size()), 0);

  CompactState cs;
  // This must come while r still holds the full form, since CompactVehicleState below rewrites r
  // in place.
  cs.Pack(r);
  uint8_t packed[CompactState::kSize];
  cs.Write(packed);
  EXPECT_EQ(std::memcmp(packed, compact.data(), compact.size()), 0);

  r.CompactVehicleState();
  // The size sits from bit 6 up: 40 << 6 is 0xA00 here and 52 << 6 is 0xD00 after expansion, while
  // the rest of the word stays the same.
  EXPECT_EQ(r.GetHeader(), 0x11C00A03u);
  EXPECT_EQ(std::memcmp(r.Bytes(), wire.data(), wire.size()), 0);

  // Back to the full form: the non-pose bytes as they were, the pose within a quantum.
  r.ExpandVehicleState();
  EXPECT_EQ(r.GetHeader(), 0x11C00D03u);
  EXPECT_EQ(std::memcmp(r.Bytes(), full.data(), 8 + 28), 0);
  EXPECT_NEAR(r.GetF32(L::kPosition), 123.456f, 1 / 128.0f);
  EXPECT_NEAR(r.GetF32(L::kPosition + 4), 7.89f, 1 / 256.0f);
  EXPECT_NEAR(r.GetF32(L::kPosition + 8), -2345.678f, 1 / 128.0f);
  // Half a quaternion step is about 0.0007 and the angle moves by about twice that, hence the
  // wider limit than for a float copy.
  EXPECT_NEAR(r.GetF32(L::kAngles), 0.0f, 2e-3f);
  EXPECT_NEAR(r.GetF32(L::kAngles + 4), 1.0f, 2e-3f);
  EXPECT_NEAR(r.GetF32(L::kAngles + 8), 0.0f, 2e-3f);
  // Records of other sizes are left alone.
  r.SetSize(14);
  r.CompactVehicleState();
  r.ExpandVehicleState();
  EXPECT_EQ(r.GetSize(), 14);
}

TEST_F(VehicleStateForms, CompactThenExpandKeepsEveryNonPoseByte) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> pos(-3000.0f, 3000.0f), ang(-1.4f, 1.4f);
  std::uniform_int_distribution<uint32_t> word;
  for (int i = 0; i < 500; ++i) {
    EventRecord r;
    r.SetHeader(1, 0, 52, i % 11, 1.0f, 0);
    // Arbitrary bits will do, because these 28 bytes are carried over as they are, not decoded and
    // packed again.
    for (int j = 0; j < 28; j += 4) r.SetU32(j, word(rng));
    // Height stays within 375 and the angles within 0.42, 2.8 and 0.42, so nothing saturates and
    // rounding is the one loss.
    const float pose[6] = {pos(rng), pos(rng) / 8, pos(rng), ang(rng) * 0.3f, ang(rng) * 2, ang(rng) * 0.3f};
    for (int j = 0; j < 6; ++j) r.SetF32(28 + 4 * j, pose[j]);
    EventRecord before;
    before.CopyFrom(r);
    r.CompactVehicleState();
    r.ExpandVehicleState();
    EXPECT_EQ(std::memcmp(r.Bytes(), before.Bytes(), 8 + 28), 0);
    EXPECT_NEAR(r.GetF32(28), pose[0], 1 / 128.0f);
    EXPECT_NEAR(r.GetF32(32), pose[1], 1 / 256.0f);
    EXPECT_NEAR(r.GetF32(36), pose[2], 1 / 128.0f);
    Quaternion q0, q1;
    EulerToQuaternion(EulerAngles(pose[3], pose[4], pose[5]), q0);
    // The poses are compared as rotations, since different Euler angles can stand for the same
    // one.
    EulerToQuaternion(EulerAngles(r.GetF32(40), r.GetF32(44), r.GetF32(48)), q1);
    EXPECT_GT(std::fabs(q0.w * q1.w + q0.x * q1.x + q0.y * q1.y + q0.z * q1.z), 1.0f - 1e-5f) << i;
  }
}

TEST_F(VehicleStateForms, ObjectStateMatchesTheGoldenFileAndReadsBack) {
  const std::vector<uint8_t> golden = ReadGolden("object_state.bin");
  ASSERT_EQ(golden.size(), 26u);
  ObjectState s;
  s.index = 7;
  s.position = Vec3f(10.5f, 2.25f, -20.75f);
  s.orientation = Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
  // Velocity counts 1/64 in 16 bits, so 600 would need 38400; angular velocity counts 1/128, so
  // -300 would need -38400.
  s.velocity = Vec3f(1.0f, -0.5f, 600.0f);           // z saturates at 32767
  s.angularVelocity = Vec3f(0.25f, 0.0f, -300.0f);   // z saturates at -32767
  uint8_t out[kObjectStateSize];
  PackObjectState(s, out);
  EXPECT_EQ(std::memcmp(out, golden.data(), golden.size()), 0);
  EXPECT_EQ(out[18] | (out[19] << 8), 32767);
  const ObjectState u = UnpackObjectState(out);
  EXPECT_EQ(u.index, 7);
  EXPECT_EQ(u.position.x, 10.5f);
  EXPECT_EQ(u.velocity.z, 32767 / 64.0f);
  EXPECT_EQ(u.angularVelocity.z, -32767 / 128.0f);
  EXPECT_NEAR(u.orientation.w, 0.5f, 1e-3f);
}

TEST_F(VehicleStateForms, MakeVehicleStateOnFlatGroundAndBanked) {
  // No ground tree here: the normal is (0, 1, 0).
  CompactState cs;
  uint32_t v = 0;
  uint16_t k = 0;
  PackCompactVelocity(Vec3f(20.0f, 0.0f, -40.0f), &v, &k);
  uint32_t p0, p1;
  PackPosition(Vec3f(100.0f, 5.0f, -200.0f), &p0, &p1);
  for (int h = 0; h < 64; ++h) {
    cs.p0 = p0;
    cs.p1 = p1;
    cs.v = v;
    // The two low bits belong to the velocity packed above. Heading follows from bit 2, throttle
    // class from bit 8 and engine from bit 10, where 13 stands for 13 * 50 = 650.
    cs.k = static_cast<uint16_t>((k & 3) | (h << 2) | (2 << 8) | (13 << 10));
    EventRecord r;
    r.SetU32(0, 0xFFFFFFFFu);  // stale bytes must be cleared
    r.MakeVehicleState(cs, 4, 33.0f);
    EXPECT_EQ(r.GetHeader(), EventRecord::ComposeHeader(1, 0, 52, 4, 7, 0));
    EXPECT_EQ(r.GetArgumentFloat(), 33.0f);
    const float heading = h * 0.09817477f;
    const float a = r.GetF32(40), b = r.GetF32(44), c = r.GetF32(48);
    if (h == 0) {
      EXPECT_EQ(a, 0.0f);
      EXPECT_EQ(b, 0.0f);
      EXPECT_EQ(c, 0.0f);
    } else {
      EXPECT_NEAR(a, 0.0f, 1e-5f);
      EXPECT_NEAR(c, 0.0f, 1e-5f);
      // The angle may come back a whole turn away: step 40 is 3.927, the same heading as -2.356.
      // The remainder removes the turn before comparing.
      EXPECT_NEAR(std::remainder(b - heading, 6.2831853f), 0.0f, 6.2831853f / 64) << h;
    }
    const uint32_t c0 = r.GetU32(0);
    EXPECT_FLOAT_EQ(UnpackThrottle(c0), 13.0f / 15.0f);  // class 2: 0.86 -> 13/15
    EXPECT_FLOAT_EQ(UnpackSpeed(c0), 650.0f);
    // Field 0 reads as (0 - 64) / 63, a little below the -1 where PackSteering stops.
    EXPECT_EQ(UnpackSteering(c0), -64 / 63.0f);  // steering field 0, as cleared
    uint32_t m[3] = {r.GetU32(16), r.GetU32(20), r.GetU32(24)};
    EXPECT_EQ(UnpackVelocity(m).x, 20.0f);
    EXPECT_EQ(UnpackVelocity(m).z, -40.0f);
    EXPECT_EQ(UnpackAngularVelocity(m).y, 0.0f);
    EXPECT_EQ(r.GetF32(28), 100.0f);
    EXPECT_EQ(r.GetF32(36), -200.0f);
  }
  // Throttle classes.
  const float classes[4] = {0.58f, 0.72f, 0.86f, 1.0f};
  for (int t = 0; t < 4; ++t) {
    uint16_t kk = 0;
    PackThrottleClass(&kk, classes[t]);
    EXPECT_EQ(UnpackThrottleClass(kk), classes[t]);
    EXPECT_EQ((kk >> 8) & 3, t);
  }
  // A banked surface rolls the car: the roll is atan2(r.y, n.y).
  const float bank = 0.3f;
  const Vec3f n(std::sin(bank), std::cos(bank), 0.0f);
  const float h = 1.5707964f;  // heading +x: the side vector lies along -z... and tilts
  const EulerAngles e = HeadingOnGround(h, n);
  const Vec3f d(std::sin(h), 0, std::cos(h));
  // This is n cross d. The level d is not always at right angles to n, so r has to be normalised;
  // f, as r cross n, then has unit length already.
  Vec3f r(n.y * d.z - n.z * d.y, n.z * d.x - n.x * d.z, n.x * d.y - n.y * d.x);
  const float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
  r = Vec3f(r.x / len, r.y / len, r.z / len);
  const Vec3f f(r.y * n.z - r.z * n.y, r.z * n.x - r.x * n.z, r.x * n.y - r.y * n.x);
  EXPECT_FLOAT_EQ(e.x, -std::asin(f.y));
  EXPECT_FLOAT_EQ(e.y, std::atan2(f.x, f.z));
  EXPECT_FLOAT_EQ(e.z, std::atan2(r.y, n.y));
  // With n = (0.296, 0.955, 0) and d = (1, 0, 0), r is (0, 0, -1) and f is (0.955, -0.296, 0), so
  // the pitch is -asin(-0.296) = 0.3.
  EXPECT_NEAR(std::fabs(e.x), bank, 1e-5f);  // heading across the slope: pitch by the bank
  // Heading along x on a bank about x: the car rolls.
  const Vec3f n2(0.0f, std::cos(bank), std::sin(bank));
  // Heading 0 would point straight along the slope, with r.y = 0 and no roll. At 0.2 r.y is about
  // 0.061 and the roll about 0.064.
  const EulerAngles e2 = HeadingOnGround(0.2f, n2);
  EXPECT_NE(e2.z, 0.0f);
  EXPECT_TRUE(std::isfinite(e2.x) && std::isfinite(e2.y) && std::isfinite(e2.z));
}

}  // namespace
