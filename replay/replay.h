// Replay: the recorder and player of replays.
// Least form: the lifecycle calls with no work yet; the replay subsystem puts the real
// recorder here.
#pragma once

#include <cstdint>
#include <vector>

#include "race/event_record.h"
#include "replay/replay_tape.h"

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
  // The recorder's state: off, recording or playing back. Least form: set by tests.
  static constexpr int kStateOff = 0;
  static constexpr int kStateRecording = 1;
  static constexpr int kStatePlayingBack = 2;
  int GetState() const { return state_; }
  void SetState(int state) { state_ = state; }
  // True while a replay is played back (state 2).
  bool IsPlayingBack() const { return state_ == kStatePlayingBack; }
  // The tape's playback command (5 stops it): the tape's command state.
  static constexpr int kCommandStop = ReplayTape::kCommandStop;
  int GetPlaybackCommand() const { return tape_.GetCommand(); }
  void SetPlaybackCommand(int command) { tape_.SetCommand(command); }
  // Playback moved to `time` (back or forward): every car's body damage is re-applied up to
  // it, so a rewind to before a hit shows the body at rest. Least form: only the cars'
  // damage follows; the tape's position comes with the replay player.
  void SeekTo(double time);
  // The tape's time step of this frame while playing back (current - previous time).
  double GetElapsedTime() const { return tape_.GetElapsed(); }
  // The replay tape: the recording, its file and the playback cursor.
  ReplayTape& GetTape() { return tape_; }
  const ReplayTape& GetTape() const { return tape_; }
  // A car's recorded state at a tape time (a class-1 state record): false when the tape
  // holds none. Least form: the last record a test stored for the slot (null clears it).
  bool GetVehicleState(int slot, double time, EventRecord* out) const;
  void SetVehicleState(int slot, const EventRecord* record);
  // Least recorder: the local queue's records read at the frame's end, kept for tests.
  const std::vector<EventRecord>& GetLastRecordedEvents() const { return recorded_; }

 private:
  int state_ = kStateOff;
  std::vector<EventRecord> recorded_;
  ReplayTape tape_;
  static constexpr int kStateSlots = 11;
  bool hasState_[kStateSlots] = {};
  EventRecord stateRecords_[kStateSlots];
};

Replay& GetReplay();
