// PitCrew: the animated crew that services the player's car in the race. Least form: the
// calls the pit stop and the pit manager make, with the selected set, its running state and
// its length from the target-length table; the loaded actors and their animations go here.
#pragma once

#include "engine/math/math_types.h"

class PitCrew {
 public:
  // The crew set chosen for the coming stop (race only; elsewhere the crew resets).
  void SelectSet(int set);
  void Reset();
  // 1 the running set, 2 its unflagged actors, 3 the lollipop man alone (race only).
  void Show(int mode);
  void Start(int set, float time);
  void Stop();
  void Update(float time);
  void Release();
  // Moves the crew's locators to the player's stall.
  void PlaceAtStall(const Vec3f& carPosition, const Vec3f& stallSpot);

  // The stop's length (s) for a set: target + extra; 0 for a set outside 0-13 or with no
  // target. The extra is drawn once per selection (GetExtraTime) from the simulation stream.
  float GetLength(int set);
  float GetSpeedFactor(int set);
  // The target length of a set on the session's track with the player's pit side.
  static float GetTarget(int set);

  int GetCurrentSet() const { return currentSet_; }
  bool IsRunning() const { return (flags_ & kRunning) != 0; }
  float GetStartTime() const { return startTime_; }
  int GetShowMode() const { return showMode_; }
  float GetExtraTime() const { return extraTime_; }

 private:
  static constexpr int kSelected = 1;
  static constexpr int kRunning = 2;
  int flags_ = 0;
  int currentSet_ = -1;
  float startTime_ = 0.0f;
  float extraTime_ = 0.0f;  // 0 = not drawn yet
  int showMode_ = 0;
};

PitCrew& GetPitCrew();
