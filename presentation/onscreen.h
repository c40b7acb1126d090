// OnScreen: the in-race display.
// Least form: the lifecycle calls with no work yet; the presentation subsystem puts the real
// display here.
#pragma once

class OnScreen {
 public:
  void Enter();
  void Setup();
  void Init();
  void Restart();
  void Update();
  void Post();
  void Exit();

  // The gap between two race cars (slot ids), car A ahead of car B: with the same lap count
  // `seconds` is A's lap-time position less B's; A a lap up but still behind B on the lap
  // gives the reference lap time - B + A; otherwise `laps` whole laps (one fewer when A is
  // behind B on the lap) and no seconds. 0, or 1 when a car is missing or A has completed
  // fewer laps than B. A lap-time position is the track's reference time at the car's place
  // on its lap (docs/commentary.md).
  int GetGap(int carA, int carB, float* seconds, int* laps) const;
  // Tests give the cars' lap-time positions (null: each car's own, from the waypoints).
  using LapPositionSource = float (*)(int car);
  void SetLapPositionSource(LapPositionSource source) { lapPosition_ = source; }

 private:
  LapPositionSource lapPosition_ = nullptr;
};

OnScreen& GetOnScreen();
