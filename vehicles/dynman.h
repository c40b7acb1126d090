// DynMan: the vehicle manager; owns the vehicle slots and steps every car each frame.
// Least form: the lifecycle calls with no work yet; the vehicles subsystem puts the slots and
// the stepping here.
#pragma once

class DynMan {
 public:
  void Enter();
  void Setup();
  void Init();
  void Restart();
  void Update();
  void Post();
  void Exit();
};

DynMan& GetDynMan();
