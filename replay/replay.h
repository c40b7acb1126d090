// Replay: the recorder and player of sessions. Each session it decides whether to record,
// owns the replay tape, records every frame while racing, guards the disk the replay is
// written to, and at the session's end saves the replay and the player's hot lap.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "race/event_record.h"
#include "replay/replay_tape.h"

class RecordedCars;

class Replay {
 public:
  // Below this many MiB free on the replay folder's file system, recording stops.
  static constexpr uint64_t kDiskLowMiB = 512;
  // The disk guard asks about the free space once this much frame time has passed.
  static constexpr double kDiskCheckInterval = 60.0;
  // The longest replay name taken from the track name, in characters.
  static constexpr size_t kMaxTrackNameLength = 127;

  Replay();

  // --- Lifecycle (the Game's step tables) ----------------------------------------------
  // Mode off, command Stop.
  void Setup();
  // Decides whether the session records (the profile's recording options, not during an
  // auto-launched local demo or in game mode 6); a session that plays a replay keeps mode 2.
  void Init();
  // Each session start: in a network game only the race (or every session with "Super Player
  // Replay") records; a recording session opens its recording under the track's name.
  void Restart();
  // The session's end: the hot lap and the replay saved, the instant-replay flag cleared.
  void Post();
  // A leftover recording or playback file in the replay folder is deleted.
  void Exit();
  // The playback hook (before the frame's events are received).
  void FrameStart();
  // The record hook: the events received this frame go into the recording.
  void AfterReceive();
  // The frame's recording step: the disk guard, then the local queue's events and the cars.
  void FrameEnd();

  // The recording step of FrameEnd with the frame time and the game time given.
  void RecordFrame(double frameTime, double gameTime);

  // Player input played back from a replay: while true, HWInput takes the keyboard state
  // from the recording (256 bytes, 0x80 = down). Nothing plays back controls yet.
  bool IsPlayingBackInput() const { return false; }
  void GetRecordedKeys(uint8_t keys[256]) const;
  // The mode: off, recording or playing back (the front end sets 2 before a session that
  // plays a replay).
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
  // it, so a rewind to before a hit shows the body at rest.
  void SeekTo(double time);
  // The tape's time step of this frame while playing back (current - previous time).
  double GetElapsedTime() const { return tape_.GetElapsed(); }
  // The replay tape: the recording, its file and the playback cursor.
  ReplayTape& GetTape() { return tape_; }
  const ReplayTape& GetTape() const { return tape_; }
  // A car's recorded state at a tape time (a class-1 state record): false when the tape
  // holds none. A record stored for the slot with SetVehicleState answers first (null
  // clears it).
  bool GetVehicleState(int slot, double time, EventRecord* out) const;
  void SetVehicleState(int slot, const EventRecord* record);
  // The local queue's records read at the frame's end (every mode).
  const std::vector<EventRecord>& GetLastRecordedEvents() const { return recorded_; }

  // --- Names, flags and files ----------------------------------------------------------
  void SetInstantReplay(bool on) { instantReplay_ = on; }
  bool IsInstantReplay() const { return instantReplay_; }
  // The replay recorded or played (a game path with its ".Vcr").
  const std::string& GetReplayName() const { return replayName_; }
  void SetReplayName(const char* name) { replayName_ = name != nullptr ? name : ""; }
  // The file name a track's replay gets (without folder or extension): the translated track
  // name cut to 127 characters and at its first ",", path characters made "_".
  static std::string ReplayBaseName(const char* translatedTrack);
  // Whether the file opens as a replay of the version this program reads (magic and
  // version; the rest of it is not read).
  bool ValidateFile(const char* name) const;
  void SetRecordingPaused(bool paused) { tape_.SetRecordingPaused(paused); }

  // --- Disk guard and hot lap ----------------------------------------------------------
  // Adds the frame time to the guard's accumulator; every 60 s the replay folder's free
  // space is asked for, and below 512 MiB recording stops for the rest of the session
  // (with a message). True while recording may go on.
  bool RunDiskGuard(double frameTime);
  // The free bytes of the file system holding a folder (a game path); false when unknown.
  // Null restores the system's answer.
  using FreeSpaceQuery = std::function<bool(const char* folder, uint64_t* bytes)>;
  void SetFreeSpaceQuery(FreeSpaceQuery query) { freeSpace_ = std::move(query); }
  // Saves the player's best lap of the recording beside the replay ("<replay> Hot Lap.Vcr").
  // True when frames were copied.
  bool SaveHotLap();
  // The player's best lap (seconds) and the game time it began; false without a player's
  // car. Null restores the reading of DynMan's player car, which the recording steps take.
  using BestLapSource = std::function<bool(float* lapTime, float* lapStart)>;
  void SetBestLapSource(BestLapSource source) { bestLap_ = std::move(source); }
  float GetRecordedBestLap() const { return bestLapTime_; }
  float GetRecordedBestLapStart() const { return bestLapStart_; }
  // The cars the recording steps follow (null: DynMan's).
  void SetRecordedCars(RecordedCars* cars) { cars_ = cars; }
  // Shown while the hot lap and the replay are saved; null shows nothing.
  void SetMessageHook(std::function<void(const char*)> hook);

 private:
  // Opens the recording of this session under the track's name: mode 0 when it cannot be.
  void StartRecording();
  // Reads the player's best lap into the values SaveHotLap uses.
  void TakeBestLap();
  void ShowMessage(const char* key);
  // Whether the recording may still grow (length, disk guard, pause) as the last recording
  // step found it.
  bool MayRecord(double gameTime) const;

  int state_ = kStateOff;
  bool instantReplay_ = false;
  std::string replayName_;
  std::vector<EventRecord> recorded_;
  ReplayTape tape_;
  static constexpr int kStateSlots = 11;
  bool hasState_[kStateSlots] = {};
  EventRecord stateRecords_[kStateSlots];

  FreeSpaceQuery freeSpace_;
  BestLapSource bestLap_;
  RecordedCars* cars_ = nullptr;
  std::function<void(const char*)> messageHook_;
  bool diskQueryFailed_ = false;  // traced once a recording
  bool recordingStarted_ = false;
  double recordingStart_ = 0.0;
  bool stopped_ = false;           // the last recording step recorded nothing
  float bestLapTime_ = -1.0f;
  float bestLapStart_ = -1.0f;
};

Replay& GetReplay();
