// SpecialFX: smoke, sparks, skid marks and terrain reactions.
// Least form: the lifecycle calls with no work yet; the presentation subsystem puts the real
// effects here.
#pragma once

class SpecialFX {
 public:
  void Enter();
  void Setup();
  void Init();
  void Restart();
  void Update();
  void Post();
  void Exit();
};

SpecialFX& GetSpecialFX();
