// Replay: the recorder and player of replays.
// Least form: the lifecycle calls with no work yet; the replay subsystem puts the real
// recorder here.
#pragma once

#include <cstdint>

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

  // Player input played back from a replay: while true, HWInput takes the keyboard state
  // from the recording (256 bytes, 0x80 = down). The least form never plays back.
  bool IsPlayingBackInput() const { return false; }
  void GetRecordedKeys(uint8_t keys[256]) const;
  // True while a replay is played back (mode 2); least form: never.
  bool IsPlayingBack() const { return false; }
};

Replay& GetReplay();
