// The contact list: the touches of one car's contact pass (walls, other cars, objects),
// one global table of 32 records that the cars' passes use one after another.
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

class Vehicle;

// The other party of a contact.
enum ContactKind : int32_t {
  kContactObjectFirst = 0,  // 0-5: a trackside object of that kind
  kContactSign = 2,
  kContactObjectLast = 5,
  kContactCar = 6,
  kContactScene = 9,   // walls, fences, track objects
  kContactRecovery = 10,
};

struct ContactRecord {
  int32_t probe = 0;
  float impulse = 0.0f;  // the resolved impulse's size; its sign flips once applied
  float depth = 0.0f;    // along the normal; later the share this car moves
  int32_t kind = kContactScene;
  // Kinds 0-5: the object's record; kind 9: the hit surface's terrain material (or null).
  const void* other = nullptr;
  Vehicle* otherCar = nullptr;  // kind 6
  int32_t hitId = 0;
  Vec3f hitPoint;          // world
  Vec3f contactPoint;      // world: midway between the hit point and the probe's end
  Vec3f impulseDirection;  // unit (zero for a zero impulse)
  Vec3f normal;            // unit, world, pointing out of the surface towards the car
};

class ContactList {
 public:
  static constexpr int kCapacity = 32;
  // A record to fill; when the list is full the last record again (the count stays 32).
  ContactRecord* Add();
  // Takes the last record back (a dropped contact).
  void RemoveLast() {
    if (count_ > 0) --count_;
  }
  void Clear() { count_ = 0; }
  int Count() const { return count_; }
  ContactRecord& operator[](int i) { return records_[i]; }
  const ContactRecord& operator[](int i) const { return records_[i]; }

 private:
  ContactRecord records_[kCapacity];
  int count_ = 0;
};

ContactList& GetContactList();

// The wall-skid event (race event class 2, type 13, 28 bytes) a car's pass queues when a
// wheel-corner probe scrapes a wall whose material leaves skid marks, so that replays and
// peers lay the same mark: the hit point moved 5 cm out of the wall (packed position, bytes
// 0-7), the wall's normal as three signed bytes (x 127, bytes 8-10), the strength as an
// unsigned byte (x 255, byte 11), then the mark's extent: the vector from the mark's start to
// its end (3 floats, bytes 12-23) and its width (float, bytes 24-27), both 0 when the track
// lays no wall marks.
struct WallSkidMark {
  static constexpr int kEventType = 13;
  static constexpr int kPayloadSize = 28;
  Vec3f position;
  Vec3f normal;
  float strength = 0.0f;  // 0..1
  Vec3f extent;
  float width = 0.0f;
};
class EventRecord;
void PackWallSkid(const WallSkidMark& mark, EventRecord* record);
// False (the mark untouched) for a payload shorter than 28 bytes or values that are not
// finite.
bool DecodeWallSkid(const EventRecord& record, WallSkidMark* mark);
// Lays the decoded mark through the effects manager (a replayed or received event).
void EmitWallSkidMark(const WallSkidMark& mark);
