// VehicleState: samples, interpolation, extrapolation and the network smoothing.
#include "vehicles/vehicle_state.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_db.h"
#include "ai/waypoint.h"
#include "dynamics/hat_tree.h"
#include "engine/math/math_routines.h"
#include "player/plrfile.h"
#include "race/packed_state.h"
#include "race/steward.h"

namespace L = VehicleStateLayout;

namespace {

// Positions beyond this are not a car on a track: such a sample is damage.
constexpr float kPositionLimit = 1.0e6f;
// Times at or beyond this would collide with the empty-record sentinels.
constexpr float kTimeLimit = 1.0e37f;

// The types between these two, 1 to 6, are object states: IsUsableSample accepts them by their own
// size, and they are blended by InterpolateTyped instead of Interpolate.
constexpr int kTypeFullState = 0;
constexpr int kTypeCompactState = 7;

Vec3f GetVec(const EventRecord& r, int offset) {
  return Vec3f(r.GetF32(offset), r.GetF32(offset + 4), r.GetF32(offset + 8));
}

void SetVec(EventRecord& r, int offset, const Vec3f& v) {
  for (int i = 0; i < 3; ++i) r.SetF32(offset + 4 * i, v[i]);
}

EulerAngles GetAngles(const EventRecord& r) {
  return EulerAngles(r.GetF32(L::kAngles), r.GetF32(L::kAngles + 4), r.GetF32(L::kAngles + 8));
}

void SetAngles(EventRecord& r, const EulerAngles& a) {
  for (int i = 0; i < 3; ++i) r.SetF32(L::kAngles + 4 * i, a[i]);
}

// The three motion words hold velocity, angular velocity and acceleration together, so a change to
// one of them goes through ReadMotion and WriteMotion as a whole.
void GetMotion(const EventRecord& r, uint32_t m[3]) {
  for (int i = 0; i < 3; ++i) m[i] = r.GetU32(L::kMotion + 4 * i);
}

void SetMotion(EventRecord& r, const uint32_t m[3]) {
  for (int i = 0; i < 3; ++i) r.SetU32(L::kMotion + 4 * i, m[i]);
}

// A sample's velocity, angular velocity and planar acceleration.
struct Motion {
  Vec3f velocity, angular;
  // Only the x and z parts are carried in a record; Extrapolate supplies the vertical part from
  // gravity.
  float ax = 0.0f, az = 0.0f;
};

Motion ReadMotion(const EventRecord& r) {
  uint32_t m[3];
  GetMotion(r, m);
  Motion out;
  out.velocity = PackedState::UnpackVelocity(m);
  out.angular = PackedState::UnpackAngularVelocity(m);
  PackedState::UnpackAcceleration(m, &out.ax, &out.az);
  return out;
}

void WriteMotion(EventRecord& r, const Motion& motion) {
  // Zeroed because three packers fill these words in turn, and no undefined bits may reach the
  // record.
  uint32_t m[3] = {0, 0, 0};
  PackedState::PackVelocity(motion.velocity, m);
  PackedState::PackAngularVelocity(motion.angular, m);
  PackedState::PackAcceleration(motion.ax, motion.az, m);
  SetMotion(r, m);
}

bool Finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

Vec3f Lerp(const Vec3f& a, const Vec3f& b, float f) { return a * (1.0f - f) + b * f; }

Quaternion ToQuaternion(const EulerAngles& a) {
  Quaternion q;
  EulerToQuaternion(a, q);
  return q;
}

Quaternion Normalised(const Quaternion& q) {
  const float n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  // Written as a negated test so that a NaN length also ends here; the default quaternion is
  // returned instead of dividing by zero.
  if (!(n > 0.0f)) return Quaternion();
  return Quaternion(q.w / n, q.x / n, q.y / n, q.z / n);
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float f) {
  Quaternion q;
  QuaternionSlerp(q, a, b, f);
  return Normalised(q);
}

// The direction a car following the track would move in at `position`, at the car's speed
// (the unit track direction at the nearest waypoint scaled by |v|); zero without waypoints.
Vec3f TrackVelocity(const Vec3f& position, float speed, const Waypoint* hint, const Waypoint** found) {
  // `found` receives the waypoint even when it is null, and the caller can pass it back as the
  // hint of its next, nearby lookup.
  const Waypoint* w = GetAIDatabase().FindNearestWaypoint(position, hint);
  if (found != nullptr) *found = w;
  if (w == nullptr) return Vec3f();
  return Normalized(w->direction) * speed;
}

}  // namespace

VehicleState::VehicleState() { Reset(); }

// The sentinel times stand for "no record", so the comparisons in AddSample need no separate test
// for an empty side. The observer and the gravity factor are kept.
void VehicleState::Reset() {
  lastReceiveTime_ = kNoReceiveTime;
  lastGameMode_ = kNoGameMode;
  next_ = EventRecord();
  next_.SetArgumentFloat(kNoNextTime);
  previous_ = EventRecord();
  previous_.SetArgumentFloat(kNoPreviousTime);
  output_ = EventRecord();
  hasOutput_ = false;
}

// Gate for both ways in, AddSample and Receive. The size is checked against the type before a
// payload field is read, and a full state must also have a finite pose within the position limit.
// Angles need only be finite.
bool VehicleState::IsUsableSample(const EventRecord& r) {
  if (r.GetClass() != EventRecord::kClassState) return false;
  const float time = r.GetArgumentFloat();
  if (!std::isfinite(time) || std::fabs(time) >= kTimeLimit) return false;
  const int type = r.GetType();
  const int size = r.GetSize();
  if (type == kTypeCompactState) return size == CompactState::kSize;
  if (type >= 1 && type <= 6) return size == PackedState::kObjectStateSize;
  if (type != kTypeFullState) return false;
  if (size == L::kWireSize) return true;  // packed: always finite and in range
  if (size != L::kFullSize) return false;
  const Vec3f p = GetVec(r, L::kPosition);
  if (!Finite(p) || std::fabs(p.x) > kPositionLimit || std::fabs(p.y) > kPositionLimit ||
      std::fabs(p.z) > kPositionLimit) {
    return false;
  }
  return Finite(GetVec(r, L::kAngles));
}

// The record as a full state: a wire state expanded, a compact one made whole, what the
// compact form leaves out (status, wheels, steering, gear, angular velocity) taken from
// `reference` when there is one. Other records are copied as they are.
void VehicleState::ToFullState(const EventRecord& record, const EventRecord* reference, EventRecord& out) {
  if (record.GetType() != kTypeCompactState) {
    out.CopyFrom(record);
    out.ExpandVehicleState();
    return;
  }
  CompactState compact;
  compact.Read(record.Payload());
  // Built in a local record and assigned at the end, so `out` may be the same record as
  // `reference`.
  EventRecord full;
  full.MakeVehicleState(compact, record.GetSubIndex(), record.GetArgumentFloat());
  if (reference != nullptr) {
    // Only steering and gear are overwritten in the control word; throttle and engine speed stay
    // those of the compact state.
    uint32_t c0 = full.GetU32(L::kControl);
    const uint32_t old = reference->GetU32(L::kControl);
    PackedState::PackSteering(&c0, PackedState::UnpackSteering(old));
    PackedState::PackGear(&c0, PackedState::UnpackGear(old));
    full.SetU32(L::kControl, c0);
    full.SetU32(L::kStatus, reference->GetU32(L::kStatus));
    for (int w = 0; w < 4; ++w) full.SetU16(L::kWheels + 2 * w, reference->GetU16(L::kWheels + 2 * w));
    // The angular velocity shares the motion words with the compact state's own velocity, so all
    // of it is unpacked, one member replaced, and the whole packed again.
    Motion motion = ReadMotion(full);
    motion.angular = ReadMotion(*reference).angular;
    WriteMotion(full, motion);
  }
  out = full;
}

bool VehicleState::AddSample(float time, const EventRecord& record) {
  if (!IsUsableSample(record) || !std::isfinite(time)) return false;
  const float t = record.GetArgumentFloat();
  if (t <= time && t > previous_.GetArgumentFloat()) {
    ToFullState(record, nullptr, previous_);
    return true;
  }
  if (t > time && t < next_.GetArgumentFloat()) {
    ToFullState(record, nullptr, next_);
    return true;
  }
  return false;
}

// Keeps only the newest state, in next_; previous_ is not touched, so a received car is shown by
// extrapolation from next_.
bool VehicleState::Receive(const EventRecord& record) {
  if (!IsUsableSample(record)) return false;
  const int type = record.GetType();
  if (type != kTypeFullState && type != kTypeCompactState) return false;
  const float t = record.GetArgumentFloat();
  const int mode = record.GetSessionType();
  // A late record is dropped only while the time base is the same. A step back of more than
  // kTimeBaseGap, or another session type, is taken as a new clock; otherwise a car would stay
  // frozen until the new clock passed the old time. An equal time is accepted.
  if (t < lastReceiveTime_ && lastReceiveTime_ - t <= kTimeBaseGap && HasEndTime() && mode == lastGameMode_) {
    return false;
  }
  lastReceiveTime_ = t;
  lastGameMode_ = mode;
  EventRecord full;
  // A compact state borrows its missing fields from the state it is about to replace, so this must
  // come before next_ is assigned.
  ToFullState(record, HasEndTime() ? &next_ : nullptr, full);
  next_ = full;
  if (observer_) observer_(GetVec(next_, L::kPosition));
  return true;
}

// Effective times that start out equal to tau and level off, so a rate is trusted for a short
// while only. Each curve stops at its own peak, which makes the join smooth: k1 holds 0.125 from
// 0.25 s on, k2 0.25 from 0.5 s, k3 0.65 from 1.3 s. For tau = 0.1 they are 0.08, 0.09 and about
// 0.096. Negative tau gives the same values with the sign turned.
void VehicleState::DecayWeights(float tau, float* k1, float* k2, float* k3) {
  const float a = std::fabs(tau);
  const float sign = tau < 0.0f ? -1.0f : 1.0f;
  *k1 = a < 0.25f ? (2.0f - 4.0f * a) * tau / 2.0f : 0.125f * sign;
  *k2 = a < 0.5f ? (2.0f - 2.0f * a) * tau / 2.0f : 0.25f * sign;
  *k3 = a < 1.3f ? (2.0f - 0.7692308f * a) * tau / 2.0f : 0.65f * sign;
}

// The two outer control points are made up: one lies behind A against its velocity, one beyond B
// along its velocity, both at the distance between A and B. Only the direction of a velocity
// therefore bends the curve, not its size. The curve passes through A at f = 0 and B at f = 1; at
// f = 0.5 the weights are -0.0625, 0.5625, 0.5625 and -0.0625.
Vec3f VehicleState::CatmullRom(const Vec3f& a, const Vec3f& va, const Vec3f& b, const Vec3f& vb, float f) {
  const float d = Length(b - a);
  const Vec3f p0 = a - Normalized(va) * d;
  const Vec3f p3 = b + Normalized(vb) * d;
  const float f2 = f * f, f3 = f2 * f;
  return (p0 * (-f3 + 2.0f * f2 - f) + a * (3.0f * f3 - 5.0f * f2 + 2.0f) + b * (-3.0f * f3 + 4.0f * f2 + f) +
          p3 * (f3 - f2)) *
         0.5f;
}

// Blends two full vehicle states by one fraction f, which is 0 for A as it is and 1 for B as it
// is. `out` must not be the same record as `b`, since A is copied over it before B's fields are
// read.
void VehicleState::Interpolate(const EventRecord& a, const EventRecord& b, float time, bool hasPrevious,
                               EventRecord& out) {
  const float ta = a.GetArgumentFloat(), tb = b.GetArgumentFloat();
  // The upper bound is at least ta because std::clamp needs ordered limits, even when B is older
  // than A.
  const float t = std::clamp(time, ta, std::max(ta, tb));
  out.CopyFrom(a);
  out.SetArgumentFloat(t);

  const Vec3f pa = GetVec(a, L::kPosition), pb = GetVec(b, L::kPosition);
  const Motion ma = ReadMotion(a), mb = ReadMotion(b);
  const float span = tb - ta;
  const float dx = pb.x - pa.x, dz = pb.z - pa.z;
  // Horizontal distance squared over time, so a long hop in a short span scores high. A span of
  // zero gives infinity or NaN, fails the comparisons below and ends at f = 1.
  const float rate = (dx * dx + dz * dz) / span;
  float f;
  bool curve = false;
  // Close samples without a jump are blended. A jump within a short span goes straight to B, so
  // the car does not slide across the track. Over a long span the car waits at A when there is a
  // previous sample, and takes B otherwise.
  if (span < kTimeBaseGap && rate < kJumpRate && span > 0.0f) {
    f = (t - ta) / span;
    curve = f > 0.0f && f < 1.0f;
  } else if ((span < kTimeBaseGap && rate < kJumpRate) || (span >= kTimeBaseGap && hasPrevious)) {
    f = 0.0f;
  } else {
    f = 1.0f;
  }

  Vec3f position;
  if (curve) {
    position = CatmullRom(pa, ma.velocity, pb, mb.velocity, f);
  } else {
    position = f == 0.0f ? pa : (f == 1.0f ? pb : Lerp(pa, pb, f));
  }
  SetVec(out, L::kPosition, position);

  EulerAngles angles;
  QuaternionToEuler(Slerp(ToQuaternion(GetAngles(a)), ToQuaternion(GetAngles(b)), f), angles);
  // At the ends the angles are copied, which spares them the rounding of a trip through
  // quaternions.
  SetAngles(out, f == 0.0f ? GetAngles(a) : (f == 1.0f ? GetAngles(b) : angles));

  for (int w = 0; w < 4; ++w) {
    float a0, a1, b0, b1;
    PackedState::UnpackWheelValues(a.GetU16(L::kWheels + 2 * w), &a0, &a1);
    PackedState::UnpackWheelValues(b.GetU16(L::kWheels + 2 * w), &b0, &b1);
    out.SetU16(L::kWheels + 2 * w,
               PackedState::PackWheelValues(a0 * (1.0f - f) + b0 * f, a1 * (1.0f - f) + b1 * f));
  }
  Motion m;
  m.velocity = Lerp(ma.velocity, mb.velocity, f);
  m.angular = Lerp(ma.angular, mb.angular, f);
  m.ax = ma.ax * (1.0f - f) + mb.ax * f;
  m.az = ma.az * (1.0f - f) + mb.az * f;
  WriteMotion(out, m);

  const uint32_t ca = a.GetU32(L::kControl), cb = b.GetU32(L::kControl);
  if (f == 0.0f) {
    out.SetU32(L::kControl, ca);
    out.SetU32(L::kStatus, a.GetU32(L::kStatus));
    return;
  }
  // Once f is above 0, the status word and the control bits not blended below are B's, so flags
  // switch at the start of the span and not in its middle.
  uint32_t c0 = cb;
  out.SetU32(L::kStatus, b.GetU32(L::kStatus));
  if (f < 1.0f) {
    PackedState::PackSteering(&c0, PackedState::UnpackSteering(ca) * (1.0f - f) + PackedState::UnpackSteering(cb) * f);
    PackedState::PackThrottle(&c0, PackedState::UnpackThrottle(ca) * (1.0f - f) + PackedState::UnpackThrottle(cb) * f);
    // Engine speed is blended only within one gear. Across a shift, the blend would show speeds
    // that belong to neither gear.
    if (PackedState::UnpackGear(ca) == PackedState::UnpackGear(cb)) {
      PackedState::PackSpeed(&c0, PackedState::UnpackSpeed(ca) * (1.0f - f) + PackedState::UnpackSpeed(cb) * f);
    } else if (t < ta + span * 0.5f) {
      // Before the middle of the span the engine speed and the gear it belongs to are A's.
      PackedState::PackSpeed(&c0, PackedState::UnpackSpeed(ca));
      PackedState::PackGear(&c0, PackedState::UnpackGear(ca));
    }
  }
  out.SetU32(L::kControl, c0);
}

void VehicleState::InterpolateTyped(const EventRecord& a, const EventRecord& b, float time, EventRecord& out) {
  const float ta = a.GetArgumentFloat(), tb = b.GetArgumentFloat();
  const float span = tb - ta;
  // Without a positive span f is 0 and the result rests on A. The output still carries the
  // requested time, which is not clamped here.
  float f = span > 0.0f ? (time - ta) / span : 0.0f;
  f = std::clamp(f, 0.0f, 1.0f);
  out.SetHeaderBits(a.GetHeader());
  out.SetArgumentFloat(time);
  out.SetLink(-1);
  using PackedState::ObjectState;
  const ObjectState sa = PackedState::UnpackObjectState(a.Payload());
  const ObjectState sb = PackedState::UnpackObjectState(b.Payload());
  // Starts as a copy of A, so whatever is not blended below keeps A's value.
  ObjectState s = sa;
  s.position = Lerp(sa.position, sb.position, f);
  s.velocity = Lerp(sa.velocity, sb.velocity, f);
  s.angularVelocity = Lerp(sa.angularVelocity, sb.angularVelocity, f);
  // The orientation turned on from A by A's rates over the time since A, then drawn towards
  // B's by f.
  const float elapsed = std::clamp(time - ta, 0.0f, std::max(span, 0.0f));
  Mat3f m;
  QuaternionToMatrix(sa.orientation, m);
  EulerAngles unused;
  MatrixRotateByVector(m, sa.angularVelocity * elapsed, unused);
  Quaternion carried;
  MatrixToQuaternion(m, carried);
  // At f = 1 this is B's orientation, however far A's rates have carried the object away from it.
  s.orientation = Slerp(Normalised(carried), sb.orientation, f);
  uint8_t payload[PackedState::kObjectStateSize];
  PackedState::PackObjectState(s, payload);
  // The whole payload is cleared first, so nothing of the caller's old record remains behind the
  // object state.
  out.ClearPayload(0, EventRecord::kPayloadCapacity);
  for (int i = 0; i < PackedState::kObjectStateSize; ++i) out.SetU8(i, payload[i]);
}

void VehicleState::Extrapolate(const EventRecord& s, float time, float gravity, EventRecord& out) {
  // Beyond 1.25 s from the sample the car stops moving on, although the output is still stamped
  // with the requested time.
  const float tau = std::clamp(time - s.GetArgumentFloat(), -1.25f, 1.25f);
  float k1, k2, k3;
  DecayWeights(tau, &k1, &k2, &k3);
  out.CopyFrom(s);
  out.SetArgumentFloat(time);

  const Motion motion = ReadMotion(s);
  const Vec3f v = motion.velocity;
  const Vec3f acceleration(motion.ax, -9.81f * gravity, motion.az);
  const Vec3f start = GetVec(s, L::kPosition);
  // The acceleration term is the usual half a t squared for small tau, but its share of the time
  // is capped by k1 at 0.125 s.
  Vec3f p = start + (v + acceleration * (k1 / 2.0f)) * tau;

  // Track following: bend the path the way the track bends between here and there.
  const float speed = Length(v);
  const Waypoint* near = nullptr;
  const Vec3f d0 = TrackVelocity(start, speed, nullptr, &near);
  const Vec3f d1 = TrackVelocity(p, speed, near, &near);
  if (tau != 0.0f && near != nullptr) {
    const Vec3f r = (d1 - d0) / tau;
    const float q = GetPlayerFile().multiplayer.pathPrediction.Get() ? 1.0f : 0.0f;
    // How far the car's velocity is from following the track, relative to its speed; the 0.01
    // keeps a standing car from dividing by zero. At 50 m/s and 10 m/s off, the misfit is about
    // 0.2 and the bend gets a weight of 0.8. From a misfit of 1, or with path prediction off,
    // there is no bend.
    const float misfit = std::sqrt(LengthSquared(v - d0) / (speed * speed + 0.01f));
    // The factor tau - k1 is the time that the sample's own acceleration has given up, so the
    // track's bend takes over as that one fades.
    const float c = std::max(0.0f, q - misfit) * (tau - k1) * tau / 2.0f;
    p += r * c;
  }

  // Ground: an extrapolated car stays within the waypoint's allowance above its plane.
  const Waypoint* w = near != nullptr ? GetAIDatabase().FindNearestWaypoint(p, near) : nullptr;
  if (w != nullptr && !w->noGround && !GetSteward().GetExtrapolationGroundStep() && w->heightValue < kNoGroundHeight) {
    const Vec3f n = Normalized(w->normal);
    // Only a car too high is moved, down along the normal. With a heightValue of 1.0, a car 0.6
    // above the plane gives 0.35 and ends 0.25 above it.
    const float above = Dot(p - w->position, n) + 0.75f - w->heightValue;
    if (above > 0.0f && LengthSquared(n) > 0.0f) p -= n * above;
  }
  SetVec(out, L::kPosition, p);

  Mat3f m;
  EulerToMatrix(GetAngles(s), m);
  EulerAngles angles;
  // Rotation about y is carried on for longer than about x and z: at the 1.25 s limit it counts
  // for about 0.65 s, the others for 0.25 s.
  MatrixRotateByVector(m, Vec3f(motion.angular.x * k2, motion.angular.y * k3, motion.angular.z * k2), angles);
  SetAngles(out, angles);
}

// Lifts a car out of the surface and never lowers one. With the surface at 10.0 and an offset of
// 0.3, a height of 10.1 becomes 10.3 and 10.5 stays. Where no polygon is found the record is
// unchanged.
void VehicleState::SnapToTrack(EventRecord& record, float floorOffset) {
  if (record.GetSize() != L::kFullSize) return;
  Vec3f p = GetVec(record, L::kPosition);
  HatQuery q;
  q.x = p.x;
  q.y = p.y;
  q.z = p.z;
  q.limit = std::max(2.0, static_cast<double>(floorOffset) + 2.0);
  if (GetHatTree().FindPoly(q) == nullptr) return;
  const float surface = static_cast<float>(q.height) + floorOffset;
  if (surface > p.y) {
    p.y = surface;
    SetVec(record, L::kPosition, p);
  }
}

// Interpolates between two samples, or extrapolates a vehicle state from the one there is. A lone
// object state is copied with its own time, not the requested one. False, with `out` untouched,
// when there is no sample.
bool VehicleState::GetSampleAt(float time, EventRecord& out, float floorOffset, bool snap) const {
  const bool hasPrevious = HasSample();
  // A vehicle state and an object state never pair: the previous one then stands alone.
  const bool hasNext = HasEndTime() && !(hasPrevious && (previous_.GetType() != 0) != (next_.GetType() != 0));
  if (hasPrevious && hasNext) {
    if (previous_.GetType() != 0) {
      InterpolateTyped(previous_, next_, time, out);
      return true;
    }
    Interpolate(previous_, next_, time, true, out);
  } else if (hasNext) {
    if (time <= next_.GetArgumentFloat() || next_.GetType() != 0) {
      // Before the first sample: the first sample as it is.
      out.CopyFrom(next_);
    } else {
      Extrapolate(next_, time, gravity_, out);
    }
  } else if (hasPrevious) {
    if (previous_.GetType() != 0) {
      out.CopyFrom(previous_);
    } else {
      Extrapolate(previous_, time, gravity_, out);
    }
  } else {
    return false;
  }
  if (snap) SnapToTrack(out, floorOffset);
  return true;
}

// Moves the shown car towards the prediction instead of placing it there, so a correction from a
// new sample is spread over several steps. Each call changes output_, the start of the next one,
// so it is meant to be called with rising times.
bool VehicleState::StepNetworkCar(float time, EventRecord& out, float floorOffset, bool snap) {
  if (!HasEndTime() || !std::isfinite(time)) return false;
  if (hasOutput_ && output_.GetArgumentFloat() < time) {
    // The target lies as far ahead of `time` as the last output lies behind it, which makes f one
    // half: from 10.00 to 10.02 the target is at 10.04. A longer pause than 0.5 s moves f towards
    // 1.
    const float gap = std::clamp(time - output_.GetArgumentFloat(), 0.001f, 0.5f);
    EventRecord ahead;
    Extrapolate(next_, time + gap, gravity_, ahead);
    Interpolate(output_, ahead, time, true, out);
  } else {
    // The first step, and one whose time has not advanced, has nothing to smooth from and takes
    // the prediction directly.
    Extrapolate(next_, time, gravity_, out);
  }
  if (snap) SnapToTrack(out, floorOffset);
  // Stored after the snap, so the next step starts from the pose that was handed out.
  output_ = out;
  hasOutput_ = true;
  return true;
}
