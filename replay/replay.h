// Replay: the recorder and player of replays.
// Least form: the lifecycle calls with no work yet; the replay subsystem puts the real
// recorder here.
#pragma once

class Replay {
 public:
  void Setup();
  void Init();
  void Restart();
  void Post();
  void Exit();
  void FrameStart();
  void AfterReceive();
  void FrameEnd();
};

Replay& GetReplay();
