// What one resolved contact leaves besides its impulse: the collision sound by the other
// party and the impulse, sparks from the probe's emitter above 7 m/s, the wall-skid event of
// a wheel-corner probe on a marking wall, and the pending wheel effects moved into the spark
// emitters at the start of the next pass.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/vehicle_sounds.h"
#include "player/plrfile.h"
#include "presentation/terrain_ini.h"
#include "race/event_queue.h"
#include "race/event_record.h"
#include "race/packed_state.h"
#include "vehicles/contact_list.h"
#include "vehicles/tests/track_car_fixture.h"

namespace {

// Hands hand-made contacts to a car on the demo track and checks what they leave in its sound
// requests, its emitters and the second race event queue. One table covers the kinds of contact;
// the two later tests follow a pending wheel effect through the passes and a skid mark through
// packing and decoding. The cases share one car, the player settings and the queue, so settings
// are saved and restored around each test, and sounds, emitters and queue are emptied before each
// case.
constexpr int kWallSound = 28;
constexpr int kCarSound = 33;
constexpr int kObjectSound = 38;
// The expected strength byte is computed from this same value, so the car's threshold and the
// check cannot drift apart.
constexpr float kThreshold = 500.0f;

class ContactEffectsTest : public DemoTrackCarTest {
 protected:
  void SetUp() override {
    DemoTrackCarTest::SetUp();
    // The player file outlives the test, so its values are kept here and put back in TearDown.
    // With the ratio at 1 a request's volume can be compared directly with the loudness in the
    // table.
    ratio_ = GetPlayerFile().sound.otherVolumeRatio.Get();
    GetPlayerFile().sound.otherVolumeRatio.Set(1.0f);
    sparks_ = GetPlayerFile().graphics.vehicleSparks.Get();
    GetSecondRaceEventQueue().Clear();
    car().GetDamageValues().wallSkidThresh = kThreshold;
    wall_.sparks = true;
    wall_.wallSkids = true;
    // Index 2 is the entry the cases vary: -1 there silences the wall, while a contact with no
    // material at all is still expected to give this same sound.
    wall_.soundCodes[2] = kWallSound;
  }
  void TearDown() override {
    GetPlayerFile().sound.otherVolumeRatio.Set(ratio_);
    GetPlayerFile().graphics.vehicleSparks.Set(sparks_);
    GetSecondRaceEventQueue().Clear();
    DemoTrackCarTest::TearDown();
  }
  // The loudest sound requested among [first, first + 5) and its slot (-1: none).
  int Requested(int first, VehicleSounds::Request* out) {
    // Five slots hold the base sound, the loudness steps 0 to 3 and the extra one of a positive
    // draw. The three base codes lie five apart, so the ranges do not overlap. On a miss `out` is
    // not written.
    for (int s = first; s < first + 5; ++s) {
      const VehicleSounds::Request& r = car().GetSounds().GetRequest(s);
      if (r.requested != 0) {
        *out = r;
        return s;
      }
    }
    return -1;
  }

  TerrainMaterial wall_;
  float ratio_ = 1.0f;
  int sparks_ = 1;
};

TEST_F(ContactEffectsTest, SoundSparksAndWallSkidByTheOtherPartyAndTheImpulse) {
  TerrainMaterial silent = wall_;
  silent.soundCodes[2] = -1;
  TerrainMaterial plain;  // no sparks, no marks, no sound code of its own
  plain.soundCodes[2] = kWallSound;
  struct Case {
    const char* what;
    int kind;
    const TerrainMaterial* material;
    // Also the index of the emitter that sparks. In the table probes 1 and 2 mark the wall, while
    // probe 5 hits the same wall above the threshold and leaves no mark.
    int probe;
    float j;
    float speed;
    bool sparksOption;
    int sound;       // the base sound, -1 none
    bool variant;    // the sound takes round(3 x loudness) (+ 1 on a positive draw)
    float loudness;  // before the variant
    bool sparks;
    bool wallSkid;
  } cases[] = {
      {"hard wall hit by a corner probe", kContactScene, &wall_, 1, 16000.0f, 20.0f, true, kWallSound, true, 1.0f,
       true, true},
      {"soft wall hit", kContactScene, &wall_, 2, 4000.0f, 20.0f, true, kWallSound, true, 0.2f, true, true},
      {"below the skid threshold", kContactScene, &wall_, 0, 450.0f, 20.0f, true, -1, true, 0.0f, true, false},
      {"a side probe leaves no mark", kContactScene, &wall_, 5, 4000.0f, 20.0f, true, kWallSound, true, 0.2f, true,
       false},
      {"a wall that makes no sound", kContactScene, &silent, 1, 4000.0f, 20.0f, true, -1, false, 0.0f, true, true},
      {"scene without a material", kContactScene, nullptr, 1, 4000.0f, 20.0f, true, kWallSound, true, 0.2f, false,
       false},
      {"a plain material", kContactScene, &plain, 1, 4000.0f, 20.0f, true, kWallSound, true, 0.2f, false, false},
      {"too slow for sparks", kContactScene, &wall_, 1, 4000.0f, 6.9f, true, kWallSound, true, 0.2f, false, true},
      {"another car", kContactCar, nullptr, 4, 4000.0f, 20.0f, true, kCarSound, true, 0.2f, true, false},
      {"another car, sparks off", kContactCar, nullptr, 4, 4000.0f, 20.0f, false, kCarSound, true, 0.2f, false,
       false},
      {"a light touch is silent", kContactCar, nullptr, 4, 900.0f, 20.0f, true, -1, true, 0.0f, true, false},
      {"a trackside object", 0, nullptr, 4, 50.0f, 20.0f, true, kObjectSound, false, 0.45f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    car().GetSounds().StopAll();
    GetSecondRaceEventQueue().Clear();
    GetPlayerFile().graphics.vehicleSparks.Set(c.sparksOption ? 1 : 0);
    const Vec3f forward = Along(150);
    car().SetMotion(At(150, 0.0f), Mat3f(), forward * c.speed);
    car().MovePendingWheelEffects();  // empties the emitters of the case before
    // A pass fills emitters from what is pending, so one call could still leave some active; the
    // second finds nothing pending and leaves them empty.
    car().MovePendingWheelEffects();
    ContactRecord contact;
    contact.kind = c.kind;
    contact.other = c.kind == kContactScene ? c.material : nullptr;
    contact.probe = c.probe;
    contact.normal = Vec3f(1.0f, 0.0f, 0.0f);
    // The two points differ by 10 cm along the normal, which shows which one is used: the skid
    // mark is expected at the hit point, the sound at the contact point.
    contact.hitPoint = car().GetPosition() + Vec3f(-1.0f, 0.1f, -1.5f);
    contact.contactPoint = car().GetPosition() + Vec3f(-0.9f, 0.1f, -1.5f);
    car().ContactEffects(contact, c.j);

    VehicleSounds::Request r;
    const int played = Requested(c.kind == kContactCar ? kCarSound : c.kind == 0 ? kObjectSound : kWallSound, &r);
    if (c.sound < 0) {
      EXPECT_EQ(played, -1);
    } else {
      // Loudness 0.2 gives round(0.6) = 1, so a wall hit may land in slot 29 or 30; loudness 1.0
      // gives 3, so slot 31 or 32. The range is accepted because the draw is random.
      const int v = c.variant ? static_cast<int>(std::lround(3.0f * c.loudness)) : 0;
      // Fatal, since with no request found `r` holds nothing worth checking below.
      ASSERT_GE(played, c.sound + v);
      EXPECT_LE(played, c.sound + v + (c.variant ? 1 : 0));
      EXPECT_NEAR(r.volume, c.loudness, 1e-4f);
      EXPECT_FLOAT_EQ(r.pitch, 1.0f);
      ASSERT_EQ(r.hasPosition, 1);
      // The contact point in body coordinates (identity orientation).
      EXPECT_NEAR(Length(r.position - Vec3f(-0.9f, 0.1f, -1.5f)), 0.0f, 1e-4f);
    }
    const VehicleGraphics::Emitter& e = car().GetGraphics().GetEmitter(c.probe);
    EXPECT_EQ(e.active != 0 && e.kind == 8 && e.variant == 8, c.sparks);
    EXPECT_EQ(car().IsEmitterPending() != 0, c.sparks);
    if (c.sparks) {
      // Sparks leave with half the car's velocity plus a fixed offset: at 20 m/s that is 10 m/s
      // along the track, 0.5 along x and 2 up.
      const Vec3f want = forward * (0.5f * c.speed) + Vec3f(0.5f, 2.0f, 0.0f);
      EXPECT_NEAR(Length(e.velocity - want), 0.0f, 1e-4f);
    }
    EventQueue& queue = GetSecondRaceEventQueue();
    // Fatal, because the slot read below holds this case's event only if exactly one was queued.
    ASSERT_EQ(queue.GetCount(), c.wallSkid ? 1 : 0);
    if (!c.wallSkid) continue;
    const EventRecord& event = queue.GetSlot(queue.GetFirstIndex());
    EXPECT_EQ(event.GetClass(), EventRecord::kClassAppearance);
    EXPECT_EQ(event.GetType(), WallSkidMark::kEventType);
    EXPECT_EQ(event.GetSize(), WallSkidMark::kPayloadSize);
    WallSkidMark mark;
    ASSERT_TRUE(DecodeWallSkid(event, &mark));
    // The hit point 5 cm out of the wall, within the packing's quantum (1/64 m across, 1/128 m up).
    const Vec3f at = contact.hitPoint + contact.normal * 0.05f;
    // Rounding to the nearest step is off by at most half a step, about 8 mm across and 4 mm up;
    // the rest is float slack.
    EXPECT_LE(std::fabs(mark.position.x - at.x), 0.5f / 64.0f + 1e-4f);
    EXPECT_LE(std::fabs(mark.position.y - at.y), 0.5f / 128.0f + 1e-4f);
    EXPECT_LE(std::fabs(mark.position.z - at.z), 0.5f / 64.0f + 1e-4f);
    // Bytes 8 to 10 carry the normal (1, 0, 0) as signed bytes, with 1.0 stored as 127.
    EXPECT_EQ(event.GetI8(8), 127);
    EXPECT_EQ(event.GetI8(9), 0);
    EXPECT_EQ(event.GetI8(10), 0);
    // Strength grows from 0 at the threshold to 1 at three times it. An impulse of 4000 gives 3500
    // / 1000 = 3.5, capped at 1, so the byte is 255 in every case here that leaves a mark.
    const float strength = std::min((c.j - kThreshold) / (2.0f * kThreshold), 1.0f);
    EXPECT_EQ(event.GetU8(11), static_cast<uint8_t>(std::lround(strength * 255.0f)));
  }
}

TEST_F(ContactEffectsTest, PendingWheelEffectsTakeTheFirstFourEmittersForOnePass) {
  const Vec3f velocity(1.0f, 2.0f, 3.0f);
  car().SetPendingWheelEffect(2, 5, 3, velocity);
  car().SetPendingWheelEffect(7, 5, 3, velocity);  // no such wheel: ignored
  EXPECT_EQ(car().GetPendingWheelEffect(2).kind, 5);
  EXPECT_EQ(car().GetGraphics().GetEmitter(2).active, 0);  // not before the pass
  car().MovePendingWheelEffects();
  const VehicleGraphics::Emitter& e = car().GetGraphics().GetEmitter(2);
  EXPECT_EQ(e.active, 1);
  EXPECT_EQ(e.kind, 5);
  EXPECT_EQ(e.variant, 3);
  EXPECT_EQ(e.velocity.z, 3.0f);
  EXPECT_NEAR(Length(e.position - car().GetWheel(2).attachment), 0.0f, 1e-6f);
  // Moving an effect also clears its pending entry; otherwise the next pass would light the
  // emitter again.
  EXPECT_EQ(car().GetPendingWheelEffect(2).kind, 0);
  EXPECT_EQ(car().IsEmitterPending(), 1);
  // The next pass empties every emitter again.
  car().MovePendingWheelEffects();
  EXPECT_EQ(car().GetGraphics().GetEmitter(2).active, 0);
  EXPECT_EQ(car().IsEmitterPending(), 0);
}

TEST(WallSkidEvent, ShortOrBrokenPayloadsAreDropped) {
  EventRecord record;
  WallSkidMark mark;
  mark.position = Vec3f(10.0f, 2.0f, -30.0f);
  mark.normal = Vec3f(0.0f, 0.0f, -1.0f);
  mark.strength = 0.5f;
  mark.extent = Vec3f(0.5f, 0.0f, 0.0f);
  mark.width = 0.25f;
  record.SetHeader(EventRecord::kClassAppearance, WallSkidMark::kEventType, WallSkidMark::kPayloadSize, 0, 0.0f, 0);
  PackWallSkid(mark, &record);
  WallSkidMark back;
  ASSERT_TRUE(DecodeWallSkid(record, &back));
  // Exact comparison works because 10, 0.5 and 0.25 are whole multiples of the packing steps.
  // Strength is not: 0.5 x 255 = 127.5 must round to a whole byte, hence its tolerance.
  EXPECT_EQ(back.position.x, 10.0f);
  EXPECT_EQ(back.normal.z, -1.0f);
  EXPECT_NEAR(back.strength, 0.5f, 1.0f / 255.0f);
  EXPECT_EQ(back.extent.x, 0.5f);
  EXPECT_EQ(back.width, 0.25f);
  // A width that is not a number, and a payload too short, leave the mark as it was.
  record.SetF32(24, std::nanf(""));
  WallSkidMark untouched;
  EXPECT_FALSE(DecodeWallSkid(record, &untouched));
  EXPECT_EQ(untouched.width, 0.0f);
  record.SetSize(12);
  EXPECT_FALSE(DecodeWallSkid(record, &untouched));
}

}  // namespace
