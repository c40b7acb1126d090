// HWInput: keyboard, mouse and game controllers, and the game's controls.
// Least form: no devices yet (Enter always goes on); the shell's input issue puts the real
// HWInput here.
#pragma once

class HWInput {
 public:
  // 0 = go on, non-zero stops Game::Enter.
  int Enter();
  void Setup();
  void Init();
  void Restart();
  void Update();
  void Post();
  void Exit();
};

HWInput& GetHWInput();
