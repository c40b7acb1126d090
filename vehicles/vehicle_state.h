// VehicleState: a car's state at any requested time from the time-stamped samples that
// arrive from the network or from a replay. It keeps the sample before and the sample after
// the present, interpolates between them (a Catmull-Rom curve for the position, slerp for
// the orientation), carries the newest sample forward when nothing newer has come, and
// smooths a networked car's motion from frame to frame.
//
// Samples are race-event records: full vehicle states (class 1 type 0, 52 bytes), compact
// states (type 7) expanded on receipt, and dynamic-object states (types 1-6, the "typed"
// samples, interpolated in their packed form). docs/vehicle-states.md gives the rules.
#pragma once

#include <functional>

#include "engine/math/math_types.h"
#include "race/event_record.h"

class VehicleState {
 public:
  static constexpr float kNoReceiveTime = -1e38f;
  static constexpr float kNoNextTime = 1e38f;
  static constexpr float kNoPreviousTime = -1e38f;
  static constexpr int kNoGameMode = 9;
  // Samples further apart than this are never interpolated, and a received sample older than
  // the last one by more than this starts a new time base.
  static constexpr float kTimeBaseGap = 5.0f;
  // (dx^2 + dz^2) / span above this is a jump, not a slide.
  static constexpr float kJumpRate = 14981.386f;
  // The ground step does nothing from this height value on.
  static constexpr float kNoGroundHeight = 28.5f;

  VehicleState();
  void Reset();

  // The replay's way in: a record at or before `time` (and later than the previous sample)
  // becomes the previous sample, one after it (and earlier than the next sample) the next
  // sample. False when the record was not taken.
  bool AddSample(float time, const EventRecord& record);
  // The network's way in: false (nothing kept) for a sample up to 5 s older than the last one
  // received in the same game mode while a next sample exists, and for a record that is no
  // vehicle state or carries non-finite values. Otherwise the record, expanded to a full
  // state, becomes the next sample and its position goes to the position observer.
  bool Receive(const EventRecord& record);

  // The state at `time` into `out`; with `snap` its height is lifted onto the track surface
  // plus `floorOffset`. False without any sample.
  bool GetSampleAt(float time, EventRecord& out, float floorOffset, bool snap) const;
  // One frame of a networked car: about halfway from the last output towards where the
  // newest sample says the car will be one frame gap later. False without a next sample.
  bool StepNetworkCar(float time, EventRecord& out, float floorOffset, bool snap);

  // Full state `a` to full state `b` at `time` (clamped into their span). `hasPrevious`
  // decides a span of 5 s or more: true keeps `a`, false jumps to `b`.
  static void Interpolate(const EventRecord& a, const EventRecord& b, float time, bool hasPrevious,
                          EventRecord& out);
  // A typed (dynamic-object) sample pair at `time`.
  static void InterpolateTyped(const EventRecord& a, const EventRecord& b, float time, EventRecord& out);
  // Full state `s` carried to `time` with the gravity factor `gravity`.
  static void Extrapolate(const EventRecord& s, float time, float gravity, EventRecord& out);
  static void DecayWeights(float tau, float* k1, float* k2, float* k3);
  // The Catmull-Rom point at f between a and b, the outer points set back along the two
  // velocities' directions by |b - a|.
  static Vec3f CatmullRom(const Vec3f& a, const Vec3f& va, const Vec3f& b, const Vec3f& vb, float f);
  // Lifts a full state's height to the surface under it + floorOffset where that is higher.
  static void SnapToTrack(EventRecord& record, float floorOffset);
  // Whether a record is a vehicle state this class keeps: class 1, type 0 (52 or 40 bytes) or
  // 7 (14), with a finite time and finite pose and motion values.
  static bool IsUsableSample(const EventRecord& record);
  // The record as a full state (wire and compact states expanded; a compact one takes what
  // it lacks from `reference` when given); other records are copied as they are.
  static void ToFullState(const EventRecord& record, const EventRecord* reference, EventRecord& out);

  bool HasEndTime() const { return next_.GetArgumentFloat() != kNoNextTime; }
  bool HasSample() const { return previous_.GetArgumentFloat() != kNoPreviousTime; }
  float GetLastReceiveTime() const { return lastReceiveTime_; }
  int GetLastGameMode() const { return lastGameMode_; }
  const EventRecord& GetNext() const { return next_; }
  // The next sample open to change (a touch pushes a networked car through it); null when
  // there is none.
  EventRecord* GetNextForChange() { return HasEndTime() ? &next_ : nullptr; }
  const EventRecord& GetPrevious() const { return previous_; }

  // Extrapolation's gravity factor (1 by default).
  void SetGravityFactor(float g) { gravity_ = g; }
  // Called with the position of every sample received (the car's ground clearance).
  void SetPositionObserver(std::function<void(const Vec3f&)> observer) { observer_ = std::move(observer); }

 private:
  float lastReceiveTime_ = kNoReceiveTime;
  int lastGameMode_ = kNoGameMode;
  EventRecord next_;
  EventRecord previous_;
  EventRecord output_;  // the last output of StepNetworkCar
  bool hasOutput_ = false;
  float gravity_ = 1.0f;
  std::function<void(const Vec3f&)> observer_;
};
