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
};

OnScreen& GetOnScreen();
