// Replay: the recorder and player of sessions. Each session it decides whether to record,
// owns the replay tape, records every frame while racing, guards the disk the replay is
// written to, and at the session's end saves the replay and the player's hot lap.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "race/event_record.h"
#include "replay/replay_controls.h"
#include "replay/replay_tape.h"

class RecordedCars;
class VehicleSlot;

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

  // The recording step of FrameEnd with the frame time and the game time given: the tape's
  // step, then the keys held now into the control table.
  void RecordFrame(double frameTime, double gameTime);
  // The control table's step of a playback frame end: the recorded keys at the cursor (the
  // table takes the replaying mode first, which hands HWInput the instant-replay keys).
  void UpdateControls();

  // Player input played back from a replay: while true, HWInput takes the keyboard state
  // from the recording (256 bytes, 0x81 = down, 0 = up).
  bool IsPlayingBackInput() const;
  void GetRecordedKeys(uint8_t keys[256]) const;
  // The recorded player controls: recorded through a recorded session's frames (control
  // mode 1), played back through a replay's (control mode 2); 0 from each Restart until the
  // session's first frame end.
  ReplayControls& GetControls() { return controls_; }
  const ReplayControls& GetControls() const { return controls_; }
  int GetControlMode() const { return controlMode_; }
  // Where the recording reads the keys held now (nonzero = down); null: HWInput's keyboard.
  using KeyStateSource = std::function<void(uint8_t down[256])>;
  void SetKeyStateSource(KeyStateSource source) { keyStates_ = std::move(source); }
  // The instant-replay reading (HWInput::GetReplayControl: -1 none, else 0-4); null: HWInput's.
  void SetReplayControlSource(std::function<int()> source) { replayControlSource_ = std::move(source); }
  // The sound calls of playback (rate factor, pause and resume of all sounds); an unset entry
  // goes to the sound manager.
  struct PlaybackSound {
    std::function<void(float)> setRate;
    std::function<void()> pauseAll;
    std::function<void()> resumeAll;
  };
  void SetPlaybackSound(PlaybackSound sound) { sound_ = std::move(sound); }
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
  static constexpr int kCommandPlay = 6;
  int GetPlaybackCommand() const { return tape_.GetCommand(); }
  // The transport: 0 Begin, 1 End, 2-4 the reverse scans, 5 Stop, 6 Play, 7-8 the forward
  // scans set the command state; 9 drops a bookmark, 10 removes those near the cursor, 11
  // removes them all, 12 and 13 go to the next and the previous one; other codes do nothing.
  // Stop stops the replay music, Play from Stop starts it (with the music volume above 0).
  // The music and the bookmarks act only while a replay is open for playback.
  void SetPlaybackCommand(int command);
  // The name the front end shows for a command; "No Description" beyond 0-10.
  static const char* GetCommandDescription(int code);
  // False while a replay plays back in any state but Play and the forward scans.
  bool IsTimeMovingForward() const;
  // Moves the playback cursor to `time` (wrapped into the recording) and re-applies every
  // car's body damage up to it, so a rewind to before a hit shows the body at rest. Without
  // an open replay only the damage follows.
  void SeekTo(double time);
  // The cursor to start + fraction (held in 0..1) x length, everything applied afresh.
  void SeekToFraction(float fraction);
  // One step of playback over the frame time `dt`: the cursor advanced by the command state,
  // then the tape applied at it (the playback hook's work).
  void StepPlayback(double dt);
  // The cars, their poses, the loose parts and the race events at the cursor.
  void ApplyAtCursor();
  // Copies the replay `name` to the playback file and opens the tape on it (cursor at the
  // start, refresh pending, command Stop), without touching the cars. False on any failure.
  bool OpenReplayForPlayback(const char* name);
  // Closes the replay played back and deletes its playback copy.
  void CloseReplay();
  // The race events the last application dispatched.
  const std::vector<EventRecord>& GetLastPlayedEvents() const { return played_; }
  // With changed bookmarks, rewrites the playing replay with them now (playback goes on from
  // its copy). True when it was rewritten.
  bool SaveBookmarks();
  // Saves the span between the last bookmark at or before the cursor and the first after it
  // as "<name>.Vcr" in the replay folder, without bookmarks. False without such a pair, for a
  // name that is not a plain file name, or when the file could not be written. The call
  // lasts a second at least, so its message can be read.
  bool SaveClip(const char* name);
  // Where the replay music goes: a file to play, or null to stop it. Null restores the sound
  // manager.
  void SetMusicPlayer(std::function<void(const char*)> player) { music_ = std::move(player); }
  // Test seams of the clip's wait: the clock (seconds) and one sleep; null: the system's.
  void SetClipTimer(std::function<double()> now, std::function<void()> sleep) {
    clipClock_ = std::move(now);
    clipSleep_ = std::move(sleep);
  }
  // The tape's time step of this frame while playing back (current - previous time).
  double GetElapsedTime() const { return tape_.GetElapsed(); }
  // The replay tape: the recording, its file and the playback cursor.
  ReplayTape& GetTape() { return tape_; }
  const ReplayTape& GetTape() const { return tape_; }
  // A car's recorded state at a tape time (a class-1 state record; kCursorTime: at the
  // cursor): false when the tape holds none. A record stored for the slot with
  // SetVehicleState answers first (null clears it).
  static constexpr double kCursorTime = -1e38;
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
  // The file name of one session's replay (without folder or extension): the track's base
  // name, the session's name and the local date and time the session began
  // ("Demo Oval Qualify 2026-12-17 10.52.03"), so that each session of a weekend keeps its
  // own replay. Empty parts are left out; path characters in the session name become "_".
  static std::string SessionReplayName(const char* translatedTrack, const char* session, const std::tm& began);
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
  // Playback: the replay copied and opened, the cars set up from it. False on any failure.
  bool LoadForPlayback();
  bool IndexRecording();
  // The free bytes of `folder`'s file system through the query tests may set.
  bool QueryFreeSpace(const char* folder, uint64_t* bytes) const;
  // Expands the replay `in` into the plain playback copy at `copy`: its header first, in
  // memory, then no more bytes than that header declares, and only when they fit on the
  // disk. False, with the reason traced, when the replay is refused.
  bool ExpandForPlayback(DataFile& in, const std::string& copy);
  bool SetUpCars();
  void TakeEntry(VehicleSlot& slot, const vcr::VehicleEntry& entry);
  void RestartPlayback();
  void Moved();
  void ReplayDamage(double time);
  void ApplyCars(float time);
  void ApplySamples(float time);
  void ApplyLooseParts(float time);
  // Each replayed race car's effects state: the last one recorded for its entry at or before
  // `time` (none: a quiet car), so its smoke, skids and sparks follow the cursor.
  void ApplyEffectsStates(float time);
  void PlayEvents(float time, float previous, bool refresh);
  void PlayWindow(float from, float to, bool fromIncluded, bool toIncluded, bool standings);
  // The cars' race status (laps, timing, places) as the recording had it at `time`, rebuilt
  // from the session's start with the recorded start, phases, crossings and running orders.
  void RebuildStandings(float time);
  // Whether a record of the standings lies in (from, to].
  bool StandingsChangeIn(float from, float to) const;
  void ApplyStart(const EventRecord& r);
  const std::vector<EventRecord>* CachedFrame(int index);
  bool FindSample(int slot, int ref, EventRecord* out);
  // Reads the player's best lap into the values SaveHotLap uses.
  void TakeBestLap();
  void ShowMessage(const char* key);
  // The control table's recording step at a frame's game time (part of RecordFrame).
  void RecordControls(float time);
  // Post: the controls recorded this session written beside the replay (times relative to
  // the recording's start); the table emptied.
  void SaveControls(float startTime);
  // The playback restart: the replay's control-event file read into the emptied table.
  void LoadControls();
  // The playback hook's instant-replay step with "Super Player Replay" on and a reading from
  // HWInput; false when there is none and the command state moves the cursor.
  bool StepInstantReplay(double dt);
  void SetSoundRate(float factor);
  // Whether the recording may still grow (length, disk guard, pause) as the last recording
  // step found it.
  bool MayRecord(double gameTime) const;

  int state_ = kStateOff;
  bool instantReplay_ = false;
  int controlMode_ = ReplayControls::kIdle;
  ReplayControls controls_;
  KeyStateSource keyStates_;
  std::function<int()> replayControlSource_;
  PlaybackSound sound_;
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

  // Playback.
  struct SampleRef {
    float time;
    int frame;
  };
  struct SlotPlayback {
    bool loaded = false;
    std::string prefix;
    std::string driver;
    const vcr::VehicleEntry* entry = nullptr;  // whose state holds the samples below
    int previousSample = -1;                   // indices into the slot's sample index
    int nextSample = -1;
    int effects = -2;                          // the effects state applied (-1: a quiet one)
  };
  // A car's recorded effects state (the car's graphics state block) and its time.
  struct EffectsRef {
    float time;
    uint8_t block[18];
  };
  struct CachedFrameRecords {
    int index = -1;
    std::vector<EventRecord> records;
  };
  static constexpr size_t kFrameCacheSize = 8;
  SlotPlayback slots_[kStateSlots];
  std::vector<SampleRef> sampleIndex_[kStateSlots];  // every car sample, by time
  std::vector<EventRecord> looseRecords_;             // every loose-part record, by time
  std::vector<EffectsRef> effectsIndex_[kStateSlots]; // every race car's effects state, by time
  struct Standing {
    float time;  // its frame's
    EventRecord record;
  };
  std::vector<Standing> standings_;                   // the records the standings follow, by time
  std::vector<CachedFrameRecords> frameCache_;
  std::vector<EventRecord> played_;
  std::function<void(const char*)> music_;
  std::function<double()> clipClock_;
  std::function<void()> clipSleep_;
};

Replay& GetReplay();
